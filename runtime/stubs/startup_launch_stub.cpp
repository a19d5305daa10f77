// Stand-in for the disc, mod and BIOS choice at launch until it is built: the path of a run
// without launcher or pickers. The disc is --disc's, else the one the settings or the roster
// named, each checked by validate_disc_for_launch; the BIOS is the one --bios names when
// validate_bios_for_launch accepts it, else the project BIOS found beside the executable.
// The selected mods are committed for the chosen disc and the mod-owned state reset with the
// plugins activated (a failure of either ends the run); the translation switches to the
// configured language.
// The owner deletes this file.
#include "host/startup/startup_launch.h"

namespace {

namespace fs = std::filesystem;

// Settles the disc, the mods and the BIOS in that order, and keeps the results in StartupState.
// startup_disc_mods_bios drives the helpers, which report failure by leaving a path empty; it then
// sets exit_status to 1 and returns 0. The disc comes first because the mod commit needs its path.
// startup_required_content and startup_mount_test only read the state, and the latter depends on
// boot_disc, which is filled in last.
fs::path stub_choose_disc(StartupState& st, const char* argv0)
{
    // An explicit argument is final: if it fails validation the result is empty, with no fallback
    // to st.disc_path.
    if (st.disc_arg && *st.disc_arg) {
        const fs::path disc = normalize_disc_path_for_launch(st.disc_arg);
        return validate_disc_for_launch(disc, st.game_id) ? disc : fs::path();
    }
    if (st.disc_path.empty())
        return {};
    fs::path disc = st.disc_path;
    // A relative path that the lookup cannot find goes on unchanged, and validation decides.
    if (!CorvaneV4::host_path_is_absolute(disc))
        if (const fs::path found = resolve_existing_runtime_path(disc.string().c_str(), argv0); !found.empty())
            disc = found;
    disc = normalize_disc_path_for_launch(disc);
    return validate_disc_for_launch(disc, st.game_id) ? disc : fs::path();
}

// Sets bios_path only once the shipped BIOS is active; on every other way out the path stays as it
// was.
void stub_shipped_bios(StartupState& st, const char* argv0)
{
    const PsxBiosBackend* shipped = psx_bios_bundled();
    if (!shipped || !s_openbios_allowed)
        return;
    const fs::path rom = resolve_bios_path("bios/OpenBIOS.BIN", argv0);
    // Activation is tested last because it has an effect: it must run only for a file that exists
    // and matches the shipped backend.
    if (!rom.empty() && fs::exists(rom) && bios_backend_for_file(rom, nullptr, nullptr) == shipped &&
        psx_bios_activate(shipped)) {
        st.bios_path = rom;
        return;
    }
    const std::string text = std::string("This build ships its own BIOS (") + shipped->image->image_id +
                             "), but the bundled image is missing or does not match.\n\nExpected next to the "
                             "executable:\n(default path)\n\nReinstall or rebuild.";
    startup_message(PLAT_SDL_MESSAGE_WARNING, "Bundled BIOS Missing", text.c_str());
}

void stub_choose_bios(StartupState& st, const char* argv0)
{
    // Set ahead of the early returns, so the directory is recorded even when no BIOS is
    // registered.
    s_bios_exe_dir = exe_dir_from_argv(argv0).string();
    if (psx_bios_registry_count == 0) {
        startup_message(PLAT_SDL_MESSAGE_WARNING, "Setup host — finish Generate & rebuild",
                        "This executable is the first-run setup host (no game/BIOS code linked).");
        return;
    }
    // A --bios file that is missing or rejected does not end the run; control falls through to the
    // shipped BIOS.
    if (st.bios_explicit && !st.bios_arg.empty()) {
        const fs::path candidate = resolve_bios_path(st.bios_arg.c_str(), argv0);
        if (!candidate.empty() && fs::exists(candidate) && validate_bios_for_launch(candidate)) {
            st.bios_path = candidate;
            return;
        }
    }
    stub_shipped_bios(st, argv0);
}

} // namespace

int startup_disc_mods_bios(StartupState& st, const char* argv0)
{
    st.disc_path = stub_choose_disc(st, argv0);
    // Having no disc is fatal only when a game config is set. Without one the run goes on, and
    // boot_disc ends up empty.
    if (!st.game_config.empty() && st.disc_path.empty()) {
        std::fputs("corvane: no disc image selected; exiting.\n", stderr);
        st.exit_status = 1;
        return 0;
    }
    std::string mods_error;
    if (!CorvaneV4::mod_runtime_commit(st.disc_path, &mods_error, true)) {
        std::fprintf(stderr, "corvane: cannot launch with selected mods: %s\n", mods_error.c_str());
        st.exit_status = 1;
        return 0;
    }
    if (!reset_mod_owned_state(st.pad_mode, st.netplay.enabled != 0)) {
        st.exit_status = 1;
        return 0;
    }
    text_xlate_set_language(st.language.c_str());
    // A negative value means no override, so renderer 0 can still be requested.
    if (st.renderer_override >= 0)
        g_video_renderer = st.renderer_override;
    if (st.window_title_arg)
        st.window_title = st.window_title_arg;
    if (st.memcard_dir_arg) {
        fs::path dir = st.memcard_dir_arg;
        // A relative directory is anchored at the executable, not the working directory. With the
        // executable in /opt/app, "a/../cards" becomes /opt/app/cards; the normalisation is purely
        // textual, so the directory need not exist.
        if (!CorvaneV4::host_path_is_absolute(dir))
            dir = exe_dir_from_argv(argv0) / dir;
        st.writable_dir = dir.lexically_normal();
        // Card paths set earlier are dropped so they cannot override the new directory.
        st.card_path[0].clear();
        st.card_path[1].clear();
    }
    stub_choose_bios(st, argv0);
    // stub_choose_bios returns nothing, so an empty path is the only sign that no BIOS was found.
    if (st.bios_path.empty()) {
        std::fputs("corvane: no BIOS selected; exiting.\n", stderr);
        st.exit_status = 1;
        return 0;
    }
    st.boot_disc = st.disc_path.empty() ? std::string() : session_disc_path(st.disc_path);
    return 1;
}

int startup_required_content(const StartupState& st)
{
    std::string reason;
    // Having no disc counts as a pass. The test for it comes first, so the content check never
    // sees an empty path.
    if (st.disc_path.empty() || CorvaneV4::required_disc_content_matches(st.disc_path, CorvaneV4::required_disc_sha256(),
                                                                          &reason, CorvaneV4::required_disc_fps()))
        return 1;
    std::fprintf(stderr, "corvane: %s\n", reason.c_str());
    return 0;
}

// Fails only when a disc was chosen and the drive is still empty. The state is const, so
// exit_status is untouched and the caller must act on the 0.
int startup_mount_test(const StartupState& st)
{
    if (st.boot_disc.empty() || cdrom_has_disc())
        return 1;
    std::string text = "The disc image was found and verified, but the CD-ROM drive could not mount it, so the game "
                       "would boot with an empty drive.\n\nSelected:\n" + st.boot_disc;
    // Resolved again only to explain the failure; the result does not change the outcome.
    const CorvaneV4::DiscPathResolution r = CorvaneV4::resolve_disc_path(st.boot_disc);
    if (r.mount_path != fs::path(st.boot_disc))
        text += "\nMounted as:\n" + r.mount_path.string();
    if (!r.message.empty())
        text += "\n\n" + r.message;
    text += "\n\nIf this is a .cue, check that every FILE line it names exists next to it; selecting the .bin "
            "directly also works.";
    startup_message(PLAT_SDL_MESSAGE_WARNING, "Disc Could Not Be Mounted", text.c_str());
    return 0;
}
