// The set-up wizard's frame, its build-tools step and the progress window (see
// launcher_wizard.h); the media step and the disc list are launcher_wizard_media.cpp.
#include "launcher/ui/launcher_wizard.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/launcher_wizard_parts.h"

namespace {

// Draws the set-up wizard as one modal popup and, while a job runs, a separate progress popup in
// its place. draw_setup_wizard_modal is the per-frame entry: it polls the job, chooses between
// progress window, embedded picker, tools step and media step, and closes with the Quit button. A
// step returns false once it has ended the popup itself, after which the caller must not touch it.
// The wz_ helpers also serve the media step, and g_wizard_wrap carries the wrap position of the
// popup being drawn, so it is set before any wrapped text.
constexpr const char* k_wizard = "First-run setup";
// Popup titles double as ImGui ids; OpenPopup, IsPopupOpen and BeginPopupModal have to get the
// same string, so these are not translated.
constexpr const char* k_progress = "Setup progress";
// Where the portable build tools are published (settings of this launcher).
constexpr const char* k_toolchain_repo_label = "brimlow/toolchains";
constexpr const char* k_toolchain_repo_url = "https://github.com/brimlow/toolchains";
constexpr const char* k_toolchain_releases_url = "https://github.com/brimlow/toolchains/releases";

// Tries each start position in hay. The h[i] test ends a comparison at the end of hay, so a needle
// longer than the rest fails. An empty hay never matches.
bool ci_contains(const char* hay, const char* needle)
{
    const size_t n = std::strlen(needle);
    for (const char* h = hay; *h; h++) {
        size_t i = 0;
        while (i < n && h[i] && wz_lower(h[i]) == wz_lower(needle[i]))
            i++;
        if (i == n)
            return true;
    }
    return false;
}

// The build-tools step: false when the popup was already ended (a job started).
bool toolchain_step(LauncherModel* m, const LauncherTheme& th, const WizardText& w)
{
    // With a tool pack present, an offer counts until it is skipped. The same step then serves as
    // an update prompt with other texts and an extra skip button; otherwise it is the first
    // install.
    const bool update = m->toolchain_present && m->toolchain_update_offered && !m->toolchain_update_skipped;
    ImGui::TextColored(launcher_col(th.accent), "%s", wz_tr(update ? "Toolchain update" : "Build tools"));
    char text[512];
    // The translated string is the format, so each translation has to keep exactly one %s, for the
    // game.
    std::snprintf(text, sizeof text,
                  wz_tr(update ? "%s found a newer portable cmake/clang pack. Update now (recommended), keep your current "
                              "install for this session, or install from an offline zip."
                            : "%s builds game sources on your machine. Install the portable cmake/clang pack "
                              "(cmake-clang-v1), or provide a matching zip for offline setup."),
                  w.game);
    wz_wrapped(text, th.text_dim);
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::TextUnformatted(wz_tr("1. Portable toolchain"));
    wz_wrapped(wz_tr("Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across titles (no "
               "per-game version pin). Uncheck to browse a local zip instead (for offline machines, grab a release "
               "asset from the repo below)."),
            th.text_dim);
    // Shown for an update even if both versions are empty; an empty one is printed as a dash.
    if (update || m->toolchain_installed_version[0] || m->toolchain_offered_version[0]) {
        ImGui::Dummy(ImVec2(0, 4));
        char versions[160];
        std::snprintf(versions, sizeof versions, wz_tr("Installed: %s   Latest: %s"),
                      m->toolchain_installed_version[0] ? m->toolchain_installed_version : "\xE2\x80\x94",
                      m->toolchain_offered_version[0] ? m->toolchain_offered_version : "\xE2\x80\x94");
        ImGui::TextColored(launcher_col(update ? th.warn : th.good), "%s", versions);
    }
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::TextColored(launcher_col(th.text_dim), "%s", wz_tr("Source / manual download:"));
    ImGui::SameLine();
    setup_url_link(k_toolchain_repo_label, k_toolchain_repo_url);
    ImGui::Dummy(ImVec2(0, 6));
    // Checkbox returns true only in the frame it is toggled, so the old error is cleared once,
    // when the download is switched on, and later errors stay visible.
    if (ImGui::Checkbox(wz_tr(update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc"),
                        &m->toolchain_auto_download) &&
        m->toolchain_auto_download)
        m->job_error[0] = 0;
    // The zip chooser exists only while automatic download is off; a path chosen earlier stays in
    // the model when the box is ticked again.
    if (!m->toolchain_auto_download) {
        ImGui::Dummy(ImVec2(0, 8));
        ImGui::TextUnformatted(wz_tr("Toolchain zip"));
        wz_wrapped(wz_tr("Select a cmake-clang-v1-*.zip asset from the releases of the toolchain repository."), th.text_dim);
        setup_url_link(wz_tr("Open Brimlow-toolchains releases"), k_toolchain_releases_url);
        ImGui::Dummy(ImVec2(0, 4));
        const bool set = m->toolchain_zip_path[0] != 0;
        wz_status_word(set, th);
        ImGui::SameLine();
        char shown[260];
        // Cut from the left to 320 px, so the file name at the end of the path stays readable.
        elide_left(set ? m->toolchain_zip_path : wz_tr("(none selected)"), 320, shown, sizeof shown);
        ImGui::TextColored(launcher_col(set ? th.text : th.text_dim), "%s", shown);
        ImGui::SameLine();
        if (wz_browse_button(wz_tr("Browse zip\xE2\x80\xA6##tc"), 128)) {
            PickRequest r;
            r.kind = 0;
            r.title = "Select cmake-clang-v1 toolchain zip";
            r.patterns = {"*.zip"};
            r.filter_label = "Toolchain zip archives";
            // Reopens at the previous choice; without one, start_path keeps its default.
            if (set)
                r.start_path = m->toolchain_zip_path;
            // Makes draw_setup_wizard_modal draw the picker inside the wizard popup on following
            // frames instead of the step.
            r.embedded = true;
            // Runs after this function has returned, so it captures the model pointer and none of
            // the locals; the model has to outlive the picker.
            r.on_pick = [m](const char* path) {
                // A null path means that nothing was chosen, and the earlier choice stays.
                if (!path)
                    return;
                // The precision stops after 511 bytes and the size argument guards the array as
                // well, so a longer path is cut but terminated.
                std::snprintf(m->toolchain_zip_path, sizeof m->toolchain_zip_path, "%.511s", path);
                m->job_error[0] = 0;
            };
            ui_pick(m, std::move(r));
        }
    }
    wz_status_lines(m, th);
    ImGui::Dummy(ImVec2(0, 14));
    const bool can = launcher_model_can_advance_toolchain(m);
    ImGui::BeginDisabled(!can);
    const bool next = ImGui::Button(wz_tr(update ? "Update##tc_next" : "Next##tc_next"), ImVec2(140, 34));
    ImGui::EndDisabled();
    // Has to follow the button directly, because the tooltip tests the last item; it also appears
    // while that button is disabled.
    if (!can)
        launcher_tooltip_now(wz_tr("Enable automatic download or select a toolchain zip"));
    if (next && can) {
        launcher_model_start_ensure_toolchain(m);
        // Starting can fail without a job. Then the step goes on being drawn; only a running job
        // swaps the popup for the progress window.
        if (m->job_running) {
            wz_show_progress_instead(m, th);
            return false;
        }
    }
    if (update) {
        ImGui::SameLine();
        if (ImGui::Button(wz_tr("Skip for now##tc_skip"), ImVec2(140, 34)))
            launcher_model_skip_toolchain_update(m);
        launcher_tooltip_now(wz_tr("Keep the installed toolchain for this session."));
    }
    // Leaves the cursor on the button row, so the caller's Quit button lands beside these buttons.
    ImGui::SameLine();
    return true;
}

} // namespace

const char* wz_tr(const char* s) { return launcher_i18n_text(s); }

// Order matters: CloseCurrentPopup acts on the popup being drawn, so it precedes EndPopup. Only
// after that is the progress popup drawn, in the same id scope as when draw_setup_wizard_modal
// draws it directly. The caller has to return false afterwards, since a second EndPopup would be
// unbalanced.
void wz_show_progress_instead(LauncherModel* m, const LauncherTheme& th)
{
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    draw_setup_progress_modal(m, th);
}

// Plain ASCII lowering; bytes of multi-byte UTF-8 characters are left as they are.
char wz_lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

// Text goes through "%s", so a percent sign in a path or job message is printed and not read as a
// format. Valid only after a modal has set g_wizard_wrap in this frame.
void wz_wrapped(const char* text, const LauncherThemeColor& colour)
{
    ImGui::PushTextWrapPos(g_wizard_wrap);
    ImGui::TextColored(launcher_col(colour), "%s", text);
    ImGui::PopTextWrapPos();
}

void wz_status_word(bool ok, const LauncherTheme& th)
{
    // Lowers the text to the baseline of framed widgets, since a browse button follows on the same
    // row.
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(launcher_col(ok ? th.good : th.warn), "%s", wz_tr(ok ? "OK" : "Needed"));
}

bool wz_browse_button(const char* label, float w)
{
    // The style variable is popped before returning, so only this button gets the larger padding.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    const bool clicked = ImGui::Button(label, ImVec2(w, 32));
    ImGui::PopStyleVar();
    return clicked;
}

// Status and error are independent, and both can show at once, the status first.
void wz_status_lines(const LauncherModel* m, const LauncherTheme& th)
{
    if (m->job_status[0]) {
        ImGui::Dummy(ImVec2(0, 8));
        wz_wrapped(m->job_status, th.good);
    }
    if (m->job_error[0]) {
        ImGui::Dummy(ImVec2(0, 6));
        wz_wrapped(m->job_error, th.warn);
    }
}

// An x position in window coordinates, not a width. Both modals overwrite it right after their
// popup begins, so it fits only the popup currently being drawn.
float g_wizard_wrap;

// Looks for a name anywhere in the string and takes the first match: "Sony PlayStation" gives PSX,
// "Game Boy Color" gives OTHER, as does null.
SetupConsoleKind setup_console_kind(const char* name)
{
    if (!name)
        return SETUP_CONSOLE_OTHER;
    if (ci_contains(name, "PLAYSTATION") || ci_contains(name, "PSX") || ci_contains(name, "PS1"))
        return SETUP_CONSOLE_PSX;
    if (ci_contains(name, "GAME BOY ADVANCE") || ci_contains(name, "GBA"))
        return SETUP_CONSOLE_GBA;
    if (ci_contains(name, "SUPER NINTENDO") || ci_contains(name, "SNES"))
        return SETUP_CONSOLE_SNES;
    return SETUP_CONSOLE_OTHER;
}

void draw_setup_wizard_modal(LauncherModel* m, const LauncherTheme& th)
{
    // A running job gets past this test even with the wizard closed, so its progress window still
    // appears.
    if (!m || !m->setup_mode || !(m->setup_wizard_open || m->job_running))
        return;
    // Polled before job_running is read, so a change made by the poll takes effect in this same
    // frame.
    launcher_model_poll_prepare_disc(m);
    if (m->job_running) {
        draw_setup_progress_modal(m, th);
        return;
    }
    // The embedded picker borrows this popup, which is made wider for it: 720 px instead of 640.
    const bool embedded = g_picker.open && g_picker.embedded;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(embedded ? 720.0f : 640.0f, 0));
    // Height 0 above means fit to content; this caps it at 92 % of the work area, about 993 px of
    // 1080, and keeps the width at 520 or more.
    ImGui::SetNextWindowSizeConstraints(ImVec2(520, 0), ImVec2(FLT_MAX, vp->WorkSize.y * 0.92f));
    // Opened only when not open yet. setup_wizard_open is tested again because a running job alone
    // could have passed the first check.
    if (m->setup_wizard_open && !ImGui::IsPopupOpen(k_wizard))
        ImGui::OpenPopup(k_wizard);
    if (!ImGui::BeginPopupModal(k_wizard, nullptr,
                                ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                    ImGuiWindowFlags_NoSavedSettings))
        return;
    // Cursor x plus the available width is the right edge of the content, which is what
    // PushTextWrapPos expects.
    g_wizard_wrap = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    WizardText w;
    w.noun = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
    w.game = m->title && *m->title ? m->title : "this game";
    if (embedded) {
        draw_builtin_rom_picker_contents(m, th, false);
        // This path ends the popup itself and skips the Quit button.
        ImGui::EndPopup();
        return;
    }
    // setup_step is ignored when no tools are required, so step 0 then shows the media step
    // directly.
    const bool tools_step = m->toolchain_required && m->setup_step == 0;
    const bool open = tools_step ? toolchain_step(m, th, w) : setup_media_step(m, th, w);
    // The step has already closed and ended the popup; going on would add Quit to another window
    // and call EndPopup twice.
    if (!open)
        return;
    if (ImGui::Button(wz_tr("Quit"), ImVec2(100, 34)))
        m->action = 2;
    ImGui::EndPopup();
}

// Searches for the cut by bisection, because the wrapped height only grows with the prefix length.
// The result always lands in out, cut to out_size.
const char* setup_progress_status_fit(const char* status, float w, char* out, size_t out_size)
{
    const char* s = status ? status : "";
    // Two lines plus 1 px of tolerance for rounding: with an 18 px line the limit is 37.
    const float limit = 2 * ImGui::GetTextLineHeight() + 1;
    auto fits = [&](const char* text) { return ImGui::CalcTextSize(text, nullptr, false, w).y <= limit; };
    if (fits(s)) {
        std::snprintf(out, out_size, "%s", s);
        return out;
    }
    // The longest byte length whose prefix and "…" fit (the whole formatted text at most 260
    // bytes), never cutting inside a UTF-8 sequence.
    char candidate[260];
    // Moves back from a UTF-8 continuation byte (10xxxxxx) to the start of its character. For
    // "né", bytes 6E C3 A9, a cut at 2 points at A9 and moves to 1, leaving "n".
    auto start_of = [&](int n) {
        while (n > 0 && ((unsigned char)s[n] & 0xC0) == 0x80)
            n--;
        return n;
    };
    auto fits_at = [&](int n) {
        std::snprintf(candidate, sizeof candidate, "%.*s\xE2\x80\xA6", n, s);
        return fits(candidate);
    };
    // The 4 bytes held back are the three of "…" and the terminator, so at most 256 bytes of text
    // go into candidate.
    int lo = 0, hi = std::min((int)std::strlen(s), (int)sizeof candidate - 4);
    // At every turn the cut at lo fits or lo is 0, and no cut above hi fits. If nothing fits, lo
    // stays 0 and the ellipsis stands alone.
    while (lo < hi) {
        // Rounds up so that the range always shrinks: with lo 4 and hi 5, rounding down would give
        // 4 again and never finish.
        const int mid = (lo + hi + 1) / 2;
        if (fits_at(start_of(mid)))
            lo = mid;
        else
            hi = mid - 1;
    }
    std::snprintf(out, out_size, "%.*s\xE2\x80\xA6", start_of(lo), s);
    return out;
}

// Reached directly from the wizard or through wz_show_progress_instead. m must not be null.
void draw_setup_progress_modal(LauncherModel* m, const LauncherTheme& th)
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(480, 0));
    if (m->job_running && !ImGui::IsPopupOpen(k_progress))
        ImGui::OpenPopup(k_progress);
    if (!ImGui::BeginPopupModal(k_progress, nullptr,
                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                    ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
        return;
    // The popup stays open in ImGui after its job ends, so the first frame without a job closes it
    // here.
    if (!m->job_running) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    g_wizard_wrap = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    // The job's own title comes first, then the host's button caption, then a plain word; null and
    // empty captions are both passed over.
    const char* title = m->job_title[0] ? m->job_title
                        : m->setup_generate_button && *m->setup_generate_button ? m->setup_generate_button
                                                                                  : "Setup";
    ImGui::TextColored(launcher_col(th.accent), "%s", wz_tr(title));
    char text[320];
    std::snprintf(text, sizeof text, wz_tr("Please wait \xE2\x80\x94 %s is working. Do not close this window."),
                  m->title && *m->title ? m->title : "this game");
    wz_wrapped(text, th.text_dim);
    ImGui::Dummy(ImVec2(0, 14));
    const char* status = m->job_status[0] ? m->job_status : wz_tr("Working\xE2\x80\xA6");
    // Decides the colour from the words of the status text; the comparison is case-sensitive.
    const bool warning = std::strncmp(status, "WARNING", 7) == 0 || std::strstr(status, "Do not close") ||
                         std::strstr(status, "DO NOT");
    const float w = ImGui::GetContentRegionAvail().x;
    char fitted[264];
    setup_progress_status_fit(status, w, fitted, sizeof fitted);
    // Remembered so that the cursor can be set to a fixed distance below, whether the status took
    // one line or two. Without that, the bar would jump as the text changes.
    const float top = ImGui::GetCursorPosY();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
    ImGui::TextColored(launcher_col(warning ? th.warn : th.accent), "%s", fitted);
    ImGui::PopTextWrapPos();
    ImGui::SetCursorPosY(top + 2 * ImGui::GetTextLineHeight() + 1);
    ImGui::Dummy(ImVec2(0, 8));
    // A negative job_progress means the share done is unknown, and job_spinner supplies the bar's
    // fraction instead. The empty overlay suppresses ImGui's percentage text.
    ImGui::ProgressBar(m->job_progress >= 0 ? m->job_progress : m->job_spinner, ImVec2(-1, 14), "");
    if (m->job_error[0]) {
        ImGui::Dummy(ImVec2(0, 8));
        wz_wrapped(m->job_error, th.warn);
    }
    ImGui::EndPopup();
}
