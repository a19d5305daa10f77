// Stand-in for machine snapshots until it is built: no snapshot restores timing, no parity trace.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"

int g_boot_state_cpu_timing_restored;
int g_parity_trace_armed;
void parity_trace_note_write(u32 phys, u32 width, u32 pc) {}
