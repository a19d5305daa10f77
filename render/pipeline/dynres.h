// The two dynamic-resolution controllers the host drives: the classic controller
// (DynresController, rendering on the main thread, fed the host's busy time per frame) and
// the render-thread controller (DynrtController, fed the render thread's cost). Levels are
// whole internal scales (1 = native). Both close a window every fraction of a second, step
// down when busy and up after lasting headroom, check each step against its prediction,
// learn the share of the cost that scales with the pixel count, and block levels that keep
// relapsing. Pure computation on the caller's clock (seconds); one thread, no locks.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

enum { DYNRES_LEVEL_MAX = 32 };

struct DynresParams {
    double window_s;            // a window closes when its summed frame budgets reach this
    double late_factor;         // a sample is late beyond this times its budget
    double gap_factor;          // a gap beyond this times its budget ...
    double gap_hold_s;          // ... holds this long
    double busy_load;           // busy at this load ...
    int busy_late_frames;       // ... with this many late samples
    double sustained_busy_load; // or above this load two windows in a row
    double down_target_load;    // a down step aims at or below this load
    double down_interval_s;     // least time between down steps ...
    int down_late_frames;       // ... unless this many samples were late
    double down_effect_fraction;
    double undo_delay_s;
    double down_block_s, down_block_max_s, block_reset_s;
    double headroom_load, headroom_s;
    double up_after_up_s, up_after_down_s;
    double relapse_s, up_block_s, up_block_max_s, up_block_reset_s;
    double scaled_share, share_rate;
    double step_cost_s;
};

struct DynrtParams {
    double window_s;
    double over_margin; // over budget at a load of 1 minus this
    int over_windows;
    double interval_load;
    double queue_full_share, queue_empty_share;
    double guest_late_factor, guest_bound_load;
    double headroom_load, headroom_s, up_interval_s;
    double down_effect_fraction;
    double down_block_s, down_block_max_s, block_reset_s;
    double strike_s;
    double relapse_s, up_block_s, up_block_max_s, up_block_reset_s;
    double scaled_share, share_rate;
    double gap_factor, gap_hold_s;
    double min_frames_per_sample;
    double descent_s, descent_load;
};

// One frame for the classic controller (seconds): the frame budget, the time since the
// previous sample, the host's work in it, and whether it is left out.
struct DynresSample {
    double target, interval, busy;
    int skipped;
};
// One frame for the render-thread controller: the budget, the interval, the frames the render
// thread finished since the previous sample, its busy time (frame generation included), the
// emulation thread's wait for room in the ring, the skip flag, and frame generation's part.
struct DynrtSample {
    double target, interval;
    int frames;
    double render, backpressure;
    int skipped;
    double framegen;
};

struct DynresController {
    DynresParams params;
    int floor, ceiling, level, forced;
    double scaled_share;
    double win_budget, win_busy, win_interval; // the open window
    int win_samples, win_late;
    double load, vblank_hz; // the last closed window
    int late, closed;
    double prev_load; // -1: none
    double hold_until;
    double headroom;
    int up_ready;
    double last_step_time, last_down_time;
    int last_step_up;
    double entered_at[DYNRES_LEVEL_MAX + 1];
    double up_blocked_until[DYNRES_LEVEL_MAX + 1];
    double up_block[DYNRES_LEVEL_MAX + 1];
    double down_blocked_until, down_block, last_down_block_time;
    int chk_pending, chk_from, chk_to, chk_windows, chk_down; // the check after a step
    double chk_load_before, chk_predicted;
    int undo_level;
    double undo_at;
    double step_cost_s; // smoothed
    u64 downs, ups, undos, relapses, windows, held_windows;
    const char* last_reason;
    double last_reason_at;
};

struct DynrtController {
    DynrtParams params;
    int floor, ceiling, level, forced;
    double scaled_share;
    double win_budget, win_interval, win_render, win_bp, win_fg; // the open window
    int win_samples, win_frames;
    double load, load_net, bp_share, guest_hz; // the last closed window
    int closed, guest_bound, over, over_run;
    double hold_until;
    double headroom;
    double last_step_time, last_down_time;
    double entered_at[DYNRES_LEVEL_MAX + 1];
    double up_blocked_until[DYNRES_LEVEL_MAX + 1];
    double up_block[DYNRES_LEVEL_MAX + 1];
    double down_blocked_until, down_block, last_down_block_time;
    int chk_pending, chk_from, chk_to, chk_windows, chk_down;
    double chk_load_before, chk_predicted, chk_bp_before;
    int strike, strike_level;
    double strike_time;
    int descent_armed, descent_used;
    double descent_until;
    u64 downs, ups, undos, relapses, windows, held_windows, guest_bound_windows, thin_windows, fast_downs;
    const char* last_reason;
    double last_reason_at;
};

void dynres_default_params(DynresParams* p);
void dynrt_default_params(DynrtParams* p);
// Clears the controller, copies the parameters (defaults when null), clamps the ceiling to
// 1..32, the floor to 1..ceiling and the start level to floor..ceiling; reason "start". The
// render-thread controller starts armed for a fast descent.
void dynres_init(DynresController* c, const DynresParams* p, int floor, int ceiling, int start);
void dynrt_init(DynrtController* c, const DynrtParams* p, int floor, int ceiling, int start);
// A level below 1 releases the force and answers the current level; otherwise forces the
// level clamped to floor..ceiling, makes it current and answers it.
int dynres_force(DynresController* c, int level);
int dynrt_force(DynrtController* c, int level);
// Folds a measured step cost (seconds, ignored unless positive) into the smoothed one.
void dynres_note_step_cost(DynresController* c, double seconds);
// Holds the level until now + seconds (the later end wins) and forgets the open window.
void dynres_hold(DynresController* c, double now, double seconds);
void dynrt_hold(DynrtController* c, double now, double seconds);
// One frame's measurement: the level to use (always within floor..ceiling).
int dynres_sample(DynresController* c, double now, const DynresSample* s);
int dynrt_sample(DynrtController* c, double now, const DynrtSample* s);
// Seconds the up-step to level stays blocked at now (0 when allowed or level > 32).
double dynres_up_blocked_s(const DynresController* c, int level, double now);
double dynrt_up_blocked_s(const DynrtController* c, int level, double now);
// The load predicted at level `to` from a load at `from` with the controller's scaled share.
double dynres_predict(const DynresController* c, double load, int from, int to);
double dynrt_predict(const DynrtController* c, double load, int from, int to);
// Arms a fast descent (after a save-state load, a game entry or a window resize).
void dynrt_arm_descent(DynrtController* c);
// The level a fast descent from `level` at `load` goes to.
int dynrt_descent_target(const DynrtController* c, double load, int level);
