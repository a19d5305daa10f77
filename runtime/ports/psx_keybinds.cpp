// Keyboard bindings (psx_keybinds.h): the control table with its defaults, keybinds.ini's
// reader and writer, the held test with per-player suppression, and the pad word, stick
// and d-pad answers. Owns the binding tables, the suppression flags and the file's path.
#include "runtime/ports/psx_keybinds.h"

#include "platform/sdl/plat_sdl_input.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Maps SDL scancodes and mouse buttons, held in one code space, to active-low pad words and stick
// bytes for each player. Defaults are set during static initialisation; psx_keybinds_init then
// chooses the ini path and loads the file over them, or writes one if it cannot be opened. The pad
// word, stick and d-pad queries test a row's primary and alternate codes against the caller's key
// array and the current mouse buttons. Those queries also change state: they end a key's
// suppression once they see it up. Rebinding changes only the tables in memory until
// psx_keybinds_save writes them.
struct KeybindRow {
    const char* name;
    const char* label;
    // Cleared in the pad word while the row is held; 0 for stick directions, which have no button
    // bit.
    u16 bit;
    // An SDL scancode, with 0 for unbound.
    s32 default_code;
};

// Row order is part of the interface: callers pass row numbers, the d-pad query reads rows 0-3,
// and the ROW_ constants index the stick rows. By default the arrow keys drive both the d-pad and
// the left stick.
constexpr KeybindRow k_rows[PSX_KEYBINDS_ROWS] = {
    {"up", "Up", 0x0010, 82},
    {"down", "Down", 0x0040, 81},
    {"left", "Left", 0x0080, 80},
    {"right", "Right", 0x0020, 79},
    {"cross", "Cross (X)", 0x4000, 27},
    {"circle", "Circle (O)", 0x2000, 22},
    {"square", "Square", 0x8000, 29},
    {"triangle", "Triangle", 0x1000, 4},
    {"l1", "L1", 0x0400, 20},
    {"r1", "R1", 0x0800, 26},
    {"l2", "L2", 0x0100, 8},
    {"r2", "R2", 0x0200, 21},
    {"l3", "L3 (stick)", 0x0002, 23},
    {"r3", "R3 (stick)", 0x0004, 28},
    {"start", "Start", 0x0008, 40},
    {"select", "Select", 0x0001, 229},
    {"ls_up", "L-Stick Up", 0, 82},
    {"ls_down", "L-Stick Down", 0, 81},
    {"ls_left", "L-Stick Left", 0, 80},
    {"ls_right", "L-Stick Right", 0, 79},
    {"rs_up", "R-Stick Up", 0, 0},
    {"rs_down", "R-Stick Down", 0, 0},
    {"rs_left", "R-Stick Left", 0, 0},
    {"rs_right", "R-Stick Right", 0, 0},
};
constexpr int k_pad_rows = 16; // rows 0-15 press pad bits; 16-23 are stick directions
enum : int { ROW_LS_UP = 16, ROW_LS_DOWN, ROW_LS_LEFT, ROW_LS_RIGHT, ROW_RS_UP, ROW_RS_DOWN, ROW_RS_LEFT, ROW_RS_RIGHT };

struct KeyAlias {
    const char* name;
    s32 code;
};
// Names must be lower case, because the lookup lowers its input before comparing. The mouse codes
// are literals and have to stay in step with PSX_KEYBINDS_MOUSE_FIRST.
constexpr KeyAlias k_aliases[] = {
    {"enter", 40},      {"return", 40},     {"tab", 43},        {"space", 44},       {"lshift", 225},
    {"rshift", 229},    {"lctrl", 224},     {"rctrl", 228},     {"lalt", 226},       {"ralt", 230},
    {"backslash", 49},  {"esc", 41},        {"escape", 41},     {"backspace", 42},   {"none", 0},
    {"lmb", 513},       {"mouse left", 513}, {"mmb", 514},      {"mouse middle", 514}, {"rmb", 515},
    {"mouse right", 515}, {"mouse x1", 516}, {"mouse x2", 517},
};

constexpr const char* k_header =
    "# Corvane Keyboard Keybinds (keyboard -> DualShock).\n"
    "# Edit values and restart, or rebind live in the launcher's Controls page.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave an input unbound.\n"
    "# Mouse buttons also bind: Mouse1 (left), Mouse2 (middle), Mouse3 (right),\n"
    "# Mouse4/Mouse5 (side); aliases LMB, MMB, RMB.\n"
    "# Each input accepts an optional SECOND binding after a comma - both\n"
    "# assert the input:  cross = X, Mouse1\n"
    "#\n"
    "# Buttons: up/down/left/right, cross/circle/square/triangle, l1/r1/l2/r2,\n"
    "# l3/r3 (stick clicks), start/select. ls_* / rs_* are the left/right\n"
    "# analog-stick DIRECTIONS driven from the keyboard (analog pad modes).\n"
    "#\n"
    "# Every player slot defaults to the same keyboard map. Rebind per slot\n"
    "# for simultaneous multi-keyboard play (route a port to \"Keyboard\").\n"
    "\n";

// Indexed by player minus one, then row; 0 means unbound in both tables.
s32 s_binds[PSX_KEYBINDS_PLAYERS][PSX_KEYBINDS_ROWS];
s32 s_alt_binds[PSX_KEYBINDS_PLAYERS][PSX_KEYBINDS_ROWS];
// Non-zero while a player's key or mouse button is to be ignored; indexed by the code, not by the
// row.
u8 s_suppressed[PSX_KEYBINDS_PLAYERS][PSX_KEYBINDS_CODES];
char s_ini_path[1024] = "keybinds.ini";

void set_defaults(int p)
{
    // Alternates are left alone, so a caller wanting a full reset clears them itself.
    for (int row = 0; row < PSX_KEYBINDS_ROWS; row++)
        s_binds[p][row] = k_rows[row].default_code;
}

// Every player starts from the defaults.
const bool s_defaults_set = [] {
    // Runs during static initialisation, so the bindings are usable even before psx_keybinds_init.
    // k_rows is constexpr and therefore ready by then.
    for (int p = 0; p < PSX_KEYBINDS_PLAYERS; p++)
        set_defaults(p);
    return true;
}();

bool player_ok(u32 player) { return player >= 1 && player <= PSX_KEYBINDS_PLAYERS; }
// Code 0 is excluded because it stands for unbound.
bool code_ok(int code) { return code >= 1 && code < PSX_KEYBINDS_CODES; }
bool row_ok(int row) { return row >= 0 && row < PSX_KEYBINDS_ROWS; }

// Works on the half-open range [begin, end); all-blank input gives an empty string. The unsigned
// char casts matter because isspace is undefined for negative char values.
std::string trim(const char* begin, const char* end)
{
    while (begin < end && std::isspace((unsigned char)*begin))
        begin++;
    while (end > begin && std::isspace((unsigned char)end[-1]))
        end--;
    return std::string(begin, end);
}

bool raw_held(const u8* key_state, u32 mouse, int code)
{
    if (code >= 1 && code < 512)
        return key_state[code] != 0;
    // Mouse codes map to consecutive bits, so PSX_KEYBINDS_MOUSE_FIRST itself tests bit 0 and the
    // next code bit 1.
    if (code >= PSX_KEYBINDS_MOUSE_FIRST && code < PSX_KEYBINDS_CODES)
        return (mouse >> (code - PSX_KEYBINDS_MOUSE_FIRST)) & 1;
    return false;
}

// One binding of player index p: a suppressed key counts for nothing and is released once
// it is seen up.
bool binding_held(const u8* key_state, u32 mouse, int p, int code)
{
    if (code_ok(code) && s_suppressed[p][code]) {
        // A key suppressed while down reads as not held until it is released. The call that sees
        // it up clears the flag and still returns false; the next press counts again.
        if (!raw_held(key_state, mouse, code))
            s_suppressed[p][code] = 0;
        return false;
    }
    return raw_held(key_state, mouse, code);
}

bool row_held(const u8* key_state, u32 mouse, int p, int row)
{
    // Both bindings are tested, so a released suppressed alternate is cleared as well.
    const bool primary = binding_held(key_state, mouse, p, s_binds[p][row]);
    if (primary)
        return true;
    return binding_held(key_state, mouse, p, s_alt_binds[p][row]);
}

void code_name(s32 code, char* out, size_t size)
{
    // Numbered from 1 in the form name_to_scancode parses, so a saved mouse binding loads back to
    // the same code.
    if (code >= PSX_KEYBINDS_MOUSE_FIRST && code < PSX_KEYBINDS_CODES) {
        std::snprintf(out, size, "Mouse%d", code - PSX_KEYBINDS_MOUSE_FIRST + 1);
        return;
    }
    const char* name = code ? plat_sdl_scancode_name(code) : "";
    // A code without a name is written as None, just like an unbound one, and None reads back as
    // 0.
    std::snprintf(out, size, "%s", name && *name ? name : "None");
}

void write_ini(void)
{
    // Opening with "w" replaces the whole file, so notes a user added are lost on each save. If it
    // cannot be opened, the tables stay as they are and nothing is reported.
    std::FILE* f = std::fopen(s_ini_path, "w");
    if (!f)
        return;
    std::fputs(k_header, f);
    for (int p = 0; p < PSX_KEYBINDS_PLAYERS; p++) {
        std::fprintf(f, "[player%d]\n", p + 1);
        for (int row = 0; row < PSX_KEYBINDS_ROWS; row++) {
            char primary[64], alternate[64];
            code_name(s_binds[p][row], primary, sizeof primary);
            // The alternate is written only when bound; the reader takes a value without a comma
            // as having no alternate.
            if (s_alt_binds[p][row]) {
                code_name(s_alt_binds[p][row], alternate, sizeof alternate);
                std::fprintf(f, "%-9s = %s, %s\n", k_rows[row].name, primary, alternate);
            } else {
                std::fprintf(f, "%-9s = %s\n", k_rows[row].name, primary);
            }
        }
        std::fputs("\n", f);
    }
    std::fclose(f);
    std::printf("[Keybinds] Wrote %s\n", s_ini_path);
}

void load_ini(void)
{
    std::FILE* f = std::fopen(s_ini_path, "r");
    if (!f) {
        // With no readable file, the current tables are kept and written out as a starting point
        // for editing.
        write_ini();
        return;
    }
    int player = 0; // 1..5 while a player section is open
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        const std::string text = trim(line, line + std::strlen(line));
        if (text.empty() || text[0] == '#' || text[0] == ';')
            continue;
        if (text[0] == '[') {
            const size_t close = text.find(']');
            // For "[player2]" the bracket is at index 8, so 7 characters from index 1 give
            // "player2". Without a closing bracket the rest of the line is taken.
            const std::string section = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            // Cleared before the name is examined, so keys under an unknown or out-of-range
            // section are skipped instead of landing on the previous player.
            player = 0;
            if (section.compare(0, 6, "player") == 0) {
                const int n = std::atoi(section.c_str() + 6);
                if (n >= 1 && n <= PSX_KEYBINDS_PLAYERS)
                    player = n;
            }
            continue;
        }
        const size_t eq = text.find('=');
        if (eq == std::string::npos || player == 0)
            continue;
        std::string name = trim(text.data(), text.data() + eq);
        for (char& c : name)
            c = char(std::tolower((unsigned char)c));
        const std::string value = trim(text.data() + eq + 1, text.data() + text.size());
        // Only the first comma splits: "X, Mouse1" gives X as primary and Mouse1 as alternate.
        const size_t comma = value.find(',');
        const std::string first = comma == std::string::npos ? value : trim(value.data(), value.data() + comma);
        const std::string second =
            comma == std::string::npos ? std::string() : trim(value.data() + comma + 1, value.data() + value.size());
        for (int row = 0; row < PSX_KEYBINDS_ROWS; row++)
            if (name == k_rows[row].name) {
                // Each matching line replaces both bindings, so the last duplicate wins, and a row
                // the file omits keeps its earlier binding. Unknown key names become 0. Unlike
                // bind, loading leaves one code on several rows, which the default arrow keys rely
                // on.
                s_binds[player - 1][row] = name_to_scancode(first.c_str());
                s_alt_binds[player - 1][row] = comma == std::string::npos ? 0 : name_to_scancode(second.c_str());
            }
    }
    std::fclose(f);
    // A player left with no primary at all gets the default primaries back; alternates do not
    // count in this test and are kept.
    for (int p = 0; p < PSX_KEYBINDS_PLAYERS; p++) {
        bool any = false;
        for (int row = 0; row < PSX_KEYBINDS_ROWS; row++)
            any = any || s_binds[p][row] != 0;
        if (!any)
            set_defaults(p);
    }
    std::printf("[Keybinds] Loaded %s\n", s_ini_path);
}

// Stores code as the row's primary or alternate; a non-zero code first leaves every other
// place it is bound for the player (the row's other binding included).
void bind(u32 player, int row, int code, bool alternate)
{
    if (!player_ok(player) || !row_ok(row))
        return;
    const int p = int(player - 1);
    // Storing 0 only unbinds, so no search is needed. Otherwise the slot being written is the one
    // place skipped: from the defaults, binding code 82 to row 0 keeps it on "up" but clears it
    // from "ls_up". The code's range is not checked here; raw_held reads an out-of-range code as
    // not held.
    if (code != 0)
        for (int r = 0; r < PSX_KEYBINDS_ROWS; r++) {
            if ((alternate || r != row) && s_binds[p][r] == code)
                s_binds[p][r] = 0;
            if ((!alternate || r != row) && s_alt_binds[p][r] == code)
                s_alt_binds[p][r] = 0;
        }
    (alternate ? s_alt_binds : s_binds)[p][row] = code;
}

} // namespace

int psx_keybinds_init(const char* program_path)
{
    // The file sits in the executable's folder. Programs here have no extension, so the
    // last component is the executable even without a '.'.
    std::string folder;
    if (program_path && *program_path) {
        const std::string path(program_path);
        const size_t sep = path.find_last_of("/\\");
        // The separator is kept, so "bin/game" gives "bin/keybinds.ini"; a bare "game" leaves the
        // folder empty and the file relative to the working directory.
        if (sep != std::string::npos)
            folder = path.substr(0, std::min<size_t>(sep + 1, 1023));
    }
    std::snprintf(s_ini_path, sizeof s_ini_path, "%skeybinds.ini", folder.c_str());
    load_ini();
    // The result is 1 even when the file could be neither read nor written; the defaults then
    // apply.
    return 1;
}

const char* psx_keybinds_path(void) { return s_ini_path; }

u16 psx_keybinds_pad_word(const u8* key_state, u32 player)
{
    if (!key_state || !player_ok(player))
        return 0xFFFF;
    // Read once, so all rows are judged against the same mouse state.
    const u32 mouse = plat_sdl_mouse_buttons();
    u16 word = 0xFFFF;
    for (int row = 0; row < k_pad_rows; row++)
        if (row_held(key_state, mouse, int(player - 1), row))
            word &= u16(~k_rows[row].bit);
    return word;
}

// Overlays keyboard directions on the values already in io, in the order left x, left y, right x,
// right y. Axes with no held key keep the caller's value, so a gamepad's stick survives; up and
// left give 0x00, down and right 0xFF.
void psx_keybinds_sticks(const u8* key_state, u32 player, u8 io[4])
{
    if (!key_state || !io || !player_ok(player))
        return;
    const u32 mouse = plat_sdl_mouse_buttons();
    const int p = int(player - 1);
    // Per byte: the low direction first, the high one wins when both are held.
    const int axes[4][2] = {
        {ROW_LS_LEFT, ROW_LS_RIGHT}, {ROW_LS_UP, ROW_LS_DOWN}, {ROW_RS_LEFT, ROW_RS_RIGHT}, {ROW_RS_UP, ROW_RS_DOWN}};
    for (int i = 0; i < 4; i++) {
        if (row_held(key_state, mouse, p, axes[i][0]))
            io[i] = 0x00;
        if (row_held(key_state, mouse, p, axes[i][1]))
            io[i] = 0xFF;
    }
}

bool psx_keybinds_dpad_active(const u8* key_state, u32 player)
{
    if (!key_state || !player_ok(player))
        return false;
    const u32 mouse = plat_sdl_mouse_buttons();
    bool any = false;
    for (int row = 0; row < 4; row++)
        any = row_held(key_state, mouse, int(player - 1), row) || any;
    return any;
}

void psx_keybinds_host_keys(const u8* key_state, u8 out[512])
{
    if (!out)
        return;
    if (!key_state) {
        std::memset(out, 0, 512);
        return;
    }
    // Gives a copy of the key array with player 1's suppressed keys shown as up. It covers
    // keyboard codes only and does not clear any suppression, even for a key that is already up.
    std::memcpy(out, key_state, 512);
    for (int code = 1; code < 512; code++)
        if (s_suppressed[0][code])
            out[code] = 0;
}

void psx_keybinds_suppress_control(u32 player, int code)
{
    if (player_ok(player) && code_ok(code))
        s_suppressed[player - 1][code] = 1;
}

void psx_keybinds_release_control(u32 player, int code)
{
    if (player_ok(player) && code_ok(code))
        s_suppressed[player - 1][code] = 0;
}

bool psx_keybinds_control_suppressed(u32 player, int code)
{
    // Reports the flag alone without looking at the key, so it can stay true after the key goes up
    // until a query notices.
    return player_ok(player) && code_ok(code) && s_suppressed[player - 1][code];
}

// Returns the live primary table, indexed by player minus one; later rebinding shows through the
// pointer. Alternates are not in it.
const s32 (*psx_keybinds_get(void))[PSX_KEYBINDS_ROWS] { return s_binds; }

int psx_keybinds_button_count(void) { return PSX_KEYBINDS_ROWS; }
const char* psx_keybinds_button_name(int row) { return row_ok(row) ? k_rows[row].name : "?"; }
const char* psx_keybinds_button_label(int row) { return row_ok(row) ? k_rows[row].label : "?"; }

int psx_keybinds_get_button(u32 player, int row)
{
    // 0 means either unbound or an invalid player or row.
    return player_ok(player) && row_ok(row) ? s_binds[player - 1][row] : 0;
}

int psx_keybinds_get_button_alt(u32 player, int row)
{
    return player_ok(player) && row_ok(row) ? s_alt_binds[player - 1][row] : 0;
}

void psx_keybinds_set_button(u32 player, int row, int code) { bind(player, row, code, false); }
void psx_keybinds_set_button_alt(u32 player, int row, int code) { bind(player, row, code, true); }

void psx_keybinds_reset_player(u32 player)
{
    if (!player_ok(player))
        return;
    set_defaults(int(player - 1));
    // Needed because set_defaults restores primaries only.
    for (s32& code : s_alt_binds[player - 1])
        code = 0;
}

void psx_keybinds_save(void) { write_ini(); }

int name_to_scancode(const char* name)
{
    if (!name || !*name)
        return 0;
    // SDL's own names take precedence; the mouse and alias forms are tried only when SDL finds
    // nothing.
    if (const int code = plat_sdl_scancode_from_name(name))
        return code;
    char lower[32];
    size_t n = 0;
    // Names are cut to 31 characters, which cannot cause a false match because every alias is
    // shorter.
    for (; name[n] && n < sizeof lower - 1; n++)
        lower[n] = char(std::tolower((unsigned char)name[n]));
    lower[n] = 0;
    // Exactly one digit from 1 to 5 is accepted: "Mouse3" gives PSX_KEYBINDS_MOUSE_FIRST + 2,
    // while "mouse12" falls through to the aliases.
    if (n == 6 && std::strncmp(lower, "mouse", 5) == 0 && lower[5] >= '1' && lower[5] <= '5')
        return PSX_KEYBINDS_MOUSE_FIRST + (lower[5] - '1');
    for (const KeyAlias& alias : k_aliases)
        if (std::strcmp(lower, alias.name) == 0)
            return alias.code;
    return 0;
}
