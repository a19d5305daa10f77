// The Controller page's configuration view for the active player: source and profile with
// the rename dialogs and the deadzone, the pak, the mouse, the motion meter, the 3D camera
// keys a mod asks for, the bindings, the light gun and the host shortcuts.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_input.h"
#include "launcher/core/launcher_model_saves.h"
#include "launcher/core/launcher_pad_identity.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_controls.h"
#include "launcher/ui/launcher_pad_labels.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/sdl/plat_sdl_input.h"

namespace {

// Open flags and edit buffers of the three rename dialogs. profile_buttons fills a buffer and
// raises its flag; rename_dialog lowers the flag again through the reference it is given.
bool s_snes_rename_open, s_n64_rename_open, s_rename_open;
char s_snes_rename_buf[64], s_n64_rename_buf[64], s_rename_buf[64];
// ImGui time until which the n64 saved message is shown. It is a single value for the page, not
// one per player.
double s_n64_saved_until;

// The index is the camera action number. It must stay in step with kPadDefaults, with the model's
// camera_labels and with the index handed to launcher_model_begin_camera_capture.
const char* const kActionLabels[12] = {"Look up",  "Look down", "Look left",       "Look right",
                                       "Roll left", "Roll right", "Zoom in",        "Zoom out",
                                       "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
const char* const kPadDefaults[12] = {"Right stick up", "Right stick down", "Right stick left", "Right stick right",
                                      "-", "-", "-", "-", "-", "-", "-", "-"};
// Full scale of the gyro output. motion_card clamps to plus or minus this value and divides by it
// to place the meter's marker.
constexpr float k_gyro_full = 1536;

const char* tr(const char* s) { return launcher_i18n_text(s); }

// Puts a dimmed caption in front of the next widget. It ends with SameLine, so the caller must
// draw that widget directly afterwards.
void label(const LauncherTheme& th, const char* text)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(launcher_col(th.text_dim), "%s", text);
    ImGui::SameLine(0, th.space_m);
}

void heading(const LauncherTheme& th, const char* text)
{
    ImGui::TextColored(launcher_col(th.link), "%s", text);
    ImGui::Spacing();
}


// Dear ImGui 1.86 has no auto-resizing child: the card frame sizes itself to last frame's content.
struct Card {
    explicit Card(const char* id) { open = launcher_card_begin(id); }
    // The end call runs for a clipped card too, which is what lets the card functions below return
    // early without unbalancing ImGui's stack.
    ~Card() { launcher_card_end(); }
    bool open;
};

} // namespace

// Finds the live pad of player 1, or null when the source is not a gamepad or the pad is
// unplugged. motion_card reads its sensor, and assist_card uses it to decide on the controller
// column.
const LauncherPad* player1_pad(const LauncherModel* m)
{
    if (m->settings.player_source[0] != 2)
        return nullptr;
    for (int i = 0; i < g_pad_count && i < 8; i++) {
        const LauncherPad& pad = g_pads[i];
        // Either the instance or the GUID is enough, and the first pad that meets one of them is
        // returned. Instance 0 counts as not set here, and empty GUIDs on either side do not
        // match.
        if ((m->player_pad_instance[0] && int32_t(pad.instance_id) == m->player_pad_instance[0]) ||
            (m->settings.player_pad_guid[0][0] && pad.guid[0] && std::strcmp(pad.guid, m->settings.player_pad_guid[0]) == 0))
            return &pad;
    }
    return nullptr;
}

namespace {

// A modal rename dialog of one console.
void rename_dialog(bool& open, char (&buf)[64], const char* title, const char* prompt, const char* field,
                   bool translated, void (*rename)(LauncherModel*, int, const char*), LauncherModel* m, int player)
{
    if (!open)
        return;
    // This runs on every frame while the flag is set; ImGui keeps a popup that is already open.
    // The title doubles as the popup's ID, so both calls must get the same string.
    ImGui::OpenPopup(title);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot of 0.5 centres the dialog on the main viewport. The position is applied only when
    // the dialog appears, so the user can move it afterwards.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    // Passing the flag gives the dialog a close button, which clears it in the same way as Cancel
    // does.
    if (!ImGui::BeginPopupModal(title, &open, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    ImGui::TextUnformatted(prompt);
    ImGui::SetNextItemWidth(320);
    const bool enter = ImGui::InputText(field, buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::Button(translated ? tr("Cancel") : "Cancel", ImVec2(120, 0))) {
        open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Taken once and used for both ways of confirming: the OK button is disabled, and Enter is
    // ignored, while the name is empty. The disabled state does not cover the Enter key, hence the
    // second check below.
    const bool empty = buf[0] == 0;
    ImGui::BeginDisabled(empty);
    const bool ok = ImGui::Button("OK", ImVec2(120, 0));
    ImGui::EndDisabled();
    if ((ok || enter) && !empty) {
        // The player number passed on counts from 1, because source_card calls with p + 1. The
        // buffer is only lent for the call.
        rename(m, player, buf);
        open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The Delete button at the content region's right edge less 130 (always, or only when that
// lies right of the cursor).
void delete_button_place(bool always)
{
    // 130 is the width the Delete buttons are drawn with, so their right edge meets the region's
    // edge. With a region ending at 700 this gives 570; if the cursor is already at 600 and the
    // placement is conditional, the button simply follows the one before it.
    const float x = ImGui::GetWindowContentRegionMax().x - 130;
    ImGui::SameLine();
    if (always || x > ImGui::GetCursorPosX())
        ImGui::SetCursorPosX(x);
}

// Adds the current console's profile buttons to the line of the source combo, which is why each
// branch starts with SameLine. Consoles other than snes, n64 and psx get none.
void profile_buttons(LauncherModel* m, const LauncherTheme& th, int p)
{
    // The profile actions need a gamepad with a known GUID, so for keyboard, no source or an empty
    // GUID the buttons stay visible but disabled.
    const bool enabled = m->settings.player_source[p] == 2 && m->settings.player_pad_guid[p][0];
    // The tooltip belongs to the last item drawn, so this has to be called right after its button
    // and before the next SameLine and button.
    auto tip = [enabled](const char* text) {
        if (enabled)
            launcher_tooltip_delayed(text);
    };
    const char* save_tip = "Store this controller's mapping, name and deadzone so it comes back next time it is selected";
    ImGui::BeginDisabled(!enabled);
    if (launcher_model_console_is(m, "snes")) {
        ImGui::SameLine();
        if (ImGui::Button("Save Profile"))
            launcher_binds_save_snes_gamepad(m, p + 1);
        tip(save_tip);
        ImGui::SameLine();
        if (ImGui::Button("Rename")) {
            // The dialog starts from the current name. The copy is cut to 63 characters plus the
            // terminator, which is also as much as the input field accepts.
            std::snprintf(s_snes_rename_buf, sizeof s_snes_rename_buf, "%s", m->player_pad_name[p]);
            s_snes_rename_open = true;
        }
        delete_button_place(false);
        if (ImGui::Button("Delete Profile", ImVec2(130, 0)))
            launcher_binds_delete_snes_gamepad(m, p + 1);
        tip("Forget this controller's saved profile. The mapping in use is not changed.");
    } else if (launcher_model_console_is(m, "n64")) {
        ImGui::SameLine();
        if (ImGui::Button(tr("Save Profile"))) {
            launcher_binds_save_n64_gamepad(m, p + 1);
            // Shows the confirmation for two and a half seconds from the click; saving again
            // starts the period anew.
            s_n64_saved_until = ImGui::GetTime() + 2.5;
        }
        tip(save_tip);
        ImGui::SameLine();
        if (ImGui::Button(tr("Rename Gamepad"))) {
            std::snprintf(s_n64_rename_buf, sizeof s_n64_rename_buf, "%s", m->player_pad_name[p]);
            s_n64_rename_open = true;
        }
        delete_button_place(false);
        if (ImGui::Button(tr("Delete Gamepad"), ImVec2(130, 0)))
            launcher_binds_delete_n64_gamepad(m, p + 1);
        tip("Forget this controller's saved mapping, name and deadzone.");
    } else if (launcher_model_console_is(m, "psx")) {
        ImGui::SameLine();
        if (ImGui::Button(tr("Rename Gamepad"))) {
            std::snprintf(s_rename_buf, sizeof s_rename_buf, "%s", m->player_pad_name[p]);
            s_rename_open = true;
        }
        delete_button_place(true);
        if (ImGui::Button(tr("Delete Gamepad"), ImVec2(130, 0)))
            launcher_binds_delete_psx_gamepad(m, p + 1);
    }
    ImGui::EndDisabled();
    // Drawn after EndDisabled, so the message is not dimmed if the source changes while it is
    // still showing.
    if (launcher_model_console_is(m, "n64") && ImGui::GetTime() < s_n64_saved_until)
        ImGui::TextColored(launcher_col(th.link), "%s", tr("Input Profile Saved!"));
}

void source_card(LauncherModel* m, const LauncherTheme& th, int p)
{
    Card card("cfg_src");
    if (!card.open)
        return;
    ImGui::TextColored(launcher_col(th.link), "%s %d", tr("CONTROLLER - PLAYER"), p + 1);
    ImGui::Spacing();
    label(th, tr("Input source"));
    ImGui::SetNextItemWidth(200);
    if (ImGui::BeginCombo("##csrc", tr(launcher_model_player_src_label(m, p)))) {
        draw_source_selectables(m, p);
        ImGui::EndCombo();
    }
    profile_buttons(m, th, p);
    // All three dialogs are called each frame, and each returns at once unless its own flag is
    // set. They sit outside the disabled block of profile_buttons, so their fields stay usable.
    rename_dialog(s_snes_rename_open, s_snes_rename_buf, "Rename Controller", "Display name for this controller:",
                  "##snes_rename_pad", false, launcher_binds_rename_snes_gamepad, m, p + 1);
    rename_dialog(s_n64_rename_open, s_n64_rename_buf, tr("Rename Gamepad"), tr("Display name for this gamepad:"),
                  "##n64_rename_pad", true, launcher_binds_rename_n64_gamepad, m, p + 1);
    rename_dialog(s_rename_open, s_rename_buf, tr("Rename Gamepad"), tr("Display name for this gamepad:"),
                  "##rename_pad", true, launcher_binds_rename_psx_gamepad, m, p + 1);
    label(th, tr("Deadzone"));
    int dz = m->settings.player_deadzone[p];
    ImGui::SetNextItemWidth(240);
    // The range normally ends at 50. A stored value above that, say 70, widens it to 100 so that
    // the clamp does not cut the value down, and once it is 50 or less the range is short again.
    if (ImGui::SliderInt("##dz", &dz, 0, dz <= 50 ? 50 : 100, "%d%%", ImGuiSliderFlags_AlwaysClamp))
        launcher_model_set_deadzone(m, p, dz);
}

void pak_card(LauncherModel* m, const LauncherTheme& th, int p)
{
    Card card("cfg_pak");
    if (!card.open)
        return;
    heading(th, tr("CONTROLLER PAK"));
    ImGui::PushID(p);
    pak_kind_picker(m, p, ImGui::GetContentRegionAvail().x);
    // Asked after the picker has run, so the pak's body follows the state the picker leaves behind
    // and not the one from before the click.
    if (launcher_model_tpak_enabled(m, p)) {
        ImGui::Dummy(ImVec2(0, 8));
        pak_body_transfer(m, th, p);
    }
    ImGui::PopID();
}

void mouse_card(LauncherModel* m, const LauncherTheme& th)
{
    Card card("cfg_mouse");
    if (!card.open)
        return;
    heading(th, tr("MOUSE"));
    label(th, tr("Sensitivity"));
    float sens = m->settings.mouse_sensitivity;
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderFloat("##msens", &sens, 0.01f, 0.5f, "%.2f"))
        launcher_model_set_mouse_sensitivity(m, sens);
    // The checkboxes edit local copies, and the model is changed only through its toggle calls.
    // ImGui reports true just on the frame of a change, so each click toggles once.
    bool ix = m->settings.mouse_invert_x != 0, iy = m->settings.mouse_invert_y != 0;
    if (ImGui::Checkbox("Invert X", &ix))
        launcher_model_toggle_mouse_invert_x(m);
    ImGui::SameLine();
    if (ImGui::Checkbox("Invert Y", &iy))
        launcher_model_toggle_mouse_invert_y(m);
    // The row number is the index into mouse_binds and the value given to the bind setter, so the
    // order here is part of the stored settings.
    static const char* const k_rows[3] = {"Left click", "Right click", "Middle click"};
    const LauncherSystemProfile* prof = m->system_profile;
    // Without a system profile the count is 0. The range check below then fails for any stored
    // binding, and prof is not dereferenced.
    const int count = prof ? prof->button_count : 0;
    for (int b = 0; b < 3; b++) {
        ImGui::PushID(b);
        label(th, tr(k_rows[b]));
        const int bind = m->settings.mouse_binds[b];
        ImGui::SetNextItemWidth(200);
        // A binding outside the profile's button list is shown as None, but the stored value is
        // left alone until the user picks something. An unbound button is stored as -1.
        if (ImGui::BeginCombo("##mbtn", bind >= 0 && bind < count ? prof->buttons[bind].name : "None")) {
            if (ImGui::Selectable("None", bind < 0))
                launcher_model_set_mouse_bind(m, b, -1);
            for (int i = 0; i < count; i++) {
                ImGui::PushID(i);
                if (ImGui::Selectable(prof->buttons[i].name, bind == i))
                    launcher_model_set_mouse_bind(m, b, i);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
}

void motion_card(LauncherModel* m, const LauncherTheme& th)
{
    Card card("cfg_motion");
    if (!card.open)
        return;
    heading(th, tr("MOTION"));
    label(th, tr("Gyro sensitivity"));
    float sens = m->settings.gyro_sensitivity;
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderFloat("##gyrosens", &sens, 0.25f, 4.0f, "%.2fx"))
        launcher_model_set_gyro_sensitivity(m, sens);
    const LauncherPad* pad = player1_pad(m);
    // Three states are told apart: no pad, a pad without a gyro reading, and a pad with one.
    // Without a reading the rate is 0, so the output is 0 and the marker rests in the middle.
    const bool reading = pad && pad->gyro_valid;
    const float rate = reading ? pad->gyro_z : 0.0f;
    // + 0.0f: no reading gives +0, not the -0 the sign flip makes.
    const float out = std::clamp(rate * -128.0f * m->settings.gyro_sensitivity, -k_gyro_full, k_gyro_full) + 0.0f;
    // Example: -2 rad/s at sensitivity 1.5 gives -2 * -128 * 1.5 = 384, so norm is 0.25 and the
    // marker sits an eighth of the width right of centre, 45 pixels on a 360 wide meter. 15 rad/s
    // at sensitivity 1 would be -1920 and is held at -1536, the left edge.
    const float norm = out / k_gyro_full;
    ImGui::TextUnformatted(!pad ? "No gyro controller detected" : !reading ? "Selected controller has no gyro sensor" : pad->name);
    const float w = std::min(ImGui::GetContentRegionAvail().x, 360.0f), h = 26;
    const ImVec2 a = ImGui::GetCursorScreenPos();
    // Reserves the meter's area in the layout, because the shapes below go to the draw list and do
    // not advance the cursor.
    ImGui::InvisibleButton("##gyro_meter", ImVec2(w, h));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 b(a.x + w, a.y + h);
    dl->AddRectFilled(a, b, launcher_u32(th.frame), th.radius_s);
    dl->AddRect(a, b, launcher_u32(th.border), th.radius_s, 0, 1);
    const float cx = a.x + w / 2;
    // Full scale is half the width, so these ticks mark 40 and 80 percent of it, about 614 and
    // 1229 in output units.
    for (float f : {-0.4f, -0.2f, 0.2f, 0.4f})
        dl->AddLine(ImVec2(cx + f * w, a.y + 7), ImVec2(cx + f * w, b.y - 7), launcher_u32(th.border), 1);
    dl->AddLine(ImVec2(cx, a.y + 7), ImVec2(cx, b.y - 7), launcher_u32(th.text_dim), 2);
    const float n = cx + w * norm * 0.5f;
    // The marker may be left or right of the centre, and min and max put the rectangle's corners
    // in order for both. At zero there is no bar, only the marker.
    if (norm != 0)
        dl->AddRectFilled(ImVec2(std::min(n, cx), a.y + 9), ImVec2(std::max(n, cx), b.y - 9), launcher_u32(th.accent), 3);
    // The marker's colour tells a real zero from no reading, since both place it in the centre.
    dl->AddLine(ImVec2(n, a.y + 3), ImVec2(n, b.y - 3), launcher_u32(reading ? th.good : th.warn), 3);
    ImGui::Text("Output %+.0f / 1536   Sensor %+.2f rad/s", out, rate);
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_col(th.text_dim));
    ImGui::TextWrapped("A compatible controller motion sensor is used automatically. Mouse drag remains available as a fallback.");
    ImGui::PopStyleColor();
}

// True as soon as one enabled mod feature asks for camera keys. A provider that lacks either
// callback counts as having no features.
bool camera_feature(const LauncherModel* m)
{
    const SkiffLauncherCModProvider* mp = m->mod_provider;
    if (!mp || !mp->feature_count || !mp->feature_get)
        return false;
    const int n = mp->feature_count(mp->user);
    for (int i = 0; i < n; i++) {
        SkiffLauncherCModFeature f{};
        if (mp->feature_get(mp->user, i, &f) && f.enabled && f.camera_binds)
            return true;
    }
    return false;
}

void camera_card(LauncherModel* m, const LauncherTheme& th)
{
    // Refreshed ahead of the clipping check, so the labels used by the table's buttons are current
    // in the frame that draws them.
    launcher_binds_refresh_camera(m);
    Card card("cfg_camera");
    if (!card.open)
        return;
    heading(th, tr("3D CAMERA"));
    ImGui::TextColored(launcher_col(th.text_dim), "%s",
                       "Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; "
                       "keyboard actions use the numpad.");
    ImGui::Spacing();
    if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.2f);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn("Gamepad default", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        for (int k = 0; k < 12; k++) {
            ImGui::PushID(k);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(kActionLabels[k]);
            ImGui::TableNextColumn();
            // Stored before the button because a click starts a capture and may change the model's
            // state. Push and pop of the colour must follow the same answer within a row.
            const bool cap = m->camera_capturing && m->camera_index == k;
            if (cap)
                ImGui::PushStyleColor(ImGuiCol_Button, launcher_col(th.accent));
            if (ImGui::Button(cap ? "[ press a key... ]" : m->camera_labels[k], ImVec2(-1, 0)))
                launcher_model_begin_camera_capture(m, k);
            if (cap)
                ImGui::PopStyleColor();
            ImGui::TableNextColumn();
            ImGui::TextColored(launcher_col(th.text_dim), "%s", kPadDefaults[k]);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (ImGui::Button("Reset Camera Bindings"))
        launcher_binds_reset_camera(m);
    if (m->camera_capturing)
        ImGui::TextColored(launcher_col(th.warn), "%s", "Listening... (Esc cancels, Backspace unbinds)");
}

void zapper_card(LauncherModel* m, const LauncherTheme& th)
{
    Card card("cfg_zapper");
    if (!card.open)
        return;
    ImGui::TextColored(launcher_col(th.accent), "%s", "ZAPPER (LIGHT GUN)");
    ImGui::Spacing();
    ImGui::TextColored(launcher_col(th.text_dim), "%s", "The mouse is the Zapper: move to aim, left-click to fire.");
    ImGui::Dummy(ImVec2(0, 4));
    // The model's flags are copied for ImGui to edit. A change goes back through the toggle calls,
    // so the copies can be thrown away.
    bool mouse = m->zapper_mouse, cross = m->zapper_crosshair;
    if (ImGui::Checkbox("Mouse acts as the Zapper", &mouse))
        launcher_model_toggle_zapper_mouse(m);
    if (ImGui::Checkbox("Show crosshair (hides the OS cursor)", &cross))
        launcher_model_toggle_zapper_crosshair(m);
}

// Table of the shortcuts with a keyboard button and, where it applies, a controller button per
// row. Clicking one starts a capture in the model, and the row shows a prompt until the capture
// ends.
void assist_card(LauncherModel* m, const LauncherTheme& th)
{
    Card card("cfg_assist_binds");
    if (!card.open)
        return;
    const bool assist = m->hotkeys_need_assist_tools;
    ImGui::TextColored(launcher_col(th.link), "%s", assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
    ImGui::SameLine();
    ImGui::TextColored(launcher_col(th.text_dim), "%s", assist ? "(global; requires Assist Tools)" : "(keyboard and controller)");
    const bool psx = launcher_model_console_is(m, "psx");
    // On psx the controller column appears only while player 1's gamepad is connected; the other
    // consoles show it regardless. The column count, the header and the cells must all follow this
    // one value.
    const bool pad_column = !psx || player1_pad(m) != nullptr;
    bool single_codes = false;
    if (ImGui::BeginTable("controller_assist_binds", pad_column ? 3 : 2,
                          ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.1f);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        if (pad_column)
            ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        // No more than 8 rows are drawn, even if the model reports more shortcuts.
        const int rows = std::min(m->assist_count, 8);
        for (int i = 0; i < rows; i++) {
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(m->assist_labels[i] ? m->assist_labels[i] : "");
            // capture_button is also used by other captures, so assist_capturing must be set too
            // before this row may show the prompt. capture_pad then tells which of its two buttons
            // is waiting.
            const bool row_capture = m->capturing && m->assist_capturing && m->capture_button == i;
            ImGui::TableNextColumn();
            // Both buttons of a row can carry the same caption, and ImGui builds the ID from it.
            // The key and pad scopes keep their IDs apart.
            ImGui::PushID("key");
            const int32_t key = m->settings.assist_keys[i];
            // Codes below 1 mean no key. A key whose name comes back null or empty is shown as
            // unbound too.
            const char* name = key >= 1 ? plat_sdl_scancode_name(key) : "";
            if (ImGui::Button(row_capture && !m->capture_pad ? "[ key... ]" : name && *name ? name : "(unbound)",
                              ImVec2(-1, 0)))
                launcher_model_begin_assist_capture(m, i, 0);
            ImGui::PopID();
            const int32_t code = m->settings.assist_buttons[i];
            // Codes 1 to 999 stand for a single button. On psx those work only with Select held,
            // so the label gets a prefix, and one such row is enough to bring up the note under
            // the table. Larger codes are shown without the prefix.
            single_codes |= code >= 1 && code <= 999;
            if (pad_column) {
                ImGui::TableNextColumn();
                ImGui::PushID("pad");
                char text[48], shown[64];
                settings_pad_label(code, text, sizeof text);
                if (psx && code >= 1 && code <= 999)
                    std::snprintf(shown, sizeof shown, "select + %s", text);
                else
                    std::snprintf(shown, sizeof shown, "%s", text);
                if (ImGui::Button(row_capture && m->capture_pad ? "[ button... ]" : shown, ImVec2(-1, 0)))
                    launcher_model_begin_assist_capture(m, i, 1);
                ImGui::PopID();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    const char* note = nullptr;
    // At most one note is shown: how single buttons work on psx, or why the controller column is
    // hidden. The second depends on whether player 1 has a gamepad as source that is unplugged, or
    // no gamepad source at all.
    if (pad_column && psx && single_codes)
        note = "Single-button shortcuts fire with Select held; capture two buttons together for a chord without Select.";
    else if (!pad_column)
        note = m->settings.player_source[0] == 2 ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                                                 : "Controller shortcuts hidden: set Player 1's input source to a gamepad.";
    if (note)
        ImGui::TextColored(launcher_col(th.text_dim), "%s", note);
    if (m->capturing && m->assist_capturing)
        ImGui::TextColored(launcher_col(th.warn), "%s", "Listening... (Esc cancels, Backspace unbinds)");
}

} // namespace

// Draws the page's cards from top to bottom for the active player. Each card appears only if the
// model offers the feature and the player can use it; the source card is shown for everyone.
void draw_controller_config_view(LauncherModel* m, const LauncherTheme& th)
{
    if (!m)
        return;
    // The index goes straight into the per-player arrays of the settings, so it is forced into 0
    // to 7 first.
    const int p = std::clamp(m->player, 0, 7);
    // A psx pad can be selected by GUID while its name is still empty. The names are loaded before
    // source_card runs, since that copies the name into the rename buffer.
    if (launcher_model_console_is(m, "psx") && m->settings.player_source[p] == 2 && m->settings.player_pad_guid[p][0] &&
        !m->player_pad_name[p][0])
        launcher_binds_hydrate_psx_pad_names(m);
    source_card(m, th, p);
    if (p < launcher_model_pak_ports(m))
        pak_card(m, th, p);
    if (m->offers_mouse_source && m->settings.player_source[p] == 1)
        mouse_card(m, th);
    // Limited to the first player because motion_card takes its reading from player1_pad. The
    // camera card below is limited to that player too.
    if (p == 0 && m->offers_gyro)
        motion_card(m, th);
    if (p == 0 && camera_feature(m))
        camera_card(m, th);
    // This ends the page, so it hides the light gun and shortcut cards along with the bindings. A
    // card that should appear regardless has to be drawn above this line.
    if (m->hide_binding_list)
        return;
    draw_bindings_card(m, th);
    if (m->has_zapper)
        zapper_card(m, th);
    // The labels pointer is checked here because assist_card indexes it without a check of its
    // own; single entries may still be null.
    if (m->assist_count >= 1 && m->assist_labels)
        assist_card(m, th);
}

void panel_controller_config_draw(LauncherModel* m, const LauncherTheme& th) { draw_controller_config_view(m, th); }
