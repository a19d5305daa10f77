// save_user_settings and relative_to_folder. The writer emits only set members, in a
// fixed table and key order, with the value forms load_user_settings reads back; the
// text is built whole in memory and published atomically, so a failed save (full disk,
// unwritable folder) leaves the previous settings.toml as it was.
#include "runtime/config/user_settings.h"

#include "runtime/config/config_file_io.h"
#include "runtime/config/setting_values.h"
#include "runtime/config/toml/toml_precheck.h"

#include <cstdio>
#include <locale>
#include <sstream>
#include <system_error>

namespace CorvaneV4 {

namespace {

    // A TOML basic string. Text that is not valid UTF-8 cannot be written as TOML at all.
    bool quoted(const std::string& text, std::string& out)
    {
        // This check comes before out is touched, so a refused text leaves the caller's string as
        // it was and the false return is the only sign of it. Writer::string relies on that result
        // to skip the key.
        if (toml_invalid_utf8_offset(text) != std::string::npos)
            return false;
        out = "\"";
        for (const char ch : text) {
            // Plain char may be signed, and a byte of a multi-byte UTF-8 character would then be
            // negative and pass for a control character in the c < 0x20 test below. As unsigned,
            // 0xC3 stays 195 and is copied through unchanged.
            const unsigned char c = static_cast<unsigned char>(ch);
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04X", c);
                    out += esc;
                } else {
                    out += ch;
                }
            }
        }
        out += '"';
        return true;
    }

    // Finds the preset whose line count equals the value exactly; the first match in table order
    // wins. A null result means no preset has that count, and Writer::lines then falls back to a
    // bare number.
    const char* lines_key(int32_t lines)
    {
        for (const PsxIrPreset& p : k_psx_ir_presets)
            if (p.lines == lines)
                return p.key;
        return nullptr;
    }

    struct Writer {
        std::ostringstream out;
        // Base folder for path(). It has to be set before the first path is written; while it is
        // empty, relative_to_folder hands paths back unchanged.
        std::filesystem::path folder;

        // A stream starts with the global locale, which may use a decimal comma or group digits.
        // The classic locale keeps 0.5 from becoming 0,5 and 1080 from becoming 1,080, neither of
        // which is a TOML number.
        Writer() { out.imbue(std::locale::classic()); }

        // As in the other value methods, prefix carries the key and the equals sign, and an unset
        // member produces no line at all, so the file doesn't pin it to a default.
        void boolean(bool has, const char* prefix, bool v)
        {
            if (has)
                out << prefix << (v ? "true" : "false") << '\n';
        }
        void integer(bool has, const char* prefix, int32_t v)
        {
            if (has)
                out << prefix << v << '\n';
        }
        void number(bool has, const char* prefix, double v)
        {
            // Default stream formatting keeps six significant digits, so 0.12345678 is written as
            // 0.123457. A whole value such as 1.0 comes out as 1, which TOML types as an integer.
            if (has)
                out << prefix << v << '\n';
        }
        // A string that cannot be written as TOML is left out, not allowed to make the
        // whole file unreadable.
        void string(bool has, const char* prefix, const std::string& v)
        {
            std::string q;
            if (has && quoted(v, q))
                out << prefix << q << '\n';
        }
        // The text becomes a std::string before has is looked at, so v must not be null even when
        // the member is unset.
        void word(bool has, const char* prefix, const char* v) { string(has, prefix, v); }
        // The word setting_words gives the key's value.
        void word_of(bool has, const char* prefix, const char* key, int32_t v)
        {
            // The key picks the word table while prefix holds the key that is written, so a caller
            // has to name the same setting in both.
            word(has, prefix, setting_word_text(setting_words(key), v));
        }
        void lines(bool has, const char* prefix, int32_t v)
        {
            if (!has)
                return;
            // A preset's line count is written as its quoted key and any other count from 2 to
            // 8640 as a bare integer. A count that is neither, such as a non-preset 0, writes
            // nothing and the key is simply absent.
            if (const char* key = lines_key(v))
                word(true, prefix, key);
            else if (v >= 2 && v <= 8640)
                integer(true, prefix, v);
        }
        void path(bool has, const char* prefix, const std::filesystem::path& p)
        {
            if (!has)
                return;
            // A file below the settings folder is stored relative to it, so the pair can be moved
            // together; a file elsewhere keeps the path it was given.
            std::string text = relative_to_folder(p, folder).string();
            // Forward slashes need no escaping in a TOML string: bios\a.bin is written as
            // bios/a.bin instead of bios\\a.bin.
            for (char& c : text)
                if (c == '\\')
                    c = '/';
            string(true, prefix, text);
        }
        // The name includes its brackets. In TOML each key belongs to the last header above it, so
        // a table's keys must all be written before the next header call.
        void header(const char* name) { out << '\n' << name << '\n'; }
    };

    // Writes keys only; settings_text must have put out the [video] header just before.
    void write_video(Writer& w, const UserSettings& s)
    {
        w.word_of(s.has_renderer, "renderer          = ", "renderer", s.renderer);
        w.integer(s.has_supersampling, "supersampling     = ", s.supersampling);
        w.lines(s.has_internal_resolution, "internal_resolution = ", s.internal_resolution);
        w.boolean(s.has_dynamic_resolution, "dynamic_resolution = ", s.dynamic_resolution);
        w.lines(s.has_dynamic_resolution_min, "dynamic_resolution_min = ", s.dynamic_resolution_min);
        w.integer(s.has_window_width, "window_width      = ", s.window_width);
        w.boolean(s.has_antialiasing, "antialiasing      = ", s.antialiasing);
        w.word_of(s.has_texture_filtering, "texture_filtering = ", "texture_filtering", s.texture_filtering);
        w.word_of(s.has_fmv_filter, "fmv_filter        = ", "fmv_filter", s.fmv_filter);
        w.boolean(s.has_geometry_correction, "geometry_correction   = ", s.geometry_correction);
        w.boolean(s.has_perspective_texturing, "perspective_texturing = ", s.perspective_texturing);
        w.word_of(s.has_crt_filter, "crt_filter        = ", "crt_filter", s.crt_filter);
        w.boolean(s.has_scanlines, "scanlines         = ", s.scanlines);
        w.number(s.has_scanline_strength, "scanline_strength = ", s.scanline_strength);
        w.number(s.has_fov_scale, "fov_scale         = ", s.fov_scale);
        w.boolean(s.has_auto_skip_fmv, "auto_skip_fmv     = ", s.auto_skip_fmv);
        w.boolean(s.has_fast_boot, "fast_boot         = ", s.fast_boot);
        w.boolean(s.has_bios_hle, "bios_hle          = ", s.bios_hle);
        w.integer(s.has_fullscreen, "fullscreen        = ", s.fullscreen);
        w.boolean(s.has_low_latency_input, "low_latency_input = ", s.low_latency_input);
        w.boolean(s.has_render_thread, "render_thread = ", s.render_thread);
        w.boolean(s.has_present_thread, "present_thread = ", s.present_thread);
        w.boolean(s.has_frame_generation, "frame_generation = ", s.frame_generation);
        // Every negative value is written as adaptive.
        w.word_of(s.has_vsync, "vsync             = ", "vsync", s.vsync < 0 ? -1 : s.vsync);
        w.boolean(s.has_frame_interpolation, "frame_interpolation = ", s.frame_interpolation);
        w.integer(s.has_frame_interpolation_fps, "frame_interpolation_fps = ", s.frame_interpolation_fps);
        // The two numbers are joined into one quoted string, so 16 and 9 give "16:9".
        w.string(s.has_aspect_ratio, "aspect_ratio      = ",
            std::to_string(s.aspect_num) + ":" + std::to_string(s.aspect_den));
        w.boolean(s.has_adaptive_view, "adaptive_view     = ", s.adaptive_view);
        w.boolean(s.has_rewind, "rewind            = ", s.rewind);
        w.integer(s.has_rewind_depth, "rewind_depth      = ", s.rewind_depth);
        w.integer(s.has_rewind_interval, "rewind_interval   = ", s.rewind_interval);
    }

    bool any_of(const std::array<bool, 5>& flags)
    {
        for (bool f : flags)
            if (f)
                return true;
        return false;
    }

    void write_controller(Writer& w, const UserSettings& s)
    {
        // This test has to name every flag used below. A flag missing here would lose its value
        // whenever it is the only one set.
        if (!(any_of(s.has_device) || any_of(s.has_pad_mode) || any_of(s.has_player_deadzone) || s.has_deadzone
                || s.has_multitap || s.has_multitap_analog))
            return;
        w.header("[controller]");
        // The five slots match the array sizes in UserSettings, and each of the three key tables
        // needs an entry for every slot.
        for (int i = 0; i < 5; ++i) {
            // The joined key is a temporary that lives until the end of the full statement, so the
            // pointer from c_str() stays valid during the call.
            w.string(s.has_device[i], (std::string(kDevKeys[i]) + " = ").c_str(), s.device[i]);
            w.word(s.has_pad_mode[i], (std::string(kModeKeys[i]) + "   = ").c_str(), pad_mode_to_string(s.pad_mode[i]));
            w.integer(s.has_player_deadzone[i], (std::string(kDzKeys[i]) + " = ").c_str(), s.player_deadzone[i]);
        }
        w.boolean(s.has_multitap, "multitap  = ", s.multitap);
        w.boolean(s.has_multitap_analog, "multitap_analog = ", s.multitap_analog);
        // The shared key follows the first slot when that slot has its own value: with
        // player_deadzone[0] at 12 and deadzone at 20, it is written as 12. Values set only in the
        // other slots don't produce it.
        w.integer(s.has_deadzone || s.has_player_deadzone[0], "deadzone  = ",
            s.has_player_deadzone[0] ? s.player_deadzone[0] : s.deadzone);
    }

    std::string settings_text(const std::filesystem::path& path, const UserSettings& s)
    {
        Writer w;
        // Only the parent of the settings path matters here. A bare file name has an empty parent,
        // and the stored paths are then written as they are.
        w.folder = path.parent_path();
        w.out << "# corvane user settings - written by the launcher. Safe to hand-edit.\n"
              << "# Overrides the bundled game.toml; the command line overrides this file.\n";
        // The [video] and [audio] headers are written even with no keys under them; the tables
        // after them appear only when a flag calls for them.
        w.header("[video]");
        write_video(w, s);

        w.header("[audio]");
        w.integer(s.has_frequency, "frequency = ", s.frequency);
        w.boolean(s.has_spu_hq, "spu_hq = ", s.spu_hq);
        w.integer(s.has_volume, "volume = ", s.volume);

        if (s.has_rewind_pad || s.has_save_state_menu_pad || s.has_fast_forward_pad || s.has_fast_forward_toggle_pad) {
            w.header("[hotkeys]");
            w.integer(s.has_rewind_pad, "rewind_pad = ", s.rewind_pad);
            w.integer(s.has_save_state_menu_pad, "save_state_menu_pad = ", s.save_state_menu_pad);
            w.integer(s.has_fast_forward_pad, "fast_forward_pad = ", s.fast_forward_pad);
            w.integer(s.has_fast_forward_toggle_pad, "fast_forward_toggle_pad = ", s.fast_forward_toggle_pad);
        }
        if (s.has_skip_launcher) {
            w.header("[launcher]");
            w.boolean(true, "skip_launcher = ", s.skip_launcher);
        }
        // An empty name or address counts as unset, so clearing the field removes its key from the
        // file, and the whole table goes when both are empty.
        const bool name = s.has_player_name && !s.player_name.empty();
        const bool lobby = s.has_lobby_url && !s.lobby_url.empty();
        if (name || lobby) {
            w.header("[netplay]");
            w.string(name, "player_name = ", s.player_name);
            w.string(lobby, "lobby_url = ", s.lobby_url);
        }
        if (s.has_bios_path) {
            w.header("[bios]");
            w.path(true, "path = ", s.bios_path);
        }
        if (s.has_disc_path || s.has_disc_selected) {
            w.header("[disc]");
            w.path(s.has_disc_path, "path = ", s.disc_path);
            w.integer(s.has_disc_selected, "selected = ", s.disc_selected);
        }
        if (s.has_memcard_dir || s.has_card1 || s.has_card2 || s.has_enable1 || s.has_enable2) {
            w.header("[memcard]");
            w.path(s.has_memcard_dir, "dir     = ", s.memcard_dir);
            w.path(s.has_card1, "card1   = ", s.card1);
            w.path(s.has_card2, "card2   = ", s.card2);
            w.boolean(s.has_enable1, "enable1 = ", s.enable1);
            w.boolean(s.has_enable2, "enable2 = ", s.enable2);
        }
        write_controller(w, s);
        if (s.has_language) {
            w.header("[localization]");
            // Unlike the netplay strings, an empty language that is set is still written, as "".
            w.string(true, "language = ", s.language);
        }
        if (s.has_quenby_mode || s.has_quenby_extra_early || s.has_quenby_extra_late) {
            w.header("[quenby_timing]");
            w.string(s.has_quenby_mode, "mode = ", s.quenby_mode);
            w.integer(s.has_quenby_extra_early, "extra_early = ", s.quenby_extra_early);
            w.integer(s.has_quenby_extra_late, "extra_late = ", s.quenby_extra_late);
        }
        return w.out.str();
    }

} // namespace

bool save_user_settings(const std::filesystem::path& path, const UserSettings& settings)
{
    // A record read from a file that could not be read stands for content nobody saw:
    // saving it would replace that file with defaults and the caller's few changes.
    if (path.empty() || settings.read_failed)
        return false;
    // A bare file name has no folder to create.
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec); // a failure shows up at the write
    }
    return config_write_text(path, settings_text(path, settings));
}

std::filesystem::path relative_to_folder(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    // A relative path is returned before weakly_canonical could resolve it against the current
    // directory.
    if (path.empty() || folder.empty() || !path.is_absolute())
        return path;
    std::error_code ec;
    // Both sides are resolved the same way, so links and dot segments don't distort the comparison
    // below. The weak form also accepts a tail that doesn't exist yet.
    const std::filesystem::path canon_folder = std::filesystem::weakly_canonical(folder, ec);
    if (ec)
        return path;
    const std::filesystem::path canon_path = std::filesystem::weakly_canonical(path, ec);
    if (ec)
        return path;
    const std::filesystem::path r = canon_path.lexically_relative(canon_folder);
    // The empty test must come first, since begin() of an empty path can't be dereferenced; paths
    // with different roots give that empty result. Comparing the whole first component rejects
    // /games/ab against /games/a, which gives ../ab, yet keeps a child folder named ..saves.
    if (r.empty() || r.is_absolute() || *r.begin() == "..")
        return path;
    return r;
}

} // namespace CorvaneV4
