// A data-shard file (".dss") over any bytes, under the key its own header names: the
// loader takes it whole or not at all, and a shard it made is walked by a later entry of its
// key (with other arguments, so nothing is replayed into a machine that is not running).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/overlay/overlay_datashard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    u32 key = 0;
    if (size >= 8)
        std::memcpy(&key, data + 4, 4);
    ds_reset_for_tests();
    ds_set_enabled(1);
    const int loaded = ds_load_shard_bytes(data, size, key);
    if (loaded && size < DS_HEADER)
        std::abort();
    static CPUState cpu;
    if (loaded) {
        std::memcpy(&cpu.gpr[4], data + 32, 16);
        cpu.gpr[4] ^= 1;
    }
    cpu.gpr[29] = 0x801FFF00u;
    cpu.gpr[31] = 0;
    if (psx_datashard_enter(&cpu, key) == 0)
        psx_datashard_ret(&cpu);
    ds_reset_for_tests();
    return 0;
}
