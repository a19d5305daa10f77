// The DISPLAY card's extended layout, for hosts that offer more than the common controls:
// window size, renderer, internal resolution and dynamic resolution, the filters, screen
// model, scanlines, frame interpolation, vsync mode, FMV skipping and rewind.
#include <imgui.h>

#include <string>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_settings.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_display_rows.h"
#include "launcher/ui/launcher_theme.h"

using namespace display_rows;

namespace {

// A 150-wide combo row over a model list: the index clicked, else -1.
int list_combo(const char* text, const char* id, const char* preview, int count, int current,
               const char* (*label_at)(const LauncherModel*, int), const LauncherModel* m, const LauncherTheme& th)
{
    // The result is the model's index, not the position among the visible entries: if entry 1 of 0
    // to 2 has no label and is skipped, a click on the second visible entry returns 2. Clicking
    // the current entry also returns its index, so the caller's setter can run without a real
    // change.
    label(text, 150, th);
    ImGui::SetNextItemWidth(150);
    int picked = -1;
    if (ImGui::BeginCombo(id, tr(preview))) {
        for (int i = 0; i < count; i++) {
            const char* item = label_at(m, i);
            // Entries with a null or empty label are left out of the list, but the numbering of
            // the others doesn't shift.
            if (!item || !*item)
                continue;
            ImGui::PushID(i);
            if (ImGui::Selectable(tr(item), i == current))
                picked = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return picked;
}

void resolution_rows(LauncherModel* m, const LauncherTheme& th)
{
    // A host with a resolution list gets the combo. The supersampling button is the fallback for
    // one that only sets offers_internal_resolution, so the two never appear together.
    if (launcher_model_internal_resolution_offered(m)) {
        const int i = list_combo("Internal resolution", "##internal_resolution",
                                 launcher_model_internal_resolution_label(m), launcher_model_internal_resolution_count(m),
                                 launcher_model_internal_resolution_index(m),
                                 launcher_model_internal_resolution_label_at, m, th);
        // -1 means nothing was clicked this frame, so the setter runs only on a pick.
        if (i >= 0)
            launcher_model_set_internal_resolution(m, i);
        tip(tr("Renders the game at this height, not an upscale.\nCost grows with the square of the scale.\nMatch "
               "display uses your monitor's full resolution.\nApplies when the game starts.\nNetplay: your view "
               "only; other players are unaffected."));
        // Read after the setter, so the note already belongs to a resolution picked in this frame.
        const char* note = launcher_model_internal_resolution_note(m);
        if (note && *note) {
            ImGui::PushStyleColor(ImGuiCol_Text, launcher_col(th.text_dim));
            ImGui::TextWrapped("%s", tr(note));
            ImGui::PopStyleColor();
        }
    } else if (m->offers_internal_resolution) {
        label("Supersampling", 150, th);
        // The caption changes as the user cycles and may match another button's, so the row's
        // identity comes from this pushed ID.
        ImGui::PushID("supersampling");
        if (ImGui::Button(tr(launcher_model_supersampling_label(m)), ImVec2(150, 30)))
            launcher_model_cycle_supersampling(m);
        ImGui::PopID();
        tip("Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present quality "
            "via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.");
    }

    // All three conditions must hold, otherwise both dynamic resolution rows vanish. Their stored
    // values aren't touched, so they are back as they were once the conditions hold again.
    if (!(m->offers_dynamic_resolution && m->settings.renderer_index == 1 && m->settings.internal_resolution != 1))
        return;
    checkbox_field("Dynamic resolution", "##dynamic_resolution", m->settings.dynamic_resolution, 150, th);
    tip("Steps down when the game misses frame budgets, then returns to full resolution when there is room.");
    // checkbox_field has already written the field, so ticking the box brings up the row below in
    // the same frame.
    if (!m->settings.dynamic_resolution)
        return;
    static const struct {
        int value;
        const char* label;
    } k_floors[] = {{1, "Native"}, {720, "720p"}, {1080, "1080p"}, {1440, "1440p"}};
    // A reference into the settings: a pick below is stored directly, with no model call.
    int& floor = m->settings.dynamic_resolution_min;
    // Anything but the three other choices counts as 720p.
    const int shown = floor == 1 || floor == 1080 || floor == 1440 ? floor : 720;
    const char* preview = "720p";
    for (const auto& f : k_floors)
        if (f.value == shown)
            preview = f.label;
    label("Lowest resolution", 150, th);
    ImGui::SetNextItemWidth(150);
    if (ImGui::BeginCombo("##dynamic_resolution_min", preview)) {
        // The comparison uses shown, not floor, so writing floor in the middle of the loop doesn't
        // move the selection mark to a second entry in this frame.
        for (const auto& f : k_floors)
            if (ImGui::Selectable(f.label, f.value == shown))
                floor = f.value;
        ImGui::EndCombo();
    }
}

void filter_rows(LauncherModel* m, const LauncherTheme& th)
{
    // Exactly one of three controls is drawn, in order of preference: scaling filter, then texture
    // filtering, then the plain linear filtering box for a host that offers neither.
    if (m->offers_scaling_filter) {
        if (button("Scaling filter", "scaling_filter", launcher_model_scaling_filter_label(m), 150, th))
            launcher_model_cycle_scaling_filter(m);
    } else if (m->offers_texture_filter) {
        if (button("Texture filtering", "texture_filter", launcher_model_texture_filter_label(m), 150, th))
            launcher_model_toggle_texture_filter(m);
    } else if (checkbox("Linear filtering", "##filter", m->settings.linear_filtering != 0, ImGui::GetFrameHeight(),
                        th))
        launcher_model_toggle_filter(m);
    frame_blend_row(m, th);
    if (m->offers_antialiasing) {
        label("Antialiasing", 150, th);
        ImGui::PushID("antialiasing");
        if (ImGui::Button(tr(launcher_model_aa_label(m)), ImVec2(150, 30)))
            launcher_model_cycle_aa(m);
        ImGui::PopID();
    }
    if (m->offers_fmv_filter) {
        // Without antialiasing video is shown with hard pixels, whatever the filter says.
        const bool hard = m->offers_antialiasing && m->settings.antialiasing == 0;
        label("FMV filtering", 150, th);
        ImGui::PushID("fmv_filter");
        // The caption reads "Nearest" while the row is locked, but the stored filter is left alone
        // and shows again once antialiasing is turned on.
        ImGui::BeginDisabled(hard);
        if (ImGui::Button(tr(hard ? "Nearest" : launcher_model_fmv_filter_label(m)), ImVec2(150, 30)))
            launcher_model_cycle_fmv_filter(m);
        ImGui::EndDisabled();
        if (hard)
            launcher_tooltip_now("Antialiasing is off, so video is presented with hard pixels.");
        ImGui::PopID();
    }
    affine_row(m, th);
}

void screen_rows(LauncherModel* m, const LauncherTheme& th)
{
    const float box = ImGui::GetFrameHeight();
    if (m->offers_perspective_textures) {
        if (checkbox("Perspective textures", "##persptex", m->settings.perspective_textures != 0, box, th))
            launcher_model_toggle_perspective_texturing(m);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", "Interpolates textures with perspective, which stops large floors and walls from "
                                    "warping as the camera moves.\n\nApplied only to polygons the runtime can prove "
                                    "came from the 3D pipeline, so 2D art and menus are left alone.");
    }
    // The button is drawn, and can be clicked, only if the first test passes. At 220 it is wider
    // than the 150 used for the other buttons here.
    if (m->offers_screen_model &&
        button("Screen model", "screen_kind", launcher_model_screen_kind_label(m), 220, th))
        launcher_model_cycle_screen_kind(m);
    if (m->offers_scanlines) {
        // These two rows don't use label: the control follows its text after space_m instead of
        // being pushed to the right edge.
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(launcher_col(th.text_dim), "%s", tr("Scanlines"));
        ImGui::SameLine(0, th.space_m);
        // Checkbox flips only this local copy. The model changes through the toggle call, and the
        // next frame reads its value afresh.
        bool on = m->settings.scanlines != 0;
        if (ImGui::Checkbox("##scanlines", &on))
            launcher_model_toggle_scanlines(m);
        tip("Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline pitch; "
            "cleanest when the\nwindow is at least twice the console's line count tall.");
        // Reads the model again rather than the local copy, so the strength row follows what the
        // toggle really did, within the same frame.
        if (m->settings.scanlines) {
            ImGui::AlignTextToFramePadding();
            ImGui::TextColored(launcher_col(th.text_dim), "%s", tr("Scanline strength"));
            ImGui::SameLine(0, th.space_m);
            ImGui::PushID("scanline_strength");
            ImGui::SetNextItemWidth(150);
            // The slider works on a local percentage, and the setter runs only in frames where it
            // changed. Its track starts at 1, not 0: turning the effect off is left to the box
            // above.
            int pct = launcher_model_scanline_strength_pct(m);
            if (ImGui::SliderInt("##scanline_strength", &pct, 1, 100, "%d%%"))
                launcher_model_set_scanline_strength_pct(m, pct);
            ImGui::PopID();
        }
    }
    // With renderer 0 the interpolation rows are hidden, even if the stored setting is on.
    if (m->offers_frame_interpolation && m->settings.renderer_index != 0) {
        if (checkbox("Frame interpolation", "##fi", m->settings.frame_interpolation != 0, box, th))
            launcher_model_toggle_frame_interp(m);
        // Tested after the toggle above, so the target button appears or goes in the frame of the
        // click.
        if (m->settings.frame_interpolation &&
            button("Presentation target", "interp_fps", launcher_model_interp_fps_label(m), 150, th))
            launcher_model_cycle_interp_fps(m);
    }
}

void timing_rows(LauncherModel* m, const LauncherTheme& th)
{
    const float box = ImGui::GetFrameHeight();
    if (m->offers_vsync) {
        label("VSync", 150, th);
        ImGui::SetNextItemWidth(150);
        // Shows the same vsync field as the basic layout's box, but with all three modes. The
        // table fixes the order in the list, Off, On, Adaptive, while the stored values are 2, 1
        // and 3.
        if (ImGui::BeginCombo("##vsync_mode", tr(launcher_model_vsync_label(m)))) {
            static const struct {
                int mode;
                const char* label;
            } k_modes[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};
            for (const auto& v : k_modes)
                if (ImGui::Selectable(tr(v.label), m->settings.vsync == v.mode))
                    launcher_model_set_vsync(m, v.mode);
            ImGui::EndCombo();
        }
        tip("On: the swap waits for the panel — no tearing.\nOff: swap immediately — lowest display latency, may "
            "tear.\nAdaptive: vsync while the game keeps up, immediate when it drops below the refresh rate.\n\nThe "
            "runtime still paces frames to the console's own rate either way, so Off does not run the game fast.");
    }
    if (m->offers_skip_fmv && checkbox("Skip FMVs", "##skipfmv", m->settings.skip_fmv != 0, box, th))
        launcher_model_toggle_skip_fmv(m);
    if (m->offers_rewind) {
        bool on = m->settings.rewind_enabled != 0;
        // The width is that of the tick box alone, so it sits at the right edge, while the two
        // buttons below take up the 150 column.
        label("Rewind", box, th);
        if (ImGui::Checkbox("##rewind_enabled", &on))
            launcher_model_toggle_rewind_enabled(m);
        tip("Rewind the last few seconds of play (F8, or Select+R3).\nOff by default: it keeps whole-machine "
            "snapshots in memory,\nwhich costs hundreds of MB and a capture every few frames.\nTurning it off frees "
            "that immediately.");
        // The box's state after this frame's click.
        ImGui::BeginDisabled(!on);
        // While rewind is off, both buttons stay visible and show their values, but a disabled
        // button never reports a click, so the cycle calls don't run.
        if (button("Rewind buffer", "rewind_depth", launcher_model_rewind_depth_label(m), 150, th))
            launcher_model_cycle_rewind_depth(m);
        // Without also_disabled, this tooltip and the next one show only while rewind is on.
        tip("How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nEach one is a few MB of machine "
            "state.\nTakes effect on the next launch.");
        if (button("Rewind interval", "rewind_interval", launcher_model_rewind_interval_label(m), 150, th))
            launcher_model_cycle_rewind_interval(m);
        tip("Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nFMV still densifies toward 4 when this is "
            "sparser.\nTakes effect on the next launch.");
        ImGui::EndDisabled();
    }
}

} // namespace

// The order matters beyond looks: the renderer is chosen before resolution_rows and screen_rows,
// which both test renderer_index, so a new pick shows or hides their rows in the same frame. The
// model must not be null; draw_display_controls checks that before it calls here.
void draw_display_extended(LauncherModel* m, const LauncherTheme& th)
{
    // Either row sets the window's size, so only one is drawn: the size button if the host offers
    // it, else the 1x to 6x combo shared with the basic layout.
    if (m->offers_window_scale) {
        if (button("Window size", "window_size", launcher_model_window_size_label(m), 150, th))
            launcher_model_cycle_window_size(m);
    } else
        window_scale_row(m, th);
    integer_scale_row(m, th);
    if (launcher_model_renderer_offered(m)) {
        const int i = list_combo("Renderer", "##renderer", launcher_model_renderer_label(m),
                                 launcher_model_renderer_count(m), m->settings.renderer_index,
                                 launcher_model_renderer_label_at, m, th);
        if (i >= 0)
            launcher_model_set_renderer(m, i);
        // Repeats the current name as a tooltip, so a name too long for the 150-wide combo can
        // still be read in full.
        tip(tr(launcher_model_renderer_label(m)));
        const char* note = launcher_model_renderer_note(m);
        if (note && *note)
            ImGui::TextColored(launcher_col(th.text_dim), "%s", tr(note));
    }
    resolution_rows(m, th);
    pipeline_rows(m, th);
    fullscreen_row(m, th);
    screen_layout_row(m, th);
    draw_aspect_row(m, th);
    filter_rows(m, th);
    draw_shader_row(m, th);
    screen_rows(m, th);
    timing_rows(m, th);
    run_ahead_row(m, th);
    hd_rows(m, th, true);
}
