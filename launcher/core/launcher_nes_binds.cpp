// The fourth profile's keybinds file: players, light-gun switches and camera keys.
#include "launcher/core/launcher_nes_binds.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/launcher_bind_files.h"
#include "launcher/core/launcher_binds.h"
#include "platform/sdl/plat_sdl_input.h"

// Holds one process-wide copy of the key bindings and passes it between callers and an INI file.
// Apart from the light-gun setter, the getters and setters first call ensure, which runs load
// once. load lays down the defaults, lets the file's lines override them and adds camera lines the
// file lacks. A setter changes the copy in memory, then writes just its own lines. Codes become
// names in key_name and names become codes in nes_kb_name_to_scancode, with 0 as unbound. A name's
// position in the two tables here is the control or camera index that callers pass.
const char* const kNesKbKeyName[SKF_NES_CONTROLS] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const char* const kNesCameraKeyName[SKF_NES_CAMERA_KEYS] = {
    "look_up", "look_down", "look_left", "look_right", "roll_left", "roll_right",
    "zoom_in", "zoom_out",  "sprite_smaller", "sprite_larger", "reset", "toggle"};

namespace {

// The backslash key is player 1's select and player 2's start.
const int32_t kNesDefaultsP1[SKF_NES_CONTROLS] = {82, 81, 80, 79, 29, 27, 40, 49};
const int32_t kNesDefaultsP2[SKF_NES_CONTROLS] = {26, 22, 4, 7, 14, 15, 49, 229};
const int32_t kNesCameraDefaults[SKF_NES_CAMERA_KEYS] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};

int32_t s_nes_binds[SKF_NES_PLAYERS][SKF_NES_CONTROLS];
int32_t s_nes_camera_binds[SKF_NES_CAMERA_KEYS];
// Marks the camera keys that the file named during the last load; the unmarked ones are written
// back with their defaults.
bool s_nes_camera_seen[SKF_NES_CAMERA_KEYS];
int32_t s_nes_zapper_mouse = 1, s_nes_zapper_crosshair = 1;
bool s_nes_binds_init;

const char* file_of(const char* path) { return path && *path ? path : "keybinds.ini"; }

const char* key_name(int32_t code)
{
    // The range test comes first, so 0 and codes outside 1 to 511 never reach the name lookup.
    // They come out as "None", as does a code without a name. "None" is not an alias in
    // nes_kb_name_to_scancode, which leaves it as 0 unless SDL knows such a key.
    const char* name = code >= 1 && code <= 511 ? plat_sdl_scancode_name(code) : "";
    return *name ? name : "None";
}

void set_player_defaults(uint32_t player)
{
    // Players 3 and 4 start with all eight controls at 0, unbound. The sizeof covers one player's
    // row, not the whole table.
    if (player < 2)
        std::memcpy(s_nes_binds[player], player == 0 ? kNesDefaultsP1 : kNesDefaultsP2, sizeof s_nes_binds[player]);
    else
        std::memset(s_nes_binds[player], 0, sizeof s_nes_binds[player]);
}

// Writes the values now in memory, so load must have set the defaults before calling it. Players 3
// and 4 get no section here; theirs appears once one of their keys is set or reset.
void write_default_file(const char* path)
{
    // The order of lines in the file, as indexes into kNesKbKeyName: the first entry, 4, is "a"
    // and the third, 7, is "select". It changes the layout only, since load finds each control by
    // name.
    static const int kOrder[SKF_NES_CONTROLS] = {4, 5, 7, 6, 0, 1, 2, 3}; // a, b, select, start, up..right
    std::string out = "# Controller Keybinds\n"
                      "# Edit key names to customize. Use SDL key names.\n"
                      "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
                      "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
                      "\n";
    for (int p = 0; p < 2; p++) {
        out += "[player" + std::to_string(p + 1) + "]\n";
        for (int c : kOrder)
            out += std::string(kNesKbKeyName[c]) + " = " + key_name(s_nes_binds[p][c]) + "\n";
        out += "\n";
    }
    out += "[zapper]\n"
           "# Mouse as the light gun (default on for light-gun games):\n"
           "# left click = trigger, mouse position = aim.  Set false to disable.\n";
    out += std::string("mouse = ") + (s_nes_zapper_mouse ? "true" : "false") + "\n";
    out += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
    out += std::string("crosshair = ") + (s_nes_zapper_crosshair ? "true" : "false") + "\n\n";
    out += "[camera]\n"
           "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
    for (int i = 0; i < SKF_NES_CAMERA_KEYS; i++)
        out += std::string(kNesCameraKeyName[i]) + " = " + key_name(s_nes_camera_binds[i]) + "\n";
    out += "\n"
           "# Gamepad bindings (SDL game-controller button names).\n"
           "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
           "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
           "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
           "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
           "# Names are positional (a=bottom, b=right, x=left, y=top on a common pad).\n"
           "\n";
    for (int g = 1; g <= 2; g++)
        out += "[gamepad" + std::to_string(g) +
               "]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
               "right = dpright\ndeadzone = 16000\nanalog = true\n\n";
    lb_publish(path, out);
}

bool flag_on(const std::string& value)
{
    // Just these three words count as on, in upper or lower case; "on" or an empty value reads as
    // off.
    const std::string v = lb_lower(value.substr(0, 15));
    return v == "1" || v == "yes" || v == "true";
}

void load(const char* path)
{
    // Everything goes back to its default first, so a control the file does not mention holds the
    // default and not a value from an earlier load.
    for (uint32_t p = 0; p < SKF_NES_PLAYERS; p++)
        set_player_defaults(p);
    std::memcpy(s_nes_camera_binds, kNesCameraDefaults, sizeof s_nes_camera_binds);
    std::memset(s_nes_camera_seen, 0, sizeof s_nes_camera_seen);
    s_nes_zapper_mouse = s_nes_zapper_crosshair = 1;
    // Set before the file is read, so a file that cannot be read leaves the defaults in use and
    // ensure does not try it again on each call.
    s_nes_binds_init = true;
    std::string text;
    const LbFileState state = lb_read_file(path, text);
    if (state == LB_FILE_MISSING)
        write_default_file(path);
    // A missing file has just been written with its camera section, and an unreadable one must not
    // be touched, so neither goes on to the camera lines added at the end.
    if (state != LB_FILE_READ)
        return;
    enum { NONE, PLAYER, ZAPPER, CAMERA } section = NONE;
    int player = 0;
    for (const std::string& line : lb_content_lines(text, LB_MAX_LINE)) {
        if (line[0] == '[') {
            const std::string name = lb_header_text(line);
            // A header that matches none of the names below, such as "[gamepad1]" or "[player5]",
            // leaves the section at NONE, and its lines are skipped.
            section = NONE;
            if (name.size() == 7 && name.compare(0, 6, "player") == 0 && name[6] >= '1' && name[6] <= '4') {
                section = PLAYER;
                // The file counts players from 1 and the table from 0: "player3" gives '3' - '1' =
                // 2.
                player = name[6] - '1';
            } else if (name == "zapper") {
                section = ZAPPER;
            } else if (name == "camera") {
                section = CAMERA;
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (section == NONE || eq == std::string::npos)
            continue;
        const std::string key = lb_lower(lb_trim(line.substr(0, eq)));
        const std::string value = lb_trim(line.substr(eq + 1));
        if (section == PLAYER) {
            // A name that gives no scancode stores 0, so a misspelt key unbinds the control rather
            // than keeping its default. When a control appears twice, the later line wins.
            for (int c = 0; c < SKF_NES_CONTROLS; c++)
                if (key == kNesKbKeyName[c])
                    s_nes_binds[player][c] = nes_kb_name_to_scancode(value.c_str());
        } else if (section == ZAPPER) {
            if (key == "mouse")
                s_nes_zapper_mouse = flag_on(value);
            else if (key == "crosshair")
                s_nes_zapper_crosshair = flag_on(value);
        } else {
            for (int i = 0; i < SKF_NES_CAMERA_KEYS; i++)
                if (key == kNesCameraKeyName[i]) {
                    s_nes_camera_binds[i] = nes_kb_name_to_scancode(value.c_str());
                    // Marked even when the value is "None", so a camera key the user unbound is
                    // not given its default back below.
                    s_nes_camera_seen[i] = true;
                }
        }
    }
    // An older file gains the camera section without losing its other lines.
    for (int i = 0; i < SKF_NES_CAMERA_KEYS; i++)
        if (!s_nes_camera_seen[i])
            launcher_ini_kv_write(path, "camera", kNesCameraKeyName[i], key_name(s_nes_camera_binds[i]));
}

void ensure(const char* path)
{
    // The flag belongs to the process and not to a path: after the first load, another path does
    // not cause a new one. skf_nes_binds_init is the way to read a different file.
    if (!s_nes_binds_init)
        load(file_of(path));
}

void write_player_key(const char* path, uint32_t player, int control)
{
    // Turns the 0-based player into the file's 1-based section name, so player 2 writes to
    // "[player3]". The binding in memory must be set before the call, because the value is read
    // from there.
    const std::string section = "player" + std::to_string(player + 1);
    launcher_ini_kv_write(file_of(path), section.c_str(), kNesKbKeyName[control], key_name(s_nes_binds[player][control]));
}

} // namespace

void skf_nes_binds_init(const char* path) { load(file_of(path)); }

int32_t skf_nes_binds_get(const char* path, uint32_t player, uint32_t control)
{
    // An index out of range gives 0, which a caller cannot tell from an unbound control.
    if (player >= SKF_NES_PLAYERS || control >= SKF_NES_CONTROLS)
        return 0;
    ensure(path);
    return s_nes_binds[player][control];
}

void skf_nes_binds_set(const char* path, uint32_t player, uint32_t control, int32_t code)
{
    if (player >= SKF_NES_PLAYERS || control >= SKF_NES_CONTROLS)
        return;
    // The load has to come before the assignment; a first load after it would put the file's old
    // value over the new one.
    ensure(path);
    s_nes_binds[player][control] = code;
    write_player_key(path, player, (int)control);
}

void skf_nes_binds_reset(const char* path, uint32_t player)
{
    if (player >= SKF_NES_PLAYERS)
        return;
    ensure(path);
    set_player_defaults(player);
    // One line at a time, so comments and other sections in the file survive. For players 3 and 4
    // this writes "None" eight times.
    for (int c = 0; c < SKF_NES_CONTROLS; c++)
        write_player_key(path, player, c);
}

void skf_nes_zapper_get(const char* path, int32_t* out_mouse, int32_t* out_crosshair)
{
    ensure(path);
    if (out_mouse)
        *out_mouse = s_nes_zapper_mouse;
    if (out_crosshair)
        *out_crosshair = s_nes_zapper_crosshair;
}

void skf_nes_zapper_set(const char* path, int32_t mouse, int32_t crosshair)
{
    // No load is needed, as both switches are replaced here and both lines are written. If the
    // first load comes later, it takes the switches from the file.
    s_nes_zapper_mouse = mouse ? 1 : 0;
    s_nes_zapper_crosshair = crosshair ? 1 : 0;
    launcher_ini_kv_write(file_of(path), "zapper", "mouse", s_nes_zapper_mouse ? "true" : "false");
    launcher_ini_kv_write(file_of(path), "zapper", "crosshair", s_nes_zapper_crosshair ? "true" : "false");
}

int32_t skf_nes_camera_bind_get(const char* path, uint32_t index)
{
    if (index >= SKF_NES_CAMERA_KEYS)
        return 0;
    ensure(path);
    return s_nes_camera_binds[index];
}

void skf_nes_camera_bind_set(const char* path, uint32_t index, int32_t code)
{
    if (index >= SKF_NES_CAMERA_KEYS)
        return;
    ensure(path);
    s_nes_camera_binds[index] = code;
    launcher_ini_kv_write(file_of(path), "camera", kNesCameraKeyName[index], key_name(code));
}

void skf_nes_camera_bind_reset(const char* path)
{
    ensure(path);
    std::memcpy(s_nes_camera_binds, kNesCameraDefaults, sizeof s_nes_camera_binds);
    // Writes the twelve lines singly, including those that already held their default.
    for (int i = 0; i < SKF_NES_CAMERA_KEYS; i++)
        launcher_ini_kv_write(file_of(path), "camera", kNesCameraKeyName[i], key_name(s_nes_camera_binds[i]));
}

int32_t nes_kb_name_to_scancode(const char* text)
{
    if (!text || !*text)
        return 0;
    // SDL's own names go first, so the aliases serve only texts that SDL does not know. A result
    // of 0 means no match and falls through to the table.
    if (const int code = plat_sdl_scancode_from_name(text))
        return code;
    static const struct {
        const char* alias;
        int32_t code;
    } k_aliases[] = {{"enter", 40},  {"return", 40}, {"tab", 43},        {"space", 44}, {"lshift", 225},
                     {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228},    {"backslash", 49}, {"esc", 41},
                     {"escape", 41},  {"backspace", 42}};
    // The aliases are lower case, so the text is lowered before comparing: "LShift" becomes
    // "lshift" and gives 225.
    const std::string name = lb_lower(std::string(text).substr(0, 31));
    for (const auto& a : k_aliases)
        if (name == a.alias)
            return a.code;
    return 0;
}
