// Frame generation's scheduling: how many generated frames fit before a real frame (the
// plan), when each is due, and the four controllers that pause generation after trouble
// (breaker), cap it (ceiling), track the cost of one generated frame (cost model) and notice
// late guest frames (pace monitor). Pure functions and plain records, no GL and no clock of
// their own: callers pass the time. Used by the render thread's real-frame plan and tick and
// by the frame boundary on the emulation thread (pace monitor only).
//
// Times are seconds as double; names ending in _ns are nanoseconds of the render thread's
// clock. A slot is one display refresh within the real-frame period.
#pragma once

#include <cstdint>

// Display refreshes one real frame spans, 1 to 64 (a frame up to 1.5 % longer than a whole
// number of refreshes counts as that number); 0 when either argument is not positive.
int fg_slots(double period, double refresh_hz);
// fg_slots / period; refresh_hz unchanged when either argument is not positive.
double fg_plan_hz(double period, double refresh_hz);
// Generated frames for one real frame within share of the period after the real frame's own
// cost; gen_cost <= 0 (no estimate) allows one when a third of the share is left.
int fg_plan(double period, double plan_hz, double real_cost, double gen_cost, double share, int ceiling);
// Spacing of the generated frames.
double fg_step_s(double period, double refresh_hz, int n);
// The next due time: due + step while the cadence holds (due just passed), else now + step.
uint64_t fg_next_due(uint64_t due_ns, uint64_t now_ns, uint64_t step_ns);
// Position of the next picture within the real-frame period; 0 when it would fall at or
// after 98.5 % of it (or the period is 0).
double fg_clock_phase(uint64_t elapsed_ns, uint64_t step_ns, uint64_t period_ns);

// Pauses generation after a trip; a trip soon after a pause ended doubles the next pause.
struct FgBreaker {
    double blocked_until; // generation refused while now < this
    double backoff;       // length of the last block, 0 before the first
    double block_end;
    double base, max, window;
    int32_t trips;
    const char* reason;   // text of the last trip
};
void fg_breaker_init(FgBreaker* b, double base, double max, double window);
// The block length started, or blocked_until when a block was already running.
double fg_breaker_trip(FgBreaker* b, double now, const char* reason);
int fg_breaker_open(const FgBreaker* b, double now);

// Smoothed cost of one generated frame, with probes: an estimate over budget for a while is
// reported as 0 once so one frame is tried and measured again.
struct FgCostModel {
    double estimate; // 0 = not measured
    int32_t samples, skipped, probes, cold, probing;
    double over_since; // -1 while within budget
    double probe_at;
    double probe_backoff, probe_backoff_base, probe_backoff_max;
    int32_t clamp;     // limit a sample to 4 x the estimate before smoothing
};
void fg_cost_init(FgCostModel* c, double backoff_base, double backoff_max);
// Drops the next count samples (surfaces were just made).
void fg_cost_cold(FgCostModel* c, int count);
void fg_cost_add(FgCostModel* c, double sample, double budget);
// The estimate the plan uses; 0 starts a probe.
double fg_cost_estimate(FgCostModel* c, double now, double budget);

// The largest number of generated frames per real frame: lowered by trips, recovering one
// every step seconds.
struct FgCeiling {
    int32_t ceiling, max;
    double last_trip; // -1e30 never
    double step;
};
void fg_ceiling_init(FgCeiling* c, int max, double step);
void fg_ceiling_trip(FgCeiling* c, int n, double now);
int fg_ceiling_get(FgCeiling* c, double now);

// Expected time of the next guest frame boundary.
struct FgPaceMonitor {
    double expected;
    int32_t started;
};
// 1 when this boundary came later than expected + tolerance.
int fg_pace_note(FgPaceMonitor* p, double now, double period, double tolerance);
