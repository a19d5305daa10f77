// The disc, the mod plan and the BIOS a run boots with, settled once after the launcher, and
// the two disc tests of every boot. The picks the user makes are remembered ("disc.cfg",
// "bios.cfg") only once the whole phase has succeeded, so a run that ends here leaves both
// files as they were.
#include "host/startup/startup_launch.h"

#include "host/diag/host_launch_timing.h"
#include "host/host_settings.h"
#include "host/startup/netplay_glue.h"
#include "host/startup/startup_setters.h"
#include "runtime/core/bios/psx_bios_module.h"

#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr const char* k_default_shipped_bios = "bios/OpenBIOS.BIN";

// What the user picked in this phase, written when it succeeds.
struct LaunchPicks {
    // Both stay empty unless pick_disc or pick_bios supplied the path; one from the command line,
    // the settings or a remembered file is not written back.
    fs::path disc, bios;
};

bool file_exists(const fs::path& path)
{
    // The error_code overload lets a path that cannot be examined count as absent instead of
    // throwing.
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

// For the remembered disc: a file that has since gone is passed over without a report, and
// choose_disc goes on to ask.
bool disc_valid(const fs::path& disc, const StartupState& st)
{
    return file_exists(disc) && validate_disc_for_launch(disc, st.game_id);
}

// A disc the user named (the command line, the settings, the game's roster): one that is not
// there is said so, as one that cannot be read is.
bool named_disc_valid(const fs::path& disc, const StartupState& st)
{
    if (file_exists(disc))
        return validate_disc_for_launch(disc, st.game_id);
    report_missing_disc(disc);
    return false;
}

// Asks for a disc until the user picks one validation accepts or gives up (empty).
fs::path pick_disc(const StartupState& st)
{
    const std::string title =
        "Select " + s_picker_game_name + " disc image (.cue / .bin / .img / .iso / .car / .chd)";
    fs::path picked;
    // A refused pick opens the dialog again; only a false return from it ends the loop without a
    // disc.
    while (pick_runtime_file(title.c_str(), k_disc_file_filters, 2, picked, "--disc")) {
        const fs::path disc = normalize_disc_path_for_launch(picked);
        if (validate_disc_for_launch(disc, st.game_id))
            return disc;
    }
    return {};
}

// Tries the command line, then the settings or roster path, then disc.cfg, and asks last. A named
// disc that fails gives an empty path at once rather than falling through, so another disc is not
// put in its place unnoticed.
fs::path choose_disc(const StartupState& st, const char* argv0, LaunchPicks& picks)
{
    const bool has_arg = st.disc_arg && *st.disc_arg;
    // With no disc named and no game config there is nothing to ask for; startup_disc_mods_bios
    // accepts the empty path and goes on without a disc.
    if (!has_arg && st.game_config.empty() && st.disc_path.empty())
        return {};
    if (has_arg) {
        const fs::path disc = normalize_disc_path_for_launch(st.disc_arg);
        return named_disc_valid(disc, st) ? disc : fs::path();
    }
    // A disc named by the settings or the roster is the only one tried.
    if (!st.disc_path.empty()) {
        fs::path disc = st.disc_path;
        // A relative path that resolves to nothing is kept as it was, so named_disc_valid still
        // has a path to report.
        if (!CorvaneV4::host_path_is_absolute(disc))
            if (const fs::path found = resolve_existing_runtime_path(disc.string().c_str(), argv0); !found.empty())
                disc = found;
        disc = normalize_disc_path_for_launch(disc);
        return named_disc_valid(disc, st) ? disc : fs::path();
    }
    if (const fs::path remembered = read_cached_path(argv0, "disc.cfg"); !remembered.empty()) {
        const fs::path disc =
            normalize_disc_path_for_launch(CorvaneV4::host_resolve(exe_dir_from_argv(argv0), remembered));
        if (disc_valid(disc, st))
            return disc;
    }
    picks.disc = pick_disc(st);
    return picks.disc;
}

// A launch commit that failed, with the text of the commit that was made.
void commit_failure(const StartupState& st, const std::string& error)
{
    const char* format = !st.netplay.enabled               ? "corvane: cannot launch with selected mods: %s\n"
                         : g_netplay_content_negotiation ? "corvane: cannot apply netplay mods: %s\n"
                                                           : "corvane: cannot clear mods for netplay: %s\n";
    std::fprintf(stderr, format, error.c_str());
}

// The choices that only make sense once the mod plan is live.
void apply_overrides(StartupState& st, const char* argv0)
{
    if (st.renderer_override >= 0)
        g_video_renderer = st.renderer_override;
    if (st.window_title_arg)
        st.window_title = st.window_title_arg;
    // A relative directory counts from the executable's, not from the working directory: with the
    // executable in /games, "x/../cards" becomes /games/cards. Both card paths are cleared so that
    // an earlier choice does not outlive the override.
    if (st.memcard_dir_arg) {
        fs::path dir = st.memcard_dir_arg;
        if (!CorvaneV4::host_path_is_absolute(dir))
            dir = exe_dir_from_argv(argv0) / dir;
        st.writable_dir = dir.lexically_normal();
        st.card_path[0].clear();
        st.card_path[1].clear();
    }
}

// The shipped image where the build expects it, activated; empty after "Bundled BIOS
// Missing" when it is absent or other bytes.
fs::path shipped_bios(const PsxBiosBackend* shipped, const char* argv0)
{
    const char* rel = s_bundled_bios_rel.empty() ? k_default_shipped_bios : s_bundled_bios_rel.c_str();
    const fs::path rom = resolve_bios_path(rel, argv0);
    // The tests run in this order so that activation is tried only on a file that exists and maps
    // to the very backend this build ships.
    if (file_exists(rom) && bios_backend_for_file(rom, nullptr, nullptr) == shipped && psx_bios_activate(shipped))
        return rom;
    const std::string text = std::string("This build ships its own BIOS (") + shipped->image->image_id +
                             "), but the bundled image is missing or does not match.\n\nExpected next to the "
                             "executable:\n" +
                             (s_bundled_bios_rel.empty() ? std::string("(default path)") : s_bundled_bios_rel) +
                             "\n\nReinstall or rebuild.";
    startup_message(PLAT_SDL_MESSAGE_WARNING, "Bundled BIOS Missing", text.c_str());
    return {};
}

// Tells the user what is needed, then asks until a pick is accepted or the user gives up.
fs::path pick_bios(LaunchPicks& picks)
{
    const std::string accepted = bios_accepted_images();
    const std::string box_title = s_picker_game_name + " — PlayStation BIOS needed";
    const std::string text =
        s_picker_game_name +
        " requires a PlayStation BIOS.\n\nStep 1 of 2 — PlayStation BIOS\n\nIn the next window, select your "
        "PlayStation BIOS dump. This build requires the exact image it was compiled from: " +
        accepted + ". Usually named " + HOST_EXPECTED_BIOS_FILE +
        " and exactly 512 KB. Dump from your own console or otherwise legally obtain it.\n\n(This is NOT the game "
        "disc — that is asked for next.)";
    startup_message(PLAT_SDL_MESSAGE_INFO, box_title.c_str(), text.c_str());
    const std::string title = s_picker_game_name + " — Step 1 of 2: select PlayStation BIOS (" + accepted + ")";
    fs::path picked;
    while (pick_runtime_file(title.c_str(), k_bios_file_filters, 2, picked, "--bios"))
        if (validate_bios_for_launch(picked)) {
            // Recorded for bios.cfg only after validation, so a refused file does not reach it.
            picks.bios = picked;
            return picked;
        }
    return {};
}

// Settles the BIOS from, in order, the shipped image when no other can be used, the explicit
// argument, the bios.cfg path, and lastly the shipped image again or a dialog. An empty result
// ends the phase in startup_disc_mods_bios.
fs::path choose_bios(const StartupState& st, const char* argv0, LaunchPicks& picks)
{
    // Set before retail_possible is worked out, which passes this directory to the module check.
    s_bios_exe_dir = exe_dir_from_argv(argv0).string();
    const PsxBiosBackend* shipped = psx_bios_bundled();
    const bool retail_possible =
        psx_bios_has_selectable() || (!s_bios_exe_dir.empty() && psx_bios_module_supported(s_bios_exe_dir.c_str()));
    if (psx_bios_registry_count == 0) {
        startup_message(PLAT_SDL_MESSAGE_WARNING, "Setup host — finish Generate & rebuild",
                        "This executable is the first-run setup host (no game/BIOS code linked).\n\nUse Generate & "
                        "rebuild in the launcher. After that succeeds, open this same shortcut again — it starts "
                        "the game from build-release/ (where bios/, mods/, and settings live).\n\nOr run "
                        "build-release/<game> directly.");
        return {};
    }
    const bool fallback = shipped && s_openbios_allowed;
    if (fallback && !retail_possible)
        return shipped_bios(shipped, argv0);
    fs::path candidate;
    // An explicit argument that names no existing file does not bring bios.cfg into play:
    // candidate fails the existence test below, and the shipped image or the dialog follows.
    if (st.bios_explicit && !st.bios_arg.empty())
        candidate = resolve_bios_path(st.bios_arg.c_str(), argv0);
    else if (const fs::path remembered = read_cached_path(argv0, "bios.cfg"); file_exists(remembered))
        candidate = remembered;
    if (file_exists(candidate)) {
        // A file that exists but is refused does not lead to the dialog: the result is the shipped
        // image where allowed, else empty, which ends the start.
        if (validate_bios_for_launch(candidate))
            return candidate;
        return fallback ? shipped_bios(shipped, argv0) : fs::path();
    }
    return fallback ? shipped_bios(shipped, argv0) : pick_bios(picks);
}

} // namespace

// Returns 1 with the state ready to boot, or 0 with exit_status set to 1. The order matters: the
// mod commit takes the disc path, the overrides must land on top of the committed plan, and the
// picks are saved after the last step that can fail.
int startup_disc_mods_bios(StartupState& st, const char* argv0)
{
    LaunchPicks picks;
    st.disc_path = choose_disc(st, argv0, picks);
    // An empty path is an error only for a game that has a config; without one the run may go on
    // with no disc.
    if (!st.game_config.empty() && st.disc_path.empty()) {
        std::fputs("corvane: no disc image selected; exiting.\n", stderr);
        st.exit_status = 1;
        return 0;
    }
    if (std::string error; !startup_commit_mods(st, &error)) {
        commit_failure(st, error);
        st.exit_status = 1;
        return 0;
    }
    const StartupSetters& call = *g_startup_setters;
    if (!call.reset_mod_owned_state(st.pad_mode, st.netplay.enabled != 0)) {
        call.plat_sdl_quit_all();
        st.exit_status = 1;
        return 0;
    }
    call.text_xlate_set_language(st.language.c_str());
    apply_overrides(st, argv0);
    st.bios_path = choose_bios(st, argv0, picks);
    if (st.bios_path.empty()) {
        std::fputs("corvane: no BIOS selected; exiting.\n", stderr);
        st.exit_status = 1;
        return 0;
    }
    // Empty picks are skipped, so a disc that came from elsewhere does not overwrite the
    // remembered one.
    if (!picks.disc.empty())
        write_cached_path(argv0, "disc.cfg", picks.disc);
    if (!picks.bios.empty())
        write_cached_path(argv0, "bios.cfg", picks.bios);
    st.boot_disc = st.disc_path.empty() ? std::string() : session_disc_path(st.disc_path);
    return 1;
}

bool startup_commit_mods(const StartupState& st, std::string* error)
{
    const StartupSetters& call = *g_startup_setters;
    CorvaneV4::HostLaunchTimingScope scope(HOST_LAUNCH_RUNTIME_COMMIT, "host", "runtime_commit");
    const bool ok = st.netplay.enabled ? call.netplay_commit_mods(st.disc_path, error)
                                       : call.mod_runtime_commit(st.disc_path, error, true);
    // The scope ends at the return, so the result has to be stored in it before then.
    scope.ok = ok ? 1 : 0;
    return ok;
}

int startup_required_content(const StartupState& st)
{
    std::string reason;
    // No disc passes, since there is nothing to compare. For a disc, reason is handed in for the
    // check to explain a mismatch, and is printed below.
    if (st.disc_path.empty() || CorvaneV4::required_disc_content_matches(st.disc_path, CorvaneV4::required_disc_sha256(),
                                                                          &reason, CorvaneV4::required_disc_fps()))
        return 1;
    std::fprintf(stderr, "corvane: %s\n", reason.c_str());
    return 0;
}

int startup_mount_test(const StartupState& st)
{
    // An empty drive matters only when a disc was meant to be booted; a run without one passes.
    if (st.boot_disc.empty() || cdrom_has_disc())
        return 1;
    std::string text = "The disc image was found and verified, but the CD-ROM drive could not mount it, so the game "
                       "would boot with an empty drive.\n\nSelected:\n" +
                       st.boot_disc;
    const CorvaneV4::DiscPathResolution r = CorvaneV4::resolve_disc_path(st.boot_disc);
    // The second path is shown only when resolution gave a different one from the path selected,
    // so the user can tell which file was tried.
    if (r.mount_path != fs::path(st.boot_disc))
        text += "\nMounted as:\n" + r.mount_path.string();
    if (!r.message.empty())
        text += "\n\n" + r.message;
    text += "\n\nIf this is a .cue, check that every FILE line it names exists next to it; selecting the .bin "
            "directly also works.";
    startup_message(PLAT_SDL_MESSAGE_WARNING, "Disc Could Not Be Mounted", text.c_str());
    return 0;
}
