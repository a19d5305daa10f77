// The memory-map line parser the crash report runs inside a signal handler: any text must
// parse without fault into regions whose bounds and names stay inside the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/plat_memmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back('\0'); // the parser may cut the last line at text[size]
    PlatMemRegion regions[64];
    const int n = plat_memmap_parse(text.data(), size, regions, 64);
    if (!(n >= 0 && n <= 64))
        std::abort();
    PlatMemMap map { regions, n };
    for (int i = 0; i < n; i++) {
        const PlatMemRegion& r = regions[i];
        if (!(r.start <= r.end))
            std::abort();
        if (!(r.path >= text.data() && r.path + std::strlen(r.path) <= text.data() + size))
            std::abort();
        (void)plat_memmap_find(&map, r.start);
        (void)plat_memmap_find(&map, r.end);
    }
    return 0;
}
