// The start-up state: the locals of main that carry choices from phase to phase (command
// line, game.toml, settings.toml) until the boot. Filled by the phases in host/startup and
// read by the launcher round trip, the disc and BIOS choice and the boot.
#pragma once

#include "host/host_overlay_worker.h"
#include "netplay/session/netplay.h"
#include "runtime/config/runtime_config.h"

#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

struct StartupState {
    // Command line.
    int exit_status = 0;
    // main returns exit_status as it stands (the launcher was closed or a hand-off answered).
    bool exit_now = false;
    std::string bios_arg = "bios/OpenBIOS.BIN";
    bool bios_explicit = false;
    bool bios_from_cmdline = false;
    const char* game_arg = nullptr; // --game
    const char* disc_arg = nullptr;
    const char* memcard_dir_arg = nullptr;
    int renderer_override = -1; // 0 software, 1 OpenGL, 2 Vulkan
    const char* window_title_arg = nullptr;
    const char* netplay_query = nullptr;
    bool launcher_forced = false;
    bool launcher_suppressed = false;
    PsxNetplayConfig netplay {};
    // Owns every option value take_path_argument builds; room for argc entries is reserved
    // first, so the pointers above never move.
    std::vector<std::string> arg_store;

    // game.toml.
    std::string game_config; // empty: none found
    std::string game_name, game_id, region;
    int players = 1;
    u32 disc_crc = 0;
    bool has_disc_crc = false;
    std::vector<std::filesystem::path> roster;
    std::filesystem::path disc_path;
    int disc_index = 1; // 1-based position in the roster
    std::filesystem::path writable_dir;
    std::filesystem::path card_path[2];
    bool card_enabled[2] = {true, true};
    std::string window_title = "VelkRecomp";
    std::string language = "en";
    std::vector<CorvaneV4::RuntimeConfig::LanguageOption> languages;
    std::string disc_speed;
    int instant_max_per_frame = 0;
    std::vector<CorvaneV4::RuntimeConfig::WarmCdRoute> warm_cd_routes;
    int pad_mode[2] = {1, 1}; // 1 analog, 2 digital
    int locked_pad_mode[2] = {1, 1};
    std::string pad_device[2] = {"keyboard", "none"};
    int launcher_gamepad[2] = {0, 0}; // the launcher's gamepad numbers (0 none), for the input set-up
    int deadzone[2] = {3277, 3277};
    int global_deadzone = -1;
    bool lock_mode = false, lock_device = false;
    bool multitap = true, multitap_analog = true;
    bool fast_boot = false, bios_hle = false, bios_hle_keep_intro = false;
    u32 entry_pc = 0, load_address = 0;
    std::string exe_path;
    bool offer_vulkan = false;
    double audio_buffer_ms = 180;
    bool overlay_worker_enabled = false;
    HostOverlayWorkerInputs overlay_inputs;

    // settings.toml.
    bool skip_launcher = false;
    std::string player_name;
    bool settings_chose_renderer = false;
    // The file exists but could not be read: it is kept and must not be saved over.
    bool settings_unreadable = false;

    // The disc, BIOS and boot prelude the boot uses (startup_launch.h).
    std::filesystem::path bios_path; // validated; empty until chosen
    std::string boot_disc; // what the drive mounts (a mod's disc may replace the disc path)
    // The boot loop: the boots started in this process (1 or more: a rematch).
    u32 emu_session = 0;

    // The overlay worker, joined after the launcher; an exception it ended with.
    std::thread overlay_worker;
    std::exception_ptr overlay_error;

    // The boot's host side (filled again at every boot). The internal-resolution request in
    // force (psx_ir_parse values, 0 none); whether dynamic resolution may run this boot; the
    // thread and frame-generation settings as configured, before their switches, for the
    // launcher of a rematch.
    int ir_request = 0;
    bool dynres_allowed = false;
    int configured_render_thread = 0, configured_present_thread = 0, configured_frame_generation = 0;
};

// The game name for the file dialog's caption (set after game.toml, when not empty).
extern std::string s_picker_game_name;

// What the boot's host side leaves for the frame hook, the renderers and the teardown: the
// scale asked for before the renderer reported back, the high-pixel-density window, which
// renderer context came up, the invisible window of a hidden-OpenGL run, the bezel artwork
// (a path against the executable's folder, empty: none) and the frame-interpolation blend
// and source handed to OpenGL, and the frames the OpenGL render thread may run ahead.
struct SDL_Window;
extern int g_video_requested_scale;
extern int g_video_hidpi_window;
extern int g_gl_active;
extern int g_vk_active;
extern SDL_Window* s_headless_gl_window;
extern std::string g_bezel_path;
extern int g_frame_interpolation_blend;
extern int g_frame_interpolation_source;
