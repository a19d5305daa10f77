// The inline block-exit check against the out-of-line one: from the same state, both must
// leave the same counters, latches, registers and deliveries, whether the gate settles the
// check itself or hands it on.
#include "tests/support/irq_fixture.h"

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
            g_irq_fast.s_fast_maintenance = k.maintenance;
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
