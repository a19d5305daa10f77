// Generated pass images: render passes draw the game again at phases between two source
// frames and each result lands in a texture of one of three generation slots, sorted by
// phase. A plan says how many phases fit in the time temporal blending leaves idle; the
// slot is promoted to the shown one on the next new guest frame, and presents then blend the
// two images around the time elapsed instead of the two real frames.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/diag/latency_ring.h"
#include "host/host_frame_schedule.h"
#include "host/host_png.h"
#include "host/host_shell.h"
#include "host/host_video_timing.h"
#include "platform/sdl/plat_sdl.h"
#include "render/gl/gl_pass_internal.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/pipeline/render_pass.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/util/psx_switches.h"

// A generation starts as one captured image at phase 0 and gains further images as passes finish,
// while an older one may still be on screen. When a new source frame arrives, matching picks the
// oldest finished candidate for that picture, and promotion gives it a start time and length so
// presents can place themselves inside it. Appending works on the write slot, so that index must
// name the slot that was started. In parallel, measured idle, present and pass ticks feed the
// planner, which decides how many phases the next window can hold. Textures outlive their
// generation and are reused while the size stays the same.
GlPassGeneration s_pgen[GL_PGEN_SLOTS];
GLuint s_pgen_tex[GL_PGEN_SLOTS][GL_PGEN_IMAGES];
int s_pgen_cur, s_pgen_write;
int s_pass_flip_shown;

namespace {

// Textures owned by each slot and their common size. A slot may own more than its generation uses;
// those beyond the count are free for later images.
int s_pgen_alloc_n[GL_PGEN_SLOTS], s_pgen_alloc_w[GL_PGEN_SLOTS], s_pgen_alloc_h[GL_PGEN_SLOTS];
// Carries the choice from pass_gen_match to pass_gen_promote; -1 when there is none.
int s_pgen_promote = -1;
u64 s_pgen_order;
u64 s_pgen_promotions, s_pgen_presents, s_pgen_blends, s_pgen_expired, s_pgen_unmatched, s_pgen_early,
    s_pgen_late;

// The cost estimate holds only for the picture size stored beside it.
RenderPassCost s_pass_cost;
int s_pass_cost_w, s_pass_cost_h;
u64 s_pass_cost_rewarms;
u64 s_idle_ticks_accum, s_idle_ticks_last, s_pass_ticks_accum, s_pass_ticks_last, s_present_ticks_accum,
    s_present_ticks_last;
u64 s_intervals_since_plan;
int s_pass_budget_pct = -1;
RenderPassPlanDiag s_pass_plan_diag;

char s_pdump_dir[400];
int s_pdump_left;
u64 s_pdump_number;

GlPassRect display_of(const GlPassGeneration& g) { return {g.disp[0], g.disp[1], g.disp[2], g.disp[3], g.wide}; }

void dump_generation(int slot)
{
    const GlPassGeneration& g = s_pgen[slot];
    std::vector<u8> rgb(size_t(g.cap_w) * size_t(g.cap_h) * 3);
    // RGB rows are three bytes a pixel, so a width of 853 gives 2559 bytes, which default
    // alignment would pad beyond the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int i = 0; i < g.count; i++) {
        glBindTexture(GL_TEXTURE_2D, s_pgen_tex[slot][i]);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        char path[512];
        // Number, position after sorting, then phase: generation 7, image 1 at phase 32768 becomes
        // g007_01_a32768.png.
        std::snprintf(path, sizeof path, "%s/g%03llu_%02u_a%05u.png", s_pdump_dir, (unsigned long long)s_pdump_number,
                      unsigned(i), unsigned(g.phases[i]));
        png_write_rgb_file(path, rgb.data(), u32(g.cap_w), u32(g.cap_h));
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    s_pdump_number++;
    s_pdump_left--;
}

} // namespace

int pass_gen_budget_pct(void)
{
    if (s_pass_budget_pct < 0)
        s_pass_budget_pct = int(psx_switch_int("PSX_RENDER_PASS_BUDGET"));
    return s_pass_budget_pct;
}

// The image count falls as the area grows and is capped at GL_PGEN_IMAGES. For 1920 by 1440,
// 268435456 / (2764800 * 12) gives 8; for 3840 by 2160 it gives 2. Very large pictures can reach
// 0. An empty size returns the cap, which also avoids dividing by zero.
int pass_gen_image_cap(int w, int h)
{
    const u64 area = u64(w > 0 ? w : 0) * u64(h > 0 ? h : 0);
    if (!area)
        return GL_PGEN_IMAGES;
    const u64 n = 268435456ull / (area * 12);
    return n < GL_PGEN_IMAGES ? int(n) : GL_PGEN_IMAGES;
}

int pass_gen_choose_slot(void)
{
    u32 occupied = 0;
    u64 orders[GL_PGEN_SLOTS];
    for (int i = 0; i < GL_PGEN_SLOTS; i++) {
        // One bit for each slot in use: slots 0 and 2 give 5. The orders let the choice take age
        // into account, and a negative answer falls back to slot 0.
        occupied |= s_pgen[i].in_use ? 1u << i : 0u;
        orders[i] = s_pgen[i].order;
    }
    const int slot = render_pass_generation_write(u32(s_pgen_cur), occupied, orders, GL_PGEN_SLOTS);
    return slot < 0 ? 0 : slot;
}

// Makes sure the slot owns at least n textures of this size. A request over the cap is refused
// before anything is touched, and textures made before a failure stay for a later call.
int pass_gen_reserve(int slot, int n, int w, int h)
{
    RenderPassBeginDiag& d = s_pass_begin_diag;
    if (n > GL_PGEN_IMAGES || n > pass_gen_image_cap(w, h)) {
        s_pass_stage = "generation_slot_cap";
        return 0;
    }
    // All images of a slot share one size, so a change drops the whole set. Without a context the
    // names are only forgotten.
    if (s_pgen_alloc_w[slot] != w || s_pgen_alloc_h[slot] != h) {
        if (s_ctx && s_pgen_alloc_n[slot])
            glDeleteTextures(s_pgen_alloc_n[slot], s_pgen_tex[slot]);
        std::memset(s_pgen_tex[slot], 0, sizeof s_pgen_tex[slot]);
        s_pgen_alloc_n[slot] = 0;
        s_pgen_alloc_w[slot] = w;
        s_pgen_alloc_h[slot] = h;
    }
    while (s_pgen_alloc_n[slot] < n) {
        d.gl_error_before = pass_first_error();
        s_pass_stage = "generation_texture";
        GLuint t = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
        d.gl_error = pass_first_error();
        if (!t || d.gl_error != GL_NO_ERROR) { // no name or no storage: not an image
            if (t)
                glDeleteTextures(1, &t);
            return 0;
        }
        s_pgen_tex[slot][s_pgen_alloc_n[slot]++] = t;
        s_pass_allocs++;
    }
    return 1;
}

// The slot must already have a texture of cap_w by cap_h, because image 0 is captured at once. The
// generation is in use but not complete, so it can take more images yet cannot be presented until
// it is promoted.
void pass_gen_start(int slot, const GlPassRect& disp, int span, int cap_w, int cap_h)
{
    GlPassGeneration& g = s_pgen[slot];
    g = GlPassGeneration{};
    g.order = ++s_pgen_order;
    g.guest_cycle = psx_cycle_count;
    g.disp[0] = disp.x;
    g.disp[1] = disp.y;
    g.disp[2] = disp.w;
    g.disp[3] = disp.h;
    g.cap_w = cap_w;
    g.cap_h = cap_h;
    g.wide = disp.wide;
    g.span = span > 1 ? span : 1;
    // Stored with the generation, so that changing the switch later does not alter how this one is
    // matched.
    g.flip_shown = s_pass_flip_shown;
    pass_capture_into(s_pgen_tex[slot][0], disp);
    g.phases[0] = 0;
    g.count = 1;
    g.in_use = 1;
}

void pass_gen_append(u32 phase)
{
    const int slot = s_pgen_write;
    GlPassGeneration& g = s_pgen[slot];
    // A complete generation is the one being presented and must not change. When there is no room
    // or no texture, the phase is dropped silently and the generation stays valid with fewer
    // images.
    if (!g.in_use || g.complete || g.count > GL_PGEN_IMAGES - 1 || g.count >= pass_gen_image_cap(g.cap_w, g.cap_h) ||
        !pass_gen_reserve(slot, g.count + 1, g.cap_w, g.cap_h))
        return;
    GLuint* tex = s_pgen_tex[slot];
    // The texture just past the last image is free, because the reserve above guaranteed it
    // exists.
    const GLuint fresh = tex[g.count];
    pass_capture_into(fresh, display_of(g));
    // Image 0 is never moved, so the search starts at 1. With phases 0, 16384, 49152 and a new
    // 32768, it stops at 2 and 49152 moves to 3. Texture names move together with their phases, so
    // no pixels are copied.
    int at = 1;
    while (at < g.count && g.phases[at] <= s32(phase))
        at++;
    for (int i = g.count; i > at; i--) {
        g.phases[i] = g.phases[i - 1];
        tex[i] = tex[i - 1];
    }
    g.phases[at] = s32(phase);
    tex[at] = fresh;
    g.count++;
}

int pass_gen_present(u64 due)
{
    GlPassGeneration& g = s_pgen[s_pgen_cur];
    GlInterpPassView iv;
    interp_pass_view(&iv);
    // A generation captured at another size or from another path than the present expects cannot
    // be shown. Returning 0 leaves the slot as it is.
    if (!g.in_use || !g.complete || !(g.interval > 0) || g.wide != iv.path || g.cap_w != iv.w || g.cap_h != iv.h)
        return 0;
    // Position in the interval, 0 at its start and 1 at its end: start 1000, length 2000 and due
    // 1500 give 0.25.
    const double t = (double(due) - g.start) / g.interval;
    u32 phases[GL_PGEN_IMAGES];
    for (int i = 0; i < g.count; i++)
        phases[i] = u32(g.phases[i]);
    u32 lo = 0, hi = 0;
    float weight = 0;
    // When no pair can be chosen for this time the generation is finished: it is released and
    // counted as expired.
    if (!render_pass_gen_select_mode(phases, u32(g.count), t, iv.hold, &lo, &hi, &weight)) {
        g.in_use = 0;
        s_pgen_expired++;
        return 0;
    }
    if (!interp_present_pair(s_pgen_tex[s_pgen_cur][lo], s_pgen_tex[s_pgen_cur][hi], weight, iv.blend_mode))
        return 0;
    s_pgen_presents++;
    if (lo != hi)
        s_pgen_blends++;
    // Counts presents more than 1/64 of an interval past its end.
    if (t > 1.015625)
        s_pgen_late++;
    return 1;
}

void pass_gen_match(int path, int w, int h, int origin_x, int origin_y)
{
    int best = -1;
    for (int i = 0; i < GL_PGEN_SLOTS; i++) {
        GlPassGeneration& g = s_pgen[i];
        if (!g.in_use || g.complete)
            continue;
        // Age limit in guest cycles: a span of 2 allows 8 vblanks.
        const u64 limit = 4ull * u64(g.span) * u64(g_psx_vblank_cycles);
        // The first test comes before the subtraction because the values are unsigned: a guest
        // clock behind the generation's would wrap to a huge age.
        if (psx_cycle_count < g.guest_cycle || psx_cycle_count - g.guest_cycle > limit) {
            g.in_use = 0;
            continue;
        }
        const int same_origin = g.disp[0] == origin_x && g.disp[1] == origin_y;
        // A generation started with flip_shown set belongs to the other display origin, so it
        // matches only when the origin differs; without it the origin must be the same.
        if (g.wide == path && g.cap_w == w && g.cap_h == h && (g.flip_shown ? !same_origin : same_origin))
            if (best < 0 || g.order < s_pgen[best].order)
                best = i;
    }
    s_pgen_promote = best;
    // With no successor, the shown generation is released too, so its images are not presented
    // beyond the frame they belong to.
    if (best < 0) {
        if (s_pgen[s_pgen_cur].in_use)
            s_pgen_unmatched++;
        s_pgen[s_pgen_cur].in_use = 0;
    }
}

// start and frame_ticks are in the clock units of the due times passed to pass_gen_present. The
// pending choice is cleared first, so a second call without a new match does nothing.
void pass_gen_promote(double start, double frame_ticks)
{
    const int c = s_pgen_promote;
    s_pgen_promote = -1;
    if (c < 0)
        return;
    if (c != s_pgen_cur)
        s_pgen[s_pgen_cur].in_use = 0;
    s_pgen_cur = c;
    GlPassGeneration& g = s_pgen[c];
    g.complete = 1;
    g.start = start;
    g.interval = double(g.span) * frame_ticks;
    // Image 0 is captured again from the display area as it stands now, replacing the picture
    // taken when the generation started. With flip_shown set the first capture is kept.
    if (!g.flip_shown)
        pass_capture_into(s_pgen_tex[c][0], display_of(g));
    s_pgen_promotions++;
    if (s_pdump_left > 0 && s_pdump_dir[0])
        dump_generation(c);
}

void pass_gen_note_ticks(u64 idle, u64 present)
{
    s_idle_ticks_accum += idle;
    s_present_ticks_accum += present;
}

void pass_gen_note_interval(void) { s_intervals_since_plan++; }

// Ends all generations but keeps their textures and the order counter, so new ones still sort
// after old ones.
void pass_gen_reset(void)
{
    for (GlPassGeneration& g : s_pgen)
        g.in_use = 0;
    s_pgen_promote = -1;
}

// Names are cleared without being deleted, for a context that no longer owns them. The zeroed
// counts and sizes make pass_gen_reserve allocate from nothing.
void pass_gen_forget(void)
{
    std::memset(s_pgen_tex, 0, sizeof s_pgen_tex);
    std::memset(s_pgen_alloc_n, 0, sizeof s_pgen_alloc_n);
    std::memset(s_pgen_alloc_w, 0, sizeof s_pgen_alloc_w);
    std::memset(s_pgen_alloc_h, 0, sizeof s_pgen_alloc_h);
    std::memset(s_pgen, 0, sizeof s_pgen);
    s_pgen_cur = s_pgen_write = 0;
    s_pgen_promote = -1;
    s_pass_budget_pct = -1;
}

// ---- Entry points --------------------------------------------------------------------------

u32 gl_renderer_pass_plan(u32 period, u32 offset, s32* alphas, u32 capacity, u32* wanted)
{
    gl_rth_acquire("pass_plan");
    // Set first, so that each early return reports that no phases were wanted.
    if (wanted)
        *wanted = 0;
    // The totals are taken and cleared before any refusal, so a skipped plan does not leave its
    // time to be counted again in the next one.
    s_idle_ticks_last = s_idle_ticks_accum;
    s_pass_ticks_last = s_pass_ticks_accum;
    s_present_ticks_last = s_present_ticks_accum;
    s_idle_ticks_accum = s_pass_ticks_accum = s_present_ticks_accum = 0;
    const u64 intervals = s_intervals_since_plan;
    s_intervals_since_plan = 0;
    GlInterpPassView iv;
    interp_pass_view(&iv);
    const FrameInterpolationSchedule* sched = iv.schedule;
    if (!capacity || !alphas || pass_availability(GL_PASS_GEN) != 0 || !intervals || !sched || !(sched->end > 0) ||
        !(sched->step > 0))
        return 0;
    const double share = pass_gen_budget_pct();
    const int cap = pass_gen_image_cap(iv.w, iv.h);
    // Image 0 is the source picture and takes one place, so a cap of 1 leaves no room for a
    // generated phase.
    if (cap <= 1)
        return 0;
    const double freq = double(plat_sdl_perf_frequency());
    // Ticks in one source frame: 10000000 ticks a second at 50 Hz make 200000.
    const double per_frame = freq / iv.source_hz;
    const int sized = s_pass_cost_w == iv.w && s_pass_cost_h == iv.h;
    RenderPassPlanInput in;
    in.next_event = sched->next_slot;
    in.event_period = sched->step;
    // The window opens offset source frames after the schedule's end and is period frames long.
    in.window_start = sched->end + double(offset) * per_frame;
    in.window_length = double(period) * per_frame;
    in.cost = sized ? render_pass_cost_estimate(&s_pass_cost) : 0;
    const double present_avg = interp_present_cost_avg();
    // Free time is what presents and idling took together, less two average presents, and never
    // below 0. With 3 ms of presents, 9 ms idle and an average of 2 ms, 8 ms remain.
    double free_ticks = double(s_present_ticks_last) + double(s_idle_ticks_last) - 2.0 * present_avg;
    free_ticks = free_ticks > 0 ? free_ticks : 0;
    in.budget = render_pass_budget(free_ticks, double(s_pass_ticks_last), in.window_length, share / 100.0);
    // One place is held back for image 0: a cap of 8 with a capacity of 16 allows 7 phases.
    in.most = capacity < u32(cap - 1) ? capacity : u32(cap - 1);
    u32 want = 0;
    u32 n = render_pass_plan_phases(&in, alphas, &want);
    const int replan = sized && render_pass_cost_note_plan(&s_pass_cost);
    // When the cost tracker asks for it, the plan is made again with cost 0, overwriting the first
    // set of phases, so that passes can run and supply new measurements.
    if (replan) {
        s_pass_cost_rewarms++;
        in.cost = 0;
        n = render_pass_plan_phases(&in, alphas, &want);
    }
    if (wanted)
        *wanted = want;
    const double ms = 1000.0 / freq;
    RenderPassPlanDiag& d = s_pass_plan_diag;
    d.plans++;
    d.guest_frame = s_frame_count;
    if (!n && !(in.budget > 0))
        d.no_budget++;
    d.idle_ms = double(s_idle_ticks_last) * ms;
    d.present_ms = double(s_present_ticks_last) * ms;
    d.pass_ms = double(s_pass_ticks_last) * ms;
    d.present_cost2_ms = 2.0 * present_avg * ms;
    d.free_ms = free_ticks * ms;
    d.window_ms = in.window_length * ms;
    d.cost_ms = in.cost * ms;
    d.budget_ms = in.budget * ms;
    d.replan = replan;
    d.phases = s32(n);
    return n;
}

void gl_renderer_pass_plan_diag(RenderPassPlanDiag* out)
{
    gl_rth_acquire("pass_plan_diag");
    if (out)
        *out = s_pass_plan_diag;
}

void gl_renderer_pass_note_cost(u64 ticks)
{
    gl_rth_acquire("pass_note_cost");
    GlInterpPassView iv;
    interp_pass_view(&iv);
    // Ticks measured at another size say nothing about this one, so the estimate starts over.
    if (iv.w != s_pass_cost_w || iv.h != s_pass_cost_h) {
        s_pass_cost = RenderPassCost{};
        s_pass_cost_w = iv.w;
        s_pass_cost_h = iv.h;
    }
    // The flag tells the estimate that this pass created textures, which makes its time unlike
    // that of a pass reusing them.
    render_pass_cost_add(&s_pass_cost, double(ticks), s_pass_allocs != s_pass_allocs_begin);
    s_pass_ticks_accum += ticks;
    if (s_dyn_on)
        dyn_ledger_add(GL_DYN_PASS, ticks);
}

void gl_renderer_pass_service_presents(void)
{
    gl_rth_acquire("pass_service_presents");
    if (pass_availability(GL_PASS_GEN) != 0 || s_pass_active)
        return;
    GlInterpPassView iv;
    interp_pass_view(&iv);
    const double per_frame = double(plat_sdl_perf_frequency()) / iv.source_hz;
    for (;;) {
        u64 due = 0;
        // Takes slots due up to one source frame past the schedule's end.
        if (!frame_interpolation_schedule_due(iv.schedule, plat_sdl_perf_counter(), iv.schedule->end + per_frame,
                                              &due))
            return;
        latency_ring_mark(2);
        const int shown = pass_gen_present(due);
        latency_ring_mark(3);
        // The slot is consumed only after a successful present; otherwise it stays due in the
        // schedule.
        if (!shown)
            return;
        frame_interpolation_schedule_consume(iv.schedule);
        s_pgen_early++;
    }
}

void gl_renderer_pass_diag(u64 out[10])
{
    gl_rth_acquire("pass_diag");
    if (!out)
        return;
    const double us = 1e6 / double(plat_sdl_perf_frequency());
    out[0] = s_pgen_promotions;
    out[1] = s_pgen_presents;
    out[2] = s_pgen_blends;
    out[3] = s_pgen_expired;
    out[4] = s_pgen_unmatched;
    out[5] = s_pgen_early;
    // The stored count is reported only while the shown slot is in use, since a released slot
    // keeps its old count.
    out[6] = u64(render_pass_cost_estimate(&s_pass_cost) * us);
    out[7] = s_pgen[s_pgen_cur].in_use ? u64(s_pgen[s_pgen_cur].count) : 0;
    out[8] = s_pgen_late;
    out[9] = s_pass_cost_rewarms;
}

u32 gl_renderer_pass_image_textures(u64* bytes)
{
    gl_rth_acquire("pass_image_textures");
    u32 n = 0;
    u64 b = 0;
    for (int i = 0; i < GL_PGEN_SLOTS; i++) {
        // Counts textures owned, not images in use, at four bytes a pixel: three of 640 by 480 are
        // 3686400 bytes.
        n += u32(s_pgen_alloc_n[i]);
        b += u64(s_pgen_alloc_n[i]) * u64(s_pgen_alloc_w[i]) * u64(s_pgen_alloc_h[i]) * 4;
    }
    if (bytes)
        *bytes = b;
    return n;
}

int gl_renderer_pass_set_flip_shown(int flip)
{
    gl_rth_acquire("pass_set_flip_shown");
    // Affects generations started from now on; those already started keep their own setting.
    s_pass_flip_shown = flip != 0;
    return s_pass_flip_shown;
}

int gl_renderer_pass_dump_arm(const char* folder, int generations)
{
    gl_rth_acquire("pass_dump_arm");
    // An empty folder or a count of zero or less disarms the dump. The file number is not reset
    // when arming again, so a second dump into the same folder does not overwrite the first within
    // a run.
    if (!folder || !folder[0] || generations <= 0) {
        s_pdump_left = 0;
        return 0;
    }
    std::snprintf(s_pdump_dir, sizeof s_pdump_dir, "%s", folder);
    s_pdump_left = generations;
    return generations;
}
