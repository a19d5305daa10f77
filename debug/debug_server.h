// The debug server: its poll, pause and the trace hooks the core, the dispatcher and the
// interpreter call, and the rings and sections the crash report and the freeze dumps read.
// Not built yet: runtime/stubs/debug_server_stub.cpp stands in with a server that never
// listens, no CPU bound and every trace and ring empty.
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

// Listening state: 1 while the server's socket is open, its port and its last listen error.
void debug_server_get_status(int* listening, int* port, int* listen_error);
// Milliseconds the server's sends stalled, and clients dropped.
u64 debug_server_get_tcp_stall_ms(void);
u64 debug_server_get_tcp_drops(void);

// The recent-function ring (64 addresses, count of entries recorded) and the last recursion
// function.
extern u32 g_psx_recent_fn[64];
extern u32 g_psx_recent_fn_i;
extern u32 g_psx_recursion_func;

// The dispatch ring: the target at index (sequence & 0xFFFF) and the sequence count.
u32 crash_trace_dispatch_ring_get(u32 index);
u64 crash_trace_dispatch_seq_get(void);
// The unknown-dispatch ring (65,536 records by sequence, index sequence & 0xFFFF).
struct CrashTraceUnknownRecord {
    u64 seq;
    u32 addr, phys, ra, a0, a1, frame;
};
int crash_trace_unknown_get(CrashTraceUnknownRecord* record, u64 sequence); // 1 when held
u64 crash_trace_unknown_seq_get(void);

// The call-entry profile as one JSON object; returns its length (0: none).
int ce_profile_json(char* buffer, int size);

// The trace sections of a freeze dump: each writes one JSON array of at most max_entries
// through sink (safe inside a signal handler).
typedef void (*DebugDumpSink)(void* ctx, const char* text, unsigned length);
void debug_server_freeze_dump_wtrace_all_json(DebugDumpSink sink, void* ctx, u32 max_entries);
void debug_server_freeze_dump_wtrace_json(DebugDumpSink sink, void* ctx, u32 max_entries);
void debug_server_freeze_dump_frame_history_json(DebugDumpSink sink, void* ctx, u32 max_entries);
void debug_server_freeze_dump_sio_pc_json(DebugDumpSink sink, void* ctx, u32 max_entries);
void debug_server_freeze_dump_thread_trace_json(DebugDumpSink sink, void* ctx, u32 max_entries);
void debug_server_freeze_dump_restore_trace_json(DebugDumpSink sink, void* ctx, u32 max_entries);
void debug_server_freeze_dump_fn_entry_json(DebugDumpSink sink, void* ctx, u32 max_entries);
void debug_server_freeze_dump_dirty_block_json(DebugDumpSink sink, void* ctx, u32 max_entries);

// Stops listening and closes every connection (the process's shutdown).
void debug_server_shutdown(void);
// The CPU the server reads and writes (each boot binds its own).
void debug_server_set_cpu(CPUState* cpu);
