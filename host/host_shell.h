// What the runtime and the run's diagnostics take of the host shell: the host frame
// counter, the present stage's slow-present counters, the stack-usage profile and the
// runtime performance record, and its reactions to save states. Not built yet:
// runtime/stubs/host_shell_stub.cpp stands in with no frame presented, no profile, the
// performance diagnostics off and the save-state reactions only recorded.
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

// The host's reactions to save states, rewind and the self-check (op 0 save, 1 load): a
// refusal shown as a toast, the outcome of an operation (toast, slot menu reload, input held
// back after a load), the presentation reset after any restore, and the self-check's
// restore. g_host_savestate_reactions counts them and keeps the last one's words (the run's
// diagnostics and tests read it).
void psx_frontend_on_savestate_refused(int op, int slot, const char* text);
void psx_frontend_on_savestate_notify(int op, int slot, int ok);
void psx_frontend_on_savestate_loaded(void);
void psx_frontend_on_rb_snap_loaded(void);
struct HostSavestateReactions {
    u32 refused, notified, loaded, rb_loaded;
    int last_op, last_slot, last_ok;
    char last_text[96];
};
extern HostSavestateReactions g_host_savestate_reactions;
