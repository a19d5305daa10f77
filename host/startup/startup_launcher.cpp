// The launcher at start-up: whether it is shown, SDL started for it, the chosen settings
// seeded and packed into its settings record with the game information, a netplay hand-off
// query answered instead of a window, the window run, and its answer read back, applied to
// the live settings, remembered in "bios.cfg" and "disc.cfg" and saved to settings.toml.
// Main thread, while the overlay worker may still run (it touches none of this).
#include "host/host_osd.h"
#include "host/host_settings.h"
#include "host/startup/launcher_bridge.h"
#include "host/startup/launcher_loss_save.h"
#include "host/startup/launcher_settings.h"
#include "host/startup/runtime_paths.h"
#include "host/startup/startup_bios.h"
#include "host/startup/startup_boot.h"
#include "host/startup/startup_disc.h"
#include "host/startup/startup_handoff.h"
#include "host/startup/startup_phases.h"
#include "launcher/core/launcher.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan.h"
#include "platform/plat_env.h"
#include "platform/sdl/plat_sdl.h"
#include "runtime/media/cdrom/cdrom_turbo.h"
#include "runtime/config/user_settings.h"
#include "runtime/ports/sio_pad.h"

#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using CorvaneV4::UserSettings;

// Runs the launcher before boot and turns its answer into the live state the rest of start-up
// reads. startup_launcher seeds a UserSettings value from StartupState, packs it into a C record
// for the window and reads the record back into that same value. On a start, the apply functions
// copy the value into StartupState and the g_ globals; on a close, the process ends instead. A
// netplay start first passes through match_launch, which can replace settings for the match or
// stop the launch. Returning 1 continues start-up and 0 ends it.
std::string g_lnch_netplay_game_name;

namespace {

// The shipped BIOS as start-up names it (its file name has this case).
constexpr const char* k_shipped_bios_arg = "bios/OpenBIOS.BIN";

// A configured BIOS as the launcher shows it: canonical when it names an existing entry,
// else none.
fs::path existing_bios(const std::string& text, const char* argv0)
{
    // The existence test uses the resolved path, while the result is built from the original text,
    // so a stale or mistyped entry becomes an empty path and counts as no BIOS.
    const fs::path resolved = resolve_bios_path(text.c_str(), argv0);
    std::error_code ec;
    return resolved.empty() || !fs::exists(resolved, ec) ? fs::path() : launcher_bios_path(text, argv0);
}

// Picks the BIOS the launcher starts with. When the BIOS step is offered, a command-line BIOS wins
// over the one remembered in bios.cfg; without the step neither is looked at, and a path already
// in u is kept.
void seed_bios(const StartupState& st, bool offered, const char* argv0, UserSettings& u)
{
    std::string text;
    if (offered && st.bios_explicit && !st.bios_arg.empty())
        text = st.bios_arg;
    else if (offered)
        text = read_cached_path(argv0, "bios.cfg").string();
    // A text that names no existing BIOS clears the path, but an empty text leaves the path that
    // was already seeded.
    if (!text.empty())
        u.bios_path = existing_bios(text, argv0);
    u.has_bios_path = !u.bios_path.empty();
    std::error_code ec;
    // The search below is for a first run only: a bios.cfg that exists, even one naming nothing
    // usable, stops it, so a retail BIOS is not adopted over an earlier choice.
    if (!offered || u.has_bios_path || fs::exists(sidecar_cfg_path(argv0, "bios.cfg"), ec))
        return;
    const fs::path retail = discover_retail_bios_near(argv0);
    if (retail.empty())
        return;
    u.bios_path = retail;
    u.has_bios_path = true;
    // Remembered at once, before the window opens, so the next start reads it from bios.cfg and
    // does not search again.
    write_cached_path(argv0, "bios.cfg", retail);
    std::fprintf(stderr, "corvane: setup adopted retail BIOS %s\n", retail.c_str());
}

// The end of the process from inside the launcher phase: the worker joined, SDL shut down.
int end_here(StartupState& st, int status)
{
    // The worker must be joined before the process winds down, since destroying a joinable
    // std::thread terminates the program. startup_overlay_join then finds nothing left to join.
    if (st.overlay_worker.joinable())
        st.overlay_worker.join();
    plat_sdl_quit_all();
    st.exit_status = status;
    // Marks a wanted exit. Without it startup_main would turn a status of 0 into 1, because a
    // phase returning 0 otherwise means failure.
    st.exit_now = true;
    return 0;
}

// Taking the array by reference fixes the size at 64 at compile time. The precision of 63 cuts
// longer text and leaves room for the terminator; src must not be null.
void copy_address(char (&dst)[64], const char* src)
{
    std::snprintf(dst, sizeof dst, "%.63s", src);
}

} // namespace

// Translates the launcher's launch record into st.netplay. Fields that depend on a seat plan get
// -1 when the record carries no valid plan.
void startup_netplay_from_launch(StartupState& st, const SkiffLauncherCNetplayLaunch& l)
{
    PsxNetplayConfig& c = st.netplay;
    c.enabled = 1;
    c.local_slot = l.local_slot;
    c.spectator = l.spectator != 0;
    c.relay_slot = l.spectator_relay_slot;
    c.host_spectates = l.host_spectates != 0;
    c.port_map_valid = l.plan_valid != 0;
    for (int i = 0; i < 8; i++)
        c.port_of_slot[i] = c.port_map_valid ? l.wire_seat[i] : -1;
    c.seat_plan_word = c.port_map_valid ? l.local_index : -1;
    // The first count above 1 wins: seats, then players, then the game's own player count if it is
    // at least 3, else 2.
    const int wanted = l.seat_count > 1 ? l.seat_count : l.player_count > 1 ? l.player_count : st.players >= 3 ? st.players : 2;
    // Slot 0 is treated as slot 1, so the count below is at least 2 and includes the local slot.
    // With local_slot 0 and seat_count 3, wanted is 3 and slots is 3, which the cap cuts to 2
    // unless the host spectates.
    const int local = l.local_slot < 1 ? 1 : l.local_slot;
    int slots = local + 1 > wanted ? local + 1 : wanted;
    // A spectating host takes a slot without playing, so that match may have three slots instead
    // of two.
    const int cap = l.host_spectates ? 3 : 2;
    c.slot_count = slots > cap ? cap : slots;
    slots = c.slot_count;
    // The seat count is used uncapped here, so player_count can differ from slot_count; without
    // seats it falls back to the capped slots.
    c.player_count = l.seat_count > 0 ? l.seat_count : slots;
    c.occupied_mask = u32(l.wire_mask);
    c.input_player = l.local_index;
    c.input_delay = l.input_delay;
    c.prediction = l.input_prediction;
    c.force_input_relay = l.force_input_relay != 0;
    c.host_relay = l.relay_via_host != 0;
    c.host_relay_ice = ae_np_launch_is_ice_hub(&l);
    c.force_turn = l.force_turn != 0;
    c.mode = l.rollback ? PSX_NET_MODE_ROLLBACK : PSX_NET_MODE_DELAY_SYNC;
    c.guest_memcard = l.guest_memcard_active != 0;
    c.session_id = l.session_id;
    copy_address(c.bind, l.bind_address);
    copy_address(c.peer, l.peer_address);
    // A LAN host learns its guest's port from the first datagram: only from the address the
    // room seated that guest at.
    std::snprintf(c.expect_peers, sizeof c.expect_peers, "%s",
                  !c.peer[0] && ae_np_lan_mode() ? ae_np_lan_match_guests() : "");
    g_netplay_from_lobby = psx_lobby_handoff_active() ? 0 : 1;
    std::printf("corvane: launcher netplay slot=%d slots=%d mask=0x%x bind=%s peer=%s session=%u\n", c.local_slot,
                c.slot_count, c.occupied_mask, c.bind, c.peer, c.session_id);
    std::fflush(stdout);
}

namespace {

// The match's capabilities and BIOS: 0 when the launch must stop (no validated retail dump
// for a match that needs one), else 1 with *match_bios set for a match-only BIOS.
int match_launch(StartupState& st, UserSettings& u, const char* argv0, bool* match_bios, fs::path* match_path)
{
    // Match capabilities overwrite the player's choices in u. Without a filled record (v is 0) the
    // choices stay as read back.
    const PsxLobbyMatchCaps* caps = psx_lobby_match_caps();
    if (caps && caps->v) {
        // A run forced to digital pads keeps analog multitap off even when the match asks for it.
        u.multitap_analog = caps->multitap_analog && !g_force_digital_pads;
        sio_set_multitap_analog(u.multitap_analog);
        // A zero numerator or denominator means the match sets none, and the player's value stays.
        if (caps->aspect_num)
            u.aspect_num = int(caps->aspect_num);
        if (caps->aspect_den)
            u.aspect_den = int(caps->aspect_den);
        // strnlen bounds the read, because a language text may fill its array without a
        // terminator.
        if (caps->language[0])
            u.language = std::string(caps->language, strnlen(caps->language, sizeof caps->language));
        if (caps->session_bios[0])
            ae_np_set_session_bios_token(caps->session_bios, caps->session_bios_crc);
    }
    // No session BIOS was agreed, so apply_bios goes by the player's own preference.
    if (!g_lnch_session_bios[0])
        return 1;
    const char* name = nullptr;
    // An unresolved session BIOS also leaves match_bios false. A successful result may still have
    // an empty path, which stands for the shipped image.
    if (!resolve_match_session_bios_path(g_lnch_session_bios_crc, u.has_bios_path ? u.bios_path : fs::path(), nullptr,
                                         argv0, *match_path, &name))
        return 1;
    // The shipped image cannot replace this retail BIOS: peers running different BIOS code would
    // drift apart, so the launch stops here.
    if (std::string(g_lnch_session_bios) == "scph1001" && match_path->empty()) {
        std::fprintf(stderr,
                     "corvane: session BIOS scph1001 (crc %08x) required but no validated dump found — aborting launch "
                     "(mixed BIOS images would desync)\n",
                     g_lnch_session_bios_crc);
        return 0;
    }
    *match_bios = true;
    if (!match_path->empty())
        std::printf("corvane: netplay session BIOS = %s (%s; match only; preference unchanged)\n", name ? name : "retail",
                    match_path->c_str());
    else
        std::printf("corvane: netplay session BIOS = OpenBIOS (match only; preference unchanged)\n");
    return 1;
}

// setting0 and scale0 are the internal resolution and scale from before the window ran, needed
// beside the new choice in u.
void apply_video(UserSettings& u, int setting0, int scale0)
{
    g_video_renderer = u.renderer;
    launcher_adopt_internal_resolution(u, setting0, scale0);
    launcher_apply_video_switches(u);
}

// Copies the chosen values into the live globals. A setting whose has_ flag is clear gets its
// default, so nothing from an earlier source lingers.
void apply_session(StartupState& st, const UserSettings& u)
{
    // Both start switched off; a plugin that selects load acceleration turns turbo loads on later,
    // at session start.
    g_auto_skip_fmv = 0;
    g_turbo_loads_enabled = 0;
    st.fast_boot = u.fast_boot;
    st.bios_hle = u.bios_hle;
    g_fullscreen = u.has_fullscreen ? u.fullscreen : 0;
    g_frame_interpolation = u.has_frame_interpolation && u.frame_interpolation;
    g_frame_interpolation_fps = u.frame_interpolation_fps;
    g_video_aspect_num = u.aspect_num;
    g_video_aspect_den = u.aspect_den;
    g_audio_freq = u.frequency;
    g_audio_spu_hq = u.has_spu_hq && u.spu_hq;
    g_rewind_enabled = u.has_rewind && u.rewind;
    // Depth and interval must also be positive: a stored depth of 0 gives 50, and a stored
    // interval of 0 gives 15.
    g_rewind_depth = u.has_rewind_depth && u.rewind_depth > 0 ? u.rewind_depth : 50;
    g_rewind_interval = u.has_rewind_interval && u.rewind_interval > 0 ? u.rewind_interval : 15;
    // The pad hotkeys test just the flag, so a stored 0 is kept and not replaced by the default.
    g_hotkey_pad_rewind = u.has_rewind_pad ? u.rewind_pad : HOST_HOTKEY_PAD_REWIND_DEFAULT;
    g_hotkey_pad_save_state_menu = u.has_save_state_menu_pad ? u.save_state_menu_pad : HOST_HOTKEY_PAD_SAVE_STATE_MENU_DEFAULT;
    g_hotkey_pad_fast_forward = u.has_fast_forward_pad ? u.fast_forward_pad : HOST_HOTKEY_PAD_FAST_FORWARD_DEFAULT;
    g_hotkey_pad_fast_forward_toggle =
        u.has_fast_forward_toggle_pad ? u.fast_forward_toggle_pad : HOST_HOTKEY_PAD_FAST_FORWARD_TOGGLE_DEFAULT;
}

// Handles the lasting preference first and the match BIOS second. Only the preference reaches
// bios.cfg, so a match does not change what the next start offers.
void apply_bios(StartupState& st, const UserSettings& u, const char* argv0, bool match_bios, const fs::path& match_path)
{
    if (u.has_bios_path) {
        st.bios_arg = u.bios_path.string();
        st.bios_explicit = true;
        write_cached_path(argv0, "bios.cfg", u.bios_path);
    } else {
        write_cached_path(argv0, "bios.cfg", fs::path());
        st.bios_arg = k_shipped_bios_arg;
        st.bios_explicit = false;
    }
    // Overrides st alone, after the preference was written. It is marked explicit even for the
    // shipped image, since the match prescribes it.
    if (match_bios) {
        st.bios_arg = match_path.empty() ? std::string(k_shipped_bios_arg) : match_path.string();
        st.bios_explicit = true;
    }
}

void apply_devices(StartupState& st, const UserSettings& u, const LauncherReadBack& back, const char* argv0)
{
    // Without a chosen disc, st.disc_path and disc.cfg stay as they were.
    if (u.has_disc_path) {
        st.disc_path = normalize_disc_path_for_launch(u.disc_path);
        write_cached_path(argv0, "disc.cfg", st.disc_path);
    }
    launcher_apply_cards_and_pads(st, u, back, argv0);
    g_video_win_w = u.window_width;
}

void read_back_multitap(StartupState& st, const UserSettings& u)
{
    st.multitap = u.multitap;
    // Offline play counts at most two pads, even for a game with more players: 4 players give 2,
    // and 1 player gives 1.
    g_offline_pad_count = st.players >= 2 ? 2 : 1;
    st.multitap_analog = u.multitap_analog;
    g_lnch_multitap_analog = u.multitap_analog;
    sio_set_multitap_analog(u.multitap_analog);
    // A run forced to digital pads does not write to the game's configuration, so the forced mode
    // leaves the stored value alone.
    if (!st.game_config.empty() && !g_force_digital_pads)
        CorvaneV4::upsert_game_toml_controller_bool(st.game_config, "multitap_analog", u.multitap_analog);
}

} // namespace

// Its texts and the disc set keep process lifetime: the launcher holds on to them.
void launcher_game_info(const StartupState& st, const char* argv0, int open_netplay_page, SkiffLauncherCGameInfo* info)
{
    // The record holds raw pointers into these statics. Each call refills them, so a record from
    // an earlier call must not be used afterwards.
    static std::string title, region;
    static std::vector<std::string> language_texts, disc_texts;
    static std::vector<const char*> language_labels;
    static std::vector<SkiffLauncherCDisc> discs;
    ae_skf_set_sidecar_paths(argv0);
    g_lnch_argv0 = argv0;
    title = st.game_name;
    region = !st.region.empty() ? st.region : region_label_from_serial(st.game_id);
    language_texts.clear();
    language_labels.clear();
    for (const auto& option : st.languages)
        language_texts.push_back(option.label);
    // Pointers are taken only once every text is in place, because a growing vector moves its
    // strings and would leave earlier pointers dangling. The disc texts below follow the same
    // order.
    for (const std::string& label : language_texts)
        language_labels.push_back(label.c_str());
    *info = SkiffLauncherCGameInfo{};
    ae_fill_psx_launcher_game_info(info, title.empty() ? nullptr : title.c_str(),
                                   region.empty() ? nullptr : region.c_str(), st.players, st.offer_vulkan,
                                   st.lock_mode, st.lock_device, st.locked_pad_mode[0],
                                   language_labels.empty() ? nullptr : language_labels.data(),
                                   int(language_labels.size()), open_netplay_page);
    disc_texts.clear();
    discs.clear();
    // A roster with fewer than two entries is no disc set, and the list stays empty.
    if (st.roster.size() >= 2) {
        for (const fs::path& entry : st.roster)
            disc_texts.push_back(normalize_disc_path_for_launch(entry).string());
        // Disc numbers start at 1, so roster entry 0 is disc 1.
        for (size_t i = 0; i < disc_texts.size(); i++)
            discs.push_back(SkiffLauncherCDisc{int32_t(i + 1), nullptr, disc_texts[i].c_str()});
        info->discs = discs.data();
        info->disc_count = int32_t(discs.size());
    }
    g_lnch_expected_serial = st.game_id;
    g_lnch_expected_crc = st.disc_crc;
    g_lnch_has_crc = st.has_disc_crc;
}


// A forced launcher beats each reason to skip it, including PSX_NO_LAUNCHER.
bool startup_launcher_wanted(const StartupState& st)
{
    return st.launcher_forced || !(st.launcher_suppressed || st.skip_launcher || plat_env_get("PSX_NO_LAUNCHER"));
}

// Returns 1 to go on, with or without an answer from the window, and 0 after end_here has set the
// exit status.
int startup_launcher(StartupState& st, const char* argv0)
{
    if (!startup_launcher_wanted(st)) {
        st.launcher_forced = st.launcher_suppressed = false;
        return 1;
    }
    launcher_boot_timing_mark("host:before_sdl_init");
    // A launcher on SDL's offscreen driver (no display) would wait for a player who cannot
    // see it: that is SDL not started, and the window phase says why.
    const bool started = plat_sdl_init_launcher();
    if (!started || plat_sdl_video_unseen()) {
        // SDL that came up on an unseen driver is shut down again, so the later window phase
        // starts from a clean state.
        if (started)
            plat_sdl_quit_all();
        st.launcher_forced = st.launcher_suppressed = false;
        return 1;
    }
    launcher_boot_timing_mark("host:after_sdl_init");
    skiff_launcher_set_preserve_sdl(1);
    const bool bios_offered = launcher_bios_step_offered(argv0);

    // A command-line disc replaces the current one only if it exists; otherwise st.disc_path is
    // kept.
    if (st.disc_arg && *st.disc_arg) {
        const fs::path disc = normalize_disc_path_for_launch(st.disc_arg);
        std::error_code ec;
        if (fs::exists(disc, ec))
            st.disc_path = disc;
    }
    // The order matters: seed_bios works on the seeded settings, and the record is filled after
    // both so that the window shows an adopted BIOS.
    UserSettings chosen = launcher_seed_settings(st, g_render_thread, g_present_thread, g_frame_generation);
    seed_bios(st, bios_offered, argv0, chosen);
    const std::string disc_text = st.disc_path.string();
    const std::string title = (st.game_name.empty() ? std::string("PSX") : st.game_name) + " - Launcher";
    SkiffLauncherCSettings rec;
    launcher_settings_fill(chosen, st, &rec);
    SkiffLauncherCGameInfo info;
    launcher_game_info(st, argv0, 0, &info);
    launcher_boot_timing_mark("host:setup_checks_done");
    g_lnch_netplay_game_name = st.game_name.empty() ? "PSX" : st.game_name;
    g_offline_pad_count = st.players >= 2 ? 2 : 1;
    psx_lobby_set_max_slots(st.players);

    // A query is answered from the same filled record the window would get, then the process ends
    // without opening one.
    if (st.netplay_query)
        return end_here(st, handoff_query_file(st.netplay_query, rec, disc_text));

    // Read before the window runs and before anything is applied, so apply_video can compare old
    // with new.
    const int setting0 = g_video_internal_res, scale0 = g_video_scale;
    char answer[1024] = {};
    launcher_boot_timing_mark("host:before_run_window");
    // The lambda limits the guard's life to the window run; it is gone before the answer is read
    // back.
    const int result = [&] {
        const LauncherLossGuard kept(st, rec, chosen, bios_offered, argv0);
        return skiff_launcher_run_window(title.c_str(), &rec, &info, exe_dir_from_argv(argv0).c_str(),
                                         disc_text.c_str(), answer, sizeof answer);
    }();
    launcher_boot_timing_mark("host:after_run_window");
    st.launcher_forced = false;
    // Any other result counts as if no launcher had been shown: start-up goes on and the edited
    // record is dropped.
    if (result != SKIFF_LAUNCHER_PLAY && result != SKIFF_LAUNCHER_CLOSED) {
        st.launcher_suppressed = false;
        return 1;
    }

    answer[sizeof answer - 1] = 0; // the launcher's text ends within the buffer
    LauncherReadBack back;
    launcher_settings_read_back(rec, result, st, bios_offered, argv0, &chosen, &back);
    // The disc answer counts only for a start. If it is empty, the disc from the read-back
    // settings stands.
    const fs::path answered_disc = result == SKIFF_LAUNCHER_PLAY && answer[0] ? fs::path(answer) : fs::path();
    if (!answered_disc.empty()) {
        chosen.disc_path = answered_disc;
        chosen.has_disc_path = true;
    }
    host_volume_set(back.volume);
    if (back.has_vsync)
        g_video_vsync = back.vsync;
    // Runs before match_launch changes chosen, so st and game.toml receive the player's own analog
    // choice and not the match's.
    read_back_multitap(st, chosen);
    bool match_bios = false;
    fs::path match_path;
    // A refused match ends with status 1 before launcher_settings_save is reached.
    if (rec.netplay_launch.active && !match_launch(st, chosen, argv0, &match_bios, &match_path))
        return end_here(st, 1);
    if (result == SKIFF_LAUNCHER_CLOSED) {
        // Saving would overwrite a settings file this run could not read, so that file is left
        // alone here and after a start.
        if (!st.settings_unreadable)
            launcher_settings_save(st, rec, chosen, bios_offered, argv0);
        std::printf("corvane: launcher closed; exiting.\n");
        std::fflush(stdout);
        return end_here(st, 0);
    }

    if (rec.netplay_launch.active)
        startup_netplay_from_launch(st, rec.netplay_launch);
    else
        g_netplay_from_lobby = 0;
    apply_video(chosen, setting0, scale0);
    apply_session(st, chosen);
    apply_bios(st, chosen, argv0, match_bios, match_path);
    apply_devices(st, chosen, back, argv0);
    if (!st.settings_unreadable)
        launcher_settings_save(st, rec, chosen, bios_offered, argv0, answered_disc);
    return 1;
}
