// Linked into psx-run-phase only: when the process ends (after the debug server's shutdown
// has stopped the sampler) one line on standard error gives the phase sampler's totals, so a
// test can see where the emulation thread spent its time.
#include <cstdio>

#include "debug/debug_phase.h"

namespace {

struct PhaseReport {
    ~PhaseReport()
    {
        PhaseTotals t;
        phase_sampler_totals(&t);
        std::fprintf(stderr, "phase samples %llu interpreter %llu translated %llu native %llu\n",
            (unsigned long long)t.samples, (unsigned long long)t.interp, (unsigned long long)t.stat,
            (unsigned long long)t.native);
    }
} s_report;

} // namespace
