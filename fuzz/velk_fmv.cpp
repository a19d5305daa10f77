// Fan movie packs: any bytes either validate or raise one of the pack's errors; accepted
// extents are ten movies back to back from the header sector to the end, each inside the
// file with its first subheader stored twice.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "game/features/velk_arc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<VelkLanguage::FmvExtent> movies;
    try {
        movies = VelkLanguage::fmv_pack(data, size);
    } catch (const std::runtime_error&) {
        return 0;
    }
    uint64_t at = 2336;
    if (movies.size() != 10)
        std::abort();
    for (const VelkLanguage::FmvExtent& m : movies) {
        if (m.offset != at || m.sectors < 1 || m.sectors > 40000 || std::memcmp(data + at, data + at + 4, 4) != 0)
            std::abort();
        at += uint64_t(m.sectors) * 2336;
    }
    if (at != size)
        std::abort();
    return 0;
}
