// The wall-clock frame pacer of the host frame hook: holds each presented frame to a period
// by sleeping whole milliseconds until about one millisecond before the deadline and
// spinning on the performance counter for the rest. Main thread; the state belongs to its
// caller (the frame hook keeps one).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// The performance-counter tick of the next frame boundary; 0 before the first wait.
struct FramePacer {
    u64 deadline;
};

// What a pacer reads and sleeps on. frame_pacer_wait uses the host's performance counter
// and psx_host_sleep_ms; tests and benchmarks pass their own.
struct FramePacerClock {
    u64 (*counter)(void* ctx); // current tick
    u64 frequency; // ticks per second
    void (*sleep_ms)(void* ctx, u32 ms);
    void* ctx;
};

// Blocks until the deadline and moves it on by one period (period_ms, truncated to whole
// ticks). The first call, and a call twelve or more periods late, returns at once and
// restarts the cadence from now; a call late by less returns at once and keeps the old
// cadence, so the following waits catch the lost time up.
void frame_pacer_wait(FramePacer* state, double period_ms);
void frame_pacer_wait_on(FramePacer* state, double period_ms, const FramePacerClock* clock);

// The whole milliseconds one may sleep before deadline without overshooting it: with
// d = min(deadline - now, cap_ticks) and ms = d * 1000 / frequency, ms - 1 when ms >= 2,
// else 0 (also when now >= deadline or frequency is 0). The pacer sleeps by this rule.
u32 frame_pacing_sleep_ms(u64 now, u64 deadline, u64 frequency, u64 cap_ticks);
