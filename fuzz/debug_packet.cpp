// The debug packet decoder fed any pad-word stream (two bytes a word): it never reads past
// its words, keeps the expected index within 0..6, and every delivered packet is of kind
// 1..31, differs in kind from the one before it and fits its fields' widths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game/features/diag/velk_debug_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VelkDebugDecoder d{};
    uint32_t previous = 0;
    for (size_t i = 0; i + 1 < size; i += 2) {
        VelkDebugPacket p{};
        const uint32_t word = uint32_t(data[i]) | uint32_t(data[i + 1]) << 8;
        if (velk_debug_decode(&d, word, &p)) {
            if (p.kind == 0 || p.kind > 31 || p.kind == previous || p.sel > 7 || p.arg_a > 255 || p.arg_b > 255 ||
                p.arg_c > 7)
                std::abort();
            previous = p.kind;
        }
        if (d.next > 6 || d.last_kind != previous) std::abort();
    }
    return 0;
}
