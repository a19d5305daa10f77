// The interpolation schedule and flip tracker (see host_frame_schedule.h). Keeps no state.
#include "host/host_frame_schedule.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double k_rate_max = 1000.0;
constexpr double k_behind_frames_max = 4.0; // further behind than this, the schedule re-anchors
constexpr u32 k_cadence_max = 4;

// std::clamp would let a NaN through, so it becomes 0 first.
double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// Moves *slot on by whole steps to the last slot still at or before t.
void skip_to_last_due(double* slot, double step, double t)
{
    if (*slot + step > t)
        return;
    *slot += std::floor((t - *slot) / step) * step;
    while (*slot + step <= t) // the division may land one step short
        *slot += step;
    // Rounding may also land past t, so the slot is brought back.
    while (*slot > t)
        *slot -= step;
}

} // namespace

void frame_interpolation_schedule_reset(FrameInterpolationSchedule* s)
{
    if (s)
        *s = FrameInterpolationSchedule {};
}

int frame_interpolation_schedule_begin(
    FrameInterpolationSchedule* s, u64 now, u64 ticks_per_second, double source_hz, double present_hz)
{
    return frame_interpolation_schedule_begin_phase(s, now, ticks_per_second, source_hz, present_hz, 0.0, 1.0);
}

int frame_interpolation_schedule_begin_phase(FrameInterpolationSchedule* s, u64 now, u64 ticks_per_second,
    double source_hz, double present_hz, double phase_from, double phase_to)
{
    if (!s)
        return 0;
    const double tps = double(ticks_per_second);
    // Refuses rates that cannot be scheduled: presenting slower than the source, or a period
    // shorter than one tick. A refused call also drops the old schedule.
    if (ticks_per_second == 0 || !std::isfinite(source_hz) || !std::isfinite(present_hz) || source_hz < 1.0
        || present_hz > k_rate_max || source_hz > k_rate_max || source_hz > present_hz || tps / source_hz < 1.0
        || tps / present_hz < 1.0) {
        *s = FrameInterpolationSchedule {};
        return 0;
    }
    const double src = tps / source_hz;
    const double step = tps / present_hz;
    const double t = double(now);
    const double e = s->prev_end;
    // The new interval starts where the last one ended, so intervals join without gaps. With a
    // source period of 100 and a previous end of 1000, any time from 900 to 1400 continues;
    // outside that the schedule starts again from now.
    if (e <= 0.0 || e > t + src || t > e + k_behind_frames_max * src) {
        s->start = t;
        s->end = t + src;
        s->next_slot = t + step;
    } else {
        s->start = e;
        s->end = e + src;
    }
    s->prev_end = s->end;
    s->step = step;
    s->phase_from = clamp01(phase_from);
    // Never below phase_from, so the phase cannot run backwards within an interval.
    s->phase_to = std::max(s->phase_from, clamp01(phase_to));
    // Slots missed since the last call are dropped, leaving at most one overdue.
    skip_to_last_due(&s->next_slot, step, t);
    return 1;
}

int frame_interpolation_schedule_next(FrameInterpolationSchedule* s, u64 now, u64* present_time, float* phase)
{
    // The half tick keeps a slot that rounding pushed just past the interval's end.
    if (!s || s->step <= 0.0 || s->next_slot > s->end + 0.5)
        return 0;
    const double slot = s->next_slot;
    s->next_slot += s->step;
    // A late call is given the present time, but never one past the end. For an interval of 1000
    // to 1100, a slot at 1025 and now = 1040, the time is 1040 and the phase 0.4 of the way.
    const double c = std::min(std::max(double(now), slot), s->end);
    const double span = s->end - s->start;
    const double f = span <= 0.0 ? 1.0 : (c - s->start) / span;
    if (present_time)
        *present_time = u64(c + 0.5);
    if (phase)
        *phase = float(s->phase_from + (s->phase_to - s->phase_from) * std::clamp(f, 0.0, 1.0));
    return 1;
}

int frame_interpolation_schedule_due(FrameInterpolationSchedule* s, u64 now, double limit, u64* present_time)
{
    if (!s || s->step <= 0.0 || s->next_slot <= 0.0)
        return 0;
    const double t = double(now);
    // Unlike the next call, this leaves the slot in place; the caller takes it with consume, so
    // asking twice does not lose it.
    skip_to_last_due(&s->next_slot, s->step, std::min(t, limit));
    if (s->next_slot > t || s->next_slot > limit)
        return 0;
    if (present_time)
        *present_time = u64(s->next_slot + 0.5);
    return 1;
}

void frame_interpolation_schedule_consume(FrameInterpolationSchedule* s)
{
    if (s)
        s->next_slot += s->step;
}

u64 frame_interpolation_schedule_end(const FrameInterpolationSchedule* s)
{
    if (!s || s->end <= 0.0)
        return 0;
    return u64(s->end + 0.5);
}

void frame_flip_tracker_reset(FrameFlipTracker* t)
{
    if (t)
        *t = FrameFlipTracker { 0, 1, 0 };
}

int frame_flip_is_new_frame(
    int forced_a, int forced_b, int forced_c, u64 value_1, u64 value_2, u64 previous_1, u64 previous_2)
{
    return forced_a || forced_b || forced_c || value_1 != previous_1 || value_2 != previous_2;
}

u32 frame_flip_tracker_vblank(FrameFlipTracker* t, int new_frame, double* phase, double* next_phase)
{
    if (!t) {
        if (phase)
            *phase = 0.0;
        if (next_phase)
            *next_phase = 1.0;
        return 0;
    }
    // A tracker that was only zeroed would otherwise divide by zero below.
    if (t->cadence == 0)
        t->cadence = 1;
    u32 index = t->count;
    if (new_frame) {
        // The vblanks the previous frame lasted predict this one's length. After a frame of 2
        // vblanks the phases run 0 to 0.5, then 0.5 to 1, and a third vblank stays at 1. The first
        // frame has nothing to measure and keeps the current cadence.
        if (t->frames > 0)
            t->cadence = std::clamp<u32>(t->count, 1, k_cadence_max);
        if (t->frames != 0xFFFFFFFFu)
            t->frames++;
        t->count = 0;
        index = 0;
    }
    const double cadence = double(t->cadence);
    if (phase)
        *phase = clamp01(double(index) / cadence);
    if (next_phase)
        *next_phase = clamp01(double(index + 1) / cadence);
    // The count stops at 0xFFFF, so a picture that never changes cannot wrap it back to 0.
    if (index <= 0xFFFE)
        t->count = index + 1;
    return index;
}
