// CorvaneV4::UserSettings: the user's settings.toml as one plain record, its reader and
// its writer, plus the two other text writers of the configuration files (paths made
// relative to a folder, and the one-key edit of game.toml's [controller] table).
// Callers: start-up around the launcher round trip and the launcher's netplay back end.
// Every value carries a present flag so only keys the user wrote override game.toml.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace CorvaneV4 {

struct UserSettings {
    // The file exists but is not valid TOML (syntax error, invalid UTF-8, nesting too
    // deep): start-up moves it aside under ".bad" and runs on defaults.
    bool parse_failed = false;
    // The file exists but could not be read (permissions, a folder of that name, an I/O
    // error). Its content is unknown: it must be neither moved aside nor saved over.
    bool read_failed = false;

    // [video]
    bool has_renderer = false;
    int32_t renderer = 1;
    bool has_supersampling = false;
    int32_t supersampling = 1;
    bool has_internal_resolution = false;
    int32_t internal_resolution = 0;
    bool has_dynamic_resolution = false;
    bool dynamic_resolution = false;
    bool has_dynamic_resolution_min = false;
    int32_t dynamic_resolution_min = 720;
    bool has_window_width = false;
    int32_t window_width = 1280;
    bool has_antialiasing = false;
    bool antialiasing = true;
    bool has_texture_filtering = false;
    int32_t texture_filtering = 0;
    bool has_fmv_filter = false;
    int32_t fmv_filter = 0;
    bool has_geometry_correction = false;
    bool geometry_correction = false;
    bool has_perspective_texturing = false;
    bool perspective_texturing = false;
    bool has_crt_filter = false;
    int32_t crt_filter = 0;
    bool has_scanlines = false;
    bool scanlines = false;
    bool has_scanline_strength = false;
    double scanline_strength = 0.5;
    bool has_fov_scale = false;
    double fov_scale = 1.0;
    bool has_auto_skip_fmv = false;
    bool auto_skip_fmv = false;
    bool has_turbo_loads = false;
    bool turbo_loads = false; // deprecated: read so start-up can warn, never written
    bool has_fast_boot = false;
    bool fast_boot = false;
    bool has_bios_hle = false;
    bool bios_hle = false;
    bool has_fullscreen = false;
    int32_t fullscreen = 0;
    bool has_low_latency_input = false;
    bool low_latency_input = true;
    bool has_render_thread = false;
    bool render_thread = false;
    bool has_present_thread = false;
    bool present_thread = false;
    bool has_frame_generation = false;
    bool frame_generation = false;
    bool has_vsync = false;
    int32_t vsync = 1;
    bool has_frame_interpolation = false;
    bool frame_interpolation = false;
    bool has_frame_interpolation_fps = false;
    int32_t frame_interpolation_fps = 0;

    // [launcher]
    bool has_skip_launcher = false;
    bool skip_launcher = false;

    // [netplay]
    bool has_player_name = false;
    std::string player_name;
    bool has_lobby_url = false;
    std::string lobby_url;

    // [video], continued
    bool has_aspect_ratio = false;
    int32_t aspect_num = 4;
    int32_t aspect_den = 3;
    bool has_adaptive_view = false;
    bool adaptive_view = false;
    bool has_rewind = false;
    bool rewind = false;
    bool has_rewind_depth = false;
    int32_t rewind_depth = 50;
    bool has_rewind_interval = false;
    int32_t rewind_interval = 15;

    // [hotkeys]: encoded gamepad bindings (0 none, above 1000 a chord of buttons)
    bool has_rewind_pad = false;
    int32_t rewind_pad = 1272;
    bool has_save_state_menu_pad = false;
    int32_t save_state_menu_pad = 2040;
    bool has_fast_forward_pad = false;
    int32_t fast_forward_pad = 1528;
    bool has_fast_forward_toggle_pad = false;
    int32_t fast_forward_toggle_pad = 0;

    // [audio]
    bool has_spu_hq = false;
    bool spu_hq = false;
    bool has_frequency = false;
    int32_t frequency = 44100;
    bool has_volume = false; // the host output volume in per cent, 0..100
    int32_t volume = 100;

    // [bios], [disc], [memcard]
    bool has_bios_path = false;
    std::filesystem::path bios_path;
    bool has_disc_path = false;
    std::filesystem::path disc_path;
    bool has_disc_selected = false;
    int32_t disc_selected = 1;
    bool has_memcard_dir = false;
    std::filesystem::path memcard_dir;
    bool has_card1 = false;
    std::filesystem::path card1;
    bool has_card2 = false;
    std::filesystem::path card2;
    bool has_enable1 = false;
    bool enable1 = true;
    bool has_enable2 = false;
    bool enable2 = true;

    // [controller], players 1..5 at indices 0..4
    std::array<bool, 5> has_device {};
    std::array<std::string, 5> device { "keyboard", "none", "none", "none", "none" };
    std::array<bool, 5> has_pad_mode {};
    std::array<int32_t, 5> pad_mode { 1, 1, 1, 1, 1 };
    std::array<bool, 5> has_player_deadzone {};
    std::array<int32_t, 5> player_deadzone { 3277, 3277, 3277, 3277, 3277 };
    bool has_deadzone = false;
    int32_t deadzone = 3277;
    bool has_multitap = false;
    bool multitap = true;
    bool has_multitap_analog = false;
    bool multitap_analog = true;

    // [localization], [quenby_timing]
    bool has_language = false;
    std::string language = "en";
    bool has_quenby_mode = false;
    std::string quenby_mode = "stock";
    bool has_quenby_extra_early = false;
    int32_t quenby_extra_early = 0;
    bool has_quenby_extra_late = false;
    int32_t quenby_extra_late = 0;

    bool operator==(const UserSettings&) const = default;
};

// Key names of the per-player [controller] keys, shared by the reader and the writer.
extern const char* const kDevKeys[5];
extern const char* const kModeKeys[5];
extern const char* const kDzKeys[5];
extern const char* const kAnalogKeys[5];

// Highest [hotkeys] value: a chord of every gamepad button a binding can name (0..25).
constexpr int64_t k_hotkey_pad_max = 1000 + ((int64_t(1) << 26) - 1);

// Never throws and never writes. A missing file (or an empty path) gives the defaults;
// see parse_failed / read_failed for files that exist but cannot be used.
UserSettings load_user_settings(const std::filesystem::path& path);

// Writes the set members; true once the whole file has been published. The file is
// replaced atomically, so on false the previous file is untouched. A record whose
// read_failed is set is refused (false, nothing written).
bool save_user_settings(const std::filesystem::path& path, const UserSettings& settings);

// path relative to folder when it lies inside it (after resolving links), else path as
// given. Never fails.
std::filesystem::path relative_to_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

// Sets key = true/false in game.toml's [controller] table by a text edit that keeps every
// other line. False (and nothing written) for an empty key or a file that exists but
// cannot be read whole; the file is replaced atomically.
bool upsert_game_toml_controller_bool(const std::filesystem::path& path, const char* key, bool value);

} // namespace CorvaneV4
