// Temporal frame blending: on a display faster than the guest, each guest frame the VRAM
// presenter offers is captured instead of shown, and the host's interpolation schedule then
// presents blends of the previous and current capture at planned moments within the guest
// frame interval (linear, change-adaptive, or the current frame held). The source is every
// vblank or only real guest flips (flip-aware: repeats of one page count as duplicates).
// Runs on the thread that holds the context; the interval loop blocks it until the last
// planned deadline, so blending owns the present cadence while it is on.
#include <cmath>
#include <cstdio>

#include "host/diag/latency_ring.h"
#include "host/host_frame_schedule.h"
#include "platform/plat_clock.h"
#include "platform/sdl/plat_sdl.h"
#include "render/gl/gl_pass_internal.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "runtime/core/util/psx_switches.h"

// A picture offered to interp_capture is copied into slot 0 or 1 of s_interp_tex, and the current
// and previous indices move on. interp_present_source_interval then walks the schedule for that
// guest frame, waits for each deadline and shows either what pass_gen_present supplies or a blend
// drawn by interp_present_pair. A change of rate, source or suspension goes through interp_reset,
// which empties the pair so that pictures from before and after the change are not mixed. All this
// state is plain file-level data without a lock, so it relies on being touched by one thread at a
// time.
int s_interp_enabled;

namespace {

// Rates in hertz. Target and source are stored as 0 while blending is off, so a new host rate
// alone does not count as a change then.
double s_interp_host_hz, s_interp_target_hz, s_interp_source_hz;
// Blend mode and hold are never both 1, as one argument sets them: 1 sets the first, 2 the second,
// other values neither. The source is 1 for guest flips and 0 for every vblank.
int s_interp_blend_mode, s_interp_hold, s_interp_suspended, s_interp_source, s_interp_diag;

GLuint s_interp_fbo;
// The first two are the size of the capture textures, the last two the upscaled source rectangle.
// When they differ, the capture has to scale.
int s_interp_w, s_interp_h, s_interp_src_w, s_interp_src_h;
int s_interp_source_path = -1, s_interp_force_4_3, s_interp_linear;
// Valid is 0 with no capture, 1 with a single one and 2 with a full pair. The other two index
// s_interp_tex and mean nothing while valid is 0.
int s_interp_valid, s_interp_cur, s_interp_prev;
int s_interp_origin_x = -1, s_interp_origin_y = -1;
// Part of the source interval handed to the next schedule, 0 to 1 being the whole. In flip-aware
// mode the flip tracker is given both to update at each offered vblank.
double s_interp_phase_lo, s_interp_phase_hi = 1.0;
FrameInterpolationSchedule s_interp_schedule;
FrameFlipTracker s_interp_tracker = {0, 1, 0};

u64 s_captures, s_duplicates, s_blended, s_intervals;
u64 s_cost_total, s_idle_ticks;
double s_cost_avg;
// Counter values at the last cadence report. Rates come from differences against them, so the
// running totals need no clearing.
u64 s_diag_start, s_diag_captures, s_diag_blended;
int s_diag_started;
// Ring of wake-up lateness. s_late_n counts the samples since the last read and runs past the
// ring's size, so each access reduces it modulo that size.
double s_late_us[GL_INTERP_LATE_KEPT];
int s_late_n;

// Waits until the deadline on the performance counter: timer sleeps with a 200-microsecond
// early wake-up while more than 300 microseconds remain, then a spin.
void wait_until(u64 deadline)
{
    const u64 freq = plat_sdl_perf_frequency();
    const u64 start = plat_sdl_perf_counter();
    for (;;) {
        const u64 now = plat_sdl_perf_counter();
        // This test has to come before the subtraction: ticks are unsigned, and a deadline already
        // past would turn into a huge remainder.
        if (now >= deadline)
            break;
        const double left_us = double(deadline - now) * 1e6 / double(freq);
        // With 1000 microseconds left this sleeps for 800, then the loop measures again, so a
        // sleep that ends early is simply followed by another or by the spin.
        if (left_us > 300.0)
            plat_sleep_ns(u64((left_us - 200.0) * 1000.0));
    }
    s_idle_ticks += plat_sdl_perf_counter() - start;
    // Waiting goes in the first argument; interp_present_pair reports its drawing time in the
    // second.
    pass_gen_note_ticks(plat_sdl_perf_counter() - start, 0);
    dyn_ledger_add(GL_DYN_IDLE, plat_sdl_perf_counter() - start);
}

// The filter belongs to the texture object, so it is set at each present to follow the latest
// capture's linear flag. The texture stays bound on the active unit, which the draw in
// interp_present_pair needs.
void texture_filter(GLuint tex, GLenum filter)
{
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
}

// Moving average in which a new sample weighs a quarter: an average of 400 ticks and a sample of
// 800 give 500. The first sample is taken whole, so the average does not have to climb from zero.
void cost_sample(double ticks)
{
    if (!std::isfinite(ticks) || ticks < 0.0)
        return;
    s_cost_avg = s_cost_avg > 0.0 ? 0.75 * s_cost_avg + 0.25 * ticks : ticks;
}

} // namespace

// Clearing the sizes makes the next interp_capture see a geometry change, since its source is at
// least one pixel each way. That in turn reallocates the textures and puts both indices back to 0.
// The running counters are kept.
void interp_reset(void)
{
    s_interp_valid = 0;
    s_interp_w = s_interp_h = s_interp_src_w = s_interp_src_h = 0;
    s_interp_source_path = -1;
    frame_interpolation_schedule_reset(&s_interp_schedule);
    frame_flip_tracker_reset(&s_interp_tracker);
    s_interp_origin_x = s_interp_origin_y = -1;
    s_interp_phase_lo = 0.0;
    s_interp_phase_hi = 1.0;
    pass_gen_reset();
}

void interp_pass_view(GlInterpPassView* out)
{
    out->enabled = s_interp_enabled;
    out->suspended = s_interp_suspended;
    out->source = s_interp_source;
    out->valid = s_interp_valid;
    out->path = s_interp_source_path;
    out->w = s_interp_w;
    out->h = s_interp_h;
    out->hold = s_interp_hold;
    out->blend_mode = s_interp_blend_mode;
    out->source_hz = s_interp_source_hz;
    out->target_hz = s_interp_target_hz;
    // The other fields are a snapshot, but this points at the live schedule, which changes as
    // intervals are presented.
    out->schedule = &s_interp_schedule;
}

void interp_shutdown(void)
{
    s_interp_fbo = 0; // the context takes it
    interp_reset();
}

// Hands out the newest samples, oldest first, and starts the count afresh. With a ring of 4, six
// samples taken and max 3, n is 3 and the slots read are 3, 0 and 1, which hold samples 3, 4 and 5
// counted from 0.
int interp_deadline_lateness_us(double* out, int max)
{
    int n = s_late_n < GL_INTERP_LATE_KEPT ? s_late_n : GL_INTERP_LATE_KEPT;
    n = n < max ? n : max;
    for (int i = 0; i < n; i++)
        out[i] = s_late_us[(s_late_n - n + i) % GL_INTERP_LATE_KEPT];
    s_late_n = 0;
    return n;
}

void interp_capture_textures(GLuint* prev, GLuint* curr)
{
    *prev = s_interp_tex[s_interp_prev];
    *curr = s_interp_tex[s_interp_cur];
}

void gl_renderer_set_interpolation(int on, double host_hz, double wanted_hz, double guest_hz, int blend)
{
    gl_rth_acquire("set_interpolation");
    // Without a wanted rate the host's is used, and the result is raised to at least the guest
    // rate. A 144 Hz host with a 60 Hz guest targets 144; a 50 Hz host with the same guest targets
    // 60.
    double target = wanted_hz > 0.0 ? wanted_hz : host_hz;
    target = target > guest_hz ? target : guest_hz;
    const int enabled = on && target <= 1000.0 && guest_hz >= 1.0 && guest_hz <= 1000.0 && guest_hz <= target;
    s_interp_diag = psx_switch_on("PSX_GL_INTERP_DIAG");
    const double stored_target = enabled ? target : 0.0, stored_guest = enabled ? guest_hz : 0.0;
    // Repeating the same settings keeps the captures and the schedule; only a real change drops
    // them.
    if (enabled != s_interp_enabled || stored_target != s_interp_target_hz || stored_guest != s_interp_source_hz)
        interp_reset();
    s_interp_enabled = enabled;
    s_interp_host_hz = host_hz;
    s_interp_target_hz = stored_target;
    s_interp_source_hz = stored_guest;
    s_interp_blend_mode = blend == 1;
    s_interp_hold = blend == 2;
    if (!enabled) {
        std::printf("corvane: GL temporal frame blending disabled (host %.1f Hz)\n", host_hz);
        return;
    }
    const char* mode = s_interp_hold         ? "hold, in-between frames from render passes"
                       : s_interp_blend_mode ? "change-adaptive blend"
                                             : "linear blend";
    std::printf("corvane: GL temporal frame blending enabled: %.1f presents/s from %.3f guest frames/s on the render "
                "thread (%s; no motion vectors)\n",
                target, guest_hz, mode);
}

// The captures stay, because the same pair serves all three modes; the next present just uses
// another weight or shader mode.
int gl_renderer_set_interpolation_blend(int blend)
{
    gl_rth_acquire("set_interpolation_blend");
    s_interp_blend_mode = blend == 1;
    s_interp_hold = blend == 2;
    return s_interp_hold;
}

void gl_renderer_set_interpolation_suspended(int suspended)
{
    if (rth_record_mode() && gl_rth_record_word(30, suspended != 0))
        return; // the render thread applies it in order with the drawing
    // Reduced to 0 or 1 before the comparison, so that a 1 followed by another nonzero value does
    // not count as a change and drop the captures.
    suspended = suspended != 0;
    if (suspended != s_interp_suspended)
        interp_reset();
    s_interp_suspended = suspended;
}

void gl_renderer_set_interpolation_source(int source)
{
    gl_rth_acquire("set_interpolation_source");
    const int flip_aware = source == 1;
    if (flip_aware != s_interp_source)
        interp_reset();
    s_interp_source = flip_aware;
    if (flip_aware && s_interp_enabled)
        std::printf("corvane: GL temporal blending follows guest frame flips (flip-aware source)\n");
}

int gl_renderer_interpolation_owns_cadence(void)
{
    if (!s_ctx || !s_interp_enabled)
        return 0;
    return !s_interp_suspended;
}

void gl_renderer_interpolation_diag(int* on, int* suspended, int* captures, double* host_hz, double* target_hz,
                                    u64* blended)
{
    gl_rth_acquire("interpolation_diag");
    if (on)
        *on = s_interp_enabled;
    if (suspended)
        *suspended = s_interp_suspended;
    // This reports the state of the pair, 0 to 2; the running total comes from
    // gl_renderer_interpolation_source_diag.
    if (captures)
        *captures = s_interp_valid;
    if (host_hz)
        *host_hz = s_interp_host_hz;
    if (target_hz)
        *target_hz = s_interp_target_hz;
    if (blended)
        *blended = s_blended;
}

void gl_renderer_interpolation_source_diag(int* source, int* tracker_cadence, u64* captures, u64* duplicates)
{
    gl_rth_acquire("interpolation_source_diag");
    if (source)
        *source = s_interp_source;
    if (tracker_cadence)
        *tracker_cadence = int(s_interp_tracker.cadence);
    if (captures)
        *captures = s_captures;
    if (duplicates)
        *duplicates = s_duplicates;
}

u64 gl_renderer_perf_ticks(void) { return plat_sdl_perf_counter(); }
u64 gl_renderer_perf_frequency(void) { return plat_sdl_perf_frequency(); }

int interp_capture(GLuint fbo, int x, int y, int w, int h, int linear, int force_4_3, int path, int origin_x,
                   int origin_y, int changed)
{
    // A return of 0 means the frame was not taken, and 1 that it was captured or consumed as a
    // duplicate.
    if (!s_interp_enabled || h <= 0 || w <= 0 || !fbo || s_interp_suspended)
        return 0;
    // The rectangle arrives in unscaled pixels. At an output scale of 2, x 320 and a size of 320
    // by 240 become 640 and 640 by 480.
    const int s = s_out_scale > 1 ? s_out_scale : 1;
    const int sw = w * s, sh = h * s;
    int tw = 0, th = 0;
    present_capture_size(sw, sh, force_4_3, &tw, &th);
    const int geometry = tw != s_interp_w || th != s_interp_h || sw != s_interp_src_w || sh != s_interp_src_h
                         || path != s_interp_source_path || force_4_3 != s_interp_force_4_3;
    if (s_interp_source) {
        const int fresh = frame_flip_is_new_frame(geometry, s_interp_valid == 0, changed, u64(origin_x), u64(origin_y),
                                                  u64(s_interp_origin_x), u64(s_interp_origin_y));
        // Stored after the comparison and for duplicates too, so each vblank is compared with the
        // one offered just before it.
        s_interp_origin_x = origin_x;
        s_interp_origin_y = origin_y;
        frame_flip_tracker_vblank(&s_interp_tracker, fresh, &s_interp_phase_lo, &s_interp_phase_hi);
        if (!fresh) {
            s_duplicates++;
            return 1; // consumed: the interval loop keeps presenting the last pair
        }
        pass_gen_match(path, tw, th, origin_x, origin_y);
    } else {
        s_interp_phase_lo = 0.0;
        s_interp_phase_hi = 1.0;
    }
    // New storage has undefined contents, so the pair is marked empty first and neither slot can
    // be presented until it has been written.
    if (geometry) {
        s_interp_valid = 0;
        s_interp_w = tw;
        s_interp_h = th;
        s_interp_src_w = sw;
        s_interp_src_h = sh;
        s_interp_cur = s_interp_prev = 0;
        for (GLuint t : s_interp_tex) {
            glBindTexture(GL_TEXTURE_2D, t);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // The first capture goes to slot 0, the second to the other slot, and later ones overwrite the
    // older picture. The sequence is 0, 1, 0, 1, and the current picture survives as the new
    // previous one.
    const int dst = s_interp_valid == 0 ? 0 : (s_interp_valid == 1 ? 1 - s_interp_cur : s_interp_prev);
    // A scissor rectangle left over from drawing would clip the blit below.
    glDisable(GL_SCISSOR_TEST);
    // At equal size a direct copy will do and needs no draw framebuffer. Otherwise a blit scales
    // the picture into the capture texture.
    if (tw == sw && th == sh) {
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindTexture(GL_TEXTURE_2D, s_interp_tex[dst]);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x * s, y * s, sw, sh);
        glBindTexture(GL_TEXTURE_2D, 0);
    } else {
        if (!s_interp_fbo)
            p_glGenFramebuffers(1, &s_interp_fbo);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_interp_fbo);
        p_glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_interp_tex[dst], 0);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        p_glBlitFramebuffer(x * s, y * s, (x + w) * s, (y + h) * s, 0, 0, tw, th, GL_COLOR_BUFFER_BIT,
                            linear ? GL_LINEAR : GL_NEAREST);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    }
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (s_interp_valid) {
        // The old current index has to move here before it is overwritten below.
        s_interp_prev = s_interp_cur;
        s_interp_valid = 2;
    } else {
        s_interp_prev = dst; // presented alone until the second capture arrives
        s_interp_valid = 1;
    }
    s_interp_cur = dst;
    s_interp_linear = linear;
    s_interp_force_4_3 = force_4_3;
    s_interp_source_path = path;
    s_captures++;
    return 1;
}

void interp_present_source_interval(void)
{
    const u64 freq = plat_sdl_perf_frequency();
    // No schedule means nothing to present, and the function returns without waiting.
    if (!frame_interpolation_schedule_begin_phase(&s_interp_schedule, plat_sdl_perf_counter(), freq,
                                                  s_interp_source_hz, s_interp_target_hz, s_interp_phase_lo,
                                                  s_interp_phase_hi))
        return;
    s_intervals++;
    pass_gen_note_interval();
    pass_gen_promote(s_interp_schedule.start, s_interp_schedule.end - s_interp_schedule.start);
    u64 deadline = 0;
    float phase = 0.0f;
    while (frame_interpolation_schedule_next(&s_interp_schedule, plat_sdl_perf_counter(), &deadline, &phase)) {
        wait_until(deadline);
        const u64 woke = plat_sdl_perf_counter();
        // wait_until returns only once the deadline is reached, so the unsigned difference cannot
        // wrap.
        s_late_us[s_late_n++ % GL_INTERP_LATE_KEPT] = double(woke - deadline) * 1e6 / double(freq);
        latency_ring_mark(2);
        // A picture shown by this call takes the place of the blend for this deadline.
        if (pass_gen_present(deadline)) {
            latency_ring_mark(3);
            continue;
        }
        // Hold passes weight 1, which selects the current picture alone. With a single capture
        // both textures are the same one, so the weight makes no difference.
        interp_present_pair(s_interp_tex[s_interp_prev], s_interp_tex[s_interp_cur], s_interp_hold ? 1.0f : phase,
                            s_interp_blend_mode);
        latency_ring_mark(3);
    }
    // Waiting out the rest of the interval keeps the caller from starting the next guest frame
    // early; an end of 0 skips it.
    const u64 end = frame_interpolation_schedule_end(&s_interp_schedule);
    if (end)
        wait_until(end);
    const u64 now = plat_sdl_perf_counter();
    // The first interval only sets the baseline, as there is no earlier time to measure from.
    if (!s_diag_started) {
        s_diag_started = 1;
        s_diag_start = now;
        s_diag_captures = s_captures;
        s_diag_blended = s_blended;
    } else if (s_interp_diag && double(now - s_diag_start) >= 5.0 * double(freq)) {
        // With 300 captures and 720 presents in 5 seconds the line reads 60.00 and 144.00.
        const double secs = double(now - s_diag_start) / double(freq);
        std::printf("corvane: GL temporal-blend cadence: %.2f captures/s, %.2f presents/s (single context)\n",
                    double(s_captures - s_diag_captures) / secs, double(s_blended - s_diag_blended) / secs);
        std::fflush(stdout);
        s_diag_start = now;
        s_diag_captures = s_captures;
        s_diag_blended = s_blended;
    }
}

double interp_present_cost_avg(void) { return s_cost_avg; }

int interp_present_pair(GLuint prev, GLuint curr, float weight, int mode)
{
    // The early returns leave the present count and the cost average untouched, so only finished
    // presents are measured.
    if (!s_ctx || !s_interp_enabled || s_interp_suspended || !s_interp_valid)
        return 0;
    const u64 start = plat_sdl_perf_counter();
    int W = 0, H = 0;
    if (!present_window_size(&W, &H))
        return 0;
    const GlFit v = present_fit(W, H, s_interp_force_4_3);
    // Clearing is needed only when the fitted picture leaves part of the window uncovered.
    if (!(v.x == 0 && v.y == 0 && v.w == W && v.h == H))
        present_clear_window(W, H);
    present_bezel(W, H, v.x, v.y, v.w, v.h);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    present_plain_state();
    glViewport(v.x, v.y, v.w, v.h);
    const GLenum filter = s_interp_linear ? GL_LINEAR : GL_NEAREST;
    p_glActiveTexture(GL_TEXTURE0);
    texture_filter(prev, filter);
    p_glActiveTexture(GL_TEXTURE1);
    texture_filter(curr, filter);
    const GlInterpUniforms& u = s_interp_u;
    p_glUseProgram(s_interp_prog);
    p_glUniform1i(u.prev, 0);
    p_glUniform1i(u.curr, 1);
    p_glUniform1f(u.alpha, weight);
    p_glUniform1i(u.blend_mode, mode);
    p_glUniform1f(u.gamma, s_present_gamma);
    p_glUniform4f(u.uv_rect, 0.0f, 0.0f, 1.0f, 1.0f);
    // The line count is the upscaled source height: 480 source lines in a 960-pixel viewport give
    // a scale of 2.
    const int scan = s_scanline_on && s_interp_src_h > 0 && v.h > 0;
    p_glUniform1i(u.scanline, scan);
    if (scan) {
        p_glUniform1f(u.scanline_strength, s_scanline_strength);
        p_glUniform1f(u.scanline_lines, float(s_interp_src_h));
        p_glUniform1f(u.scanline_scale, float(v.h) / float(s_interp_src_h));
    }
    p_glBindVertexArray(s_present_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    // Unit 1 is still active here, so it is emptied first; unit 0 comes last and stays the active
    // one.
    glBindTexture(GL_TEXTURE_2D, 0);
    p_glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    pres_record(4, 0, 0, s_interp_w, s_interp_h, v.x, v.y, v.w, v.h);
    gl_swap_with_osd();
    s_blended++;
    // Taken after gl_swap_with_osd, so time spent blocked in that call is part of the cost.
    const u64 ticks = plat_sdl_perf_counter() - start;
    s_cost_total += ticks;
    cost_sample(double(ticks));
    pass_gen_note_ticks(0, ticks);
    return 1;
}
