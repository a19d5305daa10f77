// The Settings page's small cards: SYSTEM (the BIOS choice, the FMV optimisation build),
// ONLINE (the name other players see), INPUT (multitap and stylus switches) and HOTKEYS.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_input.h"
#include "launcher/core/launcher_model_saves.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_settings.h"
#include "launcher/ui/launcher_theme.h"

// Filled by named_bios() at the click that requests the picker; a longer title is cut to 159
// characters.
char named_bios_picker_title[160];

namespace {

const char* tr(const char* s) { return launcher_i18n_text(s); }

// The chosen BIOS (or its placeholder), shortened to leave button_w at the right edge, and the
// x at which that button starts.
float bios_value(const char* placeholder, float button_w, const LauncherModel* m, const LauncherTheme& th)
{
    // Cursor plus available width is the right edge of the content, so a button of button_w
    // starting here ends flush with it: 8 + 400 - 120 = 288.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - button_w;
    const char* path = m->settings.bios_path;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(launcher_col(th.text_dim), "%s", tr("BIOS"));
    ImGui::SameLine(0, th.space_m);
    char shown[512];
    // The text gets what is left after the label, minus the button and one gap: 300 - 120 - 8 =
    // 172, and at least 50 in a narrow card.
    elide_left(*path ? path : placeholder, std::max(50.0f, ImGui::GetContentRegionAvail().x - button_w - th.space_s),
               shown, sizeof shown);
    ImGui::TextColored(launcher_col(*path ? th.text : th.text_dim), "%s", shown);
    // Places the next item at that x on the same line, so the caller has to draw its button
    // straight after this call, with the same width.
    ImGui::SameLine(right);
    return right;
}

// The row for a console that asks for a BIOS by file name: the value and picker button, then a
// status line, then a Clear button while a path is set.
void named_bios(LauncherModel* m, const LauncherTheme& th)
{
    const char* name = m->bios_file_name;
    bios_value(tr(m->bios_ready ? "Found automatically" : "Not selected"), 120, m, th);
    if (ImGui::Button(tr("Select BIOS..."), ImVec2(120, 34))) {
        // The title has to be written before the request, which is given this buffer.
        std::snprintf(named_bios_picker_title, sizeof named_bios_picker_title, "Select %s", name);
        request_bios_picker(m, named_bios_picker_title, false);
    }
    // A file that is ready but was rejected still shows in the warning colour.
    const bool ok = m->bios_ready && !m->bios_rejected;
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_col(ok ? th.good : th.warn));
    ImGui::PushTextWrapPos(0);
    // The model's own message takes precedence over the plain "OK" or "required" line. It is drawn
    // unformatted, so a '%' in it is harmless.
    if (m->bios_message[0])
        ImGui::TextUnformatted(m->bios_message);
    else
        ImGui::Text("%s %s", name, tr(m->bios_ready ? "OK" : "required"));
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    if (m->settings.bios_path[0]) {
        // An empty path is the request to drop the chosen file.
        if (ImGui::Button(tr("Clear"), ImVec2(0, 34)))
            launcher_model_request_bios_path(m, "");
        char tip[320];
        std::snprintf(tip, sizeof tip, "Forget this file and look for %s automatically (beside the game, then in bios/).",
                      name);
        launcher_tooltip_delayed(tip);
    }
}

void pgo_row(LauncherModel* m, const LauncherTheme& th)
{
    ImGui::Dummy(ImVec2(0, 14));
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_col(th.text_dim));
    ImGui::TextWrapped("%s", tr("Train this PC on the intro FMV, then rebuild with profile-guided optimization. Safe "
                                "for rollback netplay — each peer may optimize independently."));
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 8));
    // An image that cannot be read has the size text "--".
    const bool no_image = !m->rom_loaded || !m->rom_path[0] || std::string(m->rom_size_text) == "--";
    // The button is greyed out when there is no readable image and also while a job runs; the
    // tooltip below names the running job first when both hold.
    const bool blocked = no_image || m->job_running;
    ImGui::BeginDisabled(blocked);
    if (ImGui::Button(tr("Optimize FMV Playback"), ImVec2(0, 34)))
        launcher_model_request_pgo_optimize(m);
    ImGui::EndDisabled();
    launcher_tooltip_delayed(!blocked         ? "Instrument → play intro (~3 min) → rebuild with PGO. Uses existing "
                                                "generated C (no setup wizard)."
                             : m->job_running ? "A build job is already running."
                                              : "Select a disc image first.");
}

// Covers consoles without a named BIOS file. On "psx" the second row offers the return to OpenBIOS
// and, where the model has it, the FMV build; on the others it holds a Clear button, shown only
// once a file is chosen.
void generic_bios(LauncherModel* m, const LauncherTheme& th)
{
    const bool handheld = launcher_model_console_is(m, "gba");
    const bool psx = launcher_model_console_is(m, "psx");
    const bool chosen = m->settings.bios_path[0] != 0;
    bios_value(tr(handheld ? "Retail BIOS required" : "OpenBIOS"), 96, m, th);
    if (ImGui::Button(tr("Browse"), ImVec2(96, 34)))
        request_bios_picker(m, handheld ? "Select the handheld's BIOS file" : "Select BIOS file", false);
    if (!chosen && !psx)
        return;
    // Indents the second row by the label's width and the gap after it, so its button lines up
    // under the value that bios_value() drew.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::CalcTextSize(tr("BIOS")).x + th.space_m);
    if (psx) {
        // The button stays visible but disabled while no file is chosen, and the tooltip then says
        // why.
        ImGui::BeginDisabled(!chosen);
        if (ImGui::Button(tr("Use OpenBIOS"), ImVec2(0, 34)))
            launcher_model_request_bios_path(m, "");
        ImGui::EndDisabled();
        launcher_tooltip_delayed(chosen ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.");
        if (m->pgo_optimize)
            pgo_row(m, th);
        return;
    }
    if (ImGui::Button(tr("Clear"), ImVec2(0, 34)))
        launcher_model_request_bios_path(m, "");
    launcher_tooltip_delayed(handheld ? "Remove this selection. A retail BIOS is required before the game can launch."
                                      : "Stop using this BIOS and go back to the one included with this build.");
}

// A checkbox that calls its toggle only when the click changes the model's value.
void switch_row(const char* label, bool value, void (*toggle)(LauncherModel*), LauncherModel* m)
{
    // The checkbox edits a local copy; the model changes only through toggle. The callers pass the
    // model's value again each frame, so the box follows the model even if a toggle has no effect.
    bool on = value;
    if (ImGui::Checkbox(tr(label), &on) && on != value)
        toggle(m);
}

// The hover test applies to the last item drawn, so this must directly follow the switch it
// explains.
void wrapped_tip(const char* text)
{
    if (ImGui::IsItemHovered())
        launcher_tooltip_delayed(text, 320);
}

} // namespace

void panel_system_draw(LauncherModel* m, const LauncherTheme& th)
{
    // The larger padding covers every button in the card and is popped after the card ends,
    // whether or not its contents were drawn.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 8));
    if (launcher_card_begin("system")) {
        eyebrow_tracked(tr("SYSTEM"));
        // A null and an empty file name both lead to the generic row.
        if (m->bios_file_name && *m->bios_file_name)
            named_bios(m, th);
        else
            generic_bios(m, th);
    }
    launcher_card_end();
    ImGui::PopStyleVar();
}

void panel_identity_draw(LauncherModel* m, const LauncherTheme& th)
{
    if (launcher_card_begin("identity")) {
        eyebrow_tracked(tr("ONLINE"));
        ImGui::TextUnformatted(tr("Player name"));
        // A negative width stretches the field to the right edge of the card.
        ImGui::SetNextItemWidth(-1);
        // Edited in place: the record holds the name from the first keystroke on.
        ImGui::InputTextWithHint("##identity_name", tr("console default"), m->settings.identity_name,
                                 sizeof m->settings.identity_name);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", tr("The name other players see online (the console nickname). Leave empty for "
                                       "the default."));
        if (m->identity_note && *m->identity_note) {
            ImGui::Dummy(ImVec2(0, 4));
            ImGui::PushStyleColor(ImGuiCol_Text, launcher_col(th.text_dim));
            ImGui::TextWrapped("%s", m->identity_note);
            ImGui::PopStyleColor();
        }
    }
    launcher_card_end();
}

void panel_input_draw(LauncherModel* m, const LauncherTheme& th)
{
    if (launcher_card_begin("input")) {
        eyebrow_tracked(tr("INPUT"));
        bool first = true;
        // Puts space between switches but not above the first one shown. Each switch calls it only
        // after its availability check, so if only Virtual Stylus is available the card starts
        // without a blank strip.
        auto gap = [&] {
            if (!first)
                ImGui::Dummy(ImVec2(0, th.space_s));
            first = false;
        };
        if (launcher_model_multitap_available(m)) {
            gap();
            switch_row("Multitap", launcher_model_multitap_enabled(m), launcher_model_toggle_multitap, m);
            wrapped_tip("Enable the multitap adapter for 3+ player seats. Off limits Play Local to two native "
                        "controller ports. Netplay lobbies with 3 or more players always use multitap.");
        }
        if (launcher_model_multitap_analog_available(m)) {
            gap();
            switch_row("Multitap analog (hack)", launcher_model_multitap_analog_enabled(m),
                       launcher_model_toggle_multitap_analog, m);
            wrapped_tip("Allow analog sticks on multitap tap seats (not faithful — many titles expect digital taps). "
                        "Saved to game.toml / settings. Netplay hosts can enforce this for the lobby.");
        }
        if (launcher_model_virtual_stylus_available(m)) {
            gap();
            switch_row("Virtual Stylus", launcher_model_virtual_stylus_enabled(m), launcher_model_toggle_virtual_stylus,
                       m);
        }
    }
    launcher_card_end();
}

unsigned settings_hotkeys_visible(const LauncherModel* m)
{
    if (!m)
        return 0;
    // Without a system profile, bits 0 to 10 are set, which lists the first eleven hotkeys.
    unsigned mask = m->system_profile ? m->system_profile->hotkey_mask : 0x7FFu;
    // 0x3800 is bits 11, 12 and 13.
    if (m->has_solar_sensor)
        mask |= 0x3800u; // solar level up, down, resume live
    if (m->offers_launcher_hotkey)
        mask |= 1u << 16;
    // Keeps bits 0 to 17, the eighteen hotkeys panel_hotkeys_draw() loops over, and drops anything
    // higher from a profile's mask. With no profile, a solar sensor and the launcher hotkey the
    // result is 0x7FF + 0x3800 + 0x10000 = 0x13FFF.
    return mask & 0x3FFFFu;
}

// Works in two passes over the same mask: the first measures the widest visible name, the second
// draws one table cell per hotkey, with the buttons aligned to that width.
void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme& th)
{
    // The card is ended even when its contents are skipped, as in the other cards.
    if (!launcher_card_begin("hotkeys")) {
        launcher_card_end();
        return;
    }
    eyebrow_tracked(tr("HOTKEYS"));
    const unsigned visible = settings_hotkeys_visible(m);
    float widest = 0;
    for (int i = 0; i < 18; i++)
        if (visible & (1u << i))
            widest = std::max(widest, ImGui::CalcTextSize(tr(launcher_hotkey_name(i))).x);
    // One column per 280 of width, from one to three: 700 gives 2, 200 gives 0 and is raised to 1,
    // 1200 gives 4 and is cut to 3.
    const int columns = std::max(1, std::min(3, int(ImGui::GetContentRegionAvail().x / 280)));
    if (ImGui::BeginTable("hk", columns)) {
        for (int i = 0; i < 18; i++) {
            // A hidden hotkey takes no cell, so the visible ones close up.
            if (!(visible & (1u << i)))
                continue;
            ImGui::TableNextColumn();
            const char* name = tr(launcher_hotkey_name(i));
            ImGui::AlignTextToFramePadding();
            ImGui::TextColored(launcher_col(th.text_dim), "%s", name);
            ImGui::SameLine(0, 0);
            // The cursor stands right after the name, so subtracting the name's width puts every
            // button at the cell's start + widest + 16. With widest 90 and a name of 50 it moves
            // by 56, to 106.
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + widest + 16 - ImGui::CalcTextSize(name).x);
            // Read once before the button, because the click below may change the capture state;
            // the style push and pop must see the same answer.
            const bool capturing = m->hotkey_capturing && m->hotkey_index == i;
            const char* text = m->hotkey_labels[i][0] ? m->hotkey_labels[i] : tr("(unbound)");
            char caption[64];
            // The index after "##" gives each button its own ID even when several show the same
            // text, such as "(unbound)".
            std::snprintf(caption, sizeof caption, "%s##hk%d", capturing ? tr("[ press... ]") : text, i);
            if (capturing)
                ImGui::PushStyleColor(ImGuiCol_Button, launcher_col(th.accent));
            if (ImGui::Button(caption, ImVec2(130, 0)))
                launcher_model_begin_hk_capture(m, i);
            if (capturing)
                ImGui::PopStyleColor();
        }
        ImGui::EndTable();
    }
    launcher_card_end();
}
