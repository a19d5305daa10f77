// The vblank hook: follows the guest's video standard into the pacing period, runs the frame
// body, starts the render thread once and feeds it and frame generation every frame, flushes
// a pending self-check load, takes the dynamic-resolution sample and, in a match, admits the
// next frame and paces after the barrier. Owns the video-standard follower and the
// render-thread decision.
#include "host/frame/frame_internal.h"
#include "host/frame/host_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "host/host_settings.h"
#include "host/host_video_timing.h"
#include "host/diag/latency_ring.h"
#include "host/present/dynres_host.h"
#include "host/present/present.h"
#include "mods/runtime/mod_runtime.h"
#include "host/startup/netplay_glue.h"
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_play.h"
#include "netplay/session/netplay_rb.h"
#include "platform/sdl/plat_sdl_present.h"
#include "render/gl/gl_frame_gen.h"
#include "render/gl/gl_present.h"
#include "render/gl/gl_render_thread.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/overlay/overlay.h"
#include "runtime/snapshot/savestate.h"

// Each vblank ends in one dynamic-resolution sample built from counter differences: g_dynres keeps
// the previous readings, and a sample moves them on as it takes them. One of two controllers,
// chosen by whether the render thread is active, turns the sample into a level, which is then
// applied. A Hold carries events that make a sample unusable or should steady the level into
// either controller. Order matters: the video standard is followed before the frame body runs, and
// the render thread is started before the sample that checks for it. Starting at -1 makes the
// first call read the standard unless the generation is itself -1.
int g_video_timing_generation_seen = -1;

namespace {
constexpr double k_ntsc_period_ms = 16.683350016683352;
constexpr double k_pal_period_ms = 20.0;
bool s_render_thread_tried;

// Once per process: the render thread (and with it frame generation) starts or is refused.
void render_thread_once(void)
{
    if (s_render_thread_tried)
        return;
    // Set before the attempt, so a refused start is not tried and reported again on every vblank.
    s_render_thread_tried = true;
    gl_renderer_set_present_thread(g_present_thread, g_present_thread_slots);
    if (gr_backend() == 1 && gl_renderer_render_thread_start(g_render_thread_frames)) {
        std::printf("corvane: render thread on (OpenGL, %d frame(s) in flight)\n", g_render_thread_frames);
        if (g_frame_generation) {
            // The method is chosen before frame generation is switched on, and only once the
            // render thread has really started.
            gl_renderer_set_frame_generation_method(g_frame_generation_method);
            gl_renderer_set_frame_generation(1);
            std::printf("corvane: Smooth motion (frame generation) on (render thread, from surplus only)\n");
        }
    } else {
        std::printf("corvane: render thread requested but not started (needs the OpenGL backend without netplay, "
                    "frame interpolation or a 24-bit display)\n");
        if (g_frame_generation)
            std::printf("corvane: Smooth motion (frame generation) needs the render thread; off\n");
    }
    std::fflush(stdout);
}

// The render thread's share of the host frame: its start, frame generation's rates and the
// frame boundary.
void render_thread_frame(void)
{
    if (!g_render_thread)
        return;
    render_thread_once();
    if (g_frame_generation) {
        // With vsync mode 2 the display's highest refresh rate counts when it is known, otherwise
        // the current one. The guest rate comes from its period, so 20 ms gives 50 Hz, and a
        // period of 0 gives 0 instead of a division by zero. Both are passed on every frame, so a
        // change of video standard reaches frame generation without a restart.
        const double host_hz = g_video_vsync == 2 && g_host_refresh_max_hz > 0 ? g_host_refresh_max_hz : g_host_refresh_hz;
        const double guest_hz = g_guest_frame_period_ms > 0 ? 1000.0 / g_guest_frame_period_ms : 0.0;
        gl_renderer_frame_gen_configure(host_hz, guest_hz);
    }
    gl_renderer_render_thread_frame_boundary();
}

// What one sample must respect: seconds asks the controller to hold its level that long, and
// skipped marks the sample's measurements as not to be judged. A null reason means nothing
// happened this frame.
struct Hold {
    const char* reason = nullptr;
    double seconds = 0;
    bool skipped = false;
    void set(const char* r, double s, bool skip)
    {
        reason = r;
        seconds = s;
        skipped = skip;
    }
};

// Collects this frame's events. Each set() replaces the whole hold, so when several apply the last
// one tested wins: a resimulating frame during an overlay compile reports "resim".
Hold hold_reason(void)
{
    Hold h;
    const u8 started = fntrace_is_game_started() ? 1 : 0;
    if (!started)
        h.set("boot", 0, true);
    else if (!g_dynres.game_started)
        h.set("game entry", 5.0, false);
    // Stored after the test above, so "game entry" is seen only on the first sample after the game
    // starts, and again if the started state drops and returns.
    g_dynres.game_started = started;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    if (info.disabled || info.depth24)
        h.set("FMV or no display", 1.0, true);
    else if (s_presentation_fast_forward)
        h.set("fast-forward", 1.0, true);
    else if (mdec_recently_active(2))
        h.set("FMV or no display", 1.0, true);
    if (autocompile_busy())
        h.set("overlay compile", 1.0, true);
    if (psx_netplay_is_resimulating())
        h.set("resim", 1.0, true);
    int w = 0, ht = 0;
    if (sdl_window)
        plat_sdl_window_pixel_size(sdl_window, &w, &ht);
    // A last size of 0 x 0 means no size is known yet, so the first measured size is no resize.
    // The skipped flag is handed through, because a resize must not make an FMV or boot sample
    // count.
    if ((g_dynres.last_window_w || g_dynres.last_window_h) && (w != g_dynres.last_window_w || ht != g_dynres.last_window_h))
        h.set("window resize", 1.0, h.skipped);
    g_dynres.last_window_w = w;
    g_dynres.last_window_h = ht;
    // A load only lengthens the hold: a pending 2 s over a 1 s resize gives 2 s, and skipped stays
    // as it was. Clearing the pending value makes each load count once.
    if (g_dynres.pending_load_hold > 0) {
        h.reason = "savestate load";
        h.seconds = std::max(h.seconds, g_dynres.pending_load_hold);
        g_dynres.pending_load_hold = 0;
    }
    return h;
}

// A controller starts again at the renderer's level with its own parameters and range; a level
// forced on either controller stays forced.
template <class Controller, class Params>
void restart(Controller& c, int other_forced, int level, void (*init)(Controller*, const Params*, int, int, int),
             int (*force)(Controller*, int))
{
    // A copy, because init rewrites the controller that holds these parameters. The forced level
    // must also be read before init; the other controller's takes precedence, and 0 means none is
    // forced.
    const Params p = c.params;
    const int forced = other_forced ? other_forced : c.forced;
    init(&c, &p, c.floor, c.ceiling, level);
    if (forced)
        force(&c, forced);
}

// The render thread started or stopped since the last sample: the controller of the new mode
// starts again from the renderer's level (its own parameters, the configured range, a forced
// level kept) with fresh baselines, and the level holds a while.
void mode_switch(Hold* h)
{
    // Must run before the sample is given to a controller: it selects the controller by setting
    // rt_mode, and the new one has to start from the level the renderer is using now.
    const DynresOps& ops = g_dynres_ops;
    const u8 rt = ops.render_thread_active() ? 1 : 0;
    if (rt == g_dynres.rt_mode)
        return;
    g_dynres.rt_mode = rt;
    ops.render_thread_measure(rt);
    GlDynresStats st;
    ops.stats(&st);
    if (rt) {
        restart(g_dynres.rt, g_dynres.classic.forced, st.level, ops.rt_init, ops.rt_force);
        // The render-thread totals are read again here, so the first sample in this mode covers
        // only work done after the switch and not everything since the thread's counters began.
        ops.render_thread_costs(g_dynres.rt_cost_baselines);
        g_dynres.back_pressure_baseline = ops.render_thread_waits_ns();
    } else {
        restart(g_dynres.classic, g_dynres.rt.forced, st.level, ops.classic_init, ops.classic_force);
    }
    // An event already found this frame keeps its name; the switch only makes sure that the hold
    // lasts at least one second.
    if (!h->reason)
        h->reason = rt ? "render thread started" : "render thread stopped";
    h->seconds = std::max(h->seconds, 1.0);
}

// The hold text: the reason, or with none the previous text until the hold ends.
void note_hold_text(const Hold& h, double t, double hold_until)
{
    if (h.reason)
        g_dynres.hold_text = h.reason;
    else if (t >= hold_until)
        g_dynres.hold_text = "";
}

int classic_sample(const Hold& h, double t, double target, double interval, double busy)
{
    const DynresOps& ops = g_dynres_ops;
    // The hold is placed before the sample is taken, so the sample already falls under it, and the
    // text below is judged by the updated hold_until.
    if (h.seconds > 0)
        ops.classic_hold(&g_dynres.classic, t, h.seconds);
    note_hold_text(h, t, g_dynres.classic.hold_until);
    const DynresSample s{target, interval, busy, h.skipped ? 1 : 0};
    const int level = ops.classic_sample(&g_dynres.classic, t, &s);
    // One trace row per finished window, not per frame. The decision column is filled only if the
    // last decision carries this very sample's time, so an old decision is not repeated in later
    // rows.
    if (g_dynres.trace && g_dynres.classic.windows != g_dynres.trace_windows_seen) {
        g_dynres.trace_windows_seen = g_dynres.classic.windows;
        const bool now_decided = g_dynres.classic.last_reason_at == t;
        std::fprintf(g_dynres.trace, "%.3f,%d,%.3f,%d,%.2f,%s\n", t - g_dynres.trace_start, g_dynres.classic.level,
                     g_dynres.classic.load, g_dynres.classic.late, g_dynres.classic.vblank_hz,
                     now_decided ? g_dynres.classic.last_reason : "");
    }
    return level;
}

// Frame generation's cost since the last sample: every newly generated frame adds the latest
// measured cost per frame to a debt, taken by a sample that saw frames and dropped by a
// skipped one.
double frame_gen_debt(bool frames, bool skipped)
{
    u64 gen = 0, measured = 0, ns = 0;
    g_dynres_ops.frame_gen_costs(&gen, &measured, &ns);
    u64* base = g_dynres.fg_baselines;
    // The cost per frame is refreshed only when new measurements came in; otherwise the last one
    // stands, which also avoids dividing by zero. If 2 more frames were measured and took
    // 4,000,000 ns, the cost is 0.002 s, and 3 newly generated frames then add 0.006 s to the
    // debt.
    if (measured > base[1])
        g_dynres.fg_cost_per_frame = double(ns - base[2]) * 1e-9 / double(measured - base[1]);
    if (gen > base[0])
        g_dynres.fg_debt += double(gen - base[0]) * g_dynres.fg_cost_per_frame;
    base[0] = gen, base[1] = measured, base[2] = ns;
    double taken = 0;
    // A sample that is neither skipped nor saw a frame leaves the debt standing, so the cost is
    // charged to the next sample that did see one.
    if (skipped) {
        g_dynres.fg_debt = 0;
    } else if (frames) {
        taken = g_dynres.fg_debt;
        g_dynres.fg_debt = 0;
    }
    return taken;
}

// Compares the text and not the pointer; a null s, the reason of a frame without events, matches
// nothing.
bool one_of(const char* s, std::initializer_list<const char*> texts)
{
    for (const char* t : texts)
        if (s && std::strcmp(s, t) == 0)
            return true;
    return false;
}

int render_thread_sample(const Hold& h, double t, double target, double interval)
{
    const DynresOps& ops = g_dynres_ops;
    DynrtController& c = g_dynres.rt;
    double hold = h.seconds;
    // Game entry asks for 5 s, but this controller holds for at most 0.5 s of it; the classic one
    // takes the full time.
    if (one_of(h.reason, {"game entry"}) && !h.skipped)
        hold = std::min(hold, 0.5);
    if (one_of(h.reason, {"savestate load", "game entry", "window resize"}))
        ops.rt_arm_descent(&c);
    if (hold > 0)
        ops.rt_hold(&c, t, hold);
    note_hold_text(h, t, c.hold_until);
    u64 costs[6];
    ops.render_thread_costs(costs);
    const u64 waits = ops.render_thread_waits_ns();
    u64 d[6];
    // The counters are running totals, so each is turned into this sample's share before the
    // baselines move on. d[0] counts frames, d[1] is their work in nanoseconds, and d[2] and d[3]
    // are the CPU and GPU times averaged below.
    for (int i = 0; i < 6; i++)
        d[i] = costs[i] - g_dynres.rt_cost_baselines[i];
    std::copy(costs, costs + 6, g_dynres.rt_cost_baselines);
    const double back_pressure = double(waits - g_dynres.back_pressure_baseline) * 1e-9;
    g_dynres.back_pressure_baseline = waits;
    g_dynres.cpu_sum += double(d[2]) * 1e-6;
    g_dynres.gpu_sum += double(d[3]) * 1e-6;
    g_dynres.frame_sum += d[0];
    g_dynres.gpu_frame_sum += d[4];
    const double debt = frame_gen_debt(d[0] >= 1, h.skipped);
    // Kept because rt_sample can change c.level, and the drop is detected by comparing against the
    // level before it.
    const int before = c.level;
    // Frame generation's debt is added to the work time and also passed separately: 12,000,000 ns
    // of work and 0.002 s of debt give 0.014 s busy with 0.002 s of it known as debt.
    const DynrtSample s{target, interval, int(d[0]), double(d[1]) * 1e-9 + debt, back_pressure, h.skipped ? 1 : 0, debt};
    const int level = ops.rt_sample(&c, t, &s);
    if (level < before)
        ops.frame_gen_hold(0, 0.25);
    else if (c.over_run >= 1 && c.load_net >= 1.0 - c.params.over_margin)
        ops.frame_gen_hold(1, 0.1);
    // The averages are published once per window, then the sums start again. CPU time is divided
    // by all frames but GPU time only by those counted in d[4], and a window without such frames
    // gives 0.
    if (c.windows != g_dynres.rt_windows_seen) {
        g_dynres.rt_windows_seen = c.windows;
        g_dynres.cpu_ms = g_dynres.frame_sum ? g_dynres.cpu_sum / double(g_dynres.frame_sum) : 0.0;
        g_dynres.gpu_ms = g_dynres.gpu_frame_sum ? g_dynres.gpu_sum / double(g_dynres.gpu_frame_sum) : 0.0;
        g_dynres.cpu_sum = g_dynres.gpu_sum = 0;
        g_dynres.frame_sum = g_dynres.gpu_frame_sum = 0;
        if (g_dynres.trace) {
            // Written when the first row of this mode is due, since these rows have more columns
            // than the classic controller's in the same trace.
            if (!g_dynres.trace_header_written) {
                g_dynres.trace_header_written = 1;
                std::fprintf(g_dynres.trace, "# render thread: t_s,level,load,bp_share,guest_hz,cpu_ms,gpu_ms,"
                                             "guest_bound,decision\n");
            }
            std::fprintf(g_dynres.trace, "%.3f,%d,%.3f,%.3f,%.2f,%.2f,%.2f,%d,%s\n", t - g_dynres.trace_start,
                         c.level, c.load, c.bp_share, c.guest_hz, g_dynres.cpu_ms, g_dynres.gpu_ms, c.guest_bound,
                         c.last_reason_at == t && c.last_reason ? c.last_reason : "");
        }
    }
    return level;
}

} // namespace

// Splits the time since the last sample into known waits and the remainder, which the classic
// controller takes as the frame's busy time. Ledger and counter values are in ticks; dividing by f
// gives seconds.
void dynres_sample_frame(void)
{
    const DynresOps& ops = g_dynres_ops;
    if (!g_dynres.enabled || !ops.gl_active())
        return;
    const u64 now = ops.counter();
    const double f = double(ops.frequency());
    u64 ledger[6];
    ops.host_ledger(ledger);
    // The first sample has no earlier reading to subtract, so it only records the baselines.
    if (!g_dynres.last_sample_counter) {
        std::copy(ledger, ledger + 6, g_dynres.ledger_baselines);
        g_dynres.wait_baseline = g_dynres.pacer_wait_total;
        g_dynres.last_sample_counter = now;
        return;
    }
    u64 d[6];
    for (int i = 0; i < 6; i++)
        d[i] = ledger[i] - g_dynres.ledger_baselines[i];
    const double interval = double(now - g_dynres.last_sample_counter) / f;
    const double target = g_frame_period_ms / 1000.0;
    const double pass = double(d[1]) / f;
    // Of d[4] passes that took d[2] ticks together, all but one count as extra: 3 passes in 3 ms
    // give 2 ms.
    const double extra = d[4] >= 2 ? double(d[2]) / f * double(d[4] - 1) / double(d[4]) : 0.0;
    const double late = g_dynres.classic.params.late_factor > 0 ? g_dynres.classic.params.late_factor : 1.1;
    // Swap time is taken off only if the frame was on time or had pass time. With a 20 ms target
    // and a factor of 1.1 the limit is 22 ms; a later frame without pass time keeps its swap time
    // as busy.
    const double swap = (pass > 0 || interval <= target * late) ? double(d[3]) / f : 0.0;
    const double idle = double(d[0]) / f;
    const double waits = double(g_dynres.pacer_wait_total - g_dynres.wait_baseline) / f;
    const double step = double(g_dynres.step_cost_total) / f;
    // Cleared once read, so the cost of a level change is taken off one interval only.
    g_dynres.step_cost_total = 0;
    std::copy(ledger, ledger + 6, g_dynres.ledger_baselines);
    g_dynres.wait_baseline = g_dynres.pacer_wait_total;
    g_dynres.last_sample_counter = now;
    // The interval just measured is the first to end after the pending level change, so it is
    // logged against that step once.
    if (g_dynres.step_pending) {
        g_dynres.step_pending = 0;
        g_dynres.step_interval_ms = interval * 1000.0;
        if (g_dynres.trace)
            std::fprintf(g_dynres.trace, "%.3f,%d,,,,step %d->%d %.2f ms interval %.2f ms\n",
                         double(now) / f - g_dynres.trace_start, g_dynres.step_to, g_dynres.step_from,
                         g_dynres.step_to, g_dynres.step_ms, g_dynres.step_interval_ms);
    }
    Hold h = hold_reason();
    const double t = double(now) / f;
    // Comes before rt_mode is read below, so a render thread started this vblank is sampled by its
    // own controller at once.
    mode_switch(&h);
    // For example 16.7 ms with 5 ms of pacer waits, 1 ms idle, 2 ms of swap and 0.7 ms of step
    // cost leaves 8 ms busy.
    const double busy = interval - waits - idle - swap - pass - extra - step;
    const int level = g_dynres.rt_mode ? render_thread_sample(h, t, target, interval)
                                       : classic_sample(h, t, target, interval, busy);
    dynres_apply_level(level);
}

namespace {
// After a match frame: the barrier until the next frame may run, then pacing, except for a
// frame the match grants to catch up (it runs unpaced and uses up one of the budget's frames).
void netplay_tail(const HostFrameResult& r)
{
    if (!psx_return_to_lobby_requested())
        netplay_barrier_admit(r.barrier_pad);
    psx_netplay_rb_flush_resume();
    // The lobby request is tested again, since it may have come up during the barrier. These
    // frames leave before the catch-up test, so they do not use up the budget.
    if (r.present_skipped || psx_return_to_lobby_requested() || psx_netplay_is_resimulating() ||
        psx_netplay_rb_tip_holding())
        return;
    // A 24-bit display never runs unpaced here: it goes on to the wait and leaves the budget
    // alone.
    if (!gpu_display_is_depth24() && psx_netplay_catchup_budget() >= 1) {
        psx_netplay_catchup_consume_frame();
        return;
    }
    if (present_should_wall_pace()) {
        frame_pacer_wait(&s_frame_pacer, g_frame_period_ms);
        latency_ring_mark(1);
    }
}
} // namespace

bool present_should_wall_pace(void)
{
    // When interpolation sets the presentation times itself, a second wait here would hold the
    // same frame twice.
    if (g_frame_interpolation && gr_backend() == 1 && gl_renderer_interpolation_owns_cadence())
        return false;
    return g_frame_period_ms > 0;
}

void sync_guest_cadence_to_video_standard(void)
{
    const int gen = psx_video_timing_generation();
    if (gen == g_video_timing_generation_seen)
        return;
    // Noted before the mod test, so a standard change that arrives while a mod sets the vblank
    // rate is not picked up later.
    g_video_timing_generation_seen = gen;
    if (g_mod_native_vblank_rate)
        return;
    const bool pal = psx_video_timing_is_pal() != 0;
    const double period = pal ? k_pal_period_ms : k_ntsc_period_ms;
    if (period == g_guest_frame_period_ms)
        return;
    // Both periods change together: one feeds the guest rate for frame generation, the other
    // pacing and the resolution target. NTSC gives 59.94 Hz and PAL 50.00 Hz.
    g_guest_frame_period_ms = g_frame_period_ms = period;
    std::printf("corvane: guest video standard %s: pacing %.2f Hz\n", pal ? "PAL" : "NTSC", 1000.0 / period);
    std::fflush(stdout);
    if (sdl_window)
        refresh_host_display_cadence(1, 0);
    // Follows the display refresh above, so interpolation is set up with the host rate as it
    // stands afterwards.
    if (g_frame_interpolation && gr_backend() == 1)
        gl_renderer_set_interpolation(g_frame_interpolation, g_host_refresh_hz, g_frame_interpolation_fps,
                                      1000.0 / g_frame_period_ms, 0);
}

void sdl_vblank_present(void)
{
    sync_guest_cadence_to_video_standard();
    HostFrameResult r;
    sdl_vblank_present_body(&r);
    g_host_frame_last = r;
    render_thread_frame();
    psx_selfcheck_flush_load();
    dynres_sample_frame();
    // The wait comes last, so the render thread's frame boundary and the sample are not delayed by
    // it.
    if (r.netplay_frame)
        netplay_tail(r);
}
