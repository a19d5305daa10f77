// Dynamic resolution's host side (see dynres_host.h): set-up, level steps, forcing, the
// summary and the status JSON. Owns g_dynres and the environment overrides of the video
// settings it reads.
#include "host/present/dynres_host.h"

#include <cmath>
#include <cstring>

#include "host/host_settings.h"
#include "mods/runtime/mod_runtime.h"
#include "platform/sdl/plat_sdl_present.h"
#include "render/gl/gl_frame_gen.h"
#include "render/pipeline/render_thread.h"
#include "runtime/core/util/psx_host.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu_frontend.h"

// Unset is -1 here because an override of 0 must count: requested() takes any value from 0 up.
int g_video_dynres_env = -1;
int g_video_dynres_min_env;
int g_video_internal_res_env;
// hold_text must point at a string before dynres_setup has run, since the status JSON prints it
// with %s.
DynresHost g_dynres = [] {
    DynresHost d {};
    d.hold_text = "";
    return d;
}();

namespace {

int real_gl_active(void) { return gr_backend() == 1; }

// Rounds half up. The 0 for no display is harmless to dynres_setup: it never exceeds the reference
// lines, so the floor stays 1.
int real_display_lines(void)
{
    PlatDisplayMode mode;
    if (!plat_sdl_display_current_mode(0, &mode) || mode.h <= 0)
        return 0;
    const double density = 1.0; // SDL2 reports no pixel density
    return int(mode.h * density + 0.5);
}

u64 real_counter(void) { return psx_host_perf_counter(); }

// The emulation thread's waits at frame ends and on a full ring.
u64 real_render_thread_waits_ns(void)
{
    RtStats st{};
    rt_get_stats(&st);
    return st.frames_ahead_wait_ns + st.ring_full_wait_ns;
}
u64 real_frequency(void) { return psx_host_perf_frequency(); }

int requested(void) { return g_video_dynres_env >= 0 ? g_video_dynres_env : g_video_dynres; }

// The fallback of 240 also keeps the floor calculation in dynres_setup from dividing by zero.
int ref_lines(void) { return g_video_ref_lines > 0 ? g_video_ref_lines : 240; }

// Reads the clock through the table, so a test's fake clock drives every time in this file. A
// frequency of 0 gives time 0 instead of a division by zero.
double now_s(void)
{
    const u64 f = g_dynres_ops.frequency();
    return f ? double(g_dynres_ops.counter()) / double(f) : 0.0;
}

// Seconds from now until a controller's time (0 when past).
double left_s(double until, double now) { return until - now > 0 ? until - now : 0.0; }

} // namespace

// The entries are matched to DynresOps by position, so a new field needs its function at the same
// place in both lists. Neighbours such as real_counter and real_frequency share a signature, so
// swapping them would still compile.
const DynresOps k_dynres_ops_real = {
    real_gl_active,
    gl_renderer_dynamic_resolution_ceiling,
    gl_renderer_dynres_stats,
    gl_renderer_step_internal_scale_now,
    gl_renderer_render_thread_costs,
    real_display_lines,
    real_counter,
    real_frequency,
    dynres_default_params,
    dynres_init,
    dynres_force,
    dynres_note_step_cost,
    dynres_up_blocked_s,
    dynrt_default_params,
    dynrt_init,
    dynrt_force,
    dynrt_up_blocked_s,
    gl_renderer_host_ledger,
    dynres_hold,
    dynres_sample,
    gl_renderer_render_thread_active,
    gl_renderer_render_thread_measure,
    real_render_thread_waits_ns,
    gl_renderer_frame_gen_costs,
    gl_renderer_frame_gen_hold,
    dynrt_hold,
    dynrt_sample,
    dynrt_arm_descent,
};
DynresOps g_dynres_ops = k_dynres_ops_real;

void dynres_setup(void)
{
    // The old trace is closed before the memset, which would otherwise wipe the only pointer to it
    // and leave the file open across boots.
    if (g_dynres.trace)
        std::fclose(g_dynres.trace);
    std::memset(&g_dynres, 0, sizeof g_dynres);
    g_dynres.hold_text = "";
    const DynresOps& ops = g_dynres_ops;
    if (!ops.gl_active())
        return;
    const int ceiling = ops.ceiling();
    // With a ceiling of 1 there is no range to move in, so enabled stays 0 from the memset. The
    // message appears only when the feature was asked for.
    if (ceiling <= 1) {
        if (requested())
            std::printf("corvane: dynamic resolution off: the internal scale is fixed here (1x, the high-resolution "
                        "window, or dual raster)\n");
        return;
    }
    const int minimum = g_video_dynres_min_env ? g_video_dynres_min_env : g_video_dynres_min;
    const int mod_ir = psx_mod_internal_resolution_request();
    // The environment's internal resolution wins over a mod's request, which wins over the
    // setting; 0 passes the choice on to the next.
    const int ir = g_video_internal_res_env ? g_video_internal_res_env : mod_ir ? mod_ir : g_video_internal_res;
    const int display = ops.display_lines();
    // A minimum of -1 follows the internal resolution when one is set; without one, -1 stays and
    // the display's height becomes the target below. A basis of 0 or 1 skips the calculation and
    // leaves the floor at 1x.
    const int basis = minimum == -1 && ir ? ir : minimum;
    int floor = 1;
    if (basis != 0 && basis != 1) {
        const int target = basis >= 2 ? basis : display;
        const int ref = ref_lines();
        if (target > ref) {
            // Rounds up so the floor covers the whole target: 1080 lines over a reference of 240
            // give (1080 + 239) / 240 = 5. With a ceiling of 4 that becomes 4, and since floor and
            // ceiling are then equal, enabled is 0.
            floor = (target + ref - 1) / ref;
            floor = floor < 1 ? 1 : floor > ceiling ? ceiling : floor;
        }
    }
    DynresParams cp;
    ops.classic_defaults(&cp);
    // Both controllers get the same range and start at the ceiling, because rt_mode, which decides
    // between them, can change after set-up.
    ops.classic_init(&g_dynres.classic, &cp, floor, ceiling, ceiling);
    DynrtParams rp;
    ops.rt_defaults(&rp);
    ops.rt_init(&g_dynres.rt, &rp, floor, ceiling, ceiling);
    g_dynres.enabled = floor < ceiling;

    // A forced level enables the feature even when floor equals ceiling. Both controllers are
    // forced, so the level holds whichever one is in use, and the renderer steps to the classic
    // controller's answer at once.
    if (const s64 forced = psx_switch_int("PSX_DYNRES_FORCE"); forced > 0) {
        g_dynres.enabled = 1;
        const int level = ops.classic_force(&g_dynres.classic, int(forced));
        ops.rt_force(&g_dynres.rt, int(forced));
        ops.step_now(level);
    }
    if (const char* path = psx_switch_text("PSX_DYNRES_TRACE"); path && path[0])
        g_dynres.trace = std::fopen(path, "w");
    if (g_dynres.trace)
        std::fprintf(g_dynres.trace, "t_s,level,load,late,vblank_hz,decision\n");
    g_dynres.trace_start = now_s();
    const int ref = g_video_ref_lines;
    std::printf("corvane: dynamic resolution %s: %dx..%dx (%d..%d lines)\n",
        floor < ceiling ? "on" : "inert (floor = ceiling)", floor, ceiling, floor * ref, ceiling * ref);
}

void dynres_apply_level(int level)
{
    const DynresOps& ops = g_dynres_ops;
    GlDynresStats st;
    ops.stats(&st);
    // A step to the current level is dropped here, so it adds no cost and leaves the last step's
    // record alone.
    if (st.level == level)
        return;
    const u64 t0 = ops.counter();
    // When the renderer does not take the step, nothing is recorded either.
    if (!ops.step_now(level))
        return;
    const u64 ticks = ops.counter() - t0;
    const u64 f = ops.frequency();
    // The cost goes to the classic controller in seconds and to step_ms in milliseconds: 30,000
    // ticks at 10 MHz are 0.003 s, or 3.0 ms. step_cost_total keeps raw ticks.
    const double cost = f ? double(ticks) / double(f) : 0.0;
    ops.classic_note_step_cost(&g_dynres.classic, cost);
    g_dynres.step_cost_total += ticks;
    // st was read before the step, so its level is still the one being left.
    g_dynres.step_from = st.level;
    g_dynres.step_to = level;
    g_dynres.step_ms = cost * 1000.0;
    g_dynres.step_pending = 1;
}

// Returns -1 while dynamic resolution is off. Otherwise the controller in use answers, and that
// answer, not the level asked for, is applied and returned.
int psx_dynres_force(int level)
{
    if (!g_dynres.enabled)
        return -1;
    const int answer = g_dynres.rt_mode ? g_dynres_ops.rt_force(&g_dynres.rt, level)
                                        : g_dynres_ops.classic_force(&g_dynres.classic, level);
    dynres_apply_level(answer);
    return answer;
}

// Each output may be null. The level and ceiling come from the renderer; the floor is read from
// the classic controller in both modes, since dynres_setup gives both controllers the same one.
void psx_dynres_summary(int* enabled, int* level, int* floor, int* ceiling)
{
    GlDynresStats st;
    g_dynres_ops.stats(&st);
    if (enabled)
        *enabled = g_dynres.enabled;
    if (level)
        *level = st.level;
    if (floor)
        *floor = g_dynres.enabled ? g_dynres.classic.floor : 0;
    if (ceiling)
        *ceiling = st.ceiling;
}

void dynres_request_load_hold(void) { g_dynres.pending_load_hold = 2.0; }

// Writes JSON members without the enclosing braces, which the caller must add. The result is
// snprintf's: the full length needed, so a value of size or more means the text was cut. A size of
// 0 or less writes nothing and only measures.
int psx_dynres_status_json(char* buffer, int size)
{
    const DynresOps& ops = g_dynres_ops;
    const double now = now_s();
    const bool rt = g_dynres.rt_mode != 0;
    const int floor = rt ? g_dynres.rt.floor : g_dynres.classic.floor;
    const int top = rt ? g_dynres.rt.ceiling : g_dynres.classic.ceiling;
    char blocked[256] = "";
    size_t used = 0;
    // Builds the members of up_blocked for the levels that are still blocked, for example
    // "3":12.0,"4":5.5. Stopping at 232 of 256 characters leaves room for one more entry; when
    // disabled the list stays empty.
    for (int l = floor; g_dynres.enabled && l <= top && used < 232; l++) {
        const double s = rt ? ops.rt_up_blocked_s(&g_dynres.rt, l, now) : ops.classic_up_blocked_s(&g_dynres.classic, l, now);
        if (s > 0) {
            const int n = std::snprintf(blocked + used, sizeof blocked - used, "%s\"%d\":%.1f", used ? "," : "", l, s);
            // An entry that failed or was cut moves used to 255, which ends the loop.
            used = n > 0 && used + size_t(n) < sizeof blocked ? used + size_t(n) : sizeof blocked - 1;
        }
    }
    GlDynresStats st;
    ops.stats(&st);
    const int en = g_dynres.enabled;
    if (rt) {
        const DynrtController& c = g_dynres.rt;
        u64 costs[6];
        ops.render_thread_costs(costs);
        const double hold = left_s(c.hold_until, now), down = left_s(c.down_blocked_until, now);
        // The arguments must follow the format string member by member. The u64 counters are cast
        // because %llu expects unsigned long long, whatever type u64 is.
        return std::snprintf(buffer, size_t(size > 0 ? size : 0),
            "\"mode\":\"render_thread\",\"enabled\":%d,\"requested\":%d,\"ceiling\":%d,\"floor\":%d,\"level\":%d,"
            "\"internal_lines\":%d,\"forced\":%d,\"load\":%.3f,\"budget\":%.3f,\"bp_share\":%.3f,\"guest_hz\":%.2f,"
            "\"cpu_ms\":%.3f,\"gpu_ms\":%.3f,\"guest_bound\":%d,\"over\":%d,\"scaled_share\":%.3f,\"hold\":\"%s\","
            "\"hold_s\":%.2f,\"last_reason\":\"%s\",\"downs\":%llu,\"ups\":%llu,\"undos\":%llu,\"relapses\":%llu,"
            "\"windows\":%llu,\"held_windows\":%llu,\"guest_bound_windows\":%llu,\"thin_windows\":%llu,"
            "\"steps\":%llu,\"last_from\":%d,\"last_to\":%d,\"last_ms\":%.3f,\"frames_measured\":%llu,"
            "\"gpu_frames\":%llu,\"frames_dropped\":%llu,\"down_blocked_s\":%.1f,\"up_blocked\":{%s},"
            "\"fast_downs\":%llu,\"descent_armed\":%d",
            en, requested(), st.ceiling, en ? c.floor : 0, st.level, g_video_ref_lines * st.level, c.forced, c.load,
            1.0 - c.params.over_margin, c.bp_share, c.guest_hz, g_dynres.cpu_ms, g_dynres.gpu_ms, c.guest_bound, c.over,
            c.scaled_share, g_dynres.hold_text, hold, c.last_reason, (unsigned long long)c.downs,
            (unsigned long long)c.ups, (unsigned long long)c.undos, (unsigned long long)c.relapses,
            (unsigned long long)c.windows, (unsigned long long)c.held_windows,
            (unsigned long long)c.guest_bound_windows, (unsigned long long)c.thin_windows,
            (unsigned long long)st.steps, st.last_from, st.last_to, st.last_ms, (unsigned long long)costs[0],
            (unsigned long long)costs[4], (unsigned long long)costs[5], down, blocked,
            (unsigned long long)c.fast_downs, c.descent_armed);
    }
    const DynresController& c = g_dynres.classic;
    const double hold = left_s(c.hold_until, now), down = left_s(c.down_blocked_until, now);
    return std::snprintf(buffer, size_t(size > 0 ? size : 0),
        "\"enabled\":%d,\"requested\":%d,\"ceiling\":%d,\"floor\":%d,\"level\":%d,\"internal_lines\":%d,"
        "\"forced\":%d,\"load\":%.3f,\"late\":%d,\"vblank_hz\":%.2f,\"scaled_share\":%.3f,\"hold\":\"%s\","
        "\"hold_s\":%.2f,\"last_reason\":\"%s\",\"downs\":%llu,\"ups\":%llu,\"undos\":%llu,\"relapses\":%llu,"
        "\"windows\":%llu,\"held_windows\":%llu,\"steps\":%llu,\"deferred\":%llu,\"last_from\":%d,\"last_to\":%d,"
        "\"last_ms\":%.3f,\"last_interval_ms\":%.3f,\"last_prep_ms\":%.3f,\"last_seed_ms\":%.3f,"
        "\"last_rects_ms\":%.3f,\"last_wide_ms\":%.3f,\"hr_reallocs\":%llu,\"wide_reallocs\":%llu,"
        "\"step_cost_ms\":%.3f,\"down_blocked_s\":%.1f,\"up_blocked\":{%s}",
        en, requested(), st.ceiling, en ? c.floor : 0, st.level, g_video_ref_lines * st.level, c.forced, c.load,
        c.late, c.vblank_hz, c.scaled_share, g_dynres.hold_text, hold, c.last_reason, (unsigned long long)c.downs,
        (unsigned long long)c.ups, (unsigned long long)c.undos, (unsigned long long)c.relapses,
        (unsigned long long)c.windows, (unsigned long long)c.held_windows, (unsigned long long)st.steps,
        (unsigned long long)st.deferred, st.last_from, st.last_to, st.last_ms, g_dynres.step_interval_ms,
        st.prep_ms, st.seed_ms, st.rects_ms, st.wide_ms, (unsigned long long)st.hr_reallocs,
        (unsigned long long)st.wide_reallocs, c.step_cost_s * 1000.0, down, blocked);
}
