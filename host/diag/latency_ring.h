// The frame latency ring: four timestamps of each of the last 4,096 host frames (frame
// start, moved to the pad sample; the end of the pacing wait; the swap's start and end),
// reported as input-to-screen latency, pacing delay, swap blocking and frame period with
// percentiles, or frame by frame. The host frame and every present path stamp it (the
// render thread too, without a lock); the debug server's latency command reads it.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct LatencyRingRecord {
    u64 input; // frame start, then the moment right after the pads were sampled
    u64 paced; // point 1: the pacing wait returned
    u64 swap_begin; // point 2: just before the present or swap call
    u64 swap_end; // point 3: just after it returned
    u64 frame; // the record is frame i's only while this equals i
};

constexpr u32 k_latency_ring_size = 4096;

void latency_ring_frame_begin(void);
void latency_ring_mark(int point);
void latency_ring_restamp_input(void);
void latency_ring_set_backend(const char* name);
void latency_ring_set_present_mode(int mode);
// The summary of the last window frames (240 when window < 1) and the per-frame list of
// the last count frames (120 when count < 1); each returns the length formatting reports.
int latency_ring_summary_json(char* buffer, int size, int window);
int latency_ring_dump_json(char* buffer, int size, int count);
// Sort order of two doubles: 1 when a > b, -1 when a < b, else 0.
int dcmp(const void* a, const void* b);

// The tick source, nanoseconds of the monotonic clock unless a test injects its own.
typedef u64 (*LatencyRingClock)(void);
void latency_ring_set_clock(LatencyRingClock clock);
// Forgets every frame (tests).
void latency_ring_reset(void);
