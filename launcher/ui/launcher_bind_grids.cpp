// The bindings card of the Controller page: the console's gamepad grid and keyboard grid (two
// key slots with double bindings marked and listed), and the generic grid of every other
// console with its ordered layout and the automatic mapping sequence.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_input.h"
#include "launcher/core/launcher_pad_identity.h"
#include "launcher/core/launcher_profiles.h"
#include "launcher/core/window/launcher_input.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_capture.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_controls.h"
#include "launcher/ui/launcher_pad_labels.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/sdl/plat_sdl_input.h"

namespace {

double s_profile_saved_until, s_kb_profile_saved_until;
// State of the generic grid's automatic mapping, kept between frames. s_automap_i is the next cell
// to start, so during a capture it is one past the cell being mapped; -1 means no sequence.
// s_automap_player is the zero-based player it belongs to, and it advances only while that
// player's grid is drawn.
int s_automap_i = -1, s_automap_player = -1;

// Must equal the 3 columns of 8 cells that psx_table walks; the loops over a player's labels also
// stop here.
constexpr int k_psx_controls = 24;
// Lower limit when a narrow card shrinks the key slots, so the computed width can never reach zero
// or go negative.
constexpr float k_min_slot_w = 48;

// Falls back to "?" without a profile, for an index outside the profile's buttons or for an
// unnamed button, so callers may pass the result straight to ImGui.
const char* control_label(const LauncherModel* m, int k)
{
    const LauncherSystemProfile* prof = m->system_profile;
    return prof && k >= 0 && k < prof->button_count && prof->buttons[k].name ? prof->buttons[k].name : "?";
}

// Width of the label column: the widest of the first n labels plus 20 pixels, but never under
// least. Measured with the current font, so it must be called while the window is being drawn.
float label_width(const LauncherModel* m, int n, float least)
{
    float f = least;
    for (int k = 0; k < n; k++)
        f = std::max(f, ImGui::CalcTextSize(control_label(m, k)).x + 20);
    return f;
}

// Leaves the cursor on the same line, f pixels from where the label began, so the buttons of a
// column line up. With f = 110 a label 50 wide is followed by a gap of 60; a label too wide for f
// still gets 6.
void cell_label(const LauncherModel* m, const LauncherTheme& th, int k, float f)
{
    const char* text = control_label(m, k);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(launcher_col(th.text_dim), "%s", text);
    ImGui::SameLine(0, std::max(6.0f, f - ImGui::CalcTextSize(text).x));
}

// A binding button, on an accent face while its capture runs.
bool slot_button(const LauncherTheme& th, const char* caption, bool capturing, float w, const ImVec4* text = nullptr)
{
    if (capturing)
        ImGui::PushStyleColor(ImGuiCol_Button, launcher_col(th.accent));
    if (text)
        ImGui::PushStyleColor(ImGuiCol_Text, *text);
    const bool clicked = ImGui::Button(caption, ImVec2(w, 0));
    // Pops exactly what was pushed above; a different count would leak a colour into later widgets
    // or upset ImGui's style stack.
    ImGui::PopStyleColor((capturing ? 1 : 0) + (text ? 1 : 0));
    return clicked;
}

// An assist capture shares the capturing flag, so it is excluded here and in the key version;
// otherwise a grid cell would light up for it.
bool pad_capture_of(const LauncherModel* m, int k)
{
    return m->capturing && m->capture_pad && !m->assist_capturing && m->capture_button == k;
}
bool key_capture_of(const LauncherModel* m, int k, int slot)
{
    return m->capturing && !m->capture_pad && !m->assist_capturing && m->capture_button == k && m->capture_slot == slot;
}

// After a pad capture starts: a pad still held must be let go first.
void release_check(LauncherModel* m)
{
    // inst is meaningful only when the resolve returns 1, so the rest test comes after it in the
    // condition. The flag is only ever raised here; callers that need it cleared do so beforehand.
    int32_t inst = 0;
    if (m->capturing && launcher_pad_capture_resolve(m, g_pads, g_pad_count, &inst) == 1 &&
        !launcher_input_gamepad_at_rest(uint32_t(inst)))
        m->capture_wait_release = true;
}

void saved_note(const LauncherTheme& th, double until)
{
    if (ImGui::GetTime() < until)
        ImGui::TextColored(launcher_col(th.link), "%s", "Input Profile Saved!");
}

// Map All, Reset to Defaults and, at the right edge, Save Profile under a grid of the console
// (pad: the gamepad grid, whose captures first wait for a held pad).
void grid_buttons(LauncherModel* m, int p, bool pad)
{
    // p is zero-based, while the launcher_binds functions called here take the player number from
    // 1, hence p + 1.
    ImGui::Spacing();
    if (ImGui::Button("Map All Bindings")) {
        launcher_model_begin_map_all(m);
        if (pad)
            release_check(m);
    }
    ImGui::SameLine();
    if (ImGui::Button("Reset to Defaults"))
        launcher_binds_reset_player(m, p + 1);
    ImGui::SameLine();
    // Right-aligns the 120-wide button. The max keeps it at the current cursor when the card is
    // too narrow, so it does not slide back over Reset to Defaults.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 120));
    if (ImGui::Button("Save Profile", ImVec2(120, 0))) {
        if (pad)
            launcher_binds_save_psx_gamepad(m, p + 1);
        else
            launcher_binds_save_psx_keyboard(m, p + 1);
        (pad ? s_profile_saved_until : s_kb_profile_saved_until) = ImGui::GetTime() + 2.5;
    }
}

// The console's three columns of eight cells in the map-all order: each cell in the ID scope
// of its control, its label first, then what cell draws.
template <typename Cell>
void psx_table(const LauncherModel* m, const LauncherTheme& th, const char* id, float f, float column, Cell cell)
{
    // EndTable may only be called when BeginTable returned true, so the early return skips it.
    if (!ImGui::BeginTable(id, 3, ImGuiTableFlags_SizingFixedFit))
        return;
    for (int c = 0; c < 3; c++)
        ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, column);
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 3; c++) {
            ImGui::TableNextColumn();
            // ImGui fills the table row by row while the order array runs down the columns. Row 2
            // of column 1 therefore reads entry 1 * 8 + 2 = 10.
            const int k = kPsxGamepadBindOrder[c * 8 + r];
            // Many cells carry the same caption, such as "(unbound)"; the control's ID keeps their
            // buttons distinct.
            ImGui::PushID(k);
            cell_label(m, th, k, f);
            cell(k);
            ImGui::PopID();
        }
    ImGui::EndTable();
}

void psx_pad_grid(LauncherModel* m, const LauncherTheme& th, int p)
{
    ImGui::TextColored(launcher_col(th.link), "GAMEPAD BINDINGS - PLAYER %d", p + 1);
    ImGui::Spacing();
    const float f = label_width(m, k_psx_controls, 90);
    // Each column holds the label, the 140-wide button and 16 pixels of space before the next
    // column.
    psx_table(m, th, "psx_pad_binds", f, f + 140 + 16, [&](int k) {
        const bool cap = pad_capture_of(m, k);
        const char* text = m->pad_labels[p][k][0] ? m->pad_labels[p][k] : "(unbound)";
        if (slot_button(th, cap ? (m->capture_wait_release ? "[ release button... ]" : "[ press a button... ]") : text,
                        cap, 140)) {
            // Clicking a single cell ends a Map All sequence. The old wait flag is cleared before
            // the capture starts, because release_check afterwards may raise it again for a pad
            // that is still held.
            m->map_all_active = false;
            m->capture_wait_release = false;
            launcher_model_begin_pad_capture(m, k);
            release_check(m);
        }
    });
    grid_buttons(m, p, true);
    if (m->capturing && m->capture_pad && !m->assist_capturing) {
        const char* suffix = m->map_all_active ? " \xE2\x80\x94 Map All" : "";
        const char* what = m->capture_button < k_psx_controls ? control_label(m, m->capture_button) : "?";
        if (m->capture_wait_release)
            ImGui::TextColored(launcher_col(th.warn), "Release Button (Esc cancels, Backspace unbinds)%s", suffix);
        else
            ImGui::TextColored(launcher_col(th.warn), "Map an input to %s (Esc cancels, Backspace unbinds)%s", what, suffix);
    }
    saved_note(th, s_profile_saved_until);
}

const char* slot_text(const LauncherModel* m, int p, int k, int slot)
{
    return slot ? m->key_alt_labels[p][k] : m->key_labels[p][k];
}
// An empty label and the literal "(unbound)" both count as no binding.
bool slot_bound(const char* text) { return text[0] && std::strcmp(text, "(unbound)") != 0; }

// The left stick's four directions (controls 16..19) share the d-pad's keys by default (the
// keyboard's stick presses the d-pad too), so a direction and its stick direction holding
// the same key in the same slot are one binding, not a key bound twice.
constexpr int k_stick_first = 16, k_stick_directions = 4;
// Control 16 is compared with 0, 17 with 1 and so on, always in the same slot. The same key in the
// primary slot of one and the alternate slot of the other is not a twin.
bool stick_twin_of_dpad(const LauncherModel* m, int p, int c, int slot, const char* text)
{
    return c >= k_stick_first && c < k_stick_first + k_stick_directions &&
           std::strcmp(slot_text(m, p, c - k_stick_first, slot), text) == 0;
}

// How many of the player's slots hold text (a stick direction beside its d-pad twin counted
// once); the controls other than (k, slot) holding it, in control order, each once, joined by
// ", " within 160 bytes.
int bound_times(const LauncherModel* m, int p, const char* text)
{
    // A key in the primary slots of controls 0 and 16 counts once, so neither turns yellow; adding
    // it to control 5 gives 2 and marks all three.
    int n = 0;
    for (int c = 0; c < k_psx_controls; c++)
        for (int s = 0; s < 2; s++)
            n += std::strcmp(slot_text(m, p, c, s), text) == 0 && !stick_twin_of_dpad(m, p, c, s, text);
    return n;
}
std::string also_bound(const LauncherModel* m, int p, int k, int slot, const char* text)
{
    std::string list;
    for (int c = 0; c < k_psx_controls; c++) {
        bool found = false;
        // Only the exact slot asked about is skipped, so a control holding the key in both of its
        // slots lists itself. The search stops at the first match, which keeps each name single.
        for (int s = 0; s < 2 && !found; s++)
            found = !(c == k && s == slot) && std::strcmp(slot_text(m, p, c, s), text) == 0;
        if (!found)
            continue;
        const std::string add = (list.empty() ? "" : ", ") + std::string(control_label(m, c));
        // Stops at the first name that would bring the list to 160 bytes, leaving the rest out, so
        // that the list fits the tooltip's fixed buffer.
        if (list.size() + add.size() >= 160)
            break;
        list += add;
    }
    return list;
}

void psx_key_grid(LauncherModel* m, const LauncherTheme& th, int p)
{
    ImGui::TextColored(launcher_col(th.link), "KEYBOARD BINDINGS - PLAYER %d", p + 1);
    ImGui::SameLine();
    ImGui::TextColored(launcher_col(th.text_dim), "%s",
                       "  (click to rebind, right-click to clear; yellow = bound more than once)");
    ImGui::Spacing();
    const float f = label_width(m, k_psx_controls, 90);
    const ImVec4 warn = launcher_col(th.warn), muted = launcher_col(th.text_dim);
    // Three columns of two 112-wide slots; a card narrower than that narrows the slots, so
    // the third column is never cut off at the card's edge.
    const float cell_pad = 2 * ImGui::GetStyle().CellPadding.x;
    // The width one column may take: a third of the card less the cell padding on both sides,
    // rounded down so that three columns never add up to more than the card.
    const float fits = std::floor(ImGui::GetContentRegionAvail().x / 3 - cell_pad);
    const float column = std::min(f + 224 + 6 + 16, fits);
    // What is left after the label, the 6 between the slots and the 16 at the end is split in two.
    // With f = 110 and a column of 292, each slot gets (292 - 22 - 110) / 2 = 80.
    const float slot_w = std::max(k_min_slot_w, std::floor((column - f - 6 - 16) / 2));
    psx_table(m, th, "psx_key_binds", f, column, [&](int k) {
        for (int slot = 0; slot < 2; slot++) {
            if (slot)
                ImGui::SameLine(0, 6);
            ImGui::PushID(slot);
            const char* text = slot_text(m, p, k, slot);
            const bool cap = key_capture_of(m, k, slot);
            const bool bound = slot_bound(text);
            // Tested only for bound slots; otherwise all the "(unbound)" slots would count as
            // duplicates of one another.
            const bool twice = bound && bound_times(m, p, text) >= 2;
            const char* caption = cap ? "[ press... ]" : bound ? text : slot ? "-" : "(unbound)";
            // No text colour during a capture, when the accent face already marks the slot. Yellow
            // for a duplicate comes next, and an empty alternate slot is dimmed so that its "-"
            // stays unobtrusive.
            const ImVec4* colour = cap ? nullptr : twice ? &warn : (!bound && slot) ? &muted : nullptr;
            if (slot_button(th, caption, cap, slot_w, colour)) {
                m->map_all_active = false;
                launcher_model_begin_capture_slot(m, k, slot);
            }
            // ImGui::Button answers only the left button, so the right click is tested on the
            // hovered item. It is ignored for an empty slot and during a capture, and code 0
            // clears the slot.
            if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right) && bound && !m->capturing)
                launcher_binds_set_button_slot(m, p + 1, k, slot, 0);
            if (!cap && ImGui::IsItemHovered()) {
                char tip[320];
                const char* which = slot ? "Alternate" : "Primary";
                const char* shown = text[0] ? text : "(unbound)";
                if (twice)
                    std::snprintf(tip, sizeof tip,
                                  "%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), "
                                  "right-click to clear",
                                  which, shown, also_bound(m, p, k, slot, text).c_str());
                else
                    std::snprintf(tip, sizeof tip,
                                  "%s bind: %s\nClick to rebind (key or mouse button), right-click to clear",
                                  which, shown);
                // Passed through "%s" because a key's name may itself contain a percent sign.
                ImGui::SetTooltip("%s", tip);
            }
            ImGui::PopID();
        }
    });
    grid_buttons(m, p, false);
    if (m->capturing && !m->capture_pad && !m->assist_capturing) {
        const char* what = m->capture_button < k_psx_controls ? control_label(m, m->capture_button) : "?";
        ImGui::TextColored(launcher_col(th.warn), "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                           m->capture_slot ? "an alternate key / mouse button" : "a key", what,
                           m->map_all_active ? " \xE2\x80\x94 Map All" : "");
    }
    saved_note(th, s_kb_profile_saved_until);
}

// Resets only the sequence; a capture already under way is not touched here.
void stop_automap()
{
    s_automap_i = -1;
    s_automap_player = -1;
}

void generic_grid(LauncherModel* m, const LauncherTheme& th, int p)
{
    const LauncherSystemProfile* prof = m->system_profile;
    // In this mode the cells show and reset the codes kept in the settings, with one slot per
    // control; otherwise they show the label arrays of the model.
    const bool code_mode = m->binds_in_settings;
    const int slots = code_mode ? 1 : std::max(1, prof->key_slots);
    launcher_binds_refresh(m);
    const bool key_only = !prof->combined_bindings && !code_mode;
    // Source 2 is the gamepad, as in draw_bindings_card. A profile with keyboard-only bindings
    // never enters pad mode, whatever the player's source.
    const bool pad_mode = !key_only && m->settings.player_source[p] == 2;
    ImGui::TextColored(launcher_col(th.link), key_only ? "KEYBOARD BINDINGS - PLAYER %d" : "INPUT BINDINGS - PLAYER %d",
                       p + 1);
    ImGui::Spacing();
    const int n = launcher_model_active_button_count(m, p);
    const float h = label_width(m, n, 70);
    const float bw = slots >= 2 ? 118 : 160;
    // With two slots a column is h + 118 + 6 + 118 + 16 wide, with one it is h + 160 + 16; for h =
    // 70 that is 328 or 246.
    const float col_w = bw + (slots >= 2 ? h + 118 + 6 : h) + 16;
    // The profile's layout is used only when it covers exactly the n active buttons. Otherwise
    // cell_control could read past the order or miss a control, so the cells fall back to plain
    // index order in 1 to 4 columns by width.
    const bool ordered = prof->gamepad_order && prof->gamepad_columns >= 1 && prof->gamepad_rows >= 1 &&
                         n == prof->gamepad_columns * prof->gamepad_rows;
    const int columns = ordered ? prof->gamepad_columns
                                : std::clamp(int(ImGui::GetContentRegionAvail().x / col_w), 1, 4);
    // Turns a screen position, counted along the rows, into a control; the order array runs down
    // the columns. With 2 columns and 4 rows, cell 3 is row 1, column 1, so entry 1 + 1 * 4 = 5.
    // The automatic mapping uses it too and so follows the cells as they appear.
    auto cell_control = [&](int i) {
        return ordered ? prof->gamepad_order[i / prof->gamepad_columns + (i % prof->gamepad_columns) * prof->gamepad_rows]
                       : i;
    };
    if (ImGui::BeginTable("binds", columns, ImGuiTableFlags_SizingFixedFit)) {
        for (int c = 0; c < columns; c++)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, col_w);
        for (int i = 0; i < n; i++) {
            ImGui::TableNextColumn();
            const int k = cell_control(i);
            ImGui::PushID(k);
            cell_label(m, th, k, h);
            if (slots >= 2) {
                for (int j = 0; j < slots; j++) {
                    if (j)
                        ImGui::SameLine(0, 6);
                    ImGui::PushID(j);
                    const bool cap = key_capture_of(m, k, j);
                    const char* text = j ? m->key_alt_labels[p][k] : m->key_labels[p][k];
                    if (slot_button(th, cap ? "[ press a key... ]" : text, cap, 118))
                        launcher_model_begin_capture_slot(m, k, j);
                    ImGui::PopID();
                }
            } else if (pad_mode) {
                ImGui::PushID("pad");
                char text[48];
                if (code_mode)
                    settings_pad_label(m->settings.pad_binds[p][k], text, sizeof text);
                else
                    std::snprintf(text, sizeof text, "%s", m->pad_labels[p][k][0] ? m->pad_labels[p][k] : "(unbound)");
                const bool cap = pad_capture_of(m, k);
                if (slot_button(th, cap ? "[ press a button... ]" : text, cap, 160))
                    launcher_model_begin_pad_capture(m, k);
                ImGui::PopID();
            } else {
                char text[48];
                if (code_mode) {
                    const int32_t code = m->settings.key_binds[p][k];
                    // Codes below 1 are unbound and are not looked up; a code without a name is
                    // shown as unbound as well.
                    const char* name = code >= 1 ? plat_sdl_scancode_name(code) : "";
                    std::snprintf(text, sizeof text, "%s", name && *name ? name : "(unbound)");
                } else {
                    std::snprintf(text, sizeof text, "%s", m->key_labels[p][k]);
                }
                const bool cap = key_capture_of(m, k, 0);
                if (slot_button(th, cap ? "[ press a key... ]" : text, cap, 160))
                    launcher_model_begin_capture(m, k);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    // The automatic mapping starts its next cell only when no capture of any kind is running,
    // hotkey and camera captures included.
    const bool any_capture = m->capturing || m->hotkey_capturing || m->camera_capturing;
    const bool running = s_automap_i >= 0 && s_automap_player == p;
    int32_t inst = 0;
    const bool pad_held = pad_mode && launcher_pad_capture_resolve(m, g_pads, g_pad_count, &inst) == 1 &&
                          !launcher_input_gamepad_at_rest(uint32_t(inst));
    if (running) {
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
            // In pad mode the player's pad must also be at rest before the next cell starts, or
            // the button that ended one capture could be taken for the next. Instance 0 skips that
            // wait.
            stop_automap();
        } else if (!any_capture &&
                   (!pad_mode || m->player_pad_instance[p] == 0 || launcher_input_gamepad_at_rest(uint32_t(m->player_pad_instance[p])))) {
            // Reached once the last capture has ended: with n = 10, starting cell 9 moves the
            // index to 10, and the sequence stops on a later frame when nothing is capturing.
            if (s_automap_i >= n) {
                stop_automap();
            } else {
                const int k = cell_control(s_automap_i);
                if (pad_mode)
                    launcher_model_begin_pad_capture(m, k);
                else
                    launcher_model_begin_capture(m, k);
                s_automap_i++;
            }
        }
        if (ImGui::Button("Cancel Auto Map"))
            stop_automap();
    } else if (ImGui::Button("Auto Map All")) {
        // running was worked out earlier in this frame, so the first capture starts when the grid
        // is next drawn. Starting here also replaces a sequence left over from another player.
        s_automap_i = 0;
        s_automap_player = p;
    }
    ImGui::SameLine();
    if (ImGui::Button("Reset to Defaults")) {
        // This reset takes the zero-based player, the other one the number from 1.
        if (code_mode)
            launcher_model_reset_player_bindings(m, p);
        else
            launcher_binds_reset_player(m, p + 1);
    }
    // Tested afresh instead of using running, since the buttons and the step above may have
    // started or ended the sequence in this frame.
    if (s_automap_i >= 0 && s_automap_player == p) {
        if (pad_mode && !m->capturing && pad_held) {
            ImGui::TextColored(launcher_col(th.warn), "%s", "Auto Map - release the controller to continue");
        } else {
            // The index is already one past the cell being captured, so 1 shows cell 0. An index
            // of 0, before the first capture, also shows cell 0, and the upper test keeps the
            // lookup inside the grid.
            const int cell = s_automap_i < 1 || s_automap_i > n ? 0 : s_automap_i - 1;
            ImGui::TextColored(launcher_col(th.accent), "Auto Map %d/%d - press %s%s", s_automap_i, n,
                               control_label(m, cell_control(cell)), pad_mode ? " on the controller" : "");
        }
    } else if (m->capturing) {
        ImGui::TextColored(launcher_col(th.warn), "%s", "Listening... (Esc cancels, Backspace unbinds)");
    }
}

} // namespace

// True for a sequence of any player, including between two captures when the model's capturing
// flag is off.
bool launcher_pad_mapping_running(void) { return s_automap_i >= 0; }

void draw_bindings_card(LauncherModel* m, const LauncherTheme& th)
{
    if (!m || !m->system_profile)
        return;
    // launcher_card_end is called on both paths, even when the card reports that there is nothing
    // to draw.
    if (!launcher_card_begin("cfg_binds")) {
        launcher_card_end();
        return;
    }
    // Keeps the index within the eight players before it is used on the per-player arrays here and
    // in the grids.
    const int p = std::clamp(m->player, 0, 7);
    if (std::strcmp(m->system_profile->console_id, "psx") == 0) {
        // The gamepad grid needs both the gamepad source and a chosen pad; with an empty GUID the
        // keyboard grid is shown instead.
        if (m->settings.player_source[p] == 2 && m->settings.player_pad_guid[p][0])
            psx_pad_grid(m, th, p);
        else
            psx_key_grid(m, th, p);
    } else {
        generic_grid(m, th, p);
    }
    launcher_card_end();
}
