// The third profile's two-device bindings file, its labels and its pad mapping layout.
#include "launcher/core/launcher_n64_binds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/core/launcher_bind_files.h"
#include "platform/sdl/plat_sdl_input.h"

// Holds one in-memory table of bindings, two per input for the keyboard and two for the pad, and
// mirrors it in a text file. The first get, set or reset loads that file: defaults are laid down
// first, then the lines that parse replace them. Set and reset change the table and then rewrite
// the whole file from it. Labels are computed from a kind and value alone, without the table. The
// lower-case names and default sources further down form a separate layout handed to the shared
// pad mapping code. The input tables are parallel, so position i must mean the same input in all
// of them.
const char* const kN64InputKey[SKF_N64_INPUTS] = {
    "A",         "B",         "Z",          "START",       "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT",  "DPAD_RIGHT",  "L",
    "R",         "C_UP",      "C_DOWN",     "C_LEFT",      "C_RIGHT", "STICK_UP",  "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};

namespace {

// The kind selects how value is read: 0 is unbound, and 1 to 7 index kKindText.
struct Binding {
    int32_t kind;
    int32_t value;
};

constexpr Binding NONE = {0, -1};
constexpr Binding key(int32_t v) { return {1, v}; }
constexpr Binding button(int32_t v) { return {2, v}; }
constexpr Binding axis_pos(int32_t v) { return {3, v}; }
constexpr Binding axis_neg(int32_t v) { return {4, v}; }

const Binding kN64DefaultsKb[SKF_N64_INPUTS][2] = {
    {key(27), NONE},  {key(29), NONE}, {key(225), key(44)}, {key(40), key(88)}, {key(82), NONE}, {key(81), NONE},
    {key(80), NONE},  {key(79), NONE}, {key(20), NONE},     {key(8), NONE},     {key(12), NONE}, {key(14), NONE},
    {key(13), NONE},  {key(15), NONE}, {key(26), NONE},     {key(22), NONE},    {key(4), NONE},  {key(7), NONE}};

// Button and axis numbers follow the label tables in skf_n64_binds_label: button 11 is "D-Pad Up",
// and negative axis 3 is "R-Stick Up". The third input takes either trigger, axis 4 or 5.
const Binding kN64DefaultsPad[SKF_N64_INPUTS][2] = {
    {button(0), NONE},    {button(1), NONE},    {axis_pos(4), axis_pos(5)}, {button(6), NONE},
    {button(11), NONE},   {button(12), NONE},   {button(13), NONE},         {button(14), NONE},
    {button(9), NONE},    {button(10), NONE},   {axis_neg(3), NONE},        {axis_pos(3), NONE},
    {axis_neg(2), NONE},  {axis_pos(2), NONE},  {axis_neg(1), NONE},        {axis_pos(1), NONE},
    {axis_neg(0), NONE},  {axis_pos(0), NONE}};

const char* const kDevice[2] = {"kb", "pad"};
// Field texts of kinds 1-7.
const char* const kKindText[8] = {"", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};

const char kN64Header[] = "# Quillmark input bindings - managed by the launcher's\n"
                          "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
                          "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
                          "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";

const char* const kN64PadKeyName[SKF_N64_INPUTS] = {
    "a",     "b",      "z",      "start",   "dpad_up",  "dpad_down",  "dpad_left",  "dpad_right",  "l",
    "r",     "c_up",   "c_down", "c_left",  "c_right",  "stick_up",   "stick_down", "stick_left", "stick_right"};
// Entry i is the default source for kN64PadKeyName[i], so "z" gets "lefttrigger+". This list is
// independent of kN64DefaultsPad; a change to one does not reach the other.
const char* const kN64PadDefaults[SKF_N64_INPUTS] = {
    "a",      "b",       "lefttrigger+", "start",   "dpup",   "dpdown",  "dpleft", "dpright", "leftshoulder",
    "rightshoulder", "righty-", "righty+", "rightx-", "rightx+", "lefty-", "lefty+", "leftx-", "leftx+"};

const char kN64Seed[] = "; brantle input mapping. A console input is active when its listed source is\n"
                        "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
                        "; joystick GUID so each controller keeps its own layout.\n"
                        "; [gamepads] lists previously used pads (guid = display name).\n"
                        "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n"
                        "\n";

// Indexed by device (0 keyboard, 1 pad), input, then first or second binding. Before a load the
// entries are zero-filled, which is not NONE (its value is -1), so readers call ensure first.
Binding s_binds[2][SKF_N64_INPUTS][2];
bool s_init;

const char* file_of(const char* path) { return path && *path ? path : "input.cfg"; }

// A whole decimal number (optional "-") within 32 bits.
bool parse_int(const std::string& text, int32_t* out)
{
    // Eleven characters are enough for "-2147483648", the longest 32-bit value; the limit also
    // keeps strtoll far from overflow.
    if (text.empty() || text.size() > 11)
        return false;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // strtoll would accept leading spaces or a "+", so the first character is checked as well. A
    // lone "-" converts nothing and leaves end on the "-", which *end catches.
    if (*end || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9')) || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = (int32_t)v;
    return true;
}

bool parse_field(const std::string& field, Binding* out)
{
    if (field == "none") {
        *out = NONE;
        return true;
    }
    const size_t colon = field.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string name = field.substr(0, colon);
    // Starts at 1 because kind 0 has an empty name, which would otherwise match a field such as
    // ":5".
    for (int32_t k = 1; k < 8; k++)
        if (name == kKindText[k])
            return parse_int(field.substr(colon + 1), &out->value) && (out->kind = k, true);
    return false;
}

void parse_line(const std::string& line)
{
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return;
    const std::string name = line.substr(0, eq);
    // The first and last dots split the name, so "pad.C_UP.1" gives "pad", "C_UP" and "1". With a
    // single dot both searches find the same place and the line is ignored.
    const size_t dot1 = name.find('.'), dot2 = name.rfind('.');
    if (dot1 == std::string::npos || dot1 == dot2)
        return;
    int device = -1, input = -1;
    for (int d = 0; d < 2; d++)
        if (name.compare(0, dot1, kDevice[d]) == 0 && std::strlen(kDevice[d]) == dot1)
            device = d;
    const std::string input_name = name.substr(dot1 + 1, dot2 - dot1 - 1);
    for (int i = 0; i < SKF_N64_INPUTS; i++)
        if (input_name == kN64InputKey[i])
            input = i;
    const std::string index_text = name.substr(dot2 + 1);
    int32_t index = -1;
    // An empty index passes the digit search, since there is no offending character, and is then
    // refused by parse_int.
    if (device < 0 || input < 0 || index_text.find_first_not_of("0123456789") != std::string::npos ||
        !parse_int(index_text, &index) || index < 0 || index > 1)
        return;
    // Parsed into a local, so a bad field leaves the binding already in the table untouched.
    Binding b;
    if (!parse_field(line.substr(eq + 1), &b))
        return;
    s_binds[device][input][index] = b;
    // Drops the default second binding: "kb.START.0=key:30" leaves only 30, not 30 and 88. An
    // index-1 line therefore has to come after its index-0 line, the order save_file writes.
    if (index == 0)
        s_binds[device][input][1] = NONE;
}

void set_device_defaults(int device)
{
    std::memcpy(s_binds[device], device == 0 ? kN64DefaultsKb : kN64DefaultsPad, sizeof s_binds[device]);
}

int32_t load_file(const char* path)
{
    // Defaults go in before the file is opened, so a file that can't be read, or one that omits
    // some inputs, still leaves a complete table.
    set_device_defaults(0);
    set_device_defaults(1);
    std::string text;
    if (lb_read_file(path, text) != LB_FILE_READ)
        return 0;
    for (const std::string& line : lb_split_lines(text, true))
        if (line.size() <= LB_MAX_LINE && line[0] != '#')
            parse_line(line);
    return 1;
}

// Every index-0 binding gets a line, "none" when cleared, so a cleared binding stays cleared
// (no line would bring its default back at the next load); the index-0 line also clears the
// second binding, which therefore needs a line only when it is set.
int32_t save_file(const char* path)
{
    std::string out = kN64Header;
    char line[128];
    for (int d = 0; d < 2; d++)
        for (int i = 0; i < SKF_N64_INPUTS; i++)
            for (int x = 0; x < 2; x++) {
                const Binding& b = s_binds[d][i][x];
                if (x == 1 && b.kind == 0)
                    continue;
                // A kind outside 1 to 7 has no field text and is written as "none", so it comes
                // back unbound at the next load.
                if (b.kind >= 1 && b.kind <= 7)
                    std::snprintf(line, sizeof line, "%s.%s.%d=%s:%d\n", kDevice[d], kN64InputKey[i], x,
                                  kKindText[b.kind], (int)b.value);
                else
                    std::snprintf(line, sizeof line, "%s.%s.%d=none\n", kDevice[d], kN64InputKey[i], x);
                out += line;
            }
    return lb_publish(path, out) ? 1 : 0;
}

// Loads once, whatever the result, so a missing file is not tried again on each call. The table is
// not keyed by path: after the first load, a different path changes only where a save goes, and
// skf_n64_binds_init is what reads another file.
void ensure(const char* path)
{
    if (!s_init) {
        load_file(file_of(path));
        s_init = true;
    }
}

void put(char* buf, size_t size, const char* text) { std::snprintf(buf, size, "%s", text); }

} // namespace

const PadBindsSpec kN64PadSpec = {kN64PadKeyName, kN64PadDefaults, SKF_N64_INPUTS, 4, 15, 0, kN64Seed, nullptr, 4};

// Reloads even when a table is already held, replacing it. Returns 1 if the file was read and 0 if
// only the defaults apply.
int32_t skf_n64_binds_init(const char* path)
{
    s_init = true;
    return load_file(file_of(path));
}

void skf_n64_binds_get(const char* path, uint32_t device, uint32_t input, uint32_t index, int32_t* out_kind,
                       int32_t* out_value)
{
    // The outputs are set to the unbound pair before the range check, so a bad device, input or
    // index still yields defined values. Either pointer may be null.
    if (out_kind)
        *out_kind = 0;
    if (out_value)
        *out_value = -1;
    if (input >= SKF_N64_INPUTS || device > 1 || index > 1)
        return;
    ensure(path);
    if (out_kind)
        *out_kind = s_binds[device][input][index].kind;
    if (out_value)
        *out_value = s_binds[device][input][index].value;
}

void skf_n64_binds_set(const char* path, uint32_t device, uint32_t input, uint32_t index, int32_t kind,
                       int32_t value)
{
    if (input >= SKF_N64_INPUTS || device > 1 || index > 1)
        return;
    ensure(path);
    // Only this one binding changes: unlike an index-0 line in the file, setting index 0 here
    // keeps the second binding. It survives a reload because save_file writes it after the index-0
    // line.
    s_binds[device][input][index] = {kind, value};
    save_file(file_of(path));
}

void skf_n64_binds_reset_device(const char* path, uint32_t device)
{
    if (device > 1)
        return;
    ensure(path);
    // Restores both bindings of every input on this device; the other device's bindings are kept
    // and written back with them.
    set_device_defaults((int)device);
    save_file(file_of(path));
}

void skf_n64_binds_label(int32_t kind, int32_t value, char* buf, size_t size)
{
    static const char* const kButtons[15] = {"A",  "B",  "X",        "Y",          "Back",       "Guide",
                                             "Start", "L3", "R3",     "LB",         "RB",         "D-Pad Up",
                                             "D-Pad Down", "D-Pad Left", "D-Pad Right"};
    static const char* const kAxisPos[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down", "LT", "RT"};
    // Axes 4 and 5 are triggers, so they carry the same name in both direction tables.
    static const char* const kAxisNeg[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
    if (!buf || size == 0)
        return;
    const bool axis = value >= 0 && value <= 5;
    switch (kind) {
    case 1: {
        // The range check comes before the name lookup; a code out of range or without a name is
        // shown by number, as in "Key 600".
        const char* name = value >= 1 && value <= 511 ? plat_sdl_scancode_name(value) : "";
        if (*name)
            put(buf, size, name);
        else
            std::snprintf(buf, size, "Key %d", (int)value);
        return;
    }
    case 2: put(buf, size, value >= 0 && value <= 14 ? kButtons[value] : "Button"); return;
    case 3: put(buf, size, axis ? kAxisPos[value] : "Axis+"); return;
    case 4: put(buf, size, axis ? kAxisNeg[value] : "Axis-"); return;
    case 5: std::snprintf(buf, size, "Btn %d", (int)value); return;
    case 6: std::snprintf(buf, size, "Axis %d+", (int)value); return;
    case 7: std::snprintf(buf, size, "Axis %d-", (int)value); return;
    default: put(buf, size, "\xE2\x80\x94"); return;
    }
}

void skf_n64_pad_binds_path(const char* bindings_path, char* dst, size_t dst_size)
{
    // Built from the resolved bindings path, so an empty path gives the sibling of the default
    // "input.cfg".
    skf_pad_binds_sibling_path(file_of(bindings_path), "input.ini", dst, dst_size);
}

SKF_PAD_BINDS_DEFINE(skf_n64_pad_binds, source, kN64PadSpec)
