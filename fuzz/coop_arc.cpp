// Fuzzes the archive container reader over an exactly sized copy of the input (the first byte
// chooses the entry index). An accepted entry must lie wholly inside the archive, start on a
// 2,048-byte boundary and be readable to its end.
#include <cstdlib>
#include <vector>

#include "game/coop/coop_sprites.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::vector<uint8_t> arc(data + 1, data + size);
    if (arc.empty())
        return 0;
    VelkArcEntry e = {};
    if (!velk_coop_arc_asset(arc.data(), arc.size(), data[0], &e))
        return 0;
    const size_t at = size_t(e.data - arc.data());
    if (at < 2048 || at % 2048 || at > arc.size() || e.length > arc.size() - at)
        std::abort();
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < e.length; i++)
        sum = uint8_t(sum + e.data[i]);
    return 0;
}
