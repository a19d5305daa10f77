// The debug server as the runtime sees it: a local TCP server (127.0.0.1, port 4525 unless
// told otherwise) answering one JSON request line per connection, each command run on the
// emulation thread inside debug_server_poll; the trace hooks the core, the dispatcher and the
// interpreter call; the rings and sections the crash report and the freeze dumps read; the
// frame recorder the host frame calls. Nothing starts the server but debug_server_init
// (psx-run --debug-port); every other entry works, cheaply, when it never started. The
// command families write their replies through debug/debug_cmd.h.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Starts listening (port above 0 replaces 4525): reads the start-up probes from the
// environment, opens the socket, starts the io thread and the phase sampler, sets up the
// trace rings. Failure shows in debug_server_get_status and one console line.
void debug_server_init(int port);
extern CPUState* debug_cpu_ptr; // the CPU given to the server, may be null
// Runs at most one pending request; without one it is one atomic load and never waits.
void debug_server_poll(void);
void debug_server_wait_if_paused(void);
int debug_server_is_connected(void); // 0: connections last one request
// Records the frame s_frame_count is at (registers, devices, snapshot windows, the display
// ring and the fingerprint ring); the host frame calls it once per presented frame while the
// server listens, before it advances s_frame_count. Returns the fingerprint ring's head.
u32 debug_server_record_frame(void);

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
// Appends a dispatch miss to the unknown-dispatch ring and counts its physical address
// (1,024 addresses at most; later ones are recorded but not counted).
void psx_unknown_dispatch_record(u32 addr, u32 phys, u32 ra, u32 a0, u32 a1);
// Appends a BIOS call (table 0xA0, 0xB0 or 0xC0, function number) to its ring and counts it.
void psx_bioscall_record(u32 table, u32 index, u32 func, u32 a0, u32 a1, u32 a2, u32 a3, u32 ra);
// Guest ra and sp of the bound CPU, 0 when none is bound.
u32 debug_guest_ra(void);
u32 debug_guest_sp(void);
// The last guest function entered, for the phase sampler's static-code table.
void debug_server_log_call_entry_fn(u32 guest_addr);
// The movie-quiet switch (PSX_DEBUG_FMV_QUIET read at the first call, on unless it begins
// with 0): while set the recorder only counts frames.
int debug_server_set_fmv_quiet(int on);
int debug_server_fmv_quiet(void);
int debug_server_check_watchpoints(void);
// The triggers an input override holds: 1 with both written, else 0.
int debug_server_get_trigger_override(int* lt, int* rt);
// A save state was loaded: the frame fingerprints restart when a reset was armed, and an
// input route waiting for a load starts from its first step.
void debug_server_note_savestate_loaded(void);
// What a client forces on the pads (debug/debug_input.cpp), asked once per pad sampling while
// the server listens; each call of the two word queries consumes one unit of the route's step
// or of the override's hold. The port's button word (active low) or -1 for none.
int debug_server_get_input_override(void);
int debug_server_get_input_override_port2(void);
// 1 and the forced sticks (lx | ly << 8 | rx << 16 | ry << 24) while the axis override is on.
int debug_server_get_axis_override(u32* axes);
// 1 and the host layer laid over the real first pad while it is on; each pointer may be null.
int debug_server_get_host_pad(u16* buttons, u32* axes, u8* lt, u8* rt);
// 1 while a client switched the debug turbo on (debug/debug_savestate.cpp).
int debug_server_turbo_enabled(void);
// The forced pad type of port 1: -1 automatic, else 0, 1 or 2.
int debug_server_get_pad_type_override(void);
// The cycle watch and the one-shot dirty-code break at a guest address: 1 when the break
// fired (it pauses nothing; its record says what it caught). cpu may be null.
int debug_server_dirty_break_maybe_pause(u32 guest_addr, const CPUState* cpu);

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

// The dispatch ring: the target at index (sequence & 0xFFFF) and the sequence count (no
// recorder feeds it: always 0).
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

// Stops listening, ends the io thread and the phase sampler (joined), and leaves every ring
// readable. The process's shutdown calls it; a second call does nothing.
void debug_server_shutdown(void);
// The CPU the server reads and writes (each boot binds its own); also installs the guest
// cycle profile on the device service's sample hook.
void debug_server_set_cpu(CPUState* cpu);
