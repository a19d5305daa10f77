// The set-up wizard and the questions the model raises, drawn at the end of each frame (see
// launcher_dialogs.h): switching to a BIOS the build lacks, Play with such a BIOS, the two
// movie-playback rebuilds, skipping the launcher, restoring defaults, and the built-in file
// browser when it is not inside the wizard. Each answer is a model operation that clears the
// dialog's flag.
#include "launcher/ui/launcher_dialogs.h"

#include <imgui.h>

#include <string>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_settings.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/launcher_wizard.h"

namespace {

// On each frame launcher_dialogs_draw offers every question its pending flag, and the flag alone
// decides whether the popup shows. A button calls a model operation, that operation changes the
// flag, and dialog() closes the popup when it next sees the flag clear. The two BIOS questions
// share their main button and path display, while the others go through two generic layouts that
// take the model operations as function pointers. Texts pass through the translation lookup where
// they are drawn, but popup names do not, since they also serve as ImGui's identifiers.
const char* tr(const char* s) { return launcher_i18n_text(s); }

// NoSavedSettings keeps dialog positions out of ImGui's settings file, so a dialog starts centred
// again each time it opens.
constexpr int k_dialog_flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;

// Opens the popup on a frame its flag is set and closes it on one where it is clear; true
// while it shows (then end it with ImGui::EndPopup).
bool dialog(const char* name, bool flag)
{
    // The position is set only on the frame that opens the popup; the pivot of 0.5 puts the
    // dialog's middle, not its corner, at the centre of the viewport.
    if (flag && !ImGui::IsPopupOpen(name)) {
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
        ImGui::OpenPopup(name);
    }
    if (!ImGui::BeginPopupModal(name, nullptr, k_dialog_flags))
        return false;
    // ImGui can close the current popup only between its begin and end calls, so a dialog whose
    // flag was cleared is begun once more just to be closed. The flag may therefore be cleared
    // from anywhere, not only by a button here.
    if (!flag) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

// wrap is a position inside the window, not a width, so callers add the width to the cursor's x:
// at x = 20, a width of 420 wraps at 440. The "%s" keeps percent signs in a text from being read
// as formats.
void wrapped(const char* text, float wrap, ImVec4 colour)
{
    ImGui::PushTextWrapPos(wrap);
    ImGui::TextColored(colour, "%s", text);
    ImGui::PopTextWrapPos();
}

void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

// The main button of the two BIOS dialogs: true when clicked.
bool bios_main_button(LauncherModel* m)
{
    // When the model can prepare the BIOS itself, it supplies the label and the button is enabled.
    // Otherwise the button depends on launcher_bios_generate_disabled_reason, whose text also
    // explains a greyed-out button.
    if (launcher_model_bios_prepare_available(m))
        return ImGui::Button(tr(launcher_model_bios_prepare_button(m)), ImVec2(200, 32));
    const bool ok = launcher_bios_generate_disabled_reason(m) == nullptr;
    ImGui::BeginDisabled(!ok);
    const bool clicked = ImGui::Button(tr("Generate & rebuild\xE2\x80\xA6"), ImVec2(200, 32));
    ImGui::EndDisabled();
    if (!ok)
        launcher_tooltip_now(tr(launcher_bios_generate_disabled_reason(m)));
    return clicked && ok;
}

// An empty path stands for OpenBIOS and is shown on the label's line; a real path gets its own
// wrapped line, as it can be long.
void selection(const char* label, const char* path, float wrap, const LauncherTheme& th)
{
    gap(8);
    if (!path[0]) {
        ImGui::TextColored(launcher_col(th.text_dim), "%s OpenBIOS", tr(label));
        return;
    }
    ImGui::TextColored(launcher_col(th.text_dim), "%s", tr(label));
    ImGui::PushTextWrapPos(wrap);
    ImGui::TextUnformatted(path);
    ImGui::PopTextWrapPos();
}

void bios_message(const LauncherModel* m, const LauncherTheme& th)
{
    if (m->bios_message[0]) {
        gap(6);
        ImGui::TextColored(launcher_col(th.warn), "%s", m->bios_message);
    }
    // Added with or without a message, so the buttons below keep their distance from the text.
    gap(12);
}

void switch_bios(LauncherModel* m, const LauncherTheme& th)
{
    if (!dialog("Switch BIOS?", m->bios_confirm_pending))
        return;
    const float wrap = ImGui::GetCursorPosX() + 420;
    wrapped(launcher_model_bios_prepare_available(m)
                ? launcher_model_bios_prepare_note(m)
                : tr("This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its "
                     "BIOS C and rebuild the game binary with your current disc and toolchain. OpenBIOS switches never "
                     "need this \xE2\x80\x94 use Use OpenBIOS instead."),
            wrap, ImGui::GetStyleColorVec4(ImGuiCol_Text));
    selection("Selected:", m->bios_pending_path, wrap, th);
    bios_message(m, th);
    if (bios_main_button(m))
        launcher_model_bios_confirm_accept(m);
    ImGui::SameLine();
    if (ImGui::Button(tr("Use OpenBIOS"), ImVec2(130, 32))) {
        // The pending question is cancelled before OpenBIOS is requested, so the cancel cannot
        // undo anything the request sets.
        launcher_model_bios_confirm_cancel(m);
        launcher_model_request_bios_path(m, "");
    }
    ImGui::SameLine();
    if (ImGui::Button(tr("Cancel"), ImVec2(100, 32)))
        launcher_model_bios_confirm_cancel(m);
    ImGui::EndPopup();
}

void bios_play(LauncherModel* m, const LauncherTheme& th)
{
    if (!dialog("BIOS not ready to Play", m->bios_play_prompt_pending))
        return;
    const float wrap = ImGui::GetCursorPosX() + 440;
    wrapped(launcher_model_bios_prepare_available(m)
                ? launcher_model_bios_prepare_note(m)
                : tr("The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc "
                     "and toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the current "
                     "selection."),
            wrap, ImGui::GetStyleColorVec4(ImGuiCol_Text));
    // Shows the BIOS already stored in the settings, whereas switch_bios shows a path that is
    // still waiting for confirmation.
    selection("Current selection:", m->settings.bios_path, wrap, th);
    bios_message(m, th);
    if (bios_main_button(m))
        launcher_model_bios_play_generate(m);
    ImGui::SameLine();
    if (ImGui::Button(tr("Use OpenBIOS"), ImVec2(130, 32)))
        launcher_model_bios_play_use_openbios(m);
    ImGui::SameLine();
    if (ImGui::Button(tr("Cancel"), ImVec2(100, 32)))
        launcher_model_bios_play_cancel(m);
    ImGui::EndPopup();
}

// body, warning and note come in untranslated and are translated here. The buttons do not close
// the popup themselves, so both callbacks must clear the flag passed in, or the question stays up.
void rebuild_question(const char* name, bool flag, const char* body, const char* warning, const char* note,
                      const char* accept, float accept_w, LauncherModel* m, void (*on_accept)(LauncherModel*),
                      void (*on_cancel)(LauncherModel*), const LauncherTheme& th)
{
    if (!dialog(name, flag))
        return;
    const float wrap = ImGui::GetCursorPosX() + 460;
    wrapped(tr(body), wrap, ImGui::GetStyleColorVec4(ImGuiCol_Text));
    gap(8);
    wrapped(tr(warning), wrap, launcher_col(th.warn));
    gap(6);
    wrapped(tr(note), wrap, launcher_col(th.text_dim));
    gap(12);
    if (ImGui::Button(tr(accept), ImVec2(accept_w, 32)))
        on_accept(m);
    ImGui::SameLine();
    if (ImGui::Button(tr("Cancel"), ImVec2(100, 32)))
        on_cancel(m);
    ImGui::EndPopup();
}

void picker_modal(LauncherModel* m, const LauncherTheme& th)
{
    // This popup follows g_picker rather than a model flag, so it does not go through dialog().
    if (!g_picker.open || g_picker.embedded)
        return;
    const char* name = "##builtin_picker_modal";
    if (!ImGui::IsPopupOpen(name))
        ImGui::OpenPopup(name);
    // Centred on each frame, because the height follows the contents (0 means fit) and would
    // otherwise grow away from the middle. The width stays at 720.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(720, 0));
    if (ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoTitleBar |
                                                  ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        draw_builtin_rom_picker_contents(m, th, true);
        ImGui::EndPopup();
    }
}

void yes_no(const char* name, bool flag, const char* body, const char* accept, float accept_w, LauncherModel* m,
            void (*on_accept)(LauncherModel*), void (*on_cancel)(LauncherModel*))
{
    if (!dialog(name, flag))
        return;
    wrapped(tr(body), ImGui::GetCursorPosX() + 460, ImGui::GetStyleColorVec4(ImGuiCol_Text));
    ImGui::Spacing();
    if (ImGui::Button(tr("Cancel"), ImVec2(120, 0))) {
        on_cancel(m);
        // Closes at once instead of waiting for the next frame's flag check. The callback must
        // still clear the flag, since dialog() would otherwise open the popup again on the next
        // frame.
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(tr(accept), ImVec2(accept_w, 0))) {
        on_accept(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

} // namespace

// Null means generating is possible; otherwise the result is an untranslated text that the caller
// translates. A model that can prepare the BIOS needs nothing more, else both a loaded disc and a
// generator are required. If both are missing, the generator is named first, because choosing a
// disc would not help without it.
const char* launcher_bios_generate_disabled_reason(const LauncherModel* m)
{
    if (launcher_model_bios_prepare_available(m))
        return nullptr;
    const bool generator = m->prepare_disc || m->prepare_disc_into;
    if (m->rom_loaded && m->rom_path[0] && generator)
        return nullptr;
    if (!generator)
        return "Generate is unavailable (project/SDK not found).\nLaunch from Brask Launcher, or run the game from its "
               "source tree (src/current).";
    return "Select a disc image first";
}

// The dialogs are called even when their flags are clear, because that call is what closes a popup
// left open from the frame before. Putting a flag check around one of them would skip the closing.
void launcher_dialogs_draw(LauncherModel* m, const LauncherTheme& th)
{
    draw_setup_wizard_modal(m, th);
    switch_bios(m, th);
    bios_play(m, th);
    rebuild_question("Optimize FMV Playback?", m->pgo_confirm_pending,
                     "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window "
                     "open \xE2\x80\x94 do not close or interact with it), then rebuild the game with those profiles. "
                     "Existing generated C is reused; the setup wizard is not run.",
                     "Expect several minutes. Keep this launcher open until training finishes, then the optimized "
                     "binary relaunches.",
                     "Each peer may run this independently for rollback netplay. Digests must still match.",
                     "Start training", 160, m, launcher_model_pgo_confirm_accept, launcher_model_pgo_confirm_cancel, th);
    rebuild_question("Apply FMV Timing Opt?", m->fmv_timing_confirm_pending,
                     "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then "
                     "rebuilds. It does not disable load-delay and does not run PGO training.",
                     "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done.",
                     "Both peers need the same load_charge_batch setting for matching rollback digests.",
                     "Generate & rebuild", 180, m, launcher_model_fmv_timing_confirm_accept,
                     launcher_model_fmv_timing_confirm_cancel, th);
    picker_modal(m, th);
    // Only a console with the launcher settings file keeps the switch in config.ini; this
    // program's own host keeps it in settings.toml.
    yes_no("Skip the launcher on boot?", m->skip_confirm_pending,
           m->settings_file_supported
               ? "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or set "
                 "\"SkipLauncher = 0\" in config.ini to bring it back."
               : "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or set "
                 "\"skip_launcher = false\" under [launcher] in settings.toml to bring it back.",
           "Skip on Boot", 140, m, launcher_model_skip_confirm, launcher_model_skip_cancel);
    launcher_netplay_dialogs_draw(m, th);
    yes_no("Restore default settings?", m->restore_confirm_pending,
           "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save states "
           "are not changed.",
           "Restore Defaults", 150, m, launcher_model_restore_defaults, launcher_model_cancel_restore_defaults);
}
