// The fifth profile's player input sections: their reading and the one-section rewrite that
// keeps the rest of the shared settings file byte for byte (lines of any length).
#include "launcher/core/launcher_genesis_binds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/launcher_bind_files.h"

// Holds a key code and a pad source for each button of four players, loaded from the player
// sections of a settings file shared with other readers. Accessors check their indexes, then load
// through ensure on first use, so the first path given decides what is read. A setter or reset
// changes memory and then calls gen_write_player, which reads the file again and merges in that
// one player's section. These names are also the file's entry names after "key." and "pad.", so
// renaming one orphans the lines already saved.
const char* const kGenKeyName[SKF_GEN_BUTTONS] = {"Up", "Down", "Left", "Right", "A", "B",
                                                  "C",  "Start", "X",   "Y",     "Z", "Mode"};

namespace {

struct PadSource {
    int32_t kind, number, sign;
};

const int32_t kGenDefaultKeyP1[SKF_GEN_BUTTONS] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
const int32_t kGenDefaultKeyP2[SKF_GEN_BUTTONS] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
const int32_t kGenDefaultPad[SKF_GEN_BUTTONS] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4}; // gamepad buttons

int32_t s_key[SKF_GEN_PLAYERS][SKF_GEN_BUTTONS];
PadSource s_pad[SKF_GEN_PLAYERS][SKF_GEN_BUTTONS];
bool s_init;

// Applies to loading; gen_write_player splits the text without passing this limit.
constexpr size_t kMaxLine = 511;

// Null and empty paths both mean the default file, so there is no memory-only mode here.
const char* file_of(const char* path) { return path && *path ? path : "settings.ini"; }

void set_player_defaults(int p)
{
    for (int b = 0; b < SKF_GEN_BUTTONS; b++) {
        // Players 3 and 4 start without keys, while the pad defaults are the same for all four.
        s_key[p][b] = p == 0 ? kGenDefaultKeyP1[b] : p == 1 ? kGenDefaultKeyP2[b] : 0;
        s_pad[p][b] = {1, kGenDefaultPad[b], 0};
    }
}

// The decimal number at the start of text (after blanks), 0 when there is none; kept to 32 bits.
int32_t number_of(const char* text)
{
    // Clamped before the cast: "99999999999" becomes 2147483647 instead of wrapping to some other
    // code.
    const long long v = std::strtoll(text, nullptr, 10);
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

void read_pad(PadSource& src, const std::string& value)
{
    // Starting from kind 0 means that "none", or any text without a known prefix, unbinds the pad
    // source.
    src = {0, 0, 0};
    if (value.compare(0, 7, "button:") == 0) {
        src = {1, number_of(value.c_str() + 7), 0};
    } else if (value.compare(0, 5, "axis:") == 0) {
        // The direction is the character after the last colon: "axis:2:-" gives number 2, sign -1.
        // In "axis:2" the last colon is the one before the number, the next character is no minus,
        // and the sign is +1.
        const size_t colon = value.rfind(':');
        src = {2, number_of(value.c_str() + 5), colon + 1 < value.size() && value[colon + 1] == '-' ? -1 : 1};
    }
}

void ensure(const char* path)
{
    if (!s_init)
        skf_genesis_binds_init(path);
}

size_t skip_blanks(const std::string& s, size_t i = 0)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        i++;
    return i;
}

// line (after blanks) is prefix, optional blanks or tabs, then "=".
bool is_key_line(const std::string& line, const std::string& prefix)
{
    const size_t b = skip_blanks(line);
    if (line.compare(b, prefix.size(), prefix) != 0)
        return false;
    const size_t e = skip_blanks(line, b + prefix.size());
    return e < line.size() && line[e] == '=';
}

std::string pad_text(const PadSource& src)
{
    char buf[40];
    // The inverse of read_pad: kind 1 with number 11 gives "button:11", kind 2 with number 2 and
    // sign -1 gives "axis:2:-", and any other kind gives "none".
    if (src.kind == 1)
        std::snprintf(buf, sizeof buf, "button:%d", (int)src.number);
    else if (src.kind == 2)
        std::snprintf(buf, sizeof buf, "axis:%d:%c", (int)src.number, src.sign < 0 ? '-' : '+');
    else
        std::snprintf(buf, sizeof buf, "none");
    return buf;
}

} // namespace

int gen_button_by_name(const char* name)
{
    // A null name fails the loop condition at once and gives -1.
    for (int b = 0; name && b < SKF_GEN_BUTTONS; b++)
        if (std::strcmp(name, kGenKeyName[b]) == 0)
            return b;
    return -1;
}

int32_t skf_genesis_binds_init(const char* path)
{
    // Each load starts from the defaults, so buttons absent from the file get them back and
    // unsaved changes are dropped.
    for (int p = 0; p < SKF_GEN_PLAYERS; p++)
        set_player_defaults(p);
    // Set even when the read below fails, so a missing file is not tried again by each accessor.
    s_init = true;
    std::string text;
    if (lb_read_file(file_of(path), text) != LB_FILE_READ)
        return 0;
    int player = -1;
    // A longer line belongs to another setting: skipped whole, never read in pieces.
    for (const std::string& line : lb_content_lines(text, kMaxLine)) {
        if (line[0] == '[') {
            const size_t close = line.find(']');
            if (close == std::string::npos)
                continue;
            const std::string name = line.substr(1, close - 1);
            // Exactly "input.p" and one digit from 1 to 4: "input.p3" gives index 2. Any other
            // section gives -1, which makes the lines below it pass unread.
            player = name.size() == 8 && name.compare(0, 7, "input.p") == 0 && name[7] >= '1' && name[7] <= '4'
                         ? name[7] - '1'
                         : -1;
            continue;
        }
        const size_t eq = line.find('=');
        if (player < 0 || eq == std::string::npos)
            continue;
        const std::string key = lb_trim(line.substr(0, eq));
        const std::string value = lb_trim(line.substr(eq + 1));
        if (key.compare(0, 4, "key.") == 0) {
            const int b = gen_button_by_name(key.c_str() + 4);
            if (b >= 0)
                s_key[player][b] = number_of(value.c_str());
        } else if (key.compare(0, 4, "pad.") == 0) {
            const int b = gen_button_by_name(key.c_str() + 4);
            if (b >= 0)
                read_pad(s_pad[player][b], value);
        }
    }
    return 1;
}

int32_t skf_genesis_binds_get_key(const char* path, uint32_t player, uint32_t button)
{
    if (player >= SKF_GEN_PLAYERS || button >= SKF_GEN_BUTTONS)
        return 0;
    ensure(path);
    return s_key[player][button];
}

int32_t skf_genesis_binds_get_pad(const char* path, uint32_t player, uint32_t button, int32_t* out_kind,
                                  int32_t* out_number, int32_t* out_sign)
{
    // Indexes out of range skip the load and report kind 0, number 0 and sign 0.
    PadSource src = {0, 0, 0};
    if (player < SKF_GEN_PLAYERS && button < SKF_GEN_BUTTONS) {
        ensure(path);
        src = s_pad[player][button];
    }
    if (out_kind)
        *out_kind = src.kind;
    if (out_number)
        *out_number = src.number;
    if (out_sign)
        *out_sign = src.sign;
    return src.sign;
}

void skf_genesis_binds_set_key(const char* path, uint32_t player, uint32_t button, int32_t code)
{
    if (player >= SKF_GEN_PLAYERS || button >= SKF_GEN_BUTTONS)
        return;
    ensure(path);
    // Other buttons are not checked, so one key may serve several buttons or players. The new
    // value stays in memory even if the write below fails.
    s_key[player][button] = code;
    gen_write_player(path, player);
}

void skf_genesis_binds_set_pad(const char* path, uint32_t player, uint32_t button, int32_t kind, int32_t number,
                               int32_t value)
{
    if (player >= SKF_GEN_PLAYERS || button >= SKF_GEN_BUTTONS)
        return;
    ensure(path);
    // The size of value is dropped: for an axis -300 is stored as -1, and 0 counts as +1. Other
    // kinds store sign 0.
    s_pad[player][button] = {kind, number, kind == 2 ? (value < 0 ? -1 : 1) : 0};
    gen_write_player(path, player);
}

void skf_genesis_binds_reset(const char* path, uint32_t player)
{
    if (player >= SKF_GEN_PLAYERS)
        return;
    // Loads first so that the flag is set; otherwise the next accessor would load the file over
    // the defaults just restored.
    ensure(path);
    set_player_defaults((int)player);
    gen_write_player(path, player);
}

int gen_write_player(const char* path, uint32_t player)
{
    if (player >= SKF_GEN_PLAYERS)
        return 0;
    const char* file = file_of(path);
    std::string text;
    // An unreadable file ends the write, because the settings of others in it could not be carried
    // over. A missing one goes on and is created.
    if (lb_read_file(file, text) == LB_FILE_UNREADABLE)
        return 0;
    std::vector<std::string> lines = lb_split_lines(text, false);
    const std::string header = "[input.p" + std::to_string(player + 1) + "]";

    // Parallel lists: prefixes[n] finds the existing line and fresh[n] replaces it, such as
    // "key.A" and "key.A = 29". The twelve keys come first, then the twelve pad sources.
    std::vector<std::string> prefixes, fresh;
    for (int b = 0; b < SKF_GEN_BUTTONS; b++) {
        prefixes.push_back(std::string("key.") + kGenKeyName[b]);
        fresh.push_back(prefixes.back() + " = " + std::to_string(s_key[player][b]));
    }
    for (int b = 0; b < SKF_GEN_BUTTONS; b++) {
        prefixes.push_back(std::string("pad.") + kGenKeyName[b]);
        fresh.push_back(prefixes.back() + " = " + pad_text(s_pad[player][b]));
    }

    size_t start = lines.size(), end = lines.size();
    for (size_t i = 0; i < lines.size(); i++) {
        const size_t b = skip_blanks(lines[i]);
        if (b >= lines[i].size() || lines[i][b] != '[')
            continue;
        if (start == lines.size()) {
            // Text after the closing bracket is accepted. The bracket is part of the comparison,
            // so "[input.p10]" does not match player 1.
            if (lines[i].compare(b, header.size(), header) == 0)
                start = i;
        } else {
            end = i;
            break;
        }
    }
    if (start < lines.size()) {
        for (size_t n = 0; n < fresh.size(); n++) {
            // hit equal to end means that the section has no line for this entry yet.
            size_t hit = end;
            for (size_t i = start + 1; i < end && hit == end; i++)
                if (is_key_line(lines[i], prefixes[n]))
                    hit = i;
            if (hit < end) {
                lines[hit] = fresh[n];
                continue;
            }
            // A new entry goes after the last non-blank line of the section, or right after the
            // header if there is none, so blank lines before the next section stay where they
            // separate the two.
            size_t after = start + 1;
            for (size_t i = start + 1; i < end; i++)
                if (skip_blanks(lines[i]) < lines[i].size())
                    after = i + 1;
            lines.insert(lines.begin() + (std::ptrdiff_t)after, fresh[n]);
            // The insertion pushed the next header down by one. Without this step the section's
            // last line would fall outside the searches for the remaining entries.
            end++;
        }
    } else {
        // A new section at the end of the file gets one blank line before it, unless the file is
        // empty or already ends with a blank line.
        if (!lines.empty() && !lines.back().empty())
            lines.emplace_back();
        lines.push_back(header);
        lines.insert(lines.end(), fresh.begin(), fresh.end());
    }

    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return lb_publish(file, out) ? 1 : 0;
}
