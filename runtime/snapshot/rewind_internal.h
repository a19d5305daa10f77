// What the rewind files share: the store (ring, thumbnail table), the resolved settings and
// the browser state the poll and the browser both change. Not for other modules.
#pragma once

#include "netplay/lib/rbe_snap_ring.h"
#include "runtime/core/cpu/cpu_state.h"

enum { REWIND_THUMB_WORDS = 1 + 128 * 96 };

struct RewindState {
    // settings
    int enabled = -1;      // -1 until resolved
    int enabled_pref = -1; // -1 or the launcher's choice
    int interval_pref = -1, depth_pref = -1;
    u32 interval = 15, fmv_interval = 4, depth = 50;
    // store
    RbeSnapRing* ring = nullptr;
    // Thumbnails: depth blocks of REWIND_THUMB_WORDS (frame number, then the pixels). Entry i
    // (oldest first) has frame number ticks[i] and block slots[i]; slots is a permutation
    // of the blocks whose first count are in use, so dropping or compacting entries moves
    // indices, never pixels.
    u32* thumbs = nullptr;
    u32* ticks = nullptr;
    u16* slots = nullptr;
    u32 count = 0;
    u32 bios = 0, entry = 0;
    u8 configured = 0;
    u32 frame = 0;
    s64 last_capture = -1; // -1: none
    u8 capture_due = 0;
    // browser
    u8 open = 0;
    int sel = 0;
    float slide = 0.0f;
    int anim_dir = 0;
    u32 anim_t0 = 0;
    u8 load_pending = 0;
    u32 load_tick = 0;
    int title_blocked = 0;
    int left_was = 0, right_was = 0, acc_was = 0, can_was = 0;
    int rep_dir = 0;
    u32 rep_next = 0;
    int stale = 1;
};
extern RewindState g_rw;

// Closes the browser (slide out, animation restarted).
void rewind_close(void);
// Queues a load of the selected entry and closes; nothing when empty.
void rewind_accept_selected(void);

