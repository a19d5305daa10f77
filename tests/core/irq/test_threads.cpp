// Guest threads under the deterministic TCB scheduler, the run loop's escapes, system
// calls and the unknown-dispatch fallback with its trampoline forms.
#include "tests/support/irq_fixture.h"

using SchedulerTest = ThreadTest;

// Thread A up to its switch: s0, sp and ra get recognizable values before ChangeThread stores them
// in TCB 0, where thread_a_after finds them again.
static void thread_a_main(CPUState* c)
{
    trace('a');
    c->gpr[16] = 0xA0A0;
    c->gpr[29] = 0x801FFF00;
    c->gpr[31] = 0x80010100; // continues here after ChangeThread
    guest_change_thread(c, ThreadTest::tcb(1));
    trace('!'); // never: the HLE switch abandons this frame
}
static void thread_a_after(CPUState* c)
{
    trace('A');
    EXPECT_EQ(c->gpr[16], 0xA0A0u) << "A's registers come back from its TCB";
    EXPECT_EQ(c->gpr[29], 0x801FFF00u);
    c->pc = 0;
}
static void thread_b(CPUState* c)
{
    trace('b');
    EXPECT_EQ(c->gpr[29], 0x801F0000u);
    // The pop moves the low six bits of SR down by two, so a saved 0x0C becomes 0x03: interrupts
    // on, user mode.
    EXPECT_EQ(c->cop0[PSX_COP0_SR] & 0x3F, 0x03u) << "SR popped from the TCB";
    c->pc = 0; // B's code returns to the top: the run loop switches back to A
}

TEST_F(SchedulerTest, ChangeThreadSwitchesThroughTheRunLoopAndBack)
{
    two_threads(thread_a_main, thread_b);
    guest_fn(0x80010100, thread_a_after);
    psx_scheduler_run(&cpu);
    EXPECT_STREQ(g_trace, "abA");
    EXPECT_EQ(psx_sched_current_tcb(&cpu), tcb(0));
    EXPECT_EQ(psx_read_word(tcb(0) + 0x88), 0x80010100u) << "A was saved with ra as its resume pc";
    EXPECT_EQ(g_sched_escape.code, (u32)PSX_SCHED_FINISHED);
    EXPECT_FALSE(g_in_scheduler_run);
}

TEST_F(SchedulerTest, ChangeThreadToSelfOrToAFreeThread)
{
    cpu.pc = 0x80010000;
    cpu.gpr[31] = 0x80010008;
    // A return of 0 means that the caller simply goes on; a return of 1, as below, means that
    // registers and pc were loaded from a TCB.
    EXPECT_EQ(guest_change_thread(&cpu, tcb(0)), 0);
    EXPECT_EQ(cpu.pc, 0u) << "continue with the next instruction";
    // In a TCB general register n lies at 0x08 + 4 * n and the resume pc follows them at 0x88.
    // Register 17 is thus at 0x4C.
    psx_write_word(tcb(0) + 0x88, 0x80012340);
    psx_write_word(tcb(0) + 0x08 + 4 * 17, 0x5151);
    EXPECT_EQ(guest_change_thread(&cpu, tcb(2)), 1) << "status 0x1000: the caller's saved context";
    EXPECT_EQ(cpu.pc, 0x80012340u);
    EXPECT_EQ(cpu.gpr[17], 0x5151u);
}

TEST_F(SchedulerTest, TcbValidity)
{
    EXPECT_TRUE(psx_tcb_valid(&cpu, tcb(3)));
    EXPECT_FALSE(psx_tcb_valid(&cpu, tcb(1) + 64));
    EXPECT_FALSE(psx_tcb_valid(&cpu, tcb(4)));
    // One whole entry before the table: the distance is a multiple of the entry size, so a check
    // of alignment alone would accept it.
    EXPECT_FALSE(psx_tcb_valid(&cpu, TABLE - PSX_TCB_SIZE));
    // The table's extent is taken from guest memory, so with a size of 0 even the first entry is
    // refused, and its state reads as 0.
    psx_write_word(PSX_KERNEL_TCB_TABLE_SIZE, 0);
    EXPECT_FALSE(psx_tcb_valid(&cpu, tcb(0)));
    EXPECT_EQ(psx_tcb_state(&cpu, tcb(0)), 0u);
}

TEST_F(SchedulerTest, CriticalSections)
{
    // a0 selects the call: 1 enters a critical section by clearing SR bit 0 and returns in v0
    // whether it was set, so a second entry gives 0. Call 2 leaves the section and sets bits 0 and
    // 10, giving 0x401 even from 0.
    cpu.gpr[4] = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    EXPECT_EQ(psx_syscall(&cpu), 0);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x400u);
    EXPECT_EQ(cpu.gpr[2], 1u);
    EXPECT_EQ(psx_syscall(&cpu), 0);
    EXPECT_EQ(cpu.gpr[2], 0u);
    cpu.gpr[4] = 2;
    cpu.cop0[PSX_COP0_SR] = 0;
    EXPECT_EQ(psx_syscall(&cpu), 0);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR], 0x401u);
}

static u32 s_syscall_cause;
TEST_F(SchedulerTest, OtherSystemCallsReachTheGuestHandler)
{
    guest_fn(HANDLER, [](CPUState* c) {
        s_syscall_cause = c->cop0[PSX_COP0_CAUSE];
        c->pc = 0;
    });
    cpu.gpr[4] = 9;
    cpu.pc = 0xBFC01234;
    psx_write_word(0x80000080, 0x3C1A8000); // the vector is read as a word, not decoded here
    guest_fn(PSX_EXC_VECTOR, [](CPUState* c) {
        s_syscall_cause = c->cop0[PSX_COP0_CAUSE];
        c->pc = 0;
    });
    EXPECT_EQ(psx_syscall(&cpu), 1);
    EXPECT_EQ(s_syscall_cause & 0x7C, 0x20u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], 0xBFC01234u);
    // Exception entry pushes the low SR bits up by two, 0x01 to 0x04; the handler here does no
    // RFE, so the pushed state is still visible.
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 0x3F, 0x04u);
}

TEST_F(SchedulerTest, FatalStopsNameTheirCause)
{
    // EXPECT_DEATH runs its statement in a child process, so a fatal stop there leaves this
    // process and its guest state as they were. The zero word written to the vector is what makes
    // the system call count as unhandled.
    cpu.gpr[4] = 0;
    cpu.pc = 0x80011110;
    psx_write_word(0x80000080, 0);
    EXPECT_DEATH(psx_syscall(&cpu), "SYSCALL 0 with no handler @ PC=0x80011110");
    EXPECT_DEATH(psx_scheduler_resume_at(PSX_EXC_SENTINEL), "non-dispatchable resume PC 0x80000048");
    EXPECT_DEATH(psx_scheduler_resume_at(0), "non-dispatchable resume PC 0x00000000");
    EXPECT_DEATH(psx_break(&cpu, 0x12, 0x80010000), "BREAK @ PC=0x80010000, code=0x00012");
    EXPECT_DEATH(psx_save_context_to_tcb(&cpu, tcb(0), PSX_EXC_SENTINEL), "save_context_to_tcb");
}

TEST_F(SchedulerTest, LobbyRequestAndResumeEscapes)
{
    psx_request_return_to_lobby();
    EXPECT_TRUE(psx_return_to_lobby_requested()) << "outside the run loop only the flag is set";
    psx_clear_return_to_lobby();

    static int s_passes;
    s_passes = 0;
    guest_fn(0x80010000, [](CPUState*) {
        // On pass 1 the resume call must not return: falling through would request the lobby at
        // once and end the run with one pass instead of two.
        if (++s_passes == 1)
            psx_scheduler_resume_at(0x80010000); // a restore: abandon everything, restart here
        psx_request_return_to_lobby();
    });
    psx_write_word(PSX_KERNEL_TCB_TABLE, 0); // no valid TCB: the loop dispatches the pc
    cpu.pc = 0x80010000;
    psx_scheduler_run(&cpu);
    EXPECT_EQ(s_passes, 2);
    EXPECT_EQ(g_sched_escape.code, (u32)PSX_SCHED_LOBBY);
    EXPECT_TRUE(psx_scheduler_top_level_resume_active());
    EXPECT_FALSE(g_in_scheduler_run);
    // Both flags outlive the run, so they are cleared here to keep them from later tests in the
    // process.
    psx_clear_return_to_lobby();
    psx_scheduler_top_level_resume_clear();
}

struct TrampolineCase {
    const char* name;
    // Shorter cases are filled up with zero words, which are NOPs. All seven are written each
    // time, so no instruction of the previous case remains.
    u32 words[7];
    u32 expect;
};

TEST_F(SchedulerTest, UnknownTargetsResolveTrampolines)
{
    const u32 A = 0x80030000;
    // v0 = 0x80040000 + 4*t1 jump table; entries at 0x80040000 + 4k.
    for (u32 k = 0; k < 8; k++)
        psx_write_word(0x80040000 + 4 * k, 0x80050000 + 0x100 * k);
    cpu.gpr[9] = 2;      // t1: table index
    cpu.gpr[8] = 0x8005; // t0 for JR t0
    // ADDIU sign-extends its immediate and ORI does not: 0x80040000 with 0xFF00 gives 0x8003FF00
    // or 0x8004FF00. In the table cases t1 = 2 adds 8 bytes, so lw 8 reads entry 4 (0x80050400)
    // and lw 0 reads entry 2 (0x80050200).
    const TrampolineCase cases[] = {
        {"jr t0", {0x01000008}, 0x8005},
        {"j", {0x08000000 | (0x00060010 >> 2)}, 0x80060010},
        {"addiu/jr", {0x2408FFF0, 0x01000008, 0}, 0xFFFFFFF0},
        {"lui/addiu/jr", {0x3C028004, 0x2442FF00, 0x00400008}, 0x8003FF00},
        {"lui/ori/jr", {0x3C028004, 0x3442FF00, 0x00400008}, 0x8004FF00},
        // lui v0; addiu v0; sll t2,t1,2; addu v0,v0,t2; lw v0,8(v0); jr v0
        {"table lw 8", {0x3C028004, 0x24420000, 0x00095080, 0x004A1021, 0x8C420008, 0x00400008}, 0x80050400},
        {"table lw 0, nop before jr", {0x3C028004, 0x24420000, 0x00095080, 0x004A1021, 0x8C420000, 0, 0x00400008},
         0x80050200},
    };
    for (const TrampolineCase& c : cases) {
        for (int i = 0; i < 7; i++)
            psx_write_word(A + 4 * i, c.words[i]);
        cpu.pc = 0x1234;
        psx_unknown_dispatch(&cpu, A, A & 0x1FFFFFFF);
        EXPECT_EQ(cpu.pc, c.expect) << c.name;
    }
    psx_write_word(A, 0x2408FFF0);
    psx_write_word(A + 4, 0x01000008);
    psx_write_word(A + 8, 0x240B0007); // addiu t3, zero, 7 in the delay slot
    psx_unknown_dispatch(&cpu, A, A & 0x1FFFFFFF);
    EXPECT_EQ(cpu.gpr[11], 7u);

    psx_unknown_dispatch(&cpu, 0, 0);
    EXPECT_EQ(cpu.pc, 0u);
    for (int i = 0; i < 4; i++)
        psx_write_word(A + 4 * i, 0);
    EXPECT_DEATH(psx_unknown_dispatch(&cpu, A, A & 0x1FFFFFFF), "FAIL-FAST unknown dispatch: addr=0x80030000");
    EXPECT_DEATH(psx_unknown_dispatch(&cpu, A + 2, (A + 2) & 0x1FFFFFFF), "misaligned target 0x80030002");
}

static void change_thread_in_handler(CPUState* c)
{
    trace_reset();
    trace('h');
    psx_write_word(0x1F801070, 0);
    guest_change_thread(c, ThreadTest::tcb(1)); // ends the exception with the current thread's context
    trace('!');
}

TEST_F(SchedulerTest, ChangeThreadInsideAHandlerEndsTheException)
{
    guest_fn(HANDLER, change_thread_in_handler);
    make_thread(1, 0x80020000, 0x801F0000);
    psx_write_word(tcb(0) + 0x88, RESUME);
    psx_write_word(tcb(0) + 0x08 + 4 * 2, 0xAAAA);
    i_mask = 1;
    psx_irq_raise(0, 0);
    cpu.gpr[2] = 0xBBBB;
    psx_check_interrupts_at(&cpu, RESUME);
    EXPECT_STREQ(g_trace, "h");
    EXPECT_FALSE(in_exception);
    EXPECT_EQ(psx_sched_current_tcb(&cpu), tcb(0)) << "no switch inside an exception";
    EXPECT_EQ(g_irqctx_ring[(g_irqctx_seq - 1) & 0xFFF].exit_reason, (u32)PSX_EXC_END_CHANGE_THREAD);
}

// Acts as a kernel that schedules in its interrupt handler: it changes the current TCB and leaves
// with RFE, without calling ChangeThread.
static void switching_handler(CPUState* c)
{
    trace('h');
    psx_write_word(0x1F801070, 0);
    psx_sched_set_current_tcb(c, ThreadTest::tcb(1)); // the kernel picked another thread
    guest_rfe(c);
}
static void thread_a_loop(CPUState* c)
{
    trace('a');
    psx_cyc_charge(10);
    psx_check_interrupts_at(c, 0x80010000); // taken here, inside a dispatch: the switch waits
    trace('1');
    // The handler chose TCB 1, yet A is current again here: the choice is held back while this
    // dispatch's host frame is still running.
    EXPECT_EQ(psx_sched_current_tcb(c), ThreadTest::tcb(0));
    psx_check_interrupts_at(c, 0x80010004); // the next block exit completes it
    trace('!');
}

TEST_F(SchedulerTest, HandlerThatPicksAnotherThreadSwitchesAtTheNextCheck)
{
    two_threads(thread_a_loop, thread_b);
    guest_fn(HANDLER, switching_handler);
    i_mask = 1;
    psx_irq_raise(0, 0);
    psx_scheduler_run(&cpu);
    // B's pc of 0 does not lead back to A this time: the run ends with TCB 1 current.
    EXPECT_STREQ(g_trace, "ah1b");
    EXPECT_EQ(psx_read_word(tcb(0) + 0x88), 0x80010004u) << "A resumes where the switch was completed";
    EXPECT_EQ(psx_sched_current_tcb(&cpu), tcb(1));
}
