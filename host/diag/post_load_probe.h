// The post-load probe (PSX_POST_LOAD_PROBE beginning with "1"): armed by a snapshot load,
// then one step per host frame for 300 frames, printing the guest's position, the counters'
// deltas and the addresses seen while the guest sends no GPU command. Callers: the snapshot
// load's reset (arming) and the host frame (a scope whose end is the frame's step). Main thread.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// The host frame holds one for the whole frame: its end is the frame's step, with the two
// flags the frame set (turbo on, a frame presented).
struct PostLoadProbeScope {
    s32 turbo = 0;
    s32 reached = 0;
    ~PostLoadProbeScope();
};
// Takes every baseline and arms 300 frames when enabled; else disarms.
void post_load_probe_arm(void);
void post_load_probe_step(int turbo, int reached);
int post_load_probe_left(void);
void post_load_probe_stall_pc_dump(const char* label);
void post_load_probe_live_pc_dump(const char* label);
// Forgets the switch's cached reading (tests change the environment).
void post_load_probe_reset_for_tests(void);
