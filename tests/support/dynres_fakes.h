// Fakes behind dynamic resolution's table of outside calls (g_dynres_ops): an OpenGL
// renderer whose ceiling, level, step answer and statistics the test sets, a display of
// chosen lines, a counter the test moves, a render thread and frame generation with chosen
// readings, and both controllers recorded call by call (then run as the controllers' own code). The host-side tests of dynamic resolution and of the
// host frame's sample use them.
#pragma once

#include <string>
#include <vector>

#include "host/present/dynres_host.h"

struct DynresFakes {
    int gl_active = 1;
    int ceiling = 8;
    int display_lines = 1080;
    int step_answer = 1;    // what a step answers (1 taken, 0 refused)
    u64 step_ticks = 0;     // counter ticks a taken step lasts
    GlDynresStats stats {}; // level follows the taken steps
    u64 rt_costs[6] {};
    u64 now = 1000000;
    u64 frequency = 1000000;
    double up_blocked[DYNRES_LEVEL_MAX + 1] {}; // seconds per level, both controllers
    u64 ledger[6] {};                           // the renderer's host ledger
    int sample_level = 0;                       // what a classic sample answers (0: its level)
    int render_thread_active = 0;
    u64 rt_waits_ns = 0;     // the emulation thread's waits on the render thread
    u64 fg_costs[3] {};      // frames generated, measured, their cost in ns
    int rt_sample_level = 0; // what a render-thread sample answers (0: its level)
    int rt_over_run = -1;    // when >= 0, the over-budget run and net load the sample leaves
    double rt_load_net = 0;
    DynrtSample last_rt_sample {};
    std::vector<std::string> calls;             // "classic_init 3 8 8", "step 2", ...
};
extern DynresFakes g_dynres_fakes;

// Fresh fakes (stats.ceiling = ceiling) behind g_dynres_ops; _remove puts the real table back.
void dynres_fakes_install(void);
void dynres_fakes_remove(void);
