// What the runtime and the run's diagnostics take of the host shell: the host frame
// counter, the present stage's slow-present counters, the stack-usage profile and the
// runtime performance record. Not built yet: runtime/stubs/host_shell_stub.cpp stands in
// with no frame presented, no profile and the performance diagnostics off.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Advanced once per guest frame by the host frame hook; diagnostic records copy its low 32
// bits and BIOS modules receive its address.
extern u64 s_frame_count;

// Presents that took 251 ms or more while vsync was on, and 1 once the present stage
// switched vsync off after repeated slow presents.
extern u32 g_present_slow_count;
extern int g_present_vsync_disabled;

// Writes the stack-usage profile as one JSON object into buffer; returns its length (0: no
// profile kept).
int stack_profile_json(char* buffer, int size);

// The runtime performance diagnostics (PSX_RUNTIME_PERF_DIAG): the frame-end stamp is the
// performance-counter tick at which the last host frame's body ended.
struct RuntimePerf {
    int enabled;
    u32 interval_ms;
    u64 counter_frequency;
    u64 last_frame_end;
};
extern RuntimePerf g_runtime_perf;
