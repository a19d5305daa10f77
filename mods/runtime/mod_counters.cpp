// Named counters: 128 slots keyed by the name's pointer first (names are literals), then by
// its text, each stamped with the guest vblank of its last change; the 129th name on only
// adds to the overflow total. The debug server reads them in creation order.
#include "mods/runtime/mod_live.h"

#include <cstring>

uint64_t g_mod_vblanks;

namespace {

constexpr uint32_t k_slots = 128;

struct Counter {
    const char* name;
    uint64_t value;
    uint64_t stamp;
};

Counter s_counters[k_slots];
uint32_t s_count;
uint64_t s_overflow;

} // namespace

void psx_mod_counter_add(const char* name, uint32_t delta)
{
    if (!name || !*name)
        return;
    for (uint32_t i = 0; i < s_count; i++)
        if (s_counters[i].name == name) {
            s_counters[i].value += delta;
            s_counters[i].stamp = g_mod_vblanks;
            return;
        }
    for (uint32_t i = 0; i < s_count; i++)
        if (std::strcmp(s_counters[i].name, name) == 0) {
            s_counters[i].value += delta;
            s_counters[i].stamp = g_mod_vblanks;
            return;
        }
    if (s_count == k_slots) {
        s_overflow += delta;
        return;
    }
    s_counters[s_count++] = {name, delta, g_mod_vblanks};
}

uint32_t psx_mod_counters_snapshot(const char** names, uint64_t* values, uint64_t* stamps, uint32_t capacity,
                                   uint64_t* overflow)
{
    const uint32_t n = capacity < s_count ? capacity : s_count;
    for (uint32_t i = 0; i < n; i++) {
        if (names)
            names[i] = s_counters[i].name;
        if (values)
            values[i] = s_counters[i].value;
        if (stamps)
            stamps[i] = s_counters[i].stamp;
    }
    if (overflow)
        *overflow = s_overflow;
    return s_count;
}
