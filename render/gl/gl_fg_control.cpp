// Frame generation's entry points on the emulation thread: the switch and the method (both
// borrow the context, free what generation owns and forget the captured frames), the rates,
// holds, counters and costs, the geometry source recorded as ring command 38, the real share
// and the status text.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/gl/gl_fg_internal.h"
#include "render/gl/gl_internal.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/pipeline/render_thread.h"
#include "runtime/core/util/psx_switches.h"

namespace {

// The part of a flip period that the real frame and the generated ones may fill together; the real
// share below hands out what generation leaves of it.
constexpr double k_share = 0.85;

double now_s(void) { return fg_now_s(rt_now_ns()); }

} // namespace

int gl_renderer_set_frame_generation(int on)
{
    // Taken before anything else because the freeing and the reset below touch state that the
    // render thread uses while it runs.
    gl_rth_acquire("frame_generation");
    // The release store pairs with the acquire loads in the getter and in the source recorder.
    s_fg_on.store(on != 0, std::memory_order_release);
    s_fg_force = psx_switch_on("PSX_FRAME_GEN_FORCE");
    // Without a context there is nothing that GL calls could free, so switching off early only
    // stores the wish.
    if (!on && s_ctx)
        fg_free_surfaces();
    // Reset in both directions, so frames captured before the switch are not matched with ones
    // captured after it.
    fg_history_reset();
    return 1;
}

int gl_renderer_frame_generation(void) { return int(s_fg_on.load(std::memory_order_acquire)); }

int gl_renderer_set_frame_generation_method(int method)
{
    gl_rth_acquire("frame_generation_method");
    // Any value other than 1 selects method 0.
    const int m = method == 1;
    // Asking for the method already in use leaves the captured frames alone; only a real change
    // pays for the reset below.
    if (m == s_fg_reproject)
        return 1;
    s_fg_reproject = m;
    if (!m)
        rp_free();
    fg_history_reset();
    return 1;
}

int gl_renderer_frame_generation_method(void) { return s_fg_reproject; }

// Records one triangle for the render thread. It is dropped silently when generation is off, when
// nothing is being recorded or when the ring gives no room; unlike a resolution step, it never
// falls back to borrowing the context.
void gl_renderer_fg_source(const u32 ids[3], const s32 pos[9], const s32 proj[3], const s32 xs[3], const s32 ys[3])
{
    if (!s_fg_on.load(std::memory_order_acquire) || !rth_record_mode())
        return;
    u8* p = static_cast<u8*>(rt_cmd_begin(FG_SOURCE_COMMAND, 0, FG_SOURCE_BYTES));
    if (!p)
        return;
    // Interleaved as x0, y0, x1, y1, x2, y2, while the caller passes the xs and ys apart.
    s32 xy[6];
    for (int k = 0; k < 3; k++) {
        xy[2 * k] = xs[k];
        xy[2 * k + 1] = ys[k];
    }
    // Packed layout: ids at byte 0, screen positions at 12, pos at 36, proj at 72, ending at 84.
    // The replay has to read the same offsets, so a change here must be matched there and in
    // FG_SOURCE_BYTES.
    std::memcpy(p, ids, 12);
    std::memcpy(p + 12, xy, 24);
    std::memcpy(p + 36, pos, 36);
    std::memcpy(p + 72, proj, 12);
    rt_cmd_commit();
}

// The fraction of a flip period that the real frame may use, from 0.35 to 1. It returns 1 whenever
// generation is off, not recorded or lacks a measured cost or rate, so the caller then budgets as
// if generation did not exist.
double gl_renderer_frame_gen_real_share(void)
{
    const int vb = s_fg_flip_vb.load(std::memory_order_relaxed);
    const double refresh = s_fg_refresh_hz.load(std::memory_order_relaxed);
    const double est = s_fg_cost_ema_pub.load(std::memory_order_relaxed);
    const int recording = gl_renderer_render_thread_active() && !rt_held(); // asking must not borrow
    if (!s_fg_on.load(std::memory_order_relaxed) || !recording || vb < 2 || refresh <= 0 || est <= 0)
        return 1;
    const double period = vb / fg_guest_hz();
    const int slots = fg_slots(period, refresh);
    // Written as a negation so that a NaN period is turned away too; below two slots no generated
    // frame fits between real ones.
    if (!(period > 0) || slots < 2)
        return 1;
    // Seconds per generated frame: the smoothed cost plus its swap, since each one is also
    // presented.
    const double c = est + s_fg_swap_ema;
    // One slot belongs to the real frame, the others to generated ones. With a period of 33.3 ms,
    // 2 slots and c = 2 ms this gives (28.3 - 2) / 33.3 = 0.79; with c = 20 ms it gives 0.25,
    // which is raised to 0.35.
    const double share = (k_share * period - c * (slots - 1)) / period;
    return share < 0.35 ? 0.35 : share > 1 ? 1 : share;
}

void gl_renderer_frame_gen_configure(double refresh_hz, double guest_hz)
{
    s_fg_refresh_hz.store(refresh_hz, std::memory_order_relaxed);
    // A guest rate of 1 or less keeps the previous one, as the rate divides in the period above.
    // The refresh rate is stored as given, and 0 or less makes the real share return 1.
    if (guest_hz > 1)
        s_fg_guest_hz.store(guest_hz, std::memory_order_relaxed);
}

void gl_renderer_frame_gen_hold(int kind, double seconds)
{
    // Holds of kind 1 do not apply to the reprojection method.
    if (!s_fg_on.load(std::memory_order_relaxed) || (kind == 1 && s_fg_reproject))
        return;
    if (s_fg_reproject && seconds > 0.05)
        seconds = 0.05;
    // Replaced even when the hold already running lasts longer and the time below stays as it is.
    s_fg_hold_reason.exchange(kind == 1 ? "dynres over budget" : "dynres stepped down");
    const u64 until = rt_now_ns() + u64((seconds > 0 ? seconds : 0.1) * 1e9);
    u64 cur = s_fg_hold_until.load(std::memory_order_relaxed);
    // An atomic maximum: a hold can be extended but not shortened. A failed exchange reloads cur,
    // so the loop ends once another thread has stored a later time. With 500 ms left, a new hold
    // of 300 ms changes nothing.
    while (until > cur && !s_fg_hold_until.compare_exchange_weak(cur, until))
        ;
}

void gl_renderer_frame_gen_counts(u64* generated, u64* real)
{
    if (generated)
        *generated = s_fg_generated.load(std::memory_order_relaxed);
    if (real)
        *real = s_fg_real_presents.load(std::memory_order_relaxed);
}

// Reads the measured count and its cost as a matching pair under a sequence counter, without a
// lock. Any pointer may be null; the cost is also the return value.
u64 gl_renderer_frame_gen_costs(u64* generated, u64* measured, u64* cost_ns)
{
    u64 m, c;
    for (;;) {
        const u32 a = s_fg_gen_cost_seq.load(std::memory_order_acquire);
        m = s_fg_gen_measured;
        c = s_fg_gen_cost_ns;
        // Keeps the two plain reads above from moving past the second load of the counter, which
        // would let a torn pair pass the check.
        std::atomic_thread_fence(std::memory_order_acquire);
        // An odd count means the writer is in the middle of an update, a changed one that it wrote
        // meanwhile; both read again.
        if (!(a & 1) && a == s_fg_gen_cost_seq.load(std::memory_order_relaxed))
            break;
    }
    // Loaded outside the sequence, so it need not belong to the same moment as the other two.
    if (generated)
        *generated = s_fg_generated.load(std::memory_order_relaxed);
    if (measured)
        *measured = m;
    if (cost_ns)
        *cost_ns = c;
    return c;
}

// Writes the members without the enclosing braces, which the caller supplies, and returns the
// length without the terminator.
int gl_renderer_frame_gen_json(char* buf, int size)
{
    if (!buf || size < 1)
        return 0;
    fg_cost_ceiling_ready();
    const double now = now_s();
    const int on = int(s_fg_on.load(std::memory_order_relaxed));
    // A true result from fg_breaker_open means that generation may run, not that it is blocked;
    // the remaining block time is only computed when it is false.
    const int allows = !s_fg_brk_init || fg_breaker_open(&s_fg_brk, now); // never set up: allows
    const double breaker_s = allows ? 0 : s_fg_brk.blocked_until - now;
    const u64 now_ns = rt_now_ns(), hold = s_fg_hold_until.load(std::memory_order_relaxed);
    // Compared before subtracting because both times are unsigned and an expired hold would wrap
    // to a huge value.
    const double held_s = hold > now_ns ? double(hold - now_ns) * 1e-9 : 0;
    const FgCamView& v = s_fg_fit.views[0];
    // The absolute value serves because q and -q are the same rotation; the cap at 1 keeps
    // rounding from giving acos a NaN, which is not valid JSON. For w = 0.966 the angle printed is
    // about 30 degrees.
    const double w = std::fabs(v.q[0]) < 1 ? std::fabs(v.q[0]) : 1;
    const double shift = std::sqrt(v.t[0] * v.t[0] + v.t[1] * v.t[1] + v.t[2] * v.t[2]);
    typedef unsigned long long ull;
    // The arguments must follow the format one for one; the ull casts make the 64-bit counters
    // match %llu whatever type u64 is.
    const int n = std::snprintf(
        buf, size_t(size),
        "\"enabled\":%d,\"active\":%d,\"forced\":%d,\"generated\":%llu,\"real\":%llu,\"flips\":%llu,\"dups\":%llu,"
        "\"flushed\":%llu,\"not_planned\":%llu,\"last_n\":%d,\"slots\":%d,\"flip_vblanks\":%d,\"refresh_hz\":%.1f,"
        "\"real_ms\":%.3f,\"gen_ms\":%.3f,\"gen_cpu_ms\":%.3f,\"gen_gpu_ms\":%.3f,\"swap_ms\":%.3f,\"match_ms\":%.3f,"
        "\"prims\":%u,\"views\":%u,\"pairs\":%u,\"inliers\":%u,\"src_triangles\":%u,\"breaker_s\":%.2f,\"trips\":%u,"
        "\"last_trip\":\"%s\",\"held_s\":%.2f,\"last_hold\":\"%s\",\"swaps\":%llu,\"gen_samples\":%u,"
        "\"gen_cold\":%u,\"gen_probes\":%u,\"ignored_late\":%llu,\"ignored_bp\":%llu,\"real_cpu_ms\":%.3f,"
        "\"real_gpu_ms\":%.3f,\"ceiling\":%d,\"trips_late\":%u,\"trips_backed_up\":%u,\"trips_behind\":%u,"
        "\"place_camera\":%u,\"place_object\":%u,\"place_neighbour\":%u,\"place_unchanged\":%u,"
        "\"cam_angle_deg\":%.3f,\"cam_shift\":%.1f,\"clamped\":%u,\"guessed\":%u,\"verdict_ok\":%d,"
        "\"rejected\":%llu,\"reject_why\":\"%s\",\"noplan_why\":\"%s\",\"rp_ms\":[%.3f,%.3f,%.3f],\"rp_zn\":%u,"
        "\"reprojected\":%llu,\"reproject_fallback\":%llu,\"reproject\":%d,\"np\":[%llu,%llu,%llu,%llu],"
        "\"end_ahead\":%llu,\"end_bp\":%llu,\"end_phase\":%llu",
        on, on && gl_renderer_render_thread_active() && allows, s_fg_force, ull(s_fg_generated.load()),
        ull(s_fg_real_presents.load()), ull(s_fg_flips), ull(s_fg_dups), ull(s_fg_flushed), ull(s_fg_skipped_plan),
        s_fg_last_n, s_fg_last_slots, s_fg_flip_vb.load(), s_fg_refresh_hz.load(), s_fg_real_ema * 1e3,
        s_fg_cost.estimate * 1e3, s_fg_gen_cpu_ms, s_fg_gen_gpu_ms, s_fg_swap_ema * 1e3, s_fg_last_match_ms,
        s_fg_fit.prim_count, s_fg_fit.view_count, v.pairs, v.inliers, s_fg_frames.src_seen, breaker_s,
        u32(s_fg_brk.trips), s_fg_brk.reason ? s_fg_brk.reason : "", held_s, s_fg_hold_why ? s_fg_hold_why : "",
        ull(s_swaps_total), u32(s_fg_cost.samples), u32(s_fg_cost.skipped), u32(s_fg_cost.probes),
        ull(s_fg_ignored_late), ull(s_fg_ignored_bp), s_fg_real_ema * 1e3, s_fg_real_gpu_ema * 1e3,
        s_fg_ceil.ceiling, s_fg_trip_late, s_fg_trip_bp, u32(s_fg_trip_behind), s_fg_fit.marked_camera,
        s_fg_fit.marked_object, s_fg_fit.marked_neighbour, s_fg_fit.marked_unchanged,
        2 * std::acos(w) * 57.29578, shift, s_fg_fit.clamped, s_fg_fit.guessed, s_fg_fit.ok,
        ull(s_fg_rejected), s_fg_reject_why ? s_fg_reject_why : "", s_fg_frames.noplan_why, 0.0, s_rp_t_z,
        s_rp_t_w, s_rp_zn, ull(s_rp_frames), ull(s_rp_fallback), s_fg_reproject, ull(s_fg_np_brk),
        ull(s_fg_np_stale), ull(s_fg_np_held), ull(s_fg_np_room), ull(s_fg_end_ahead), ull(s_fg_end_bp),
        ull(s_fg_end_phase));
    // A cut text is no JSON: the caller then sends its fallback.
    if (n < 0 || n >= size) {
        buf[0] = 0;
        return 0;
    }
    return n;
}
