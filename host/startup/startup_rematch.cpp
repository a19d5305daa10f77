// The lobby rematch: after the teardown that keeps the lobby (startup_end.cpp) the launcher
// is shown again with the live settings, its answer becomes the live settings, settings.toml,
// game.toml's multitap choice and "bios.cfg", the next match's BIOS is chosen (a lobby's
// session BIOS for that match only), the mods are recommitted for the same disc, and the boot
// loop boots it. The mod-owned state is reset (reset_mod_owned_state); what the lobby back end
// adds to a rematch comes with it (docs/ARCHITECTURE.md).
// Main thread.
#include "host/startup/startup_boot.h"

#include "host/host_osd.h"
#include "host/host_settings.h"
#include "host/startup/launcher_loss_save.h"
#include "host/startup/launcher_settings.h"
#include "host/startup/startup_launcher_script.h"
#include "host/startup/runtime_paths.h"
#include "host/startup/startup_bios.h"
#include "host/startup/startup_disc.h"
#include "host/startup/startup_launch.h"
#include "host/startup/startup_mod_session.h"
#include "host/startup/startup_phases.h"
#include "launcher/core/launcher.h"
#include "mods/runtime/mod_runtime.h"
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/np_match.h"
#include "netplay/session/netplay.h"
#include "platform/sdl/plat_sdl.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/media/cdrom/cdrom_turbo.h"
#include "runtime/ports/psx_keybinds.h"
#include "runtime/ports/sio_pad.h"
#include "runtime/snapshot/savestate.h"

#include <cstdio>

namespace fs = std::filesystem;
using CorvaneV4::UserSettings;

namespace {

constexpr const char* k_shipped_bios = "bios/OpenBIOS.BIN";

// The BIOS the launcher shows: the one remembered in "bios.cfg", none when nothing is.
void seed_remembered_bios(UserSettings& u, const char* argv0)
{
    const fs::path remembered = read_cached_path(argv0, "bios.cfg");
    if (remembered.empty())
        return;
    u.bios_path = launcher_bios_path(remembered.string(), argv0);
    u.has_bios_path = true;
}

// The lobby's leave (on a closed launcher) and disconnect, then SDL: the end of the process.
int leave_lobby(int result)
{
    if (result == 1)
        psx_lobby_leave();
    psx_lobby_disconnect();
    plat_sdl_quit_all();
    return 0;
}

// Rewind follows the record at once: depth and interval of 1 or more, and a change of the
// enabled flag starts it for the next match or stops it.
void apply_rewind(const StartupState& st, const UserSettings& u)
{
    if (u.rewind_depth >= 1)
        psx_rewind_set_depth(g_rewind_depth = u.rewind_depth);
    if (u.rewind_interval >= 1)
        psx_rewind_set_interval(g_rewind_interval = u.rewind_interval);
    if (!u.rewind == !g_rewind_enabled)
        return;
    g_rewind_enabled = u.rewind;
    psx_rewind_set_enabled(g_rewind_enabled);
    if (g_rewind_enabled)
        psx_rewind_configure(memory_get_bios_checksum(), st.load_address);
    else
        psx_rewind_shutdown();
}

// The chosen settings become the live ones for the next match.
void apply_live(StartupState& st, const UserSettings& u, const LauncherReadBack& back, const char* argv0)
{
    launcher_apply_video_switches(u);
    g_auto_skip_fmv = 0;
    g_turbo_loads_enabled = 0;
    st.fast_boot = u.fast_boot;
    st.bios_hle = u.bios_hle;
    g_fullscreen = u.fullscreen;
    g_frame_interpolation = u.frame_interpolation;
    g_frame_interpolation_fps = u.frame_interpolation_fps;
    g_video_aspect_num = u.aspect_num;
    g_video_aspect_den = u.aspect_den;
    g_audio_freq = u.frequency;
    g_audio_spu_hq = u.spu_hq;
    // The read-back already held each hotkey to the codes a pad can make.
    g_hotkey_pad_rewind = u.rewind_pad;
    g_hotkey_pad_save_state_menu = u.save_state_menu_pad;
    g_hotkey_pad_fast_forward = u.fast_forward_pad;
    g_hotkey_pad_fast_forward_toggle = u.fast_forward_toggle_pad;
    if (u.window_width >= 1)
        g_video_win_w = u.window_width;
    if (back.has_vsync)
        g_video_vsync = back.vsync;
    apply_rewind(st, u);

    launcher_apply_cards_and_pads(st, u, back, argv0);
    st.multitap = u.multitap;
    st.multitap_analog = u.multitap_analog;
    g_offline_pad_count = st.players >= 2 ? 2 : 1;
    g_lnch_multitap_analog = u.multitap_analog;
    sio_set_multitap_analog(u.multitap_analog);
}

} // namespace

int startup_rematch_bios(StartupState& st, const fs::path& preference, const char* argv0)
{
    st.bios_path = !preference.empty() ? preference : resolve_bios_path(k_shipped_bios, argv0);
    if (st.bios_path.empty())
        st.bios_path = k_shipped_bios;
    if (!st.netplay.enabled)
        return 1;
    const PsxLobbyMatchCaps* caps = psx_lobby_match_caps();
    if (caps && caps->v && caps->session_bios[0])
        ae_np_set_session_bios_token(caps->session_bios, caps->session_bios_crc);
    if (!g_lnch_session_bios[0])
        return 1;
    fs::path found;
    const char* name = nullptr;
    if (!resolve_match_session_bios_path(g_lnch_session_bios_crc, preference, nullptr, argv0, found, &name))
        return 1;
    if (!found.empty()) {
        st.bios_path = found;
        std::printf("corvane: rematch session BIOS = %s (%s; preference unchanged)\n", name ? name : "retail",
                    found.c_str());
    } else if (std::string(g_lnch_session_bios) == "scph1001") {
        std::printf("corvane: rematch session BIOS scph1001 (crc %08x) required but no validated dump — aborting\n",
                    g_lnch_session_bios_crc);
        plat_sdl_quit_all();
        st.exit_status = 1;
        return 0;
    } else {
        st.bios_path = resolve_bios_path(k_shipped_bios, argv0);
        if (st.bios_path.empty())
            st.bios_path = k_shipped_bios;
        std::printf("corvane: rematch session BIOS = OpenBIOS (preference unchanged)\n");
    }
    return 1;
}

int startup_lobby_rematch(StartupState& st, const char* argv0)
{
    teardown_game_session_keep_lobby();
    CorvaneV4::mod_runtime_end_netplay();
    ae_np_prepare_lobby_rematch();
    mod_owned_baseline_restore();
    psx_lobby_set_last_error(g_netplay_exit_reason_text.c_str());
    g_netplay_exit_reason_text.clear();

    const std::string title = (st.game_name.empty() ? std::string("PSX") : st.game_name) + " - Launcher";
    ae_np_leave_automatch_room_after_match();
    SkiffLauncherCGameInfo info;
    launcher_game_info(st, argv0, 1, &info);
    psx_lobby_set_max_slots(st.netplay.slot_count);
    // The thread and frame-generation fields show what was configured, not the switches.
    UserSettings chosen = launcher_seed_settings(st, st.configured_render_thread, st.configured_present_thread,
                                                 st.configured_frame_generation);
    seed_remembered_bios(chosen, argv0);
    SkiffLauncherCSettings rec;
    launcher_settings_fill(chosen, st, &rec);
    const int setting0 = g_video_internal_res, scale0 = g_video_scale;
    char disc[1024] = {};
    int result = 1;
    if (!startup_launcher_scripted(&rec, disc, sizeof disc, &result)) {
        skiff_launcher_set_preserve_sdl(1);
        const std::string suggested = st.disc_path.string();
        const LauncherLossGuard kept(st, rec, chosen, launcher_bios_step_offered(argv0), argv0);
        result = skiff_launcher_run_window(title.c_str(), &rec, &info, exe_dir_from_argv(argv0).c_str(),
                                           suggested.c_str(), disc, sizeof disc);
    }
    if (result != 0) {
        st.exit_status = leave_lobby(result);
        return 0;
    }

    disc[sizeof disc - 1] = 0; // the launcher's text ends within the buffer
    psx_keybinds_init(argv0);
    const bool bios_offered = launcher_bios_step_offered(argv0);
    LauncherReadBack back;
    launcher_settings_read_back(rec, 0, st, bios_offered, argv0, &chosen, &back);
    host_volume_set(back.volume);
    if (disc[0])
        st.disc_path = normalize_disc_path_for_launch(disc);
    g_netplay_from_lobby = rec.netplay_launch.active != 0;
    // Each start of the room is a match of its own (the LAN room counts its session numbers
    // up): its record gives the settings. A record without a bind address (a test's scripted
    // answer) keeps the last match's.
    if (!g_netplay_from_lobby)
        psx_netplay_config_defaults(&st.netplay);
    else if (rec.netplay_launch.bind_address[0])
        startup_netplay_from_launch(st, rec.netplay_launch);
    g_video_renderer = chosen.renderer;
    launcher_adopt_internal_resolution(chosen, setting0, scale0);
    apply_live(st, chosen, back, argv0);
    mod_owned_baseline_take_user_values();
    launcher_settings_save(st, rec, chosen, bios_offered, argv0);
    if (!st.game_config.empty() && !g_force_digital_pads)
        CorvaneV4::upsert_game_toml_controller_bool(st.game_config, "multitap_analog", chosen.multitap_analog);
    write_cached_path(argv0, "bios.cfg", chosen.has_bios_path ? chosen.bios_path : fs::path());

    if (!startup_rematch_bios(st, chosen.has_bios_path ? chosen.bios_path : fs::path(), argv0))
        return 0;
    if (std::string error; !startup_commit_mods(st, &error)) {
        std::fprintf(stderr,
                     st.netplay.enabled ? "corvane: cannot apply netplay mods for rematch: %s\n"
                                        : "corvane: cannot relaunch with selected mods: %s\n",
                     error.c_str());
        plat_sdl_quit_all();
        st.exit_status = 1;
        return 0;
    }
    // Widescreen stays mod-owned: the next match starts at 4:3 whatever the launcher chose.
    g_video_aspect_num = 4;
    g_video_aspect_den = 3;
    if (!reset_mod_owned_state(st.pad_mode, st.netplay.enabled != 0)) {
        plat_sdl_quit_all();
        st.exit_status = 1;
        return 0;
    }
    st.boot_disc = st.disc_path.empty() ? std::string() : session_disc_path(st.disc_path);
    std::printf("corvane: rematch from lobby (netplay=%d)\n", st.netplay.enabled ? 1 : 0);
    std::fflush(stdout);
    return 1;
}
