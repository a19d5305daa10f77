// Fuzzes the interpreter with arbitrary guest code (code read from a disc is outside
// input): the input's words are placed in RAM and run as a guest span with an instruction
// budget. Exceptions go to the ROM vector (BEV set, a handler word in ROM), which guest
// stores cannot remove; a SYSCALL finds a handler word at the RAM vector too, so one the
// code writes into itself is taken. Words that end the process by design (BREAK, GTE
// commands the coprocessor does not know) and writes of SR (which could clear BEV) are
// replaced by NOPs, and so is SYSCALL; everything else must finish without a host fault.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/psx_machine.h"
#include "runtime/dispatch/interp/interp.h"

namespace {

constexpr u32 k_code = 0x80100000u, k_max_words = 1024;
CPUState s_cpu;

void boot_once()
{
    static bool done;
    if (done)
        return;
    done = true;
    psx_machine_reset(&s_cpu, "/dev/zero"); // an all-zero BIOS image
    g_psx_bios_rom[0x180] = 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    boot_once();
    const u32 n = u32(size / 4 < k_max_words ? size / 4 : k_max_words);
    if (n == 0)
        return 0;
    u8* ram = memory_get_ram_ptr();
    ram[0x80] = 1; // a handler word at the RAM vector: a SYSCALL the code stores into itself is taken
    for (u32 i = 0; i < n + 2; i++) {
        u32 w = 0;
        if (i < n)
            std::memcpy(&w, data + 4 * i, 4);
        const u32 op = w >> 26, fn = w & 0x3F;
        const bool mtc0_sr = (w & 0xFFE0F800u) == 0x40806000u;
        if ((op == 0 && (fn == 12 || fn == 13)) || (op == 18 && (w & (1u << 25))) || mtc0_sr)
            w = 0; // syscall, break, GTE command, SR write
        std::memcpy(ram + (k_code & 0x1FFFFF) + 4 * i, &w, 4);
    }
    psx_cpu_state_boot(&s_cpu);
    s_cpu.cop0[PSX_COP0_SR] = 1u << 22; // BEV
    for (u32 r = 1; r < 32; r++)
        s_cpu.gpr[r] = 0x80180000u + 16 * r;
    dirty_ram_run_span(&s_cpu, k_code, k_code + 4 * (n + 2), 10000);
    dirty_ram_ld_delay_discard();
    return 0;
}
