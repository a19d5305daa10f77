// Stand-in for the debug server until it is built: no CPU bound, no traces.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"

CPUState* debug_cpu_ptr;
int g_ram_read_watch_active;

void debug_server_trace_mmio_read(u32 addr, u32 value, u32 width) {}
void debug_server_trace_mmio_write(u32 addr, u32 value, u32 width) {}
void debug_server_trace_ram_read_watch(u32 ram_offset, u32 value) {}
