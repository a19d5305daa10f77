// The native block list's text (PSX_NATIVE_BLOCK) over any bytes, cut at the first NUL as the
// environment would: no fault, and the list keeps its rules (at most 64 physical addresses,
// none twice).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/overlay/overlay_controls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    overlay_controls_reset();
    const int n = overlay_loader_native_block_seed(text.c_str());
    u32 list[OVERLAY_NATIVE_BLOCK_CAP];
    if (n < 0 || n > OVERLAY_NATIVE_BLOCK_CAP || overlay_loader_native_block_list(list, OVERLAY_NATIVE_BLOCK_CAP) != n)
        std::abort();
    for (int i = 0; i < n; ++i) {
        if (list[i] > 0x1FFFFFFFu)
            std::abort();
        for (int k = 0; k < i; ++k)
            if (list[k] == list[i])
                std::abort();
    }
    return 0;
}
