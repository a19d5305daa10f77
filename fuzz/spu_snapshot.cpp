// Fuzzes both SPU snapshot readers. The first byte picks the reader, the rest is the
// section. A refused state section must leave the SPU as it was (its snapshot unchanged);
// an accepted one must write back what it read (the clock phase modulo 768; the older sizes
// gain the phase) and then mix a few thousand frames from that state without leaving its
// memory. An accepted CD section must write back byte for byte.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/psx_machine.h"
#include "runtime/media/spu/spu.h"
#include "runtime/media/spu/spu_cd_input.h"
#include "runtime/media/spu/spu_output.h"
#include "runtime/media/spu/spu_snapshot.h"

namespace {

std::vector<u8> state(void)
{
    std::vector<u8> b(spu_snapshot_bytes());
    spu_snapshot_write(b.data());
    return b;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void state_section(const u8* data, size_t size)
{
    const std::vector<u8> before = state();
    const u32 n = (u32)size;
    if (!spu_snapshot_read(data, n)) {
        check(state() == before);
        return;
    }
    const std::vector<u8> after = state();
    const bool phased = n == SPU_SNAPSHOT_BYTES || n == SPU_SNAPSHOT_PRIVATE_BYTES;
    const u32 body = phased ? n - 4 : n;
    check(after.size() == body + 4 && std::memcmp(after.data(), data, body) == 0);
    u32 phase = 0;
    if (phased)
        phase = (data[n - 4] | data[n - 3] << 8 | data[n - 2] << 16 | (u32)data[n - 1] << 24) % 768;
    check((u32)(after[body] | after[body + 1] << 8) == phase && after[body + 2] == 0 && after[body + 3] == 0);
    psx_cycle_count += 768 * 3000;
    spu_catch_up();
    spu_output_flush();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static bool booted;
    if (!booted) {
        static CPUState cpu;
        psx_machine_reset(&cpu, "/dev/zero"); // an all-zero BIOS image
        psx_cycle_count = 768u << 12; // a restored clock phase always fits before now
        booted = true;
    }
    spu_init();
    if (size < 1 || size > 8192)
        return 0;
    if (data[0] & 1) {
        state_section(data + 1, size - 1);
    } else if (spu_cd_snapshot_read(data + 1, (u32)(size - 1))) {
        std::vector<u8> b(spu_cd_snapshot_bytes());
        spu_cd_snapshot_write(b.data());
        check(b.size() == size - 1 && std::memcmp(b.data(), data + 1, b.size()) == 0);
    }
    return 0;
}
