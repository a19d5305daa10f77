// What the gamepad identity files share (internal to launcher/core).
#pragma once

#include <cstring>

#include "launcher/core/launcher_model.h"

// Player index 0-7 is a gamepad player with a GUID.
inline bool lpi_pad_player(const LauncherModel* m, int index)
{
    return m->settings.player_source[index] == 2 && m->settings.player_pad_guid[index][0];
}
