// The host side of dynamic resolution: the container g_dynres with both controllers, its
// set-up at each boot (the range from the renderer's ceiling and the minimum setting), the
// level steps with their cost, a forced level, and the summary and status JSON the debug
// server reads. Every call into the renderer, the display and the controllers goes through
// one table (g_dynres_ops), so tests put fakes behind it; the default is the real one.
// The host frame's per-frame sample feeds the controllers. Main thread.
#pragma once

#include <cstdio>

#include "render/gl/gl_dynres.h"
#include "render/gl/gl_render_thread.h"
#include "render/pipeline/dynres.h"
#include "runtime/core/cpu/cpu_state.h"

// Environment overrides of the video settings (start-up fills them): the dynamic-resolution
// request (-1 not set), its minimum and the internal resolution (0 not set).
extern int g_video_dynres_env;
extern int g_video_dynres_min_env;
extern int g_video_internal_res_env;

struct DynresHost {
    u8 enabled;
    DynresController classic;
    u64 last_sample_counter; // 0: the next sample takes baselines
    u64 wait_baseline;
    u64 ledger_baselines[6];
    u64 pacer_wait_total; // ticks in wall-clock pacer waits while enabled
    u64 step_cost_total;  // ticks spent stepping since the previous sample
    s32 last_window_w, last_window_h;
    u8 game_started;
    double pending_load_hold; // seconds (2.0 after a save-state load), taken by the next sample
    const char* hold_text;    // "" when none
    u64 trace_windows_seen;
    s32 step_from, step_to;
    double step_ms, step_interval_ms;
    u8 step_pending;
    std::FILE* trace;
    double trace_start;
    u8 rt_mode; // the render thread ran at the last sample
    DynrtController rt;
    u64 rt_cost_baselines[6];
    u64 back_pressure_baseline;
    u64 fg_baselines[3];
    double fg_cost_per_frame, fg_debt;
    u64 rt_windows_seen;
    u8 trace_header_written;
    double cpu_ms, gpu_ms;         // averages of the last closed window
    double cpu_sum, gpu_sum;       // the current window
    u64 frame_sum, gpu_frame_sum;
};
extern DynresHost g_dynres;

// What dynamic resolution calls outside the host, in one table.
struct DynresOps {
    int (*gl_active)(void);
    int (*ceiling)(void);
    void (*stats)(GlDynresStats* out);
    int (*step_now)(int level);
    void (*render_thread_costs)(u64 out[6]);
    int (*display_lines)(void); // the primary display's height x density, half up; 0 none
    u64 (*counter)(void);
    u64 (*frequency)(void);
    void (*classic_defaults)(DynresParams* p);
    void (*classic_init)(DynresController* c, const DynresParams* p, int floor, int ceiling, int start);
    int (*classic_force)(DynresController* c, int level);
    void (*classic_note_step_cost)(DynresController* c, double seconds);
    double (*classic_up_blocked_s)(const DynresController* c, int level, double now);
    void (*rt_defaults)(DynrtParams* p);
    void (*rt_init)(DynrtController* c, const DynrtParams* p, int floor, int ceiling, int start);
    int (*rt_force)(DynrtController* c, int level);
    double (*rt_up_blocked_s)(const DynrtController* c, int level, double now);
    // The host frame's sample: the renderer's ledger and the classic controller's hold and sample.
    void (*host_ledger)(u64 out[6]);
    void (*classic_hold)(DynresController* c, double t, double seconds);
    int (*classic_sample)(DynresController* c, double t, const DynresSample* s);
    // The render-thread side of the sample: whether it runs, its cost measuring, the emulation
    // thread's waits on it (ns), frame generation's costs and holds, and that controller.
    int (*render_thread_active)(void);
    int (*render_thread_measure)(int on);
    u64 (*render_thread_waits_ns)(void);
    u64 (*frame_gen_costs)(u64* generated, u64* measured, u64* cost_ns);
    void (*frame_gen_hold)(int kind, double seconds);
    void (*rt_hold)(DynrtController* c, double t, double seconds);
    int (*rt_sample)(DynrtController* c, double t, const DynrtSample* s);
    void (*rt_arm_descent)(DynrtController* c);
};
extern DynresOps g_dynres_ops;
extern const DynresOps k_dynres_ops_real;

void dynres_setup(void);
void dynres_apply_level(int level);
int psx_dynres_force(int level);
void psx_dynres_summary(int* enabled, int* level, int* floor, int* ceiling);
int psx_dynres_status_json(char* buffer, int size);
// A save-state load asks the next sample to hold for 2 s.
void dynres_request_load_hold(void);
