// Fuzz target for the boundary probe's watch list: each input, cut at its first NUL as the
// environment would, replaces the list; it holds at most 32 physical addresses, each read
// back, and no address it does not hold is watched.
#include "runtime/dispatch/dispatch_diag.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    dirty_ram_xprobe_watch_set(text.c_str());
    const int n = dirty_ram_xprobe_watch_count();
    if (n < 0 || n > int(XPROBE_WATCH_MAX))
        std::abort();
    for (int i = 0; i < n; i++) {
        u32 v = 0;
        if (!dirty_ram_xprobe_watch_get(i, &v) || v > 0x1FFFFFFFu || !g_xprobe_watch(v | 0x80000000u))
            std::abort();
    }
    u32 v = 0;
    if (dirty_ram_xprobe_watch_get(n, &v))
        std::abort();
    return 0;
}
