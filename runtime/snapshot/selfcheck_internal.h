// What the self-check's files share: its state (settings, phase, window, counters and the
// mash generator). Not for other modules.
#pragma once

#include <cstddef>

#include "runtime/core/cpu/cpu_state.h"

struct SelfcheckState {
    // settings
    u32 interval, span, prime, mash_rate, mash_seed;
    int fault, mash;
    // window
    int phase; // 0 off, 1 idle, 2 waiting to snapshot, 3 recording, 4 load pending, 5 replaying
    u32 boundary, next_window, window_no, arm_deadline;
    CPUState* cpu;
    u32 bios, entry;
    u8* blob;
    size_t blob_len;
    u32 snap_boundary, snap_csv;
    u64 snap_host_frame;
    int load_after_present;
    u32 pass, prime_left, replay_idx;
    int warming;
    // counters
    u32 drift, drift_first, cold_mismatches, cold_first, mismatches, mismatch_first;
    char drift_parts[128];
    u32 windows_pass, windows_fail;
    // mash
    u32 mash_rng;
    u16 mash_word;
    u32 mash_hold_left;
    u32 mash_latched_boundary;
    u32 mash_edges;
};
extern SelfcheckState g_sc;

// The mash generator back at its seed, nothing pressed (selfcheck_mash.cpp).
void selfcheck_mash_reset(void);
