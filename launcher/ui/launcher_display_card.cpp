// The DISPLAY card: the row form, the settings combo, the graphics preset rows, the basic
// layout and the rows both layouts share, the aspect and HD texture rows, and the video card
// around it (see launcher_settings.h).
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_settings.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_display_rows.h"
#include "launcher/ui/launcher_layouts.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_theme.h"

// Draws the DISPLAY card in ImGui's immediate mode: the rows are rebuilt from the model each
// frame, and a click is applied at once through a launcher_model_ call or a direct write to a
// settings field. panel_video_draw opens the card and draw_display_controls fills it, with the
// preset rows on top and then either the basic or the extended layout. Optional rows come and go
// with the model's offers_ flags and counts. A row built on label must draw its control straight
// after it, because label leaves the cursor where that control belongs.
const SettingsChoice kScaleChoices[6] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
const SettingsChoice kFullscreenChoices[3] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
const SettingsChoice kRunAheadChoices[5] = {{0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"},
                                            {4, "4 frames"}};

namespace display_rows {

const char* tr(const char* text) { return launcher_i18n_text(text); }

// The shift is the width left on the line minus w, so the control ends at the card's right edge:
// with 400 left and w 150 the cursor moves 250. With only 140 left the result would be -10, so
// space_m is used instead and the control runs past the edge rather than over the label.
void label(const char* text, float w, const LauncherTheme& th)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(launcher_col(th.text_dim), "%s", tr(text));
    ImGui::SameLine(0, 0);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(th.space_m, ImGui::GetContentRegionAvail().x - w));
}

bool checkbox(const char* text, const char* id, bool value, float w, const LauncherTheme& th)
{
    label(text, w, th);
    // A copy: a model that refuses the change shows the old value next frame.
    return ImGui::Checkbox(id, &value);
}

// There is no model call here: the field itself changes, so code later in the same frame already
// sees the new value. Any nonzero value shows as ticked, and the field is only brought to 0 or 1
// by a click.
bool checkbox_field(const char* text, const char* id, int& field, float w, const LauncherTheme& th)
{
    label(text, w, th);
    bool on = field != 0;
    if (!ImGui::Checkbox(id, &on))
        return false;
    field = on ? 1 : 0;
    return true;
}

bool button(const char* text, const char* id, const char* caption, float w, const LauncherTheme& th)
{
    label(text, w, th);
    // ImGui hides what follows ## but hashes it into the widget's ID, so two rows with the same
    // caption, such as "Off", stay separate buttons.
    return ImGui::Button((std::string(tr(caption)) + "##" + id).c_str(), ImVec2(w, 30));
}

void tip(const char* text, bool also_disabled)
{
    // IsItemHovered is false for a disabled item, so also_disabled skips that test and leaves the
    // hover check to launcher_tooltip_delayed.
    if (also_disabled || ImGui::IsItemHovered())
        launcher_tooltip_delayed(text);
}

void pipeline_rows(LauncherModel* m, const LauncherTheme& th)
{
    if (!launcher_model_render_pipeline_offered(m))
        return;
    // The width of 150 is that of the combo column, not of the box, so the tick box lines up with
    // the left edge of the combos in other rows.
    checkbox_field("Render thread", "##render_thread", m->settings.render_thread, 150, th);
    tip("Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you see "
        "stutter or glitches. Applies at next launch.");
    // Enabled from this frame's click on.
    const bool children = launcher_model_render_pipeline_children_enabled(m) != 0;
    // The two dependent rows stay visible but greyed out, and their stored values are kept.
    // EndDisabled must be reached on every path, or the rest of the card would be disabled too.
    ImGui::BeginDisabled(!children);
    checkbox_field("Present thread", "##present_thread", m->settings.present_thread, 150, th);
    // The tooltip says why the row is greyed out, so it has to show over the disabled box; hence
    // the true.
    tip("Shows finished frames from another thread so waiting for the display never stalls drawing.\nNeeds Render "
        "thread. Applies at next launch.",
        true);
    checkbox_field("Smooth motion", "##frame_generation", m->settings.smooth_motion, 150, th);
    tip("Adds extra in-between frames up to your display's refresh rate, made from the camera.\nAdds up to one "
        "frame of delay. Needs Render thread. Applies at next launch.",
        true);
    ImGui::EndDisabled();
}

void window_scale_row(LauncherModel* m, const LauncherTheme& th)
{
    // Zero and negative values are shown as 1x. Since the setter below runs every frame with the
    // combo's result, a stored 0 is handed back as 1 on the first draw, without a click.
    const int scale = m->settings.window_scale < 2 ? 1 : m->settings.window_scale;
    launcher_model_set_scale(m, settings_combo_row("Window scale", th, "##window_scale", kScaleChoices, 6, scale));
}

void fullscreen_row(LauncherModel* m, const LauncherTheme& th)
{
    // The setter is called every frame, not just on a pick; with no pick it receives the value
    // already stored.
    launcher_model_set_fullscreen(
        m, settings_combo_row("Fullscreen", th, "##fullscreen", kFullscreenChoices, 3, m->settings.fullscreen));
}

void screen_layout_row(LauncherModel* m, const LauncherTheme& th)
{
    if (m->display_layout_count <= 0)
        return;
    label("Screen layout", 180, th);
    // The button's label is just the caption, which may equal another button's, so the pushed ID
    // keeps them apart.
    ImGui::PushID("screen_layout");
    if (ImGui::Button(tr(launcher_model_display_layout_label(m)), ImVec2(180, 30)))
        launcher_model_cycle_display_layout(m);
    ImGui::PopID();
}

void integer_scale_row(LauncherModel* m, const LauncherTheme& th)
{
    // A tick box is a square of frame height, so passing that as the width puts the box flush with
    // the right edge.
    if (m->offers_integer_scaling &&
        checkbox("Integer scaling", "##intscale", m->settings.integer_scale != 0, ImGui::GetFrameHeight(), th))
        launcher_model_toggle_integer_scale(m);
}

void frame_blend_row(LauncherModel* m, const LauncherTheme& th)
{
    if (!m->offers_frame_blend)
        return;
    if (checkbox("Frame blending", "##frame_blend", m->settings.frame_blend != 0, ImGui::GetFrameHeight(), th))
        launcher_model_toggle_frame_blend(m);
    tip("Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
        "explosions) as a CRT would; costs a\nlittle motion ghosting.");
}

void affine_row(LauncherModel* m, const LauncherTheme& th)
{
    if (m->offers_affine_smoothing && checkbox("Affine background smoothing", "##affine_filter",
                                               m->settings.affine_smoothing != 0, ImGui::GetFrameHeight(), th))
        launcher_model_toggle_affine_filter(m);
}

void run_ahead_row(LauncherModel* m, const LauncherTheme& th)
{
    if (!m->offers_run_ahead)
        return;
    launcher_model_set_run_ahead(
        m, settings_combo_row("Run-ahead", th, "##run_ahead", kRunAheadChoices, 5, m->settings.run_ahead));
    tip("Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of "
        "depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during "
        "netplay,\nwhere a peer's input cannot be predicted.");
}

namespace {

// The text after the last separator that has something after it.
const char* last_component(const char* path)
{
    // Returns a pointer into path, not a copy. The p[1] test ignores a closing separator:
    // "packs/hd/" gives "hd/" rather than an empty name. A path without separators comes back
    // whole.
    const char* out = path;
    for (const char* p = path; *p; p++)
        if ((*p == '/' || *p == '\\') && p[1])
            out = p + 1;
    return out;
}

} // namespace

// The extended form shows only the folder's name, with the full path as a tooltip, and has no
// Browse button. The basic form shows the path itself, shortened from the left to fit, and lets
// the user pick another folder.
void hd_rows(LauncherModel* m, const LauncherTheme& th, bool extended)
{
    if (!m->has_hd_pack)
        return;
    bool on = m->settings.hdpack_enabled != 0;
    if (ImGui::Checkbox(tr(extended ? "HD textures" : "HD texture pack"), &on))
        launcher_model_toggle_hdpack(m);
    ImGui::SameLine(0, 14);
    const char* dir = m->settings.hdpack_dir;
    char shown[512];
    if (extended) {
        elide_left(*dir ? last_component(dir) : "(none selected)", ImGui::GetContentRegionAvail().x, shown,
                   sizeof shown);
        ImGui::TextColored(launcher_col(th.text_dim), "%s", shown);
        if (*dir && ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", dir);
        return;
    }
    // Room is kept for the 78-wide Browse button and a gap, but the text gets at least 50 even in
    // a very narrow card.
    elide_left(*dir ? dir : "(not set)", std::max(50.0f, ImGui::GetContentRegionAvail().x - 78 - th.space_s), shown,
               sizeof shown);
    ImGui::TextColored(launcher_col(th.text_dim), "%s", shown);
    // The argument is evaluated while the cursor is already on the next line, so cursor plus
    // remaining width is the right edge. With the cursor at 16 and 400 remaining, the button
    // starts at 338 and ends at 416.
    ImGui::SameLine(ImGui::GetContentRegionAvail().x + ImGui::GetCursorPosX() - 78);
    if (ImGui::Button((std::string(tr("Browse")) + "##hdpack").c_str(), ImVec2(78, 30)))
        ui_pick_folder(m, "Select HD pack folder (contains hires.txt)", [m](const char* folder) {
            // A null folder leaves the stored directory as it was. The lambda holds the bare model
            // pointer, so the model must still exist when it is called.
            if (folder)
                launcher_model_set_hdpack_dir(m, folder);
        });
}

} // namespace display_rows

using namespace display_rows;

// Returns the value of the entry clicked this frame, otherwise current unchanged, even when
// current matches no choice. Callers can therefore pass the result to a setter without checking
// for a click.
int settings_combo_row(const char* text, const LauncherTheme& th, const char* id, const SettingsChoice* choices,
                       int count, int current)
{
    const char* preview = "";
    for (int i = 0; i < count; i++)
        if (choices[i].value == current) {
            preview = choices[i].label;
            break;
        }
    label(text, 150, th);
    ImGui::SetNextItemWidth(150);
    int picked = current;
    if (ImGui::BeginCombo(id, tr(preview))) {
        for (int i = 0; i < count; i++) {
            // The index as ID keeps entries apart even if two labels translate to the same text.
            ImGui::PushID(i);
            if (ImGui::Selectable(tr(choices[i].label), choices[i].value == current))
                picked = choices[i].value;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return picked;
}

namespace {

void quality_rows(LauncherModel* m, const LauncherTheme& th)
{
    // Runs before quality_preset is read, so a change it makes to the preset is shown in this same
    // frame.
    launcher_model_quality_track(m);
    const int preset = m->settings.quality_preset;
    // The group is the combo, a gap and Re-detect: placed as one so the button stays inside.
    const float combo_w = std::max(90.0f, 58 - th.space_s);
    label("Graphics preset", combo_w + th.space_s + 92, th);
    ImGui::SetNextItemWidth(combo_w);
    if (ImGui::BeginCombo("##quality_preset", tr(preset == 0 ? "Detected" : launcher_model_quality_label(preset)))) {
        for (int p = 1; p <= 4; p++) {
            // Preset p is offered when bit p - 1 is set: flags of 11 (binary 1011) list presets 1,
            // 2 and 4 and leave out 3.
            if (!(m->quality_flags & (1u << (p - 1))))
                continue;
            std::string item = tr(launcher_model_quality_label(p));
            if (p == m->quality_detected)
                item += std::string(" (") + tr("detected") + ")";
            ImGui::PushID(p);
            if (ImGui::Selectable(item.c_str(), p == preset))
                launcher_model_quality_select(m, p);
            ImGui::PopID();
        }
        // Custom is listed only while it is the current state, and disabled, so it can't be
        // picked: the user gets there by changing options.
        if (preset == 5)
            ImGui::Selectable(tr("Custom"), true, ImGuiSelectableFlags_Disabled);
        ImGui::EndCombo();
    }
    tip(tr("Sets every graphics option below for your hardware.\nChange any of them and the preset becomes "
           "Custom;\nyour choices are then kept until you pick a preset again.\nDynamic resolution still steps "
           "down if a frame runs late."));
    ImGui::SameLine(0, th.space_s);
    ImGui::BeginDisabled(!m->quality_detect);
    if (ImGui::Button(tr("Re-detect"), ImVec2(92, 0)))
        launcher_model_quality_redetect(m);
    ImGui::EndDisabled();
    tip(tr("Detect this computer again and apply the preset it suits."), true);

    const char* note = m->quality_detected_text;
    // Leaving before the colour is pushed keeps push and pop balanced. Without a detection text
    // the "Custom, based on" line is left out as well.
    if (!note || !*note)
        return;
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_col(th.text_dim));
    // Only 1 to 4 are looked up as preset names; with any other value the note is shown without a
    // name.
    if (m->quality_detected >= 1 && m->quality_detected <= 4)
        ImGui::TextWrapped("%s %s: %s", tr("Detected"), tr(launcher_model_quality_label(m->quality_detected)), note);
    else
        ImGui::TextWrapped("%s", note);
    if (preset == 5 && m->settings.quality_base_preset >= 1 && m->settings.quality_base_preset <= 4)
        ImGui::TextWrapped("%s %s", tr("Custom, based on"),
                           tr(launcher_model_quality_label(m->settings.quality_base_preset)));
    ImGui::PopStyleColor();
}

void draw_display_basic(LauncherModel* m, const LauncherTheme& th)
{
    const float box = ImGui::GetFrameHeight();
    window_scale_row(m, th);
    pipeline_rows(m, th);
    fullscreen_row(m, th);
    screen_layout_row(m, th);
    draw_aspect_row(m, th);
    integer_scale_row(m, th);
    // The two filter controls exclude each other: a host with a scaling filter gets the cycling
    // button in place of the linear filtering box.
    if (m->offers_scaling_filter) {
        label("Scaling filter", 180, th);
        if (ImGui::Button((std::string(tr(launcher_model_scaling_filter_label(m))) + "##scaling_filter").c_str(),
                          ImVec2(180, 30)))
            launcher_model_cycle_scaling_filter(m);
    } else if (checkbox("Linear filtering", "##filter", m->settings.linear_filtering != 0, box, th))
        launcher_model_toggle_filter(m);
    affine_row(m, th);
    frame_blend_row(m, th);
    run_ahead_row(m, th);
    if (m->offers_vsync) {
        // Only mode 2 is off, so the box is ticked for 1 and also for 3, the adaptive mode that
        // the extended layout can set.
        if (checkbox("VSync", "##vsync", m->settings.vsync != 2, box, th))
            launcher_model_toggle_vsync(m);
        tip("On: the swap waits for the panel — no tearing.\nOff: swap immediately — lowest display latency, may "
            "tear.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not run "
            "the game fast.");
    }
    draw_shader_row(m, th);
    hd_rows(m, th, false);
}

} // namespace

// One of these is enough to switch layouts, because their rows exist only in the extended one.
// Options such as VSync, the shader or run-ahead aren't tested, since both layouts can draw them.
bool display_extended_layout(const LauncherModel* m)
{
    return m->offers_window_scale || launcher_model_renderer_offered(m) || m->offers_internal_resolution ||
           m->offers_antialiasing || m->offers_texture_filter || m->offers_screen_model || m->offers_scanlines ||
           m->offers_fmv_filter || m->offers_frame_interpolation || m->offers_skip_fmv ||
           m->offers_perspective_textures || m->offers_rewind;
}

void draw_display_controls(LauncherModel* m, const LauncherTheme& th)
{
    if (!m)
        return;
    eyebrow_tracked(tr("DISPLAY"));
    if (launcher_model_quality_offered(m))
        quality_rows(m, th);
    if (display_extended_layout(m))
        draw_display_extended(m, th);
    else
        draw_display_basic(m, th);
}

void draw_aspect_row(LauncherModel* m, const LauncherTheme& th)
{
    // The choices may come from a label list or from flags; with neither, the row is dropped.
    if (!m || !((m->aspect_labels && m->aspect_label_count > 0) || m->aspect_flags != 0))
        return;
    const char* tag = "EXPERIMENTAL";
    // The tag's width is part of the reserved space, so button and tag end at the right edge
    // together. A tag 90 wide gives 180 + 8 + 90 = 278.
    const float w = m->aspect_experimental ? 180 + 8 + ImGui::CalcTextSize(tag).x : 180;
    label(m->aspect_row_label && *m->aspect_row_label ? m->aspect_row_label : "Aspect ratio", w, th);
    ImGui::PushID("aspect_ratio");
    if (ImGui::Button(launcher_model_aspect_label(m), ImVec2(180, 30)))
        launcher_model_cycle_aspect(m);
    // Has to come before the tag is drawn, because IsItemHovered refers to the last item.
    if (m->aspect_row_tooltip && *m->aspect_row_tooltip && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", m->aspect_row_tooltip);
    ImGui::PopID();
    if (m->aspect_experimental) {
        ImGui::SameLine(0, 8);
        ImGui::TextColored(launcher_col(th.warn), "%s", tag);
    }
}

// Tells panel_video_draw whether the card may need more height than a fixed one. The null test
// must stay first, as display_extended_layout reads the model unchecked.
bool video_card_grows(const LauncherModel* m)
{
    if (!m)
        return false;
    return display_extended_layout(m) || m->aspect_flags != 0 || m->offers_shader || m->offers_scaling_filter ||
           m->offers_affine_smoothing || m->offers_frame_blend || m->offers_vsync || m->offers_run_ahead ||
           m->display_layout_count > 0 || (m->aspect_labels && m->aspect_label_count > 0) || m->offers_integer_scaling || m->has_hd_pack;
}

void panel_video_draw(LauncherModel* m, const LauncherTheme& th)
{
    // The fixed card is used only in the two-column view when nothing asks for growth. It has
    // neither scrollbar nor wheel scrolling, so rows below its edge could not be reached.
    const bool shown = video_card_grows(m) || !g_settings_two_col
                           ? launcher_card_begin("disp")
                           : launcher_card_begin_fixed("disp", 0, 0, true,
                                                       ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    if (shown)
        draw_display_controls(m, th);
    // Called even when the card isn't shown, so that each begin has its end.
    launcher_card_end();
}
