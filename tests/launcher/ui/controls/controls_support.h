// What every Controller test takes from one place: a console's built-in profile by id and a
// pad record as the front end lists it.
#pragma once

#include <cstdio>
#include <cstring>

#include "launcher/core/launcher_profiles.h"
#include "launcher/core/window/launcher_input.h"

inline const LauncherSystemProfile* profile_by_id(const char* id)
{
    int n = 0;
    const LauncherSystemProfile* all = launcher_system_profiles(&n);
    for (int i = 0; i < n; i++)
        if (std::strcmp(all[i].console_id, id) == 0)
            return &all[i];
    return nullptr;
}

inline LauncherPad listed_pad(uint32_t id, const char* name, const char* guid)
{
    LauncherPad p{};
    p.instance_id = id;
    std::snprintf(p.name, sizeof p.name, "%s", name);
    std::snprintf(p.guid, sizeof p.guid, "%s", guid);
    return p;
}
