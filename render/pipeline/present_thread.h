// The present thread's slot queue: the render thread draws each finished frame into one of 2-4
// slots and submits it with a payload (a GPU fence); the present thread shows queued slots in
// order through a callback and hands back a result (its own fence) that the next submit of
// that slot returns. Knows nothing of OpenGL; the OpenGL glue supplies the callbacks.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

typedef int (*PtCtxFn)(void* user, int bind);
typedef u64 (*PtPresentFn)(void* user, int slot, u64 payload);
typedef void (*PtDisposeFn)(void* user, u64 result);

struct PtConfig {
    s32 slots;           // 2, 3 or 4
    PtCtxFn ctx;         // bind 1 on the new thread: non-zero when it may present
    PtPresentFn present; // shows one slot, returns a result kept for that slot
    PtDisposeFn dispose; // optional: frees a result nobody took
    void* user;
};

struct PtStats {
    u64 submits, presents, producer_waits, producer_wait_ns, present_ns_total, present_ns_max;
    s32 slots, queued_high;
};

// 1 running; 0 refused (bad config, already running) or the thread could not start or bind.
int pt_start(const PtConfig* cfg);
// Presents everything queued, disposes the kept results, stops and joins the thread.
void pt_stop(void);
int pt_running(void);
// The slot to draw into, -1 when not running.
int pt_current(void);
// Queues the current slot with payload and returns the next slot to draw into (waiting while
// none is free), or -1 when not running. *result gets that slot's kept result (0 for none;
// disposed of when result is null), *wait_ns the time waited.
int pt_submit(u64 payload, u64* result, u64* wait_ns);
// Waits until nothing is queued or being presented.
void pt_drain(void);
void pt_get_stats(PtStats* out);
