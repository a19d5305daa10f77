// What the gamepad identity files share (internal to launcher/core).
#pragma once

#include <cstring>

#include "launcher/core/launcher_model.h"

// The console id of the model's profile is id.
inline bool lpi_console(const LauncherModel* m, const char* id)
{
    return m && m->system_profile && m->system_profile->console_id && std::strcmp(m->system_profile->console_id, id) == 0;
}
// A name the launcher does not show as a pad's: empty, or the placeholder of a pad without one.
inline bool lpi_placeholder(const char* name) { return !name || !*name || std::strcmp(name, "Gamepad") == 0; }
// Player index 0-7 is a gamepad player with a GUID.
inline bool lpi_pad_player(const LauncherModel* m, int index)
{
    return m->settings.player_source[index] == 2 && m->settings.player_pad_guid[index][0];
}
