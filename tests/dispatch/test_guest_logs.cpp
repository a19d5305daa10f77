// What a guest sees of its translation's shape, logged and compared: each program run through
// its default translation and through the one whose block starts and exits are all whole (the
// precise-slice switch read at every block start, no loop's back edge past the start's steps,
// no loop's passes held: recomp --full-block-starts, the _ref tables), with slicing off, on
// with a margin that slices the blocks near every device event (PSX_PRECISE_MARGIN), and on
// at every block (PSX_PRECISE_ALWAYS, for the programs but workload). The log holds every
// interrupt delivery (guest cycle, EPC, I_STAT, I_MASK), every host poll (the checks made so
// far, the cycle), the determinism digest of the machine at every vblank, the interrupt-check
// path counters, the slices and the output and status; the two logs are identical.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <sstream>
#include <string>

#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/core/irq/psx_irq_internal.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/precise_slice.h"
#include "runtime/gpu/gpu.h"
#include "runtime/snapshot/netplay_snap.h"
#include "runtime/snapshot/savestate.h"
#include "tests/support/guest_runner.h"

#define GUEST_BOTH(name)                                                                                           \
    GUEST_TRANSLATION(name)                                                                                        \
    GUEST_TRANSLATION(name##_ref)
GUEST_BOTH(workload)
GUEST_BOTH(arith)
GUEST_BOTH(hello)
GUEST_BOTH(irqcount)
GUEST_BOTH(irqloop)
GUEST_BOTH(spinwait)
GUEST_BOTH(gpu_vblank)
#undef GUEST_BOTH

namespace {

std::string* s_log;     // the run being logged, or none
CPUState* s_cpu;

void note(const char* f, ...) __attribute__((format(printf, 1, 2)));
void note(const char* f, ...)
{
    char line[160];
    va_list ap;
    va_start(ap, f);
    vsnprintf(line, sizeof line, f, ap);
    va_end(ap);
    *s_log += line;
    *s_log += '\n';
}

void on_vblank()
{
    if (s_log)
        note("vblank cycle %" PRIu64 " digest %08X", psx_cycle_count, netplay_core_digest(s_cpu));
}

} // namespace

// Every host poll of the interrupt check ends in the rewind poll (host_polls).
extern "C" void __real__Z15psx_rewind_pollP8CPUStatej(CPUState* cpu, u32 hint);
extern "C" void __wrap__Z15psx_rewind_pollP8CPUStatej(CPUState* cpu, u32 hint)
{
    if (s_log)
        note("poll checks %" PRIu64 " cycle %" PRIu64 " hint %08X", g_irq_fast.s_irq_path_entry, psx_cycle_count,
             hint);
    __real__Z15psx_rewind_pollP8CPUStatej(cpu, hint);
}

namespace {

struct Program {
    const char* name;
    const PsxGameTables* tables;
    const PsxGameTables* ref; // the same with the switch read at every block start
    u32 iterations;           // irqcount's spin count at 0x80000F00 (0: none)
};

#define P(n, it) {#n, &guest_##n::k_psx_game_tables, &guest_##n##_ref::k_psx_game_tables, it}
const Program k_programs[] = {
    P(workload, 0), P(arith, 0), P(hello, 0), P(irqcount, 400000), P(irqloop, 0), P(spinwait, 0), P(gpu_vblank, 0),
};
#undef P

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

enum Slicing { OFF, NEAR, ALWAYS };
const char* const k_slicing_names[] = {"not slicing", "slicing near events", "slicing every block"};

class GuestLogs : public DispatchTest, public ::testing::WithParamInterface<Program> {
protected:
    std::string logged(const PsxGameTables* tables, Slicing slicing)
    {
        const Program& p = GetParam();
        if (slicing == ALWAYS)
            setenv("PSX_PRECISE_ALWAYS", "1", 1);
        if (slicing == NEAR)
            setenv("PSX_PRECISE_MARGIN", "3000", 1);
        psx_switches_reset_for_tests();
        TearDown();
        SetUp();
        run = GuestRun{};
        psx_precise_slice_reset_for_tests();
        g_psx_precise_slice = slicing != OFF;
        if (p.iterations)
            write_ram_word(0xF00, p.iterations);
        // The interpreter pumps interrupts by its instruction count, which no reset clears:
        // every run starts its count afresh.
        g_dirty_ram_last_pump_insns = g_dirty_ram_insns_run;
        std::string log;
        const u64 slices = g_slice_fired, slice_irqs = g_slice_irq_taken;
        u64 first = 0;
        psx_irqctx_ring_get(&first);
        s_cpu = &cpu;
        s_log = &log;
        gpu_set_vblank_callback(on_vblank);
        const GuestRun& r = run_guest(p.name, tables);
        gpu_set_vblank_callback(nullptr);
        g_psx_precise_slice = 0;
        unsetenv("PSX_PRECISE_ALWAYS");
        unsetenv("PSX_PRECISE_MARGIN");
        psx_switches_reset_for_tests();
        psx_precise_slice_reset_for_tests();
        u64 total = 0;
        const PsxIrqCtxRecord* ring = psx_irqctx_ring_get(&total);
        EXPECT_LE(total - first, u64(PSX_IRQCTX_RING)) << "the ring keeps every delivery of the run";
        for (u64 n = first; n < total; n++) {
            const PsxIrqCtxRecord& d = ring[n % PSX_IRQCTX_RING];
            note("irq cycle %" PRIu64 " epc %08X istat %08X imask %08X", d.cycle_entry, d.epc, d.i_stat, d.i_mask);
        }
        u64 entries, fast_sr, fast_none, checks, evaluations, deliveries;
        psx_interrupt_check_path_diag(&entries, &fast_sr, &fast_none, &checks, &evaluations, &deliveries);
        note("paths %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64, entries, fast_sr, fast_none,
             checks, evaluations, deliveries);
        note("slices %" PRIu64 " delivering %" PRIu64, g_slice_fired - slices, g_slice_irq_taken - slice_irqs);
        note("end cycle %" PRIu64 " status %d exited %d", psx_cycle_count, r.exit_code, int(r.exited));
        log += r.out;
        s_log = nullptr;
        EXPECT_TRUE(r.exited) << r.out;
        return log;
    }
};

TEST_P(GuestLogs, BothTranslationsLogTheSame)
{
    const Program& p = GetParam();
    for (Slicing slicing : {OFF, NEAR, ALWAYS}) {
        if (slicing == ALWAYS && std::string(p.name) == "workload")
            continue; // a third of a billion cycles interpreted: the others cover it
        SCOPED_TRACE(k_slicing_names[slicing]);
        const std::string a = logged(p.tables, slicing), b = logged(p.ref, slicing);
        EXPECT_EQ(a, b);
        EXPECT_NE(a.find("vblank cycle"), std::string::npos) << "the run spans a vblank";
        const bool sliced = a.find("slices 0 ") == std::string::npos;
        if (slicing == NEAR)
            EXPECT_TRUE(sliced || std::string(p.name) != "irqloop") << "its interrupts' events are near some block";
        else
            EXPECT_EQ(sliced, slicing == ALWAYS) << "blocks sliced only when asked";
        if (std::string(p.name) == "irqloop") {
            // Both sources delivered with IEc on, none with it off.
            std::istringstream out(run.out);
            u32 on[2] = {}, off[2] = {};
            out >> std::hex >> on[0] >> on[1] >> off[0] >> off[1];
            EXPECT_GT(on[0], 1u) << run.out;
            EXPECT_GT(on[1], 10u) << run.out;
            EXPECT_EQ(off[0], on[0]) << run.out;
            EXPECT_EQ(off[1], on[1]) << run.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, GuestLogs, ::testing::ValuesIn(k_programs),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

} // namespace
