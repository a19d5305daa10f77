// Stand-in for the debug server until it is built: never listening, no CPU bound, every
// trace empty. The debug server deletes this file.
#include "debug/debug_server.h"

CPUState* debug_cpu_ptr;
int g_ram_read_watch_active;

void debug_server_poll(void) {}
void debug_server_wait_if_paused(void) {}
void debug_server_trace_mmio_read(u32 addr, u32 value, u32 width) {}
void debug_server_trace_mmio_write(u32 addr, u32 value, u32 width) {}
void debug_server_log_sio_write(u32 addr) {}
void debug_server_trace_ram_read_watch(u32 ram_offset, u32 value) {}
void debug_server_trace_dispatch(u32) {}
void debug_server_log_probe(void) {}
void debug_server_log_restore_event(int kind, u32 pc, u32 value) {}
void debug_server_log_thread_event(int kind, CPUState* cpu, u32 tcb_a, u32 tcb_b, u32 pc) {}
void psx_unknown_dispatch_record(u32 addr, u32 phys, u32 ra, u32 a0, u32 a1) {}
