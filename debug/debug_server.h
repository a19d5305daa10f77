// The debug server: its poll, pause and the trace hooks the core, the dispatcher and the
// interpreter call. Not built yet: runtime/stubs/debug_server_stub.cpp stands in with a
// server that never listens, no CPU bound and every trace empty.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

extern CPUState* debug_cpu_ptr; // the CPU given to the server, may be null
void debug_server_poll(void); // serves pending commands; at once when not listening
void debug_server_wait_if_paused(void);

// Trace hooks. The bus calls the RAM read watch only while g_ram_read_watch_active is set.
extern int g_ram_read_watch_active;
void debug_server_trace_mmio_read(u32 addr, u32 value, u32 width);
void debug_server_trace_mmio_write(u32 addr, u32 value, u32 width);
void debug_server_log_sio_write(u32 addr); // first thing in every SIO0 register write
void debug_server_trace_ram_read_watch(u32 ram_offset, u32 value);
void debug_server_trace_dispatch(u32 key);
void debug_server_log_probe(void);
void debug_server_log_restore_event(int kind, u32 pc, u32 value);
void debug_server_log_thread_event(int kind, CPUState* cpu, u32 tcb_a, u32 tcb_b, u32 pc);
// Appends a dispatch miss to the unknown-dispatch ring.
void psx_unknown_dispatch_record(u32 addr, u32 phys, u32 ra, u32 a0, u32 a1);
