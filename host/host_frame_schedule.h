// The present schedule of frame interpolation and the flip tracker, pure functions over
// records their caller owns (the OpenGL present path: temporal blending and pass
// presentation). Words used below:
// - source frame: one guest frame, 1 / source_hz long; its span of time is the interval;
// - present slot: a time at which the host presents, one present step (1 / present_hz)
//   after the previous one; each slot gets a blend phase between the interval's phase_from
//   and phase_to by where it falls in the interval;
// - cadence: how many vblanks the game holds each new picture (1 to 4).
// Times are performance-counter ticks, kept as doubles.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// All zero while idle.
struct FrameInterpolationSchedule {
    double prev_end; // end of the current interval, where the next begin continues
    double next_slot; // time of the next present slot
    double start; // the current interval
    double end; //   (what _next and _end read)
    double step; // ticks between two present slots
    double phase_from; // phase at the interval's start, 0..1
    double phase_to; // phase at its end, 0..1, never below phase_from
};

void frame_interpolation_schedule_reset(FrameInterpolationSchedule* s); // null is ignored
// Opens the next interval with phases 0 to 1 (_begin) or phase_from to phase_to. It follows
// on from the previous interval's end unless that lies more than one source frame ahead of
// now or more than four behind, when it re-anchors at now; slots already missed are skipped
// so that at most one is due now. Returns 1, or 0 with the record zeroed for arguments out of
// range (no ticks, rates not finite, source_hz < 1, either rate above 1000, source_hz above
// present_hz, or a rate giving less than one tick per frame).
int frame_interpolation_schedule_begin(
    FrameInterpolationSchedule* s, u64 now, u64 ticks_per_second, double source_hz, double present_hz);
int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule* s, u64 now, u64 ticks_per_second,
    double source_hz, double present_hz, double phase_from, double phase_to);
// Takes the next slot of the interval: 1 with its present time (now or the slot, whichever
// is later, at most the interval's end, rounded) and its blend phase; 0 when none is left.
int frame_interpolation_schedule_next(FrameInterpolationSchedule* s, u64 now, u64* present_time, float* phase);
// 1 with the slot's time when a slot is due at now and not after limit, skipping slots
// missed before it (the slot is not taken: _consume does that); else 0.
int frame_interpolation_schedule_due(FrameInterpolationSchedule* s, u64 now, double limit, u64* present_time);
void frame_interpolation_schedule_consume(FrameInterpolationSchedule* s);
// The interval's end rounded to a whole tick; 0 while idle.
u64 frame_interpolation_schedule_end(const FrameInterpolationSchedule* s);

struct FrameFlipTracker {
    u32 count; // vblanks since the last new picture
    u32 cadence; // vblanks per picture, 1..4
    u32 frames; // new pictures seen, saturating
};

void frame_flip_tracker_reset(FrameFlipTracker* t); // count 0, cadence 1, frames 0
// 1 when a flag is set or either identifier of the displayed picture changed.
int frame_flip_is_new_frame(
    int forced_a, int forced_b, int forced_c, u64 value_1, u64 value_2, u64 previous_1, u64 previous_2);
// One vblank: returns its index within the current picture, with the phase of its start and
// of its end (index / cadence and (index + 1) / cadence, clamped to 0..1). A new picture
// after the first sets the cadence to how long the previous one was held (1..4). A null
// tracker gives index 0 and phases 0 and 1.
u32 frame_flip_tracker_vblank(FrameFlipTracker* t, int new_frame, double* phase, double* next_phase);
