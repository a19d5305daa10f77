// load_user_settings: settings.toml into UserSettings. Never throws and never stops on a
// bad value: every key is checked for its type and range on its own and skipped alone
// when it does not fit, so one bad key never hides the others. Text is checked for UTF-8
// and nesting before the TOML library sees it (the library misbehaves on both).
#include "runtime/config/user_settings.h"

#include "runtime/config/config_file_io.h"
#include "runtime/config/setting_values.h"

#include <toml.hpp>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace CorvaneV4 {

// Loads a settings file in three stages: fetch the text, parse it, then copy each recognised key
// into a record that starts out with its defaults. The small read_ helpers share one contract: on
// a missing, mistyped or refused value they leave both the field and its has_ flag as they were.
// The get_ helpers return success instead, for keys where the caller adds its own test, rounding
// or clamping. Failures of the whole file are reported through parse_failed or read_failed in the
// returned record, so a caller has to look at those two before using the rest.
const char* const kDevKeys[5] = { "p1_device", "p2_device", "p3_device", "p4_device", "p5_device" };
const char* const kModeKeys[5] = { "p1_mode", "p2_mode", "p3_mode", "p4_mode", "p5_mode" };
const char* const kDzKeys[5] = { "p1_deadzone", "p2_deadzone", "p3_deadzone", "p4_deadzone", "p5_deadzone" };
// An on/off form of the pad mode. It fills the same field as the kModeKeys entry of that player,
// which wins when both are present.
const char* const kAnalogKeys[5] = { "p1_analog", "p2_analog", "p3_analog", "p4_analog", "p5_analog" };

namespace {

    // The key's value when table is a table holding it, else null.
    const toml::value* find_key(const toml::value& table, const char* key)
    {
        // as_table throws on any other type, so this test lets a table name used for a plain
        // value, such as video = 3, read as having no keys.
        if (!table.is_table())
            return nullptr;
        const auto& t = table.as_table();
        const auto it = t.find(key);
        // The pointer refers into the parsed document and is valid only while that document is
        // alive and unchanged.
        return it == t.end() ? nullptr : &it->second;
    }

    // There is no conversion from other types: 1 or "true" in the file is skipped and the default
    // stays.
    void read_bool(const toml::value& t, const char* key, bool& out, bool& has)
    {
        const toml::value* v = find_key(t, key);
        if (v && v->is_boolean()) {
            out = v->as_boolean();
            has = true;
        }
    }

    // Integers whose whole 64-bit value must lie in lo..hi.
    void read_int(const toml::value& t, const char* key, int64_t lo, int64_t hi, int32_t& out, bool& has)
    {
        const toml::value* v = find_key(t, key);
        // The range is tested on the 64-bit number before the cast. Cast first, a volume of
        // 4294967346 would be cut to 50 and pass as valid.
        if (v && v->is_integer() && v->as_integer() >= lo && v->as_integer() <= hi) {
            out = int32_t(v->as_integer());
            has = true;
        }
    }

    // A TOML integer that fits a signed 32-bit value; larger ones are refused, not cut.
    bool get_i32(const toml::value& t, const char* key, int32_t& out)
    {
        const toml::value* v = find_key(t, key);
        if (!v || !v->is_integer())
            return false;
        const int64_t n = v->as_integer();
        // The limits are compared in 64 bits, so the cast below cannot change the number.
        if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
            return false;
        out = int32_t(n);
        return true;
    }

    bool get_string(const toml::value& t, const char* key, std::string& out)
    {
        const toml::value* v = find_key(t, key);
        if (!v || !v->is_string())
            return false;
        // The library's string value also records how the string was quoted; str is the text
        // alone.
        out = v->as_string().str;
        return true;
    }

    // An empty string counts as not set: p1_device = "" leaves "keyboard" in place with its flag
    // false.
    void read_nonempty(const toml::value& t, const char* key, std::string& out, bool& has)
    {
        std::string s;
        if (get_string(t, key, s) && !s.empty()) {
            out = s;
            has = true;
        }
    }

    // The path is stored as written. It is neither resolved against a folder nor checked for
    // existence, so a relative path is still relative in the record.
    void read_path(const toml::value& t, const char* key, std::filesystem::path& out, bool& has)
    {
        std::string s;
        if (get_string(t, key, s) && !s.empty()) {
            out = std::filesystem::path(s);
            has = true;
        }
    }

    // One of the key's words (setting_words); any other string is skipped.
    void read_word(const toml::value& t, const char* key, int32_t& out, bool& has)
    {
        std::string s;
        // The order matters: setting_words aborts for a key without a row and is reached only when
        // the file holds a string for that key. A new word key without a row would therefore pass
        // tests whose files lack it. The value goes straight into out, which is untouched when the
        // word is unknown.
        if (get_string(t, key, s) && setting_word_value(setting_words(key), s, &out))
            has = true;
    }

    // Integer lines 2..8640 or a word psx_ir_parse accepts.
    void read_lines(const toml::value& t, const char* key, int32_t& out, bool& has)
    {
        const toml::value* v = find_key(t, key);
        if (!v)
            return;
        // The integer and string forms accept different sets. The integer 1 is refused, while
        // "native" gives 1 and "display" gives -1. A quoted "720" works like the integer 720.
        if (v->is_integer()) {
            if (v->as_integer() >= 2 && v->as_integer() <= 8640) {
                out = int32_t(v->as_integer());
                has = true;
            }
        } else if (v->is_string()) {
            int lines = 0;
            if (psx_ir_parse(v->as_string().str.c_str(), &lines)) {
                out = lines;
                has = true;
            }
        }
    }

    bool get_number(const toml::value& t, const char* key, double& out)
    {
        // Absence is tested first so that a missing key, the usual case, does not cost an
        // exception. The catch below is then left with values of the wrong type.
        if (!find_key(t, key))
            return false;
        try {
            out = toml_number(t, key);
        } catch (const std::exception&) {
            return false;
        }
        // out has already been written when this returns false for nan or inf, so callers may use
        // it only on true.
        return std::isfinite(out); // nan / inf would poison every consumer
    }

    // Nearest candidate; the first (smaller) wins a tie.
    template <size_t N>
    int32_t snap(int32_t value, const int32_t (&candidates)[N])
    {
        int32_t best = candidates[0];
        // The distance is taken in 64 bits because the value can be anywhere in the 32-bit range,
        // and subtracting from its lowest number would overflow an int32_t.
        int64_t best_distance = std::llabs(int64_t(value) - best);
        for (int32_t c : candidates) {
            const int64_t d = std::llabs(int64_t(value) - c);
            // The strict comparison keeps the earlier candidate on a tie. A rewind_interval of 10
            // is 2 away from both 8 and 12 and gives 8.
            if (d < best_distance) {
                best = c;
                best_distance = d;
            }
        }
        return best;
    }

    // Keys that are absent or refused keep the defaults of UserSettings with their flags false.
    // Each key is handled independently of the others, so the order of these calls follows no
    // dependency.
    void read_video(const toml::value& t, UserSettings& s)
    {
        read_word(t, "renderer", s.renderer, s.has_renderer);
        read_int(t, "supersampling", 1, 32, s.supersampling, s.has_supersampling);
        read_lines(t, "internal_resolution", s.internal_resolution, s.has_internal_resolution);
        read_bool(t, "dynamic_resolution", s.dynamic_resolution, s.has_dynamic_resolution);
        read_lines(t, "dynamic_resolution_min", s.dynamic_resolution_min, s.has_dynamic_resolution_min);
        // A width outside the range is dropped, not moved to the nearest limit: 600 leaves 1280 in
        // place with the flag false.
        read_int(t, "window_width", 640, 7680, s.window_width, s.has_window_width);
        read_bool(t, "antialiasing", s.antialiasing, s.has_antialiasing);
        read_word(t, "texture_filtering", s.texture_filtering, s.has_texture_filtering);
        read_word(t, "fmv_filter", s.fmv_filter, s.has_fmv_filter);
        read_bool(t, "geometry_correction", s.geometry_correction, s.has_geometry_correction);
        read_bool(t, "perspective_texturing", s.perspective_texturing, s.has_perspective_texturing);
        read_word(t, "crt_filter", s.crt_filter, s.has_crt_filter);
        read_bool(t, "scanlines", s.scanlines, s.has_scanlines);
        double d = 0;
        if (get_number(t, "scanline_strength", d)) {
            // An out-of-range strength is clamped and still counts as set, unlike the integers
            // read by read_int: 1.7 is stored as 1.0.
            s.scanline_strength = d < 0.0 ? 0.0 : d > 1.0 ? 1.0 : d;
            s.has_scanline_strength = true;
        }
        if (get_number(t, "fov_scale", d)) {
            s.fov_scale = d;
            s.has_fov_scale = true;
        }
        read_bool(t, "auto_skip_fmv", s.auto_skip_fmv, s.has_auto_skip_fmv);
        read_bool(t, "turbo_loads", s.turbo_loads, s.has_turbo_loads);
        read_bool(t, "fast_boot", s.fast_boot, s.has_fast_boot);
        read_bool(t, "bios_hle", s.bios_hle, s.has_bios_hle);
        // Accepts an integer or a boolean, true standing for 1. An integer outside 0..2 is stored
        // as 0 with the flag set, so it still counts as a choice by the user.
        if (const toml::value* v = find_key(t, "fullscreen")) {
            if (v->is_integer()) {
                const int64_t n = v->as_integer();
                s.fullscreen = (n >= 0 && n <= 2) ? int32_t(n) : 0;
                s.has_fullscreen = true;
            } else if (v->is_boolean()) {
                s.fullscreen = v->as_boolean() ? 1 : 0;
                s.has_fullscreen = true;
            }
        }
        read_bool(t, "low_latency_input", s.low_latency_input, s.has_low_latency_input);
        read_bool(t, "render_thread", s.render_thread, s.has_render_thread);
        read_bool(t, "present_thread", s.present_thread, s.has_present_thread);
        read_bool(t, "frame_generation", s.frame_generation, s.has_frame_generation);
        read_word(t, "vsync", s.vsync, s.has_vsync);
        read_bool(t, "frame_interpolation", s.frame_interpolation, s.has_frame_interpolation);
        int32_t n = 0;
        // Zero is accepted as a special value, and everything from 1 to 89 is skipped along with
        // the negatives: 60 leaves the flag false.
        if (get_i32(t, "frame_interpolation_fps", n) && (n == 0 || n >= 90)) {
            s.frame_interpolation_fps = n;
            s.has_frame_interpolation_fps = true;
        }
        std::string text;
        // The parser writes width and height together and only on success, so a refused ratio
        // cannot leave one new number beside one old one.
        if (get_string(t, "aspect_ratio", text) && parse_aspect_ratio(text, &s.aspect_num, &s.aspect_den))
            s.has_aspect_ratio = true;
        read_bool(t, "adaptive_view", s.adaptive_view, s.has_adaptive_view);
        read_bool(t, "rewind", s.rewind, s.has_rewind);
        // Both lists must stay in ascending order, since snap resolves a tie in favour of the
        // earlier entry: a depth of 75 becomes 50, not 100.
        static const int32_t depths[] = { 50, 100, 150, 200 };
        // 30 is among the launcher's choices, so a saved 30 reads back as 30 (rewind itself
        // runs it as 15).
        static const int32_t intervals[] = { 1, 4, 8, 12, 15, 30 };
        if (get_i32(t, "rewind_depth", n)) {
            // Any 32-bit integer is accepted and rounded to a listed depth, so -5 gives 50 and
            // 1000 gives 200, both with the flag set.
            s.rewind_depth = snap(n, depths);
            s.has_rewind_depth = true;
        }
        if (get_i32(t, "rewind_interval", n)) {
            s.rewind_interval = snap(n, intervals);
            s.has_rewind_interval = true;
        }
    }

    void read_controller(const toml::value& t, UserSettings& s)
    {
        for (int i = 0; i < 5; ++i) {
            read_nonempty(t, kDevKeys[i], s.device[i], s.has_device[i]);
            bool analog = false, has_analog = false;
            // Read into locals first because true and false have to be mapped to a mode number
            // before they can go into pad_mode.
            read_bool(t, kAnalogKeys[i], analog, has_analog);
            if (has_analog) {
                s.pad_mode[i] = analog ? PAD_MODE_ANALOG : PAD_MODE_DIGITAL;
                s.has_pad_mode[i] = true;
            }
            std::string mode;
            // Comes after the on/off key so that the mode word replaces its result: p1_analog =
            // false with p1_mode = "analog" ends as analog.
            if (get_string(t, kModeKeys[i], mode)) {
                // An unknown word is not skipped here. It falls back to analog and sets the flag,
                // which also overrides a p1_analog = false read just before.
                s.pad_mode[i] = pad_mode_from_settings_string(mode, PAD_MODE_ANALOG);
                s.has_pad_mode[i] = true;
            }
            read_int(t, kDzKeys[i], 0, 32767, s.player_deadzone[i], s.has_player_deadzone[i]);
        }
        read_bool(t, "multitap", s.multitap, s.has_multitap);
        read_bool(t, "multitap_analog", s.multitap_analog, s.has_multitap_analog);
        read_int(t, "deadzone", 0, 32767, s.deadzone, s.has_deadzone);
        // The shared deadzone fills in for players without a valid value of their own, so it has
        // to run after the loop above has settled their flags. With deadzone = 5000 and
        // p2_deadzone = 1000, player 2 keeps 1000 and the other four get 5000.
        if (s.has_deadzone)
            for (int i = 0; i < 5; ++i)
                if (!s.has_player_deadzone[i]) {
                    s.player_deadzone[i] = s.deadzone;
                    // From here on the flag no longer tells a player's own key from the shared
                    // one.
                    s.has_player_deadzone[i] = true;
                }
    }

    void read_tables(const toml::value& root, UserSettings& s)
    {
        // A root key of a table's name that holds no table is skipped with its table:
        // find_key on a non-table finds nothing.
        static const toml::value k_none;
        // The written return type matters: with a deduced one the lambda would return a copy of
        // the whole table. k_none is static, so the reference it may return stays valid.
        auto table = [&](const char* name) -> const toml::value& {
            const toml::value* v = find_key(root, name);
            return v ? *v : k_none;
        };

        read_video(table("video"), s);

        const toml::value& audio = table("audio");
        int32_t n = 0;
        // Only these four rates are accepted. Another number is skipped, not rounded, and leaves
        // 44100 in place.
        if (get_i32(audio, "frequency", n) && (n == 32000 || n == 32040 || n == 44100 || n == 48000)) {
            s.frequency = n;
            s.has_frequency = true;
        }
        read_bool(audio, "spu_hq", s.spu_hq, s.has_spu_hq);
        read_int(audio, "volume", 0, 100, s.volume, s.has_volume);

        const toml::value& hotkeys = table("hotkeys");
        // The upper limit works out to 67109863, which fits the int32_t fields, so the cast in
        // read_int loses nothing.
        read_int(hotkeys, "rewind_pad", 0, k_hotkey_pad_max, s.rewind_pad, s.has_rewind_pad);
        read_int(hotkeys, "save_state_menu_pad", 0, k_hotkey_pad_max, s.save_state_menu_pad, s.has_save_state_menu_pad);
        read_int(hotkeys, "fast_forward_pad", 0, k_hotkey_pad_max, s.fast_forward_pad, s.has_fast_forward_pad);
        read_int(hotkeys, "fast_forward_toggle_pad", 0, k_hotkey_pad_max, s.fast_forward_toggle_pad,
            s.has_fast_forward_toggle_pad);

        read_bool(table("launcher"), "skip_launcher", s.skip_launcher, s.has_skip_launcher);

        const toml::value& netplay = table("netplay");
        read_nonempty(netplay, "player_name", s.player_name, s.has_player_name);
        read_nonempty(netplay, "lobby_url", s.lobby_url, s.has_lobby_url);

        read_path(table("bios"), "path", s.bios_path, s.has_bios_path);

        const toml::value& disc = table("disc");
        read_path(disc, "path", s.disc_path, s.has_disc_path);
        if (get_i32(disc, "selected", n)) {
            // Anything below 2, including zero and negatives, becomes disc 1 and counts as set.
            // There is no upper limit here, because the number of discs is not known at this
            // point.
            s.disc_selected = n >= 2 ? n : 1;
            s.has_disc_selected = true;
        }

        const toml::value& memcard = table("memcard");
        read_path(memcard, "dir", s.memcard_dir, s.has_memcard_dir);
        read_path(memcard, "card1", s.card1, s.has_card1);
        read_path(memcard, "card2", s.card2, s.has_card2);
        read_bool(memcard, "enable1", s.enable1, s.has_enable1);
        read_bool(memcard, "enable2", s.enable2, s.has_enable2);

        read_nonempty(table("localization"), "language", s.language, s.has_language);

        const toml::value& quenby = table("quenby_timing");
        std::string mode;
        if (get_string(quenby, "mode", mode)) {
            // The mode is lower-cased before the comparison and stored that way, so "Easy" reaches
            // the record as "easy" and later code can compare exactly.
            for (char& c : mode)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
            // mode is a std::string, so the comparison is by content. A word outside this list
            // leaves "stock" with the flag false.
            for (const char* ok : { "off", "stock", "easy", "medium", "custom", "permissive" })
                if (mode == ok) {
                    s.quenby_mode = mode;
                    s.has_quenby_mode = true;
                }
        }
        read_int(quenby, "extra_early", 0, 60, s.quenby_extra_early, s.has_quenby_extra_early);
        read_int(quenby, "extra_late", 0, 60, s.quenby_extra_late, s.has_quenby_extra_late);

        read_controller(table("controller"), s);
    }

} // namespace

// A record with both failure flags false means the file was absent or was read and parsed. It does
// not mean that every key was accepted, since refused keys are only visible through their has_
// flags.
UserSettings load_user_settings(const std::filesystem::path& path)
{
    UserSettings s;
    if (path.empty())
        return s;
    std::string text;
    // The three results must stay apart: a missing file is a normal first start and gives plain
    // defaults, while a failed read is flagged so that the file is not overwritten.
    switch (config_read_text(path, text)) {
    case ConfigRead::missing:
        return s;
    case ConfigRead::failed:
        s.read_failed = true;
        return s;
    case ConfigRead::ok:
        break;
    }
    toml::value root;
    try {
        // The text checks and the parser report trouble by throwing, and all of it ends as
        // parse_failed, the state in which start-up moves the file aside.
        root = config_parse_toml(text, path.string());
    } catch (const std::exception&) {
        s.parse_failed = true;
        return s;
    }
    // Kept separate from the parse above so that an error while copying keys is not reported as
    // parse_failed, which would have a file with valid syntax moved aside.
    try {
        read_tables(root, s);
    } catch (const std::exception&) {
        // Every look-up above is type-checked first; reaching this means a library
        // surprise. A half-read record must not be applied, nor the file replaced.
        UserSettings fresh;
        // The flag goes on a new record because s may already hold some of the user's values with
        // their flags set.
        fresh.read_failed = true;
        return fresh;
    }
    return s;
}

} // namespace CorvaneV4
