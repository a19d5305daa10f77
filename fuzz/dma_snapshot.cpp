// Fuzzes the DMA snapshot reader: the input is offered as a section (any size). A refused
// one must leave the controller byte for byte as it was; an accepted one must write back
// exactly the bytes read, and the restored transfers must then run on the guest clock
// (against quiet device stand-ins) without leaving RAM or tripping an assert.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/psx_machine.h"

namespace {

CPUState s_cpu;
u32 s_ready_words;

void gp0(u32) { }
void gp0_source(u32) { }
u32 word0(void) { return 0; }
int ready(void) { return s_ready_words ? (s_ready_words--, 1) : 0; }
void take(u32) { }
u32 take_words(const u32*, u32 n) { return n; }
u32 sector_words(void) { return 512; }
s32 lba(void) { return 16; }

const DmaDevices k_quiet
    = { gp0, gp0_source, word0, ready, ready, take, take_words, word0, sector_words, ready, word0, lba, take, word0, nullptr };

void boot_once(void)
{
    static bool done;
    if (done)
        return;
    psx_machine_reset(&s_cpu, "/dev/zero"); // an all-zero BIOS image
    dma_set_devices(&k_quiet);
    done = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    boot_once();
    dma_init();
    std::vector<u8> before(dma_snapshot_bytes()), after(dma_snapshot_bytes());
    dma_snapshot_write(before.data());
    const int ok = dma_snapshot_read(data, (u32)size);
    dma_snapshot_write(after.data());
    if (!ok) {
        if (before != after)
            std::abort();
        return 0;
    }
    if (size != after.size() || std::memcmp(data, after.data(), size) != 0)
        std::abort();
    s_ready_words = 64;
    // Steps up to the scheduler's longest.
    for (u32 step : { 1u, 7u, 100u, 5000u, 16384u }) {
        (void)dma_cycles_to_internal_event();
        (void)dma_cycles_to_irq(8);
        (void)dma_cycles_to_deliverable_irq(8);
        dma_advance(step);
    }
    return 0;
}
