// The set-up wizard's media step (BIOS, game image or disc list, the prepare step, the
// status lines and the finish row) and the list of discs of a multi-disc game (see
// launcher_wizard.h).
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/launcher_wizard.h"
#include "launcher/ui/launcher_wizard_parts.h"

namespace {

// The page of the disc dumping tool the PlayStation hint links to (a setting).
constexpr const char* k_redumper_url = "https://github.com/superg/redumper";
// The size text that marks an image whose size could not be read; image_readable compares against
// it.
constexpr const char* k_two_hyphens = "--";

// Being loaded is not enough: an image whose size text is "--" counts as unreadable, which shows
// "Needed" and keeps the prepare button disabled.
bool image_readable(const LauncherModel* m)
{
    return m->rom_loaded && std::strcmp(m->rom_size_text, k_two_hyphens) != 0;
}
// A model without a system profile counts as not disc based.
bool disc_console(const LauncherModel* m) { return m->system_profile && m->system_profile->disc_based; }
// Either callback is enough to offer the prepare section.
bool generator(const LauncherModel* m) { return m->prepare_disc || m->prepare_disc_into; }

// What the step shows this frame, worked out once by setup_media_step and passed to each section
// so that they all agree.
struct Step {
    SetupConsoleKind kind;
    bool confirm_only, regen, generate_shown;
};

// Chooses heading and introduction in order of priority: a BIOS that needs a rebuild, then a
// finished build that only needs its files confirmed, then first-time set-up. Both buffers are
// printed once at the end, through "%s".
void header(const LauncherModel* m, const LauncherTheme& th, const WizardText& w, const Step& s)
{
    char heading[160], text[640];
    if (s.regen) {
        // When the host can prepare the BIOS itself, its own title and note replace the rebuild
        // wording.
        if (launcher_model_bios_prepare_available(m)) {
            std::snprintf(heading, sizeof heading, "%s", launcher_model_bios_prepare_title(m));
            std::snprintf(text, sizeof text, "%s", launcher_model_bios_prepare_note(m));
        } else {
            std::snprintf(heading, sizeof heading, "%s", wz_tr("Rebuild required for this BIOS"));
            std::snprintf(text, sizeof text,
                          wz_tr("%s was built against a different BIOS. Keep your selection below and choose Generate "
                                "& rebuild to compile this one in (you need a disc image for that), or switch back to "
                                "OpenBIOS to play now."),
                          w.game);
        }
    } else if (s.confirm_only) {
        // Both variants take exactly one %s, the noun, so one argument list serves either; a
        // translation has to keep that.
        std::snprintf(heading, sizeof heading, wz_tr(m->uses_bios ? "Confirm BIOS and %s" : "Confirm %s"), w.noun);
        if (s.kind == SETUP_CONSOLE_PSX && m->uses_bios)
            std::snprintf(text, sizeof text,
                          wz_tr("This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a "
                                "Redump-style .cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS "
                                "picks were cleared from settings."),
                          w.game);
        else if (m->uses_bios)
            std::snprintf(text, sizeof text,
                          wz_tr("This build is already ready. Confirm a BIOS image and a playable %s below \xE2\x80\x94 "
                                "previous picks were cleared from settings."),
                          w.noun);
        else
            std::snprintf(text, sizeof text,
                          wz_tr("This build is already ready. Confirm a playable %s below \xE2\x80\x94 the previous "
                                "pick was cleared from settings."),
                          w.noun);
    } else {
        std::snprintf(heading, sizeof heading, "%s", wz_tr("Setup required"));
        // Each candidate takes the game first and the noun second, so a single snprintf can print
        // whichever was chosen. A new text has to keep that order. PSX and GBA games without a
        // BIOS end up in the last, general one.
        const char* f;
        if (s.kind == SETUP_CONSOLE_PSX && m->uses_bios)
            f = "%s needs a %s to launch. You must legally own the dumps.";
        else if (s.kind == SETUP_CONSOLE_GBA && m->uses_bios)
            f = "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both below (you "
                "must legally own these dumps).";
        else if (s.kind == SETUP_CONSOLE_SNES)
            f = "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you must legally "
                "own this dump).";
        else if (s.kind == SETUP_CONSOLE_OTHER && m->uses_bios)
            f = "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must legally own "
                "these dumps).";
        else
            f = "%s needs a playable %s before you can launch. Pick your file below (you must legally own this dump).";
        std::snprintf(text, sizeof text, wz_tr(f), w.game, w.noun);
    }
    ImGui::TextColored(launcher_col(th.accent), "%s", heading);
    wz_wrapped(text, th.text_dim);
}

// Called only when the game uses a BIOS, and always numbered 1; the sections after it shift their
// numbers accordingly.
void bios_section(LauncherModel* m, const LauncherTheme& th, const Step& s)
{
    const SetupConsoleKind k = s.kind;
    ImGui::TextUnformatted(wz_tr(k == SETUP_CONSOLE_GBA   ? "1. GBA BIOS (required)"
                                 : k == SETUP_CONSOLE_PSX ? "1. PlayStation BIOS (optional)"
                                                          : "1. BIOS"));
    wz_wrapped(wz_tr(k == SETUP_CONSOLE_GBA ? "Browse for your gba_bios.bin dump (16 KB, SHA-1 300c20df\xE2\x80\xA6 "
                                              "\xE2\x80\x94 dumped from a Game Boy Advance). Setup packages do not ship "
                                              "a redistributable GBA BIOS."
                     : k == SETUP_CONSOLE_PSX ? "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail "
                                                "dump (exactly 512 KB)."
                                              : "Browse for a BIOS image required by this console."),
               th.text_dim);
    wz_status_word(m->bios_ready, th);
    ImGui::SameLine();
    // Points into the model's settings and is no copy, so the tests on path further down see the
    // current setting.
    const char* path = m->settings.bios_path;
    char shown[260];
    // Without a path, a PlayStation game shows OpenBIOS as the choice in effect, while the other
    // consoles show that nothing is selected.
    if (path[0]) {
        elide_left(path, 300, shown, sizeof shown);
        ImGui::TextColored(launcher_col(th.text), "%s", shown);
    } else
        ImGui::TextColored(launcher_col(th.text_dim), "%s", wz_tr(k == SETUP_CONSOLE_PSX ? "OpenBIOS" : "(none selected)"));
    ImGui::SameLine();
    if (wz_browse_button(wz_tr("Browse BIOS##setup"), 120))
        request_bios_picker(m,
                            k == SETUP_CONSOLE_GBA   ? "Select GBA BIOS (gba_bios.bin)"
                            : k == SETUP_CONSOLE_PSX ? "Select PlayStation BIOS (SCPH1001.BIN)"
                                                     : "Select BIOS file",
                            true);
    // Only PlayStation has a bundled replacement to go back to. The button is disabled while no
    // path is set, as there is nothing to undo.
    if (k == SETUP_CONSOLE_PSX) {
        ImGui::SameLine();
        ImGui::BeginDisabled(!path[0]);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
        const bool use = ImGui::Button(wz_tr("Use OpenBIOS##setup"), ImVec2(128, 32));
        ImGui::PopStyleVar();
        ImGui::EndDisabled();
        launcher_tooltip_now(wz_tr(path[0] ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected."));
        // Tests path as well as the click, so that a request is made only when a BIOS of the
        // user's own is set.
        if (use && path[0])
            launcher_model_request_bios_path(m, "");
    }
    // Drawn as a warning when the BIOS was rejected or needs a build, otherwise as a dim note.
    if (m->bios_message[0])
        wz_wrapped(m->bios_message, m->bios_rejected || m->bios_needs_build ? th.warn : th.text_dim);
    ImGui::Dummy(ImVec2(0, 12));
}

// Draws either the disc list, for two or more discs, or the row for a single image with its picker
// and checks.
void image_section(LauncherModel* m, const LauncherTheme& th, const WizardText& w, const Step& s)
{
    // Follows the BIOS section if there is one. prepare_section counts on in the same way, with 3
    // or 2.
    const char* number = m->uses_bios ? "2" : "1";
    const int discs = launcher_model_disc_count(m);
    if (discs >= 2) {
        ImGui::Text(wz_tr("%s. Disc images (%d)"), number, discs);
        // The list has its own status and browse buttons for each disc, so the single-image row
        // and the verdict below are skipped.
        draw_setup_disc_frame(m, th);
        return;
    }
    ImGui::Text(wz_tr("%s. %s image"), number, w.noun);
    if (s.kind == SETUP_CONSOLE_PSX) {
        wz_wrapped(wz_tr("Games for this system need a .cue + .bin dump of the disc, a .chd compressed dump, or an "
                         "official re-release image (.car) from a digital-store edition. The number of tracks the game "
                         "requires matters: multitrack discs are often Redump-formatted dumps. You can dump your own "
                         "disc with redumper. A single-track .bin or .iso cannot be converted to multitrack."),
                   th.text_dim);
        setup_url_link(wz_tr("Open redumper"), k_redumper_url);
    } else
        wz_wrapped(wz_tr(s.kind == SETUP_CONSOLE_GBA    ? "Select your verified Game Boy Advance ROM (.gba)."
                         : s.kind == SETUP_CONSOLE_SNES ? "Select your Super Nintendo ROM (.sfc / .smc)."
                                                        : "Select your game ROM file."),
                   th.text_dim);
    // On disc consoles a readable file is not sufficient; the disc check has to accept it too. A
    // loaded image with a valid size but verdict 3 still shows "Needed".
    bool ok = image_readable(m);
    if (ok && disc_console(m))
        ok = m->disc_check.verdict != 0 && m->disc_check.verdict != 3;
    wz_status_word(ok, th);
    ImGui::SameLine();
    char shown[260];
    // The path appears only while an image is loaded; a path left over from a failed load is shown
    // as none selected.
    elide_left(m->rom_loaded && m->rom_path[0] ? m->rom_path : wz_tr("(none selected)"), 360, shown, sizeof shown);
    ImGui::TextColored(launcher_col(th.text), "%s", shown);
    ImGui::SameLine();
    char label[48];
    std::snprintf(label, sizeof label, wz_tr("Browse %s##setup"), w.noun);
    if (wz_browse_button(label, 128)) {
        char title[96];
        std::snprintf(title, sizeof title, s.kind == SETUP_CONSOLE_PSX ? "Select %s (.cue/.bin/.car/.chd)" : "Select %s",
                      w.noun);
        // The host's own filters win over those of the system profile. With neither, the picker
        // gets a null list and a count of 0.
        const char* const* pats = nullptr;
        int count = 0;
        const char* label_text = nullptr;
        if (m->media_filter_count > 0 && m->media_filters) {
            pats = m->media_filters;
            count = m->media_filter_count;
            label_text = m->media_filter_name;
        } else if (m->system_profile && m->system_profile->media_pattern_count > 0) {
            pats = m->system_profile->media_patterns;
            count = m->system_profile->media_pattern_count;
            label_text = m->system_profile->media_picker_text;
        }
        request_rom_picker(m, title, pats, count, label_text, true);
    }
    if (disc_console(m))
        draw_verdict_block(m, th, ImGui::GetContentRegionAvail().x);
    if (s.kind == SETUP_CONSOLE_PSX && m->rom_loaded) {
        // Takes the last dot in the whole path. If only a folder name has one, as in "/a.b/game",
        // the result is ".b/game", which matches neither extension.
        const char* dot = std::strrchr(m->rom_path, '.');
        if (dot && (lps_streq_ci(dot, ".bin") || lps_streq_ci(dot, ".img"))) {
            char warn[256];
            std::snprintf(warn, sizeof warn,
                          wz_tr("You picked a track image (%s). Prefer the matching .cue in the same folder so "
                                "multitrack discs are handled correctly."),
                          dot);
            wz_wrapped(warn, th.warn);
        }
    }
}

// false when a job started (the popup is ended and the progress window drawn).
bool prepare_section(LauncherModel* m, const LauncherTheme& th, const WizardText& w, const Step& s)
{
    ImGui::Dummy(ImVec2(0, 12));
    // The third step after BIOS and image, the second when the game uses no BIOS.
    const char* number = m->uses_bios ? "3" : "2";
    const bool psx = s.kind == SETUP_CONSOLE_PSX;
    char heading[128];
    if (m->setup_generate_title && *m->setup_generate_title)
        std::snprintf(heading, sizeof heading, "%s. %s", number, m->setup_generate_title);
    else
        std::snprintf(heading, sizeof heading, "%s. %s", number,
                      wz_tr(psx ? "Generate from disc" : "Convert raw dump (optional)"));
    ImGui::TextColored(launcher_col(th.accent), "%s", heading);
    // Host texts are used as supplied, while the built-in ones go through translation.
    wz_wrapped(m->setup_generate_text && *m->setup_generate_text
                   ? m->setup_generate_text
                   : wz_tr(psx ? "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) "
                                 "with the local SDK, then verifies digests against the game identity. Always point "
                                 "Generate at the .cue when one exists."
                               : "If your disc image is a raw dump that this game cannot boot directly, convert it "
                                 "here. Output is written next to the game."),
               th.text_dim);
    // The host's caption first, then the rebuild wording, which needs both the flag and a rebuild
    // callback, then a default for the console kind.
    const char* caption = m->setup_generate_button && *m->setup_generate_button ? m->setup_generate_button
                          : m->rebuild_after_prepare && m->rebuild                ? "Generate & rebuild\xE2\x80\xA6"
                          : psx                                                   ? "Prepare disc\xE2\x80\xA6"
                                                                                  : "Convert raw dump\xE2\x80\xA6";
    // ImGui hides everything from "##" on but hashes it into the id, so this button stays distinct
    // from another with the same caption.
    std::string id = std::string(wz_tr(caption)) + "##setup_prepare";
    // Either the image chosen above is the input, or the button opens a picker for a separate
    // file.
    if (m->setup_prepare_uses_rom) {
        const bool can = image_readable(m) && m->rom_path[0];
        ImGui::BeginDisabled(!can);
        const bool clicked = ImGui::Button(id.c_str(), ImVec2(240, 32));
        ImGui::EndDisabled();
        if (!can) {
            char tip[128];
            std::snprintf(tip, sizeof tip, wz_tr("Select a verified %s first"), w.noun);
            launcher_tooltip_now(tip);
        }
        // can was worked out before the button was drawn, and the click is checked against it
        // again before the job starts.
        if (clicked && can)
            launcher_model_start_prepare_disc(m, m->rom_path);
    } else if (ImGui::Button(id.c_str(), ImVec2(240, 32))) {
        PickRequest r;
        r.kind = 0;
        if (psx) {
            r.title = "Select disc (.cue/.bin/.car)";
            r.patterns = {"*.cue", "*.bin", "*.car"};
            r.filter_label = "PlayStation disc (.cue/.bin/.car)";
        } else {
            r.title = "Select raw disc dump to convert";
            r.patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
            r.filter_label = "Disc dump";
        }
        r.embedded = true;
        // Runs when the picker finishes, after this function has returned. A job started there is
        // noticed by draw_setup_wizard_modal, which switches to the progress window.
        r.on_pick = [m](const char* path) {
            if (path)
                launcher_model_start_prepare_disc(m, path);
        };
        ui_pick(m, std::move(r));
    }
    // Catches a job started by the button in this same frame. The popup is ended in the helper,
    // hence false.
    if (m->job_running) {
        wz_show_progress_instead(m, th);
        return false;
    }
    return true;
}

// false when the popup was ended.
bool footer(LauncherModel* m, const LauncherTheme& th, const WizardText& w, const Step& s)
{
    ImGui::Dummy(ImVec2(0, 14));
    // Back makes sense only if there is a tools step before this one.
    if (m->toolchain_required) {
        if (ImGui::Button(wz_tr("Back"), ImVec2(100, 34))) {
            m->setup_step = 0;
            // Clearing the skip lets the tools step offer the update again; otherwise going back
            // would show the plain install texts.
            m->toolchain_update_skipped = false;
            // Both steps print the same two messages, so old ones are cleared to keep them from
            // appearing under the tools step.
            m->job_error[0] = 0;
            m->job_status[0] = 0;
        }
        ImGui::SameLine();
    }
    // Only when prepare_section was not drawn, since that section already has a button to
    // generate.
    if (s.regen && !s.generate_shown) {
        const bool prep = launcher_model_bios_prepare_available(m);
        // Null means the rebuild may start; otherwise the text is the reason, shown as the tooltip
        // of the disabled button.
        const char* blocker = launcher_model_setup_bios_regen_blocker(m);
        ImGui::BeginDisabled(blocker != nullptr);
        const bool go = ImGui::Button(prep ? launcher_model_bios_prepare_button(m) : wz_tr("Generate & rebuild"),
                                      ImVec2(220, 34));
        ImGui::EndDisabled();
        if (blocker)
            launcher_tooltip_now(wz_tr(blocker));
        if (go && !blocker)
            launcher_model_setup_start_bios_regen(m);
        ImGui::SameLine();
        if (ImGui::Button(wz_tr("Use OpenBIOS"), ImVec2(130, 34)))
            launcher_model_request_bios_path(m, "");
        launcher_tooltip_now(wz_tr("Play now with the bundled OpenBIOS (no rebuild)."));
        ImGui::SameLine();
        // Tested after both buttons, as either request may have started a job; the popup then has
        // to give way to the progress window.
        if (m->job_running) {
            wz_show_progress_instead(m, th);
            return false;
        }
        return true;
    }
    // No button is drawn in this mode: set-up finishes in the first frame in which the model
    // allows it.
    if (m->setup_auto_finish) {
        if (launcher_model_can_finish_setup(m) && m->action != 3) {
            launcher_model_finish_setup(m);
            ImGui::CloseCurrentPopup();
        }
        return true;
    }
    char caption[64];
    if (s.confirm_only)
        std::snprintf(caption, sizeof caption, wz_tr(m->uses_bios ? "Confirm BIOS and %s" : "Confirm %s"), w.noun);
    else
        std::snprintf(caption, sizeof caption, "%s", wz_tr("Continue to launcher"));
    const bool can = launcher_model_can_finish_setup(m);
    ImGui::BeginDisabled(!can);
    // The suffix gives the button an id of its own although the caption changes with the step.
    const bool go = ImGui::Button((std::string(caption) + "##setup_finish").c_str(), ImVec2(220, 34));
    ImGui::EndDisabled();
    // The reason can be null, which launcher_tooltip_now accepts by showing nothing.
    if (!can)
        launcher_tooltip_now(setup_finish_disabled_reason(m));
    if (go && can) {
        launcher_model_finish_setup(m);
        // Only marks the popup as closed. It is still being drawn, so true is returned below and
        // the caller ends it as usual.
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    return true;
}

} // namespace

// Checks from the most basic obstacle to the most specific and returns the first, so the user sees
// one thing to do at a time.
const char* setup_finish_disabled_reason(const LauncherModel* m)
{
    // Shared by all calls: the text for a missing image is valid only until the next call that
    // writes it.
    static char buf[96];
    const char* noun = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
    if (!m->rom_loaded || !m->rom_path[0]) {
        std::snprintf(buf, sizeof buf, wz_tr("Select a %s first"), noun);
        return buf;
    }
    if (m->job_running)
        return wz_tr("Wait for the current job to finish");
    // Comes before the readiness check, so a BIOS that has to be built in gets the more precise
    // advice.
    if (m->uses_bios && m->bios_needs_build)
        return wz_tr(launcher_model_bios_prepare_available(m) ? "Prepare this BIOS first, or switch to OpenBIOS"
                                                              : "Generate & rebuild with this BIOS first, or switch to "
                                                                "OpenBIOS");
    if (m->uses_bios && !m->bios_ready)
        return wz_tr("BIOS check required");
    // The match with the expected disc matters only when netplay is enabled; without it this test
    // is skipped.
    if (m->netplay_enabled && disc_console(m) && !m->disc_check.expected_match)
        return wz_tr("Disc mount / track layout not accepted");
    return nullptr;
}

// Settles the Step for this frame, then draws from top to bottom: header, BIOS, image, prepare,
// messages, footer. A false result means that a job took over and the popup has already been
// ended, so nothing more may be drawn in it.
bool setup_media_step(LauncherModel* m, const LauncherTheme& th, const WizardText& w)
{
    Step s;
    s.kind = setup_console_kind(m->console_name);
    s.confirm_only = launcher_model_setup_media_confirm_only(m);
    s.regen = launcher_model_setup_needs_bios_regen(m);
    // A finished build that only needs its files confirmed offers no prepare section, even if the
    // host has a generator.
    s.generate_shown = !s.confirm_only && generator(m);
    header(m, th, w, s);
    ImGui::Dummy(ImVec2(0, 10));
    if (m->uses_bios)
        bios_section(m, th, s);
    image_section(m, th, w, s);
    if (s.generate_shown && !prepare_section(m, th, w, s))
        return false;
    // After the sections above, so a message they set in this frame, such as the result of the
    // disc search, shows at once.
    wz_status_lines(m, th);
    return footer(m, th, w, s);
}

// Lists every disc with its state and a browse button, followed by the search for the missing
// ones. The counts are read once at the top, so a disc found in this frame is counted in the next.
void draw_setup_disc_frame(LauncherModel* m, const LauncherTheme& th)
{
    const int located = launcher_model_discs_ready_count(m), count = launcher_model_disc_count(m);
    // The translation is used as the format and must keep both %d in this order: located, then
    // total.
    ImGui::TextColored(launcher_col(located < count ? th.warn : th.good), wz_tr("%d of %d located"), located, count);
    ImGui::SameLine();
    ImGui::TextColored(launcher_col(th.text_dim), "%s", wz_tr("- all discs are required."));
    ImGui::SameLine();
    ImGui::TextColored(launcher_col(th.text_dim), "(?)");
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32);
        ImGui::TextUnformatted(wz_tr("Games for this system need a .cue + .bin dump, a .chd dump or an official "
                                     "re-release .car image."));
        ImGui::TextUnformatted(wz_tr("A single-track .bin or .iso cannot be made multitrack; Redump-style dumps (or "
                                     "your own dump made with redumper) are the usual source."));
        ImGui::TextUnformatted(wz_tr("Always point Generate at the .cue when one exists."));
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    const ImGuiStyle& st = ImGui::GetStyle();
    // High enough for all rows, which is why the scrollbar is off: 3 rows of 26 px and a padding
    // of 8 give 94 px.
    ImGui::BeginChild("##setup_discs", ImVec2(0, count * ImGui::GetFrameHeightWithSpacing() + 2 * st.WindowPadding.y),
                      true, ImGuiWindowFlags_NoScrollbar);
    for (int i = 0; i < count; i++) {
        // Every row has a button with the same caption; the index in the id stack keeps their
        // clicks apart.
        ImGui::PushID(i);
        const char* label = launcher_model_disc_label(m, i);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(launcher_col(th.text), "%s", label);
        ImGui::SameLine(72);
        // Available width plus cursor x is the right edge of the content. Take off the 72 px label
        // column and 100 px for the 88 px button with a 12 px gap: an edge at 500 leaves 328 px
        // for the path.
        const float col_w = ImGui::GetContentRegionAvail().x + ImGui::GetCursorPosX() - 72 - 100;
        char shown[260];
        // A located disc shows its path, with the full text as tooltip. Otherwise the expected
        // file name appears dimmed as a hint, or a placeholder if none is known.
        if (launcher_model_disc_ready(m, i)) {
            elide_left(launcher_model_disc_path(m, i), col_w, shown, sizeof shown);
            ImGui::TextColored(launcher_col(th.text), "%s", shown);
            launcher_tooltip_now(launcher_model_disc_path(m, i));
        } else if (const char* s = launcher_model_disc_suggested_name(m, i); s && *s) {
            elide_left(s, col_w, shown, sizeof shown);
            ImGui::TextColored(launcher_col(th.text_dim), "%s", shown);
            char tip[600];
            std::snprintf(tip, sizeof tip, wz_tr("Look for a file named:\n%s"), s);
            launcher_tooltip_now(tip);
        } else
            ImGui::TextColored(launcher_col(th.text_dim), "%s", wz_tr("(not selected)"));
        // Places the button's left edge 88 px, its own width, before the right edge, so all rows
        // line up.
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 88);
        if (ImGui::Button(wz_tr("Browse"), ImVec2(88, 0))) {
            char title[96];
            std::snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)", label);
            static const char* const k_disc_patterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
            PickRequest r = rom_pick_request(m, title, k_disc_patterns, 6, "Disc image (.cue .bin .img .iso .car .chd)",
                                             true);
            // Replaces the callback of the request so that the path goes to this disc. i is
            // captured by value because the loop has moved on by the time the pick arrives.
            r.on_pick = [m, i](const char* path) {
                if (path)
                    launcher_model_set_disc_path(m, i, path);
            };
            ui_pick(m, std::move(r));
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    // Needs one located disc as a starting point and at least one still missing: 1 of 3 enables
    // the button, 0 of 3 and 3 of 3 do not.
    const bool can = located > 0 && located != count;
    ImGui::BeginDisabled(!can);
    const bool find = ImGui::Button(wz_tr("Find other discs"), ImVec2(150, 28));
    ImGui::EndDisabled();
    // Explains only the case with no disc; with all of them located the button is greyed out
    // without a tooltip.
    if (located == 0)
        launcher_tooltip_now(wz_tr("Pick one disc first, then this looks for the rest."));
    if (find && can) {
        const int found = launcher_model_autofill_sibling_discs(m);
        // Both outcomes are written to job_status, so the result appears among the step's ordinary
        // messages and replaces the previous one.
        if (found > 0)
            std::snprintf(m->job_status, sizeof m->job_status, wz_tr("Located %d more disc image(s)."), found);
        else
            std::snprintf(m->job_status, sizeof m->job_status, "%s",
                          wz_tr("No sibling disc images found next to the one you picked -- browse for them."));
    }
}
