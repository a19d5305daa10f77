// Fuzzes the CD-ROM drive's snapshot reader: the input's first 4,944 bytes (or 4,935, or
// all of a shorter input) are the section, the rest the register operations of
// fuzz_cd_drive.h run after it loaded, on the small disc. A refused section leaves the drive
// as it was (its section unchanged); an accepted one writes back a section that loads to
// itself, and whatever the guest then does stays inside the FIFOs, ring and buffers.
#include "fuzz/fuzz_cd_drive.h"
#include "runtime/media/cdrom/cdrom_snapshot.h"
#include "runtime/media/spu/spu.h"

namespace {

std::vector<u8> section(void)
{
    std::vector<u8> b(cdrom_snapshot_bytes());
    cdrom_snapshot_write(b.data());
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string disc = fuzz_cd::small_disc();
    psx_cycle_count = 1;
    spu_init();
    cdrom_init(disc.c_str());
    const size_t n = size >= 4944 ? 4944 : size >= 4935 ? 4935 : size;
    const std::vector<u8> before = section();
    if (!cdrom_snapshot_read(data, u32(n))) {
        if (section() != before)
            __builtin_trap();
        return 0;
    }
    fuzz_cd::check();
    const std::vector<u8> after = section();
    if (!cdrom_snapshot_read(after.data(), u32(after.size())) || section() != after)
        __builtin_trap();
    fuzz_cd::run_ops(data + n, size - n);
    return 0;
}
