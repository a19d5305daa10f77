// CorvaneV4::RuntimeConfig: the [localization], [runtime], [quenby_timing], [timing],
// [video], [audio] and [controller] tables of game.toml as one plain record. Built by
// the game-configuration loader, held inside GameConfig and copied into the modules by
// start-up; a default-constructed record holds every built-in default.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace CorvaneV4 {

// Holds configuration as plain values with no behaviour beyond comparison, so the code that fills
// it must do the range checks. Many values sit beside a has_ flag that starts false, which lets a
// record tell an unset value from one set to the same number as the default. Word settings are
// kept as the small integers of k_setting_words, and pad modes as PAD_MODE_ANALOG or
// PAD_MODE_DIGITAL. Strings, paths and vectors are owned by value, so a copied record shares
// nothing with its source.
struct RuntimeConfig {
    struct LanguageOption {
        std::string code;
        std::string label;
        // Needed by the comparison of the whole record: without an equality operator on the
        // element type, the languages vector could not be compared and the defaulted operator of
        // RuntimeConfig would be deleted.
        bool operator==(const LanguageOption&) const = default;
    };
    struct WarmCdRoute {
        // Carries its own instant_max_per_frame, starting at 32, separate from the record's member
        // of the same name, which starts at 0 beside a has_ flag. Two routes are equal only when
        // lbas holds the same numbers in the same order.
        int32_t arm_lba = 0;
        std::vector<uint32_t> lbas;
        int32_t instant_max_per_frame = 32;
        bool operator==(const WarmCdRoute&) const = default;
    };
    // The fields are unsigned so that the full 32-bit range fits, including an address such as
    // 0x80010000 that a signed field would hold as negative. The default mask has every bit set.
    struct GuestCycleScaleGatePred {
        uint32_t addr = 0;
        uint32_t size = 4;
        uint32_t mask = 0xFFFFFFFFu;
        uint32_t value = 0;
        bool operator==(const GuestCycleScaleGatePred&) const = default;
    };

    // [runtime] / [localization]
    bool has_debug_port = false;
    // Holds 0..65535. A wider integer has to be range-checked before it is stored, since the
    // conversion wraps: 65537 would become 1.
    uint16_t debug_port = 0;
    std::string language = "en";
    // Starts empty although language starts as "en", so a look-up of the current language in this
    // list can find no entry.
    std::vector<LanguageOption> languages;
    bool has_window_title = false;
    std::string window_title;
    bool has_controller = false;
    std::string controller;
    bool has_memcard_dir = false;
    std::filesystem::path memcard_dir;
    bool has_disc_speed = false;
    std::string disc_speed;
    bool has_instant_max_per_frame = false;
    int32_t instant_max_per_frame = 0;
    std::vector<WarmCdRoute> warm_cd_routes;
    bool fast_boot = false;
    bool openbios = true;
    bool bios_hle = true;
    bool bios_hle_keep_intro = false;
    bool hide_hidden_mod_features = false;
    bool hle_scheduler = true;
    bool overlay_cache = false;
    bool overlay_capture_history = false;
    std::string overlay_capture_persist_dir;
    bool turbo_loads = false;
    bool has_turbo_loads = false;
    bool offer_turbo_loads = false;
    bool has_offer_turbo_loads = false;
    bool turbo_audio_sink = false;
    bool idle_skip = false;
    bool idle_skip_store_counters = false;
    std::vector<uint32_t> idle_skip_store_counter_sites;
    bool has_overlay_autocompile_cmd = false;
    std::string overlay_autocompile_cmd;
    bool has_overlay_autocompile_cmd_tcc = false;
    std::string overlay_autocompile_cmd_tcc;
    std::string overlay_backend;
    bool has_overlay_region_floor = false;
    uint32_t overlay_region_floor = 0;
    std::vector<uint32_t> overlay_native_block;

    // [quenby_timing]
    bool has_quenby_timing = false;
    // The default is one of the lower-case words that the settings.toml reader accepts for its own
    // mode key.
    std::string quenby_mode = "stock";
    int32_t quenby_extra_early = 0;
    int32_t quenby_extra_late = 0;

    // [video] (with the [timing] members at their place in the record)
    int32_t supersampling = 1;
    int32_t depth24_trailing_margin = 8;
    // Zero is free to mean unset because psx_ir_parse only yields 1, -1 or 2..8640.
    int32_t internal_resolution = 0; // psx_ir_parse value; 0 = not set
    bool dynamic_resolution = false;
    int32_t dynamic_resolution_min = 720;
    int32_t resolution_reference_lines = 240;
    int32_t window_width = 0;
    bool antialiasing = true;
    int32_t antialiasing_mode = 0; // 0 off, 1 FXAA, 2 high-quality FXAA
    int32_t supersample_milli = 1000;
    // The values are not contiguous: 2 has no word in k_setting_words, so a range test of 0..3
    // would let through a filter that has no name.
    int32_t texture_filtering = 0; // 0 nearest, 1 bilinear, 3 xBR
    int32_t fmv_filter = 0; // 0 nearest, 1 bilinear, 2 sharp, 3 bicubic
    int32_t renderer = 1; // 0 software, 1 OpenGL, 2 Vulkan
    bool geometry_correction = false;
    bool perspective_texturing = false;
    bool pgxp_cpu_mode = false;
    double pgxp_tolerance = 0.5;
    bool has_pgxp_tolerance = false;
    bool pgxp_position_fallback = true;
    bool has_pgxp_position_fallback = false;
    bool pgxp_preserve_projection = false;
    bool pgxp_depth_buffer = false;
    bool fmv_chroma_smoothing = false;
    // A bool where the word table gives 0 for "off" and 1 for "mipmap"; a third word would need a
    // wider type here.
    bool texture_lod = false; // true: mipmaps
    int32_t anisotropic_filtering = 1;
    bool accurate_blending = true;
    bool pgxp_color_correction = false;
    int32_t pgxp_seam = 0; // 0 off, 1 fine, 2 wide
    double pgxp_depth_threshold = 4096.0;
    bool pgxp_mod_only = false;
    bool offer_vulkan = false;
    bool texture_window_batching = false;
    bool render_thread = false;
    bool frame_generation = false;
    bool frame_generation_method = false; // true: reprojection
    int32_t guest_cycle_scale = 1;
    bool guest_cycle_scale_gated = false;
    bool guest_cycle_scale_batch = false;
    std::vector<GuestCycleScaleGatePred> guest_cycle_scale_gate;
    bool present_thread = false;
    bool low_latency_input = true;
    int32_t vsync = 1; // 0 off, 1 on, 2 variable refresh, -1 adaptive
    bool frame_interpolation = false;
    int32_t frame_interpolation_fps = 0;
    bool offer_frame_interpolation = true;
    int32_t crt_filter = 0; // 0 raw, 1 CRT, 2 composite, 3 trinitron
    bool scanlines = false;
    double scanline_strength = 0.5;
    bool auto_skip_fmv = false;
    bool offer_skip_fmv = true;
    int32_t fmv_skip_total_table = 0;
    int32_t fmv_skip_movie_id = 0;
    int32_t fmv_skip_end_total = 0;
    bool fmv_skip_no_xa = false;
    int32_t fmv_skip_no_xa_hold = 4;
    // The ratio is kept as two integers, and parse_aspect_ratio does not reduce them. "32:18"
    // gives 32 and 18, which compares unequal to 16 and 9 although the shape is the same.
    int32_t aspect_num = 4;
    int32_t aspect_den = 3;

    // [audio]
    int32_t buffer_ms = 180;
    bool spu_hq = false;

    // [controller]
    bool has_pad_modes = false;
    int32_t p1_pad_mode = 1; // 1 analog, 2 digital
    int32_t p2_pad_mode = 1;
    bool has_p1_device = false;
    bool has_p2_device = false;
    std::string p1_device;
    std::string p2_device;
    bool lock_mode = false;
    bool lock_device = false;
    bool has_deadzone = false;
    int32_t deadzone = 0;
    bool has_multitap_port = false;
    int32_t multitap_port = 1;
    std::string direct_shortcut;
    std::string direct_shortcut_button;
    bool has_multitap_analog = false;
    bool multitap_analog = true;
    bool has_multitap = false;
    bool multitap = true;
    bool legacy_pad_config = false;
    bool has_anti_deadzone = false;
    int32_t anti_deadzone = 0;

    // Compares member by member, so new members take part without an edit here. The has_ flags
    // count too: equal values with different flags make unequal records. Paths compare by their
    // text, so "cards" and "./cards" differ, and a NaN in a double makes a record unequal to its
    // own copy.
    bool operator==(const RuntimeConfig&) const = default;
};

} // namespace CorvaneV4
