// SNES gamepad identities: players 1 and 2 take a connected pad each, and a pad's profile
// (order, deadzone, name) lives in a [Controller.<guid>] section of the configuration file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "launcher/core/launcher_bind_files.h"
#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_binds_paths.h"
#include "launcher/core/launcher_model_input.h"
#include "launcher/core/launcher_model_util.h"
#include "launcher/core/launcher_pad_identity.h"
#include "launcher/core/launcher_pad_identity_util.h"
#include "launcher/core/launcher_pad_sync.h"
#include "launcher/core/window/launcher_input.h"

namespace {

constexpr int kSnesDefaultDeadzone = 10;

bool snes_pad_player(const LauncherModel* m, int player)
{
    return launcher_model_console_is(m, "snes") && (player == 1 || player == 2) && lpi_pad_player(m, player - 1);
}

std::string section_of(const char* guid)
{
    char section[96];
    std::snprintf(section, sizeof section, "Controller.%s", guid);
    return section;
}

void profile_write(const char* guid, const char* key, const char* value)
{
    launcher_ini_kv_write(launcher_binds_config_path(), section_of(guid).c_str(), key, value);
}

// Blanks and tabs off the front; white space off the end.
std::string strip(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n' ||
                     s[b - 1] == '\v' || s[b - 1] == '\f'))
        b--;
    return s.substr(a, b - a);
}

// A player without a pad takes the first listed one the other player does not have.
void take_pad(LauncherModel* m, int index, const LauncherPad* pads, int count)
{
    if (m->settings.player_source[index] != 2 || m->settings.player_pad_guid[index][0])
        return;
    const int other = 1 - index;
    const char* taken = m->settings.player_source[other] == 2 ? m->settings.player_pad_guid[other] : "";
    for (int i = 0; i < count; i++)
        if (pads[i].guid[0] && std::strcmp(pads[i].guid, taken) != 0) {
            launcher_model_set_source(m, index, 2, int32_t(pads[i].instance_id), pads[i].name, pads[i].guid);
            launcher_binds_apply_snes_pad_profile(m, index + 1);
            return;
        }
}

} // namespace

int snes_profile_get(const char* guid, const char* key, char* out, size_t out_size)
{
    if (out && out_size)
        out[0] = 0;
    if (lm_empty(guid) || !key || !out || !out_size)
        return 0;
    std::string text;
    if (lb_read_file(launcher_binds_config_path(), text) != LB_FILE_READ)
        return 0;
    const std::string wanted = section_of(guid);
    bool in_section = false;
    for (const std::string& raw : lb_split_lines(text, true)) {
        const std::string line = strip(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            in_section = lb_same_ignoring_case(lb_header_text(line), wanted);
            continue;
        }
        const size_t eq = line.find('=');
        if (!in_section || eq == std::string::npos || !lb_same_ignoring_case(lb_trim(line.substr(0, eq)), key))
            continue;
        // The value is text: a NUL byte ends it, and the blanks before it go as at the line's end.
        std::string value = line.substr(eq + 1);
        value = strip(value.substr(0, value.find('\0')));
        lm_copy_text(out, out_size, value.c_str());
        return out[0] ? 1 : 0;
    }
    return 0;
}

void launcher_binds_hydrate_snes_pad_names(LauncherModel* m, const LauncherPad* pads, int count)
{
    if (!launcher_model_console_is(m, "snes"))
        return;
    const bool listed = pads && count > 0;
    if (listed)
        for (int index = 0; index < 2; index++)
            take_pad(m, index, pads, count);
    for (int index = 0; index < 2; index++) {
        if (!lpi_pad_player(m, index))
            continue;
        const char* guid = m->settings.player_pad_guid[index];
        char name[64];
        if (snes_profile_get(guid, "Name", name, sizeof name)) {
            lm_copy_text(m->player_pad_name[index], name, 63);
            continue;
        }
        for (int i = 0; listed && i < count; i++)
            if (std::strcmp(pads[i].guid, guid) == 0) {
                lm_copy_text(m->player_pad_name[index], pads[i].name, 63);
                m->player_pad_instance[index] = int32_t(pads[i].instance_id);
                break;
            }
    }
}

void launcher_binds_apply_snes_pad_profile(LauncherModel* m, int player)
{
    if (!snes_pad_player(m, player))
        return;
    const int index = player - 1;
    const char* guid = m->settings.player_pad_guid[index];
    char controls[768];
    if (snes_profile_get(guid, "Controls", controls, sizeof controls))
        launcher_ini_kv_write(launcher_binds_config_path(), "GamepadMap", index ? "ControlsP2" : "Controls", controls);
    char value[32];
    int deadzone = kSnesDefaultDeadzone;
    if (snes_profile_get(guid, "Deadzone", value, sizeof value)) {
        char* end = nullptr;
        const long v = std::strtol(value, &end, 10);
        if (end != value)
            deadzone = v < 0 ? 0 : v > 100 ? 100 : int(v);
    }
    m->settings.player_deadzone[index] = deadzone;
    char name[64];
    if (snes_profile_get(guid, "Name", name, sizeof name))
        lm_copy_text(m->player_pad_name[index], name, 63);
    reload_player_display(m, player);
}

void launcher_binds_save_snes_gamepad(LauncherModel* m, int player)
{
    if (!snes_pad_player(m, player))
        return;
    const int index = player - 1;
    const char* guid = m->settings.player_pad_guid[index];
    profile_write(guid, "Controls", launcher_binds_snes_order_text(index).c_str());
    char deadzone[16];
    std::snprintf(deadzone, sizeof deadzone, "%d", lm_clamp(m->settings.player_deadzone[index], 0, 100));
    profile_write(guid, "Deadzone", deadzone);
    if (m->player_pad_name[index][0])
        profile_write(guid, "Name", m->player_pad_name[index]);
}

void launcher_binds_rename_snes_gamepad(LauncherModel* m, int player, const char* name)
{
    if (!snes_pad_player(m, player) || lm_empty(name))
        return;
    const char* guid = m->settings.player_pad_guid[player - 1];
    profile_write(guid, "Name", name);
    profile_write(guid, "NameCustom", "1");
    lm_copy_text(m->player_pad_name[player - 1], name, 63);
}

void launcher_binds_delete_snes_gamepad(LauncherModel* m, int player)
{
    if (!snes_pad_player(m, player))
        return;
    const char* guid = m->settings.player_pad_guid[player - 1];
    profile_write(guid, "Controls", "");
    profile_write(guid, "Name", "");
    profile_write(guid, "Deadzone", "");
    profile_write(guid, "NameCustom", "0");
}

int launcher_binds_snes_profile_exists(const LauncherModel* m, int player)
{
    if (!snes_pad_player(m, player))
        return 0;
    char value[768];
    const char* guid = m->settings.player_pad_guid[player - 1];
    return snes_profile_get(guid, "Controls", value, sizeof value) || snes_profile_get(guid, "Name", value, sizeof value);
}
