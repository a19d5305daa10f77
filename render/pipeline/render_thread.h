// The render-thread command ring: one producer (the emulation thread) writes records into a
// byte ring in place, one render thread replays them through an execute callback, with frame
// pacing (frames ahead), borrowing of the graphics context by the producer, a tick timer and
// statistics. The ring knows nothing of OpenGL; the OpenGL renderer configures it.
//
// Words: a record is a 16-byte header plus payload rounded up to 16 bytes; a filler covers
// the rest of the ring when a record would cross its end; a frame end is a header alone.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Every record starts on a 16-byte boundary with this header; the payload follows.
struct RtRecord {
    u32 bytes;         // header plus payload, rounded up to 16
    s16 id;            // command 1-40; 0 for fillers and frame ends
    s16 flags;         // frame end: 0x8000 (sign bit); drawing commands: the wide class
    u32 payload_bytes; // as requested
    u32 seq;           // command and frame-end records only
};
static_assert(sizeof(RtRecord) == 16, "ring record header");

enum {
    RT_FLAG_FRAME_END = -0x8000,
    RT_MIN_RING_BYTES = 1 << 20,
    RT_WAKE_BYTES = 128 * 1024,
    RT_WAKE_RECORDS = 256,
    RT_ACQUIRE_EVENTS = 64,
};

typedef void (*RtExecFn)(void* user, const RtRecord* rec, const void* payload);
typedef int (*RtCtxFn)(void* user, int bind);
typedef u64 (*RtTickFn)(void* user, u64 now_ns);

struct RtConfig {
    u64 ring_bytes;        // a power of two, at least 1 MiB
    s32 max_frames_ahead;  // below 2 means 1
    RtExecFn exec;         // runs each command record on the render thread
    RtCtxFn ctx;           // bind 1 makes the context current on the caller, 0 releases it
    void* user;            // passed back to every callback
    RtTickFn tick;         // optional: returns the next deadline (ns), 0 for none
};

struct RtStats {
    u64 records, bytes, frames_produced, frames_consumed, acquires, releases, oversize;
    u64 frames_ahead_waits, ring_full_waits, frames_ahead_wait_ns, ring_full_wait_ns;
    u64 acquire_wait_ns, render_busy_ns, render_idle_ns, ring_high_water;
    s32 max_frames_ahead, running, held;
};

struct RtAcquireEvent {
    u64 frame;       // frames produced when the borrow ended
    u64 wait_ns;     // from the call until the context was current
    const char* reason;
};

// 1 started; 0 refused (bad config, already running, allocation or thread failure), with the
// context back on the caller.
int rt_start(const RtConfig* cfg);
// Drains (unless the context is borrowed), stops and joins the render thread, frees the ring;
// the caller has the context afterwards.
void rt_stop(void);
int rt_running(void);
int rt_on_render_thread(void);
int rt_held(void);

// Reserves a record and returns its payload area, or null (id 0, not running, a record still
// open, or more than half the ring: counted as oversize). The producer fills the payload and
// commits before any other ring call.
void* rt_cmd_begin(u16 id, s16 flags, u32 payload_bytes);
void rt_cmd_commit(void);
// Ends a guest frame: a frame-end record (none while borrowed), then waits while more than the
// allowed frames are ahead.
void rt_frame_end(void);
// Frames produced minus consumed minus 1, at least 0.
int rt_frames_ahead(void);
// Waits until everything committed so far has executed.
void rt_drain(void);
// Borrows the context for the calling thread after draining (reason kept by pointer, "?" when
// null), and gives it back.
void rt_acquire(const char* reason);
void rt_release(void);
// Render thread only: asks for a tick no later than ns.
void rt_tick_at(u64 ns);
u64 rt_now_ns(void);
u64 rt_render_idle_ns(void);
// How often the render thread has woken from sleeping (pacing measurements).
u64 rt_render_wakes(void);
u64 rt_backpressure_events(void);
void rt_get_stats(RtStats* out);
// Copies up to max borrow events, newest first; returns the count.
int rt_acquire_events(RtAcquireEvent* out, int max);
