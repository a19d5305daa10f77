// Stand-in for the calls native overlay modules make while they run, until their dispatch
// and shadow runs are built: nothing to do, since no module runs yet. That owner deletes
// this file.

#include "runtime/overlay/overlay_native_entry.h"

void overlay_dispatch_call_probed(CPUState*, u32, u32) {}
void overlay_ci_wrapper(CPUState*) {}
void overlay_ci_at_wrapper(CPUState*, u32) {}
void overlay_cpu_charge(u32) {}
void psx_native_bad_entry(CPUState*, u32, u32) {}
