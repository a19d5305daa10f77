// The DISPLAY card over the fake host's model: which rows each combination of host flags
// shows (the basic layout unless one of the twelve extended flags is set, each row behind its
// gate), and values through the model: window scale 0 shown and written back as 1, a combo
// value outside its table, the lowest dynamic resolution, FMV filtering fixed while
// antialiasing is off, Rewind's buttons disabled in the frame it is unchecked, the basic VSync
// box over Adaptive, and the graphics preset's preview and notes.
#include <functional>
#include <vector>

#include "tests/launcher/ui/settings/settings_ui.h"

namespace {

using DisplayCard = SettingsUi;

// One host setup and what it must lead to: host sets flags on a fresh model, then every label in
// shown must be found in the drawn text and every label in hidden must be missing.
struct LayoutCase {
    const char* name;
    std::function<void(LauncherModel&)> host;
    std::vector<const char*> shown, hidden;
};

// Each case is drawn on its own from a bare model, so a row's presence depends on that case's
// flags alone. The hidden lists matter as much as the shown ones: they catch a row whose gate
// opens too early, or a basic row left beside its extended counterpart.
TEST_F(DisplayCard, HostFlagsChooseTheLayoutAndEachRowsGate)
{
    // Static, so the captureless lambda below can name it and the pointer kept in the model stays
    // valid after the lambda returns.
    static const char* const k_layouts[] = {"Side by side", "Stacked"};
    const std::vector<LayoutCase> cases = {
        {"basic with run-ahead, vsync and a shader",
         [](LauncherModel& m) { m.offers_run_ahead = m.offers_vsync = m.offers_shader = true; },
         {"Window scale", "Fullscreen", "Linear filtering", "Run-ahead", "VSync", "Shader"},
         {"Window size", "Skip FMVs", "Rewind", "Renderer", "Render thread", "Screen layout", "Aspect ratio"}},
        {"basic: scaling filter instead of linear, the pipeline, layouts, aspect",
         [](LauncherModel& m) {
             m.offers_scaling_filter = m.offers_render_pipeline = m.offers_integer_scaling = true;
             m.settings.renderer_index = 1;
             m.display_layout_labels = k_layouts;
             // Must match the number of entries in k_layouts, since the model holds only a bare
             // pointer to them.
             m.display_layout_count = 2;
             m.aspect_flags = 3;
         },
         {"Scaling filter", "Render thread", "Present thread", "Smooth motion", "Screen layout", "Aspect ratio",
          "Integer scaling"},
         {"Linear filtering", "Texture filtering"}},
        {"skip FMVs alone makes it extended",
         [](LauncherModel& m) { m.offers_skip_fmv = m.offers_vsync = true; },
         {"Window scale", "Fullscreen", "Linear filtering", "Skip FMVs", "VSync"},
         {"Window size", "Rewind", "Shader"}},
        {"window size alone makes it extended",
         [](LauncherModel& m) { m.offers_window_scale = true; },
         {"Window size", "Fullscreen", "Linear filtering"},
         {"Window scale"}},
        {"extended: window size, texture filtering, rewind",
         [](LauncherModel& m) { m.offers_window_scale = m.offers_texture_filter = m.offers_rewind = true; },
         {"Window size", "Texture filtering", "Rewind", "Rewind buffer", "Rewind interval"},
         {"Window scale", "Linear filtering"}},
        {"extended: renderer 1 with dynamic resolution and frame interpolation",
         [](LauncherModel& m) {
             m.renderer_count = 3; // the fake host's list
             m.offers_renderer = m.offers_dynamic_resolution = m.offers_frame_interpolation = true;
             // Renderer 1 is not enough for the pipeline rows: without offers_render_pipeline,
             // Render thread stays hidden here, while the next case sets that flag and gets it.
             m.settings.renderer_index = 1;
             // Above native, which is 1. A later case sets 1 and loses the dynamic resolution row.
             m.settings.internal_resolution = 2;
             m.settings.dynamic_resolution = 1;
             m.settings.frame_interpolation = 1;
         },
         {"Renderer", "Dynamic resolution", "Lowest resolution", "Frame interpolation", "Presentation target"},
         {"Render thread"}},
        {"extended: the render pipeline rows too",
         [](LauncherModel& m) {
             // The pipeline flag also appears in a basic case above, so offers_rewind is what
             // makes this one extended. Window size stays hidden because its own flag is unset.
             m.offers_render_pipeline = m.offers_rewind = true;
             m.settings.renderer_index = 1;
         },
         {"Render thread", "Present thread", "Smooth motion", "Rewind"},
         {"Window size"}},
        {"extended: renderer 0 hides dynamic resolution and frame interpolation",
         [](LauncherModel& m) {
             m.offers_renderer = m.offers_dynamic_resolution = m.offers_frame_interpolation = true;
             // Gives the case a row that must appear, so the two missing rows can't be explained
             // by a card that drew nothing.
             m.offers_skip_fmv = true;
             m.settings.renderer_index = 0;
         },
         {"Skip FMVs"},
         {"Dynamic resolution", "Frame interpolation"}},
        {"extended: native internal resolution hides dynamic resolution; strength only with scanlines on",
         [](LauncherModel& m) {
             m.offers_dynamic_resolution = m.offers_scanlines = true;
             // Opens the renderer gate, leaving the native internal resolution as the reason the
             // row is hidden.
             m.settings.renderer_index = 1;
             m.settings.internal_resolution = 1;
             // Scanlines are offered but off: the row itself stays and only its strength goes. The
             // next case sets 1 and the strength appears.
             m.settings.scanlines = 0;
         },
         {"Scanlines"},
         {"Dynamic resolution", "Scanline strength"}},
        {"extended: antialiasing, FMV filtering, screen model, perspective textures, strength",
         [](LauncherModel& m) {
             m.offers_antialiasing = m.offers_fmv_filter = m.offers_screen_model = true;
             m.offers_perspective_textures = m.offers_scanlines = true;
             m.settings.scanlines = 1;
         },
         {"Antialiasing", "FMV filtering", "Screen model", "Perspective textures", "Scanline strength"},
         {"Supersampling"}},
        {"HD pack, basic: its folder placeholder and Browse",
         [](LauncherModel& m) { m.has_hd_pack = true; },
         {"HD texture pack", "(not set)", "Browse"},
         {"HD textures", "(none selected)"}},
        {"HD pack, extended: the placeholder, no Browse",
         [](LauncherModel& m) { m.has_hd_pack = m.offers_rewind = true; },
         {"HD textures", "(none selected)"},
         {"HD texture pack", "Browse"}},
    };
    for (const LayoutCase& c : cases) {
        // The checks in the loop don't stop the test, so the name tells which case a failure
        // belongs to.
        SCOPED_TRACE(c.name);
        // Taken anew for each case. Flags left from the case before would show rows this one
        // expects hidden.
        LauncherModel& m = bare();
        c.host(m);
        display(m);
        for (const char* row : c.shown)
            EXPECT_NE(run(row), nullptr) << row << "\n" << text;
        for (const char* row : c.hidden)
            EXPECT_EQ(run(row), nullptr) << row << "\n" << text;
        EXPECT_TRUE(video_card_grows(&m)) << "every case offers more than scale, fullscreen and filtering";
    }
    LauncherModel& plain = bare();
    EXPECT_FALSE(video_card_grows(&plain)) << "scale, fullscreen and linear filtering only";
}

// Goes from the card to bare settings_combo_row calls and back: the first part checks what the
// card stores, the middle one what the helper returns, and the display(m) after it puts the card
// back for the resolution picks.
TEST_F(DisplayCard, ComboValuesThroughTheModel)
{
    LauncherModel& m = bare();
    m.settings.window_scale = 0;
    display(m);
    EXPECT_EQ(m.settings.window_scale, 1) << "written back every frame";
    const Run* scale = run("1x");
    ASSERT_NE(scale, nullptr) << text;

    // Outside the table (or past count): empty preview, the value handed back unchanged.
    int seen[2] = {0, 0};
    // Captures seen by reference, so every drawn frame overwrites both entries with the latest
    // return values.
    body = [&] {
        seen[0] = settings_combo_row("Run-ahead", theme, "##ra", kRunAheadChoices, 5, 9);
        // The last two arguments are the count and the current value. Value 4 would read 4x, but a
        // count of 3 ends the list at 3x, so it has no entry to preview and comes back as 4.
        seen[1] = settings_combo_row("Window scale", theme, "##ws", kScaleChoices, 3, 4);
    };
    frame(2);
    EXPECT_EQ(seen[0], 9);
    EXPECT_EQ(seen[1], 4);
    for (const char* label : {"Off", "4x", "4 frames"})
        EXPECT_EQ(run(label), nullptr) << label << "\n" << text;
    const std::string list = open_combo(id("page", {"##ws"}));
    EXPECT_EQ(run("4x"), nullptr) << "count 3 lists three";
    for (const char* listed : {"1x", "2x", "3x"})
        ASSERT_NE(run(listed), nullptr) << listed << "\n" << text;
    // The 1 is the item's zero-based place in the list. The body passes a constant 4 and doesn't
    // store the pick, so later frames return 4 again. A caller has to store the return value in
    // the frame it gets it.
    press(combo_item(list, "2x", 1));
    EXPECT_EQ(seen[1], 4) << "the pick is returned in the frame it is made, then current again";

    // The lowest dynamic resolution: 0 previews as 720p; picks write 1 / 1440.
    m.offers_rewind = m.offers_dynamic_resolution = true;
    // This, an internal resolution above native and the ticked box are all set so that the Lowest
    // resolution row is drawn.
    m.settings.renderer_index = 1;
    m.settings.internal_resolution = 2;
    m.settings.dynamic_resolution = 1;
    m.settings.dynamic_resolution_min = 0;
    display(m);
    ASSERT_NE(run("720p"), nullptr) << text;
    std::string floors = open_combo(id("page", {"##dynamic_resolution_min"}));
    press(id(floors, {"1440p"}));
    EXPECT_EQ(m.settings.dynamic_resolution_min, 1440);
    EXPECT_NE(run("1440p"), nullptr);
    // A pick closes the list, so it is opened again for the next one.
    floors = open_combo(id("page", {"##dynamic_resolution_min"}));
    press(id(floors, {"1080p"}));
    EXPECT_EQ(m.settings.dynamic_resolution_min, 1080);
    // Drawn afresh from the model, to show that the preview comes from the stored value and not
    // from what the combo remembers of the click.
    display(m);
    EXPECT_NE(run("1080p"), nullptr) << text;
    EXPECT_EQ(run("720p"), nullptr);
    floors = open_combo(id("page", {"##dynamic_resolution_min"}));
    press(id(floors, {"Native"}));
    // Heights are stored as themselves, but Native is stored as 1. It can't be 0, which already
    // previews as 720p.
    EXPECT_EQ(m.settings.dynamic_resolution_min, 1);
    EXPECT_NE(run("Native"), nullptr) << text;
    // Unticking hides the floor in the same frame; the box writes the field directly.
    press(id("page", {"##dynamic_resolution"}));
    EXPECT_EQ(m.settings.dynamic_resolution, 0);
    EXPECT_EQ(run("Lowest resolution"), nullptr);
}

TEST_F(DisplayCard, FmvFilteringFollowsAntialiasing)
{
    LauncherModel& m = bare();
    m.offers_fmv_filter = m.offers_antialiasing = true;
    m.settings.antialiasing = 0;
    // The row shows Nearest while antialiasing is off, yet the stored 3 must survive both the
    // drawing and the click, so the player's choice is still there when the row works again.
    m.settings.fmv_filter = 3;
    display(m);
    EXPECT_TRUE(disabled("Nearest")) << "fixed to hard pixels";
    EXPECT_FALSE(click("page", id("page", {"fmv_filter", "Nearest"})));
    EXPECT_EQ(m.settings.fmv_filter, 3);
    const std::string tip = hover("page", id("page", {"fmv_filter", "Nearest"}));
    EXPECT_NE(tip.find("Antialiasing is off"), std::string::npos) << "at once, over the disabled button\n" << tip;

    m.offers_antialiasing = false; // without the antialiasing row the filter always works
    display(m);
    // The caption is also the button's id, so it is read from the model and copied before the
    // click changes the value.
    const std::string caption = launcher_model_fmv_filter_label(&m);
    EXPECT_FALSE(disabled(caption));
    EXPECT_TRUE(click("page", id("page", {"fmv_filter", caption.c_str()})));
    EXPECT_NE(m.settings.fmv_filter, 3);
}

TEST_F(DisplayCard, UncheckingRewindDisablesItsButtonsInTheSameFrame)
{
    LauncherModel& m = bare();
    m.offers_rewind = true;
    m.settings.rewind_enabled = 1;
    display(m);
    EXPECT_FALSE(disabled("Rewind buffer"));
    // Queues the activation for the next frame, so exactly one frame is drawn before the checks.
    // The rows below the box must read the value it has just written, not one saved at the start
    // of the frame.
    ImGui::ActivateItem(id("page", {"##rewind_enabled"}));
    frame(); // the frame of the click
    ASSERT_EQ(m.settings.rewind_enabled, 0);
    EXPECT_TRUE(disabled("Rewind buffer"));
    EXPECT_TRUE(disabled("Rewind interval"));
    // ImGui hides the part after ## but hashes the whole string, so the id includes the current
    // depth label and must be rebuilt from the model.
    const std::string depth = std::string(launcher_model_rewind_depth_label(&m)) + "##rewind_depth";
    const int before = m.settings.rewind_depth;
    EXPECT_FALSE(click("page", id("page", {depth.c_str()})));
    EXPECT_EQ(m.settings.rewind_depth, before);
}

// Three stored values share one box: 3 is ticked, a click stores 2 and unticks it, and another
// click stores 1. Adaptive does not come back by clicking here.
TEST_F(DisplayCard, BasicVsyncBoxOverAdaptive)
{
    LauncherModel& m = bare();
    m.offers_vsync = true;
    m.settings.vsync = 3;
    display(m);
    EXPECT_TRUE(ticked("page", id("page", {"##vsync"})));
    press(id("page", {"##vsync"}));
    EXPECT_EQ(m.settings.vsync, 2) << "one click turns Adaptive off";
    EXPECT_FALSE(ticked("page", id("page", {"##vsync"})));
    press(id("page", {"##vsync"}));
    EXPECT_EQ(m.settings.vsync, 1);
}

TEST_F(DisplayCard, GraphicsPresetPreviewAndNotes)
{
    // Comes before bare(), and the ASSERT below stops the test if the offer did not reach the
    // model.
    fake_launcher_host_offer_presets(&info_, 0xF);
    LauncherModel& m = bare();
    ASSERT_TRUE(launcher_model_quality_offered(&m));
    m.settings.quality_preset = 0;
    m.quality_detected = 3;
    m.quality_detected_text = "";
    display(m);
    EXPECT_NE(run("Detected"), nullptr) << text;
    EXPECT_FALSE(shows("Custom, based on"));

    // Custom from a base preset: the line needs a detection note.
    m.settings.quality_preset = 5;
    m.settings.quality_base_preset = 2;
    display(m);
    // Drawing must leave the 5 alone. Had it been replaced by another preset, the missing base
    // line checked next would prove nothing.
    ASSERT_EQ(m.settings.quality_preset, 5) << text;
    EXPECT_FALSE(shows("Custom, based on")) << text;
    m.quality_detected_text = "8 cores, discrete GPU";
    display(m);
    EXPECT_TRUE(shows("Detected High: 8 cores, discrete GPU")) << text;
    EXPECT_TRUE(shows("Custom, based on Medium")) << text;
    m.settings.quality_preset = 3; // a preset of its own: no base line
    display(m);
    EXPECT_FALSE(shows("Custom, based on")) << text;
    // Back to Custom, so the list opens with its disabled last entry as the current one.
    m.settings.quality_preset = 5;
    display(m);

    // The list marks the detected preset and ends with a disabled Custom.
    const std::string list = open_combo(id("page", {"##quality_preset"}));
    EXPECT_NE(run("High (detected)"), nullptr) << text;
    EXPECT_TRUE(disabled("Custom"));
    // With no detect callback there is nothing for the button to call, so it is drawn disabled.
    m.quality_detect = nullptr;
    display(m);
    EXPECT_TRUE(disabled("Re-detect"));
}

TEST_F(DisplayCard, AspectRowLabelAndExperimentalWidth)
{
    LauncherModel& m = bare();
    m.aspect_flags = 3;
    display(m);
    ASSERT_NE(run("Aspect ratio"), nullptr) << text;
    // Measured before the tag is added, as the reference for the shift checked at the end.
    const ImRect plain = rect("page", id("page", {"aspect_ratio", launcher_model_aspect_label(&m)}));
    m.aspect_experimental = true;
    // Changes only the visible label. The row's id stays aspect_ratio, so the same lookup finds
    // the button again.
    m.aspect_row_label = "View";
    display(m);
    EXPECT_NE(run("View"), nullptr);
    ASSERT_NE(run("EXPERIMENTAL"), nullptr);
    const ImRect wide = rect("page", id("page", {"aspect_ratio", launcher_model_aspect_label(&m)}));
    // The button's left edge moves left by the tag's text width plus 8. A tag 90 wide would move
    // it 98, give or take 1 for rounding.
    EXPECT_NEAR(plain.Min.x - wide.Min.x, 8 + ImGui::CalcTextSize("EXPERIMENTAL").x, 1);
}

} // namespace
