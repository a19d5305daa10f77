// What the runtime and the run's diagnostics take of the host frame: the host frame counter
// and the runtime performance record (the present stage, its counters, the stack profile
// and the reactions to save states are host/present's). Not built yet:
// runtime/stubs/host_shell_stub.cpp stands in with no frame presented and the performance
// diagnostics off.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Advanced once per guest frame by the host frame hook; diagnostic records copy its low 32
// bits and BIOS modules receive its address.
extern u64 s_frame_count;

// The runtime performance diagnostics (PSX_RUNTIME_PERF_DIAG): the frame-end stamp is the
// performance-counter tick at which the last host frame's body ended.
struct RuntimePerf {
    int enabled;
    u32 interval_ms;
    u64 counter_frequency;
    u64 last_frame_end;
};
extern RuntimePerf g_runtime_perf;
