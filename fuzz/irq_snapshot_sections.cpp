// The interrupt-state and root-counter snapshot sections come from save-state files, so
// any bytes may arrive: a section is either refused with the state untouched, or taken
// over and written back byte for byte; advancing the counters afterwards must stay sane.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/core/irq/psx_vblank_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    timers_init();
    interrupts_init();
    u8 before[48], after[48];
    timers_snapshot_write(before);
    u32 n = (u32)size;
    if (timers_snapshot_read(data, n)) {
        timers_snapshot_write(after);
        if (n != 48 || std::memcmp(after, data, 48) != 0)
            std::abort();
        timers_advance(0x12345);
        (void)timers_cycles_to_irq(0x70);
    } else {
        timers_snapshot_write(after);
        if (std::memcmp(before, after, 48) != 0)
            std::abort();
    }
    u32 istat = i_stat, imask = i_mask, csv = cycles_since_vblank;
    if (interrupts_snapshot_read(data, n)) {
        u8 sec[12];
        interrupts_snapshot_write(sec);
        if (std::memcmp(sec, data, 8) != 0 || (n == 12 && std::memcmp(sec + 8, data + 8, 4) != 0))
            std::abort();
    } else if (i_stat != istat || i_mask != imask || cycles_since_vblank != csv) {
        std::abort();
    }
    return 0;
}
