// Every guest test program runs in the interpreter (no translation linked, and the switch
// that forces the interpreter on) and prints what its host build or expected file holds,
// as the translated runs do.
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "mods/runtime/mod_runtime.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/util/psx_crc32.h"

#include "tests/support/irq_fixture.h"
#include "tests/dispatch/interp/interp_fixture.h"

namespace {

// Read once at first use, so it is set before any test runs.
const int s_forced = setenv("PSX_FORCE_INTERP", "1", 1);

// Cycles charged, instructions counted and a CRC of RAM and registers at exit, as the
// interpreter gave them when they were recorded: faster code must not move any of them.
struct Program {
    const char* name;
    bool plain_c;
    u64 cycles;
    u64 insns;
    u32 ram_crc;
    u32 reg_crc;
};

const Program k_programs[] = {
    {"hello", true, 716269, 387954, 0xF9019042, 0xC3367EB1},
    {"arith", true, 2051914, 681719, 0x08AA37BE, 0xC10F6970},
    {"recursion", true, 177037, 53216, 0x0E25BBB8, 0x6B63FB3B},
    {"jumptable", true, 41018, 10723, 0x22C7F9FC, 0x4191BE94},
    {"unaligned", true, 96311, 41417, 0xA8EF454D, 0xA7A988FB},
    {"memops", false, 3274, 1684, 0xEF66290A, 0xE00AAE72},
    {"divzero", false, 3152, 1554, 0xA59A453D, 0xBA132FDE},
    {"selfmod", false, 347, 130, 0x01AD9490, 0x558C711F},
    {"loadslot", false, 997, 465, 0x039C9224, 0xB3C97BEF},
    {"gte_cop2", false, 503487, 295724, 0xD2DE9975, 0x558C711F},
    {"cop0_ops", false, 2219, 1061, 0xF5421AFD, 0xC859E423},
};

// With an instruction hook announced (the stand-in hook does nothing) every instruction
// takes the interpreter's one-at-a-time path instead of its straight-line runs; both must
// give the recorded figures.
struct HookAnnounced {
    explicit HookAnnounced(bool on) { g_psx_mod_instruction_hooks = on; }
    ~HookAnnounced() { g_psx_mod_instruction_hooks = 0; }
};

class GuestInterpreted : public InterpTest, public ::testing::WithParamInterface<std::tuple<Program, bool>> {};

TEST_P(GuestInterpreted, MatchesTheReference)
{
    ASSERT_EQ(s_forced, 0);
    const Program& p = std::get<0>(GetParam());
    const HookAnnounced hook(std::get<1>(GetParam()));
    const u64 insns0 = g_dirty_ram_insns_run;
    const u64 cycles0 = psx_get_cycle_count();
    const GuestRun& r = run_guest(p.name, nullptr);
    const u64 cycles = psx_get_cycle_count() - cycles0, insns = g_dirty_ram_insns_run - insns0;
    const u32 ram_crc = crc32_compute(memory_get_ram_ptr(), 0x200000);
    u32 regs[35];
    std::memcpy(regs, cpu.gpr, sizeof cpu.gpr);
    regs[32] = cpu.hi;
    regs[33] = cpu.lo;
    regs[34] = cpu.cop0[PSX_COP0_EPC];
    const u32 reg_crc = crc32_compute(regs, sizeof regs);
    EXPECT_EQ(cycles, p.cycles);
    EXPECT_EQ(insns, p.insns);
    EXPECT_EQ(ram_crc, p.ram_crc);
    EXPECT_EQ(reg_crc, p.reg_crc);
    expect_guest_output(r, p.name, p.plain_c);
    EXPECT_GT(insns, u64(r.out.size()));
    EXPECT_EQ(g_dirty_ram_native_handoffs, 0u);
}

// The interrupt-counting program spinning under vblank and root-counter interrupts: where
// the interpreter checks for interrupts decides every count and the cycle total.
class GuestInterpretedIrq : public InterpTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GuestInterpretedIrq, InterruptCountsAndCyclesStayPut)
{
    ASSERT_EQ(s_forced, 0);
    const HookAnnounced hook(GetParam());
    g_idle_skip_enabled = 0;
    write_ram_word(0xF00, 400000);
    guest_a_vector_install();
    const u64 insns0 = g_dirty_ram_insns_run;
    cpu.pc = load_exe(std::string(CORVANE_GUEST_DIR) + "/irqcount.exe");
    psx_scheduler_run(&cpu);
    ASSERT_TRUE(DispatchTest::run.exited);
    EXPECT_EQ(DispatchTest::run.out, "00000002\n00000030\n00000005\n00000002\n");
    EXPECT_EQ(psx_cycle_count, 1205762u);
    EXPECT_EQ(g_dirty_ram_insns_run - insns0, 1202602u);
    EXPECT_EQ(crc32_compute(memory_get_ram_ptr(), 0x200000), 0xC62849C4u);
}

// A handler that leaves by a longjmp through a register-state restore ends its delivery
// where the interpreter runs the restore's jump: every later vblank is delivered again.
TEST_F(InterpTest, HandlerLeftByLongjmpEndsItsDelivery)
{
    ASSERT_EQ(s_forced, 0);
    const u64 delivered = g_irq_counters.g_irq_deliver_count;
    const GuestRun& r = run_guest_from_run_loop("irqjump", nullptr);
    expect_irqjump_run(r, delivered);
}

INSTANTIATE_TEST_SUITE_P(All, GuestInterpreted, ::testing::Combine(::testing::ValuesIn(k_programs), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_one_at_a_time" : "");
                         });
INSTANTIATE_TEST_SUITE_P(All, GuestInterpretedIrq, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "one_at_a_time" : "runs"); });

} // namespace
