// The persistent game-options store: up to 32 armed options (address, size, name, range),
// the values accepted from the previous run's file, and the counters the debug getter
// shows. Armed once by start-up on the main thread; saved from the exit handlers. No lock:
// nothing else touches it while the guest runs.
#include "runtime/config/game_options.h"

#include "runtime/config/config_file_io.h"
#include "runtime/config/toml/toml_precheck.h"
#include "runtime/core/bus/psx_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Carries option values from one run to the next without writing guest RAM itself.
// game_options_configure fills the arrays and reads the old file; psx_game_option_store then
// substitutes an accepted value when the game performs its initialising store;
// game_options_save_now reads guest RAM again, so what the game last held is saved, not what was
// loaded. Index i means the same option in all the arrays, and only entries below s_count are in
// use.
int s_count;
char s_path[1024];
uint32_t s_addr[k_game_options_max];
uint8_t s_size[k_game_options_max];
// Holds 31 bytes and a terminator. Longer names are cut here, and the file is written from the cut
// form, so they still match on the next run.
char s_name[k_game_options_max][32];
int32_t s_vmin[k_game_options_max];
int32_t s_vmax[k_game_options_max];
// True once at least one value was accepted; until then psx_game_option_store leaves every store
// alone.
bool s_have_file;
uint8_t s_loaded_valid[k_game_options_max];
int32_t s_loaded[k_game_options_max];
bool s_dbg_fopen;
int s_dbg_matched;
int s_dbg_rejected;
bool s_dbg_ver_bad;

// Must start with '#', which is how read_values_file knows to skip it.
constexpr const char* k_values_header = "# Persistent game options (issue #5). Written by the runtime on exit.\n";
constexpr int k_values_format = 1;

void copy_cut(char* dst, size_t cap, const char* src)
{
    std::snprintf(dst, cap, "%s", src);
}

// Assembles the value from single bytes, low byte first: 0x34 followed by 0x12 gives 0x1234. The
// result is unsigned, at most 255 or 65535 by size.
uint32_t current_value(int i)
{
    uint32_t v = psx_read_byte(s_addr[i]) & 0xFFu;
    if (s_size[i] == 2)
        v |= (psx_read_byte(s_addr[i] + 1) & 0xFFu) << 8;
    return v;
}

// Reads the values file; a file of a newer format is refused whole.
void read_values_file()
{
    std::FILE* f = std::fopen(s_path, "r");
    if (!f)
        return;
    s_dbg_fopen = true;
    int matched = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (line[0] == '#' || line[0] == '\r' || line[0] == '\n')
            continue;
        // The '=' is overwritten with a terminator, so line becomes the bare key. Blanks are not
        // trimmed: "speed =3" yields the key "speed " and matches no option called "speed".
        char* eq = std::strchr(line, '=');
        if (!eq)
            continue;
        *eq = 0;
        // Base 0 accepts decimal, as written on exit, and also 0x text: "speed=0x10" loads 16.
        // Parsing stops at the line end.
        const int32_t value = int32_t(uint32_t(std::strtol(eq + 1, nullptr, 0)));
        if (std::strcmp(line, "format_version") == 0) {
            // Leaving here keeps s_have_file false, so even values accepted from lines above this
            // one are never handed to the game.
            if (value >= 2) {
                s_dbg_ver_bad = true;
                std::fclose(f);
                return;
            }
            continue;
        }
        for (int i = 0; i < s_count; ++i) {
            if (std::strcmp(line, s_name[i]) != 0)
                continue;
            // An out-of-range value is counted and dropped, not clamped, which leaves the game's
            // own initial value in force.
            if (value < s_vmin[i] || value > s_vmax[i]) {
                ++s_dbg_rejected;
            } else {
                s_loaded[i] = value;
                s_loaded_valid[i] = 1;
                ++matched;
            }
            break;
        }
    }
    std::fclose(f);
    s_dbg_matched = matched;
    s_have_file = matched > 0;
}

// A JSON string body: quotes, backslashes and control characters escaped; text that is
// not valid UTF-8 has its non-ASCII bytes replaced so the reply stays valid JSON.
std::string json_escaped(const char* text)
{
    const std::string s(text);
    // Judged over the whole text: one bad sequence makes every non-ASCII byte a replacement
    // character. Cutting a name to 31 bytes can split a character and cause this.
    const bool utf8_ok = CorvaneV4::toml_invalid_utf8_offset(s) == std::string::npos;
    std::string out;
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else if (c >= 0x80 && !utf8_ok) {
            out += "\\ufffd";
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace

void game_options_configure(const char* path, const uint32_t* addrs, const uint8_t* sizes, const char* const* names,
    const int32_t* mins, const int32_t* maxs, int count)
{
    // Disarms first, so a refused call leaves no option active. The count is set again only after
    // the arrays are filled, and it must be set before read_values_file, which matches lines
    // against the options below s_count.
    s_count = 0;
    if (!path || count < 1 || !addrs || !sizes)
        return;
    copy_cut(s_path, sizeof s_path, path);
    const int n = count < k_game_options_max ? count : k_game_options_max;
    for (int i = 0; i < n; ++i) {
        s_addr[i] = addrs[i];
        s_size[i] = sizes[i] == 2 ? 2 : 1;
        copy_cut(s_name[i], sizeof s_name[i], (names && names[i]) ? names[i] : "f");
        // Without a bound array the limits are the extremes of int32_t, so the range test accepts
        // any value.
        s_vmin[i] = mins ? mins[i] : INT32_MIN;
        s_vmax[i] = maxs ? maxs[i] : INT32_MAX;
        s_loaded_valid[i] = 0;
        s_loaded[i] = 0;
    }
    s_count = n;
    s_have_file = s_dbg_fopen = s_dbg_ver_bad = false;
    s_dbg_matched = s_dbg_rejected = 0;
    read_values_file();
}

uint32_t psx_game_option_store(uint32_t addr, uint32_t value)
{
    if (!s_have_file)
        return value;
    for (int i = 0; i < s_count; ++i)
        if ((s_addr[i] & 0x1FFFFFFFu) == (addr & 0x1FFFFFFFu))
            return s_loaded_valid[i] ? uint32_t(s_loaded[i]) : value;
    return value;
}

void game_options_save_now(void)
{
    if (s_count < 1)
        return;
    uint32_t values[k_game_options_max];
    bool any_set = false;
    for (int i = 0; i < s_count; ++i) {
        values[i] = current_value(i);
        any_set |= values[i] != 0;
    }
    // All zeros are still written when a file was loaded, since the game may have set its options
    // back to 0 and the old values must not return.
    if (!any_set && !s_have_file)
        return; // a run that never loaded anything does not leave a file of zeros
    std::string text = k_values_header;
    text += "format_version=" + std::to_string(k_values_format) + "\n";
    for (int i = 0; i < s_count; ++i)
        text += std::string(s_name[i]) + "=" + std::to_string(values[i]) + "\n";
    CorvaneV4::config_write_text(s_path, text); // an unwritable path is skipped silently
}

int game_options_debug_json(char* buf, int size)
{
    std::string path(s_path);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    char part[512];
    std::snprintf(part, sizeof part,
        "{\"count\":%d,\"have_file\":%d,\"fopen\":%d,\"matched\":%d,\"rejected\":%d,\"version_rejected\":%d,"
        "\"format_version\":%d,\"path\":\"",
        s_count, int(s_have_file), int(s_dbg_fopen), s_dbg_matched, s_dbg_rejected, int(s_dbg_ver_bad),
        k_values_format);
    // The path is appended as a string, outside the fixed 512-byte part, because it can be up to
    // 1023 bytes long and grow when escaped.
    std::string json = part;
    json += json_escaped(path.c_str()) + "\",\"fields\":[";
    for (int i = 0; i < s_count; ++i) {
        json += i ? ",{\"name\":\"" : "{\"name\":\"";
        json += json_escaped(s_name[i]);
        std::snprintf(part, sizeof part,
            "\",\"addr\":\"0x%08X\",\"size\":%d,\"min\":%d,\"max\":%d,\"loaded\":%u,\"valid\":%d,\"cur\":%u}",
            s_addr[i], int(s_size[i]), s_vmin[i], s_vmax[i], uint32_t(s_loaded[i]), int(s_loaded_valid[i]),
            current_value(i));
        json += part;
    }
    json += "]}";
    // A null buffer or a size of 0 skips the copy but still returns the length, so a caller can
    // measure first. A result of size or more means the copied text was cut.
    if (buf && size > 0)
        copy_cut(buf, size_t(size), json.c_str());
    return int(json.size());
}
