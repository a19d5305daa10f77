// A named mod counter's value as the counters' snapshot gives it (0 before it first counts),
// for the tests of the plugins that count (the resident pack, the game features).
#pragma once

#include <cstdint>
#include <string>

#include "mods/runtime/mod_live.h"

inline uint64_t mod_counter_value(const char* name)
{
    const char* names[128];
    uint64_t values[128], stamps[128], overflow = 0;
    const uint32_t n = psx_mod_counters_snapshot(names, values, stamps, 128, &overflow);
    for (uint32_t i = 0; i < n && i < 128; i++)
        if (std::string(names[i]) == name)
            return values[i];
    return 0;
}
