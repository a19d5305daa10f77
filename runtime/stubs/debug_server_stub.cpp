// Stand-in for the debug server until it is built: never listening, no CPU bound, every
// trace, ring and section empty. The debug server deletes this file.
#include "debug/debug_server.h"

// Trace hooks discard their arguments, counters and lookups answer 0, and the dump functions each
// hand an empty JSON array to the caller's sink. The one call that changes state is
// debug_server_set_cpu, which stores the pointer here, so it is null only until then.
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

// Each output is optional and skipped when null. A port number is reported even though listening
// is 0, so callers must test listening first.
void debug_server_get_status(int* listening, int* port, int* listen_error)
{
    if (listening)
        *listening = 0;
    if (port)
        *port = 4525;
    if (listen_error)
        *listen_error = 0;
}
u64 debug_server_get_tcp_stall_ms(void) { return 0; }
u64 debug_server_get_tcp_drops(void) { return 0; }

u32 g_psx_recent_fn[64];
u32 g_psx_recent_fn_i;
u32 g_psx_recursion_func;

u32 crash_trace_dispatch_ring_get(u32 index) { return 0; }
u64 crash_trace_dispatch_seq_get(void) { return 0; }
// The 0 means no record was found; the caller's record is left unwritten.
int crash_trace_unknown_get(CrashTraceUnknownRecord* record, u64 sequence) { return 0; }
u64 crash_trace_unknown_seq_get(void) { return 0; }

// Returns a length of 0 without touching the buffer, not even to terminate it.
int ce_profile_json(char* buffer, int size) { return 0; }

// The length 2 leaves out the terminating zero. The sink is called without a check, so it must not
// be null.
void debug_server_freeze_dump_wtrace_all_json(DebugDumpSink sink, void* ctx, u32) { sink(ctx, "[]", 2); }
void debug_server_freeze_dump_wtrace_json(DebugDumpSink sink, void* ctx, u32) { sink(ctx, "[]", 2); }
void debug_server_freeze_dump_frame_history_json(DebugDumpSink sink, void* ctx, u32) { sink(ctx, "[]", 2); }
void debug_server_freeze_dump_sio_pc_json(DebugDumpSink sink, void* ctx, u32) { sink(ctx, "[]", 2); }
void debug_server_freeze_dump_thread_trace_json(DebugDumpSink sink, void* ctx, u32) { sink(ctx, "[]", 2); }
void debug_server_freeze_dump_restore_trace_json(DebugDumpSink sink, void* ctx, u32) { sink(ctx, "[]", 2); }
void debug_server_freeze_dump_fn_entry_json(DebugDumpSink sink, void* ctx, u32) { sink(ctx, "[]", 2); }
void debug_server_freeze_dump_dirty_block_json(DebugDumpSink sink, void* ctx, u32) { sink(ctx, "[]", 2); }
void debug_server_shutdown(void) {}
// Keeps the bare pointer without owning it, so the CPU state must outlive its use here.
void debug_server_set_cpu(CPUState* cpu) { debug_cpu_ptr = cpu; }
