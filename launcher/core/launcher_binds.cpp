// The launcher's binding model: the console dispatch for loading, labels, key, pad and
// hotkey writes and resets, and the [KeyMap] hotkey reader. The console's keyboard file and
// pad store, the generic key file and the one-key INI writer do the file work.
#include "launcher/core/launcher_binds.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/launcher_bind_files.h"
#include "launcher/core/launcher_generic_binds.h"
#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_util.h"
#include "launcher/core/launcher_pad_identity.h"
#include "launcher/core/launcher_psx_binds.h"
#include "platform/sdl/plat_sdl_input.h"

const char* const kHotkeyKey[LAUNCHER_HOTKEYS] = {
    "Fullscreen", "Reset",          "Pause",         "PauseDimmed",   "Turbo",      "WindowBigger",
    "WindowSmaller", "VolumeUp",    "VolumeDown",    "DisplayPerf",   "ToggleRenderer", "SolarBrighter",
    "SolarDimmer", "SolarLive",     "Rewind",        "SaveStateMenu", "OpenLauncher", "TurboToggle"};

namespace {

const char* const k_hotkey_default[LAUNCHER_HOTKEYS] = {
    "Alt+Return", "Ctrl+R",  "Shift+P", "P", "Tab", "", "", "Keypad +", "Keypad -",
    "F",          "R",       "",        "",  "",    "F8", "F7", "Ctrl+L", "F9"};

// Generic key rows of the page's controls.
const int kKbIndexSnes[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
const int kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

const char* g_launcher_config_path;
const char* g_launcher_keybinds_path;
char psx_input_ini_path[1024];

const char* console_id(const LauncherModel* m)
{
    return m && m->system_profile && m->system_profile->console_id ? m->system_profile->console_id : nullptr;
}

bool is_psx(const LauncherModel* m)
{
    const char* id = console_id(m);
    return id && std::strcmp(id, "psx") == 0;
}

bool token_eq(const std::string& a, const char* b) { return lb_same_ignoring_case(a, b); }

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
const char* psx_bindings_file() { return lm_empty(g_launcher_keybinds_path) ? "keybinds.ini" : g_launcher_keybinds_path; }

const char* psx_pad_file()
{
    skf_pad_binds_sibling_path(psx_bindings_file(), "input.ini", psx_input_ini_path, sizeof psx_input_ini_path);
    return psx_input_ini_path;
}

bool valid_player(int player, int last) { return player >= 1 && player <= last; }

const char* player_guid(const LauncherModel* m, int player) { return m->settings.player_pad_guid[player - 1]; }

void set_label(char (&label)[32], const char* text) { lm_copy_text(label, text, 31); }

void read_hotkeys(LauncherModel* m)
{
    std::string text;
    if (lb_read_file(config_file(), text) != LB_FILE_READ)
        return;
    bool in_keymap = false;
    for (const std::string& raw : lb_split_lines(text, true)) {
        const size_t b = raw.find_first_not_of(" \t");
        if (b == std::string::npos)
            continue;
        size_t e = raw.find_last_not_of(" \t\r\n");
        const std::string line = raw.substr(b, e + 1 - b);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            in_keymap = token_eq(line.substr(1, (close == std::string::npos ? line.size() : close) - 1), "KeyMap");
            continue;
        }
        const size_t eq = line.find('=');
        if (!in_keymap || eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        key.erase(key.find_last_not_of(" \t") + 1);
        std::string value = line.substr(eq + 1);
        value.erase(0, value.find_first_not_of(" \t") == std::string::npos ? value.size() : value.find_first_not_of(" \t"));
        const size_t hash = value.find('#');
        if (hash != std::string::npos)
            value.resize(hash);
        const size_t last = value.find_last_not_of(" \t");
        value.resize(last == std::string::npos ? 0 : last + 1);
        for (int i = 0; i < LAUNCHER_HOTKEYS; i++)
            if (token_eq(key, kHotkeyKey[i])) {
                const bool unbound = value.empty() || token_eq(value, "None") || token_eq(value, "(unbound)");
                set_label(m->hotkey_labels[i], unbound ? "(unbound)" : lb_clean_text(value.c_str(), 31).c_str());
            }
    }
}

void refresh_psx_keys(LauncherModel* m, int player)
{
    const char* file = psx_bindings_file();
    for (int c = 0; c < SKF_PSX_CONTROLS; c++) {
        set_label(m->key_labels[player - 1][c], scancode_label(skf_psx_binds_get_slot(file, player - 1, c, 0)));
        set_label(m->key_alt_labels[player - 1][c], scancode_label(skf_psx_binds_get_slot(file, player - 1, c, 1)));
    }
}

} // namespace

const char* scancode_label(int32_t code)
{
    static const char* const kMouseNames[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};
    static char buf[32];
    if (code >= 513 && code <= 517)
        return kMouseNames[code - 513];
    const char* name = code >= 1 && code <= 511 ? plat_sdl_scancode_name(code) : "";
    if (!*name)
        return "(unbound)";
    lm_copy_text(buf, name, 31);
    return buf;
}

void launcher_binds_load(LauncherModel* m, const char* config_path, const char* bindings_path)
{
    if (!m)
        return;
    g_launcher_config_path = config_path;
    g_launcher_keybinds_path = bindings_path;
    if (is_psx(m)) {
        skf_psx_binds_init(psx_bindings_file());
        skf_psx_pad_binds_init(psx_pad_file());
        launcher_binds_hydrate_psx_pad_names(m);
    } else {
        skiffui_keybinds_init(nullptr);
    }
    launcher_binds_refresh(m);
    for (int i = 0; i < LAUNCHER_HOTKEYS; i++)
        set_label(m->hotkey_labels[i], k_hotkey_default[i]);
    read_hotkeys(m);
}

void launcher_binds_refresh(LauncherModel* m)
{
    for (int p = 1; p <= 8; p++)
        reload_player_display(m, p);
}

void reload_player_display(LauncherModel* m, int player)
{
    if (!console_id(m) || !valid_player(player, 8))
        return;
    if (is_psx(m)) {
        refresh_psx_keys(m, player);
        const char* pads = psx_pad_file();
        for (int c = 0; c < SKF_PSX_CONTROLS; c++)
            skf_psx_pad_binds_label(pads, player_guid(m, player), c, m->pad_labels[player - 1][c], 32);
        return;
    }
    if (player > 2)
        return;
    int count = 0;
    const int* rows = active_kb_index(m, &count);
    for (int i = 0; i < count; i++)
        set_label(m->key_labels[player - 1][i], scancode_label(skiffui_keybinds_get_button(player, rows[i])));
}

void launcher_binds_set_button(LauncherModel* m, int player, int control, int32_t code)
{
    if (!console_id(m))
        return;
    if (is_psx(m)) {
        launcher_binds_set_button_slot(m, player, control, 0, code);
        return;
    }
    int count = 0;
    const int* rows = active_kb_index(m, &count);
    if (!valid_player(player, 2) || control < 0 || control >= count)
        return;
    skiffui_keybinds_set_button(player, rows[control], code);
    skiffui_keybinds_save();
    set_label(m->key_labels[player - 1][control], scancode_label(code));
}

void launcher_binds_set_button_slot(LauncherModel* m, int player, int control, int slot, int32_t code)
{
    if (!is_psx(m) || !valid_player(player, 8) || control < 0 || control >= SKF_PSX_CONTROLS || slot < 0 || slot > 1)
        return;
    skf_psx_binds_set_slot(psx_bindings_file(), (uint32_t)(player - 1), (uint32_t)control, slot, code);
    refresh_psx_keys(m, player);
}

void launcher_binds_set_pad_button(LauncherModel* m, int player, int control, int kind, int code, int direction)
{
    if (!is_psx(m) || !valid_player(player, 8) || control < 0 || control >= SKF_PSX_CONTROLS)
        return;
    const char* guid = player_guid(m, player);
    if (!*guid)
        return;
    const char* pads = psx_pad_file();
    skf_psx_pad_binds_set(pads, guid, control, kind, code, direction);
    skf_psx_pad_binds_remember(pads, guid, m->player_pad_name[player - 1], -1);
    skf_psx_pad_binds_label(pads, guid, control, m->pad_labels[player - 1][control], 32);
}

void launcher_binds_set_hotkey(LauncherModel* m, int index, int32_t key_code, uint32_t modifiers)
{
    if (!m || index < 0 || index >= LAUNCHER_HOTKEYS)
        return;
    std::string value = "None";
    if (key_code != 0) {
        const std::string name = lb_clean_text(plat_sdl_key_name(key_code), 95);
        if (!name.empty()) {
            value.clear();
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
    set_label(m->hotkey_labels[index], value == "None" ? "(unbound)" : value.c_str());
}

void launcher_binds_reset_player(LauncherModel* m, int player)
{
    if (!console_id(m))
        return;
    if (is_psx(m)) {
        if (!valid_player(player, 8))
            return;
        const char* guid = player_guid(m, player);
        if (*guid)
            skf_psx_pad_binds_reset(psx_pad_file(), guid);
        else
            skf_psx_binds_reset(psx_bindings_file(), (uint32_t)(player - 1));
        reload_player_display(m, player);
        return;
    }
    if (!valid_player(player, 2))
        return;
    skiffui_keybinds_reset_player(player);
    skiffui_keybinds_save();
    reload_player_display(m, player);
}

void launcher_binds_set_zapper(int, int) {}
