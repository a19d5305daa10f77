// The inline block-exit check against the out-of-line one: from the same state, both must
// leave the same counters, latches, registers and deliveries, whether the gate settles the
// check itself or hands it on.
#include "tests/irq/irq_fixture.h"

using IrqGateTest = IrqTest;

namespace {

// Counts handler entries within one run; it goes into the Outcome, so a delivery made by one path
// and not the other fails the case.
int s_delivered;
// Stands in as the local cycle accumulator for the last case, and is zeroed before each run so
// both paths start with it empty.
u32 s_acc;

struct GateCase {
    const char* name;
    u32 sr, cause, mask, raise; // raise: line + 1, 0 for none
    int idle, suppress, netplay, exception;
    u32* acc;
};

// The defaulted comparison covers each field, so a field added here must also be filled in the
// loop below for both runs.
struct Outcome {
    u64 diag[6];
    s32 maintenance;
    int suppress, delivered;
    u32 stat, sr, cause, last_pc;
    u64 cycles, last_cycle;
    bool operator==(const Outcome&) const = default;
};

// Removes both causes before returning: writing 0 to I_STAT acknowledges the lines, and clearing
// 0x300 drops the two software bits. Otherwise the interrupt would still be pending after the rfe
// and the next check would deliver it again.
void handler(CPUState* cpu)
{
    s_delivered++;
    psx_write_word(0x1F801070, 0);
    cpu->cop0[PSX_COP0_CAUSE] &= ~0x300u;
    guest_rfe(cpu);
}

} // namespace

TEST_F(IrqGateTest, InlineGateMatchesTheOutOfLineCheck)
{
    // In sr, bit 0 is IEc, bit 8 enables the first software interrupt and bit 10 is IM2, the
    // hardware lines. So 0x401 accepts a line, and 0x101 accepts cause 0x100.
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
            // The framework has already called SetUp, so each run tears down first; its closing
            // TearDown then matches the last SetUp.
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
            // Three checks in a row, so the second and third start from the counters and latches
            // the first one left, or from the state after a delivery.
            for (int n = 0; n < 3; n++) {
                if (slow)
                    psx_check_interrupts_at_slow(&cpu, RESUME);
                else
                    psx_check_interrupts_at(&cpu, RESUME);
            }
            Outcome& o = got[slow];
            psx_interrupt_check_path_diag(&o.diag[0], &o.diag[1], &o.diag[2], &o.diag[3], &o.diag[4], &o.diag[5]);
            o.maintenance = psx_interrupt_fast_maintenance();
            o.suppress = g_ls_suppress_record;
            o.delivered = s_delivered;
            o.stat = i_stat;
            o.sr = cpu.cop0[PSX_COP0_SR];
            o.cause = cpu.cop0[PSX_COP0_CAUSE];
            o.cycles = psx_cycle_count;
            o.last_pc = psx_last_irq_check_pc();
            o.last_cycle = psx_last_irq_check_cycle();
            // Undone only after the outcome is recorded, so these switches do not reach the next
            // run's TearDown and SetUp.
            g_psx_netplay_on = 0;
            in_exception = 0;
            g_psx_cyc_local_acc = nullptr;
            g_ls_suppress_record = 0;
        }
        EXPECT_TRUE(got[0] == got[1]) << k.name;
    }
}
