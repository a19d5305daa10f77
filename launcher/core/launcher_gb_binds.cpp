// The sixth profile's keyboard lines in the runner preferences: two slots per button, keys
// unique across slots, the load-time settlement of shared keys and the sixteen-line rewrite.
#include "launcher/core/launcher_gb_binds.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/launcher_bind_files.h"

// Keeps a table of sixteen key codes in memory, fills it from the preferences file and writes it
// back. Getters, setters and reset load the table through ensure on first use, so the path of that
// first call decides which file is read. A set or reset changes the table and then calls
// gb_write_prefs, which merges the table into whatever the file holds at that moment. The table
// and its loaded flag are shared by every function here without a lock.
const char* const kGbActionName[SKF_GB_BUTTONS] = {"up", "down", "left", "right", "a", "b", "start", "select"};

namespace {

// Rows follow kGbActionName, with slot 0 before slot 1; the 0 in the "start" row means its second
// slot begins unbound. owns_before also compares against this table to tell whether a slot was
// moved, so changing a default can change who wins a shared key.
const int32_t kGbDefaults[SKF_GB_BUTTONS][2] = {{82, 26}, {81, 22}, {80, 4}, {79, 7},
                                                {29, 13}, {27, 14}, {40, 0}, {42, 229}};

int32_t s_gb_binds[SKF_GB_BUTTONS][2];
bool s_gb_binds_init;

std::string slot_key(int button, int slot) { return "keyboard." + std::string(kGbActionName[button]) + "." + std::to_string(slot); }

std::string slot_line(int button, int slot)
{
    // With code 29 in button 4, slot 0, the line is "keyboard.a.0=key:29"; with code 0 it is
    // "keyboard.a.0=none".
    const int32_t code = s_gb_binds[button][slot];
    return slot_key(button, slot) + (code ? "=key:" + std::to_string(code) : std::string("=none"));
}

void ensure(const char* path)
{
    if (!s_gb_binds_init)
        skf_gb_binds_init(path);
}

// Whether slot a (button * 2 + slot) owns a shared key before slot b: a key that is not the
// slot's own default first, then slot 0 before slot 1, then the lower button.
bool owns_before(int a, int b)
{
    // If the file puts 82 on a.0 while up.0 still has its default 82, a.0 counts as moved and
    // wins, so a choice made in the file beats an untouched default.
    const bool a_moved = s_gb_binds[a / 2][a % 2] != kGbDefaults[a / 2][a % 2];
    const bool b_moved = s_gb_binds[b / 2][b % 2] != kGbDefaults[b / 2][b % 2];
    if (a_moved != b_moved)
        return a_moved;
    if (a % 2 != b % 2)
        return a % 2 == 0;
    return a / 2 < b / 2;
}

void settle_shared_keys()
{
    // s runs over button * 2 + slot, so 9 is button 4, slot 1. The inner loop finds the strongest
    // holder of the code, and gb_take_key then clears the rest, so a later s meets that code just
    // once, at its owner.
    for (int s = 0; s < SKF_GB_BUTTONS * 2; s++) {
        const int32_t code = s_gb_binds[s / 2][s % 2];
        if (code == 0)
            continue;
        int owner = s;
        for (int t = 0; t < SKF_GB_BUTTONS * 2; t++)
            if (t != owner && s_gb_binds[t / 2][t % 2] == code && owns_before(t, owner))
                owner = t;
        gb_take_key(code, (uint32_t)(owner / 2), (uint32_t)(owner % 2));
    }
}

size_t skip_blanks(const std::string& s, size_t i = 0)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        i++;
    return i;
}

} // namespace

void gb_take_key(int32_t code, uint32_t button, uint32_t slot)
{
    if (code == 0)
        return;
    const int keep = slot ? 1 : 0;
    for (uint32_t b = 0; b < SKF_GB_BUTTONS; b++)
        for (int s = 0; s < 2; s++)
            if (s_gb_binds[b][s] == code && !(b == button && s == keep))
                s_gb_binds[b][s] = 0;
}

void skf_gb_binds_init(const char* path)
{
    // Defaults go in first, so a slot the file does not mention, or a file that cannot be read,
    // leaves usable keys.
    std::memcpy(s_gb_binds, kGbDefaults, sizeof s_gb_binds);
    // Set before the file is read, so a null path or a missing file still counts as loaded and
    // later calls do not try again.
    s_gb_binds_init = true;
    std::string text;
    if (!path || lb_read_file(path, text) != LB_FILE_READ)
        return;
    for (const std::string& line : lb_content_lines(text, LB_MAX_LINE)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = lb_trim(line.substr(0, eq));
        const std::string value = lb_trim(line.substr(eq + 1));
        for (int b = 0; b < SKF_GB_BUTTONS; b++)
            for (int s = 0; s < 2; s++) {
                if (key != slot_key(b, s))
                    continue;
                if (value.compare(0, 4, "key:") == 0) {
                    const long long v = std::strtoll(value.c_str() + 4, nullptr, 10);
                    // The number is clamped before the cast to 32 bits. Text without digits after
                    // "key:" gives 0, which unbinds the slot, while a value that is neither "key:"
                    // nor "none" leaves the slot as it was.
                    s_gb_binds[b][s] = v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v;
                } else if (value == "none") {
                    s_gb_binds[b][s] = 0;
                }
            }
    }
    // Runs after the last line because ownership depends on the final value of every slot, not on
    // the order of lines. The result stays in memory until the next write.
    settle_shared_keys();
}

int32_t skf_gb_binds_get(const char* path, uint32_t button) { return skf_gb_binds_get_slot(path, button, 0); }

int32_t skf_gb_binds_get_slot(const char* path, uint32_t button, uint32_t slot)
{
    if (button >= SKF_GB_BUTTONS || slot > 1)
        return 0;
    ensure(path);
    return s_gb_binds[button][slot];
}

void skf_gb_binds_set(const char* path, uint32_t button, int32_t code) { skf_gb_binds_set_slot(path, button, 0, code); }

void skf_gb_binds_set_slot(const char* path, uint32_t button, uint32_t slot, int32_t code)
{
    if (button >= SKF_GB_BUTTONS || slot > 1 || code > 511)
        return;
    ensure(path);
    // Setting 82 on a.0 clears up.0 if it holds 82; the target slot itself is left out of the
    // clearing.
    gb_take_key(code, button, slot);
    s_gb_binds[button][slot] = code;
    gb_write_prefs(path);
}

void skf_gb_binds_reset(const char* path)
{
    // Marks the table as loaded before it is overwritten; otherwise the next getter would run the
    // load and put the file's keys over the reset ones.
    ensure(path);
    std::memcpy(s_gb_binds, kGbDefaults, sizeof s_gb_binds);
    gb_write_prefs(path);
}

int gb_write_prefs(const char* path)
{
    if (!path)
        return 0;
    std::string text;
    // A missing file goes on and gets created, but an unreadable one stops here, since writing
    // without its text would lose the other settings in it.
    if (lb_read_file(path, text) == LB_FILE_UNREADABLE)
        return 0;
    std::vector<std::string> lines = lb_split_lines(text, false);
    for (int b = 0; b < SKF_GB_BUTTONS; b++)
        for (int s = 0; s < 2; s++) {
            const std::string key = slot_key(b, s);
            bool replaced = false;
            for (std::string& line : lines) {
                const size_t i = skip_blanks(line);
                if (line.compare(i, key.size(), key) != 0)
                    continue;
                const size_t e = skip_blanks(line, i + key.size());
                // The name must be followed by "=" after optional blanks, so a longer name that
                // merely starts with this key is left alone.
                if (e < line.size() && line[e] == '=') {
                    line = slot_line(b, s);
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                lines.push_back(slot_line(b, s));
        }
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return lb_publish(path, out) ? 1 : 0;
}
