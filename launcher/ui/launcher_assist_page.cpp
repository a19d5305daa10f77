// The Assist Tools page (the host's convenience features, fast-forward speed and the host's
// shortcut bindings) and the Credits page.
#include <imgui.h>

#include <cstdio>
#include <string>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_input.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_controls.h"
#include "launcher/ui/launcher_pad_labels.h"
#include "launcher/ui/launcher_settings.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/sdl/plat_sdl_input.h"

namespace {

// Draws the Assist Tools and Credits pages as Dear ImGui cards, rebuilt from the model on each
// frame. The checkbox and the speed slider write into the model's settings at once, while a
// binding button only begins a capture, whose result shows up in the settings on a later frame.
// The controller column and the hint that explains its absence follow the same test, so they
// change together.
const char* tr(const char* s) { return launcher_i18n_text(s); }

// Wrapped at the region's edge; drawn unformatted, so a long host text is never cut short.
void wrapped(const char* text, const LauncherThemeColor& colour)
{
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_col(colour));
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}
// Translates whatever it is given, the host's assist_note included; page_credits_draw, by
// contrast, shows the host's text untranslated.
void dim_wrapped(const char* text, const LauncherTheme& th) { wrapped(tr(text), th.text_dim); }

// The bindings table and what goes with it.
void assist_bindings(LauncherModel* m, const LauncherTheme& th)
{
    // Changes only the wording of the heading, the hint and the reset button; the table works the
    // same either way.
    const bool assist = m->hotkeys_need_assist_tools;
    ImGui::TextColored(launcher_col(th.link), "%s", tr(assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS"));
    dim_wrapped(assist ? "Global controls; they only operate while Assist Tools is enabled."
                       : "Press a controller button or chord.",
                th);
    const bool psx = launcher_model_console_is(m, "psx");
    const bool pad_column = assist_controller_column_shown(m);
    // One row number indexes the labels, keys and buttons alike, so this cap bounds all three: a
    // host count of 12 still shows 8 rows.
    const int rows = m->assist_count < 8 ? m->assist_count : 8;
    // Becomes true once any row holds a single-button code and is read after the table to decide
    // on the Select hint.
    bool single = false;
    // The column count must match the TableSetupColumn calls below. EndTable belongs inside the
    // block, as ImGui wants it only when BeginTable returned true.
    if (ImGui::BeginTable("assist_binds", pad_column ? 3 : 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn(tr("Action"), ImGuiTableColumnFlags_WidthFixed, 150);
        ImGui::TableSetupColumn(tr("Keyboard"), ImGuiTableColumnFlags_WidthFixed, 180);
        if (pad_column)
            ImGui::TableSetupColumn(tr("Controller"), ImGuiTableColumnFlags_WidthFixed, 180);
        ImGui::TableHeadersRow();
        for (int i = 0; i < rows; i++) {
            // Only the row being bound shows a prompt; capture_pad then decides whether it appears
            // in the keyboard or the controller cell.
            const bool row_capture = m->capturing && m->assist_capturing && m->capture_button == i;
            // The button ids repeat from row to row, so the row number on the id stack is what
            // keeps them apart.
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(m->assist_labels[i] ? tr(m->assist_labels[i]) : "");
            ImGui::TableNextColumn();
            const int key = m->settings.assist_keys[i];
            const char* name = key != 0 ? plat_sdl_scancode_name(key) : "";
            // Key 0 means unbound, and a key without a name is shown the same way.
            const char* key_text = row_capture && !m->capture_pad ? tr("[ press a key... ]")
                                   : name && *name                ? name
                                                                  : tr("(unbound)");
            // Both buttons of a row can show the same text, so the hidden ##key and ##pad suffixes
            // give them different ids.
            if (ImGui::Button((std::string(key_text) + "##key").c_str(), ImVec2(170, 0)))
                launcher_model_begin_assist_capture(m, i, 0);
            const int code = m->settings.assist_buttons[i];
            // Codes 1 to 999 stand for one button. A code of 5 therefore gets the "select + "
            // prefix on psx, while 0 and 1000 do not.
            const bool one_button = code >= 1 && code <= 999;
            single = single || one_button;
            if (pad_column) {
                ImGui::TableNextColumn();
                char label[96], shown[128];
                settings_pad_label(code, label, sizeof label);
                // On this console a single button fires only with Select held.
                std::snprintf(shown, sizeof shown, psx && one_button ? "select + %s" : "%s", label);
                // Overwrites the label built just above, so the capture prompt never carries the
                // Select prefix.
                if (row_capture && m->capture_pad)
                    std::snprintf(shown, sizeof shown, "%s", tr("[ press a button... ]"));
                if (ImGui::Button((std::string(shown) + "##pad").c_str(), ImVec2(170, 0)))
                    launcher_model_begin_assist_capture(m, i, 1);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // At most one of the two hints is shown. The second can occur only on psx, since other
    // consoles always have the column; source 2 is a chosen gamepad that is not there.
    if (pad_column && psx && single)
        dim_wrapped("Single-button shortcuts fire with Select held; capture two buttons together for a chord without "
                    "Select.",
                    th);
    else if (!pad_column)
        dim_wrapped(m->settings.player_source[0] == 2
                        ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                        : "Controller shortcuts hidden: set Player 1's input source to a gamepad.",
                    th);
    if (ImGui::Button(tr(assist ? "Reset Assist Controls" : "Reset Host Shortcuts")))
        launcher_model_reset_assist_bindings(m);
    if (m->capturing && m->assist_capturing)
        ImGui::TextColored(launcher_col(th.warn), "%s", tr("Listening... (Esc cancels, Backspace unbinds)"));
}

} // namespace

// On psx the column needs a pad found for player 1; any other console shows it regardless. A null
// model gives false.
bool assist_controller_column_shown(const LauncherModel* m)
{
    return m && (!launcher_model_console_is(m, "psx") || player1_pad(m) != nullptr);
}

void page_assist_draw(LauncherModel* m, const LauncherTheme& th)
{
    if (!m)
        return;
    if (launcher_card_begin("assist_tools_page")) {
        eyebrow_tracked(tr("ASSIST TOOLS / CHEATS"));
        // ImGui edits a bool while the setting is a number, so a copy is drawn and written back
        // only on a click.
        bool on = m->settings.assist_enabled != 0;
        if (ImGui::Checkbox(tr("Enable Assist Tools / Cheats"), &on))
            m->settings.assist_enabled = on ? 1 : 0;
        ImGui::Dummy(ImVec2(0, 6));
        const bool noted = m->assist_note && *m->assist_note;
        dim_wrapped(noted ? m->assist_note
                          : "This optional host mode enables game-specific convenience features. The game window "
                            "should disclose when it is active.",
                    th);
        // Equal or reversed limits hide the slider: 2 and 8 show it, 2 and 2 do not.
        if (m->fast_forward_min < m->fast_forward_max) {
            ImGui::Dummy(ImVec2(0, 8));
            ImGui::TextColored(launcher_col(th.link), "%s", tr("FAST-FORWARD SPEED"));
            dim_wrapped("Target emulation speed while Fast-forward is held or latched.", th);
            ImGui::SetNextItemWidth(360);
            ImGui::SliderInt("##assist_fast_forward_speed", &m->settings.fast_forward_speed, m->fast_forward_min,
                             m->fast_forward_max, "%dx");
        }
        // Does not depend on the checkbox above, so bindings can be set up while Assist Tools is
        // off.
        if (m->binds_in_settings) {
            ImGui::Dummy(ImVec2(0, 8));
            if (m->assist_count > 0 && m->assist_labels)
                assist_bindings(m, th);
        }
    }
    // Called whether or not launcher_card_begin returned true, so it must stay outside the block.
    launcher_card_end();
}

void page_credits_draw(LauncherModel* m, const LauncherTheme& th)
{
    if (!m)
        return;
    if (launcher_card_begin("credits_page")) {
        eyebrow_tracked(tr("CREDITS"));
        // An empty text counts as none and brings up the translated fallback.
        const bool given = m->credits_text && *m->credits_text;
        wrapped(given ? m->credits_text : tr("Credits have not been supplied for this title."), th.text);
    }
    launcher_card_end();
}
