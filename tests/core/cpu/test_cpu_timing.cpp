// CPU timing model: load-delay credits of timed loads on every load path, the
// scoreboard's corner cases, multiply/divide and GTE interlocks, and the timing reset
// after a restore.
#include "runtime/dispatch/interp/interp.h"
#include "runtime/snapshot/snapshot.h"
#include "tests/support/machine_fixture.h"

#include "runtime/core/cpu/cpu_timing_inline.h"

namespace {

// Costs are measured as clock differences, batched cycles included, so a charge counts whether or
// not it has landed. Register numbers index the load credits, and bit n of a mask stands for a
// read of register n.
class CpuTiming : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
    }
    // Cycles one call adds to the clock (batched cycles included).
    template <class F> u64 cost(F&& f)
    {
        u64 before = now();
        f();
        return now() - before;
    }
    // One instruction that is not a load. It costs 1 cycle, or 0 while a load's credits cover it.
    u64 step(u32 mask = 0)
    {
        return cost([&] { psx_cyc_step(&cpu, mask); });
    }
};

// Gives every load path one signature so that a single table can drive them all; narrower results
// are widened to u32.
typedef u32 (*Loader)(CPUState*, u32 addr, u32 rt, u32 mask);
u32 load_word_fast(CPUState* c, u32 a, u32 rt, u32 m) { return psx_cyc_load_word(c, a, rt, m); }
u32 load_word_inline(CPUState* c, u32 a, u32 rt, u32 m) { return psx_cyc_load_word_inl(c, a, rt, m); }
u32 load_word_slow(CPUState* c, u32 a, u32 rt, u32 m) { return psx_cyc_load_word_slow(c, a, rt, m); }
u32 load_half_fast(CPUState* c, u32 a, u32 rt, u32 m) { return psx_cyc_load_half(c, a, rt, m); }
u32 load_half_slow(CPUState* c, u32 a, u32 rt, u32 m) { return psx_cyc_load_half_slow(c, a, rt, m); }
u32 load_byte(CPUState* c, u32 a, u32 rt, u32 m) { return psx_cyc_load_byte(c, a, rt, m); }

TEST_F(CpuTiming, RamLoadAfterOtherInstructionOnEveryLoadPath)
{
    const Loader loaders[] = {load_word_fast, load_word_inline, load_word_slow,
                              load_half_fast, load_half_slow,   load_byte};
    psx_write_word(0x80001000, 0x11223344);
    for (Loader load : loaders) {
        SCOPED_TRACE(testing::Message() << "loader " << (void*)load);
        psx_cpu_state_boot(&cpu);
        // Puts an ordinary instruction before the load. A load directly after another load is 2
        // cycles cheaper, 6 instead of 8.
        step();
        u32 v = 0;
        EXPECT_EQ(cost([&] { v = load(&cpu, 0x80001000, 8, 1u << 29); }), 8u); // issue + 7
        // RAM is little-endian, so 0x44 is the low byte of the word, halfword and byte reads
        // alike.
        EXPECT_EQ(v & 0xFF, 0x44u);
        EXPECT_EQ(step(), 1u); // the delay slot pays its own cycle
        // The load leaves 5 credits, each hiding one instruction's cycle. The step after the loop
        // finds none left and pays again.
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(step(), 0u) << "credit " << i;
        EXPECT_EQ(step(), 1u);
    }
}

TEST_F(CpuTiming, BackToBackLoadsDropTheFirstLoadsCredits)
{
    step();
    EXPECT_EQ(cost([&] { psx_cyc_load_word(&cpu, 0x80001000, 8, 0); }), 8u);
    EXPECT_EQ(cost([&] { psx_cyc_load_word(&cpu, 0x80001004, 9, 0); }), 6u); // 1 + 5
    EXPECT_EQ(cpu.load_credits[8], 0);
    EXPECT_EQ(step(), 1u);
    // The credits appear only after the step that follows the load; until then the load is pending
    // and its register has none.
    EXPECT_EQ(cpu.load_credits[9], 5);
    EXPECT_EQ(cpu.load_active, 9);
}

TEST_F(CpuTiming, LoadOverwritingPendingRegisterParksItsCreditsInIndexZero)
{
    step();
    psx_cyc_load_word(&cpu, 0x80001000, 8, 0);
    // Register 8 is still waiting for the first load when the second one targets it. load_last
    // then reads 0 instead of 8, and neither index is left with credits.
    EXPECT_EQ(cost([&] { psx_cyc_load_word(&cpu, 0x80001000, 8, 0); }), 6u);
    EXPECT_EQ(cpu.load_last, 0);
    EXPECT_EQ(cpu.load_credits[0], 0);
    EXPECT_EQ(cpu.load_credits[8], 0);
}

TEST_F(CpuTiming, ReadingTheLoadedRegisterUsesOneCreditThenEndsTheOverlap)
{
    step();
    psx_cyc_load_word(&cpu, 0x80001000, 8, 0);
    step();
    // The read is itself free, but it drops the other four credits, so the next step pays where it
    // would otherwise have been covered.
    EXPECT_EQ(step(1u << 8), 0u);
    EXPECT_EQ(cpu.load_credits[8], 0);
    EXPECT_EQ(step(), 1u);
}

TEST_F(CpuTiming, ScratchpadLoadChargesOnlyTheIssueCycle)
{
    step();
    EXPECT_EQ(cost([&] { psx_cyc_load_word(&cpu, 0x1F800010, 8, 0); }), 1u);
    EXPECT_EQ(cpu.load_latency, 0u);
    EXPECT_EQ(step(), 1u);
    EXPECT_EQ(step(), 1u); // no credits from a zero-latency load
}

TEST_F(CpuTiming, DeviceLoadsPayWaitStatesAndLwc2HasBaseOne)
{
    // Each cost is 1 issue cycle, a base of 2, the device's wait for that width, and 2 for not
    // following another load. RAM fits the same sum with a wait of 3: 1 + 2 + 3 + 2 = 8.
    struct Case {
        u32 addr, size, cost;
    } cases[] = {
        {0x1F801C00, 4, 1 + 2 + 36 + 2}, {0x1F801C00, 2, 1 + 2 + 16 + 2}, {0x1F801800, 1, 1 + 2 + 6 + 2},
        {0x1F801070, 4, 1 + 2 + 1 + 2},  {0xBFC00000, 4, 1 + 2 + 0 + 2},
    };
    for (const Case& c : cases) {
        // Clears the scoreboard, so no case gets the discount of following the previous case's
        // load.
        psx_cpu_state_boot(&cpu);
        step();
        EXPECT_EQ(cost([&] { psx_cyc_load_timing(&cpu, c.addr, c.size, 8, 0); }), c.cost) << std::hex << c.addr;
    }
    psx_cpu_state_boot(&cpu);
    step();
    EXPECT_EQ(cost([&] { psx_cyc_lwc2_read(&cpu, 0x80001000); }), 6u); // 1 + 3 + 2, no issue cycle
    // The loaded word goes to a GTE register, so no CPU register is left waiting for it.
    EXPECT_EQ(cpu.load_pending, PSX_LOAD_NONE);
}

TEST_F(CpuTiming, LoadDelayOffMakesTimedLoadsFree)
{
    g_psx_load_delay = 0;
    step();
    // Even the issue cycle is dropped, and the device address below is free as well. Ordinary
    // instructions still cost 1.
    EXPECT_EQ(cost([&] { psx_cyc_load_word(&cpu, 0x80001000, 8, 0); }), 0u);
    EXPECT_EQ(cost([&] { psx_cyc_load_byte(&cpu, 0x80001000, 8, 0); }), 0u);
    EXPECT_EQ(cost([&] { psx_cyc_load_word(&cpu, 0x1F801070, 8, 0); }), 0u);
    EXPECT_EQ(step(), 1u);
}

TEST_F(CpuTiming, MultiplyLatencyByOperandMagnitude)
{
    // The steps are at 0x800 and 0x100000. The signed form goes by magnitude, so 0xFFFFFFFF is -1
    // and takes 7 where the unsigned form takes 14; -2048 is still short and -2049 takes 10.
    struct Case {
        u32 rs, s, u;
    } cases[] = {
        {0x7FF, 7, 7}, {0x800, 10, 10}, {0xFFFFF, 10, 10}, {0x100000, 14, 14}, {0xFFFFFFFF, 7, 14}, {0, 7, 7},
        {0xFFFFF800, 7, 14}, {0xFFFFF7FF, 10, 14},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(psx_mult_latency_s(c.rs), c.s) << std::hex << c.rs;
        EXPECT_EQ(psx_mult_latency_u(c.rs), c.u) << std::hex << c.rs;
    }
}

TEST_F(CpuTiming, MulDivInterlock)
{
    u64 t0 = psx_cycle_count;
    psx_muldiv_set(&cpu, 37);
    for (int i = 0; i < 5; i++)
        step();
    // Five of the 37 cycles have passed, so the stall adds the other 32. The check reads the
    // landed clock, so the steps must have been folded in too.
    psx_muldiv_stall(&cpu);
    EXPECT_EQ(psx_cycle_count, t0 + 37);

    psx_muldiv_set(&cpu, 10);
    psx_advance_cycles(9);
    u64 t1 = psx_cycle_count;
    psx_muldiv_stall(&cpu); // one cycle early: free, and the unit is treated as done
    EXPECT_EQ(psx_cycle_count, t1);
    // The ready time was t1 + 1 and is pulled back to t1, so a later stall does not wait for the
    // forgiven cycle.
    EXPECT_EQ(cpu.muldiv_ready, t1);

    // A stall eats into the active load's credits too.
    psx_cyc_load_word(&cpu, 0x80001000, 8, 0);
    step();
    // The load holds 5 credits at this point, and the 7-cycle wait uses them all.
    psx_muldiv_set(&cpu, 7);
    psx_muldiv_stall(&cpu);
    EXPECT_EQ(cpu.load_credits[8], 0);
}

TEST_F(CpuTiming, GteBusyTimeAndReadInterlock)
{
    EXPECT_EQ(psx_gte_cmd_latency(0x01), 14u);
    EXPECT_EQ(psx_gte_cmd_latency(0x3F), 38u);
    EXPECT_EQ(psx_gte_cmd_latency(0x16 | 0x1C0), 43u); // only the 6-bit opcode counts
    EXPECT_EQ(psx_gte_cmd_latency(0x02), 0u);

    u64 t0 = psx_cycle_count;
    psx_gte_set(&cpu, 14);
    psx_gte_set(&cpu, 5); // waits for the first command, then starts
    EXPECT_EQ(psx_cycle_count, t0 + 14);
    EXPECT_EQ(cpu.gte_ready, t0 + 19);
    step();
    step();
    // The clock stands at t0 + 16 after the two steps and the command ends at t0 + 19. The 3
    // cycles waited become the latency of a pending load into register 9; the second read waits
    // for nothing and records 0.
    psx_gte_read(&cpu, 9);
    EXPECT_EQ(psx_cycle_count, t0 + 19);
    EXPECT_EQ(cpu.load_latency, 3u);
    EXPECT_EQ(cpu.load_pending, 9);
    psx_gte_read(&cpu, 10);
    EXPECT_EQ(cpu.load_latency, 0u);
    psx_gte_stall(&cpu);
    EXPECT_EQ(psx_cycle_count, t0 + 19);
}

TEST_F(CpuTiming, BusyTimesShrinkWithTheGuestCycleScale)
{
    psx_guest_cycle_scale_set(2);
    u64 t0 = psx_cycle_count;
    psx_muldiv_set(&cpu, 37);
    EXPECT_EQ(cpu.muldiv_ready, t0 + 18); // 37/2, carry kept
    psx_gte_set(&cpu, 7);
    // 7 / 2 is 3.5, and the half cycle carried over from 37 / 2 makes it 4. Without the shared
    // carry it would be 3.
    EXPECT_EQ(cpu.gte_ready, t0 + 4);
}

TEST_F(CpuTiming, RestoreResetsTimingUnlessTheSnapshotCarriedIt)
{
    psx_cyc_load_word(&cpu, 0x80001000, 8, 0);
    step();
    psx_muldiv_set(&cpu, 37);
    // Moves the clock well past the ready times, so a reset that sets them to the current cycle
    // differs from one that leaves them alone.
    psx_cycle_count += 1000;
    CPUState kept = cpu;

    // The flag works once: the first resync keeps the restored timing and clears it, so the second
    // one resets the scoreboard and both busy times.
    g_boot_state_cpu_timing_restored = 1;
    psx_cycles_resync_after_restore(&cpu);
    EXPECT_EQ(g_boot_state_cpu_timing_restored, 0);
    EXPECT_EQ(cpu.load_credits[8], kept.load_credits[8]);

    psx_cycles_resync_after_restore(&cpu);
    EXPECT_EQ(cpu.muldiv_ready, psx_cycle_count);
    EXPECT_EQ(cpu.gte_ready, psx_cycle_count);
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(cpu.load_credits[i], 0);
    EXPECT_EQ(cpu.load_active, 0);
    EXPECT_EQ(cpu.load_last, PSX_LOAD_NONE);
    EXPECT_EQ(cpu.load_pending, PSX_LOAD_NONE);
    EXPECT_EQ(cpu.load_latency, 0u);
}

// The quiet scoreboard is every credit at 0 (each of the 32, in whichever word of the
// table it lies), no load pending or just promoted, an active register below 32 and the
// sink holding the last latency; any one field off makes it not quiet.
TEST_F(CpuTiming, QuietScoreboardNeedsEveryFieldAtRest)
{
    const auto rest = [](CPUState& c) {
        for (u8& credit : c.load_credits)
            credit = 0;
        c.load_pending = PSX_LOAD_NONE;
        c.load_last = PSX_LOAD_NONE;
        c.load_active = 7;
        // The low byte is 5, equal to the sink, so the extra 0x100 must not count as a difference.
        c.load_latency = 0x105; // only the low byte is the sink's
        c.load_sink = 5;
    };
    rest(cpu);
    ASSERT_TRUE(psx_scoreboard_quiet_inl(&cpu));
    for (int i = 0; i < 32; i++) {
        // Starts again from rest each time, so that exactly one credit is off.
        rest(cpu);
        cpu.load_credits[i] = 1;
        EXPECT_FALSE(psx_scoreboard_quiet_inl(&cpu)) << "credit " << i;
    }
    const struct {
        const char* name;
        void (*off)(CPUState&);
    } fields[] = {
        {"pending", [](CPUState& c) { c.load_pending = 4; }},
        {"last", [](CPUState& c) { c.load_last = 4; }},
        {"active 32", [](CPUState& c) { c.load_active = 32; }},
        {"sink", [](CPUState& c) { c.load_sink = 4; }},
    };
    for (const auto& f : fields) {
        rest(cpu);
        f.off(cpu);
        EXPECT_FALSE(psx_scoreboard_quiet_inl(&cpu)) << f.name;
    }
}

TEST_F(CpuTiming, BootStateOfTheContext)
{
    cpu.gpr[5] = 7;
    psx_cpu_state_boot(&cpu);
    EXPECT_EQ(cpu.gpr[5], 0u);
    // The reset vector in the BIOS. The status register starts with only its boot exception vector
    // bit set.
    EXPECT_EQ(cpu.pc, 0xBFC00000u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x00400000u);
    EXPECT_EQ(cpu.load_pending, PSX_LOAD_NONE);
    // 0 here, whereas a resync after a restore leaves PSX_LOAD_NONE.
    EXPECT_EQ(cpu.load_last, 0);
    EXPECT_EQ(cpu.read_word, &psx_read_word);
    EXPECT_EQ(cpu.write_byte, &psx_write_byte);
}

// The interpreter's state between blocks is the old machine's: a boot starts it afresh, as a
// new process would, so a rebooted machine pumps interrupts where a fresh one does.
TEST_F(CpuTiming, BootForgetsTheInterpretersPendingLoadAndPumpCount)
{
    const DirtyRamLdDelay armed{9, 0x1234u, 0, 1};
    dirty_ram_ld_delay_restore(&armed);
    // Opens a gap between instructions run and the last pump. The check after the boot looks at
    // the difference, since that is what has to be 0.
    g_dirty_ram_insns_run += 1000;
    psx_cpu_state_boot(&cpu);
    EXPECT_EQ(dirty_ram_ld_pending(), 0);
    EXPECT_EQ(g_dirty_ram_insns_run - g_dirty_ram_last_pump_insns, 0u);
    // Had the armed load survived the boot, this flush would write 0x1234 to register 9.
    dirty_ram_ld_delay_flush(cpu.gpr);
    EXPECT_EQ(cpu.gpr[9], 0u);
}

} // namespace
