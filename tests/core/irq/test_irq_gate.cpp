// The inline block-exit check against the out-of-line one: from the same state, both must
// leave the same counters, latches, registers and deliveries, whether the gate settles the
// check itself or hands it on.
#include "tests/support/irq_fixture.h"

#include "runtime/core/irq/psx_irq_quick.h"

using IrqGateTest = IrqTest;

namespace {

int s_delivered;
u32 s_acc;

struct GateCase {
    const char* name;
    u32 sr, cause, mask, raise; // raise: line + 1, 0 for none
    int idle, suppress, netplay, exception;
    u32* acc;
};

struct Outcome {
    u64 diag[6];
    s32 maintenance;
    int suppress, delivered, present_flush_done;
    u32 stat, sr, cause, last_pc;
    u64 cycles, last_cycle;
    bool operator==(const Outcome&) const = default;
};

void handler(CPUState* cpu)
{
    s_delivered++;
    psx_write_word(0x1F801070, 0);
    cpu->cop0[PSX_COP0_CAUSE] &= ~0x300u;
    guest_rfe(cpu);
}

Outcome observe(const CPUState& cpu)
{
    Outcome o;
    psx_interrupt_check_path_diag(&o.diag[0], &o.diag[1], &o.diag[2], &o.diag[3], &o.diag[4], &o.diag[5]);
    o.maintenance = psx_interrupt_fast_maintenance();
    o.suppress = g_ls_suppress_record;
    o.delivered = s_delivered;
    o.present_flush_done = g_irq_fast.s_present_flush_done;
    o.stat = i_stat;
    o.sr = cpu.cop0[PSX_COP0_SR];
    o.cause = cpu.cop0[PSX_COP0_CAUSE];
    o.cycles = psx_cycle_count;
    o.last_pc = psx_last_irq_check_pc();
    o.last_cycle = psx_last_irq_check_cycle();
    return o;
}

} // namespace

TEST_F(IrqGateTest, InlineGateMatchesTheOutOfLineCheck)
{
    const GateCase cases[] = {
        {"nothing pending", 0x401, 0, 0, 0, 0, 0, 0, 0, nullptr},
        {"line pending, IEc clear", 0x400, 0, 1, 1, 0, 0, 0, 0, nullptr},
        {"line pending, IM2 clear", 0x001, 0, 1, 1, 0, 0, 0, 0, nullptr},
        {"line pending and enabled", 0x401, 0, 1, 1, 0, 0, 0, 0, nullptr},
        {"software interrupt enabled", 0x101, 0x100, 0, 0, 0, 0, 0, 0, nullptr},
        {"software interrupt masked", 0x001, 0x100, 0, 0, 0, 0, 0, 0, nullptr},
        {"software bit with a disabled line", 0x500, 0x100, 1, 1, 0, 0, 0, 0, nullptr},
        {"idle detector on", 0x401, 0, 0, 0, 1, 0, 0, 0, nullptr},
        {"idle detector on, line disabled", 0x400, 0, 1, 1, 1, 0, 0, 0, nullptr},
        {"lockstep record suppressed", 0x401, 0, 0, 0, 0, 2, 0, 0, nullptr},
        {"netplay", 0x401, 0, 0, 0, 0, 0, 1, 0, nullptr},
        {"netplay, line disabled", 0x400, 0, 1, 1, 0, 0, 1, 0, nullptr},
        {"inside an exception", 0x401, 0, 0, 0, 0, 0, 0, 1, nullptr},
        {"empty accumulator", 0x401, 0, 0, 0, 0, 0, 0, 0, &s_acc},
    };
    for (const GateCase& k : cases) {
        Outcome got[2];
        for (int slow = 0; slow < 2; slow++) {
            TearDown();
            SetUp();
            guest_fn(HANDLER, handler);
            s_delivered = 0;
            s_acc = 0;
            cpu.cop0[PSX_COP0_SR] = k.sr;
            cpu.cop0[PSX_COP0_CAUSE] = k.cause;
            i_mask = k.mask;
            if (k.raise)
                psx_irq_raise(k.raise - 1, 0);
            g_idle_skip_enabled = k.idle;
            g_ls_suppress_record = k.suppress;
            g_psx_netplay_on = k.netplay;
            in_exception = u8(k.exception);
            g_psx_cyc_local_acc = k.acc;
            for (int n = 0; n < 3; n++) {
                if (slow)
                    psx_check_interrupts_at_slow(&cpu, RESUME);
                else
                    psx_check_interrupts_at(&cpu, RESUME);
            }
            got[slow] = observe(cpu);
            g_psx_netplay_on = 0;
            in_exception = 0;
            g_psx_cyc_local_acc = nullptr;
            g_ls_suppress_record = 0;
        }
        EXPECT_TRUE(got[0] == got[1]) << k.name;
    }
}

// A translation repeats the check on the path the last one settled on while nothing has
// called out or written SR or CAUSE: the same counters and outcome as the full gate each
// time, the full gate again when the batch is not empty, and a call out reported at the
// host polls.
TEST_F(IrqGateTest, RepeatedCheckMatchesTheFullGate)
{
    struct RepeatCase {
        const char* name;
        u32 sr, mask, raise, batch;
        s32 maintenance; // fast checks before the first
        int path;        // the first check's settlement
    } cases[] = {
        {"nothing pending", 0x401, 0, 0, 0, 0, PSX_IRQ_GATE_NONE},
        {"line pending, IEc clear", 0x400, 1, 1, 0, 0, PSX_IRQ_GATE_SR},
        {"line pending, IM2 clear", 0x001, 1, 1, 0, 0, PSX_IRQ_GATE_SR},
        {"batch left before the repeats", 0x401, 0, 0, 3, 0, PSX_IRQ_GATE_NONE},
        {"host polls during the repeats", 0x401, 0, 0, 0, PSX_IRQ_HOST_POLL_PERIOD - 2, PSX_IRQ_GATE_NONE},
    };
    for (const RepeatCase& k : cases) {
        Outcome got[2];
        int paths[2][3];
        for (int again = 0; again < 2; again++) {
            TearDown();
            SetUp();
            guest_fn(HANDLER, handler);
            s_delivered = 0;
            cpu.cop0[PSX_COP0_SR] = k.sr;
            i_mask = k.mask;
            if (k.raise)
                psx_irq_raise(k.raise - 1, 0);
            psx_irq_fast_maintenance_set(g_irq_fast, k.maintenance);
            paths[again][0] = psx_check_interrupts_at_r(&cpu, RESUME);
            g_psx_cyc_batch = k.batch;
            for (int n = 1; n < 3; n++) {
                const int last = paths[again][n - 1];
                paths[again][n] = again && last != PSX_IRQ_GATE_OUT ? psx_check_interrupts_again(&cpu, RESUME, last)
                                                                    : psx_check_interrupts_at_r(&cpu, RESUME);
            }
            got[again] = observe(cpu);
        }
        EXPECT_EQ(paths[0][0], k.path) << k.name;
        for (int n = 0; n < 3; n++)
            EXPECT_EQ(paths[1][n], paths[0][n]) << k.name << " check " << n;
        EXPECT_TRUE(got[0] == got[1]) << k.name;
    }
}

// The fast checks poll the host on every multiple of the period of their count, whichever
// form makes them (the gate, its repeat, the interpreter's bulk count, the out-of-line
// check): from any count the poll falls on the check that reaches the next multiple, the
// look-ahead names the same check, and the count reads back as every check moved it.
TEST_F(IrqGateTest, HostPollsFallOnEveryMultipleOfThePeriod)
{
    constexpr u32 P = PSX_IRQ_HOST_POLL_PERIOD;
    const struct PollCase {
        const char* name;
        s32 start;
        u32 to_poll; // checks up to and including the one that polls
    } cases[] = {
        {"from zero", 0, P},
        {"one in", 1, P - 1},
        {"two short", s32(P - 2), 2},
        {"one short", s32(P - 1), 1},
        {"on a multiple", s32(P), P},
        {"periods in", s32(3 * P - 5), 5},
        {"wrapping past the top", -3, 3},
    };
    for (const PollCase& k : cases) {
        for (int form = 0; form < 4; form++) { // the gate, its repeat, bulk then the gate, out of line
            TearDown();
            SetUp();
            cpu.cop0[PSX_COP0_SR] = 0x401; // nothing pending: the fast path for none
            psx_irq_fast_maintenance_set(g_irq_fast, k.start);
            ASSERT_EQ(psx_interrupt_fast_maintenance(), k.start) << k.name;
            EXPECT_TRUE(psx_irq_quick_polls_after_inl(k.to_poll - 1)) << k.name;
            if (k.to_poll > 1)
                EXPECT_FALSE(psx_irq_quick_polls_after_inl(k.to_poll - 2)) << k.name;
            u32 left = k.to_poll;
            if (form == 2 && left > 1) {
                psx_irq_quick_effects_n_inl(0, left - 1);
                left = 1;
            }
            for (u32 n = 1; n <= left; n++) {
                if (form == 3) { // no outcome to read: the count below shows where the period ended
                    psx_check_interrupts_at_slow(&cpu, RESUME);
                    continue;
                }
                const bool polled = form == 1 ? !psx_check_interrupts_again_fast(&cpu, RESUME, PSX_IRQ_FAST_NONE)
                                              : psx_check_interrupts_at_r(&cpu, RESUME) == PSX_IRQ_GATE_OUT;
                ASSERT_EQ(polled, n == left) << k.name << " form " << form << " check " << n;
            }
            EXPECT_EQ(u32(psx_interrupt_fast_maintenance()), u32(k.start) + k.to_poll) << k.name << " form " << form;
            EXPECT_EQ(psx_check_interrupts_at_r(&cpu, RESUME), PSX_IRQ_GATE_NONE) << k.name << " form " << form;
            EXPECT_EQ(u32(psx_interrupt_fast_maintenance()), u32(k.start) + k.to_poll + 1) << k.name << " form " << form;
            u64 fast_none = 0;
            psx_interrupt_check_path_diag(nullptr, nullptr, &fast_none, nullptr, nullptr, nullptr);
            EXPECT_EQ(fast_none, u64(k.to_poll) + 1) << k.name << " form " << form;
        }
        // A bulk count that reaches the poll's check (no caller makes one; the count must
        // still read right) leaves the next poll a whole period on.
        TearDown();
        SetUp();
        psx_irq_fast_maintenance_set(g_irq_fast, k.start);
        psx_irq_quick_effects_n_inl(0, k.to_poll);
        EXPECT_EQ(u32(psx_interrupt_fast_maintenance()), u32(k.start) + k.to_poll) << k.name << " bulk";
        EXPECT_TRUE(psx_irq_quick_polls_after_inl(P - 1)) << k.name << " bulk";
        EXPECT_FALSE(psx_irq_quick_polls_after_inl(P - 2)) << k.name << " bulk";
        cpu.cop0[PSX_COP0_SR] = 0x401;
        for (u32 n = 1; n <= P; n++)
            ASSERT_EQ(psx_check_interrupts_at_r(&cpu, RESUME) == PSX_IRQ_GATE_OUT, n == P) << k.name << " bulk, check " << n;
    }
}
