// The image warm-up: at start-up a background thread opens the small modules of the main
// overlay region (region 0x00010000, 1 to 8 manifest entries) ahead of their first use, so
// that the real load later finds their image mapped. It only holds an extra reference; the
// loader never runs a warm handle. Whoever loads or suppresses a module first cancels its
// slot and releases a handle it holds.
//
// Slots, one per cache entry: 0 idle, 1 requested, 2 loaded and held, 3 cancelled, -1 load
// failed. The thread and the main thread move them only by atomic exchanges.
#pragma once

#include <atomic>

#include "runtime/core/cpu/cpu_state.h"

enum { OVERLAY_WARM_IDLE = 0, OVERLAY_WARM_REQUESTED = 1, OVERLAY_WARM_HELD = 2, OVERLAY_WARM_CANCELLED = 3,
       OVERLAY_WARM_FAILED = -1 };
enum { OVERLAY_WARM_REGION = 0x00010000, OVERLAY_WARM_MAX_ENTRIES = 8, OVERLAY_WARM_DELAY_MS = 5000 };

// Modules the thread opened, and modules it has still to take up.
extern std::atomic<u32> g_overlay_image_warm_loaded;
extern std::atomic<u32> g_overlay_image_warm_pending;

// Start-up, after the scan: reads PSX_OVERLAY_IMAGE_WARM and, when on and the candidate
// table can still take modules (no capacity drop, free slots), requests every selected
// cache entry and starts the thread, which waits 5 s first. Returns the modules requested.
int overlay_image_warm_start(bool capacity_dropped);
// Cancels a requested slot (1 becomes 3); takes and releases a held handle (2 becomes 0).
void overlay_image_warm_cancel(int cache_index);
void overlay_image_warm_release(int cache_index);
int overlay_image_warm_state(int cache_index);

// Tests: the thread's wait, and every slot back to idle once the thread is done.
void overlay_image_warm_set_delay_for_tests(u32 ms);
void overlay_image_warm_reset_for_tests(void);
