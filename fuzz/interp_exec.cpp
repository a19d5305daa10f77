// Fuzzes the interpreter with arbitrary guest code (code read from a disc is outside
// input): the input's words are placed in RAM and run as a guest span with an instruction
// budget. Words that end the process by design (SYSCALL without a handler, BREAK, GTE
// commands the coprocessor does not know) are replaced by NOPs; everything else must
// finish without a host fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/core/cpu_timing.h"
#include "runtime/core/psx_clock.h"
#include "runtime/core/psx_memory.h"
#include "runtime/dispatch/interp.h"

namespace {

constexpr u32 k_code = 0x80100000u, k_max_words = 1024;
CPUState s_cpu;

void boot_once()
{
    static bool done;
    if (done)
        return;
    done = true;
    const char* bios = "fuzz_interp_exec_bios.bin";
    if (std::FILE* f = std::fopen(bios, "wb")) {
        std::vector<u8> zeros(PSX_BIOS_SIZE);
        std::fwrite(zeros.data(), 1, zeros.size(), f);
        std::fclose(f);
    }
    psx_cycles_reset_for_boot();
    psx_cpu_state_boot(&s_cpu);
    memory_set_sr_ptr(&s_cpu.cop0[PSX_COP0_SR]);
    memory_init(bios);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    boot_once();
    const u32 n = u32(size / 4 < k_max_words ? size / 4 : k_max_words);
    if (n == 0)
        return 0;
    u8* ram = memory_get_ram_ptr();
    for (u32 i = 0; i < n + 2; i++) {
        u32 w = 0;
        if (i < n)
            std::memcpy(&w, data + 4 * i, 4);
        const u32 op = w >> 26, fn = w & 0x3F;
        if ((op == 0 && (fn == 12 || fn == 13)) || (op == 18 && (w & (1u << 25))))
            w = 0; // syscall, break, GTE command
        std::memcpy(ram + (k_code & 0x1FFFFF) + 4 * i, &w, 4);
    }
    std::memcpy(ram + 0x80, "\x00\x00\x1A\x3C", 4); // something at the exception vector
    psx_cpu_state_boot(&s_cpu);
    s_cpu.cop0[PSX_COP0_SR] = 0;
    for (u32 r = 1; r < 32; r++)
        s_cpu.gpr[r] = 0x80180000u + 16 * r;
    dirty_ram_run_span(&s_cpu, k_code, k_code + 4 * (n + 2), 10000);
    dirty_ram_ld_delay_discard();
    return 0;
}
