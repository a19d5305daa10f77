// Frame generation on the render thread: the frame lists the replay captures into (with the
// renderer's state as their seed), the real-frame step at every replayed present (duplicate
// and flip bookkeeping, trips for late guest frames and a backed-up queue, the plan size from
// the controllers, the pair checks and the camera fit), the breaker and ceiling trip, the
// showing of the held real frame and the tick's control steps. Render thread, except the
// controllers' initialisation that the status text may do.
#include <cmath>
#include <cstring>
#include <vector>

#include "render/gl/gl_fg_internal.h"
#include "render/gl/gl_internal.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/render_thread.h"

// Each replayed present goes through fg_real_frame_with, which finishes the captured list, updates
// the timing and trip bookkeeping and, when the pair is usable, leaves a plan in s_fg_plan_next
// and returns 2. Once that present is drawn into the kept real frame, fg_plan_begin makes the plan
// live by setting s_fg_pending and runs the first tick. Each due tick draws and swaps one
// generated frame until s_fg_k passes s_fg_n, and the tick after that shows the held real frame. A
// new flip, a queued guest frame or new backpressure ends the plan early through fg_present_real.
// Timings measured in the tick are collected at a later flip, where they feed the next plan's
// size.
std::atomic<u32> s_fg_on;
int s_fg_force;
int s_fg_reproject;
FgFrames s_fg_frames;
FgCamFit s_fg_fit;
FgBreaker s_fg_brk;
int s_fg_brk_init;
FgCostModel s_fg_cost;
u8 s_fg_cost_init;
FgCeiling s_fg_ceil;
u8 s_fg_ceil_init;
FgPaceMonitor s_fg_pace;
u8 s_fg_pending;
// s_fg_n is the number of generated frames in the plan and s_fg_k the 1-based index of the next
// one. With n = 2, k = 1 and 2 are generated frames and k = 3 means only the held real frame is
// left, so k <= n tests for generated frames not yet shown.
int s_fg_n, s_fg_k, s_fg_last_n, s_fg_last_slots, s_fg_vblanks;
u64 s_fg_t0, s_fg_flip_ns, s_fg_step_ns, s_fg_due, s_fg_last_gen_ns;
u64 s_fg_bp_seen, s_fg_bp_ns_seen;
double s_fg_fit_s, s_fg_real_ema, s_fg_real_gpu_ema, s_fg_last_match_ms;
std::atomic<int> s_fg_flip_vb{1}, s_fg_late;
std::atomic<double> s_fg_guest_hz{59.94}, s_fg_refresh_hz, s_fg_cost_ema_pub;
std::atomic<u64> s_fg_hold_until;
std::atomic<const char*> s_fg_hold_reason;
const char* s_fg_hold_why;
const char* s_fg_reject_why;
int s_fg_broken;
std::atomic<u64> s_fg_generated, s_fg_real_presents;
u64 s_fg_dups, s_fg_flushed, s_fg_skipped_plan, s_fg_ignored_late, s_fg_ignored_bp;
u32 s_fg_trip_late, s_fg_trip_bp;
int s_fg_trip_behind;
u64 s_fg_rejected, s_fg_np_brk, s_fg_np_stale, s_fg_np_held, s_fg_np_room;
u64 s_fg_end_ahead, s_fg_end_bp, s_fg_end_phase;
std::atomic<u32> s_fg_gen_cost_seq;
u64 s_fg_gen_cost_ns, s_fg_gen_measured;
double s_fg_gen_gpu_ms, s_fg_gen_cpu_ms;

namespace {

// Lateness, queue waits and stale presents are blamed on generation only when a generated frame
// was shown within this half second.
constexpr u64 k_recent_ns = 500000000;
constexpr double k_share = 0.85;
int s_rp_capture_due; // the real frame being presented is kept for reprojection once shown

// The values are positional: their order must match the FG_ST_ indices, because the same layout is
// read back by index when state is applied or restored. The wide base is -1 when no wide surface
// is current.
void seed_state(void*, int32_t s[FG_STATE_WORDS])
{
    const int v[FG_STATE_WORDS] = {s_semi_en, s_semi_mode, s_mask_set, s_mask_check, s_tw_mask_x, s_tw_mask_y,
                                   s_tw_off_x, s_tw_off_y, s_mod_r, s_mod_g, s_mod_b, s_mod_raw,
                                   s_draw_area.x1, s_draw_area.y1, s_draw_area.x2, s_draw_area.y2, s_off_x,
                                   s_off_y, glw::g_wide_cur != 0, glw::g_wide_cur ? glw::g_wide_cur_base : -1,
                                   glw::view_enabled, glw::view_shift, glw::view_pad_left, glw::view_pad_right,
                                   s_rths_flat_bd, s_rths_vp_w, s_rths_bg_full}; // command 33's words
    std::memcpy(s, v, sizeof v);
}

void finish_info(void*, int32_t* wide_w, int32_t* wide_off, int32_t* scale)
{
    *wide_w = glw::g_wide_w;
    *wide_off = glw::g_wide_w > 0 ? glw::g_wide_off : 0;
    *scale = s_out_scale;
}

int plan_pending(void*) { return s_fg_pending; }

// Counts the plan as flushed only if generated frames were still to come; with k already past n,
// just the held real frame remained.
void end_pending(void*)
{
    if (s_fg_n >= s_fg_k)
        s_fg_flushed++;
    fg_present_real();
}

const FgFrameHooks k_hooks = {seed_state, finish_info, plan_pending, end_pending, nullptr};

// Initialises the lists with their hooks once. The entry points that touch s_fg_frames call it
// first, as any of them may be the first to run.
int ensure_frames(void)
{
    static int ready;
    if (!ready) {
        fg_frames_init(&s_fg_frames, &k_hooks);
        ready = 1;
    }
    return 1;
}

// The size the ceiling is tripped with: the running plan's, or the latest one's when none is
// pending.
int plan_size(void) { return s_fg_pending ? s_fg_n : s_fg_last_n; }

// The plan a held present starts once it is drawn.
struct Plan {
    int n;
    double period, refresh;
    // The backpressure count at the time of the decision. It becomes s_fg_bp_seen, so an event
    // between the decision and a tick still ends the plan.
    u64 backpressure;
    int older, newer;
} s_fg_plan_next;

// GPU timing of generated frames: four time-elapsed queries in a ring with each frame's CPU
// time; the plan collects the finished ones.
int s_fg_qok = -1; // -1 not yet tested, 0 unavailable, 1 available
GLuint s_fg_q[4];
u64 s_fg_q_cpu[4];
// Running counts of queries issued and collected; modulo 4 gives the slot. Equal counts mean an
// empty ring and a difference of 4 a full one. Unsigned wraparound does no harm, since 4 divides
// 2^32.
u32 s_fg_qh, s_fg_qt;

void collect_costs(void)
{
    while (s_fg_qok > 0 && s_fg_qt != s_fg_qh) {
        const u32 slot = s_fg_qt % 4;
        GLint ready = 0;
        p_glGetQueryObjectiv(s_fg_q[slot], GL_QUERY_RESULT_AVAILABLE, &ready);
        // Asking for an unfinished result would block the render thread, so collection stops at
        // the oldest pending query and resumes at a later flip.
        if (!ready)
            return;
        GLuint64 gpu = 0;
        p_glGetQueryObjectui64v(s_fg_q[slot], GL_QUERY_RESULT, &gpu);
        const u64 cpu = s_fg_q_cpu[slot];
        // CPU and GPU work overlap, so the longer one is the cost: 3 ms CPU and 5 ms GPU give a
        // sample of 0.005 s.
        const double sample = double(cpu > gpu ? cpu : gpu) * 1e-9;
        fg_controllers_ready();
        s_fg_cost.clamp = s_fg_reproject;
        fg_cost_add(&s_fg_cost, sample, s_fg_fit_s);
        s_fg_cost_ema_pub.store(s_fg_cost.estimate, std::memory_order_relaxed);
        // The counter is odd while the two totals below change and even again afterwards, so a
        // reader can detect a half-made update. The millisecond values further down are outside
        // this bracket.
        s_fg_gen_cost_seq.fetch_add(1, std::memory_order_acq_rel);
        s_fg_gen_cost_ns += u64(sample * 1e9);
        s_fg_gen_measured++;
        s_fg_gen_cost_seq.fetch_add(1, std::memory_order_acq_rel);
        s_fg_gen_gpu_ms = double(gpu) * 1e-6;
        s_fg_gen_cpu_ms = double(cpu) * 1e-6;
        s_fg_qt++;
    }
}

// Begins the time query of a generated frame when one is free; 1 when begun.
int begin_cost_query(void)
{
    if (s_fg_qok < 0) {
        s_fg_qok = p_glGenQueries && p_glBeginQuery && p_glEndQuery && p_glGetQueryObjectui64v &&
                   p_glGetQueryObjectiv;
        if (s_fg_qok)
            p_glGenQueries(4, s_fg_q);
    }
    // With four queries outstanding the frame is drawn untimed rather than reusing a slot whose
    // result is unread. The issue count advances only in the tick, after the query has ended.
    if (s_fg_qok != 1 || s_fg_qh - s_fg_qt >= 4)
        return 0;
    p_glBeginQuery(GL_TIME_ELAPSED, s_fg_q[s_fg_qh % 4]);
    return 1;
}

float no_slide(void) { return 0; }
const GlOverlayProviders k_no_overlays = {nullptr, nullptr, nullptr, no_slide, nullptr, nullptr};

// The held present's payload (its overlay snapshot), capacity kept.
std::vector<u8> s_fg_real_p;

} // namespace

double fg_guest_hz(void)
{
    // The lower bound also keeps the divisions by this rate finite when nothing usable is
    // configured.
    const double hz = s_fg_guest_hz.load(std::memory_order_relaxed);
    return hz > 1 ? hz : 59.94;
}

double fg_now_s(u64 now_ns) { return double(now_ns) * 1e-9; }

void fg_cost_queries_forget(void)
{
    // The names died with their context, so they are dropped without deletion. Going back to -1
    // makes the next timed frame test the entry points and generate queries again; uncollected
    // samples are lost.
    s_fg_qok = -1;
    s_fg_qh = s_fg_qt = 0;
}

void fg_cost_ceiling_ready(void)
{
    if (!s_fg_cost_init) {
        fg_cost_init(&s_fg_cost, 2, 16);
        s_fg_cost_init = 1;
    }
    if (!s_fg_ceil_init) {
        fg_ceiling_init(&s_fg_ceil, 15, 2.0);
        s_fg_ceil_init = 1;
    }
}

void fg_controllers_ready(void)
{
    fg_cost_ceiling_ready();
    // The flag stores the method plus one, so 0 means never initialised. Switching from 0 to 1
    // changes the wanted value from 1 to 2 and starts the breaker afresh with that method's
    // settings.
    if (s_fg_brk_init != s_fg_reproject + 1) {
        if (s_fg_reproject)
            fg_breaker_init(&s_fg_brk, 0.1, 1.0, 1.0);
        else
            fg_breaker_init(&s_fg_brk, 0.5, 8.0, 2.0);
        s_fg_brk_init = s_fg_reproject + 1;
    }
}

double fg_trip(const char* reason)
{
    fg_controllers_ready();
    // Only the first letter is tested: "guest late" counts as late, while "queue backed up" or a
    // null reason counts as backed up. A new lateness reason has to start with g.
    if (reason && reason[0] == 'g')
        s_fg_trip_late++;
    else
        s_fg_trip_bp++;
    const double now = fg_now_s(rt_now_ns());
    const double r = fg_breaker_trip(&s_fg_brk, now, reason);
    fg_ceiling_trip(&s_fg_ceil, plan_size(), now);
    return r;
}

void fg_history_reset(void)
{
    ensure_frames();
    fg_frames_reset_history(&s_fg_frames);
    // Negative indices make fg_draw_generated refuse to draw, and the cleared pending flag makes a
    // tick already scheduled return 0.
    s_fg_frames.pa = s_fg_frames.pb = -1;
    s_fg_pending = 0;
    s_fg_broken = 0;
    s_rp_capture_due = 0;
}

void fg_capture_record(const RtRecord* rec, const void* payload)
{
    ensure_frames();
    fg_base_note(rec->id, payload, rec->payload_bytes);
    fg_capture(&s_fg_frames, rec->id, u16(rec->flags), payload, rec->payload_bytes);
}

int fg_real_frame(int id, const u32* args, int stale, u64 now_ns)
{
    RtStats st{};
    rt_get_stats(&st);
    // Both waits are running totals; the callee takes the difference since the previous flip.
    return fg_real_frame_with(id, args, stale, now_ns, rt_backpressure_events(),
                              st.frames_ahead_wait_ns + st.ring_full_wait_ns);
}

int fg_real_frame_with(int id, const u32* args, int stale, u64 now_ns, u64 backpressure, u64 ring_wait_ns)
{
    ensure_frames();
    FgFrames& f = s_fg_frames;
    s_rp_capture_due = 0;
    // The flag is handed to the frame lists once and before this present is finished, so the pair
    // being judged now sees the break.
    if (s_fg_broken) {
        f.broken = 1;
        s_fg_broken = 0;
    }
    int32_t wide_w = 0, wide_off = 0, scale = 1;
    finish_info(nullptr, &wide_w, &wide_off, &scale);
    const FgFrameRect r = fg_present_rect(id, args, wide_w, wide_off);
    fg_present_buffers(&f, r);

    // Vblank bookkeeping: a present of the same display start is a duplicate.
    s_fg_vblanks++;
    if (f.have_last && f.last_dx == r.x && f.last_dy == r.y) {
        s_fg_dups++;
        // The list drawn into the shown buffer is finished all the same, so a single-buffered
        // game's list does not grow without end.
        fg_present_finish(&f, id, args, r);
        // The held real frame has not been shown yet, so drawing this duplicate would put the
        // newer picture on screen ahead of the plan.
        if (s_fg_pending)
            return 1;
        s_fg_last_n = 0;
        return 0;
    }
    // The old held frame must reach the window before this present can be drawn into the same kept
    // surface.
    if (s_fg_pending) {
        if (s_fg_k <= s_fg_n)
            s_fg_flushed++;
        fg_present_real();
    }
    s_fg_flips++;
    // Every present, duplicates included, adds one since the last flip. A flip, one duplicate and
    // the next flip give 2, a picture lasting two vblanks. The result stays within 1 to 4, and the
    // first flip counts as 1 because there is no earlier one to measure from.
    const int vb = s_fg_vblanks < 4 ? s_fg_vblanks : 4;
    s_fg_flip_vb.store(f.have_last ? (vb < 1 ? 1 : vb) : 1, std::memory_order_relaxed);
    s_fg_vblanks = 0;
    f.have_last = 1;
    f.last_dx = r.x;
    f.last_dy = r.y;
    const int pair_ok = fg_present_finish(&f, id, args, r);
    // Stays set even if no plan follows below, because the next pair needs this picture as its
    // previous image.
    s_rp_capture_due = pair_ok && s_fg_reproject;

    const double now = fg_now_s(now_ns);
    const int recent = s_fg_last_gen_ns && now_ns - s_fg_last_gen_ns < k_recent_ns;
    // The exchange consumes the flag, so one late report trips at most once. Under reprojection, a
    // generated frame that took less than 3 ms of CPU time is not held responsible.
    if (s_fg_late.exchange(0)) {
        if (recent && !(s_fg_reproject && s_fg_gen_cpu_ms < 3.0))
            fg_trip("guest late");
        else
            s_fg_ignored_late++;
    }
    if (const char* why = s_fg_hold_reason.exchange(nullptr))
        s_fg_hold_why = why;
    const double hz = fg_guest_hz();
    const int flip_vb = s_fg_flip_vb.load(std::memory_order_relaxed);
    // Wait added since the last flip; a total lower than the remembered one, as after a counter
    // reset, counts as no wait.
    const double w = ring_wait_ns >= s_fg_bp_ns_seen ? double(ring_wait_ns - s_fg_bp_ns_seen) * 1e-9 : 0;
    s_fg_bp_ns_seen = ring_wait_ns;
    // A quarter of the flip's duration: two vblanks at 59.94 Hz allow about 8.3 ms of waiting
    // before the breaker trips.
    const double w_limit = flip_vb * 0.25 / hz;
    if (w > w_limit) {
        if (recent)
            fg_trip("queue backed up");
        else
            s_fg_ignored_bp++;
    } else if (w > 0) {
        s_fg_ignored_bp++;
    }
    // A present about to be dropped lowers the ceiling only; the breaker is left alone.
    if (recent && stale) {
        s_fg_trip_behind++;
        fg_controllers_ready();
        fg_ceiling_trip(&s_fg_ceil, plan_size(), now);
    }
    fg_controllers_ready();

    const double period = flip_vb / hz;
    const double refresh = s_fg_refresh_hz.load(std::memory_order_relaxed);
    const int slots = fg_slots(period, refresh);
    s_fg_last_slots = slots;
    const double real_cost = flip_vb * s_fg_real_ema + s_fg_swap_ema;
    // Time left for generated frames. The swap is taken off twice, once within real_cost and once
    // for a generated frame's own swap. With a period of 16.68 ms, a real cost average of 3 ms and
    // a 0.5 ms swap, 14.18 - 3.5 - 0.5 leaves about 10.2 ms.
    s_fg_fit_s = k_share * period - real_cost - s_fg_swap_ema;
    // Must follow the budget above, which is passed along with each sample, and precede the
    // estimate below. Running before the pair check also frees query slots when no plan results.
    collect_costs();

    if (!pair_ok || !fg_pair_check(&f)) {
        s_fg_last_n = 0;
        return 0;
    }
    int n = 0;
    if (s_fg_force) {
        // Forced mode bypasses the hold, the breaker and the cost plan: 4 slots give 3 generated
        // frames, and 1 slot still gives 1.
        n = slots - 1 > 1 ? slots - 1 : 1;
    } else {
        const int held = now_ns < s_fg_hold_until.load(std::memory_order_relaxed);
        const int open = fg_breaker_open(&s_fg_brk, now);
        if (!held && !stale && open) {
            const double est = fg_cost_estimate(&s_fg_cost, now, s_fg_fit_s);
            // An absent estimate stays 0 instead of turning into the swap time alone, which would
            // look like a measured cost.
            const double gen_cost = est > 0 ? est + s_fg_swap_ema : 0;
            n = fg_plan(period, fg_plan_hz(period, refresh), real_cost, gen_cost, k_share,
                        fg_ceiling_get(&s_fg_ceil, now));
        }
        if (n < 1) {
            s_fg_skipped_plan++;
            // One cause is counted per skipped plan, in this order of precedence, even when
            // several apply.
            if (!open)
                s_fg_np_brk++;
            else if (stale)
                s_fg_np_stale++;
            else if (held)
                s_fg_np_held++;
            else
                s_fg_np_room++;
            s_fg_last_n = 0;
            return 0;
        }
    }
    s_fg_last_n = n;
    const FgFrameList& a = f.l[f.older];
    const FgFrameList& b = f.l[f.newer];
    const uint32_t most = a.prims.count > b.prims.count ? a.prims.count : b.prims.count;
    // Three marks per primitive, sized for the longer list because the fit decides which list is
    // the source. Lists of 100 and 120 primitives need 363 entries; the extra 3 keep the array
    // non-empty when both lists are.
    s_fg_verts.resize(size_t(most) * 3 + 3);
    // A generated frame is drawn in the newer frame's rows: an older frame in another buffer
    // cannot be its source.
    const int older_elsewhere = a.x != b.x || (a.y > 0 ? a.y : 0) != (b.y > 0 ? b.y : 0);
    const FgPairJob job = {&a.prims, &b.prims, s_fg_reproject, a.wide_present, b.wide_present, float(b.w),
                           float(b.wide_off), n, older_elsewhere};
    int32_t src_older = 0;
    const int fit_ok = fg_fit_pair(&job, &s_fg_fit, s_fg_verts.data(), &src_older, &s_fg_last_match_ms);
    if (!fit_ok && !s_fg_force) {
        s_fg_rejected++;
        s_fg_reject_why = s_fg_fit.reason;
        s_fg_last_n = 0;
        return 0;
    }
    int W = 0, H = 0;
    present_window_size(&W, &H);
    // Returning 2 makes the caller draw the present into this surface, so it has to exist at the
    // window's size beforehand.
    if (!fg_real_ensure(W, H)) {
        s_fg_last_n = 0;
        return 0;
    }
    s_fg_src_older = src_older;
    s_fg_plan_next = Plan{n, period, refresh, backpressure, f.older, f.newer};
    return 2;
}

void fg_real_frame_shown(void)
{
    if (!s_rp_capture_due)
        return;
    s_rp_capture_due = 0;
    // The reprojection warps the real frame's picture as it is now on the scaled surface (a
    // wide frame's on its wide surface).
    const FgFrames& f = s_fg_frames;
    const FgFrameList& nl = f.l[f.newer];
    // The older list is passed as the one to keep, so its captured image survives as the pair's
    // previous picture. A normal display reaching outside the 1024 by 512 area is not captured.
    if (nl.wide_present)
        rp_capture_wide_layer(f.newer, f.older);
    else if (nl.y >= 0 && nl.y + nl.h <= 512 && nl.x + nl.w <= 1024)
        rp_capture_layer(f.newer, f.older, s_hr_fbo, nl.x, nl.y, nl.w, nl.h, s_hr_scale);
}

void fg_keep_real_payload(const void* payload, u32 bytes)
{
    const u8* p = static_cast<const u8*>(payload);
    s_fg_real_p.assign(p, p + bytes);
}

void fg_plan_begin(u64 now_ns)
{
    const Plan& p = s_fg_plan_next;
    if (!s_fg_real_kept) { // the present drew nothing to hold: no plan
        s_fg_last_n = 0;
        return;
    }
    s_fg_n = p.n;
    s_fg_k = 1;
    s_fg_t0 = now_ns;
    s_fg_flip_ns = u64(p.period * 1e9);
    s_fg_step_ns = u64(fg_step_s(p.period, p.refresh, p.n) * 1e9);
    // A due time left from the previous plan is kept if it lies within one step from now, which
    // holds the cadence across plans. With an 8 ms step, a time 3 ms ahead stays, while one in the
    // past or 20 ms ahead is replaced by now.
    if (!(s_fg_due >= s_fg_t0 && s_fg_due <= s_fg_t0 + s_fg_step_ns))
        s_fg_due = s_fg_t0;
    s_fg_frames.pa = p.older;
    s_fg_frames.pb = p.newer;
    // Set before the tick below, which does nothing unless a plan is pending.
    s_fg_pending = 1;
    s_fg_bp_seen = p.backpressure;
    if (const u64 next = fg_tick(nullptr, now_ns))
        rt_tick_at(next);
}

u64 fg_tick(void*, u64 now_ns) { return fg_tick_with(now_ns, rt_frames_ahead(), rt_backpressure_events()); }

u64 fg_tick_with(u64 now_ns, int ahead, u64 backpressure)
{
    if (s_fg_pending != 1)
        return 0;
    // The guest has a frame waiting or the ring has pushed back again, so the remaining generated
    // frames are given up and the real one is shown at once. Forced plans carry on regardless.
    if (!s_fg_force && (ahead > 0 || backpressure != s_fg_bp_seen)) {
        const int bp_same = backpressure == s_fg_bp_seen;
        // Two or more frames ahead without new backpressure, soon after a generated frame, is
        // taken as the plan being too large, so the ceiling is tripped as well.
        if (ahead >= 2 && bp_same && s_fg_last_gen_ns && now_ns - s_fg_last_gen_ns < k_recent_ns) {
            s_fg_trip_behind++;
            fg_controllers_ready();
            fg_ceiling_trip(&s_fg_ceil, plan_size(), fg_now_s(now_ns));
        }
        if (s_fg_k <= s_fg_n) {
            if (bp_same)
                s_fg_end_ahead++;
            else
                s_fg_end_bp++;
            s_fg_flushed++;
        }
        s_fg_bp_seen = backpressure;
        fg_present_real();
        return 0;
    }
    // Called too early: the unchanged due time is returned so that the tick comes back then.
    if (now_ns < s_fg_due)
        return s_fg_due;
    if (s_fg_k > s_fg_n) {
        fg_present_real();
        return 0;
    }
    // The phase follows the time elapsed since the plan began, not s_fg_k, so a delayed tick draws
    // the picture for the present moment. A result of 0 ends the plan with the real frame.
    const double phase_now = fg_clock_phase(now_ns - s_fg_t0, s_fg_step_ns, s_fg_flip_ns);
    if (phase_now == 0) {
        s_fg_flushed++;
        s_fg_end_phase++;
        fg_present_real();
        return 0;
    }
    // A frame that cannot be drawn counts as shown; nothing is presented for it.
    rthf_pause();
    const int query = begin_cost_query();
    const u64 t0 = rt_now_ns();
    const int drawn = fg_draw_generated(phase_now);
    // The timing ends before the swap, which is why the planner adds the smoothed swap time to the
    // estimate. The CPU time goes into the slot of this query before the count moves on.
    if (query) {
        p_glEndQuery(GL_TIME_ELAPSED);
        const u64 spent = rt_now_ns() - t0;
        s_fg_q_cpu[s_fg_qh % 4] = spent;
        s_fg_qh++;
    }
    if (drawn) {
        // The held frame's overlays: they stay where they are while generated frames show.
        const GlOverlayProviders* keep = g_gl_replay_overlays;
        // A payload shorter than 80 bytes cannot supply the overlay snapshot, so empty providers
        // are used. The previous pointer is put back after the swap, as the substitute is meant
        // for this one picture.
        g_gl_replay_overlays = s_fg_real_p.size() >= 80 ? gl_rth_overlays_of(s_fg_real_p.data()) : &k_no_overlays;
        s_fg_presenting = 1;
        gl_swap_with_osd();
        s_fg_presenting = 0;
        g_gl_replay_overlays = keep;
        s_fg_generated.fetch_add(1, std::memory_order_relaxed);
        s_fg_last_gen_ns = now_ns;
    }
    rthf_resume();
    s_fg_k++;
    s_fg_due = fg_next_due(s_fg_due, now_ns, s_fg_step_ns);
    return s_fg_due;
}

