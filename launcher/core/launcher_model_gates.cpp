// The BIOS choice with its "Switch BIOS?" confirmation, the tentative choice and its revert,
// the start of a BIOS build, and the gates that say whether set-up may finish and whether
// Play may start. See launcher_model_setup.h.
#include "launcher/core/launcher_model_setup.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/core/launcher_model_util.h"

namespace {

// Carries a BIOS choice from request to saved setting, and answers whether set-up may finish or
// Play may start. A requested path is checked by the host, then stored, refused or parked in
// bios_pending_path. Inside the wizard, or once the confirmation is accepted, the parked path
// becomes settings.bios_path tentatively: bios_uncommitted is set and bios_previous_path holds the
// path to return to. A commit keeps the new path and a revert restores the old one. The gates
// change nothing; they read the image, disc and BIOS fields that launcher_model_set_rom and
// launcher_model_refresh_bios_status fill in.
bool has_image(const LauncherModel* m) { return m && m->rom_loaded && m->rom_path[0]; }
// launcher_model_set_rom leaves "--" when the file does not open, is empty or is larger than
// 0x7FFFFFFF bytes, so this needs no disk access of its own.
bool image_readable(const LauncherModel* m) { return has_image(m) && std::strcmp(m->rom_size_text, "--") != 0; }
bool disc_based(const LauncherModel* m) { return m->system_profile && m->system_profile->disc_based; }
// Verdict 0 is also the zeroed state before a disc is identified, so a disc system without an
// image counts as refused.
bool verdict_refused(const LauncherModel* m) { return m->disc_check.verdict == 0 || m->disc_check.verdict == 3; }

// Every disc of a set of more than one opens (an empty effective path is missing).
bool every_disc_opens(const LauncherModel* m)
{
    if (m->disc_count <= 1)
        return true;
    for (int i = 0; i < m->disc_count; i++)
        if (!launcher_model_disc_ready(m, i))
            return false;
    return true;
}

// The path joined to the working folder unless it already begins with "/", kept as given
// when the joined form passes 259 characters; at most 511 bytes; "" for null or empty.
std::string absolute_candidate(const char* path)
{
    if (lm_empty(path))
        return "";
    std::string out = path;
    if (path[0] != '/') {
        // The error_code overload reports a failed lookup instead of throwing; the path then stays
        // as given.
        std::error_code error;
        const std::string joined = std::filesystem::absolute(path, error).string();
        if (!error && !joined.empty() && joined.size() <= 259)
            out = joined;
    }
    if (out.size() > 511)
        out.resize(511);
    return out;
}

// Ends a tentative choice with settings.bios_path as it stands. Callers write that path first,
// because the status refresh checks it, and read bios_previous_path before calling, because it is
// emptied here.
void settle_choice(LauncherModel* m)
{
    m->bios_uncommitted = false;
    m->bios_previous_path[0] = 0;
    m->bios_pending_path[0] = 0;
    launcher_model_refresh_bios_status(m);
    lm_persist_setup_sidecars(m);
}

void close_bios_play_prompt(LauncherModel* m) { m->bios_play_prompt_pending = false; }

} // namespace

bool lps_streq_ci(const char* a, const char* b) { return a && b && lm_same_ignoring_case(a, b); }

// ---- BIOS choice ----

bool launcher_model_bios_applies(const LauncherModel* m) { return m && m->uses_bios && !m->bios_not_required; }

bool launcher_model_bios_missing(const LauncherModel* m)
{
    return m && m->uses_bios && !m->bios_not_required && !m->bios_ready;
}

// Stores the path without asking first, unlike launcher_model_request_bios_path; the refresh in
// settle_choice then reports whether it is usable.
void launcher_model_set_bios_path(LauncherModel* m, const char* path)
{
    if (!m)
        return;
    lm_copy_text(m->settings.bios_path, absolute_candidate(path).c_str());
    settle_choice(m);
}

void launcher_model_request_bios_path(LauncherModel* m, const char* path)
{
    if (!m)
        return;
    // Brought to the stored form first, so that the comparison below sees a relative and an
    // absolute spelling of one file as the same.
    const std::string candidate = absolute_candidate(path);
    const char* current = m->settings.bios_path;
    // Choosing the current BIOS again, even with different letter case, does nothing: no host
    // call, no message, no save.
    if ((candidate.empty() && !current[0]) || lps_streq_ci(candidate.c_str(), current))
        return;

    SkiffLauncherCBiosVerify answer{};
    int32_t answered;
    // The extended check is preferred because it also gets the image path, so its answer can
    // depend on the loaded game.
    if (m->bios_verify_ex) {
        answered = m->bios_verify_ex(m->bios_verify_user, candidate.c_str(), has_image(m) ? m->rom_path : "", &answer);
    } else if (m->bios_verify) {
        answered = m->bios_verify(candidate.c_str(), &answer);
    } else {
        // With no host check a path is taken at once, and the refresh looks only at whether the
        // file opens.
        lm_copy_text(m->settings.bios_path, candidate.c_str());
        settle_choice(m);
        return;
    }
    // strnlen bounds the read, as the host may fill the whole array without a terminator.
    const std::string message(answer.message, strnlen(answer.message, sizeof answer.message));
    const bool needs_build = answer.needs_build != 0;
    std::string build_message = message;
    if (!answered) {
        // A failed check does not hold back an empty path: the choice is cleared and settled.
        if (candidate.empty()) {
            m->settings.bios_path[0] = 0;
            settle_choice(m);
            return;
        }
        build_message = "BIOS verification failed."; // asked about as an image that needs a build
    } else if (!answer.ok && !needs_build) {
        // A refusal leaves settings.bios_path and any tentative choice alone. bios_rejected lasts
        // until the next status refresh clears it.
        lm_copy_text(m->bios_message, message.empty() ? "That file is not a usable BIOS." : message.c_str());
        m->bios_rejected = true;
        return;
    } else if (!needs_build) {
        lm_copy_text(m->settings.bios_path, candidate.c_str());
        settle_choice(m);
        return;
    }

    lm_copy_text(m->bios_pending_path, candidate.c_str());
    if (build_message.empty())
        build_message = "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or "
                        "use the built-in BIOS).";
    lm_copy_text(m->bios_message, build_message.c_str());
    // Outside the wizard the setting stays untouched until launcher_model_bios_confirm_accept
    // moves the pending path into it.
    if (!m->setup_wizard_open) {
        m->bios_confirm_pending = true;
        return;
    }
    // Saved only for the first tentative choice. With A saved, choosing B and then C keeps A here,
    // so a revert returns to A and not to B.
    if (!m->bios_uncommitted)
        lm_copy_text(m->bios_previous_path, m->settings.bios_path);
    lm_copy_text(m->settings.bios_path, candidate.c_str());
    m->bios_uncommitted = true;
    launcher_model_refresh_bios_status(m);
    // The refresh has just cleared bios_message and may have left it empty, so the build text is
    // put back.
    if (!m->bios_message[0])
        lm_copy_text(m->bios_message, build_message.c_str());
}

void launcher_model_bios_confirm_accept(LauncherModel* m)
{
    if (!m || m->job_running)
        return;
    m->bios_confirm_pending = false;
    lm_copy_text(m->bios_previous_path, m->settings.bios_path);
    lm_copy_text(m->settings.bios_path, m->bios_pending_path);
    // Must be set before lm_bios_kick_generate, whose revert does nothing without this flag.
    m->bios_uncommitted = true;
    launcher_model_refresh_bios_status(m);
    lm_bios_kick_generate(m);
}

void launcher_model_bios_confirm_cancel(LauncherModel* m)
{
    if (!m)
        return;
    // No path needs restoring, since a request made outside the wizard only parked the candidate.
    // The refresh below replaces the question's text with the status of the current BIOS.
    m->bios_confirm_pending = false;
    m->bios_pending_path[0] = 0;
    if (m->bios_return_to_wizard) {
        m->setup_wizard_open = true;
        m->bios_return_to_wizard = false;
    }
    launcher_model_refresh_bios_status(m);
}

void lm_bios_revert_uncommitted(LauncherModel* m)
{
    if (!m || !m->bios_uncommitted)
        return;
    // Copied before settle_choice, which empties bios_previous_path.
    lm_copy_text(m->settings.bios_path, m->bios_previous_path);
    settle_choice(m);
}

// Keeps the tentative path and saves it. Unlike settle_choice it does not refresh the status, so
// the BIOS flags and message stay as they are.
void lm_bios_commit_uncommitted(LauncherModel* m)
{
    if (!m || !m->bios_uncommitted)
        return;
    m->bios_uncommitted = false;
    m->bios_previous_path[0] = 0;
    m->bios_pending_path[0] = 0;
    lm_persist_setup_sidecars(m);
}

// Starts the first job that is possible: the host's BIOS preparation for a chosen path, else a
// disc build from the loaded image. When neither can start, the wizard is opened or the tentative
// choice is reverted, depending on what was lacking.
void lm_bios_kick_generate(LauncherModel* m)
{
    if (!m || m->job_running)
        return;
    if (!m->setup_mode) {
        lm_bios_revert_uncommitted(m);
        return;
    }
    m->setup_wizard_open = false;
    m->bios_confirm_pending = false;
    m->bios_play_prompt_pending = false;
    // Tried before the toolchain and image checks because this route needs neither. An empty path
    // has nothing to prepare and falls through to the disc build.
    if (m->prepare_bios && m->settings.bios_path[0]) {
        launcher_model_begin_bios_prepare(m);
        return;
    }
    if (m->toolchain_required) {
        // Asked again each time, so a toolchain installed since the last look is noticed; a
        // negative answer does not clear toolchain_present.
        if (m->toolchain_ready && m->toolchain_ready())
            m->toolchain_present = true;
        if (!m->toolchain_present) {
            // Going back to the wizard keeps the tentative path for another try; otherwise it is
            // reverted.
            if (m->bios_return_to_wizard || m->require_built_media) {
                m->setup_wizard_open = true;
                m->setup_step = 0;
            } else if (!m->setup_wizard_open) {
                lm_bios_revert_uncommitted(m);
            }
            m->bios_return_to_wizard = false;
            return;
        }
    }
    if (has_image(m) && (m->prepare_disc_into || m->prepare_disc)) {
        // A copy, so the argument stays intact should the start rewrite m->rom_path.
        const std::string image = m->rom_path; // the start writes the sidecars
        launcher_model_start_prepare_disc(m, image.c_str());
        return;
    }
    lm_bios_revert_uncommitted(m);
    if (m->bios_return_to_wizard || m->require_built_media || !m->setup_wizard_open) {
        m->setup_wizard_open = true;
        m->setup_step = 1;
    }
    m->bios_return_to_wizard = false;
}

// True only when the BIOS is what stands in the way; a missing image, a refused disc or a running
// job gives false, so that the BIOS prompt is not shown for another problem.
bool launcher_model_bios_blocks_play(const LauncherModel* m)
{
    if (!m || !m->uses_bios || m->job_running || !image_readable(m))
        return false;
    if (disc_based(m) && verdict_refused(m))
        return false; // the disc, not the BIOS, keeps Play from starting
    if (!m->settings.bios_path[0])
        return false;
    // With bios_file_name set only a needed preparation blocks; without it, a chosen BIOS that is
    // simply not ready blocks as well.
    if (m->bios_file_name)
        return m->bios_needs_prepare;
    return m->bios_needs_prepare || !m->bios_ready;
}

void launcher_model_bios_play_prompt(LauncherModel* m)
{
    if (m)
        m->bios_play_prompt_pending = true;
}

void launcher_model_bios_play_use_openbios(LauncherModel* m)
{
    if (!m)
        return;
    close_bios_play_prompt(m);
    // The empty path goes through the same host check as any other choice, so it too can be
    // refused or need a build.
    launcher_model_request_bios_path(m, "");
}

void launcher_model_bios_play_generate(LauncherModel* m)
{
    if (!m || m->job_running)
        return;
    close_bios_play_prompt(m);
    lm_bios_kick_generate(m);
}

void launcher_model_bios_play_cancel(LauncherModel* m)
{
    if (m)
        close_bios_play_prompt(m);
}

bool launcher_model_bios_prepare_available(const LauncherModel* m) { return m && m->setup_mode && m->prepare_bios; }

// This and the next two getters return the host's text when it is not empty, else a literal. The
// caller does not own the pointer.
const char* launcher_model_bios_prepare_title(const LauncherModel* m)
{
    return m && !lm_empty(m->prepare_bios_title) ? m->prepare_bios_title : "Prepare this BIOS";
}

const char* launcher_model_bios_prepare_note(const LauncherModel* m)
{
    return m && !lm_empty(m->prepare_bios_note)
               ? m->prepare_bios_note
               : "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on "
                 "this machine, once; no disc or rebuild is needed. Or switch back to the built-in BIOS to play now.";
}

const char* launcher_model_bios_prepare_button(const LauncherModel* m)
{
    return m && !lm_empty(m->prepare_bios_button) ? m->prepare_bios_button : "Prepare BIOS";
}

// ---- Set-up gates ----

bool launcher_model_setup_media_confirm_only(const LauncherModel* m)
{
    return m && m->setup_mode && !m->require_built_media && (m->prepare_disc_into || m->prepare_disc);
}

bool launcher_model_setup_needs_bios_regen(const LauncherModel* m)
{
    return m && m->setup_mode && m->uses_bios && m->settings.bios_path[0] && m->bios_needs_prepare;
}

// Null means either that no preparation is needed or that it can start, so callers pair it with
// launcher_model_setup_needs_bios_regen, as launcher_model_can_start_bios_regen does.
const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* m)
{
    if (!launcher_model_setup_needs_bios_regen(m))
        return nullptr;
    if (m->job_running)
        return "Wait for the current job to finish";
    // The host's own preparation works from the BIOS alone, so the disc checks below do not apply.
    if (m->prepare_bios)
        return nullptr;
    if (!m->prepare_disc_into && !m->prepare_disc)
        return "Generate is unavailable (project/SDK not found)";
    if (!image_readable(m))
        return "Select a disc image first";
    if (!every_disc_opens(m))
        return "Locate every disc of the set first";
    if (disc_based(m) && verdict_refused(m))
        return "Disc image not accepted";
    return nullptr;
}

bool launcher_model_can_start_bios_regen(const LauncherModel* m)
{
    return launcher_model_setup_needs_bios_regen(m) && !launcher_model_setup_bios_regen_blocker(m);
}

void launcher_model_setup_start_bios_regen(LauncherModel* m)
{
    if (!launcher_model_can_start_bios_regen(m))
        return;
    // Recorded before the start, which closes the wizard and reads this flag to decide whether to
    // reopen it.
    if (m->setup_wizard_open)
        m->bios_return_to_wizard = true;
    lm_bios_kick_generate(m);
}

bool launcher_model_can_finish_setup(const LauncherModel* m)
{
    if (!m || m->job_running || !has_image(m) || (m->uses_bios && !m->bios_ready))
        return false;
    if (!every_disc_opens(m))
        return false;
    if (m->require_built_media && !m->built_media_ready)
        return false;
    // On a disc system netplay also needs the expected disc: verdict 1 without expected_match
    // finishes set-up only when netplay is off.
    if (disc_based(m))
        return !verdict_refused(m) && (!m->netplay_enabled || m->disc_check.expected_match);
    return true;
}

void launcher_model_finish_setup(LauncherModel* m)
{
    if (!launcher_model_can_finish_setup(m))
        return;
    lm_persist_setup_sidecars(m);
    m->setup_wizard_open = false;
    // Clears the last job's texts so that they do not linger after set-up.
    m->job_status[0] = 0;
    m->job_error[0] = 0;
}

// Play needs a readable image, a path for an enabled patch, an accepted disc or matching digests,
// a ready BIOS and no running job.
bool launcher_model_can_launch(const LauncherModel* m)
{
    if (!image_readable(m))
        return false;
    if (m->has_rom_patch && m->settings.rom_patch_enabled && !m->settings.rom_patch_path[0])
        return false;
    if (disc_based(m)) {
        if (verdict_refused(m))
            return false;
    } else {
        // Each digest counts only if the host supplied one; with both a CRC and a SHA-1 list, both
        // must match.
        if (m->rom_crc32_valid && !m->rom_crc32_ok)
            return false;
        if (m->rom_sha256 && m->rom_sha256_count > 0 && !m->rom_sha256_ok)
            return false;
        if (m->rom_sha1 && m->rom_sha1_count > 0 && !m->rom_sha1_ok)
            return false;
    }
    if (m->uses_bios && !m->bios_ready)
        return false;
    return !m->job_running;
}

bool launcher_model_netplay_disc_ok(const LauncherModel* m)
{
    if (!m || !m->netplay_enabled)
        return false;
    if (!disc_based(m))
        return true;
    // Stricter than Play: a verdict of 2 is not refused there but fails here, as does a disc
    // without a fingerprint.
    return m->rom_loaded && m->disc_check.verdict == 1 && m->disc_check.expected_match && m->disc_check.fingerprint[0];
}

// ---- Lobby relay errors ----

const char* launcher_model_relay_error_text(const char* code, bool relay_over_ice)
{
    // Null, for an empty or unknown code, tells the caller that there is no text. Codes are
    // compared with exact letter case.
    if (lm_empty(code))
        return nullptr;
    if (std::strcmp(code, "ice_not_connected") == 0)
        return "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show "
               "connected, remove anyone stuck, and press Play again. Spectators can't join a match carried by the "
               "host.";
    if (std::strcmp(code, "host_relay_unproven") == 0)
        return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
               "connected, then press Play again.";
    if (std::strcmp(code, "host_relay_spectators") == 0)
        return "A match carried by the host can't include spectators. Remove them and press Play again.";
    if (std::strcmp(code, "relay_unavailable") == 0)
        return relay_over_ice ? "Couldn't start through the host. A guest has no connection to you yet. Wait for each "
                                "seat to show connected and remove any spectators."
                              : "Couldn't start through the host. A guest can't reach your port, or no public "
                                "endpoint was found. Check port forwarding/UPnP and remove any spectators.";
    return nullptr;
}
