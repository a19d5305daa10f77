// Guest clock: scaled charges with carried fractions, the cycle batch and its limit,
// the batch overflow, the guest cycle scale's gates and RAM predicates, frozen time,
// uncharged stretches, the lockstep replay clock and conservative stepping.
#include "runtime/dispatch/lockstep.h"
#include "tests/support/machine_fixture.h"

namespace {

// The tests compare against a starting count because the clock, batch, scale and deadline are
// global state. psx_cycle_count shows only cycles that have landed, g_psx_cyc_batch holds those
// still waiting, and psx_get_cycle_count gives the sum.
class Clock : public MachineTest {};

TEST_F(Clock, ScaledChargesCarryTheFraction)
{
    psx_guest_cycle_scale_set(3);
    // 65536 / 3 rounded down. Three charges of one cycle carry 65535, one short of a whole cycle,
    // so only the fourth lands: 87380 is one cycle and 21844 left over.
    EXPECT_EQ(g_psx_gcs_recip_q16, 21845u);
    u64 t0 = psx_cycle_count;
    const u32 carries[] = {21845, 43690, 65535};
    for (u32 c : carries) {
        psx_cpu_charge(1);
        EXPECT_EQ(psx_cycle_count, t0);
        EXPECT_EQ(g_psx_gcs_frac, c);
    }
    psx_cpu_charge(1);
    EXPECT_EQ(psx_cycle_count, t0 + 1);

    // 65 is capped at 64 and 0 is raised to 1. The first row starts with the carry left by the
    // charges above, so it also shows that setting a scale clears the fraction.
    struct Case {
        u32 set, live, recip;
    } cases[] = {{64, 64, 1024}, {65, 64, 1024}, {0, 1, 0x10000}, {2, 2, 32768}, {1, 1, 0x10000}};
    for (const Case& c : cases) {
        psx_guest_cycle_scale_set(c.set);
        EXPECT_EQ(psx_guest_cycle_scale(), c.live) << c.set;
        EXPECT_EQ(g_psx_gcs_recip_q16, c.recip) << c.set;
        EXPECT_EQ(g_psx_gcs_frac, 0u) << c.set;
    }
}

TEST_F(Clock, BatchedChargesWaitForTheLimitOrTheFlush)
{
    psx_cyc_charge(1); // first charge: the deadline (0) is due, so it lands and services
    EXPECT_EQ(psx_next_service_cycle, psx_cycle_count + 0x4000);

    // The limit becomes the distance to this deadline, since that is under the cap of 64: 3 + 6
    // leaves 9 waiting, and one more makes 10.
    psx_next_service_cycle = psx_cycle_count + 10;
    u64 t0 = psx_cycle_count;
    psx_cyc_charge(3);
    psx_cyc_charge(6);
    EXPECT_EQ(psx_cycle_count, t0);
    EXPECT_EQ(g_psx_cyc_batch, 9u);
    EXPECT_EQ(g_psx_cyc_batch_limit, 10u);
    psx_cyc_charge(1); // reaches the limit: folded into the clock, deadline serviced
    EXPECT_EQ(psx_cycle_count, t0 + 10);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(psx_next_service_cycle, psx_cycle_count + 0x4000);

    // Far deadlines still cap the batch at 64 cycles.
    t0 = psx_cycle_count;
    for (int i = 0; i < 63; i++)
        psx_cyc_charge(1);
    EXPECT_EQ(psx_cycle_count, t0);
    psx_cyc_charge(1);
    EXPECT_EQ(psx_cycle_count, t0 + 64);

    // Inside translated code everything batches until the flush.
    g_psx_cyc_bb_defer = 1;
    // Well past the cap of 64, so only the defer flag can be holding these cycles back. The landed
    // clock stays at t0 + 64 while the full count already reads t0 + 1064.
    for (int i = 0; i < 1000; i++)
        psx_cyc_charge(1);
    EXPECT_EQ(psx_cycle_count, t0 + 64);
    EXPECT_EQ(psx_get_cycle_count(), t0 + 1064);
    psx_cyc_batch_flush();
    EXPECT_EQ(psx_cycle_count, t0 + 1064);
    g_psx_cyc_bb_defer = 0;
}

TEST_F(Clock, BatchOverflowAddsTheOldBatchFirst)
{
    u64 t0 = psx_cycle_count;
    g_psx_cyc_bb_defer = 1;
    // Adding 0x20 to this would wrap a 32-bit batch to 0x10 and lose 2^32 cycles. The old batch
    // has to reach the 64-bit clock before the new charge does.
    g_psx_cyc_batch = 0xFFFFFFF0u;
    psx_cyc_charge(0x20);
    EXPECT_EQ(psx_cycle_count, t0 + 0xFFFFFFF0ull + 0x20);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    g_psx_cyc_bb_defer = 0;
}

TEST_F(Clock, ScaleWithBatchProfileScalesThenBatches)
{
    psx_guest_cycle_scale_set(2);
    g_psx_cyc_bb_defer = 1;
    u64 t0 = psx_cycle_count;
    // The defer flag is set, yet the 4 cycles land at once as 2: a scaled charge bypasses the
    // batch unless g_psx_gcs_batch is on.
    psx_cyc_charge(4); // profile off: scaled and immediate
    EXPECT_EQ(psx_cycle_count, t0 + 2);
    g_psx_gcs_batch = 1;
    psx_cyc_charge(4);
    EXPECT_EQ(psx_cycle_count, t0 + 2);
    // The batch holds cycles already scaled, 2 and not 4, so the flush must not scale them again.
    EXPECT_EQ(g_psx_cyc_batch, 2u);
    psx_cyc_batch_flush();
    g_psx_cyc_bb_defer = 0;
}

u32 s_pred_ram[4];
// Returns the whole word whatever the size, so the gate itself has to mask the value down to the
// predicate's width.
u32 pred_reader(u32 addr, u32 size) { return s_pred_ram[(addr >> 2) & 3]; }

TEST_F(Clock, RamPredicatesGateTheScale)
{
    // Refused are a size of 3, a halfword or word off its alignment, and the first address past 8
    // MiB. A byte may sit at an odd address, and the uncached mirror is accepted.
    struct Case {
        u32 addr, size;
        int ok;
    } cases[] = {
        {0x80000010, 3, 0}, {0x80000011, 2, 0}, {0x80000012, 4, 0}, {0x80800000, 4, 0},
        {0x80000011, 1, 1}, {0x80000012, 2, 1}, {0xA0000010, 4, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(c.addr, c.size, 0xFF, 1), c.ok) << std::hex << c.addr;
    // Three of the cases above were accepted, so these five fill the list to its eight entries.
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(0x80000000, 4, 0xFFFF, 1), 1);
    EXPECT_EQ(psx_guest_cycle_scale_ram_gate_add(0x80000000, 4, 0xFFFF, 1), 0); // a ninth
    psx_guest_cycle_scale_ram_gate_clear();

    psx_guest_cycle_scale_set(4);
    ASSERT_EQ(psx_guest_cycle_scale_ram_gate_add(0x80000004, 2, 0x1FFFF, 0x12345), 1); // cut to 16 bits
    // Adding a predicate closes the gate at once. The configured 4 takes effect only after a
    // vblank has read RAM and found a match.
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    psx_guest_cycle_scale_vblank(); // no reader yet: nothing happens
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);

    psx_guest_cycle_scale_set_ram_reader(pred_reader);
    // With the mask cut to 0xFFFF, both this word and the wanted 0x12345 reduce to 0x2345, so the
    // gate opens. 0x2346 below closes it again.
    s_pred_ram[1] = 0xAB2345;
    psx_guest_cycle_scale_vblank();
    EXPECT_EQ(psx_guest_cycle_scale(), 4u);
    EXPECT_EQ(g_psx_gcs_recip_q16, 16384u);
    s_pred_ram[1] = 0x2346;
    psx_guest_cycle_scale_vblank();
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    psx_guest_cycle_scale_set_ram_reader(nullptr);

    psx_guest_cycle_scale_ram_gate_clear();
    psx_guest_cycle_scale_set_gated(1);
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    // Opening the gate returns the reciprocal now in force, 65536 / 4. Closing it drops the live
    // scale to 1 but leaves the configured 4 in place.
    EXPECT_EQ(psx_guest_cycle_scale_gate_open(1), 16384u);
    psx_mod_set_guest_cycle_scale_gate(0);
    EXPECT_EQ(psx_guest_cycle_scale(), 1u);
    EXPECT_EQ(psx_guest_cycle_scale_config(), 4u);
}

int s_overruns;
u64 s_overrun_limit;
void on_overrun(u64 limit)
{
    s_overruns++;
    s_overrun_limit = limit;
}

TEST_F(Clock, FreezeCallsTheOverrunOnceAndDiscardsItsCycles)
{
    PsxCycleFreezeState st;
    EXPECT_EQ(psx_cycle_freeze_begin(nullptr, 100, on_overrun), 0);
    u64 t0 = psx_cycle_count;
    s_overruns = 0;
    ASSERT_EQ(psx_cycle_freeze_begin(&st, 100, on_overrun), 1);
    EXPECT_EQ(g_psx_render_pass_active, 1);
    // The refused second begin must leave st untouched, because the end below still has to restore
    // t0 from it.
    EXPECT_EQ(psx_cycle_freeze_begin(&st, 100, on_overrun), 0); // already frozen
    // Each charge is longer than the 0x4000 service interval, so each one gets as far as a service
    // attempt with the limit of 100 already passed. The callback still runs once.
    for (int i = 0; i < 3; i++)
        psx_cpu_charge(0x4001);
    EXPECT_EQ(s_overruns, 1);
    EXPECT_EQ(s_overrun_limit, 100u);
    psx_cycle_freeze_end(&st);
    EXPECT_EQ(psx_cycle_count, t0);
    EXPECT_EQ(g_psx_render_pass_active, 0);
    EXPECT_EQ(g_psx_guest_time_frozen, 0);
}

TEST_F(Clock, UnchargedStretchRestoresTheClockUnlessItThawed)
{
    PsxCycleFreezeState st;
    u64 t0 = psx_cycle_count;
    ASSERT_EQ(psx_cycle_uncharged_begin(&st, 0x10000), 1);
    // Unlike a freeze, an uncharged stretch does not mark a render pass as active.
    EXPECT_EQ(g_psx_render_pass_active, 0);
    psx_cpu_charge(50);
    EXPECT_EQ(psx_cycle_uncharged_counted(), 50u);
    EXPECT_EQ(psx_cycle_uncharged_end(&st), 1);
    EXPECT_EQ(psx_cycle_count, t0);
    EXPECT_EQ(psx_cycle_uncharged_counted(), 0u);

    ASSERT_EQ(psx_cycle_uncharged_begin(&st, 100), 1);
    psx_cpu_charge(0x4001); // past the limit at the next service attempt: thaws
    EXPECT_EQ(g_psx_guest_time_frozen, 0);
    // 0 tells the caller that the stretch thawed: the clock is not wound back and the 0x4001
    // cycles stay charged.
    EXPECT_EQ(psx_cycle_uncharged_end(&st), 0);
    EXPECT_EQ(psx_cycle_count, t0 + 0x4001);
}

TEST_F(Clock, ReplayClockOnlyDuringLockstepReplayAndOnlyOnce)
{
    EXPECT_EQ(psx_cycle_replay_begin(500), 0);
    u64 live = psx_cycle_count;
    g_ls_replay_active = 1;
    psx_cpu_charge(7); // replay without a replay clock adds nothing
    EXPECT_EQ(psx_cycle_count, live);
    ASSERT_EQ(psx_cycle_replay_begin(500), 1);
    // The refused begin must not restart the replay clock; the end returns 500 + 5, not 605.
    EXPECT_EQ(psx_cycle_replay_begin(600), 0);
    psx_cyc_charge(5);
    EXPECT_EQ(psx_cycle_replay_end(), 505u);
    EXPECT_EQ(psx_cycle_count, live);
    g_ls_replay_active = 0;
}

TEST_F(Clock, ConservativeSteppingChargesAtOnceAndLeavesTheDeadlineDue)
{
    // Services the deadline that is due after boot and moves it 0x4000 ahead, so the 0 expected
    // below can only come from conservative stepping.
    psx_cyc_charge(1);
    g_event_step_conservative = 1;
    u64 t0 = psx_cycle_count;
    psx_cyc_charge(5);
    EXPECT_EQ(psx_cycle_count, t0 + 5);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(psx_next_service_cycle, 0u);
    g_event_step_conservative = 0;
}

TEST_F(Clock, ScaleSnapshotRestore)
{
    psx_guest_cycle_scale_set(3);
    psx_cpu_charge(1);
    u32 snap[3];
    psx_guest_cycle_scale_snapshot(snap);
    EXPECT_EQ(snap[0], 21845u);
    // Moves the carry on to 43690, so that the restore has something to undo.
    psx_cpu_charge(1);
    psx_guest_cycle_scale_restore(snap);
    EXPECT_EQ(g_psx_gcs_frac, 21845u);
    psx_guest_cycle_scale_set(1);
    psx_guest_cycle_scale_restore(snap);
    EXPECT_EQ(g_psx_gcs_frac, 0u); // no carry at scale 1
}

} // namespace
