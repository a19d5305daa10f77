// Guest threads on host fibers: ChangeThread switches fibers and returns when switched
// back, a finished thread hands control to the thread that started it, and an exception
// escape asked for on another fiber is taken by the fiber that owns the exception.
// The scheduler mode is chosen once per process, so these run in a binary of their own.
#include <cstdlib>

#include "tests/support/irq_fixture.h"

static const int s_env = [] {
    setenv("PSX_HLE_SCHEDULER", "0", 1);
    setenv("PSX_FIBER_STACK_KB", "64", 1);
    return 0;
}();

using FiberThreadTest = ThreadTest;

static void fiber_a(CPUState* c)
{
    trace('a');
    c->gpr[16] = 0xA1;
    c->gpr[31] = 0x80010100;
    EXPECT_EQ(guest_change_thread(c, ThreadTest::tcb(1)), 0);
    trace('A');
    EXPECT_EQ(c->gpr[16], 0xA1u) << "A's context is back";
    EXPECT_EQ(psx_sched_current_tcb(c), ThreadTest::tcb(0));
    c->gpr[31] = 0x80010200;
    EXPECT_EQ(guest_change_thread(c, ThreadTest::tcb(1)), 0);
    trace('Z');
    c->pc = 0;
}

static void fiber_b(CPUState* c)
{
    trace('b');
    c->gpr[16] = 0xB1;
    c->gpr[31] = 0x80020100;
    EXPECT_EQ(guest_change_thread(c, ThreadTest::tcb(0)), 0);
    trace('B');
    EXPECT_EQ(c->gpr[16], 0xB1u);
    c->pc = 0; // B's function returns: its fiber goes back to the one that started it
}

TEST_F(FiberThreadTest, ChangeThreadSwitchesFibersAndReturns)
{
    EXPECT_EQ(psx_hle_scheduler_enabled(), 0);
    EXPECT_EQ(psx_fiber_stack_bytes(), 256u * 1024) << "values below 257 KiB become 256";
    two_threads(fiber_a, fiber_b);
    psx_scheduler_run(&cpu);
    EXPECT_STREQ(g_trace, "abABZ");
    EXPECT_EQ(psx_sched_current_tcb(&cpu), tcb(0));
}

// A leaves B switched out on its fiber for good: B never finishes.
static void fiber_a_leaves_b(CPUState* c)
{
    trace('x');
    c->gpr[31] = 0x80010100;
    EXPECT_EQ(guest_change_thread(c, ThreadTest::tcb(1)), 0);
    trace('X');
    c->pc = 0;
}

static void fiber_b_returns_to_a(CPUState* c)
{
    trace('y');
    c->gpr[31] = 0x80020100;
    EXPECT_EQ(guest_change_thread(c, ThreadTest::tcb(0)), 0);
    trace('Y'); // only if B's old fiber is resumed
    c->pc = 0;
}

// A machine reset (the next boot of the process) forgets the threads' fibers: B of the new
// boot starts from its TCB, not where the old boot's B was switched out.
TEST_F(FiberThreadTest, AResetForgetsTheFibersOfTheBootBefore)
{
    two_threads(fiber_a_leaves_b, fiber_b_returns_to_a);
    psx_scheduler_run(&cpu);
    EXPECT_STREQ(g_trace, "xyX");
    TearDown();
    SetUp();
    two_threads(fiber_a, fiber_b);
    psx_scheduler_run(&cpu);
    EXPECT_STREQ(g_trace, "abABZ");
}

static void fiber_b_handler_escape(CPUState* c)
{
    trace('b');
    // Still inside the exception (this thread was started from the handler): ending it
    // from here must hand the escape to the fiber that took it.
    c->pc = 0;
    psx_exception_longjmp();
}

TEST_F(FiberThreadTest, ExceptionEscapeFromAnotherFiberLandsOnTheOwner)
{
    trace_reset();
    guest_fn(0x80020000, fiber_b_handler_escape);
    make_thread(1, 0x80020000, 0x801F0000);
    guest_fn(HANDLER, [](CPUState* c) {
        trace('h');
        psx_write_word(0x1F801070, 0);
        // A handler that switches threads directly on fibers (the in-exception ChangeThread
        // is refused, so drive the fiber switch the way a nested thread start would).
        u32 saved = in_exception;
        in_exception = 0;
        c->gpr[31] = 0x80010300;
        guest_change_thread(c, ThreadTest::tcb(1));
        in_exception = (u8)saved;
        trace('!');
    });
    i_mask = 1;
    psx_irq_raise(0, 0);
    psx_check_interrupts_at(&cpu, RESUME);
    EXPECT_STREQ(g_trace, "hb");
    EXPECT_FALSE(in_exception);
    EXPECT_EQ(g_pending_exception_longjmp, 0);
}
