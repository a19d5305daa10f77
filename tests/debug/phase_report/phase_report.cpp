// Linked into psx-run-phase only: when the process ends (after the debug server's shutdown
// has stopped the sampler) two lines on standard error give the phase sampler's totals, for
// the whole run and for the guest program alone (from its entry until the scheduler returns),
// so a test can see where the emulation thread spent its time without the runtime's own
// start-up and shutdown, whose share moves with the machine's load. The two points are taken
// by wrapping the runtime's calls at link time (tests/debug/extra.cmake).
#include <cstdio>

#include "debug/debug_phase.h"

namespace {

PhaseTotals s_at_entry, s_at_end;
bool s_entered, s_ended;

void print(const char* what, const PhaseTotals& t)
{
    std::fprintf(stderr, "phase %s samples %llu interpreter %llu translated %llu native %llu\n", what,
        (unsigned long long)t.samples, (unsigned long long)t.interp, (unsigned long long)t.stat,
        (unsigned long long)t.native);
}

struct PhaseReport {
    ~PhaseReport()
    {
        PhaseTotals t;
        phase_sampler_totals(&t);
        print("run", t);
        if (!s_entered || !s_ended)
            return;
        print("guest", PhaseTotals { s_at_end.samples - s_at_entry.samples, s_at_end.interp - s_at_entry.interp,
                           s_at_end.native - s_at_entry.native, s_at_end.stat - s_at_entry.stat });
    }
} s_report;

} // namespace

extern "C" {
void __real__Z25psx_exec_handover_reachedv(void);
void __real__Z17psx_scheduler_runP8CPUState(CPUState* cpu);

// The BIOS hands over to the program: the guest's own time starts.
void __wrap__Z25psx_exec_handover_reachedv(void)
{
    if (!s_entered) {
        phase_sampler_totals(&s_at_entry);
        s_entered = true;
    }
    __real__Z25psx_exec_handover_reachedv();
}

// The scheduler returns once the guest has exited (or hit the cycle limit).
void __wrap__Z17psx_scheduler_runP8CPUState(CPUState* cpu)
{
    __real__Z17psx_scheduler_runP8CPUState(cpu);
    phase_sampler_totals(&s_at_end);
    s_ended = true;
}
}
