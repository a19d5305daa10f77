// PlayStation and N64 gamepad identities: the per-frame match of the connected pads to the
// players by GUID (a claimed instance skipped, an unplugged pad keeping its identity), the
// names and deadzones before launch, and the profile operations on the consoles' stores.
#include "launcher/core/launcher_pad_identity.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_binds_paths.h"
#include "launcher/core/launcher_model_input.h"
#include "launcher/core/launcher_model_saves.h"
#include "launcher/core/launcher_model_util.h"
#include "launcher/core/launcher_n64_binds.h"
#include "launcher/core/launcher_pad_identity_util.h"
#include "launcher/core/launcher_pad_sync.h"
#include "launcher/core/launcher_psx_binds.h"
#include "launcher/core/window/launcher_input.h"

namespace {

bool psx_pad_player(const LauncherModel* m, int player)
{
    return launcher_model_console_is(m, "psx") && player >= 1 && player <= 8 && lpi_pad_player(m, player - 1);
}

void set_name(LauncherModel* m, int index, const char* name) { lm_copy_text(m->player_pad_name[index], name, 63); }

// The player's pad name when it is one, else the fallback.
std::string shown_or_fallback(const LauncherModel* m, int index)
{
    if (!launcher_pad_name_is_placeholder(m->player_pad_name[index]))
        return m->player_pad_name[index];
    char fallback[64];
    launcher_pad_fallback_name(m->settings.player_pad_guid[index], fallback, sizeof fallback);
    return fallback;
}

int clamped_deadzone(const LauncherModel* m, int index) { return lm_clamp(m->settings.player_deadzone[index], 0, 100); }

// A gamepad player without a GUID takes a pad: the first listed one nobody holds, else
// (without a list) the first pad the store knows that no gamepad player has.
void take_first_pad(LauncherModel* m, int p, const LauncherPad* pads, int count, const char* ini)
{
    if (pads && count > 0) {
        for (int i = 0; i < count; i++)
            if (pads[i].guid[0] && !launcher_model_gamepad_instance_claimed(m, p, int32_t(pads[i].instance_id))) {
                launcher_model_set_source(m, p, 2, int32_t(pads[i].instance_id), pads[i].name, pads[i].guid);
                return;
            }
        return;
    }
    const int known = skf_psx_pad_binds_known_count(ini);
    for (int k = 0; k < known; k++) {
        char guid[40] = {}, name[64] = {};
        if (!skf_psx_pad_binds_known_at(ini, k, guid, sizeof guid, name, sizeof name) || !guid[0])
            continue;
        bool held = false;
        for (int o = 0; o < 8 && !held; o++)
            held = o != p && m->settings.player_source[o] == 2 && std::strcmp(m->settings.player_pad_guid[o], guid) == 0;
        if (held)
            continue;
        char fallback[64];
        launcher_pad_fallback_name(guid, fallback, sizeof fallback);
        launcher_model_set_source(m, p, 2, 0, launcher_pad_name_is_placeholder(name) ? fallback : name, guid);
        m->settings.player_pad_bound[p] = 0;
        return;
    }
}

// The listed pad with the player's GUID that nobody else holds, the one it is bound to first.
const LauncherPad* pad_of(const LauncherModel* m, int p, const LauncherPad* pads, int count)
{
    const LauncherPad* first = nullptr;
    for (int i = 0; pads && i < count; i++) {
        const LauncherPad& pad = pads[i];
        if (std::strcmp(pad.guid, m->settings.player_pad_guid[p]) != 0 ||
            launcher_model_gamepad_instance_claimed(m, p, int32_t(pad.instance_id)))
            continue;
        if (int32_t(pad.instance_id) + 1 == m->settings.player_pad_bound[p])
            return &pad;
        if (!first)
            first = &pad;
    }
    return first;
}

void sync_player(LauncherModel* m, int p, const LauncherPad* pads, int count, const char* ini)
{
    if (!m->settings.player_pad_guid[p][0])
        take_first_pad(m, p, pads, count, ini);
    const char* guid = m->settings.player_pad_guid[p];
    if (!guid[0])
        return;
    char stored[64] = {};
    if (const LauncherPad* pad = pads && count > 0 ? pad_of(m, p, pads, count) : nullptr) {
        m->player_pad_instance[p] = int32_t(pad->instance_id);
        m->settings.player_pad_bound[p] = int32_t(pad->instance_id) + 1;
        if (skf_psx_pad_binds_name_is_custom(ini, guid)) {
            skf_psx_pad_binds_name(ini, guid, stored, sizeof stored);
            if (stored[0])
                set_name(m, p, stored);
        } else if (!launcher_pad_name_is_placeholder(pad->name) && std::strcmp(pad->name, m->player_pad_name[p]) != 0) {
            set_name(m, p, pad->name);
            skf_psx_pad_binds_remember(ini, guid, pad->name, -1);
        }
        return;
    }
    skf_psx_pad_binds_name(ini, guid, stored, sizeof stored);
    if (!launcher_pad_name_is_placeholder(stored))
        set_name(m, p, stored);
    else if (launcher_pad_name_is_placeholder(m->player_pad_name[p]))
        launcher_pad_fallback_name(guid, m->player_pad_name[p], sizeof m->player_pad_name[p]);
    m->player_pad_instance[p] = 0;
    m->settings.player_pad_bound[p] = 0;
}

// Moves every player on the deleted pad to the keyboard.
void players_off_pad(LauncherModel* m, const std::string& guid)
{
    for (int p = 0; p < 8; p++)
        if (m->settings.player_source[p] == 2 && guid == m->settings.player_pad_guid[p])
            launcher_model_set_source(m, p, 1, 0, nullptr, nullptr);
    launcher_binds_refresh(m);
}

} // namespace

bool launcher_pad_name_is_placeholder(const char* name) { return !name || !*name || std::strcmp(name, "Gamepad") == 0; }

void launcher_pad_fallback_name(const char* guid, char* out, size_t out_size)
{
    if (!out || !out_size)
        return;
    const size_t n = guid ? std::strlen(guid) : 0;
    if (n == 0)
        std::snprintf(out, out_size, "Controller");
    else if (n < 8)
        std::snprintf(out, out_size, "Controller %s", guid);
    else
        std::snprintf(out, out_size, "Controller \xE2\x80\xA6%s", guid + n - 8);
}

void launcher_binds_sync_psx_pad_sources(LauncherModel* m, const LauncherPad* pads, int count)
{
    if (!launcher_model_console_is(m, "psx"))
        return;
    const char* ini = launcher_binds_psx_pad_path();
    const int shown = lm_clamp(launcher_model_visible_player_count(m), 0, 8);
    for (int p = 0; p < shown; p++)
        if (m->settings.player_source[p] == 2)
            sync_player(m, p, pads, count, ini);
}

void launcher_binds_prepare_psx_launch(LauncherModel* m, const LauncherPad* pads, int count)
{
    if (!launcher_model_console_is(m, "psx"))
        return;
    launcher_binds_sync_psx_pad_sources(m, pads, count);
    const char* ini = launcher_binds_psx_pad_path();
    for (int p = 0; p < 8; p++) {
        if (!lpi_pad_player(m, p))
            continue;
        const char* guid = m->settings.player_pad_guid[p];
        const int custom = skf_psx_pad_binds_name_is_custom(ini, guid);
        std::string name;
        if (custom) {
            char stored[64] = {};
            skf_psx_pad_binds_name(ini, guid, stored, sizeof stored);
            name = stored;
            if (name.empty()) {
                launcher_pad_fallback_name(guid, stored, sizeof stored);
                name = stored;
            }
        } else {
            name = shown_or_fallback(m, p);
            for (int i = 0; pads && i < count; i++) {
                const LauncherPad& pad = pads[i];
                // A pad that reports no name of its own keeps the name already chosen.
                if (int32_t(pad.instance_id) + 1 == m->settings.player_pad_bound[p] &&
                    std::strcmp(pad.guid, guid) == 0 && !launcher_pad_name_is_placeholder(pad.name)) {
                    name = pad.name;
                    set_name(m, p, pad.name);
                    m->player_pad_instance[p] = int32_t(pad.instance_id);
                    break;
                }
            }
        }
        skf_psx_pad_binds_save_profile(ini, guid, name.c_str(), custom, clamped_deadzone(m, p));
    }
}

void launcher_binds_hydrate_psx_pad_names(LauncherModel* m)
{
    if (!launcher_model_console_is(m, "psx"))
        return;
    const char* ini = launcher_binds_psx_pad_path();
    for (int p = 0; p < 8; p++) {
        if (!lpi_pad_player(m, p) || !launcher_pad_name_is_placeholder(m->player_pad_name[p]))
            continue;
        char stored[64] = {};
        skf_psx_pad_binds_name(ini, m->settings.player_pad_guid[p], stored, sizeof stored);
        if (launcher_pad_name_is_placeholder(stored))
            launcher_pad_fallback_name(m->settings.player_pad_guid[p], stored, sizeof stored);
        set_name(m, p, stored);
    }
}

void launcher_binds_apply_psx_pad_profile(LauncherModel* m, int player_index)
{
    if (!m)
        return;
    const int p = lm_clamp(player_index, 0, 7);
    if (!psx_pad_player(m, p + 1))
        return;
    const char* ini = launcher_binds_psx_pad_path();
    const char* guid = m->settings.player_pad_guid[p];
    char stored[64] = {};
    skf_psx_pad_binds_name(ini, guid, stored, sizeof stored);
    if (!launcher_pad_name_is_placeholder(stored))
        set_name(m, p, stored);
    m->settings.player_deadzone[p] = skf_psx_pad_binds_deadzone(ini, guid);
    reload_player_display(m, p + 1);
}

void launcher_binds_save_psx_gamepad(LauncherModel* m, int player)
{
    if (!psx_pad_player(m, player))
        return;
    const int p = player - 1;
    const char* ini = launcher_binds_psx_pad_path();
    const std::string name = shown_or_fallback(m, p);
    const char* guid = m->settings.player_pad_guid[p];
    skf_psx_pad_binds_save_profile(ini, guid, name.c_str(), skf_psx_pad_binds_name_is_custom(ini, guid),
                                   clamped_deadzone(m, p));
    set_name(m, p, name.c_str());
    reload_player_display(m, player);
}

void launcher_binds_rename_psx_gamepad(LauncherModel* m, int player, const char* name)
{
    if (!psx_pad_player(m, player) || lm_empty(name))
        return;
    skf_psx_pad_binds_rename(launcher_binds_psx_pad_path(), m->settings.player_pad_guid[player - 1], name);
    set_name(m, player - 1, name);
}

void launcher_binds_delete_psx_gamepad(LauncherModel* m, int player)
{
    if (!psx_pad_player(m, player))
        return;
    const std::string guid = m->settings.player_pad_guid[player - 1];
    skf_psx_pad_binds_delete(launcher_binds_psx_pad_path(), guid.c_str());
    players_off_pad(m, guid);
}

void launcher_binds_save_psx_keyboard(LauncherModel* m, int player)
{
    if (!launcher_model_console_is(m, "psx") || player < 1 || player > 8)
        return;
    skf_psx_binds_save(launcher_binds_psx_keyboard_path());
    reload_player_display(m, player);
}

int launcher_binds_psx_known_count(void) { return skf_psx_pad_binds_known_count(launcher_binds_psx_pad_path()); }

int launcher_binds_psx_known_at(int index, char* guid, size_t guid_size, char* name, size_t name_size)
{
    return skf_psx_pad_binds_known_at(launcher_binds_psx_pad_path(), index, guid, guid_size, name, name_size) ? 1 : 0;
}

int launcher_binds_psx_name_is_custom(const char* guid)
{
    return lm_empty(guid) ? 0 : skf_psx_pad_binds_name_is_custom(launcher_binds_psx_pad_path(), guid);
}

namespace {

bool n64_pad_player(const LauncherModel* m, int player)
{
    return launcher_model_console_is(m, "n64") && player >= 1 && player <= 8 && lpi_pad_player(m, player - 1);
}

} // namespace

void launcher_binds_save_n64_gamepad(LauncherModel* m, int player)
{
    if (!n64_pad_player(m, player))
        return;
    const int p = player - 1;
    const char* file = launcher_binds_n64_pad_path(m);
    const std::string name = shown_or_fallback(m, p);
    const char* guid = m->settings.player_pad_guid[p];
    skf_n64_pad_binds_save_profile(file, guid, name.c_str(), skf_n64_pad_binds_name_is_custom(file, guid),
                                   clamped_deadzone(m, p));
    set_name(m, p, name.c_str());
    launcher_binds_refresh(m);
}

void launcher_binds_rename_n64_gamepad(LauncherModel* m, int player, const char* name)
{
    if (!n64_pad_player(m, player) || lm_empty(name))
        return;
    skf_n64_pad_binds_rename(launcher_binds_n64_pad_path(m), m->settings.player_pad_guid[player - 1], name);
    set_name(m, player - 1, name);
}

void launcher_binds_delete_n64_gamepad(LauncherModel* m, int player)
{
    if (!n64_pad_player(m, player))
        return;
    const std::string guid = m->settings.player_pad_guid[player - 1];
    skf_n64_pad_binds_delete(launcher_binds_n64_pad_path(m), guid.c_str());
    players_off_pad(m, guid);
}
