// The whole machine's reset: whatever state a run leaves in the clock, RAM, the DMA and
// interrupt controllers, the root counters, the GPU and the CPU context, one reset gives
// back the machine at power-on, bound to the new CPU context; and the BIOS boot starts
// from that same machine.
#include <gtest/gtest.h>

#include "bios/psx_bios_boot.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bios/psx_exe.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/psx_machine.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gpu/gpu.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr u32 k_dpcr = 0x1F8010F0u, k_dicr = 0x1F8010F4u, k_chcr2 = 0x1F8010A8u;
constexpr u32 k_istat = 0x1F801070u, k_imask = 0x1F801074u;
constexpr u32 k_t0_value = 0x1F801100u, k_t0_mode = 0x1F801104u, k_t0_target = 0x1F801108u;

// What the guest and the host can see of the machine, RAM apart.
struct Seen {
    u64 clock;
    u32 dpcr, dicr, chcr2, istat, imask, t0_value, t0_mode, t0_target, gpustat, last_store_pc;
    u32 pc, sr, cause, gpr_or;
    bool operator==(const Seen&) const = default;
};

Seen seen(const CPUState& cpu)
{
    u32 gpr_or = 0;
    for (u32 r : cpu.gpr)
        gpr_or |= r;
    return { psx_get_cycle_count(), psx_read_word(k_dpcr), psx_read_word(k_dicr), psx_read_word(k_chcr2),
        psx_read_word(k_istat), psx_read_word(k_imask), psx_read_word(k_t0_value), psx_read_word(k_t0_mode),
        psx_read_word(k_t0_target), gpu_read_gpustat(), g_debug_last_store_pc, cpu.pc, cpu.cop0[PSX_COP0_SR],
        cpu.cop0[PSX_COP0_CAUSE], gpr_or };
}

// A run's leftovers in every part the reset covers.
void dirty(CPUState& cpu)
{
    psx_advance_cycles(123457);
    psx_write_word(0x80001000u, 0xDEADBEEFu);
    psx_write_word(k_dpcr, 0x0FEDCBA9u);
    psx_write_word(k_dicr, 0x00FF8000u);
    psx_write_word(k_imask, 0x7FFu);
    psx_irq_raise(3, 0);
    psx_write_word(k_t0_target, 0x1234u);
    psx_write_word(k_t0_mode, 0x58u);
    gpu_write_gp1(0x03000000u); // display on
    gpu_write_gp1(0x08000001u); // 320 wide
    g_debug_last_store_pc = 0x80012345u;
    cpu.gpr[5] = 7;
    cpu.pc = 0x80010000u;
    cpu.cop0[PSX_COP0_SR] = 0x401u;
}

class MachineReset : public MachineTest { };

TEST_F(MachineReset, GivesBackThePowerOnMachineBoundToTheNewCpu)
{
    const Seen fresh = seen(cpu);
    EXPECT_EQ(fresh.clock, 0u);
    EXPECT_EQ(fresh.dpcr, 0x07654321u);
    EXPECT_EQ(fresh.istat | fresh.imask | fresh.t0_mode | fresh.t0_target | fresh.last_store_pc, 0u);
    EXPECT_EQ(fresh.pc, 0xBFC00000u);
    EXPECT_EQ(fresh.sr, 0x00400000u);
    EXPECT_EQ(fresh.gpr_or, 0u);
    const u32 ram_crc = crc32_compute(memory_get_ram_ptr(), memory_get_ram_bytes());

    dirty(cpu);
    ASSERT_NE(seen(cpu), fresh);
    CPUState other;
    psx_machine_reset(&other, test_bios_path().c_str());
    EXPECT_EQ(seen(other), fresh);
    EXPECT_EQ(crc32_compute(memory_get_ram_ptr(), memory_get_ram_bytes()), ram_crc);
    EXPECT_EQ(psx_read_word(0xBFC00004u), test_bios_word(1));

    // The bus and the interrupt controller now work on the new context.
    psx_write_word(k_imask, 1);
    psx_irq_raise(0, 0);
    EXPECT_NE(other.cop0[PSX_COP0_CAUSE] & 0x400u, 0u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x400u, 0u);
    memory_set_sr_ptr(nullptr);
    psx_irq_set_cause_ptr(nullptr);
}

// The BIOS boot resets with the same call before it places the program: every part it does
// not write is as at power-on (DPCR included).
TEST_F(MachineReset, BiosBootStartsFromThePowerOnMachine)
{
    const Seen fresh = seen(cpu);
    std::string error;
    const auto exe = Corvane::PS1ExeParser::parse_file(std::string(CORVANE_GUEST_DIR) + "/hello.exe", error);
    ASSERT_TRUE(exe) << error;
    dirty(cpu);
    const std::string rom = std::string(CORVANE_BINARY_DIR) + "/app/bios/OpenBIOS.BIN";
    ASSERT_EQ(psx_bios_boot_program(&cpu, rom.c_str(), psx_bios_bundled(), *exe, &error), 1) << error;
    Seen booted = seen(cpu);
    EXPECT_EQ(booted, fresh);
    EXPECT_EQ(psx_read_word(0x8000FF00u), 0x43455845u) << "the boot record is placed";
}

} // namespace
