// The end of every present: the overlays composed over the presented picture (on-screen
// display, volume bar, rewind browser, save-state menu, scaled with the window height),
// the screenshot hook, the swap itself with its counters (direct, or a fence hand-off to the
// present thread), the black-frame presenter, the per-present diagnostics and the present
// probes. Runs on the thread that holds the context; the presenters of gl_present.cpp,
// gl_hold.cpp and gl_interp.cpp call it.
#include <cmath>
#include <cstdint>

#include "host/diag/latency_ring.h"
#include "host/host_osd.h"
#include "platform/plat_clock.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "render/gl/gl_fg_internal.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "render/pipeline/present_thread.h"
#include "runtime/snapshot/savestate.h"

u64 s_probe_skip, s_probe_swap, s_probe_dirty_marks, s_swaps_total;
const GlOverlayProviders* g_gl_test_overlays;
void (*g_gl_test_swapped)(void);
u64 s_rthf_swap_ns;
double s_fg_swap_ema;

namespace {

GLuint s_osd_tex;
int s_osd_tw, s_osd_th;

const GlOverlayProviders k_host_overlays = {host_osd_image,
                                            host_osd_volume_image,
                                            psx_rewind_overlay_image,
                                            psx_rewind_slide,
                                            psx_savestate_menu_overlay_image,
                                            host_osd_needs_present};

const GlOverlayProviders& overlays(void) { return *gl_overlay_providers(); }

// An image from its provider: 1 with pixels and a positive size.
int take_image(int (*provider)(const u32**, int*, int*), const u32** px, int* w, int* h)
{
    *px = nullptr;
    *w = *h = 0;
    return provider && provider(px, w, h) && *px && *w > 0 && *h > 0;
}

void draw_overlays(int W, int H)
{
    const GlOverlayProviders& o = overlays();
    int k = H / 480;
    k = k < 1 ? 1 : (k > 8 ? 8 : k);
    const int m = 8 * k;
    const u32* px = nullptr;
    int w = 0, h = 0;
    // The menu covers the picture; the toasts it causes ("Slot 3 is empty") go over it.
    if (take_image(o.menu, &px, &w, &h))
        gl_draw_osd_image(px, w, h, W, H, 0, 0, W, H);
    if (take_image(o.osd, &px, &w, &h))
        gl_draw_osd_image(px, w, h, w * k, h * k, m, m, W, H);
    if (take_image(o.volume, &px, &w, &h)) {
        const int x = W - (w * k + m) > 0 ? W - (w * k + m) : m;
        const int y = H > h * k ? (H - h * k) / 2 : m;
        gl_draw_osd_image(px, w, h, w * k, h * k, x, y, W, H);
    }
    if (take_image(o.rewind, &px, &w, &h)) {
        const long long d = (long long)h * H >= 3840 ? (long long)h * H / 480 : h;
        float slide = o.rewind_slide ? o.rewind_slide() : 1.0f;
        slide = std::isfinite(slide) ? slide : 0.0f;
        const int y = H - int(std::floor(double(slide) * double(d) + 0.5));
        gl_draw_osd_image(px, w, h, W, int(d), 0, y, W, H);
    }
}

} // namespace

const GlOverlayProviders* g_gl_replay_overlays;

const GlOverlayProviders* gl_overlay_providers(void)
{
    return g_gl_replay_overlays ? g_gl_replay_overlays : g_gl_test_overlays ? g_gl_test_overlays : &k_host_overlays;
}

int gl_overlays_need_present(void)
{
    const GlOverlayProviders& o = overlays();
    return o.needs_present && o.needs_present();
}

void gl_draw_osd_image(const u32* pixels, int w, int h, int dw, int dh, int x, int y, int W, int H)
{
    if (W <= 0 || H <= 0 || !pixels || w <= 0 || h <= 0 || dw <= 0 || dh <= 0 || !s_present_prog)
        return;
    if (x >= W || y >= H)
        return;
    dw = dw < W - x ? dw : W - x;
    dh = dh < H - y ? dh : H - y;
    if (dw <= 0 || dh <= 0)
        return;
    p_glActiveTexture(GL_TEXTURE0);
    if (!s_osd_tex)
        s_osd_tex = make_tex(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE); // nearest, clamped
    glBindTexture(GL_TEXTURE_2D, s_osd_tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (w != s_osd_tw || h != s_osd_th) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        s_osd_tw = w;
        s_osd_th = h;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    present_draw_plain(s_osd_tex, x, H - y - dh, dw, dh);
}

void gl_swap_with_osd(void)
{
    int W = 0, H = 0;
    const int window = present_window_size(&W, &H);
    if (s_present_prog && s_ctx && window)
        draw_overlays(W, H);
    if (!gl_rth_is_render_thread())
        host_osd_present_done();
    if (window)
        gl_shots_after_overlays(W, H);
    gl_swap_now();
}

void gl_swap_marked(void)
{
    latency_ring_mark(2);
    gl_swap_with_osd();
    latency_ring_mark(3);
}

namespace {

// Hands the finished slot to the present thread with a fence after its drawing; the fence
// it gives back guards the next slot until the present thread's copy out of it is done.
void swap_to_present_thread(void)
{
    pt_target_fbo();
    const GLsync drawn = p_glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    u64 copied = 0;
    pt_submit(u64(uintptr_t(drawn)), &copied, nullptr);
    if (copied) {
        const GLsync s = reinterpret_cast<GLsync>(uintptr_t(copied));
        p_glWaitSync(s, 0, GL_TIMEOUT_IGNORED);
        p_glDeleteSync(s);
    }
    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    if (pt_is_slot_fbo(GLuint(draw)) || pt_is_slot_fbo(GLuint(read)))
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0); // the redirect picks the new slot
}

} // namespace

void gl_swap_now(void)
{
    if (s_fg_capture_real) { // a real frame held back by frame generation: shown later
        s_fg_real_kept = 1;
        return;
    }
    s_swaps_total++;
    const int render_thread = gl_rth_is_render_thread();
    const u64 start = render_thread ? plat_mono_ns() : 0;
    const u64 ticks = s_dyn_on ? gl_renderer_perf_ticks() : 0;
    if (s_pt_on)
        swap_to_present_thread();
    else if (s_win)
        plat_sdl_gl_swap_window(s_win);
    if (render_thread) {
        const u64 ns = plat_mono_ns() - start;
        s_rthf_swap_ns += ns;
        const double seconds = double(ns) * 1e-9;
        s_fg_swap_ema = s_fg_swap_ema > 0.0 ? 0.9 * s_fg_swap_ema + 0.1 * seconds : seconds;
    }
    if (s_dyn_on) {
        dyn_ledger_add(GL_DYN_SWAP, gl_renderer_perf_ticks() - ticks);
        dyn_ledger_add(GL_DYN_SWAPS, 1);
    }
    if (g_gl_test_swapped)
        g_gl_test_swapped();
}

void gl_renderer_present_blank(void)
{
    gl_rth_acquire("present_blank");
    if (!s_ctx)
        return;
    interp_reset();
    int W = 0, H = 0;
    present_window_size(&W, &H);
    present_clear_window(W, H);
    pres_record(3, 0, 0, 0, 0, 0, 0, W, H);
    hold_capture_drawable();
    gl_swap_marked();
    s_probe_swap++;
    if (s_force_present_remaining > 0)
        s_force_present_remaining--;
    s_last_present_path = 3;
}

void gl_perf_present_enter(void)
{
    // The widescreen backdrop diagnostics come with the wide surfaces; the frame's depth use
    // ends here.
    if (s_depth_used)
        depth_mark_clear(4);
}

void gl_renderer_present_probe_reset(void)
{
    gl_rth_acquire("present_probe_reset");
    s_probe_skip = s_probe_swap = s_probe_dirty_marks = 0;
}

void gl_renderer_present_probe_take(u64* skips, u64* swaps, u64* dirty_marks, int* force_remaining)
{
    gl_rth_acquire("present_probe_take");
    if (skips) {
        *skips = s_probe_skip;
        s_probe_skip = 0;
    }
    if (swaps) {
        *swaps = s_probe_swap;
        s_probe_swap = 0;
    }
    if (dirty_marks) {
        *dirty_marks = s_probe_dirty_marks;
        s_probe_dirty_marks = 0;
    }
    if (force_remaining)
        *force_remaining = s_force_present_remaining;
}

void gl_swap_shutdown(void)
{
    s_osd_tex = 0; // the context takes it
    s_osd_tw = s_osd_th = 0;
}
