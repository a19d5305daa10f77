// The freeze watchdog: a thread that every 100 ms samples the guest's progress (frames,
// cycles, current function, interrupt and SIO state, exception re-entries, root counter 1)
// into a ring of 64 samples, classifies a wedge by comparing the newest sample with the one
// 1.9 s before it, writes one detailed freeze dump when a wedge begins (at most one per class
// and run, with the main thread's stack), and after every sample replaces
// "psx_freeze_heartbeat.json", so a hung process always leaves a current picture. The fatal
// stop and the crash handlers ask it for one last dump of kind "fatal". It only reads what
// the emulation publishes, and holds the main thread only while it samples its stack.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct DiagFile;

struct HeartbeatSample {
    u64 frame; // host frame counter
    u64 cyc; // guest cycles including pending charges
    u64 exc_re; // exception re-entry blocks so far
    u64 dirty_insns; // instructions run by the changed-RAM interpreter
    u64 game_entries; // game translations entered: native game code's progress (not in the file)
    u32 cur_fn; // current guest function
    u32 store_pc; // pc of the last guest store
    u32 i_stat;
    u16 sio_stat, sio_ctrl;
    u8 in_exc; // inside a guest exception handler
    u8 mc_max; // furthest memory-card protocol state
    s64 wall; // wall-clock seconds
    u64 tcp_ms; // debug server send stall
    u16 t1_count; // root counter 1
    u64 t1_irq_fired;
};

enum WedgeKind : u32 {
    WEDGE_NONE = 0,
    WEDGE_HARD_FREEZE = 1, // no frame in 1.9 s
    WEDGE_REENTRY_STORM = 2, // over 20,000 exception re-entries a frame
    WEDGE_SLOW_FRAMES = 3, // 1 to 9 frames in 1.9 s
    WEDGE_FATAL = 4,
    WEDGE_SPIN_FREEZE = 5, // frames advance, nothing else moves
};

struct FreezeDumpPolicy {
    u32 dumps_written;
    u32 dumps_failed;
    u32 suppressed;
    u32 healthy_streak;
    u32 episode_kind;
    u32 pending_kind;
    u32 other_failures; // kinds 2, 3, 5
    u32 hard_failures; // kind 1
    u32 other_closed;
    u32 hard_closed;
    u32 episode_active;
};

// Starts the watchdog (once per process): backend (non-empty; at most 31 characters) names
// the files; the calling thread becomes the main thread whose stack dumps sample.
void freeze_heartbeat_start(const char* backend);
// The pause flag (0 or 1, returned): set while the guest is held on purpose (pause loops,
// the netplay barrier); each pause empties the sample ring.
int freeze_heartbeat_set_paused(int paused);
// Writes, once per process, a dump of kind "fatal" with the current values.
void freeze_heartbeat_fatal_dump(const char* reason);
// One sampling pass: sample, classify, maybe dump, write the heartbeat file. The heartbeat
// thread runs one every 100 ms; tests call it directly.
void freeze_heartbeat_pass(void);

// The wedge kind of now against then (19 samples earlier); mdec_recent(frames) says whether
// the MDEC decoded within that many frames.
u32 freeze_heartbeat_classify(const HeartbeatSample& now, const HeartbeatSample& then, int (*mdec_recent)(u32 frames));
const char* freeze_wedge_kind_name(u32 kind);
// The dump policy: observe returns 1 when a dump of kind is due (and sets the pending kind);
// record_result takes the outcome of that dump.
int freeze_dump_policy_observe(FreezeDumpPolicy* policy, u32 kind, int fatal_recorded);
void freeze_dump_policy_record_result(FreezeDumpPolicy* policy, int written);

// Writes one dump of the last wedge kind; 1 when the file was written and closed whole.
int freeze_dump_write(s64 wall, u64 frame, u64 cycles, u64 exception_reentry_blocks, u32 current_func,
    u32 last_store_pc, u32 i_stat, u32 i_mask, u32 in_exception, u64 total_checks, u32 dispatch_count,
    u64 exception_entries, u16 sio_stat, u16 sio_ctrl, u32 sio_card_active, u32 mc_max_state, u32 tx_writes);
// "psx_freeze_dump_%s_%lld_%u.json"; 1 when the name fits (0 for a null buffer or backend).
int freeze_dump_format_path(char* buffer, int size, const char* backend, s64 epoch_seconds, u32 sequence);
// The main thread's stack as a JSON array of frames (an empty list from the main thread
// itself, or when it cannot be sampled).
void freeze_dump_main_stack_json(DiagFile* file);
// The CPU and memory members of both files; each returns the new text length.
int hb_format_cpu_scratchpad(char* buffer, int size);
int hb_append_ram_peek(char* buffer, int position, int size, u32 guest_address, u32 bytes);
