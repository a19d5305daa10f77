// The presenters of the OpenGL renderer and their settings: the fit of a picture into the
// window, the VRAM-surface presenter with its skip test and the hand-off to temporal
// blending, the native-wide presenter of the surface kept for a display base, the
// CPU-image presenter with short pictures, crop and the movie filters, the bezel, the
// presentation ring and its probe, the present-dirty tiles, and the readers of the displayed
// picture at internal resolution. Called by the host's present stage; ends in gl_swap.cpp.
#include <cmath>
#include <cstring>

#include "host/diag/gpu_timeline.h"
#include "host/host_present.h"
#include "host/host_shell.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "render/gl/gl_pass_internal.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/sw/sw_renderer.h"

int s_aspect_num = 4, s_aspect_den = 3;
int s_fmv_filter_cfg;
int s_scanline_on;
float s_scanline_strength = 0.5f;
float s_present_gamma = 1.0f;
int s_fmv_chroma, s_present_d24;
GLuint s_bezel_tex;
int s_last_dx, s_last_dy, s_last_dw, s_last_dh;
int s_present_crop_dx, s_present_crop_dy, s_present_crop_w, s_present_crop_h;
int (*g_gl_test_vsync_owns_cadence)(void);

namespace {

u64 s_fmv_chroma_frames;
// The size last given to the CPU image's texture. Zero makes the next present allocate it anew.
int s_present_tex_w, s_present_tex_h;
// Entries are found by masking the running count with GL_PRES_RING - 1, so the ring's size has to
// be a power of two.
u8 s_pres_ring[GL_PRES_RING][GL_PRES_ENTRY_BYTES];
u64 s_pres_seq;

// The low 16 bits are stored with the low byte first, so a negative coordinate keeps its two's
// complement form: -8 becomes F8 FF.
void put16(u8* p, int v)
{
    p[0] = u8(v);
    p[1] = u8(unsigned(v) >> 8);
}
void put32(u8* p, u32 v)
{
    for (int i = 0; i < 4; i++)
        p[i] = u8(v >> (8 * i));
}

int vsync_owns_cadence(void)
{
    return g_gl_test_vsync_owns_cadence ? g_gl_test_vsync_owns_cadence() : psx_present_vsync_owns_cadence();
}

// The present-dirty bits of columns c0..c1 (16-pixel columns).
u64 column_bits(int c0, int c1) { return (c1 == 63 ? ~0ull : (1ull << (c1 + 1)) - 1) & ~((1ull << c0) - 1); }

// All queued drawing must reach the surface before a presenter tests the dirty tiles or reads the
// picture. The two site numbers only label the flushes.
void flush_for_present(int flat_site, int tex_site)
{
    batch_site_note(1, flat_site);
    flush_flat_batch_impl();
    batch_site_note(0, tex_site);
    flush_tex_batch_impl();
    flush_cpu_upload();
}

// The skip test's part shared by the surface presenters: the same source and rectangle as the
// last present, nothing forcing a present, no overlay and no cadence owner. The caller adds
// its own dirty test.
bool same_as_last_present(int path, int x, int y, int w, int h)
{
    return s_force_present_remaining < 1 && s_last_present_path == path && x == s_last_dx && y == s_last_dy
           && w == s_last_dw && h == s_last_dh && !gl_overlays_need_present() && !vsync_owns_cadence()
           && !gl_renderer_interpolation_owns_cadence();
}

void note_skipped_present(int path, u32 value)
{
    s_probe_skip++;
    gpu_timeline_note(GPU_TL_PRESENT_SKIP, path, value);
    gl_perf_present_enter();
}

// After the picture is in the window: the ring entry (with post anti-aliasing), the timeline,
// the hold's copy and the swap with the overlays.
void swap_presented(int kind, int path, int sx, int sy, int sw, int sh, const GlFit& v)
{
    // The ring entry comes first because pres_record may still draw the post anti-aliasing. The
    // hold's copy then sees the finished window, and it has to be taken before the swap.
    pres_record(kind, sx, sy, sw, sh, v.x, v.y, v.w, v.h);
    gpu_timeline_note(GPU_TL_PRESENT, path, u32(sx) | u32(sy) << 16);
    hold_capture_drawable();
    gl_swap_marked();
    s_probe_swap++;
}

void remember_present(int path, int x, int y, int w, int h)
{
    // Each remembered present uses up one forced present; while any remain, same_as_last_present
    // refuses to skip.
    if (s_force_present_remaining > 0)
        s_force_present_remaining--;
    s_last_present_path = path;
    s_last_dx = x;
    s_last_dy = y;
    s_last_dw = w;
    s_last_dh = h;
}

} // namespace

// ---- Fit and window ------------------------------------------------------------------------

GlFit present_fit_aspect(int W, int H, int num, int den)
{
    // The full width is tried first, and the height limits the fit only if the result is too tall.
    // For 4:3 in 1920x1080 the first height is 1440, so the fit becomes 1440x1080 at x = 240. The
    // products are 64-bit to avoid overflow.
    GlFit f;
    f.w = W;
    f.h = int((long long)W * den / num);
    if (H < f.h) {
        f.h = H;
        f.w = int((long long)H * num / den);
    }
    f.x = (W - f.w) / 2;
    f.y = (H - f.h) / 2;
    return f;
}

GlFit present_fit(int W, int H, int force_4_3)
{
    return force_4_3 ? present_fit_aspect(W, H, 4, 3) : present_fit_aspect(W, H, s_aspect_num, s_aspect_den);
}

void present_capture_size(int sw, int sh, int force_4_3, int* tw, int* th)
{
    *tw = sw;
    *th = sh;
    int W = 0, H = 0;
    // The source size stands unless window tiles are in use and the fitted picture has fewer
    // pixels. A 2560x1920 source shown at 1440x1080 is captured at 1440x1080.
    if (!s_hiw || !present_window_size(&W, &H))
        return;
    const GlFit f = present_fit(W, H, force_4_3);
    if ((long long)f.w * f.h > 0 && (long long)f.w * f.h < (long long)sw * sh) {
        *tw = f.w;
        *th = f.h;
    }
}

int present_window_size(int* w, int* h)
{
    *w = *h = 0;
    if (!s_win)
        return 0;
    plat_sdl_gl_drawable_size(s_win, w, h);
    // An empty drawable counts as no window, so callers can divide by and fit into the size once
    // this returns 1.
    return *w > 0 && *h > 0;
}

void present_clear_window(int W, int H)
{
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // glClear obeys the scissor, so a rectangle left enabled would keep old pixels in the bars
    // around the picture.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, W, H);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// ---- Present-dirty tiles -------------------------------------------------------------------

void present_dirty_rect(int x0, int y0, int x1, int y1, int set)
{
    // Both corners are inclusive. They are clamped to VRAM first, which keeps the band index
    // within 0 to 31 and the column within 0 to 63.
    x1 = x1 > 1023 ? 1023 : x1;
    y1 = y1 > 511 ? 511 : y1;
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    if (x1 < x0 || y1 < y0)
        return;
    // A tile is 16x16 pixels and each band holds its 64 columns in one word. Pixels 320 to 639
    // give columns 20 to 39, hence bits 20 to 39. A tile touched only in part is set or cleared
    // whole.
    const u64 bits = column_bits(x0 >> 4, x1 >> 4);
    for (int band = y0 >> 4; band <= y1 >> 4; band++)
        s_present_dirty[band] = set ? s_present_dirty[band] | bits : s_present_dirty[band] & ~bits;
    if (set)
        s_probe_dirty_marks++;
}

// The bounds are inclusive, as in present_dirty_rect, and a rectangle entirely outside VRAM is
// reported as not dirty.
int present_dirty_any(int x0, int y0, int x1, int y1)
{
    x1 = x1 > 1023 ? 1023 : x1;
    y1 = y1 > 511 ? 511 : y1;
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    if (x1 < x0 || y1 < y0)
        return 0;
    const u64 bits = column_bits(x0 >> 4, x1 >> 4);
    for (int band = y0 >> 4; band <= y1 >> 4; band++)
        if (s_present_dirty[band] & bits)
            return 1;
    return 0;
}

int gl_renderer_present_rect_dirty(int x, int y, int w, int h)
{
    gl_rth_acquire("present_rect_dirty");
    if (w <= 0 || h <= 0 || !s_raster_ok)
        return 0;
    // The ends are computed in 64 bits so that a large x + w cannot overflow before the clamp.
    // They are exclusive here and lose 1 in the call below, which takes inclusive corners.
    const long long x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    const long long x1 = (long long)x + w > 1024 ? 1024 : (long long)x + w;
    const long long y1 = (long long)y + h > 512 ? 512 : (long long)y + h;
    if (x1 <= x0 || y1 <= y0)
        return 0;
    return present_dirty_any(int(x0), int(y0), int(x1 - 1), int(y1 - 1));
}

// ---- Presentation ring ---------------------------------------------------------------------

void pres_record(int kind, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh)
{
    // Post anti-aliasing runs for these kinds only, and before the probe, so that the probed pixel
    // is the one about to be shown.
    if (kind == 0 || kind == 1 || kind == 4)
        present_post_aa(dx, dy, dw, dh);
    // An entry holds the frame count at byte 0, the time at 4, the kind at 8, the probed window
    // colour at 9, the GL error at 12 and the two rectangles at 14 to 29. The probed surface
    // colour is at 30, with a flag at 33 that says it was read.
    u8* e = s_pres_ring[s_pres_seq & (GL_PRES_RING - 1)];
    std::memset(e, 0, GL_PRES_ENTRY_BYTES);
    put32(e, u32(s_frame_count));
    put32(e + 4, u32(plat_sdl_ticks_ms()));
    e[8] = u8(kind);
    const int v[8] = {sx, sy, sw, sh, dx, dy, dw, dh};
    for (int i = 0; i < 8; i++)
        put16(e + 14 + 2 * i, v[i]);
    if (psx_switch_on("PSX_GL_PRESENT_PROBE")) {
        // The error is fetched before the probe's own GL calls, so it comes from the present and
        // not from the probe.
        put16(e + 12, int(glGetError()));
        u8 px[4] = {0, 0, 0, 0};
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(dx + dw / 2, dy + dh / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        std::memcpy(e + 9, px, 3);
        if (kind == 0 && s_hr_fbo) {
            p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
            // The centre of the source rectangle is scaled to surface pixels: for x = 0, w = 320
            // and scale 4 the column read is 640.
            glReadPixels((sx + sw / 2) * s_hr_scale, (sy + sh / 2) * s_hr_scale, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            std::memcpy(e + 30, px, 3);
            e[33] = 1;
        }
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
    // The count grows only once the entry is complete, so its old value is the number of the entry
    // just written.
    s_pres_seq++;
}

u64 gl_renderer_pres_total(void)
{
    gl_rth_acquire("pres_total");
    return s_pres_seq;
}

int gl_renderer_pres_get(u64 n, u8 out[GL_PRES_ENTRY_BYTES])
{
    gl_rth_acquire("pres_get");
    // Entry numbers keep growing, so a number is valid only if it was written and not yet
    // overwritten. The newest is s_pres_seq - 1.
    if (!out || n >= s_pres_seq || s_pres_seq - n > GL_PRES_RING)
        return 0;
    std::memcpy(out, s_pres_ring[n & (GL_PRES_RING - 1)], GL_PRES_ENTRY_BYTES);
    return 1;
}

// ---- Bezel ---------------------------------------------------------------------------------

void present_bezel(int W, int H, int px, int py, int pw, int ph)
{
    // When the picture covers the whole window no border is left, and the bezel is not drawn.
    if (!s_bezel_tex || W <= 0 || H <= 0 || (px <= 0 && py <= 0 && pw >= W && ph >= H))
        return;
    present_draw_plain(s_bezel_tex, 0, 0, W, H);
}

int gl_renderer_set_bezel(const u8* rgba, int w, int h)
{
    gl_rth_acquire("set_bezel");
    if (s_bezel_tex && s_ctx)
        glDeleteTextures(1, &s_bezel_tex);
    s_bezel_tex = 0;
    // A missing image or an empty size removes the bezel, and that counts as success.
    if (!rgba || w < 1 || h < 1)
        return 1;
    if (!s_ctx || !s_raster_ok)
        return 0;
    glGenTextures(1, &s_bezel_tex);
    if (!s_bezel_tex)
        return 0;
    glBindTexture(GL_TEXTURE_2D, s_bezel_tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The caller's unpack alignment is saved and put back, so this upload leaves other texture
    // uploads unaffected.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, 0);
    return 1;
}

int gl_renderer_has_bezel(void) { return s_bezel_tex != 0; }

// ---- Settings ------------------------------------------------------------------------------

int gl_renderer_set_display_aspect(int num, int den)
{
    gl_rth_acquire("set_display_aspect");
    // If either number is not positive, the pair goes back to 4:3 as a whole, so the division in
    // the fit cannot meet a zero.
    if (num > 0 && den > 0) {
        s_aspect_num = num;
        s_aspect_den = den;
    } else {
        s_aspect_num = 4;
        s_aspect_den = 3;
    }
    return s_aspect_num;
}

void gl_renderer_set_fmv_filter(int filter)
{
    gl_rth_acquire("set_fmv_filter");
    // A value outside 0 to 3 is ignored and the previous filter stays.
    if (filter >= 0 && filter <= 3)
        s_fmv_filter_cfg = filter;
}

int gl_renderer_set_scanlines(int on, float strength)
{
    gl_rth_acquire("set_scanlines");
    s_scanline_on = on != 0;
    s_scanline_strength = strength < 0.0f ? 0.0f : (strength > 1.0f ? 1.0f : strength);
    // NaN fails both comparisons of the clamp and would pass through it, so it is turned into 0
    // separately.
    if (std::isnan(strength))
        s_scanline_strength = 0.0f;
    return s_scanline_on;
}

int gl_renderer_get_scanlines(float* strength)
{
    if (strength)
        *strength = s_scanline_strength;
    return s_scanline_on;
}

void gl_renderer_set_post_gamma(float gamma)
{
    gl_rth_acquire("set_post_gamma");
    float g = std::isfinite(gamma) ? gamma : 1.0f;
    g = g < 0.5f ? 0.5f : (g > 3.0f ? 3.0f : g);
    // Values close to 1 become exactly 1, because the presenters compare with 1.0f to choose their
    // plain route. A gamma of 1.004 is stored as 1.
    if (std::fabs(g - 1.0f) <= 0.005f)
        g = 1.0f;
    if (g == s_present_gamma)
        return;
    s_present_gamma = g;
    // A still picture would otherwise be skipped and keep the old gamma. Marking every tile,
    // forgetting the last path and forcing two presents makes the change visible.
    std::memset(s_present_dirty, 0xFF, sizeof s_present_dirty);
    s_last_present_path = -1;
    s_force_present_remaining = 2;
    hold_drop(); // the held picture has the old gamma
}

float gl_renderer_get_post_gamma(void) { return s_present_gamma; }

int gl_renderer_set_fmv_chroma_smoothing(int on)
{
    gl_rth_acquire("fmv_chroma");
    s_fmv_chroma = on != 0;
    return s_fmv_chroma;
}

int gl_renderer_fmv_chroma_smoothing(void)
{
    gl_rth_acquire("fmv_chroma");
    return s_fmv_chroma;
}

u64 gl_renderer_fmv_chroma_frames(void)
{
    gl_rth_acquire("fmv_chroma_stats");
    return s_fmv_chroma_frames;
}

int gl_renderer_note_present_depth24(int depth24)
{
    gl_rth_acquire("present_d24");
    s_present_d24 = depth24 != 0;
    return s_present_d24;
}

void gl_present_reset(void)
{
    // Path -1 belongs to no presenter, so the next present cannot be taken for a repeat.
    s_last_present_path = -1;
    s_force_present_remaining = 0;
    s_present_tex_w = s_present_tex_h = 0;
}

void gl_present_forget(void)
{
    gl_shots_shutdown();
    // The name is only dropped, not deleted, because the context that owned the texture goes with
    // it.
    s_bezel_tex = 0;
    s_present_tex_w = s_present_tex_h = 0;
    present_post_aa_shutdown();
    gl_swap_shutdown();
    hold_shutdown();
    interp_shutdown();
}

// ---- The CPU-image presenter ---------------------------------------------------------------

void gl_renderer_present(const u32* pixels, int w, int h, int smooth, int force_4_3, int crop_w)
{
    gl_rth_acquire("present");
    if (!s_ctx)
        return;
    interp_reset();
    int W = 0, H = 0;
    if (!present_window_size(&W, &H))
        return;
    present_clear_window(W, H);
    GlFit v = present_fit(W, H, force_4_3);
    // In a 1080-line fit, a picture of 160 lines gets 160 * 1080 / 240 = 720 lines and moves by
    // 180 to stay centred.
    if (h >= 1 && h <= 191) { // fewer lines than 240 keep their share of a 240-line screen
        const int fitted = v.h;
        v.h = int((long long)h * fitted / 240);
        v.h = v.h < 1 ? 1 : v.h;
        v.y += (fitted - v.h) / 2;
    }
    const int crop = crop_w > 0 && crop_w < w;
    if (crop) {
        // The viewport narrows by the same share as the source, so the pixels keep their shape:
        // 304 of 320 columns turn a width of 1440 into 1368. The left edge stays where it was.
        v.w = int((long long)crop_w * v.w / w);
        v.w = v.w < 1 ? 1 : v.w;
    }
    // Without smoothing, or with filter 0, f is -1 and sampling is nearest. Filter 1 gives 0,
    // plain linear sampling, and filters 2 and 3 give 1 and 2, which also select a program below.
    const int f = smooth ? s_fmv_filter_cfg - 1 : -1;
    const int size_ok = w > 0 && h > 0;
    p_glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s_present_tex);
    const GLint filter = f < 0 ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With no pixels the texture keeps its content, so the previous image is drawn again.
    if (size_ok && pixels) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Storage is allocated only when the size changes; an image of the same size is written
        // into the existing texture.
        if (w != s_present_tex_w || h != s_present_tex_h) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
            s_present_tex_w = w;
            s_present_tex_h = h;
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        }
    }
    // Chroma smoothing needs both the setting and a display noted as 24-bit through
    // gl_renderer_note_present_depth24.
    const int chroma = s_fmv_chroma && s_present_d24;
    const int scan = s_scanline_on && h > 0 && v.h > 0;
    const GlPresentUniforms& u =
        present_use_program(f >= 1 && size_ok ? f : 0, chroma, !scan && s_present_gamma == 1.0f);
    p_glUniform2f(u.tex_size, float(w), float(h));
    p_glUniform2f(u.sharp_scale, size_ok ? float(v.w) / float(w) : 1.0f, size_ok ? float(v.h) / float(h) : 1.0f);
    p_glUniform1f(u.gamma, s_present_gamma);
    p_glUniform1i(u.scanline, scan);
    if (scan) {
        p_glUniform1f(u.scanline_strength, s_scanline_strength);
        p_glUniform1f(u.scanline_lines, float(h));
        // Window lines per source line: 240 lines shown over 1080 give 4.5.
        p_glUniform1f(u.scanline_scale, float(v.h) / float(h));
    }
    if (size_ok) {
        // The edges move in by half a texel, so linear sampling does not blend in columns beyond
        // the picture. For a crop of 304 out of 320 the right edge is 303.5 / 320.
        const float x1 = crop ? float(crop_w) / float(w) - 0.5f / float(w) : 1.0f - 0.5f / float(w);
        p_glUniform4f(u.uv_rect, 0.5f / float(w), 0.5f / float(h), x1, 1.0f - 0.5f / float(h));
    } else {
        p_glUniform4f(u.uv_rect, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    if (chroma)
        s_fmv_chroma_frames++;
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    present_plain_state();
    glViewport(v.x, v.y, v.w, v.h);
    p_glBindVertexArray(s_present_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    pres_record(2, 0, 0, w, h, v.x, v.y, v.w, v.h);
    hold_capture_drawable();
    gl_swap_marked();
    s_probe_swap++;
    if (s_force_present_remaining > 0)
        s_force_present_remaining--;
    // Only the path is stored, not the rectangle: path 2 is enough to stop both surface presenters
    // from skipping their next picture.
    s_last_present_path = 2;
}

// ---- The VRAM-surface presenter ------------------------------------------------------------

namespace {

void present_vram_now(int x, int y, int w, int h, int smooth, int force_4_3)
{
    // The crop relative to the display is taken on the calling side. When the render thread runs
    // this function, the values stay as they were; begin_common uses them to place the captured
    // rectangle.
    if (!gl_rth_is_render_thread()) {
        GpuDisplayInfo info;
        gpu_get_display_info(&info);
        s_present_crop_dx = x - info.vram_x;
        s_present_crop_dy = y - info.vram_y;
        s_present_crop_w = w;
        s_present_crop_h = h;
    }
    if (rth_record_mode()) {
        const u32 args[6] = {u32(x), u32(y), u32(w), u32(h), u32(smooth), u32(force_4_3)};
        // Once recorded, the present is left to the render thread. If recording is refused, the
        // code goes on and presents directly after taking the context.
        if (rth_record_present(31, 6, args))
            return;
    }
    gl_rth_acquire("present_oversize");
    if (!s_ctx || !s_raster_ok)
        return;
    flush_for_present(9894, 9895);
    // A stereo pair goes before the skip test, since a new pair may be due while the VRAM picture
    // is unchanged.
    if (stereo_present_pair(x, y, w, h))
        return;
    // Both parts are needed: the same source and rectangle as last time, and no dirty tile under
    // it.
    if (same_as_last_present(0, x, y, w, h) && !present_dirty_any(x, y, x + w - 1, y + h - 1)) {
        note_skipped_present(2, u32(x) | u32(y) << 16);
        return;
    }
    gl_perf_present_enter();
    int W = 0, H = 0;
    if (!present_window_size(&W, &H))
        return;
    const GlFit v = present_fit(W, H, force_4_3);
    GLuint fbo = s_hr_fbo;
    int scale = s_out_scale;
    if (s_hiw) {
        // Window tiles come with the wide surfaces; without a tile the scaled surface shows
        // the picture at 1x and there is nothing for temporal capture.
        scale = s_hr_scale;
        fbo = 0;
    }
    const int exact = v.x == 0 && v.y == 0 && v.w == W && v.h == H;
    if (!exact)
        present_clear_window(W, H);
    // Taken before the tiles are cleared below, this tells temporal blending whether the picture
    // is new or only shown again.
    const int changed = present_dirty_any(x, y, x + w - 1, y + h - 1);
    if (fbo && interp_capture(fbo, x, y, w, h, smooth, force_4_3, 0, x, y, changed)) {
        // When temporal blending takes the frame, the hold copies from the surface because this
        // function has not drawn the picture into the window.
        hold_capture_native_fbo(fbo, x, y, w, h, force_4_3, smooth);
        interp_present_source_interval();
        present_dirty_rect(x, y, x + w - 1, y + h - 1, 0);
        remember_present(0, x, y, w, h);
        return;
    }
    present_bezel(W, H, v.x, v.y, v.w, v.h);
    // A step down that kept the larger surface draws into its lower part.
    const float extent = s_hr_alloc > s_hr_scale && s_hr_scale >= 1 ? float(s_hr_alloc) / float(s_hr_scale) : 1.0f;
    // The texture's size is given in VRAM units of the current scale. With a surface allocated at
    // 4 and drawn at 2, extent is 2 and the texture counts as 2048x1024, so the same coordinates
    // fall in its lower part.
    present_target_quad(s_hr_tex, 1024.0f * extent, 512.0f * extent, x, y, w, h, smooth, v.x, v.y, v.w, v.h, 1, 1,
                        scale);
    GlFit shown = v;
    // This may redraw the window as a local pair and change the rectangle, so it works on a copy.
    // The ring then records the area really drawn, and v keeps the fit.
    local_pair_present_shared(&shown.x, &shown.y, &shown.w, &shown.h);
    swap_presented(0, 2, x, y, w, h, shown);
    present_dirty_rect(x, y, x + w - 1, y + h - 1, 0);
    remember_present(0, x, y, w, h);
    coh_log(GL_COH_PRESENT, x, y, x + w - 1, y + h - 1);
}

} // namespace

void gl_renderer_present_vram(int x, int y, int w, int h, int smooth, int force_4_3)
{
    // The swap ledger is read before the present, so dyn_after_present has a baseline from which
    // to tell the swap's share. It is called after a skipped present too.
    const u64 started = gl_renderer_perf_ticks(), swapped = s_dyn_ledger[GL_DYN_SWAP];
    present_vram_now(x, y, w, h, smooth, force_4_3);
    dyn_after_present(started, swapped);
}

namespace {

// 1 when the recording mirror predicts a native-wide surface for the base.
int mirror_has_base(int base_x)
{
    if (s_rthm_wide_w <= 0)
        return 0;
    for (int b : s_rthm_base)
        if (b == base_x)
            return 1;
    return 0;
}

int present_wide_now(int base_x, int y, int h, int smooth)
{
    if (rth_record_mode()) {
        // While recording, the answer has to come from the mirror of the wide bases. A base it
        // does not hold returns 0, so that the caller can present in another way.
        if (!s_ctx || !s_raster_ok || !mirror_has_base(base_x))
            return 0;
        const u32 args[4] = {u32(base_x), u32(y), u32(h), u32(smooth)};
        if (rth_record_present(32, 4, args))
            return 1;
    }
    gl_rth_acquire("present_oversize");
    const int W = glw::g_wide_w;
    // Without a context, a working rasteriser or a wide width, the slot is -1 and nothing is
    // presented.
    const int slot = s_ctx && s_raster_ok && W > 0 ? wide_slot_of_base(base_x) : -1;
    if (slot < 0)
        return 0;
    // The rows shown, as 16-row bands of every column for the dirty test.
    const int r0 = y > 0 ? y : 0, r1 = y + h < 512 ? y + h : 512;
    if (s_alloc_scale > 0 && r0 < r1) { // a resolution step keeps the rows shown since the last
        // The span only grows here: rows 0 to 240 followed by rows 16 to 256 leave 0 to 256.
        s_dyn_wide_y0[slot] = r0 < s_dyn_wide_y0[slot] ? r0 : s_dyn_wide_y0[slot];
        s_dyn_wide_y1[slot] = r1 > s_dyn_wide_y1[slot] ? r1 : s_dyn_wide_y1[slot];
    }
    flush_for_present(10091, 10092);
    hiw_flush_queue();
    // The rows are tested over all 1024 columns, not just those from base_x on.
    if (same_as_last_present(1, base_x, y, W, h) && !present_dirty_any(0, r0, 1023, r1 - 1)) {
        note_skipped_present(1, u32(base_x) | u32(y) << 16);
        return 1;
    }
    gl_perf_present_enter();
    int win_w = 0, win_h = 0;
    if (!present_window_size(&win_w, &win_h))
        return 0;
    const GlFit v = present_fit(win_w, win_h, 0);
    const GLuint fbo = s_wide_fbo[slot];
    wide_blit_center(fbo, base_x);
    if (!(v.x == 0 && v.y == 0 && v.w == win_w && v.h == win_h))
        present_clear_window(win_w, win_h);
    const int changed = present_dirty_any(0, r0, 1023, r1 - 1);
    // The source starts at column 0 because the surface holds only this display; base_x is passed
    // separately to identify it.
    if (interp_capture(fbo, 0, y, W, h, smooth, 0, 1, base_x, y, changed)) {
        hold_capture_native_fbo(fbo, 0, y, W, h, 0, smooth);
        interp_present_source_interval();
    } else {
        // A step down that kept the larger surface draws into its lower part.
        const float r = s_out_scale < s_wide_as[slot] ? float(s_wide_as[slot]) / float(s_out_scale) : 1.0f;
        // With a surface allocated at 6 and drawn at 3, r is 2, so the texture counts as twice as
        // large and only its lower part is sampled.
        present_target_quad(s_wide_tex[slot], float(W) * r, 512.0f * r, 0, y, W, h, smooth, v.x, v.y, v.w, v.h, 1,
                            1, s_out_scale);
        swap_presented(1, 1, base_x, y, W, h, v);
        coh_log(GL_COH_PRESENT, 0, y, W - 1, y + h - 1);
    }
    present_dirty_rect(0, r0, 1023, r1 - 1, 0);
    remember_present(1, base_x, y, W, h);
    return 1;
}

} // namespace

int gl_renderer_present_wide_fbo(int base_x, int y, int h, int smooth)
{
    const u64 started = gl_renderer_perf_ticks(), swapped = s_dyn_ledger[GL_DYN_SWAP];
    const int shown = present_wide_now(base_x, y, h, smooth);
    // A result of 0 leaves the present to the caller's other route, so its time is not counted
    // here.
    if (shown)
        dyn_after_present(started, swapped);
    return shown;
}

// ---- Readers -------------------------------------------------------------------------------

int gl_renderer_capture_display_hires(u32* dst, int stride, int x, int y, int w, int h)
{
    gl_rth_acquire("capture_display_hires");
    const int s = s_out_scale > 0 ? s_out_scale : 1;
    // The stride is in bytes and must hold a full scaled row: 320 pixels at scale 4 need 5120. A
    // negative stride fails the same test.
    if (h < 1 || w < 1 || !dst || (long long)stride < (long long)w * s * 4)
        return 0;
    // The policy runs first because s_depth24_skip_up, tested next, decides whether the surface
    // may be read.
    depth24_upload_policy();
    if (stride > 0 && stride % 4 == 0 && s_raster_ok && !s_depth24_skip_up) {
        int ow = 0, oh = 0;
        const long long rows = (long long)h * s;
        // Capacity is counted in pixels: 960 rows with a stride of 5120 bytes give 1228800. It is
        // clamped because the reader takes an int.
        const long long capacity = rows * (stride / 4);
        const int n = gl_read_display_argb(x, y, w, h, dst, stride, capacity > 0x7FFFFFFF ? 0x7FFFFFFF : int(capacity),
                                           &ow, &oh);
        if (n > 0)
            return n;
    }
    // If the surface was not read, the picture comes from the software renderer, which needs the
    // CPU copy brought up to date first.
    ensure_cpu();
    return sw_render_display_hires(dst, stride, x, y, w, h);
}

int gl_renderer_read_display_hires(int x, int y, int w, int h, u32* dst, int capacity, int* out_w, int* out_h)
{
    gl_rth_acquire("read_display_hires");
    const long long stride = (long long)w * (s_out_scale > 0 ? s_out_scale : 1) * 4;
    // The row size is computed in 64 bits and must be positive and fit an int, or the cast below
    // would change its value.
    if (stride <= 0 || stride > 0x7FFFFFFF)
        return 0;
    return gl_read_display_argb(x, y, w, h, dst, int(stride), capacity, out_w, out_h);
}
