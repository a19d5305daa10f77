// The two dynamic-resolution controllers as the host drives them: the classic controller
// (DynresController, rendering on the main thread) and the render-thread controller
// (DynrtController). Levels are whole internal scales (1 = native). Not built yet:
// runtime/stubs/dynres_stub.cpp stands in with controllers that keep their range and a forced
// level but never sample, hold or block a step.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

enum { DYNRES_PARAM_COUNT = 26, DYNRT_PARAM_COUNT = 27, DYNRES_LEVEL_MAX = 32 };

// Parameter blocks: [0] the sample window in seconds (0.5), [1] the late-frame factor (1.1)
// for the classic one; [1] the budget margin (0.15) for the render-thread one.
struct DynresParams {
    double v[DYNRES_PARAM_COUNT];
};
struct DynrtParams {
    double v[DYNRT_PARAM_COUNT];
};

struct DynresController {
    DynresParams params;
    int floor, ceiling, level, forced;
    double load, vblank_hz, scaled_share; // the last closed window's load and vblank rate
    int late;                             // late frames in that window
    double hold_until, down_blocked_until;
    double up_blocked_until[DYNRES_LEVEL_MAX + 1];
    double step_cost_s; // smoothed
    u64 downs, ups, undos, relapses, windows, held_windows;
    char last_reason[48];
    double last_reason_at;
};

struct DynrtController {
    DynrtParams params;
    int floor, ceiling, level, forced;
    double load, load_net, bp_share, guest_hz, scaled_share;
    int guest_bound, over, descent_armed;
    double hold_until, down_blocked_until;
    double up_blocked_until[DYNRES_LEVEL_MAX + 1];
    u32 over_run;
    u64 downs, ups, undos, relapses, windows, held_windows, guest_bound_windows, thin_windows, fast_downs;
    char last_reason[48];
    double last_reason_at;
};

void dynres_default_params(DynresParams* p);
void dynrt_default_params(DynrtParams* p);
// Clears the controller, copies the parameters (defaults when null), clamps the ceiling to
// 1..32, the floor to 1..ceiling and the start level to floor..ceiling; reason "start".
void dynres_init(DynresController* c, const DynresParams* p, int floor, int ceiling, int start);
void dynrt_init(DynrtController* c, const DynrtParams* p, int floor, int ceiling, int start);
// A level below 1 releases the force and answers the current level; otherwise forces
// max(level, floor) capped at the ceiling, makes it current and answers it.
int dynres_force(DynresController* c, int level);
int dynrt_force(DynrtController* c, int level);
// Folds a measured step cost (seconds) into the smoothed one.
void dynres_note_step_cost(DynresController* c, double seconds);
// One frame's measurement for the classic controller (seconds): the pacing target, the
// interval since the previous sample, the busy part of it, and whether it is left out.
struct DynresSample {
    double target, interval, busy;
    int skipped;
};
// Holds the level for seconds from t (the later end wins); a sample answers the level.
void dynres_hold(DynresController* c, double t, double seconds);
int dynres_sample(DynresController* c, double t, const DynresSample* s);
// Seconds the up-step to level stays blocked at now (0 when not blocked).
double dynres_up_blocked_s(const DynresController* c, int level, double now);
double dynrt_up_blocked_s(const DynrtController* c, int level, double now);
