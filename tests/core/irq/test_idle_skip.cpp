// Idle skip driven through the interrupt check, as translated code drives it: busy-wait
// loops are shortened without changing what the guest ends up with, counters come down
// as if the iterations had run, and loops that touch devices or run long are left alone.
#include "host/host_video_timing.h"
#include "tests/support/irq_fixture.h"

static const u32 LOOP = 0x80010200;
static const u32 FLAG = 0x80001F00;
static const u32 COUNTER = 0x80001F04;

static void flag_handler(CPUState* c)
{
    psx_write_word(0x1F801070, 0);
    psx_write_word(FLAG, 1);
    guest_rfe(c);
}

class IdleSkipTest : public IrqTest {
protected:
    void SetUp() override
    {
        IrqTest::SetUp();
        guest_fn(HANDLER, flag_handler);
        i_mask = 1;
        psx_write_word(FLAG, 0);
        psx_idle_skip_set_audited_only(0);
        psx_idle_skip_set_store_counter_sites(nullptr, 0);
        psx_idle_skip_set_store_tracker(nullptr, nullptr, nullptr);
        psx_idle_skip_set_host_writer(nullptr);
        g_idle_skip_ext = 0;
        cycles_since_vblank = g_psx_vblank_cycles - 50000;
    }
    void TearDown() override
    {
        g_idle_skip_enabled = 0;
        psx_idle_skip_set_store_tracker(nullptr, nullptr, nullptr);
        IrqTest::TearDown();
    }

    struct Outcome {
        u64 iterations, clock;
        u32 r8;
        u64 skips;
    };

    // while (!flag && r8 != stop) { r8 -= dec; [io read]; charge(quantum); block exit at LOOP }
    Outcome run(int skip, u32 r8, u32 dec, u32 quantum, bool io = false, u64 max_iter = 1000000, u32 stop = ~0u)
    {
        g_idle_skip_enabled = skip;
        psx_idle_skip_resync_after_restore();
        u64 skips = g_idle_skip_count;
        cpu.gpr[8] = r8;
        u64 it = 0;
        while (!psx_read_word(FLAG) && it < max_iter && cpu.gpr[8] != stop) {
            cpu.gpr[8] -= dec;
            if (io)
                psx_read_word(0x1F801814);
            psx_cyc_charge(quantum);
            psx_check_interrupts_at(&cpu, LOOP);
            it++;
        }
        return {it, psx_cycle_count, cpu.gpr[8], g_idle_skip_count - skips};
    }
};

TEST_F(IdleSkipTest, PollingLoopIsSkippedWithTheSameOutcome)
{
    psx_devices_service_to_now();
    Outcome plain = run(0, 0, 0, 100);
    SetUp();
    psx_cycles_reset_for_boot();
    psx_devices_service_to_now();
    cycles_since_vblank = g_psx_vblank_cycles - 50000;
    Outcome skipped = run(1, 0, 0, 100);
    EXPECT_EQ(skipped.skips, 1u);
    EXPECT_EQ(plain.skips, 0u);
    EXPECT_EQ(skipped.clock, plain.clock);
    EXPECT_LT(skipped.iterations, 10u) << "the wait took a handful of iterations, not " << plain.iterations;
    EXPECT_EQ(g_idle_skip_last_quantum, 100u);
}

TEST_F(IdleSkipTest, FirstSkipAfterFourIdenticalIterations)
{
    g_idle_skip_enabled = 1;
    psx_idle_skip_resync_after_restore();
    psx_devices_service_to_now();
    u64 before = g_idle_skip_count;
    int checks = 0;
    while (g_idle_skip_count == before && checks < 20) {
        psx_advance_cycles(100);
        psx_devices_service_to_now(); // keep the devices at the clock
        psx_check_interrupts_at(&cpu, LOOP);
        checks++;
    }
    EXPECT_EQ(checks, 6) << "watch, snapshot, then four identical iterations";
}

TEST_F(IdleSkipTest, CountdownRegisterStopsOneShortOfZero)
{
    Outcome plain = run(0, 10, 1, 100, false, 100, 0);
    SetUp();
    psx_cycles_reset_for_boot();
    Outcome skipped = run(1, 10, 1, 100, false, 100, 0);
    EXPECT_EQ(plain.iterations, 10u);
    EXPECT_EQ(skipped.skips, 1u);
    EXPECT_EQ(skipped.iterations, 7u) << "the skip leaves r8 at 1 for the loop's last pass";
    EXPECT_EQ(skipped.r8, 0u);
    EXPECT_EQ(skipped.clock, plain.clock);
}

TEST_F(IdleSkipTest, DeviceAccessOrLongIterationsAreNeverSkipped)
{
    EXPECT_EQ(run(1, 0, 0, 100, true).skips, 0u);
    SetUp();
    EXPECT_EQ(run(1, 0, 0, 40000).skips, 0u);
}

TEST_F(IdleSkipTest, RamCounterLoopCountsDownToNoLessThanOne)
{
    const u32 sites[1] = {LOOP};
    psx_idle_skip_set_store_counter_sites(sites, 1);
    psx_idle_skip_set_store_tracker(&g_psx_track_last_store, &g_guest_last_store_addr, &g_guest_last_store_val);
    psx_idle_skip_set_host_writer(psx_host_write_word);
    g_idle_skip_ext = 1;
    g_idle_skip_enabled = 1;
    psx_idle_skip_resync_after_restore();
    psx_write_word(COUNTER, 200);
    u64 skips = g_idle_skip_count;
    u32 counter = 200, after_skip = 0;
    while (psx_read_word(COUNTER) > 1) {
        counter = psx_read_word(COUNTER) - 1;
        psx_write_word(COUNTER, counter);
        psx_cyc_charge(100);
        u64 before = g_idle_skip_count;
        psx_check_interrupts_at(&cpu, LOOP);
        if (g_idle_skip_count != before)
            after_skip = psx_read_word(COUNTER);
    }
    EXPECT_EQ(g_idle_skip_count - skips, 1u);
    EXPECT_EQ(after_skip, 1u) << "the skip takes the counter down to 1, never below";
    EXPECT_EQ(psx_cycle_count, 199u * 100) << "as many cycles as the 199 iterations";
    EXPECT_EQ(g_psx_track_last_store, 1);
}

TEST_F(IdleSkipTest, AuditedSitesOnly)
{
    psx_build_idle_wait_configure();
    EXPECT_EQ(psx_idle_skip_is_enabled(), 1);
    EXPECT_EQ(psx_idle_skip_debug_turbo_policy(), 1u);
    Outcome o = run(1, 0, 0, 100, false, 500);
    EXPECT_EQ(o.skips, 0u) << LOOP << " is not an audited site";
    psx_idle_skip_set_debug_turbo(1);
    EXPECT_EQ(psx_idle_skip_is_enabled(), 0) << "debug turbo is excluded";
    EXPECT_EQ(psx_idle_skip_debug_turbo_policy(), 3u);
    psx_idle_skip_set_debug_turbo(0);
    psx_idle_skip_set_audited_only(0);
    psx_idle_skip_exclude_debug_turbo(0);
}
