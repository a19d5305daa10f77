// The generic two-player keyboard bindings: table, defaults, file reading and writing, and
// the button word of a keyboard state.
#include "launcher/core/launcher_generic_binds.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/launcher_bind_files.h"
#include "platform/sdl/plat_sdl_input.h"

namespace {

// Keeps one table of scancodes for two players, loads it from an ini file of SDL key names and
// turns a keyboard state into a pad word. skiffui_keybinds_init picks the file's path and stores
// it, and skiffui_keybinds_save reuses that path. Changes made through the setter, the reset or
// the pointer from skiffui_keybinds_get stay in memory until a save. The name, default and bit
// tables share one row order, so a new or moved row must change in each of them.
const char* const k_button_names[SKIFFUI_KEYBINDS_BUTTONS] = {"a",    "b",     "x",    "y",     "l",  "r",
                                                              "start", "select", "up",  "down",  "left", "right",
                                                              "l2",   "r2",    "l3",   "r3"};
const int32_t k_defaults[SKIFFUI_KEYBINDS_BUTTONS] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};

// Bit of each row in the button word; -1 for the rows that set none.
const int k_word_bit[SKIFFUI_KEYBINDS_BUTTONS] = {3, 11, 2, 10, 1, 0, 8, 9, 7, 6, 5, 4, -1, -1, -1, -1};

// Written at the top of every save; the file is rebuilt from this text and the table, so comments
// a user added by hand are not kept.
const char k_header[] =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

// Starts with the same values as k_defaults, so lookups work before any load. The two must stay
// equal, or a reset would give other keys than a fresh start.
SkiffuiKeybinds s_binds = {{{27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0},
                            {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0}}};
char s_ini_path[512];

int32_t* record(int player) { return s_binds.player[player == 2 ? 1 : 0]; }

int32_t code_of(const std::string& value)
{
    if (value.empty())
        return 0;
    // SDL's own names are tried first, then the short aliases: "lshift", for example, can still
    // resolve to 225 through the table below.
    if (const int code = plat_sdl_scancode_from_name(value.c_str()))
        return code;
    static const struct {
        const char* alias;
        int32_t code;
    } k_aliases[] = {{"enter", 40},   {"return", 40}, {"tab", 43},    {"space", 44},     {"lshift", 225},
                     {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228}, {"backslash", 49}, {"esc", 41},
                     {"escape", 41},  {"backspace", 42}};
    // Lower case lets "LShift" match. The cut at 31 characters cannot produce a false match,
    // because the longest alias has nine.
    const std::string name = lb_lower(value.substr(0, 31));
    for (const auto& a : k_aliases)
        if (name == a.alias)
            return a.code;
    return 0;
}

const char* name_of(int32_t code)
{
    // Codes outside 1 to 511 and keys without a name are written as "None", so a row is never left
    // with an empty value.
    const char* name = code > 0 && code <= 511 ? plat_sdl_scancode_name(code) : "";
    return *name ? name : "None";
}

} // namespace

int skiffui_keybinds_init(const char* path)
{
    // Length of the path up to and including its last slash of either kind: "saves/game.sfc" gives
    // 6, and the file becomes "saves/keybinds.ini". A null path or one without a slash gives 0.
    size_t folder = 0;
    for (size_t i = 0; path && path[i]; i++)
        if (path[i] == '/' || path[i] == '\\')
            folder = i + 1;
    // 498 characters of folder, 12 of "keybinds.ini" and the ending NUL make 511, which fits the
    // 512-byte buffer. A longer folder falls back to the working folder.
    if (folder && folder <= 498)
        std::snprintf(s_ini_path, sizeof s_ini_path, "%.*skeybinds.ini", (int)folder, path);
    else
        std::snprintf(s_ini_path, sizeof s_ini_path, "keybinds.ini");

    std::string text;
    const LbFileState state = lb_read_file(s_ini_path, text);
    if (state == LB_FILE_UNREADABLE) {
        std::fprintf(stderr, "[Keybinds] Cannot read %s: its keys stay as they are and the file is not rewritten\n", s_ini_path);
        return 0;
    }
    // With no file yet, the table as it stands is written out, and the result of that save becomes
    // the result of the load.
    if (state == LB_FILE_MISSING)
        return skiffui_keybinds_save();
    // Stays null until a player header is met and becomes null again under an unknown one, so
    // entries outside the two player sections are ignored.
    int32_t* current = nullptr;
    for (const std::string& line : lb_content_lines(text, LB_MAX_LINE)) {
        if (line[0] == '[') {
            const std::string name = lb_header_text(line);
            current = name == "player1" ? s_binds.player[0] : name == "player2" ? s_binds.player[1] : nullptr;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !current)
            continue;
        const std::string key = lb_lower(lb_trim(line.substr(0, eq)));
        // Rows the file does not name keep their present value, since the load does not restore
        // defaults first. A key name that cannot be resolved unbinds its row.
        for (int row = 0; row < SKIFFUI_KEYBINDS_BUTTONS; row++)
            if (key == k_button_names[row])
                current[row] = code_of(lb_trim(line.substr(eq + 1)));
    }
    std::printf("[Keybinds] Loaded %s\n", s_ini_path);
    return 1;
}

SkiffuiKeybinds* skiffui_keybinds_get(void) { return &s_binds; }

int skiffui_keybinds_button_count(void) { return SKIFFUI_KEYBINDS_BUTTONS; }

const char* skiffui_keybinds_button_name(int row)
{
    return row >= 0 && row < SKIFFUI_KEYBINDS_BUTTONS ? k_button_names[row] : "?";
}

int32_t skiffui_keybinds_get_button(int player, int row)
{
    return row >= 0 && row < SKIFFUI_KEYBINDS_BUTTONS ? record(player)[row] : 0;
}

void skiffui_keybinds_set_button(int player, int row, int32_t code)
{
    if (row >= 0 && row < SKIFFUI_KEYBINDS_BUTTONS)
        record(player)[row] = code;
}

void skiffui_keybinds_reset_player(int player) { std::memcpy(record(player), k_defaults, sizeof k_defaults); }

int skiffui_keybinds_save(void)
{
    // Before skiffui_keybinds_init has run the stored path is empty, and the save goes to the
    // working folder.
    const char* path = s_ini_path[0] ? s_ini_path : "keybinds.ini";
    std::string out = k_header;
    char line[128];
    for (int p = 0; p < 2; p++) {
        out += p ? "[player2]\n" : "[player1]\n";
        for (int row = 0; row < SKIFFUI_KEYBINDS_BUTTONS; row++) {
            std::snprintf(line, sizeof line, "%-7s = %s\n", k_button_names[row], name_of(s_binds.player[p][row]));
            out += line;
        }
        out += "\n";
    }
    if (!lb_publish(path, out))
        return 0;
    std::printf("[Keybinds] Wrote %s\n", path);
    return 1;
}

uint16_t skiffui_keybinds_read_player(const uint8_t* key_state, int player)
{
    if (!key_state)
        return 0;
    uint16_t word = 0;
    const int32_t* codes = record(player);
    // key_state is indexed by scancode and must have 512 entries. Rows with bit -1 are skipped.
    // With the default keys, holding 27 (row "a", bit 3) and 82 (row "up", bit 7) gives 8 + 128 =
    // 136.
    for (int row = 0; row < SKIFFUI_KEYBINDS_BUTTONS; row++)
        if (k_word_bit[row] >= 0 && codes[row] > 0 && codes[row] < 512 && key_state[codes[row]])
            word = (uint16_t)(word | 1u << k_word_bit[row]);
    return word;
}
