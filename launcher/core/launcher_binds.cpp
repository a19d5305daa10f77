// The launcher's binding model: the console dispatch for loading, labels, key, pad and
// hotkey writes and resets, and the [KeyMap] hotkey reader. The console's keyboard file and
// pad store, the generic key file and the one-key INI writer do the file work.
#include "launcher/core/launcher_binds.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/launcher_bind_files.h"
#include "launcher/core/launcher_binds_paths.h"
#include "launcher/core/launcher_gb_binds.h"
#include "launcher/core/launcher_generic_binds.h"
#include "launcher/core/launcher_genesis_binds.h"
#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_util.h"
#include "launcher/core/launcher_n64_binds.h"
#include "launcher/core/launcher_nes_binds.h"
#include "launcher/core/launcher_pad_identity.h"
#include "launcher/core/launcher_psx_binds.h"
#include "platform/sdl/plat_sdl_input.h"

// Routes a request to load, change or reset a binding to the store of the model's console, then
// updates the labels the page shows. launcher_binds_load remembers the two paths, has the
// console's store set up and fills the labels; later calls derive their file names from those
// remembered paths. Player numbers count from 1 in the calls that take a player and from 0 in the
// label arrays, so the range checks come before the indexing. Labels are either read back from the
// store or set from the value just written. The names here are the [KeyMap] keys, by hotkey index.
const char* const kHotkeyKey[LAUNCHER_HOTKEYS] = {
    "Fullscreen", "Reset",          "Pause",         "PauseDimmed",   "Turbo",      "WindowBigger",
    "WindowSmaller", "VolumeUp",    "VolumeDown",    "DisplayPerf",   "ToggleRenderer", "SolarBrighter",
    "SolarDimmer", "SolarLive",     "Rewind",        "SaveStateMenu", "OpenLauncher", "TurboToggle"};

namespace {

// Matched to kHotkeyKey by position, so both tables must change together: index 16 is
// "OpenLauncher" there and "Ctrl+L" here.
const char* const k_hotkey_default[LAUNCHER_HOTKEYS] = {
    "Alt+Return", "Ctrl+R",  "Shift+P", "P", "Tab", "", "", "Keypad +", "Keypad -",
    "F",          "R",       "",        "",  "",    "F8", "F7", "Ctrl+L", "F9"};

// Generic key rows of the page's controls.
const int kKbIndexSnes[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// Ten controls, so rows 2 and 3 of the generic store are passed over: page control 6 is row 4 here
// but row 2 in the twelve-control table.
const int kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

// Both paths are kept as the caller's pointers, not copied, so the strings given to
// launcher_binds_load must stay valid for as long as bindings are read or written.
const char* g_launcher_config_path;
const char* g_launcher_keybinds_path;
// Backing store for the two derived pad paths, refilled whenever a path is asked for. A returned
// pointer shows the latest result, not a snapshot.
char psx_input_ini_path[1024];
char n64_input_ini_path[1024];

const char* console_id(const LauncherModel* m)
{
    // Tolerates a null model or profile, which makes the console tests below false; several public
    // calls rely on that as their null check.
    return m && m->system_profile && m->system_profile->console_id ? m->system_profile->console_id : nullptr;
}

bool is_console(const LauncherModel* m, const char* id)
{
    const char* own = console_id(m);
    return own && std::strcmp(own, id) == 0;
}

bool is_psx(const LauncherModel* m) { return is_console(m, "psx"); }
bool is_n64_profile(const LauncherModel* m) { return is_console(m, "n64"); }
bool is_snes_profile(const LauncherModel* m) { return is_console(m, "snes"); }
bool is_nes(const LauncherModel* m) { return is_console(m, "nes"); }
bool is_genesis(const LauncherModel* m) { return is_console(m, "genesis"); }
bool is_gb_profile(const LauncherModel* m) { return is_console(m, "gb") || is_console(m, "gbc"); }
// The camera keys and the light gun's flags are in the bindings file unless the host keeps
// them in the settings record.
bool nes_file_binds(const LauncherModel* m) { return is_nes(m) && !m->binds_in_settings; }

bool token_eq(const std::string& a, const char* b) { return lb_same_ignoring_case(a, b); }

// Everything but "gba" gets the twelve-row table, a model without a console id included. count
// must be used with the table, as the two differ in length.
const int* active_kb_index(const LauncherModel* m, int* count)
{
    const char* id = console_id(m);
    if (id && std::strcmp(id, "gba") == 0) {
        *count = 10;
        return kGbaKbIndex;
    }
    *count = 12;
    return kKbIndexSnes;
}

const char* config_file() { return lm_empty(g_launcher_config_path) ? "config.ini" : g_launcher_config_path; }
// The remembered bindings file, else the console's default.
const char* bindings_file(const LauncherModel* m)
{
    if (!lm_empty(g_launcher_keybinds_path))
        return g_launcher_keybinds_path;
    if (is_n64_profile(m))
        return "input.cfg";
    if (is_genesis(m))
        return "settings.ini";
    if (is_gb_profile(m))
        return "runtime_prefs.ini";
    return "keybinds.ini";
}
// Needs no model, so the path getters without one can call it. Its default is the one
// bindings_file gives for this console.
const char* psx_bindings_file() { return lm_empty(g_launcher_keybinds_path) ? "keybinds.ini" : g_launcher_keybinds_path; }

const char* n64_pad_file(const LauncherModel* m)
{
    // Derived anew on each call, so the pad file follows the bindings path after another load.
    skf_n64_pad_binds_path(bindings_file(m), n64_input_ini_path, sizeof n64_input_ini_path);
    return n64_input_ini_path;
}

const char* psx_pad_file()
{
    skf_pad_binds_sibling_path(psx_bindings_file(), "input.ini", psx_input_ini_path, sizeof psx_input_ini_path);
    return psx_input_ini_path;
}

// Players count from 1. The two accessors below subtract 1 without a check, so a player number has
// to pass here first.
bool valid_player(int player, int last) { return player >= 1 && player <= last; }

const char* player_guid(const LauncherModel* m, int player) { return m->settings.player_pad_guid[player - 1]; }
bool on_gamepad(const LauncherModel* m, int player) { return m->settings.player_source[player - 1] == 2; }

// The array reference accepts only a 32-byte label, so another size does not compile; the limit of
// 31 leaves room for the terminating null.
void set_label(char (&label)[32], const char* text) { lm_copy_text(label, text, 31); }

// Each key line of the configuration file's sections named section (any case): the key
// without trailing blanks, the value without leading blanks, cut at the first "#", without
// trailing blanks. The walk ends when visit gives true; a file that does not read has none.
template <class Visit>
void walk_config_section(const char* section, Visit visit)
{
    std::string text;
    if (lb_read_file(config_file(), text) != LB_FILE_READ)
        return;
    bool in_section = false;
    for (const std::string& raw : lb_split_lines(text, true)) {
        const size_t b = raw.find_first_not_of(" \t");
        if (b == std::string::npos)
            continue;
        // A visible character was found above, so this search cannot fail.
        size_t e = raw.find_last_not_of(" \t\r\n");
        const std::string line = raw.substr(b, e + 1 - b);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // Each header decides anew, so a section that appears twice is read both times. A
            // header without "]" counts up to the line's end.
            in_section = token_eq(line.substr(1, (close == std::string::npos ? line.size() : close) - 1), section);
            continue;
        }
        const size_t eq = line.find('=');
        if (!in_section || eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        // An empty key gives npos, and npos + 1 wraps to 0, which keeps the erase in range.
        key.erase(key.find_last_not_of(" \t") + 1);
        std::string value = line.substr(eq + 1);
        // A value of blanks only is erased whole; find_first_not_of alone would give npos, and
        // erasing is then done by size.
        value.erase(0, value.find_first_not_of(" \t") == std::string::npos ? value.size() : value.find_first_not_of(" \t"));
        const size_t hash = value.find('#');
        if (hash != std::string::npos)
            value.resize(hash);
        // Trimmed after the cut at "#", because the cut exposes the blanks before it: "F8  # note"
        // becomes "F8  " and then "F8".
        const size_t last = value.find_last_not_of(" \t");
        value.resize(last == std::string::npos ? 0 : last + 1);
        if (visit(key, value))
            return;
    }
}

void read_hotkeys(LauncherModel* m)
{
    // The visitor never ends the walk, so when a key appears more than once the last line wins. A
    // hotkey without a line keeps the label set before the call.
    walk_config_section("KeyMap", [m](const std::string& key, const std::string& value) {
        for (int i = 0; i < LAUNCHER_HOTKEYS; i++)
            if (token_eq(key, kHotkeyKey[i])) {
                const bool unbound = value.empty() || token_eq(value, "None") || token_eq(value, "(unbound)");
                set_label(m->hotkey_labels[i], unbound ? "(unbound)" : lb_clean_text(value.c_str(), 31).c_str());
            }
        return false;
    });
}

// The second profile's pad order of a player (index 0 or 1) in the configuration file's
// [GamepadMap]: twelve pad input names by position, "" unbound.
using SnesOrder = std::array<std::string, 12>;
const SnesOrder kSnesDefaultOrder = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start",
                                     "B",      "A",        "Y",        "X",         "Lb",   "Rb"};
// Page control to position in the file's order. Control 4 is position 6 ("B" by default), 10 is 5
// ("Start") and 11 is 4 ("Back"). Each position occurs once, and reading and writing both go
// through this table, so a change lands on the control it was made for.
const int kSnesUiToGamepadConfig[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
// Indexed by gamepad button code 0 to 14; the order must stay in step with those codes.
const char* const kSnesPadButtonName[15] = {"A",  "B",  "X",      "Y",        "Back",     "Guide",    "Start",    "L3",
                                            "R3", "Lb", "Rb",     "DpadUp",   "DpadDown", "DpadLeft", "DpadRight"};

const char* snes_order_key(int player_index) { return player_index ? "ControlsP2" : "Controls"; }

SnesOrder snes_gamepad_read_config_order(int player_index)
{
    // Starting from the defaults means a missing line or a short list leaves the positions it does
    // not reach at their default. "A,,B" sets position 0 to A, unbinds 1, sets 2 to B and leaves 3
    // to 11 alone.
    SnesOrder order = kSnesDefaultOrder;
    walk_config_section("GamepadMap", [&](const std::string& key, const std::string& value) {
        if (!token_eq(key, snes_order_key(player_index)))
            return false;
        size_t start = 0;
        // start may equal the size, so a trailing comma still yields one empty entry: "A," also
        // unbinds position 1.
        for (size_t pos = 0; pos < order.size() && start <= value.size(); pos++) {
            size_t comma = value.find(',', start);
            if (comma == std::string::npos)
                comma = value.size();
            std::string entry = lb_trim(value.substr(start, comma - start));
            order[pos] = lb_clean_text(entry.c_str(), 47);
            start = comma + 1;
        }
        // Ends the walk, so the first matching line counts here, unlike for the hotkeys.
        return true;
    });
    return order;
}

// The order as the configuration file keeps it: names joined by ", ", 767 characters at most.
std::string join_snes_order(const SnesOrder& order)
{
    std::string text;
    for (size_t i = 0; i < order.size(); i++)
        text += (i ? ", " : "") + order[i];
    // Entries read from the file hold 47 bytes at most, so twelve of them with eleven separators
    // come to 564 + 22 = 586 and are not cut.
    if (text.size() > 767)
        text.resize(767);
    return text;
}

void snes_gamepad_write_config_order(int player_index, const SnesOrder& order)
{
    const std::string text = join_snes_order(order);
    launcher_ini_kv_write(config_file(), "GamepadMap", snes_order_key(player_index), text.c_str());
}

SnesOrder snes_gamepad_read_controls(int player_index)
{
    // Turns the file's order into the page's: entry i of the result is what page control i shows.
    const SnesOrder order = snes_gamepad_read_config_order(player_index);
    SnesOrder page;
    for (int i = 0; i < 12; i++)
        page[(size_t)i] = order[(size_t)kSnesUiToGamepadConfig[i]];
    return page;
}

void snes_gamepad_reset_player(int player_index) { snes_gamepad_write_config_order(player_index, kSnesDefaultOrder); }

// A name outside the table comes back in a static buffer that the next such call overwrites, so
// copy it at once, as set_label does. The pad names "Lb" and "Rb" are shown as "L1" and "R1".
const char* snes_gamepad_label(const std::string& name)
{
    static char buf[32];
    static const char* const kShown[][2] = {{"DpadUp", "D-Pad Up"}, {"DpadDown", "D-Pad Down"}, {"DpadLeft", "D-Pad Left"},
                                            {"DpadRight", "D-Pad Right"}, {"Back", "Back"}, {"Guide", "Guide"},
                                            {"Start", "Start"}, {"L1", "L1"}, {"Lb", "L1"}, {"R1", "R1"}, {"Rb", "R1"},
                                            {"L2", "L2"}, {"R2", "R2"}, {"L3", "L3"}, {"R3", "R3"}};
    if (name.empty())
        return "(unbound)";
    for (const auto& row : kShown)
        if (token_eq(name, row[0]))
            return row[1];
    lm_copy_text(buf, name.c_str(), 31);
    return buf;
}

void refresh_psx_keys(LauncherModel* m, int player)
{
    const char* file = psx_bindings_file();
    for (int c = 0; c < SKF_PSX_CONTROLS; c++) {
        // Slot 0 fills the main label and slot 1 the alternative. scancode_label may return its
        // static buffer, so each result is copied before the next call.
        set_label(m->key_labels[player - 1][c], scancode_label(skf_psx_binds_get_slot(file, player - 1, c, 0)));
        set_label(m->key_alt_labels[player - 1][c], scancode_label(skf_psx_binds_get_slot(file, player - 1, c, 1)));
    }
}

// This console has one player, so only the first row of labels is filled.
void refresh_gb_keys(LauncherModel* m)
{
    const char* file = bindings_file(m);
    for (uint32_t c = 0; c < SKF_GB_BUTTONS; c++) {
        set_label(m->key_labels[0][c], scancode_label(skf_gb_binds_get_slot(file, c, 0)));
        set_label(m->key_alt_labels[0][c], scancode_label(skf_gb_binds_get_slot(file, c, 1)));
    }
}

void refresh_n64(LauncherModel* m, int player)
{
    const char* file = bindings_file(m);
    const char* pads = n64_pad_file(m);
    for (int c = 0; c < SKF_N64_INPUTS; c++) {
        int32_t kind = 0, value = -1;
        // Device 0, slot 0 is the keyboard's main binding. No player number goes into the call, so
        // every player row shows the same keys; the pad label depends on the player's GUID
        // instead.
        skf_n64_binds_get(file, 0, (uint32_t)c, 0, &kind, &value);
        skf_n64_binds_label(kind, value, m->key_labels[player - 1][c], 32);
        skf_n64_pad_binds_source(pads, player_guid(m, player), c, m->pad_labels[player - 1][c], 32);
    }
}

void refresh_genesis(LauncherModel* m, int player)
{
    const char* file = bindings_file(m);
    for (uint32_t c = 0; c < SKF_GEN_BUTTONS; c++) {
        set_label(m->key_labels[player - 1][c], scancode_label(skf_genesis_binds_get_key(file, (uint32_t)(player - 1), c)));
        int32_t kind = 0, code = 0, direction = 0;
        skf_genesis_binds_get_pad(file, (uint32_t)(player - 1), c, &kind, &code, &direction);
        set_label(m->pad_labels[player - 1][c], genesis_pad_label(kind, code, direction));
    }
}

} // namespace

const char* launcher_binds_psx_pad_path(void) { return psx_pad_file(); }
const char* launcher_binds_n64_pad_path(const LauncherModel* m) { return n64_pad_file(m); }
const char* launcher_binds_config_path(void) { return config_file(); }
const char* launcher_binds_psx_keyboard_path(void) { return psx_bindings_file(); }

// player_index counts from 0 here: 0 reads "Controls", any other value "ControlsP2".
std::string launcher_binds_snes_order_text(int player_index)
{
    return join_snes_order(snes_gamepad_read_config_order(player_index));
}

// Kind 1 is a button and kind 2 an axis with a direction, where 0 counts as positive; other kinds
// are unbound. An axis without a name is shown as "axis+" or "axis-". The text lives in a static
// buffer until the next call.
const char* genesis_pad_label(int32_t kind, int32_t code, int32_t direction)
{
    static char buf[32];
    if (kind == 2) {
        const char* name = plat_sdl_gamepad_axis_name(code);
        std::snprintf(buf, sizeof buf, "%s%c", *name ? name : "axis", direction >= 0 ? '+' : '-');
        return buf;
    }
    const char* name = kind == 1 ? plat_sdl_gamepad_button_name(code) : "";
    if (!*name)
        return "(unbound)";
    lm_copy_text(buf, name, 31);
    return buf;
}

const char* scancode_label(int32_t code)
{
    static const char* const kMouseNames[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};
    static char buf[32];
    // Mouse buttons use codes above the scancodes: 514 is "Mouse2". Codes 0 and 512 fall in
    // neither range and read as unbound.
    if (code >= 513 && code <= 517)
        return kMouseNames[code - 513];
    const char* name = code >= 1 && code <= 511 ? plat_sdl_scancode_name(code) : "";
    if (!*name)
        return "(unbound)";
    lm_copy_text(buf, name, 31);
    return buf;
}

// The order matters: the paths are remembered first because the file helpers read them, the
// console's store is set up next, and only then are labels read from it. A null model changes
// nothing, the remembered paths included.
void launcher_binds_load(LauncherModel* m, const char* config_path, const char* bindings_path)
{
    if (!m)
        return;
    g_launcher_config_path = config_path;
    g_launcher_keybinds_path = bindings_path;
    const char* file = bindings_file(m);
    if (is_psx(m)) {
        skf_psx_binds_init(psx_bindings_file());
        skf_psx_pad_binds_init(psx_pad_file());
        launcher_binds_hydrate_psx_pad_names(m);
    } else if (is_n64_profile(m)) {
        skf_n64_binds_init(file);
        skf_n64_pad_binds_init(n64_pad_file(m));
    } else if (is_nes(m)) {
        if (m->binds_in_settings) {
            // In the settings record a negative value means off; 0 and above mean on.
            m->zapper_mouse = m->settings.zapper_mouse_setting >= 0;
            m->zapper_crosshair = m->settings.zapper_crosshair_setting >= 0;
        } else {
            skf_nes_binds_init(file);
            // Both start as on, the values that stand if the call leaves them unwritten.
            int32_t mouse = 1, crosshair = 1;
            skf_nes_zapper_get(file, &mouse, &crosshair);
            m->zapper_mouse = mouse != 0;
            m->zapper_crosshair = crosshair != 0;
        }
    } else if (is_genesis(m)) {
        skf_genesis_binds_init(file);
    } else if (is_gb_profile(m)) {
        skf_gb_binds_init(file);
    } else {
        // Reached by SNES, GBA and any profile not named above, which share the generic key store.
        skiffui_keybinds_init(nullptr);
    }
    launcher_binds_refresh(m);
    launcher_binds_refresh_camera(m);
    // The defaults go in first, since read_hotkeys overwrites only the hotkeys that the
    // configuration file mentions.
    for (int i = 0; i < LAUNCHER_HOTKEYS; i++)
        set_label(m->hotkey_labels[i], k_hotkey_default[i]);
    read_hotkeys(m);
}

// Runs over all eight label rows; reload_player_display itself leaves out the players a console
// does not have.
void launcher_binds_refresh(LauncherModel* m)
{
    for (int p = 1; p <= 8; p++)
        reload_player_display(m, p);
}

void reload_player_display(LauncherModel* m, int player)
{
    // Without a console id, or with a player outside 1 to 8, the labels stay as they are.
    if (!console_id(m) || !valid_player(player, 8))
        return;
    if (is_psx(m)) {
        refresh_psx_keys(m, player);
        const char* pads = psx_pad_file();
        for (int c = 0; c < SKF_PSX_CONTROLS; c++)
            skf_psx_pad_binds_label(pads, player_guid(m, player), c, m->pad_labels[player - 1][c], 32);
        return;
    }
    if (is_n64_profile(m)) {
        refresh_n64(m, player);
        return;
    }
    if (is_nes(m)) {
        // When the host keeps the bindings in the settings record, the file is not read and the
        // key labels are left alone.
        if (!m->binds_in_settings)
            for (uint32_t c = 0; c < SKF_NES_CONTROLS; c++)
                set_label(m->key_labels[player - 1][c],
                          scancode_label(skf_nes_binds_get(bindings_file(m), (uint32_t)(player - 1), c)));
        return;
    }
    if (is_genesis(m)) {
        refresh_genesis(m, player);
        return;
    }
    if (is_gb_profile(m)) {
        if (player == 1)
            refresh_gb_keys(m);
        return;
    }
    // The consoles that are left have two players.
    if (player > 2)
        return;
    int count = 0;
    const int* rows = active_kb_index(m, &count);
    // i is the page's control and rows[i] its row in the store, which must not be swapped: with
    // the twelve-control table, label 4 comes from row 0.
    for (int i = 0; i < count; i++)
        set_label(m->key_labels[player - 1][i], scancode_label(skiffui_keybinds_get_button(player, rows[i])));
    if (is_snes_profile(m)) {
        const SnesOrder page = snes_gamepad_read_controls(player - 1);
        for (int i = 0; i < 12; i++)
            set_label(m->pad_labels[player - 1][i], snes_gamepad_label(page[(size_t)i]));
    }
}

// Sets a keyboard binding. The N64 goes on to launcher_binds_set_field and the two-slot consoles
// to launcher_binds_set_button_slot with slot 0, where their range checks are made; the others are
// checked and written here.
void launcher_binds_set_button(LauncherModel* m, int player, int control, int32_t code)
{
    if (!console_id(m))
        return;
    if (is_n64_profile(m)) {
        launcher_binds_set_field(m, player, control, 0, 1, code);
        return;
    }
    if (is_psx(m) || is_gb_profile(m)) {
        launcher_binds_set_button_slot(m, player, control, 0, code);
        return;
    }
    if (is_nes(m)) {
        if (!valid_player(player, 8) || control < 0 || control >= SKF_NES_CONTROLS)
            return;
        skf_nes_binds_set(bindings_file(m), (uint32_t)(player - 1), (uint32_t)control, code);
        if (player <= SKF_NES_PLAYERS) // the file keeps four players; the others stay unbound
            set_label(m->key_labels[player - 1][control], scancode_label(code));
        return;
    }
    if (is_genesis(m)) {
        if (!valid_player(player, 2) || control < 0 || control >= SKF_GEN_BUTTONS)
            return;
        skf_genesis_binds_set_key(bindings_file(m), (uint32_t)(player - 1), (uint32_t)control, code);
        set_label(m->key_labels[player - 1][control], scancode_label(code));
        return;
    }
    int count = 0;
    const int* rows = active_kb_index(m, &count);
    if (!valid_player(player, 2) || control < 0 || control >= count)
        return;
    skiffui_keybinds_set_button(player, rows[control], code);
    // The other stores are given a file path with each write; this one is not, and has a save call
    // of its own that must follow the change.
    skiffui_keybinds_save();
    set_label(m->key_labels[player - 1][control], scancode_label(code));
}

// Only the consoles with a main and an alternative key act on this; for others it does nothing.
// Labels are read back from the file afterwards, so both slots show what is stored.
void launcher_binds_set_button_slot(LauncherModel* m, int player, int control, int slot, int32_t code)
{
    if (is_gb_profile(m)) {
        if (!valid_player(player, 1) || control < 0 || control >= SKF_GB_BUTTONS || slot < 0 || slot > 1)
            return;
        skf_gb_binds_set_slot(bindings_file(m), (uint32_t)control, (uint32_t)slot, code);
        refresh_gb_keys(m);
        return;
    }
    if (!is_psx(m) || !valid_player(player, 8) || control < 0 || control >= SKF_PSX_CONTROLS || slot < 0 || slot > 1)
        return;
    skf_psx_binds_set_slot(psx_bindings_file(), (uint32_t)(player - 1), (uint32_t)control, slot, code);
    refresh_psx_keys(m, player);
}

void launcher_binds_set_field(LauncherModel* m, int player, int control, int slot, int32_t field_kind, int32_t value)
{
    if (!is_n64_profile(m) || !valid_player(player, 8) || control < 0 || control >= SKF_N64_INPUTS || slot < 0 ||
        slot > 1)
        return;
    // Field kind 1 is a key and goes to device 0 even while the player uses a gamepad. Other kinds
    // go to device 1 for a player on a gamepad, else to device 0.
    const uint32_t device = field_kind != 1 && on_gamepad(m, player) ? 1 : 0;
    skf_n64_binds_set(bindings_file(m), device, (uint32_t)control, (uint32_t)slot, field_kind, value);
    // The store has no player number, so one write can change what all eight rows show.
    launcher_binds_refresh(m);
}

void launcher_binds_set_pad_button(LauncherModel* m, int player, int control, int kind, int code, int direction)
{
    if (is_n64_profile(m)) {
        // Pad bindings are filed under the pad's GUID, so without one nothing is written.
        if (!valid_player(player, 8) || control < 0 || control >= SKF_N64_INPUTS || !*player_guid(m, player))
            return;
        const char* guid = player_guid(m, player);
        const char* pads = n64_pad_file(m);
        skf_n64_pad_binds_set(pads, guid, control, kind, code, direction);
        skf_n64_pad_binds_remember(pads, guid, m->player_pad_name[player - 1], -1);
        // The same input goes into the bindings file in its own terms: a button is field kind 2,
        // an axis 3 for positive or 4 for negative. Kind 2, code 1, direction -1 becomes field
        // kind 4, value 1. Other kinds store 0 and -1.
        int32_t field_kind = 0, value = -1;
        if (kind == 1) {
            field_kind = 2;
            value = code;
        } else if (kind == 2) {
            field_kind = direction >= 0 ? 3 : 4;
            value = code;
        }
        skf_n64_binds_set(bindings_file(m), 1, (uint32_t)control, 0, field_kind, value);
        // Read after the write above, so the label comes from the stored binding.
        skf_n64_pad_binds_source(pads, guid, control, m->pad_labels[player - 1][control], 32);
        return;
    }
    if (is_snes_profile(m)) {
        if (!valid_player(player, 2) || control < 0 || control >= 12)
            return;
        std::string name;
        // Kind 0 matches no branch and leaves the name empty, which unbinds the control. Axes 4
        // and 5 are accepted in the positive direction only, as "L2" and "R2"; other inputs return
        // before the file is touched.
        if (kind == 1 && code >= 0 && code <= 14)
            name = kSnesPadButtonName[code];
        else if (kind == 2 && (code == 4 || code == 5) && direction >= 0)
            name = code == 4 ? "L2" : "R2";
        else if (kind != 0)
            return; // an input without a name
        // The file keeps all twelve names in one line, so the order is read, changed in one
        // position and written back whole; the other eleven keep their values.
        SnesOrder order = snes_gamepad_read_config_order(player - 1);
        order[(size_t)kSnesUiToGamepadConfig[control]] = name;
        snes_gamepad_write_config_order(player - 1, order);
        set_label(m->pad_labels[player - 1][control], snes_gamepad_label(name));
        return;
    }
    if (is_genesis(m)) {
        if (!valid_player(player, 2) || control < 0 || control >= SKF_GEN_BUTTONS)
            return;
        skf_genesis_binds_set_pad(bindings_file(m), (uint32_t)(player - 1), (uint32_t)control, kind, code, direction);
        set_label(m->pad_labels[player - 1][control], genesis_pad_label(kind, code, direction));
        return;
    }
    if (!is_psx(m) || !valid_player(player, 8) || control < 0 || control >= SKF_PSX_CONTROLS)
        return;
    const char* guid = player_guid(m, player);
    // The pad file is keyed by GUID here too, so a player without one is ignored.
    if (!*guid)
        return;
    const char* pads = psx_pad_file();
    skf_psx_pad_binds_set(pads, guid, control, kind, code, direction);
    skf_psx_pad_binds_remember(pads, guid, m->player_pad_name[player - 1], -1);
    skf_psx_pad_binds_label(pads, guid, control, m->pad_labels[player - 1][control], 32);
}

// Key code 0 unbinds the hotkey, and so does a key for which no name is found: both write "None".
// The label is set from the same value, so no reread is needed.
void launcher_binds_set_hotkey(LauncherModel* m, int index, int32_t key_code, uint32_t modifiers)
{
    if (!m || index < 0 || index >= LAUNCHER_HOTKEYS)
        return;
    std::string value = "None";
    if (key_code != 0) {
        // The name becomes part of a line in the configuration file, so control characters and
        // malformed bytes are removed first.
        const std::string name = lb_clean_text(plat_sdl_key_name(key_code), 95);
        if (!name.empty()) {
            value.clear();
            // Modifiers come in a fixed order, so one combination has one spelling: Shift and Ctrl
            // with F5 give "Ctrl+Shift+F5" in whichever order they were pressed.
            if (modifiers & PLAT_SDL_MOD_CTRL)
                value += "Ctrl+";
            if (modifiers & PLAT_SDL_MOD_ALT)
                value += "Alt+";
            if (modifiers & PLAT_SDL_MOD_SHIFT)
                value += "Shift+";
            value = (value + name).substr(0, 63);
        }
    }
    launcher_ini_kv_write(config_file(), "KeyMap", kHotkeyKey[index], value.c_str());
    // "None" is the file's word; the page shows "(unbound)", as read_hotkeys does after a reload.
    set_label(m->hotkey_labels[index], value == "None" ? "(unbound)" : value.c_str());
}

void launcher_binds_reset_player(LauncherModel* m, int player)
{
    if (!console_id(m))
        return;
    if (is_psx(m)) {
        if (!valid_player(player, 8))
            return;
        // One reset touches one device: the pad's bindings when the player has a GUID, otherwise
        // the player's keyboard.
        const char* guid = player_guid(m, player);
        if (*guid)
            skf_psx_pad_binds_reset(psx_pad_file(), guid);
        else
            skf_psx_binds_reset(psx_bindings_file(), (uint32_t)(player - 1));
        reload_player_display(m, player);
        return;
    }
    if (is_n64_profile(m)) {
        if (!valid_player(player, 8))
            return;
        // Both conditions are needed: a player who has a GUID but plays on the keyboard gets the
        // keyboard reset. For a pad, the pad file and device 1 of the bindings file are reset
        // together, as launcher_binds_set_pad_button writes both.
        if (on_gamepad(m, player) && *player_guid(m, player)) {
            skf_n64_pad_binds_reset(n64_pad_file(m), player_guid(m, player));
            skf_n64_binds_reset_device(bindings_file(m), 1);
        } else {
            skf_n64_binds_reset_device(bindings_file(m), 0);
        }
        // The device bindings are shared by all players, so all rows are refreshed.
        launcher_binds_refresh(m);
        return;
    }
    if (is_nes(m)) {
        if (!valid_player(player, 8))
            return;
        skf_nes_binds_reset(bindings_file(m), (uint32_t)(player - 1));
        reload_player_display(m, player);
        return;
    }
    if (is_gb_profile(m)) {
        if (!valid_player(player, 1))
            return;
        skf_gb_binds_reset(bindings_file(m));
        reload_player_display(m, player);
        return;
    }
    // From here on only Genesis and the generic consoles are left, with two players each.
    if (!valid_player(player, 2))
        return;
    if (is_genesis(m)) {
        skf_genesis_binds_reset(bindings_file(m), (uint32_t)(player - 1));
        reload_player_display(m, player);
        return;
    }
    skiffui_keybinds_reset_player(player);
    skiffui_keybinds_save();
    // The SNES pad order lives in the configuration file, apart from the keys, and needs its own
    // reset before the labels are reloaded.
    if (is_snes_profile(m))
        snes_gamepad_reset_player(player - 1);
    reload_player_display(m, player);
}

// Does nothing for other consoles, or when the host keeps the bindings in the settings record;
// launcher_binds_load can therefore call it for every profile.
void launcher_binds_refresh_camera(LauncherModel* m)
{
    if (!nes_file_binds(m))
        return;
    for (uint32_t i = 0; i < SKF_NES_CAMERA_KEYS; i++)
        set_label(m->camera_labels[i], scancode_label(skf_nes_camera_bind_get(bindings_file(m), i)));
}

void launcher_binds_set_camera(LauncherModel* m, int index, int32_t code)
{
    if (!nes_file_binds(m) || index < 0 || index >= SKF_NES_CAMERA_KEYS)
        return;
    skf_nes_camera_bind_set(bindings_file(m), (uint32_t)index, code);
    set_label(m->camera_labels[index], scancode_label(code));
}

void launcher_binds_reset_camera(LauncherModel* m)
{
    if (!nes_file_binds(m))
        return;
    skf_nes_camera_bind_reset(bindings_file(m));
    launcher_binds_refresh_camera(m);
}

// Takes no model, so it works out the path itself, and the model's zapper_mouse and
// zapper_crosshair are not updated here. It does not check the console either; the caller must
// know that the NES file is in use.
void launcher_binds_set_zapper(int mouse, int crosshair)
{
    skf_nes_zapper_set(lm_empty(g_launcher_keybinds_path) ? "keybinds.ini" : g_launcher_keybinds_path, mouse, crosshair);
}
