// Start-up as the tests see it from outside: a program the tests link into folder trees (the
// runtime-path search starts from the running executable's folder). Modes:
//   settings ARGS...   the settings pass over ARGS with every setter call recorded (and then
//                      made), then the state it left, as "key=value" lines
//   paths NAME...      the executable's folder and the runtime-path answer for each NAME
//   cached FILE [PATH] read_cached_path of FILE, after write_cached_path of PATH when given
//   bios PATH          validate_bios_for_launch of PATH (modules allowed beside the probe)
//   discover [modules] discover_retail_bios_near, with modules considered when asked
//   host ARGS...       the settings pass over ARGS, then the boot's host side (renderer
//                      request, players and pads, window or headless, input and audio), then
//                      what it made as "state key=value" lines
//   launch ARGS...     the settings pass over ARGS, then the disc, mods and BIOS choice with
//                      its calls into other owners recorded, then the choice and the launch-
//                      timing records as "state" and "timing" lines. PROBE_NO_BIOS makes the
//                      build one without translated BIOS images; PROBE_RESET_FAILS and
//                      PROBE_COMMIT_FAILS make the session reset and the netplay commit fail
//   mount DISC         the mount test of a boot disc the drive has not mounted
//   content DISC ARGS... the settings pass over ARGS, then the required-content test of DISC
//   rematch ARGS...    the settings pass over ARGS, the disc and BIOS choice and the
//                      renderer request as a boot makes them, then the lobby rematch (the
//                      scripted launcher answering as PSX_TEST_LAUNCHER_RESULTS and
//                      PSX_TEST_LAUNCHER_SETTINGS say; PROBE_BREAK_SETTINGS makes
//                      settings.toml unparseable first), then its result and the live
//                      settings as "state key=value" lines. With PROBE_SESSION_PLUGIN the
//                      plugin "probe.session" exists (a package of the mods folder selects
//                      it): its first activation sets what a plugin may own for a session,
//                      later ones nothing; PROBE_RENDER_PASS holds a render pass open over
//                      the rematch
#include "host/diag/host_launch_timing.h"
#include "host/host_settings.h"
#include "host/present/host_frontend.h"
#include "mods/runtime/mod_registry.h"
#include "mods/runtime/mod_session.h"
#include "runtime/core/cpu/psx_clock.h"
#include "host/present/present.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_present.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/ports/sio_pad.h"
#include "host/startup/runtime_paths.h"
#include "host/host_osd.h"
#include "host/startup/startup_bios.h"
#include "host/startup/startup_boot.h"
#include "host/startup/startup_launch.h"
#include "runtime/snapshot/savestate.h"
#include "host/startup/startup_phases.h"
#include "host/startup/startup_setters.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/irq/psx_idle_skip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>

namespace {

enum {
#define PROBE_INDEX(member, function) k_##member,
    STARTUP_SETTERS(PROBE_INDEX)
#undef PROBE_INDEX
};
const char* const k_names[] = {
#define PROBE_NAME(member, function) #member,
    STARTUP_SETTERS(PROBE_NAME)
#undef PROBE_NAME
};

template <typename T> void append(std::string& line, const T& v)
{
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        line += std::string(" \"") + (v ? v : "") + "\"";
    } else if constexpr (std::is_same_v<D, std::string>) {
        line += " \"" + v + "\"";
    } else if constexpr (std::is_same_v<D, std::filesystem::path>) {
        line += " \"" + v.string() + "\"";
    } else if constexpr (std::is_same_v<D, const char* const*>) {
        line += v ? std::string(" \"") + v[0] + "\"..." : " 0";
    } else if constexpr (std::is_floating_point_v<D>) {
        char b[32];
        std::snprintf(b, sizeof b, " %g", double(v));
        line += b;
    } else if constexpr (std::is_pointer_v<D> && std::is_function_v<std::remove_pointer_t<D>>) {
        line += v ? " fn" : " 0";
    } else if constexpr (std::is_pointer_v<D> && std::is_arithmetic_v<std::remove_cv_t<std::remove_pointer_t<D>>>) {
        // Lists arrive as a pointer and a count; the first value is enough to tell them apart.
        line += v ? " [" + std::to_string(+*v) + "...]" : " 0";
    } else if constexpr (std::is_pointer_v<D>) {
        line += v ? " p" : " 0";
    } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
        line += " " + std::to_string(+v);
    }
}

template <int I, auto M, typename F> struct Recorder;
template <int I, auto M, typename R, typename... A> struct Recorder<I, M, R (*)(A...)> {
    static R fn(A... a)
    {
        std::string line = std::string("call ") + k_names[I];
        (append(line, a), ...);
        std::printf("%s\n", line.c_str());
        return (k_startup_setters.*M)(a...);
    }
};

const StartupSetters k_recording = {
#define PROBE_RECORDER(member, function) &Recorder<k_##member, &StartupSetters::member, decltype(&function)>::fn,
    STARTUP_SETTERS(PROBE_RECORDER)
#undef PROBE_RECORDER
};

// The launch's calls into other owners recorded (and then made); the two failures a launch
// cannot provoke answered when asked.
const StartupSetters* launch_recorders()
{
    static StartupSetters table = k_startup_setters;
    table.netplay_commit_mods = k_recording.netplay_commit_mods;
    table.mod_runtime_commit = k_recording.mod_runtime_commit;
    table.reset_mod_owned_state = k_recording.reset_mod_owned_state;
    table.plat_sdl_quit_all = k_recording.plat_sdl_quit_all;
    table.text_xlate_set_language = k_recording.text_xlate_set_language;
    if (std::getenv("PROBE_RESET_FAILS"))
        table.reset_mod_owned_state = [](int* pad_mode, bool netplay) {
            std::printf("call reset_mod_owned_state [%d...] %d\n", pad_mode[0], netplay);
            return false;
        };
    if (std::getenv("PROBE_COMMIT_FAILS"))
        table.netplay_commit_mods = [](const std::filesystem::path& disc, std::string* error) {
            std::printf("call netplay_commit_mods \"%s\" p\n", disc.c_str());
            *error = "probe refusal";
            return false;
        };
    return &table;
}

void put(const char* key, const std::string& v) { std::printf("state %s=%s\n", key, v.c_str()); }
void put(const char* key, long long v) { std::printf("state %s=%lld\n", key, v); }
void put_double(const char* key, double v) { std::printf("state %s=%g\n", key, v); }

void print_state(const StartupState& st)
{
    put("game_config", st.game_config);
    put("game_name", st.game_name);
    put("game_id", st.game_id);
    put("players", st.players);
    put("roster", (long long)st.roster.size());
    put("disc_path", st.disc_path.string());
    put("disc_index", st.disc_index);
    put("writable_dir", st.writable_dir.string());
    put("card1", st.card_path[0].string());
    put("bios_arg", st.bios_arg);
    put("bios_explicit", st.bios_explicit);
    put("window_title", st.window_title);
    put("language", st.language);
    put("pad_mode", st.pad_mode[0] * 10 + st.pad_mode[1]);
    put("deadzone0", st.deadzone[0]);
    put("global_deadzone", st.global_deadzone);
    put("multitap", st.multitap);
    put("multitap_analog", st.multitap_analog);
    put("fast_boot", st.fast_boot);
    put("bios_hle", st.bios_hle);
    put("overlay_worker", st.overlay_worker_enabled);
    put_double("audio_buffer_ms", st.audio_buffer_ms);
    put("skip_launcher", st.skip_launcher);
    put("settings_unreadable", st.settings_unreadable);
    put("headless", g_headless);
    put("launcher_suppressed", st.launcher_suppressed);
    put("renderer", g_video_renderer);
    put("scale", g_video_scale);
    put("internal_res", g_video_internal_res);
    put("win_w", g_video_win_w);
    put_double("fov_scale", g_fov_scale);
    put("idle_skip", g_idle_skip_enabled);
    put("idle_skip_active", psx_idle_skip_is_enabled());
    put("vsync", g_video_vsync);
    put("low_latency_input", g_low_latency_input);
    put("frame_interpolation", g_frame_interpolation);
    put("frame_interpolation_fps", g_frame_interpolation_fps);
    put("aspect", g_video_aspect_num * 100 + g_video_aspect_den);
    put("hotkey_rewind", g_hotkey_pad_rewind);
    put("hotkey_menu", g_hotkey_pad_save_state_menu);
    put("hotkey_ff", g_hotkey_pad_fast_forward);
    put("hotkey_ff_toggle", g_hotkey_pad_fast_forward_toggle);
    put("offline_pads", g_offline_pad_count);
    put("force_digital", g_force_digital_pads);
    put("audio_freq", g_audio_freq);
    put("overlay_floor", (long long)g_overlay_region_floor);
    put("text_image_lo", (long long)g_text_image_lo);
}

// A profile as text: each control's sources, "kind:index" joined by "+", controls by ",".
std::string profile_text(const PsxControllerProfile& profile)
{
    std::string out;
    for (const PsxButtonMap& control : profile) {
        if (!out.empty())
            out += ",";
        out += control.name;
        out += "=";
        for (size_t i = 0; i < control.sources.size(); i++)
            out += (i ? "+" : "") + std::to_string(control.sources[i].kind) + ":" +
                   std::to_string(control.sources[i].index);
    }
    return out;
}

void print_host_state(const StartupState& st)
{
    int w = 0, h = 0;
    if (sdl_window)
        plat_sdl_window_pixel_size(sdl_window, &w, &h);
    put("window", std::to_string(w) + "x" + std::to_string(h));
    put("shown", plat_sdl_window_shown(sdl_window));
    put("hidden_gl_window", s_headless_gl_window != nullptr);
    put("sdl_renderer", sdl_renderer != nullptr);
    put("gl_active", g_gl_active);
    put("vk_active", g_vk_active);
    put("backend", gr_backend());
    put("scale", g_video_scale);
    put("requested_scale", g_video_requested_scale);
    put("ss_milli", g_video_ss_milli);
    put("logical_w", g_logical_w);
    put("controller_deadzone", controller_deadzone);
    put("players", g_players[0].kind * 10 + g_players[1].kind);
    put("player_device1", g_players[1].guid);
    put("pads", sio_get_pad_connected(0) * 10 + sio_get_pad_connected(1));
    put("map", profile_text(controller_map));
    put("device_maps", (long long)controller_maps_by_guid.size());
    for (const auto& entry : controller_maps_by_guid)
        put(("map." + entry.first).c_str(), profile_text(entry.second));
    (void)st;
}

int s_session_activations;
void activate_session_plugin(void)
{
    if (s_session_activations++ > 0)
        return;
    psx_mod_set_native_vblank_rate(120);
    psx_mod_set_frame_interpolation(144);
    psx_mod_set_auto_skip_fmv(1);
    psx_mod_set_bezel_artwork("frame.png");
    psx_mod_set_disc_speed(0, 16);
    psx_mod_set_load_acceleration(8, 3);
    psx_mod_set_adaptive_display_aspect(21, 9);
}

void print_rematch_state(const StartupState& st, int again)
{
    put("again", again);
    put("activations", s_session_activations);
    put_double("frame_period", g_guest_frame_period_ms);
    put("interpolation", g_frame_interpolation * 10000 + g_frame_interpolation_fps);
    put("auto_skip_fmv", g_auto_skip_fmv);
    put("bezel", g_bezel_path);
    put("mod_disc", std::to_string(g_mod_disc_speed_divisor) + "/" + std::to_string(g_mod_disc_instant_rate));
    put("mod_loads", std::to_string(g_mod_load_wall_multiplier) + "/" + std::to_string(g_mod_load_release_frames));
    put("adaptive", g_ws_adaptive_view);
    put("exit_status", st.exit_status);
    put("from_lobby", g_netplay_from_lobby);
    put("renderer", g_video_renderer);
    put("scale", g_video_scale);
    put("internal_res", g_video_internal_res);
    put("win_w", g_video_win_w);
    put("fullscreen", g_fullscreen);
    put("aspect", g_video_aspect_num * 100 + g_video_aspect_den);
    put("vsync", g_video_vsync);
    put("fmv_filter", g_video_fmv_filter);
    put("texfilter", g_video_texfilter);
    put("volume", host_volume_get());
    put("audio_freq", g_audio_freq);
    put("hotkey_rewind", g_hotkey_pad_rewind);
    put("hotkey_menu", g_hotkey_pad_save_state_menu);
    put("hotkey_ff", g_hotkey_pad_fast_forward);
    put("hotkey_ff_toggle", g_hotkey_pad_fast_forward_toggle);
    put("rewind", g_rewind_enabled);
    put("rewind_depth", g_rewind_depth);
    put("rewind_interval", g_rewind_interval);
    RewindInfo rw {};
    psx_rewind_info(&rw);
    put("rewind_info", std::to_string(rw.depth) + "/" + std::to_string(rw.interval));
    put("multitap_analog", st.multitap_analog * 10 + sio_get_multitap_analog());
    put("deadzone0", st.deadzone[0]);
    put("global_deadzone", st.global_deadzone);
    put("pad_device0", st.pad_device[0]);
    put("card2", st.card_path[1].string());
    put("bios_path", st.bios_path.string());
    put("boot_disc", st.boot_disc);
    put("disc_index", st.disc_index);
    put("offline_pads", g_offline_pad_count);
    put("settings_chose_renderer", st.settings_chose_renderer);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "settings") {
        // PROBE_NO_BUILD_WAIT stands in for a game build that selects no idle-wait family.
        static StartupSetters recording = k_recording;
        if (std::getenv("PROBE_NO_BUILD_WAIT"))
            recording.psx_build_idle_wait_configure = [] {
                std::printf("call psx_build_idle_wait_configure\n");
                return -1;
            };
        g_startup_setters = &recording;
        StartupState st;
        // The pass reads argv as main gets it: the program, then the options.
        argv[1] = argv[0];
        const int ok = startup_settings_pass(st, argc - 1, argv + 1) && startup_overlay_join(st);
        print_state(st);
        std::fflush(stdout);
        return ok ? 0 : st.exit_status;
    }
    if (mode == "host") {
        StartupState st;
        argv[1] = argv[0];
        int ok = startup_settings_pass(st, argc - 1, argv + 1) && startup_overlay_join(st);
        ok = ok && startup_renderer_request(st);
        if (ok)
            startup_players_and_pads(st);
        ok = ok && startup_host_side(st, argv[0]);
        print_host_state(st);
        std::fflush(stdout);
        return ok ? 0 : st.exit_status;
    }
    if (mode == "rematch") {
        if (std::getenv("PROBE_SESSION_PLUGIN"))
            CorvaneV4::mod_register_activation_plugin("probe.session", activate_session_plugin);
        StartupState st;
        argv[1] = argv[0];
        int ok = startup_settings_pass(st, argc - 1, argv + 1) && startup_overlay_join(st);
        ok = ok && startup_disc_mods_bios(st, argv[0]) && startup_renderer_request(st);
        if (!ok)
            return st.exit_status ? st.exit_status : 1;
        if (std::getenv("PROBE_BREAK_SETTINGS")) {
            std::FILE* f = std::fopen((exe_dir_from_argv(argv[0]) / "settings.toml").c_str(), "w");
            std::fputs("[video\nrenderer = \n", f);
            std::fclose(f);
        }
        if (std::getenv("PROBE_RENDER_PASS"))
            g_psx_render_pass_active = 1;
        const int again = startup_lobby_rematch(st, argv[0]);
        print_rematch_state(st, again);
        std::fflush(stdout);
        return again ? 0 : st.exit_status;
    }
    if (mode == "launch") {
        g_startup_setters = launch_recorders();
        if (std::getenv("PROBE_NO_BIOS"))
            psx_bios_registry_count = 0;
        StartupState st;
        argv[1] = argv[0];
        const int ok = startup_settings_pass(st, argc - 1, argv + 1) && startup_overlay_join(st) &&
                       startup_disc_mods_bios(st, argv[0]);
        put("disc_path", st.disc_path.string());
        put("bios_path", st.bios_path.string());
        put("boot_disc", st.boot_disc);
        put("renderer", g_video_renderer);
        put("window_title", st.window_title);
        put("writable_dir", st.writable_dir.string());
        put("cards", st.card_path[0].string() + "|" + st.card_path[1].string());
        put("exit_status", st.exit_status);
        HostLaunchTimingRecord records[16];
        const int n = host_launch_timing_snapshot(records, 16, nullptr, nullptr);
        for (int i = 0; i < n; i++)
            std::printf("timing %s %s/%s ok=%u\n", host_launch_timing_stage_name(records[i].stage),
                        records[i].package, records[i].feature, records[i].ok);
        std::fflush(stdout);
        return ok ? 0 : st.exit_status;
    }
    if (mode == "mount" && argc >= 3) {
        g_headless = true;
        StartupState st;
        st.boot_disc = argv[2];
        return startup_mount_test(st) ? 0 : 1;
    }
    if (mode == "content" && argc >= 3) {
        StartupState st;
        const std::string disc = argv[2];
        argv[2] = argv[0];
        if (!startup_settings_pass(st, argc - 2, argv + 2) || !startup_overlay_join(st))
            return 2;
        st.disc_path = disc;
        return startup_required_content(st) ? 0 : 1;
    }
    if (mode == "paths") {
        std::printf("exe_dir=%s\n", exe_dir_from_argv(argv[0]).c_str());
        for (int i = 2; i < argc; i++)
            std::printf("found %s=%s\n", argv[i], resolve_existing_runtime_path(argv[i], argv[0]).c_str());
        return 0;
    }
    if (mode == "cached" && argc >= 3) {
        if (argc >= 4)
            write_cached_path(argv[0], argv[2], argv[3]);
        std::printf("cached=%s\n", read_cached_path(argv[0], argv[2]).c_str());
        return 0;
    }
    if (mode == "bios" && argc >= 3) {
        s_bios_exe_dir = exe_dir_from_argv(argv[0]).string();
        const bool ok = validate_bios_for_launch(argv[2]);
        std::printf("valid=%d\n", ok);
        return ok ? 0 : 1;
    }
    if (mode == "discover") {
        if (argc >= 3 && std::strcmp(argv[2], "modules") == 0)
            s_bios_exe_dir = exe_dir_from_argv(argv[0]).string();
        std::printf("found=%s\n", discover_retail_bios_near(argv[0]).c_str());
        return 0;
    }
    return 2;
}
