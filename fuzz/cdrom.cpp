// Fuzzes the CD-ROM drive's register interface: the input is a list of 3-byte operations
// (kind, value, amount) of register writes and reads, device steps of any length and DMA
// channel 3 word reads, against the small disc of fuzz_cd_drive.h. Whatever the guest
// writes, the drive must stay inside its FIFOs, ring and buffers (ASan) and keep its counts
// consistent.
#include "fuzz/fuzz_cd_drive.h"
#include "runtime/media/spu/spu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string disc = fuzz_cd::small_disc();
    psx_cycle_count = 1;
    spu_init();
    cdrom_init(disc.c_str());
    if (!cdrom_has_disc())
        __builtin_trap();
    fuzz_cd::run_ops(data, size);
    return 0;
}
