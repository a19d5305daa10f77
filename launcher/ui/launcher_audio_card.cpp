// The Settings page's audio card with its localisation block, and the one BIOS file request
// the system card and the set-up wizard share (see launcher_cards.h).
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_settings.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_layouts.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_theme.h"

namespace {

// Draws the audio card, from sample rate down to language, and builds the request for choosing a
// BIOS file. Apart from the volume, a control appears only when the model or its system profile
// offers it. Changes go through the launcher_model functions, not straight into the settings. Both
// pickers answer through a callback holding the model's pointer, so the model must outlive an open
// picker.
const char* tr(const char* s) { return launcher_i18n_text(s); }

// Label in the muted colour, the control right-aligned w wide.
void row_label(const char* label, float w, const LauncherTheme& th)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(launcher_col(th.text_dim), "%s", tr(label));
    // Cursor position plus available width is the right edge, and subtracting w gives the
    // control's start: at 20 with 400 free and w 150 it begins at 270. The max keeps it from
    // moving left of space_m on a narrow card.
    ImGui::SameLine(std::max(th.space_m, ImGui::GetContentRegionAvail().x + ImGui::GetCursorPosX() - w));
}

// Without a system profile the rate counts as adjustable, so the button is shown.
bool fixed_rate(const LauncherModel* m) { return m->system_profile && m->system_profile->fixed_audio_rate != 0; }

} // namespace

void draw_audio_controls(LauncherModel* m, const LauncherTheme& th)
{
    eyebrow_tracked(tr("AUDIO"));
    if (!fixed_rate(m)) {
        row_label("Sample rate", 150, th);
        if (ImGui::Button((std::string(tr(launcher_model_freq_label(m))) + "##freq").c_str(), ImVec2(150, 30)))
            launcher_model_cycle_freq(m);
    }

    row_label("Volume", 150, th);
    // Gives the plain "-" and "+" labels ids of their own within the card.
    ImGui::PushID("vol");
    const bool minus = ImGui::Button("-", ImVec2(32, 30));
    ImGui::SameLine(0, 6);
    char vol[32];
    std::snprintf(vol, sizeof vol, "%d%s", m->settings.volume, "%");
    // The number is centred in a slot 74 wide: text 30 wide starts 22 in. The plus button is
    // placed from slot_x, not from the text, so it stays put when the number gains a digit.
    const float slot_x = ImGui::GetCursorPosX();
    ImGui::SetCursorPosX(slot_x + (74 - ImGui::CalcTextSize(vol).x) * 0.5f);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(vol);
    ImGui::SameLine(slot_x + 74 + 6);
    const bool plus = ImGui::Button("+", ImVec2(32, 30));
    ImGui::PopID();
    // Applied after the row has been drawn, so the new number shows on the next frame. The step is
    // 5, and no range is enforced here.
    if (plus)
        launcher_model_volume_delta(m, +5);
    else if (minus)
        launcher_model_volume_delta(m, -5);

    if (m->audio_label_count > 0 && m->audio_labels) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(launcher_col(th.text_dim), "%s", tr("Output device"));
        ImGui::SameLine(0, th.space_m);
        ImGui::SetNextItemWidth(-1);
        if (ImGui::BeginCombo("##audiodev", tr(launcher_model_audio_device_label(m)))) {
            // An empty stored name stands for the system default, and null is the way to ask for
            // it.
            if (ImGui::Selectable(tr("(system default)"), m->settings.audio_device[0] == 0))
                launcher_model_set_audio_device(m, nullptr);
            for (int i = 0; i < m->audio_label_count; i++) {
                const char* name = m->audio_labels[i];
                // Nameless entries are skipped, but i still counts them, so the ids follow
                // positions in the host's list.
                if (!name || !*name)
                    continue;
                // Two devices may carry the same name; the index keeps their entries distinct to
                // ImGui.
                ImGui::PushID(i);
                if (ImGui::Selectable(name, std::strcmp(name, m->settings.audio_device) == 0))
                    launcher_model_set_audio_device(m, name);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }

    if (m->offers_hq_spu) {
        row_label("High-quality SPU", ImGui::GetFrameHeight(), th);
        // The checkbox works on a copy. A click calls the toggle, which changes the setting
        // itself, so on is not written back.
        bool on = m->settings.spu_hq != 0;
        if (ImGui::Checkbox("##spuhq", &on))
            launcher_model_toggle_spu_hq(m);
    }

    if (m->has_msu1) {
        bool on = m->settings.msu1_enabled != 0;
        if (ImGui::Checkbox(tr("Enable MSU-1 music"), &on))
            launcher_model_toggle_msu1(m);
        if (m->msu1_note && *m->msu1_note) {
            ImGui::SameLine(0, 6);
            ImGui::TextColored(launcher_col(th.accent), "(?)");
            if (ImGui::IsItemHovered()) {
                ImGui::BeginTooltip();
                ImGui::PushTextWrapPos(360);
                ImGui::TextUnformatted(m->msu1_note);
                ImGui::PopTextWrapPos();
                ImGui::EndTooltip();
            }
        }
        ImGui::SameLine(0, 14);
        char dir[512];
        // Reserves the 78 of the Browse button and a gap: with 400 free and a space_s of 8, the
        // path gets 314. The floor of 50 keeps the width positive on a narrow card.
        const float w = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78 - th.space_s);
        elide_left(m->settings.msu1_dir[0] ? m->settings.msu1_dir : tr("(not set)"), w, dir, sizeof dir);
        ImGui::TextColored(launcher_col(th.text_dim), "%s", dir);
        ImGui::SameLine(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 78);
        if (ImGui::Button((std::string(tr("Browse")) + "##msu1").c_str(), ImVec2(78, 30)))
            ui_pick_folder(m, "Select MSU-1 music folder", [m](const char* folder) {
                // A null folder leaves the stored directory as it was.
                if (folder)
                    launcher_model_set_msu1_dir(m, folder);
            });
    }

    if (m->language_count >= 1) {
        ImGui::Dummy(ImVec2(0, 6));
        eyebrow_tracked(tr("LOCALIZATION"));
        row_label("Language", 150, th);
        if (ImGui::Button((std::string(tr(launcher_model_language_label(m))) + "##lang").c_str(), ImVec2(150, 30)))
            launcher_model_cycle_language(m);
    }
}

void panel_audio_draw(LauncherModel* m, const LauncherTheme& th)
{
    // Optional rows or the one-column layout make the card's height vary, so it then uses the
    // ordinary card; otherwise the fixed one is used with its scrolling switched off.
    const bool grows = m->offers_hq_spu || m->language_count > 0 || m->audio_label_count > 0 || !g_settings_two_col;
    const bool shown = grows ? launcher_card_begin("audio") : launcher_card_begin_fixed("audio", 0, 0, true, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    if (shown)
        draw_audio_controls(m, th);
    launcher_card_end();
}

void request_bios_picker(LauncherModel* m, const char* title, bool embedded)
{
    PickRequest r;
    r.kind = 0;
    r.title = title && *title ? title : "Select BIOS file";
    // The host's filters replace the built-in patterns entirely instead of adding to them, and
    // null entries are skipped.
    if (m && m->bios_filters && m->bios_filter_count > 0) {
        for (int i = 0; i < m->bios_filter_count; i++)
            if (m->bios_filters[i])
                r.patterns.emplace_back(m->bios_filters[i]);
        r.filter_label = m->bios_filter_name ? m->bios_filter_name : "BIOS image";
    } else {
        r.patterns = {"*.bin", "*.rom"};
        r.filter_label = "BIOS image (.bin .rom)";
    }
    // Starts from the current BIOS path when one is set; otherwise start_path keeps its default.
    if (m && m->settings.bios_path[0])
        r.start_path = m->settings.bios_path;
    r.embedded = embedded;
    // Runs when the picker reports back, after this function may have returned, so it captures the
    // pointer m by value and not the local request. A null path changes nothing.
    r.on_pick = [m](const char* path) {
        if (path)
            launcher_model_request_bios_path(m, path);
    };
    ui_pick(m, std::move(r));
}
