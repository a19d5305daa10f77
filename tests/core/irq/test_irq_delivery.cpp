// Exception delivery through the interrupt check: when a line is taken, where the handler
// comes from, what EPC the handler sees, what the interrupted code gets back (also under
// the same-thread rule's mode 3), cooldowns, nesting and its gate, the netplay vblank hold
// and guest longjmps; and a run that counts vblank and root-counter interrupts
// in its own handler against what the cycle count gives.
#include <cstdlib>

#include "host/host_video_timing.h"
#include "netplay/session/netplay.h"
#include "runtime/gpu/gpu.h"
#include "tests/support/irq_fixture.h"

using IrqDeliveryTest = IrqTest;

static int s_calls;
static u32 s_seen_k0, s_seen_epc, s_seen_sr, s_seen_sentinel_word;
static u32 s_ack;

static void handler_ack_rfe(CPUState* cpu)
{
    s_calls++;
    s_seen_k0 = cpu->gpr[26];
    s_seen_epc = cpu->cop0[PSX_COP0_EPC];
    s_seen_sr = cpu->cop0[PSX_COP0_SR];
    s_seen_sentinel_word = psx_read_word(PSX_EXC_SENTINEL);
    cpu->gpr[2] = 0xDEAD; // clobbers a register the interrupted code owns
    psx_write_word(0x1F801070, ~s_ack);
    guest_rfe(cpu);
}

static void reset_seen(u32 ack)
{
    s_calls = 0;
    s_seen_k0 = s_seen_epc = s_seen_sr = s_seen_sentinel_word = 0;
    s_ack = ack;
}

TEST_F(IrqDeliveryTest, DeliversToTheDecodedVectorWithEpcAndRestores)
{
    guest_fn(HANDLER, handler_ack_rfe);
    reset_seen(1);
    cpu.gpr[2] = 0x1234;
    i_mask = 1;
    psx_irq_raise(0, 0);
    psx_check_interrupts_at(&cpu, RESUME);
    ASSERT_EQ(s_calls, 1);
    EXPECT_EQ(s_seen_k0, HANDLER) << "the LUI/ADDIU pair's register is loaded";
    EXPECT_EQ(s_seen_epc, RESUME);
    EXPECT_EQ(s_seen_sr & 0x3F, 0x04u) << "mode stack pushed";
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 0x3F, 0x01u) << "and popped";
    EXPECT_EQ(cpu.gpr[2], 0x1234u);
    EXPECT_EQ(i_stat, 0u);
    EXPECT_FALSE(in_exception);
    EXPECT_EQ(psx_compiled_irq_resume_pc(), 0u) << "the block-exit target is only for this check";
}

TEST_F(IrqDeliveryTest, BevSelectsTheRomVectorWithoutReadingRam)
{
    guest_fn(PSX_EXC_VECTOR_BEV, handler_ack_rfe);
    reset_seen(4);
    psx_write_word(0x80000080, 0);
    psx_write_word(0x80000084, 0);
    cpu.cop0[PSX_COP0_SR] = 0x00400401;
    i_mask = 4;
    psx_irq_raise(2, 0);
    psx_check_interrupts_at(&cpu, RESUME);
    EXPECT_EQ(s_calls, 1);
    EXPECT_EQ(s_seen_k0, 0u);
}

TEST_F(IrqDeliveryTest, DisabledLineWaitsUntilEnabled)
{
    guest_fn(HANDLER, handler_ack_rfe);
    reset_seen(8);
    i_mask = 8;
    psx_irq_raise(3, 0);
    cpu.cop0[PSX_COP0_SR] = 0x400; // IEc clear
    psx_check_interrupts_at(&cpu, RESUME);
    cpu.cop0[PSX_COP0_SR] = 0x001; // IM2 clear
    psx_check_interrupts_at(&cpu, RESUME);
    EXPECT_EQ(s_calls, 0);
    u64 fast_sr = 0;
    psx_interrupt_check_path_diag(nullptr, &fast_sr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(fast_sr, 2u);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    psx_check_interrupts_at(&cpu, RESUME);
    EXPECT_EQ(s_calls, 1);
}

TEST_F(IrqDeliveryTest, SoftwareInterruptIsDeliveredWithNoLinePending)
{
    guest_fn(HANDLER, [](CPUState* c) {
        s_calls++;
        c->cop0[PSX_COP0_CAUSE] &= ~0x100u;
        guest_rfe(c);
    });
    s_calls = 0;
    cpu.cop0[PSX_COP0_SR] = 0x101;
    cpu.cop0[PSX_COP0_CAUSE] = 0x100;
    psx_check_interrupts_at(&cpu, RESUME);
    EXPECT_EQ(s_calls, 1);
}

TEST_F(IrqDeliveryTest, NoResumePcGivesTheSentinelAndRestoresRegisters)
{
    guest_fn(HANDLER, handler_ack_rfe);
    reset_seen(1);
    psx_write_word(PSX_EXC_SENTINEL, 0x12345678);
    cpu.gpr[2] = 0x77;
    i_mask = 1;
    psx_irq_raise(0, 0);
    psx_check_interrupts(&cpu); // no block-exit target, not a top-level resume
    ASSERT_EQ(s_calls, 1);
    EXPECT_EQ(s_seen_epc, PSX_EXC_SENTINEL);
    EXPECT_EQ(s_seen_sentinel_word, 0u) << "a no-op is planted at the sentinel";
    EXPECT_EQ(cpu.gpr[2], 0x77u);
    EXPECT_EQ(g_irqctx_ring[(g_irqctx_seq - 1) & 0xFFF].exit_reason, (u32)PSX_EXC_END_SENTINEL);
    EXPECT_EQ(cpu.pc, 0u);
}

TEST_F(IrqDeliveryTest, HandlerEndingAtTheSentinelEndsTheException)
{
    // A handler that simply jumps to EPC (the sentinel) without RFE: reaching it ends it.
    guest_fn(HANDLER, [](CPUState* c) {
        s_calls++;
        psx_write_word(0x1F801070, 0);
        c->pc = c->cop0[PSX_COP0_EPC];
    });
    s_calls = 0;
    i_mask = 1;
    psx_irq_raise(0, 0);
    psx_check_interrupts(&cpu);
    EXPECT_EQ(s_calls, 1);
    EXPECT_FALSE(in_exception);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 0x3F, 0x01u) << "IEc was left clear, so the mode stack is popped";
}

TEST_F(IrqDeliveryTest, CooldownAfterTheHandler)
{
    struct Case {
        u32 line;
        u32 ack;
        u64 cooldown;
    } cases[] = {{3, 0, 8192}, {7, 0x80, 0}, {3, 0x8, 128}};
    for (const Case& c : cases) {
        interrupts_init();
        guest_fn(HANDLER, handler_ack_rfe);
        reset_seen(c.ack);
        i_mask = 0x88;
        psx_irq_raise(c.line, 0);
        psx_check_interrupts_at(&cpu, RESUME);
        ASSERT_EQ(s_calls, 1);
        u64 left = 0;
        psx_get_freeze_diag(nullptr, nullptr, nullptr, &left, nullptr, nullptr);
        EXPECT_EQ(left, c.cooldown) << "line " << c.line;
    }
    // The unacknowledged line is not taken again inside its cooldown.
    interrupts_init();
    reset_seen(0);
    i_mask = 8;
    psx_irq_raise(3, 0);
    psx_check_interrupts_at(&cpu, RESUME);
    psx_advance_cycles(8000);
    psx_check_interrupts_at(&cpu, RESUME);
    EXPECT_EQ(s_calls, 1);
    psx_advance_cycles(200);
    psx_check_interrupts_at(&cpu, RESUME);
    EXPECT_EQ(s_calls, 2);
}

static int s_nested_inner;
static void nesting_handler(CPUState* c)
{
    s_calls++;
    u32 line = (i_stat & i_mask & 1) ? 1 : 2;
    psx_write_word(0x1F801070, ~line);
    if (line == 1) {
        c->cop0[PSX_COP0_SR] |= 1; // re-enable inside the handler
        psx_irq_raise(1, 0);
        psx_check_interrupts_at(c, IrqTest::HANDLER + 0x40);
        s_nested_inner = s_calls;
    }
    guest_rfe(c);
}

TEST_F(IrqDeliveryTest, NestedDeliveryOnlyAtDepthOne)
{
    guest_fn(HANDLER, nesting_handler);
    s_calls = 0;
    i_mask = 3;
    psx_irq_raise(0, 0);
    psx_check_interrupts_at(&cpu, RESUME);
    EXPECT_EQ(s_nested_inner, 2) << "the inner line was delivered nested";
    EXPECT_EQ(s_calls, 2);
    EXPECT_FALSE(in_exception);
    EXPECT_EQ(exception_nest_depth, 0);
}

static int s_restores;
static void longjmp_handler(CPUState* c)
{
    s_calls++;
    if (s_restores < 2) {
        s_restores++;
        c->pc = IrqTest::HANDLER; // the guest longjmp's continuation
        g_psx_cyc_bb_defer++;     // called from inside a translated function
        psx_restore_state_escape();
    }
    psx_write_word(0x1F801070, 0);
    guest_rfe(c);
}

TEST_F(IrqDeliveryTest, GuestLongjmpInsideTheHandlerRedispatches)
{
    guest_fn(HANDLER, longjmp_handler);
    s_calls = s_restores = 0;
    i_mask = 1;
    psx_irq_raise(0, 0);
    psx_check_interrupts_at(&cpu, RESUME);
    EXPECT_EQ(s_calls, 3);
    EXPECT_EQ(g_irqctx_ring[(g_irqctx_seq - 1) & 0xFFF].longjmp_restores, 2u);
    EXPECT_FALSE(in_exception);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0) << "the abandoned functions' nesting is gone with them";
}

// Under the run loop a longjmp out of a handler ends its delivery: out of one nested in
// another, both end (each in its own frame) and the guest goes on at the restored pc from
// the top, outside any exception; the interrupted code is abandoned.
static constexpr u32 k_main = 0x80002000, k_target = 0x80003000;
static int s_after_check, s_target_in_exception, s_target_depth;
static void interrupted_main(CPUState* c)
{
    psx_irq_raise(0, 0);
    psx_check_interrupts_at(c, IrqTest::RESUME);
    s_after_check++;
    c->pc = 0;
}
static void leaving_handler(CPUState* c)
{
    s_calls++;
    const u32 line = (i_stat & i_mask & 1) ? 0 : 1;
    psx_write_word(0x1F801070, ~(1u << line));
    if (line == 0) {
        c->cop0[PSX_COP0_SR] |= 1;
        psx_irq_raise(1, 0);
        psx_check_interrupts_at(c, IrqTest::HANDLER + 0x40);
        ADD_FAILURE() << "the inner handler's longjmp must leave this one too";
    }
    c->pc = k_target;
    g_psx_cyc_bb_defer++; // called from inside a translated function
    psx_restore_state_escape();
    ADD_FAILURE() << "a longjmp inside a delivery does not come back";
}
static void longjmp_target(CPUState* c)
{
    s_target_in_exception = in_exception;
    s_target_depth = exception_nest_depth;
    c->pc = 0;
}

TEST_F(IrqDeliveryTest, LongjmpOutOfNestedHandlersEndsBothDeliveries)
{
    guest_fn(k_main, interrupted_main);
    guest_fn(HANDLER, leaving_handler);
    guest_fn(k_target, longjmp_target);
    s_calls = s_after_check = 0;
    s_target_in_exception = s_target_depth = -1;
    i_mask = 3;
    cpu.pc = k_main;
    psx_scheduler_run(&cpu);
    EXPECT_EQ(s_calls, 2);
    EXPECT_EQ(s_after_check, 0);
    EXPECT_EQ(s_target_in_exception, 0);
    EXPECT_EQ(s_target_depth, 0);
    EXPECT_EQ(g_irqctx_ring[(g_irqctx_seq - 1) & 0xFFF].longjmp_restores, 1u);
    EXPECT_EQ(g_irqctx_ring[(g_irqctx_seq - 2) & 0xFFF].longjmp_restores, 1u);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0);
}

// Lines 0, 1 and 2 raised one inside the other's handler, interrupts re-enabled in each: the
// second is delivered nested, the third (nest depth 2) is held and counted at the gate.
static int s_calls_at_third;
static void three_deep_handler(CPUState* c)
{
    s_calls++;
    const u32 pending = i_stat & i_mask;
    const u32 line = (pending & 1) ? 0 : (pending & 2) ? 1 : 2;
    psx_write_word(0x1F801070, ~(1u << line));
    if (line < 2) {
        c->cop0[PSX_COP0_SR] |= 1;
        psx_irq_raise(line + 1, 0);
        psx_check_interrupts_at(c, IrqTest::HANDLER + 0x40);
        if (line == 1)
            s_calls_at_third = s_calls;
    }
    guest_rfe(c);
}

TEST_F(IrqDeliveryTest, ThirdNestedLineIsHeldAtTheGate)
{
    guest_fn(HANDLER, three_deep_handler);
    s_calls = s_calls_at_third = 0;
    const u64 gate0 = g_irq_counters.g_nestgate_depth;
    i_mask = 7;
    psx_irq_raise(0, 0);
    psx_check_interrupts_at(&cpu, RESUME);
    EXPECT_EQ(s_calls_at_third, 2) << "line 2 was delivered at nest depth 2";
    EXPECT_EQ(g_irq_counters.g_nestgate_depth, gate0 + 1);
    EXPECT_EQ(exception_nest_depth, 0);
}

// Under netplay a vblank alone is not taken at the two game points that must not see it;
// anywhere else it is.
TEST_F(IrqDeliveryTest, NetplayHoldsAVblankAloneAtTheTwoGamePoints)
{
    guest_fn(HANDLER, handler_ack_rfe);
    reset_seen(1);
    i_mask = 1;
    psx_irq_raise(0, 0);
    g_psx_netplay_on = 1;
    psx_check_interrupts_at(&cpu, 0x8006CD54);
    psx_check_interrupts_at(&cpu, 0x800768C8);
    EXPECT_EQ(s_calls, 0);
    psx_check_interrupts_at(&cpu, RESUME);
    g_psx_netplay_on = 0;
    EXPECT_EQ(s_calls, 1);
}

// Mode 3 of the same-thread rule (netplay, the self-check): a handler that ends by RFE on
// the thread it interrupted gives the interrupted code its registers back even where it
// resumes elsewhere; one that leaves another thread current does not.
using SameThreadTest = ThreadTest;
static bool s_handler_changes_thread;
static void rfe_elsewhere_handler(CPUState* c)
{
    c->gpr[16] = 0xDEAD;
    if (s_handler_changes_thread)
        psx_write_word(ThreadTest::PROCESS, ThreadTest::tcb(1)); // left free: no switch follows
    psx_write_word(0x1F801070, ~1u);
    guest_rfe(c);
    c->pc += 8;
}

TEST_F(SameThreadTest, ModeThreeRestoresOnTheSameThreadWhereverItResumes)
{
    setenv("PSX_SAME_THREAD_RESTORE", "3", 1);
    psx_switches_reset_for_tests();
    guest_fn(HANDLER, rfe_elsewhere_handler);
    i_mask = 1;
    for (const bool other : {false, true}) {
        SCOPED_TRACE(other ? "another thread" : "same thread");
        s_handler_changes_thread = other;
        psx_write_word(PROCESS, tcb(0));
        cpu.gpr[16] = 0x1234;
        psx_advance_cycles(10000); // past the previous delivery's cooldown
        psx_irq_raise(0, 0);
        psx_check_interrupts_at(&cpu, RESUME);
        EXPECT_EQ(cpu.gpr[16], other ? 0xDEADu : 0x1234u);
        EXPECT_EQ(cpu.pc, RESUME + 8);
    }
    unsetenv("PSX_SAME_THREAD_RESTORE");
}

// A program with its own handler at 0x80000080 that counts vblank and root-counter
// interrupts while its main loop runs in 40-cycle blocks.
static u64 s_count_vblank, s_count_timer[3];
static void counting_handler(CPUState* c)
{
    u32 pending = i_stat & i_mask;
    if (pending & 1)
        s_count_vblank++;
    for (int i = 0; i < 3; i++)
        if (pending & (0x10u << i))
            s_count_timer[i]++;
    psx_write_word(0x1F801070, ~pending);
    guest_rfe(c);
}

TEST_F(IrqDeliveryTest, GuestHandlerCountsMatchTheCycleArithmetic)
{
    // The video standard is chosen as the guest does, by GP1(08h); frame and line lengths
    // are the console's, so counter 1's hblank clock must follow the switch.
    struct Case {
        const char* name;
        u32 gp1, frame, hblank;
        u64 cycles;
    } cases[] = {{"ntsc", 0x08000000, 564480, 2146, 3 * 564480ull + 1000},
        {"pal", 0x08000008, 677376, 2157, 4 * 677376ull + 17}};
    for (const Case& c : cases) {
        psx_cycles_reset_for_boot();
        timers_init();
        interrupts_init();
        gpu_write_gp1(c.gp1);
        guest_fn(HANDLER, counting_handler);
        s_count_vblank = s_count_timer[0] = s_count_timer[1] = s_count_timer[2] = 0;
        i_mask = 0x71;
        timers_write(0x1F801108, 5000); // counter 0: dot clock, target 5000, repeat
        timers_write(0x1F801104, 0x158);
        timers_write(0x1F801118, 100); // counter 1: hblank clock, target 100 lines
        timers_write(0x1F801114, 0x158);
        timers_write(0x1F801124, 0x260); // counter 2: system clock / 8, wrap irq, repeat
        for (u64 t = 0; t < c.cycles; t += 40) {
            psx_cyc_charge(40);
            psx_check_interrupts_at(&cpu, RESUME);
        }
        SCOPED_TRACE(c.name);
        u64 run = (c.cycles + 39) / 40 * 40;
        EXPECT_EQ(s_count_vblank, run / c.frame);
        EXPECT_EQ(s_count_timer[0], run / 5 / 5000);
        EXPECT_EQ(s_count_timer[1], run / c.hblank / 100);
        EXPECT_EQ(s_count_timer[2], run / 8 / 65536);
        EXPECT_EQ(g_timer_irq_fired[0] > 0, true);
    }
}

TEST_F(IrqDeliveryTest, DeliveryNeededClassification)
{
    EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 0);
    i_mask = 1;
    psx_irq_raise(0, 0);
    EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 1);
    cpu.cop0[PSX_COP0_SR] = 0x400;
    EXPECT_EQ(psx_interrupt_delivery_needed(&cpu), 0);
    u64 need = 0, none = 0, sr = 0;
    psx_interrupt_delivery_diag(nullptr, &need, &none, &sr, nullptr, nullptr);
    EXPECT_EQ(need, 1u);
    EXPECT_EQ(none, 1u);
    EXPECT_EQ(sr, 1u);
}

TEST_F(IrqDeliveryTest, SnapshotSafeResumePoints)
{
    EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(RESUME), 1);
    psx_snapshot_host_call_begin();
    EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(RESUME), 0);
    psx_snapshot_host_call_end();
    psx_snapshot_host_call_end();
    EXPECT_EQ(psx_snapshot_host_call_depth(), 0);
    g_dirty_safe_resume_pc = RESUME;
    g_cosim_dirty_pump_site = 5;
    EXPECT_EQ(psx_irq_resume_context_snapshot_safe(), 0);
    g_cosim_dirty_pump_site = 4;
    EXPECT_EQ(psx_irq_resume_context_snapshot_safe(), 1);
    EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(RESUME + 4), 0);
    g_cosim_dirty_pump_site = 0;
    g_dirty_safe_resume_pc = 0;
    EXPECT_NE(interrupts_cosim_hash(1), interrupts_cosim_hash(2));
}
