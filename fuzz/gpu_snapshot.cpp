// Fuzzes the GPU snapshot reader: the first 292 bytes are offered as a record (288, the
// older record without the texture-disable permission, when the first byte is odd); when it
// is accepted it must write back identically (the older one with the permission 0), and
// the rest of the input then runs as GP0 words and GPUREAD reads against the restored
// state (words that would stop the program skipped), so any field that could steer the
// intake out of its buffers shows up under ASan.
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_state.h"

static bool would_halt(u32 word)
{
    if (gp0_state != GP0_STATE_COMMAND)
        return false;
    u32 op = word >> 24;
    return gp0_command_word_count(op) == 0 || op == 0x1F;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool booted = false;
    if (!booted) {
        gpu_init();
        booted = true;
    }
    const u32 full = size && (data[0] & 1) ? (u32)GPU_SNAPSHOT_BASE_BYTES : (u32)GPU_SNAPSHOT_BYTES;
    const u32 rec = size < (size_t)full ? (u32)size : full;
    std::vector<u8> before(GPU_SNAPSHOT_BYTES), after(GPU_SNAPSHOT_BYTES);
    gpu_snapshot_write(before.data());
    std::vector<u8> copy(data, data + rec); // the reader gets exactly the bytes it may read
    if (!gpu_snapshot_read(copy.data(), rec)) {
        gpu_snapshot_write(after.data());
        if (before != after)
            __builtin_trap(); // a refused record changed the GPU
        return 0;
    }
    gpu_snapshot_write(after.data());
    if (std::memcmp(after.data(), data, rec) != 0)
        __builtin_trap();
    for (u32 i = rec; i < GPU_SNAPSHOT_BYTES; i++)
        if (after[i] != 0)
            __builtin_trap(); // an older record leaves what it lacks clear
    for (size_t i = rec; i + 4 <= size && i < rec + 4096; i += 4) {
        u32 w;
        std::memcpy(&w, data + i, 4);
        if ((w & 0xF) == 0xF)
            gpu_read_gpuread();
        else if (!would_halt(w))
            gpu_write_gp0(w);
    }
    gpu_write_gp1(0x00000000);
    return 0;
}
