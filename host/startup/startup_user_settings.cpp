// The second half of the settings pass: settings.toml over game.toml's values, the fixed
// policies, the late environment overrides, the writable-state folder, the persistent game
// options, the mod runtime and the overlay worker's start. A settings.toml with a syntax
// error is moved aside (".bad") and the run keeps game.toml's values; one that cannot be
// read at all stays where it is and is never saved over in this run.
#include "host/host_osd.h"
#include "host/host_paths.h"
#include "host/host_settings.h"
#include "host/startup/launcher_settings.h"
#include "host/startup/runtime_paths.h"
#include "host/startup/startup_disc.h"
#include "host/startup/startup_message.h"
#include "host/startup/startup_phases.h"
#include "host/startup/startup_setters.h"
#include "launcher/core/launcher.h"
#include "runtime/config/game_options.h"
#include "runtime/config/user_settings.h"
#include "runtime/media/cdrom/cdrom_turbo.h"
#include "runtime/media/disc/disc_digest_cache.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>

namespace fs = std::filesystem;
using CorvaneV4::UserSettings;

namespace {

// Each phase works on the same StartupState and on the g_ globals, and a later write wins.
// startup_user_settings lays the file's values over what is already there, then the fixed policies
// over those, then a few environment switches over the policies. startup_writable_state has to
// follow it, because --memcard-dir replaces the folder and card paths read there, and has to
// precede startup_game_options, which builds its file path from writable_dir. The int phases
// return 1 to go on; startup_writable_state can return 0, with exit_status set to 1. The overlay
// worker is the one part that runs on its own thread.
constexpr double k_fov_scale_max = 8.0;
// The lowest frame rate apply_late_environment takes from PSX_FRAME_INTERPOLATION_FPS, apart from
// 0.
constexpr int k_interpolation_fps_min = 90;

// Shared by the settings key and PSX_GTE_FOV_SCALE so that both keep the same range: 8.0 passes,
// while 0, 8.01, infinity and NaN fail.
bool fov_scale_ok(double v) { return std::isfinite(v) && v > 0.0 && v <= k_fov_scale_max; }

// atoi reads text without a leading number as 0, so a switch set to "on" counts as off and "1" as
// on.
int env_int(const char* text) { return std::atoi(text); }

// Renaming the file frees its path, so a later save can write a new settings.toml there while the
// user's text survives in the backup.
void move_broken_settings(const fs::path& path)
{
    const fs::path backup = path.string() + ".bad";
    std::error_code ec;
    // An older backup is dropped first. The result of this call is not looked at: the rename sets
    // ec anew, so the message below depends on the rename alone.
    fs::remove(backup, ec);
    fs::rename(path, backup, ec);
    std::string text = "settings.toml has a TOML syntax error, so ALL settings in it were ignored this run "
                       "(renderer, BIOS/disc paths, everything).\n\n";
    text += ec ? "The broken file was left at:\n" + path.string() : "The broken file was preserved as:\n" + backup.string();
    text += "\n\nFix the syntax error and restore the file, or set your options again from the launcher (a fresh "
            "settings.toml will be written).";
    startup_message(PLAT_SDL_MESSAGE_WARNING, "Settings file ignored", text.c_str());
}

// A has_ flag tells a key present in the file from one left out; a key left out keeps the value an
// earlier phase or the default gave. Blocks that write the same global depend on their order.
void apply_video_overrides(StartupState& st, const UserSettings& u)
{
    if (u.has_skip_launcher)
        st.skip_launcher = u.skip_launcher;
    if (u.has_renderer) {
        g_video_renderer = u.renderer;
        // Vulkan stands only where the game offers it; otherwise request 2 becomes 1. The test
        // sits inside the has_renderer block, so it judges only a renderer named by the file.
        if (g_video_renderer == 2 && !st.offer_vulkan) {
            g_video_renderer = 1;
            std::printf("corvane: settings requested Vulkan, but this game does not offer Vulkan in the launcher; "
                        "using OpenGL.\n");
        }
    }
    // An empty name or lobby URL counts as not given and leaves the earlier value in place.
    if (u.has_player_name && !u.player_name.empty())
        st.player_name = u.player_name;
    if (u.has_lobby_url && !u.lobby_url.empty())
        g_lnch_lobby_url = u.lobby_url;
    // A supersampling factor withdraws any earlier internal-resolution request, which choose_scale
    // would otherwise prefer. The internal_resolution key must be read after this: with both keys
    // in the file it sets the request again and wins.
    if (u.has_supersampling) {
        g_video_scale = u.supersampling;
        g_video_internal_res = 0;
    }
    if (u.has_internal_resolution)
        g_video_internal_res = u.internal_resolution;
    if (u.has_dynamic_resolution)
        g_video_dynres = u.dynamic_resolution;
    if (u.has_dynamic_resolution_min)
        g_video_dynres_min = u.dynamic_resolution_min;
    if (u.has_window_width)
        g_video_win_w = u.window_width;
    if (u.has_antialiasing)
        g_video_aa = u.antialiasing;
    if (u.has_texture_filtering)
        g_video_texfilter = u.texture_filtering;
    if (u.has_fmv_filter)
        g_video_fmv_filter = u.fmv_filter;
    if (u.has_geometry_correction)
        g_video_geometry_correction = u.geometry_correction;
    if (u.has_perspective_texturing)
        g_video_perspective_texturing = u.perspective_texturing;
    if (u.has_crt_filter)
        g_video_screen = u.crt_filter;
    if (u.has_scanlines)
        g_video_scanlines = u.scanlines;
    if (u.has_scanline_strength)
        g_video_scanline_strength = float(u.scanline_strength);
    // A value out of range is reported and the earlier scale stays; it is not clamped.
    if (u.has_fov_scale) {
        if (fov_scale_ok(u.fov_scale))
            g_fov_scale = u.fov_scale;
        else
            std::fprintf(stderr, "corvane: settings.toml [video] fov_scale %g ignored (must be > 0 and <= 8)\n",
                         u.fov_scale);
    }
    // Read after the settings key, so a valid environment value wins over the file, and a bad one
    // leaves the file's value standing.
    if (const char* env = psx_switch_text("PSX_GTE_FOV_SCALE")) {
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(env, &end);
        // end == env means no number was found, and ERANGE catches values such as 1e999. errno is
        // cleared beforehand because strtod does not reset it on success.
        bool ok = end != env && errno != ERANGE && fov_scale_ok(v);
        // Only blanks may follow the number: a space, or the control characters from tab to
        // carriage return. "1.5 " is accepted and "1.5x" refused.
        for (const char* p = end; ok && *p; p++)
            ok = *p == ' ' || (*p >= '\t' && *p <= '\r');
        if (ok)
            g_fov_scale = v;
        else
            std::fprintf(stderr, "corvane: PSX_GTE_FOV_SCALE=\"%s\" ignored (must be a number > 0 and <= 8)\n", env);
    }
    if (u.has_auto_skip_fmv)
        g_auto_skip_fmv = u.auto_skip_fmv;
    if (u.has_turbo_loads && u.turbo_loads)
        std::printf("corvane: settings.toml [video] turbo_loads = true is DEPRECATED and ignored; enable the \"Fast "
                    "Loading (host pacing)\" mod instead. The stale key is dropped on the next settings save.\n");
    if (u.has_fast_boot)
        st.fast_boot = u.fast_boot;
    if (u.has_bios_hle)
        st.bios_hle = u.bios_hle;
    if (u.has_fullscreen)
        g_fullscreen = u.fullscreen;
    if (u.has_aspect_ratio) {
        g_video_aspect_num = u.aspect_num;
        g_video_aspect_den = u.aspect_den;
    }
    if (u.has_frequency)
        g_audio_freq = u.frequency;
    if (u.has_spu_hq)
        g_audio_spu_hq = u.spu_hq;
    if (u.has_volume)
        host_volume_set(u.volume);
    if (u.has_rewind)
        g_rewind_enabled = u.rewind;
    if (u.has_rewind_depth)
        g_rewind_depth = u.rewind_depth;
    if (u.has_rewind_interval)
        g_rewind_interval = u.rewind_interval;
    // Each row ties a settings key to its global and its default. host_hotkey_pad_checked gets
    // both the value and the default, so a new pad hotkey needs only a row here.
    struct Hotkey {
        bool has;
        int value;
        int* global;
        int fallback;
    } hotkeys[] = {
        {u.has_rewind_pad, u.rewind_pad, &g_hotkey_pad_rewind, HOST_HOTKEY_PAD_REWIND_DEFAULT},
        {u.has_save_state_menu_pad, u.save_state_menu_pad, &g_hotkey_pad_save_state_menu,
         HOST_HOTKEY_PAD_SAVE_STATE_MENU_DEFAULT},
        {u.has_fast_forward_pad, u.fast_forward_pad, &g_hotkey_pad_fast_forward, HOST_HOTKEY_PAD_FAST_FORWARD_DEFAULT},
        {u.has_fast_forward_toggle_pad, u.fast_forward_toggle_pad, &g_hotkey_pad_fast_forward_toggle,
         HOST_HOTKEY_PAD_FAST_FORWARD_TOGGLE_DEFAULT},
    };
    for (const Hotkey& h : hotkeys)
        if (h.has)
            *h.global = host_hotkey_pad_checked(h.value, h.fallback);
}

// Command-line choices stay in force over the file. The disc path and the 1-based disc_index are
// brought into agreement here, so the index must be settled before the path is compared with the
// roster.
void apply_paths_and_pads(StartupState& st, const UserSettings& u, const char* argv0)
{
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    // An empty bios_path is ignored, so it neither replaces bios_arg nor marks the BIOS as
    // explicitly chosen.
    if (u.has_bios_path && !st.bios_from_cmdline && !u.bios_path.empty()) {
        st.bios_arg = anchor_on_exe_dir(argv0, u.bios_path).string();
        st.bios_explicit = true;
    }
    // Unlike the BIOS path, an empty disc_path has a meaning: it clears the path set earlier. A
    // relative one is resolved against the executable's folder.
    if (u.has_disc_path && !st.disc_arg)
        st.disc_path = u.disc_path.empty() ? fs::path()
                                           : normalize_disc_path_for_launch(CorvaneV4::host_resolve(exe_dir, u.disc_path));
    // Clamped to the roster, so with three discs 0 becomes 1 and 9 becomes 3. This keeps the
    // disc_index - 1 subscript below in range.
    if (!st.roster.empty() && u.has_disc_selected) {
        const int n = int(st.roster.size());
        st.disc_index = u.disc_selected < 1 ? 1 : u.disc_selected > n ? n : u.disc_selected;
    }
    // With several discs a saved selection decides. The path already set survives only if its
    // disc_stem_key equals that of the selected entry, so a copy of the same disc kept elsewhere
    // is still used. Without a selection the path decides, and the index follows it if the roster
    // holds that disc.
    if (!st.disc_arg && st.roster.size() >= 2) {
        if (u.has_disc_selected) {
            const fs::path& entry = st.roster[size_t(st.disc_index - 1)];
            if (st.disc_path.empty() || disc_stem_key(st.disc_path) != disc_stem_key(entry))
                st.disc_path = entry;
            st.disc_path = normalize_disc_path_for_launch(st.disc_path);
        } else if (const int at = roster_index_for_disc(st.roster, st.disc_path); at >= 0) {
            // The roster position found is 0-based and disc_index is 1-based: position 1 is disc
            // 2.
            st.disc_index = at + 1;
        }
    }
    if (u.has_memcard_dir)
        st.writable_dir = anchor_on_exe_dir(argv0, u.memcard_dir);
    if (u.has_card1)
        st.card_path[0] = anchor_on_exe_dir(argv0, u.card1);
    if (u.has_card2)
        st.card_path[1] = anchor_on_exe_dir(argv0, u.card2);
    // Unlike the other keys, an absent one does not keep the earlier value: it sets the card to
    // enabled.
    st.card_enabled[0] = u.has_enable1 ? u.enable1 : true;
    st.card_enabled[1] = u.has_enable2 ? u.enable2 : true;
    if (u.has_multitap)
        st.multitap = u.multitap;
    // The value lives in three places: the state, the serial port code behind the setter, and the
    // launcher's global. They must change together, as they also do in apply_fixed_policies.
    if (u.has_multitap_analog) {
        st.multitap_analog = u.multitap_analog;
        g_startup_setters->sio_set_multitap_analog(u.multitap_analog);
        g_lnch_multitap_analog = u.multitap_analog;
    }
    launcher_apply_saved_pads(st, u);
    // Counts one or two pads whatever the number of players: 4 players give 2, and 1 or less gives
    // 1.
    g_offline_pad_count = st.players >= 2 ? 2 : 1;
    if (u.has_low_latency_input)
        g_low_latency_input = u.low_latency_input;
    if (u.has_render_thread)
        g_render_thread = u.render_thread;
    if (u.has_present_thread)
        g_present_thread = u.present_thread;
    if (u.has_frame_generation)
        g_frame_generation = u.frame_generation;
    if (u.has_vsync)
        g_video_vsync = u.vsync;
    if (u.has_frame_interpolation)
        g_frame_interpolation = u.frame_interpolation;
    if (u.has_frame_interpolation_fps)
        g_frame_interpolation_fps = u.frame_interpolation_fps;
}

// Has to run after the settings were applied, since it overrules values they may have written, and
// before apply_late_environment, whose switches may overrule it in turn.
void apply_fixed_policies(StartupState& st)
{
    // Starts from 0 so that the flag is raised only by the lock below. It needs both ports locked
    // to digital; one analog port leaves it at 0 and the multitap setting untouched.
    g_force_digital_pads = 0;
    if (st.lock_mode) {
        st.pad_mode[0] = st.locked_pad_mode[0];
        st.pad_mode[1] = st.locked_pad_mode[1];
        if (st.locked_pad_mode[0] == 2 && st.locked_pad_mode[1] == 2) {
            g_force_digital_pads = 1;
            st.multitap_analog = false;
            g_startup_setters->sio_set_multitap_analog(0);
            g_lnch_multitap_analog = 0;
        }
    }
    if (g_auto_skip_fmv) {
        std::printf("corvane: Skip FMVs is mod-owned on PSX; ignoring the legacy Settings value\n");
        g_auto_skip_fmv = 0;
    }
    if (g_turbo_loads_enabled) {
        std::printf("corvane: Turbo loads is mod-owned on PSX; ignoring the legacy value\n");
        g_turbo_loads_enabled = 0;
    }
    // Clears only what came before. PSX_FRAME_INTERPOLATION and its FPS switch are read afterwards
    // and can still turn interpolation on.
    if (g_frame_interpolation || g_frame_interpolation_fps) {
        std::printf("corvane: Frame interpolation is mod-owned for this title; ignoring the legacy Settings value\n");
        g_frame_interpolation = 0;
        g_frame_interpolation_fps = 0;
    }
    // Compares the two numbers, not the ratio, so 8:6 is rewritten to 4:3 as well.
    if (g_video_aspect_num != 4 || g_video_aspect_den != 3) {
        std::printf("corvane: widescreen is mod-owned on PSX; clamping display aspect %d:%d -> 4:3\n",
                    g_video_aspect_num, g_video_aspect_den);
        g_video_aspect_num = 4;
        g_video_aspect_den = 3;
    }
}

// An unset switch leaves its global alone. PSX_VSYNC keeps the number as given, while the on/off
// switches are reduced to 0 or 1.
void apply_late_environment(void)
{
    if (const char* t = psx_switch_text("PSX_LOW_LATENCY_INPUT"))
        g_low_latency_input = env_int(t) != 0;
    if (const char* t = psx_switch_text("PSX_VSYNC"))
        g_video_vsync = env_int(t);
    if (const char* t = psx_switch_text("PSX_SMOOTH_60FPS"))
        g_smooth_60fps = env_int(t) != 0;
    if (const char* t = psx_switch_text("PSX_FRAME_INTERPOLATION"))
        g_frame_interpolation = env_int(t) != 0;
    if (const char* t = psx_switch_text("PSX_FRAME_INTERPOLATION_FPS")) {
        const int v = env_int(t);
        // 0 and values from 90 up are stored; 60, for example, is dropped without a message and
        // the earlier rate stays.
        if (v == 0 || v >= k_interpolation_fps_min)
            g_frame_interpolation_fps = v;
    }
}

// An absolute value in the host's sense: a drive and a root, or a root name that begins
// with two separators (and "/..." here).
bool memcard_dir_absolute(const fs::path& p) { return CorvaneV4::host_path_is_absolute(p); }

} // namespace

// Nothing that goes wrong with the file ends the start-up: the result is 1 in each case.
int startup_user_settings(StartupState& st, const char* argv0)
{
    const fs::path path = exe_dir_from_argv(argv0) / "settings.toml";
    g_lnch_settings_path = path.string();
    UserSettings u = CorvaneV4::load_user_settings(path);
    if (u.parse_failed) {
        move_broken_settings(path);
        // Starting again from an empty UserSettings discards anything read before the failure. The
        // passes below still run, because the policies and the environment apply without a
        // settings file too.
        u = UserSettings {};
    } else if (u.read_failed) {
        std::fprintf(stderr,
                     "corvane: %s exists but cannot be read; its settings are ignored this run and it will not be "
                     "saved over\n",
                     path.c_str());
        st.settings_unreadable = true;
        u = UserSettings {};
    }
    st.settings_chose_renderer = u.has_renderer;
    apply_video_overrides(st, u);
    apply_paths_and_pads(st, u, argv0);
    apply_fixed_policies(st);
    apply_late_environment();
    return 1;
}

// Settles the folder by precedence: --memcard-dir, then what the settings pass left in
// writable_dir, then the default beside the other host paths. A folder given on the command line
// that cannot be used ends the run; there is no fallback to another one.
int startup_writable_state(StartupState& st, const char* argv0)
{
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    if (st.memcard_dir_arg) {
        const fs::path given(st.memcard_dir_arg);
        // A relative folder counts from the executable, not from the current directory. The
        // normalising is purely textual: "a/../cards" becomes "cards" under the executable's
        // folder without a look at the disk.
        const fs::path dir = (memcard_dir_absolute(given) ? given : exe_dir / given).lexically_normal();
        st.writable_dir = dir;
        // Card paths set earlier are dropped, so that neither card keeps pointing outside the
        // folder just given.
        st.card_path[0].clear();
        st.card_path[1].clear();
        std::error_code ec;
        fs::create_directories(dir, ec);
        // Catches a path that exists but is not a folder, should create_directories report no
        // error for it. Without the error set here, the check below would let it through.
        if (!ec && !fs::is_directory(dir, ec))
            ec = std::make_error_code(std::errc::not_a_directory);
        if (ec) {
            std::fprintf(stderr, "corvane: cannot create --memcard-dir %s: %s\n", dir.c_str(), ec.message().c_str());
            st.exit_status = 1;
            return 0;
        }
        std::printf("corvane: CLI writable-state directory = %s\n", dir.c_str());
    }
    if (st.writable_dir.empty())
        st.writable_dir = default_writable_state_dir(exe_dir);
    // Disc digests already computed by an earlier run, so a launch need not read the disc whole.
    CorvaneV4::disc_digest_cache_set_file(st.writable_dir / "saves" / "disc-sha256.txt");
    return 1;
}

// Hands the options over as parallel arrays in which one index stands for one option. It needs the
// final writable_dir, and a missing list or an exception leaves the start-up running without them.
void startup_game_options(StartupState& st)
{
    if (st.game_config.empty())
        return;
    try {
        const CorvaneV4::GameOptions opts =
            CorvaneV4::load_game_options(fs::path(st.game_config).parent_path() / "game_options.toml");
        if (opts.options.empty())
            return;
        // A game without an id shares the name "game.options"; otherwise the id names the file.
        const fs::path values = st.writable_dir / ((st.game_id.empty() ? std::string("game") : st.game_id) + ".options");
        std::vector<u32> addrs;
        std::vector<u8> sizes;
        std::vector<const char*> names;
        std::vector<s32> mins, maxs;
        for (const CorvaneV4::GameOption& o : opts.options) {
            addrs.push_back(o.addr);
            sizes.push_back(u8(o.size));
            // These pointers refer to strings inside opts, so opts must stay alive and unchanged
            // until the configure call has returned.
            names.push_back(o.name.c_str());
            // Limits are 64-bit in the file and 32-bit in the call, so they are clamped, not cut:
            // 5000000000 becomes 2147483647. An option without a range gets the full 32-bit span.
            auto narrow = [](int64_t v) { return s32(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); };
            mins.push_back(o.has_range ? narrow(o.min) : INT32_MIN);
            maxs.push_back(o.has_range ? narrow(o.max) : INT32_MAX);
        }
        const int count = int(opts.options.size());
        g_startup_setters->game_options_configure(values.c_str(), addrs.data(), sizes.data(), names.data(), mins.data(),
                                                  maxs.data(), count);
        std::printf("corvane: game options persistence armed (%d field(s)) -> %s\n", count, values.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvane: game_options.toml ignored: %s\n", e.what());
    }
}

// A failure costs only the mods: the error is printed and the start-up goes on.
void startup_mod_runtime(StartupState& st, const char* argv0)
{
    std::string error;
    if (!g_startup_setters->mod_runtime_initialize(exe_dir_from_argv(argv0) / "mods", st.game_id, st.entry_pc,
                                                   st.exe_path, error))
        std::fprintf(stderr, "corvane: mods unavailable: %s\n", error.c_str());
}

void startup_overlay_worker(StartupState& st, const char*)
{
    // Marked before the check, so the timing point exists whether or not a worker is started.
    launcher_boot_timing_mark("host:pre_overlay_worker");
    if (!st.overlay_worker_enabled)
        return;
    const auto run = g_startup_setters->host_overlay_worker_run;
    // The inputs are copied into the thread, but st is held by reference. It must therefore stay
    // in place until the worker is joined, and overlay_error may be read only after that join.
    st.overlay_worker = std::thread([&st, run, inputs = st.overlay_inputs] {
        try {
            run(inputs);
        } catch (...) {
            // An exception leaving the thread function would end the process through
            // std::terminate, so it is stored for the joining thread.
            st.overlay_error = std::current_exception();
        }
    });
}
