// The video card on the model: the renderer from host ids, host labels or the built-in names,
// the internal-resolution list, anti-aliasing, the shader's switch to the OpenGL renderer and
// the graphics presets with the host's recording apply and detect callbacks.
#include <gtest/gtest.h>

#include <string>

#include "launcher/core/launcher_model_settings.h"
#include "tests/launcher/core/launcher_model_fixture.h"

namespace {

// Checks settings that are stored in more than one form or depend on each other. The renderer is
// kept as both an index and an id, and each change must leave the two in step; setting a shader
// moves the renderer and the output method along with it. For the presets, select and redetect
// call the host's callbacks and keep a baseline, and track compares the current settings with that
// baseline to decide whether the preset still holds. As elsewhere, info_ and settings_ are filled
// before init(), and the reference or pointer to the model is taken afresh from each call.
class LauncherModelVideo : public LauncherModelTest {};

// info_ keeps a pointer to this list, so it lives at namespace scope and outlasts every model
// built from it.
const char* const k_gl_vk[] = {"gl", "vk"};

TEST_F(LauncherModelVideo, RendererFromHostIdsLabelsOrBuiltInNames)
{
    // Host ids: the stored id picks the index, an unknown one falls back to the first id.
    struct IdCase {
        const char* stored;
        int index;
        const char* id;
    };
    // The id wins over any stored index: "dx" is not in the list, so the index becomes 0 and the
    // id "gl". An empty id takes the same path.
    const IdCase ids[] = {{"vk", 1, "vk"}, {"dx", 0, "gl"}, {"", 0, "gl"}};
    info_.renderer_ids = k_gl_vk;
    info_.renderer_labels = nullptr;
    info_.renderer_count = 2;
    for (const IdCase& c : ids) {
        std::snprintf(settings_.renderer_id, sizeof settings_.renderer_id, "%s", c.stored);
        LauncherModel& m = init();
        EXPECT_EQ(m.settings.renderer_index, c.index) << c.stored;
        EXPECT_STREQ(launcher_model_renderer_id(&m), c.id) << c.stored;
        EXPECT_STREQ(launcher_model_renderer_label(&m), c.id) << "an id without a label shows the id";
    }
    // The last case ended on index 0, so the first toggle goes to "vk" and the second wraps back
    // to "gl". Index and id are checked in turn because both have to move.
    LauncherModel& m = *model_;
    launcher_model_toggle_renderer(&m);
    EXPECT_EQ(m.settings.renderer_index, 1);
    EXPECT_STREQ(m.settings.renderer_id, "vk");
    launcher_model_toggle_renderer(&m);
    EXPECT_STREQ(m.settings.renderer_id, "gl");
    launcher_model_set_renderer_id(&m, "vk");
    EXPECT_EQ(m.settings.renderer_index, 1);
    // An id must match whole and in case: "VK" and the prefix "v" are ignored like the empty one
    // and null, and the earlier choice stays.
    for (const char* unknown : {"VK", "", "v"})
        launcher_model_set_renderer_id(&m, unknown);
    launcher_model_set_renderer_id(&m, nullptr);
    EXPECT_STREQ(m.settings.renderer_id, "vk");
    launcher_model_set_renderer(&m, 9);
    EXPECT_EQ(m.settings.renderer_index, 1);
    // An index out of range is clamped, not ignored: -4 moves from 1 down to 0, and the id
    // follows.
    launcher_model_set_renderer(&m, -4);
    EXPECT_STREQ(m.settings.renderer_id, "gl");
    // One past the end gives an empty string, which a caller can print without a null check.
    EXPECT_STREQ(launcher_model_renderer_label_at(&m, 2), "");
    EXPECT_EQ(launcher_model_renderer_count(&m), 2);

    // The fake host's labels with ids: labels shown, the row offered.
    fake_launcher_host_fill(&info_, nullptr, nullptr);
    fake_launcher_host_settings(&settings_);
    LauncherModel& host = init();
    EXPECT_STREQ(launcher_model_renderer_label(&host), "OpenGL (Recommended)");
    EXPECT_EQ(launcher_model_renderer_offered(&host), 1);

    // Host labels without ids: the index steps through them; one outside the list becomes the
    // first OpenGL entry.
    static const char* const k_labels[] = {"Software", "Vulkan", "OpenGL 3.3"};
    fake_launcher_host_fill_zero(&info_);
    info_.offers_renderer = 1;
    info_.renderer_labels = k_labels;
    info_.renderer_count = 3;
    // 5 lies outside the three labels. Falling back to 0 would pick "Software", so the labels are
    // searched for OpenGL, which gives index 2; the next toggle wraps to 0.
    settings_.renderer_index = 5;
    LauncherModel& labels = init();
    EXPECT_EQ(labels.settings.renderer_index, 2);
    EXPECT_STREQ(launcher_model_renderer_label(&labels), "OpenGL 3.3");
    launcher_model_toggle_renderer(&labels);
    EXPECT_EQ(labels.settings.renderer_index, 0);
    launcher_model_toggle_renderer(&labels);
    EXPECT_STREQ(launcher_model_renderer_label(&labels), "Vulkan");
    EXPECT_EQ(launcher_model_renderer_count(&labels), 3);

    // No host lists (a count alone is none): the built-in names, or the profile's two.
    struct NameCase {
        const char* console;
        int index;
        const char* label;
    };
    // The same index means different things by console: 0 is "Software" in the first pair and
    // "Accelerated" in the second. A stored index can therefore only be read together with the
    // list in use.
    const NameCase names[] = {{"PLAYSTATION", 0, "Software"},
                              {"PLAYSTATION", 1, "OpenGL"},
                              {"NINTENDO ENTERTAINMENT SYSTEM", 0, "Accelerated"},
                              {"NINTENDO ENTERTAINMENT SYSTEM", 1, "Software"}};
    for (const NameCase& c : names) {
        fake_launcher_host_fill_zero(&info_);
        info_.console_name = c.console;
        info_.offers_renderer = 1;
        // A count of 3 with no list behind it must not reach the result: the model reports the two
        // names it really has.
        info_.renderer_count = 3;
        settings_.renderer_index = c.index;
        LauncherModel& bare = init();
        EXPECT_STREQ(launcher_model_renderer_label(&bare), c.label) << c.console << " " << c.index;
        EXPECT_EQ(launcher_model_renderer_count(&bare), 2);
    }
    // The last case left index 1, the end of the two names, and 7 stays there.
    launcher_model_set_renderer(model_.get(), 7);
    EXPECT_EQ(model_->settings.renderer_index, 1);
    launcher_model_toggle_renderer(model_.get());
    EXPECT_EQ(model_->settings.renderer_index, 0);
    EXPECT_STREQ(launcher_model_renderer_id(nullptr), "");
}

TEST_F(LauncherModelVideo, ResolutionAntialiasingAndFilterCycles)
{
    LauncherModel& m = init();
    EXPECT_EQ(launcher_model_internal_resolution_count(&m), 8);
    // The setter takes a position in the host's list while the field holds the resolution itself:
    // position 2 stores 1080. Position 8 is one past the eight entries and changes nothing.
    launcher_model_set_internal_resolution(&m, 2);
    EXPECT_EQ(m.settings.internal_resolution, 1080);
    EXPECT_STREQ(launcher_model_internal_resolution_label(&m), "1080p");
    launcher_model_set_internal_resolution(&m, 8);
    EXPECT_EQ(m.settings.internal_resolution, 1080);
    // A stored value that is not in the list has no position and no label. It stays until the
    // apply call, which replaces it with 1, the native resolution.
    m.settings.internal_resolution = 333;
    EXPECT_EQ(launcher_model_internal_resolution_index(&m), -1);
    EXPECT_STREQ(launcher_model_internal_resolution_label(&m), "");
    launcher_model_apply_internal_resolution_settings(&m);
    EXPECT_EQ(m.settings.internal_resolution, 1);

    // Used by three tables. The label is read before the cycle runs, so it belongs to the starting
    // value.
    struct Step {
        int from, to;
        const char* label_of_from;
    };
    // The steps are 0, 2, 4 and 8. Any other value, even 3 or a negative one, is shown as plain
    // "On" and goes to 0, so one press brings it back into the cycle.
    const Step aa[] = {{0, 2, "Off"}, {2, 4, "2x"}, {4, 8, "4x"}, {8, 0, "8x"},
                       {1, 0, "On"},  {3, 0, "On"}, {9, 0, "On"}, {-1, 0, "On"}};
    for (const Step& s : aa) {
        m.settings.antialiasing = s.from;
        EXPECT_STREQ(launcher_model_aa_label(&m), s.label_of_from) << s.from;
        launcher_model_cycle_aa(&m);
        EXPECT_EQ(m.settings.antialiasing, s.to) << s.from;
    }
    // The range is 1 to 4, and a value outside it acts as the nearer end: 0 is shown as "1x" and
    // goes to 2, 7 is shown as "4x" and wraps to 1.
    const Step ss[] = {{0, 2, "1x"}, {1, 2, "1x"}, {3, 4, "3x"}, {4, 1, "4x"}, {7, 1, "4x"}};
    for (const Step& s : ss) {
        m.settings.supersampling = s.from;
        EXPECT_STREQ(launcher_model_supersampling_label(&m), s.label_of_from) << s.from;
        launcher_model_cycle_supersampling(&m);
        EXPECT_EQ(m.settings.supersampling, s.to) << s.from;
    }
    // Here 0 acts as the last filter and not as the first: it is shown as "Bicubic" and goes to 1,
    // as 4 does.
    const Step fmv[] = {{1, 2, "Nearest"}, {3, 4, "Sharp"}, {4, 1, "Bicubic"}, {0, 1, "Bicubic"}};
    for (const Step& s : fmv) {
        m.settings.fmv_filter = s.from;
        EXPECT_STREQ(launcher_model_fmv_filter_label(&m), s.label_of_from) << s.from;
        launcher_model_cycle_fmv_filter(&m);
        EXPECT_EQ(m.settings.fmv_filter, s.to) << s.from;
    }
    // Geometry correction is inert at the native internal resolution.
    m.settings.internal_resolution = 1;
    EXPECT_EQ(launcher_model_toggle_geometry_correction(&m), 1);
    EXPECT_EQ(launcher_model_geometry_correction_inert(&m), 1);
    launcher_model_set_internal_resolution(&m, 1);
    EXPECT_EQ(launcher_model_geometry_correction_inert(&m), 0);

    // Without the host's list the stored value stays, and supersampling decides inertness.
    fake_launcher_host_fill_zero(&info_);
    LauncherModel& bare = init();
    bare.settings.internal_resolution = 333;
    bare.settings.geometry_correction = 1;
    // With no resolution list, supersampling of 2 is enough for geometry correction to take
    // effect.
    bare.settings.supersampling = 2;
    launcher_model_apply_internal_resolution_settings(&bare);
    EXPECT_EQ(bare.settings.internal_resolution, 333);
    EXPECT_EQ(launcher_model_internal_resolution_count(&bare), 0);
    EXPECT_EQ(launcher_model_geometry_correction_inert(&bare), 0);
}

TEST_F(LauncherModelVideo, ShaderPathSwitchesToTheOpenGlRenderer)
{
    info_.offers_shader = 1;
    // The stored state is the software renderer with output method 0, so index, id and output
    // method all have to change once the shader is set.
    settings_.renderer_index = 0;
    std::snprintf(settings_.renderer_id, sizeof settings_.renderer_id, "software");
    settings_.output_method = 0;
    LauncherModel& m = init();
    launcher_model_set_shader_path(&m, "shaders/crt.glsl");
    EXPECT_STREQ(m.settings.shader_path, "shaders/crt.glsl");
    EXPECT_EQ(m.settings.renderer_index, 1);
    EXPECT_STREQ(m.settings.renderer_id, "opengl");
    EXPECT_EQ(m.settings.output_method, 2);
    EXPECT_EQ(launcher_model_render_pipeline_offered(&m), 1);
    EXPECT_EQ(launcher_model_render_pipeline_children_enabled(&m), 0);
    // Put back by hand to show that clearing the path removes only the path: it neither selects
    // OpenGL again nor restores an earlier renderer.
    m.settings.renderer_index = 0;
    m.settings.output_method = 0;
    launcher_model_clear_shader_path(&m);
    EXPECT_STREQ(m.settings.shader_path, "");
    EXPECT_EQ(m.settings.renderer_index, 0);
    EXPECT_EQ(m.settings.output_method, 0);
    // A path of 600 characters is cut to 511, which with the terminator fills 512 bytes.
    launcher_model_set_shader_path(&m, std::string(600, 's').c_str());
    EXPECT_EQ(std::string(m.settings.shader_path).size(), 511u);
    // Without the row nothing changes.
    info_.offers_shader = 0;
    // settings_ still holds renderer index 0 from the start of the test, so a switch made in spite
    // of the missing row would show here.
    LauncherModel& plain = init();
    launcher_model_set_shader_path(&plain, "x.glsl");
    EXPECT_STREQ(plain.settings.shader_path, "");
    EXPECT_EQ(plain.settings.renderer_index, 0);
}

TEST_F(LauncherModelVideo, PresetsAppliedByTheHostAndTrackedIntoCustom)
{
    // Preset 3 with only presets 1 and 2 offered: the host is not asked.
    fake_launcher_host_offer_presets(&info_, 0b0011);
    LauncherModel* m = &init();
    launcher_model_quality_select(m, 3);
    EXPECT_EQ(g_fake_launcher_host_calls.quality_apply, 0);
    EXPECT_EQ(m->settings.quality_preset, 0);
    EXPECT_EQ(launcher_model_quality_offered(m), 1);

    // Bit n - 1 of the mask offers preset n, so this offers preset 3 alone.
    fake_launcher_host_offer_presets(&info_, 0b0100);
    m = &init();
    launcher_model_quality_select(m, 3);
    EXPECT_EQ(g_fake_launcher_host_calls.quality_apply, 1);
    EXPECT_EQ(g_fake_launcher_host_calls.last_quality_preset, 3);
    EXPECT_EQ(m->settings.quality_preset, 3);
    EXPECT_EQ(m->settings.quality_base_preset, 3);
    // 6 is not a step of the anti-aliasing cycle, so it comes from the host's apply callback and
    // shows that its settings were taken over.
    EXPECT_EQ(m->settings.antialiasing, 6);
    // The baseline is recorded after the host has applied the preset; otherwise the host's own
    // changes would count as edits and turn it into "Custom".
    EXPECT_TRUE(m->preset_baseline_valid);

    // A field outside the fourteen keeps the preset; any tracked one makes it "Custom".
    m->settings.window_scale = 2;
    launcher_model_quality_track(m);
    EXPECT_EQ(m->settings.quality_preset, 3);
    // The preset number is part of the settings, so restoring this copy also undoes the "Custom"
    // of the previous round. The baseline sits in the model beside the settings and is not touched
    // by the restore.
    const SkiffLauncherCSettings chosen = m->settings;
    int32_t SkiffLauncherCSettings::* const tracked[] = {
        &SkiffLauncherCSettings::internal_resolution, &SkiffLauncherCSettings::supersampling,
        &SkiffLauncherCSettings::dynamic_resolution,  &SkiffLauncherCSettings::dynamic_resolution_min,
        &SkiffLauncherCSettings::render_thread,       &SkiffLauncherCSettings::present_thread,
        &SkiffLauncherCSettings::smooth_motion,       &SkiffLauncherCSettings::antialiasing,
        &SkiffLauncherCSettings::texture_filter,      &SkiffLauncherCSettings::fmv_filter,
        &SkiffLauncherCSettings::geometry_correction, &SkiffLauncherCSettings::perspective_textures,
        &SkiffLauncherCSettings::frame_interpolation, &SkiffLauncherCSettings::interp_fps};
    for (auto field : tracked) {
        m->settings = chosen;
        // Each round changes one field from a matching state, so a field left out of the
        // comparison fails under its own round.
        m->settings.*field += 1;
        launcher_model_quality_track(m);
        EXPECT_EQ(m->settings.quality_preset, LAUNCHER_QUALITY_CUSTOM);
        EXPECT_EQ(m->settings.quality_base_preset, 3);
        m->settings.*field -= 1; // back to the baseline: "Custom" stays
        launcher_model_quality_track(m);
        EXPECT_EQ(m->settings.quality_preset, LAUNCHER_QUALITY_CUSTOM);
    }
    // Index 0 stands for no preset and 6 for a number past "Custom"; both give an empty label.
    const char* const names[] = {"", "Low", "Medium", "High", "Ultra", "Custom", ""};
    for (int preset = 0; preset <= 6; preset++)
        EXPECT_STREQ(launcher_model_quality_label(preset), names[preset]);

    // Re-detecting: answers outside 1-4 are ignored, an offered one is applied, one whose bit
    // is clear only recorded.
    fake_launcher_host_fill(&info_, nullptr, nullptr);
    // This offers presets 1, 2 and 4. The call counters also start again with this setup: the
    // apply for preset 3 above is not part of the 2 expected after the loop.
    fake_launcher_host_offer_presets(&info_, 0b1011);
    m = &init();
    struct Detect {
        int answer, detected, preset;
    };
    // The rows share one model, so each starts from the state the one before left. Answer 4 is
    // detected and applied; 3 is then recorded as detected while the preset stays 4, because its
    // bit is clear; 1 is applied again. That makes six detect calls but two applies.
    for (const Detect& d : {Detect{7, 0, 0}, {0, 0, 0}, {5, 0, 0}, {4, 4, 4}, {3, 3, 4}, {1, 1, 1}}) {
        g_fake_launcher_host_calls.quality_detect_answer = d.answer;
        launcher_model_quality_redetect(m);
        EXPECT_EQ(m->quality_detected, d.detected) << d.answer;
        EXPECT_EQ(m->settings.quality_preset, d.preset) << d.answer;
    }
    EXPECT_EQ(g_fake_launcher_host_calls.quality_detect, 6);
    EXPECT_EQ(g_fake_launcher_host_calls.quality_apply, 2);

    // A host without detection is not asked.
    m->quality_detect = nullptr;
    // The fake's answer is still 1, which is offered, so a call to the host would change this 0.
    m->settings.quality_preset = 0;
    launcher_model_quality_redetect(m);
    EXPECT_EQ(m->settings.quality_preset, 0);

    // A preset stored by an earlier run takes the settings it finds as its baseline.
    settings_.quality_preset = 4;
    m = &init();
    // The first track call finds no baseline for the stored preset and records the current
    // settings, so nothing differs yet. The change has to come after it to be noticed.
    launcher_model_quality_track(m);
    EXPECT_EQ(m->settings.quality_preset, 4);
    // Flipping a bit gives a different value whatever the field held before.
    m->settings.antialiasing ^= 2;
    launcher_model_quality_track(m);
    EXPECT_EQ(m->settings.quality_preset, LAUNCHER_QUALITY_CUSTOM);
    EXPECT_EQ(m->settings.quality_base_preset, 4);
}

} // namespace
