// Fuzzes the MDEC's command intake: the input is a list of 5-byte operations (kind, word)
// against a powered-on decoder: data and control writes, data and status reads, and bursts
// of the following words through the DMA port. Whatever the words, the decoder must stay
// inside its buffers (ASan) and keep its counts consistent.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/media/mdec/mdec_internal.h"

static u32 rd32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24; }

static void check(void)
{
    if (mdec.out_pos > mdec.out_len || mdec.out_len > mdec.out_capacity || mdec.param_received > mdec.in_capacity
        || (mdec.busy && mdec.param_received > mdec.param_expected) || mdec.depth > 3)
        __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mdec_init();
    std::vector<u32> burst;
    for (size_t i = 0; i + 5 <= size; i += 5) {
        const u32 w = rd32(data + i + 1);
        switch (data[i] % 6) {
        case 0:
            mdec_write(0x1F801820u, w);
            break;
        case 1:
            mdec_write(0x1F801824u, w);
            break;
        case 2:
            mdec_read(0x1F801820u);
            break;
        case 3:
            mdec_read(0x1F801824u);
            break;
        case 4: {
            // The next (w & 63) words as one burst, as DMA channel 0 offers them.
            burst.clear();
            for (u32 k = 0; k < (w & 63) && i + 5 + 4 * (k + 1) <= size; k++)
                burst.push_back(rd32(data + i + 5 + 4 * k));
            const u32 took = mdec_dma_write_words(burst.data(), u32(burst.size()));
            if (took > burst.size())
                __builtin_trap();
            i += 4 * burst.size();
            break;
        }
        default: {
            u32 out[64];
            if (mdec_dma_read_words(out, w & 63) > (w & 63))
                __builtin_trap();
            break;
        }
        }
        check();
    }
    return 0;
}
