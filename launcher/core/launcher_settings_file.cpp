// The launcher settings file: the key table, the reader and the changed-key writer.
#include "launcher/core/launcher_settings_file.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/core/launcher_bind_files.h"
#include "launcher/core/launcher_binds.h"

namespace {

// Binds INI keys to fields of the settings record through one table, so loading and saving share
// the same sections, keys and ranges. Loading walks the file line by line, remembers the current
// section and overlays each value that converts; other fields keep what the caller put there.
// Saving walks the table instead and writes a key only when the current record differs from the
// loaded one, so the caller must keep an unedited copy from after the load. Rows whose game flag
// is zero are skipped both ways.
enum RowType { INTEGER, SWITCH, TEXT, OUTPUT_METHOD, VSYNC, DISPLAY_ASPECT };

// Cannot clash with a real flag offset, because offsetof is never negative.
constexpr ptrdiff_t k_always = -1;

// A non-text row must point at an int32_t, since the fields are read and written as raw bytes at
// this offset.
struct SettingRow {
    const char* section;
    const char* key;
    size_t field;      // offset in SkiffLauncherCSettings
    size_t size;       // the text capacity for text rows
    ptrdiff_t applies; // offset of the game information's flag, or k_always
    RowType type;
    // Inclusive. Loading checks them for numbers only, while saving checks them for every row that
    // is not text.
    int32_t min, max;
};

#define SETTING(f) offsetof(SkiffLauncherCSettings, f)
#define FLAG(f) (ptrdiff_t) offsetof(SkiffLauncherCGameInfo, f)
constexpr size_t k_int = sizeof(int32_t);

// Sizes of text rows repeat the array lengths in the record and must change with them.
// Second-player rows step one element on: + k_int reaches player_source[1], and + 40 reaches
// player_pad_guid[1].
const SettingRow kSettings[] = {
    {"Graphics", "WindowScale", SETTING(window_scale), k_int, k_always, INTEGER, 1, 8},
    {"Graphics", "Fullscreen", SETTING(fullscreen), k_int, k_always, INTEGER, 0, 2},
    {"Graphics", "IgnoreAspectRatio", SETTING(ignore_aspect_ratio), k_int, k_always, SWITCH, 0, 1},
    {"Graphics", "LinearFiltering", SETTING(linear_filtering), k_int, k_always, SWITCH, 0, 1},
    {"Graphics", "OutputMethod", SETTING(output_method), k_int, k_always, OUTPUT_METHOD, 0, 2},
    {"Graphics", "Shader", SETTING(shader_path), 512, FLAG(offers_shader), TEXT, 0, 0},
    {"Graphics", "DisplayAspect", SETTING(display_aspect), k_int, FLAG(offers_display_aspect), DISPLAY_ASPECT, 0, 2},
    {"Graphics", "FrameBlend", SETTING(frame_blend), k_int, FLAG(offers_frame_blend), SWITCH, 0, 1},
    {"Graphics", "VSync", SETTING(vsync), k_int, FLAG(offers_vsync), VSYNC, 1, 3},
    {"Graphics", "Renderer", SETTING(renderer_id), 64, FLAG(offers_renderer), TEXT, 0, 0},
    {"Sound", "EnableAudio", SETTING(enable_audio), k_int, k_always, SWITCH, 0, 1},
    {"Sound", "AudioFreq", SETTING(audio_freq), k_int, k_always, INTEGER, 8000, 96000},
    {"Sound", "Volume", SETTING(volume), k_int, k_always, INTEGER, 0, 100},
    {"Sound", "Msu1Enabled", SETTING(msu1_enabled), k_int, FLAG(has_msu1), SWITCH, 0, 1},
    {"Sound", "Msu1Dir", SETTING(msu1_dir), 512, FLAG(has_msu1), TEXT, 0, 0},
    {"General", "SkipLauncher", SETTING(skip_launcher), k_int, k_always, SWITCH, 0, 1},
    {"General", "RunAhead", SETTING(run_ahead), k_int, FLAG(offers_run_ahead), INTEGER, 0, 4},
    {"Rewind", "Enabled", SETTING(rewind_enabled), k_int, FLAG(offers_rewind), SWITCH, 0, 1},
    {"Rewind", "Depth", SETTING(rewind_depth), k_int, FLAG(offers_rewind), INTEGER, 1, 600},
    {"Rewind", "Interval", SETTING(rewind_interval), k_int, FLAG(offers_rewind), INTEGER, 1, 60},
    {"Controller", "SourceP1", SETTING(player_source), k_int, k_always, INTEGER, 0, 2},
    {"Controller", "SourceP2", SETTING(player_source) + k_int, k_int, k_always, INTEGER, 0, 2},
    {"GamepadMap", "Deadzone", SETTING(player_deadzone), k_int, k_always, INTEGER, 0, 100},
    {"GamepadMap", "DeadzoneP2", SETTING(player_deadzone) + k_int, k_int, k_always, INTEGER, 0, 100},
    {"Controller", "GuidP1", SETTING(player_pad_guid), 40, k_always, TEXT, 0, 0},
    {"Controller", "GuidP2", SETTING(player_pad_guid) + 40, 40, k_always, TEXT, 0, 0},
};

const char* config_file(const SkiffLauncherCGameInfo* info)
{
    return info->config_path && *info->config_path ? info->config_path : "config.ini";
}

bool applies(const SettingRow& row, const SkiffLauncherCGameInfo* info)
{
    if (row.applies == k_always)
        return true;
    int32_t flag;
    // The flag is known only by its byte offset, so it is copied out rather than named.
    std::memcpy(&flag, (const char*)info + row.applies, sizeof flag);
    return flag != 0;
}

int32_t* int_field(SkiffLauncherCSettings* s, const SettingRow& row) { return (int32_t*)((char*)s + row.field); }
int32_t int_value(const SkiffLauncherCSettings* s, const SettingRow& row)
{
    int32_t v;
    std::memcpy(&v, (const char*)s + row.field, sizeof v);
    return v;
}

// Accepts a whole base-10 number only: "12x" fails because parsing stops at the x.
bool decimal(const std::string& text, int32_t* out)
{
    if (text.empty())
        return false;
    // strtol reports overflow through errno but does not clear it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The int32 bounds matter where long has 64 bits and strtol itself would not overflow.
    if (errno || *end || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = (int32_t)v;
    return true;
}

// On failure *out may already hold a rejected number: Volume=150 parses, then fails the range
// 0..100. Callers must therefore convert into a temporary.
bool convert(const SettingRow& row, const std::string& text, int32_t* out)
{
    switch (row.type) {
    case SWITCH:
        if (equal(text.c_str(), "true") || equal(text.c_str(), "false")) {
            *out = equal(text.c_str(), "true");
            return true;
        }
        return decimal(text, out) && *out >= row.min && *out <= row.max;
    case INTEGER:
        return decimal(text, out) && *out >= row.min && *out <= row.max;
    case OUTPUT_METHOD: {
        static const char* const k_words[3] = {"SDL", "SDL-Software", "OpenGL"};
        for (int i = 0; i < 3; i++)
            if (equal(text.c_str(), k_words[i])) {
                *out = i;
                return true;
            }
        return false;
    }
    // The file and the record number this differently: "0" in the file becomes 2 in the record,
    // and written turns 2 back into "0".
    case VSYNC:
        if (text == "1" || equal(text.c_str(), "true"))
            *out = 1;
        else if (text == "0" || equal(text.c_str(), "false"))
            *out = 2;
        else if (equal(text.c_str(), "adaptive"))
            *out = 3;
        else
            return false;
        return true;
    case DISPLAY_ASPECT: {
        // Each inner list holds the spellings of one index, so "SquarePixels" and "1" both load as
        // 1, which is saved as "8:7".
        static const char* const k_words[3][3] = {{"4:3", "CRT", "0"}, {"8:7", "SquarePixels", "1"}, {"1:1", "SquareFrame", "2"}};
        for (int i = 0; i < 3; i++)
            for (const char* w : k_words[i])
                if (equal(text.c_str(), w)) {
                    *out = i;
                    return true;
                }
        return false;
    }
    case TEXT:
        break;
    }
    return false;
}

// The word lists are indexed without a check, so v must already lie in the row's range. The words
// must stay ones that convert accepts, or a saved value would not load again.
std::string written(const SettingRow& row, int32_t v)
{
    switch (row.type) {
    case OUTPUT_METHOD: {
        static const char* const k_words[3] = {"SDL", "SDL-Software", "OpenGL"};
        return k_words[v];
    }
    case VSYNC:
        return v == 1 ? "1" : v == 2 ? "0" : "adaptive";
    case DISPLAY_ASPECT: {
        static const char* const k_words[3] = {"4:3", "8:7", "1:1"};
        return k_words[v];
    }
    default:
        return std::to_string(v);
    }
}

// Guards the string calls in saving, which would run past a field that has no terminator within
// its size.
bool terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

} // namespace

bool equal(const char* a, const char* b) { return a && b && lb_same_ignoring_case(a, b); }

int32_t launcher_settings_supported(const SkiffLauncherCGameInfo* info)
{
    return info && info->console_name && equal(info->console_name, "SUPER NINTENDO") ? 1 : 0;
}

void launcher_settings_load(SkiffLauncherCSettings* settings, const SkiffLauncherCGameInfo* info)
{
    if (!settings || !launcher_settings_supported(info))
        return;
    std::string text;
    if (lb_read_file(config_file(info), text) != LB_FILE_READ)
        return;
    std::string section;
    for (const std::string& line : lb_content_lines(text, 2047)) {
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // A header without "]" empties the section, so the keys below it are skipped until the
            // next good header.
            section = close == std::string::npos ? "" : lb_trim(line.substr(1, close - 1)).substr(0, 63);
            continue;
        }
        // Splits at the first "=", so a path may itself contain one.
        const size_t eq = line.find('=');
        if (eq == std::string::npos || section.empty())
            continue;
        const std::string key = lb_trim(line.substr(0, eq));
        std::string value = lb_trim(line.substr(eq + 1));
        for (const SettingRow& row : kSettings) {
            if (!applies(row, info) || !equal(row.section, section.c_str()) || !equal(row.key, key.c_str()))
                continue;
            if (row.type == TEXT) {
                // The terminator needs a byte too: a 40-byte GUID field takes 39 characters, and a
                // longer value is ignored whole rather than cut. Text is not searched for comment
                // marks, so "#" and ";" may appear in paths.
                if (value.size() < row.size)
                    std::memcpy((char*)settings + row.field, value.c_str(), value.size() + 1);
            } else {
                // Drops a trailing comment from non-text values: "80 ; quiet" becomes "80".
                const size_t cut = value.find_first_of("#;");
                if (cut != std::string::npos)
                    value = lb_trim(value.substr(0, cut));
                int32_t v;
                if (convert(row, value, &v))
                    *int_field(settings, row) = v;
            }
            // One row per line is enough. If the file repeats a key, the last value that converts
            // wins.
            break;
        }
    }
}

void launcher_settings_save(const SkiffLauncherCSettings* current, const SkiffLauncherCSettings* loaded,
                            const SkiffLauncherCGameInfo* info)
{
    if (!current || !loaded || !launcher_settings_supported(info))
        return;
    const char* path = config_file(info);
    for (const SettingRow& row : kSettings) {
        if (!applies(row, info))
            continue;
        if (row.type == TEXT) {
            const char* now = (const char*)current + row.field;
            const char* then = (const char*)loaded + row.field;
            // A line break inside the text would split the entry over two lines of the INI file,
            // so such a value is not written.
            if (!terminated(now, row.size) || !terminated(then, row.size) || std::strcmp(now, then) == 0 ||
                std::strpbrk(now, "\r\n"))
                continue;
            launcher_ini_kv_write(path, row.section, row.key, now);
        } else {
            const int32_t v = int_value(current, row);
            // The range test also protects the word lookup in written: a vsync of 0 lies below its
            // minimum of 1 and never reaches it.
            if (v == int_value(loaded, row) || v < row.min || v > row.max)
                continue;
            launcher_ini_kv_write(path, row.section, row.key, written(row, v).c_str());
        }
    }
    // Keeps two further keys in step with the source rows: changing player 1 from keyboard (1) to
    // gamepad (2) writes SourceP1 as 2 and EnableGamepad1 as "true". Loading does not read these
    // keys, as the table has no row for them.
    for (int p = 0; p < 2; p++)
        if (current->player_source[p] != loaded->player_source[p])
            launcher_ini_kv_write(path, "GamepadMap", p ? "EnableGamepad2" : "EnableGamepad1",
                                  current->player_source[p] == 2 ? "true" : "false");
}
