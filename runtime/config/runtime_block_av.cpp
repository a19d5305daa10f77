// The [video], [audio] and [controller] tables of game.toml into RuntimeConfig, read by
// parse_runtime_block after [timing]. Words are matched exactly unless a key lower-cases
// them; every refusal throws the table's message. Floating-point keys refuse NaN, which
// no comparison or clamp downstream could handle.
#include "runtime/config/config_readers.h"
#include "runtime/config/setting_values.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

namespace CorvaneV4 {

namespace {

    // The counterpart of set_int_in_range without a presence flag: afterwards an absent key and a
    // given default look the same. Bounds must fit int32_t for the cast to be exact.
    void set_int(const toml::value& t, const char* key, int64_t lo, int64_t hi, const char* message, int32_t& out)
    {
        if (has_key(t, key))
            out = int32_t(int_in_range(t, key, lo, hi, message));
    }

    // The number of the key's word (setting_words); message has one "{}" for the word as
    // written.
    bool word_value(const toml::value& t, const char* key, const char* message, int32_t& out)
    {
        // False means only that the key is absent; an unknown word does not return but throws
        // below.
        if (!has_key(t, key))
            return false;
        const std::string word = toml::find<std::string>(t, key);
        // The key does double duty: it finds the value in the table and selects the list of words
        // allowed for it. A message without "{}", such as the one for pgxp_seam, also works
        // because fmt ignores the spare argument.
        if (!setting_word_value(setting_words(key), word, &out))
            config_fail(fmt::format(fmt::runtime(message), word));
        return true;
    }

    // The local keeps out at its default when the key is absent.
    void set_word(const toml::value& t, const char* key, const char* message, int32_t& out)
    {
        int32_t v = 0;
        if (word_value(t, key, message, v))
            out = v;
    }

    // Turns the word's number into a bool, with 0 as false and any other number as true. It suits
    // keys with two choices; a longer list would lose the difference between its non-zero words.
    void set_word_flag(const toml::value& t, const char* key, const char* message, bool& out)
    {
        int32_t v = 0;
        if (word_value(t, key, message, v))
            out = v != 0;
    }

    // NaN is the one value refused. An infinity, which TOML can spell, is returned as it is;
    // scanline_strength = inf, for example, is then clamped to 1.0. The message names [video], so
    // the helper belongs to that table.
    double finite_number(const toml::value& t, const char* key)
    {
        const double v = toml_number(t, key);
        if (std::isnan(v))
            config_fail(fmt::format("[video] {} must not be NaN", key));
        return v;
    }

    // Accepts a line count as an integer or a name as a string, and writes out only once one of
    // them has been understood. Here the message is plain text, not a format string, so it shows
    // no offending value.
    void set_resolution(const toml::value& t, const char* key, const char* message, int32_t& out)
    {
        if (!has_key(t, key))
            return;
        const toml::value& v = toml::find(t, key);
        int lines = 0;
        // The range is tested on the 64-bit value before it is narrowed to int. An integer outside
        // it, such as 1 or 9000, falls to the next branch, is not a string and is refused there.
        if (v.is_integer() && v.as_integer() >= 2 && v.as_integer() <= 8640)
            lines = int(v.as_integer());
        else if (!v.is_string() || !psx_ir_parse(v.as_string().str.c_str(), &lines))
            config_fail(message);
        out = lines;
    }

    // Every key is optional and writes fields of its own, so the order of the lines decides only
    // which of several bad values is reported first.
    void read_video(const toml::value& t, RuntimeConfig& rc)
    {
        set_int(t, "supersampling", 1, 32, "[video] supersampling out of range (1..32): {}", rc.supersampling);
        set_int(t, "depth24_trailing_margin", 0, 64, "[video] depth24_trailing_margin out of range (0..64): {}",
            rc.depth24_trailing_margin);
        set_resolution(t, "internal_resolution",
            "[video] internal_resolution must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number "
            "of lines",
            rc.internal_resolution);
        set_bool(t, "dynamic_resolution", rc.dynamic_resolution);
        set_resolution(t, "dynamic_resolution_min",
            "[video] dynamic_resolution_min must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a "
            "number of lines",
            rc.dynamic_resolution_min);
        set_int(t, "resolution_reference_lines", 120, 1024,
            "[video] resolution_reference_lines out of range (120..1024): {}", rc.resolution_reference_lines);
        set_int(t, "window_width", 640, 7680, "[video] window_width out of range (640..7680): {}", rc.window_width);
        set_bool(t, "antialiasing", rc.antialiasing);
        set_word(t, "antialiasing_mode", "[video] antialiasing_mode must be \"off\", \"fxaa\" or \"fxaa_hq\": {}",
            rc.antialiasing_mode);
        if (has_key(t, "supersample")) {
            const double factor = toml_number(t, "supersample");
            // Written as a negated "in range" so that NaN is refused as well: comparisons with NaN
            // are false, which makes the whole test true. That is why this key can use toml_number
            // directly.
            if (!(factor >= 1.0 && factor <= 4.0))
                config_fail(fmt::format("[video] supersample out of range (1.0..4.0): {}", factor));
            // Kept as an integer in thousandths, rounded to nearest by the added half: 1.5 gives
            // 1500 and 1.3336 gives 1334. The range above keeps the result within 1000..4000.
            rc.supersample_milli = int32_t(factor * 1000.0 + 0.5);
        }
        set_word(t, "texture_filtering", "[video] texture_filtering must be \"nearest\", \"bilinear\" or \"xbr\": {}",
            rc.texture_filtering);
        set_word(t, "fmv_filter", "[video] fmv_filter must be \"nearest\", \"bilinear\", \"sharp\" or \"bicubic\": {}",
            rc.fmv_filter);
        set_word(t, "renderer", "[video] renderer must be \"software\", \"opengl\" or \"vulkan\": {}", rc.renderer);
        set_bool(t, "offer_vulkan", rc.offer_vulkan);
        set_bool(t, "geometry_correction", rc.geometry_correction);
        set_bool(t, "perspective_texturing", rc.perspective_texturing);
        set_bool(t, "pgxp_cpu_mode", rc.pgxp_cpu_mode);
        if (has_key(t, "pgxp_tolerance")) {
            // Only NaN is turned away, no range is applied. The flag then tells an explicit
            // tolerance from the default.
            rc.pgxp_tolerance = finite_number(t, "pgxp_tolerance");
            rc.has_pgxp_tolerance = true;
        }
        set_bool(t, "pgxp_position_fallback", rc.pgxp_position_fallback, rc.has_pgxp_position_fallback);
        set_bool(t, "pgxp_preserve_projection", rc.pgxp_preserve_projection);
        set_bool(t, "fmv_chroma_smoothing", rc.fmv_chroma_smoothing);
        set_word_flag(t, "texture_lod", "[video] texture_lod must be \"off\" or \"mipmap\": {}", rc.texture_lod);
        set_int(t, "anisotropic_filtering", 1, 16, "[video] anisotropic_filtering must be 1..16: {}",
            rc.anisotropic_filtering);
        set_bool(t, "accurate_blending", rc.accurate_blending);
        set_bool(t, "pgxp_depth_buffer", rc.pgxp_depth_buffer);
        set_bool(t, "pgxp_color_correction", rc.pgxp_color_correction);
        if (has_key(t, "pgxp_depth_threshold"))
            rc.pgxp_depth_threshold = finite_number(t, "pgxp_depth_threshold");
        set_word(t, "pgxp_seam", "[video] pgxp_seam must be \"off\", \"fine\" or \"wide\"", rc.pgxp_seam);
        set_bool(t, "pgxp_mod_only", rc.pgxp_mod_only);
        set_word(t, "crt_filter", "[video] crt_filter must be \"raw\"|\"crt\"|\"composite\"|\"trinitron\": {}",
            rc.crt_filter);
        set_bool(t, "scanlines", rc.scanlines);
        if (has_key(t, "scanline_strength")) {
            const double strength = finite_number(t, "scanline_strength");
            // Out-of-range strengths are clamped, not refused: 1.7 becomes 1.0 and -0.2 becomes
            // 0.0. NaN has to be gone by now, since both comparisons would be false and it would
            // be stored unchanged.
            rc.scanline_strength = strength < 0.0 ? 0.0 : strength > 1.0 ? 1.0 : strength;
        }
        set_bool(t, "auto_skip_fmv", rc.auto_skip_fmv);
        set_bool(t, "offer_skip_fmv", rc.offer_skip_fmv);
        // The three keys share one reader; each pair names the key and the field it fills, and an
        // absent key leaves its field alone.
        const std::pair<const char*, int32_t*> skip_words[] = { { "fmv_skip_total_table", &rc.fmv_skip_total_table },
            { "fmv_skip_movie_id", &rc.fmv_skip_movie_id }, { "fmv_skip_end_total", &rc.fmv_skip_end_total } };
        for (const auto& [key, member] : skip_words)
            if (has_key(t, key))
                *member = int32_t(read_int32_bits(t, key, fmt::format("[video] {}", key)));
        set_bool(t, "fmv_skip_no_xa", rc.fmv_skip_no_xa);
        set_int(t, "fmv_skip_no_xa_hold", 4, 3600, "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks",
            rc.fmv_skip_no_xa_hold);
        set_bool(t, "low_latency_input", rc.low_latency_input);
        set_bool(t, "texture_window_batching", rc.texture_window_batching);
        set_bool(t, "render_thread", rc.render_thread);
        set_bool(t, "present_thread", rc.present_thread);
        set_bool(t, "frame_generation", rc.frame_generation);
        set_word_flag(t, "frame_generation_method",
            "[video] frame_generation_method must be \"redraw\"|\"reprojection\": {}", rc.frame_generation_method);
        set_word(t, "vsync", "[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\"|\"vrr\": {}", rc.vsync);
        set_bool(t, "frame_interpolation", rc.frame_interpolation);
        if (has_key(t, "frame_interpolation_fps")) {
            const toml::integer fps = toml::find(t, "frame_interpolation_fps").as_integer();
            // 0 is let through as the "display" setting; anything else must be at least 90, so 60
            // and negative numbers are refused. The upper limit keeps the cast to int32_t exact.
            if (fps != 0 && (fps < 90 || fps > 2147483647))
                config_fail("[video] frame_interpolation_fps must be 0 (display) or >= 90");
            rc.frame_interpolation_fps = int32_t(fps);
        }
        set_bool(t, "offer_frame_interpolation", rc.offer_frame_interpolation);
        if (has_key(t, "aspect_ratio")) {
            const std::string ratio = toml::find<std::string>(t, "aspect_ratio");
            // The parser is handed the fields of rc directly. If it rejects the text, the throw
            // discards the whole config, so a partly written ratio could not be seen by anyone.
            if (!parse_aspect_ratio(ratio, &rc.aspect_num, &rc.aspect_den))
                config_fail(fmt::format("[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than "
                                        "32:9 (e.g. \"4:3\", \"16:9\"): {}",
                    ratio));
        }
    }

    void read_audio(const toml::value& t, RuntimeConfig& rc)
    {
        set_int(t, "buffer_ms", 30, 500, "[audio] buffer_ms out of range (30..500): {}", rc.buffer_ms);
        set_bool(t, "spu_hq", rc.spu_hq);
    }

    // The pad modes are built in layers, each present key overwriting what earlier ones stored, so
    // the order of the six calls below is part of the file format. The remaining keys are
    // independent, apart from the shortcut and its button.
    void read_controller(const toml::value& t, RuntimeConfig& rc)
    {
        // The second pointer is null for a key that concerns one port; the first must always be
        // valid. A present key sets has_pad_modes even when it covers a single port, so the flag
        // does not promise that both modes came from the file.
        auto analog_flag = [&](const char* key, int32_t* a, int32_t* b) {
            if (!has_key(t, key))
                return;
            const int32_t mode = toml::find<bool>(t, key) ? PAD_MODE_ANALOG : PAD_MODE_DIGITAL;
            *a = mode;
            if (b)
                *b = mode;
            rc.has_pad_modes = true;
        };
        auto mode_word = [&](const char* key, int32_t* a, int32_t* b) {
            if (!has_key(t, key))
                return;
            // No word is refused here. What an unknown one becomes is up to pad_mode_from_string,
            // which is given PAD_MODE_ANALOG as its second argument.
            const int32_t mode = pad_mode_from_string(toml::find<std::string>(t, key), PAD_MODE_ANALOG);
            *a = mode;
            if (b)
                *b = mode;
            rc.has_pad_modes = true;
        };
        // The shared default comes before the per-port keys so they can override it:
        // default_analog = true with p2_analog = false leaves port 1 analog and port 2 digital.
        analog_flag("default_analog", &rc.p1_pad_mode, &rc.p2_pad_mode);
        analog_flag("p1_analog", &rc.p1_pad_mode, nullptr);
        analog_flag("p2_analog", &rc.p2_pad_mode, nullptr);
        // The mode words come after all the analog flags and win over them. default_mode writes
        // both ports, so it replaces even a p1_analog or p2_analog; only p1_mode and p2_mode can
        // change the result after it.
        mode_word("default_mode", &rc.p1_pad_mode, &rc.p2_pad_mode);
        mode_word("p1_mode", &rc.p1_pad_mode, nullptr);
        mode_word("p2_mode", &rc.p2_pad_mode, nullptr);
        if (has_key(t, "p1_device")) {
            rc.p1_device = toml::find<std::string>(t, "p1_device");
            // An empty device name counts as not given: the text is stored but the flag stays
            // false. The same holds for port 2.
            rc.has_p1_device = !rc.p1_device.empty();
        }
        if (has_key(t, "p2_device")) {
            rc.p2_device = toml::find<std::string>(t, "p2_device");
            rc.has_p2_device = !rc.p2_device.empty();
        }
        set_bool(t, "lock_mode", rc.lock_mode);
        set_bool(t, "lock_device", rc.lock_device);
        set_int_in_range(
            t, "deadzone", 0, 32767, "[controller] deadzone out of range (0..32767): {}", rc.deadzone, rc.has_deadzone);
        set_int_in_range(t, "multitap_port", 1, 2, "[controller] multitap_port must be 1 or 2, got {}",
            rc.multitap_port, rc.has_multitap_port);
        set_bool(t, "multitap", rc.multitap, rc.has_multitap);
        set_bool(t, "multitap_analog", rc.multitap_analog, rc.has_multitap_analog);
        set_bool(t, "legacy_pad_config", rc.legacy_pad_config);
        // The action must match one of the four words exactly, case included. A button given
        // without an action is never read.
        if (has_key(t, "direct_shortcut")) {
            const std::string action = toml::find<std::string>(t, "direct_shortcut");
            if (action != "rewind" && action != "save_state_menu" && action != "fast_forward"
                && action != "fast_forward_toggle")
                config_fail(fmt::format("[controller] direct_shortcut must be rewind, save_state_menu, fast_forward or "
                                        "fast_forward_toggle, got '{}'",
                    action));
            // An action is useless without its button, so the pair is required; testing here gives
            // a clear message before toml::find would throw its own. The button's name is not
            // checked at this point.
            if (!has_key(t, "direct_shortcut_button"))
                config_fail("[controller] direct_shortcut needs direct_shortcut_button");
            rc.direct_shortcut = action;
            rc.direct_shortcut_button = toml::find<std::string>(t, "direct_shortcut_button");
        }
        set_int_in_range(t, "anti_deadzone", 0, 32767, "[controller] anti_deadzone out of range (0..32767): {}",
            rc.anti_deadzone, rc.has_anti_deadzone);
    }

} // namespace

// Adds to the rc it is given and does not reset it, so the values from the earlier tables stay.
// Each table may be missing. A refusal in one stops the load, and the tables after it are not
// looked at.
void read_video_audio_controller(const toml::value& root, RuntimeConfig& rc)
{
    if (has_key(root, "video"))
        read_video(toml::find(root, "video"), rc);
    if (has_key(root, "audio"))
        read_audio(toml::find(root, "audio"), rc);
    if (has_key(root, "controller"))
        read_controller(toml::find(root, "controller"), rc);
}

} // namespace CorvaneV4
