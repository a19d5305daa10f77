// The debugger's interpreter interface: inert entry points kept for the debug tools'
// link surface. Nothing calls them; none has an effect.
#include "runtime/core/cpu/cpu_state.h"

void interp_init(void) {}
int interp_step(CPUState*) { return 0; }
int interp_run(CPUState*, u32) { return 0; }
int interp_hit_breakpoint(u32) { return 0; }
int interp_break_add(u32) { return -1; }
int interp_break_remove(u32) { return 0; }
void interp_break_clear_all(void) {}
void interp_trace_enable(int) {}
int interp_trace_count(void) { return 0; }
int interp_trace_get(int, u32*) { return 0; }
