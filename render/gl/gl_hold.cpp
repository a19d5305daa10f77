// The hold: a copy of the last presented picture, shown again by
// gl_renderer_present_hold_last when the host has no new frame (netplay waits, the rewind
// pause loop). Kind 1 is a copy of the whole window (gamma and bezel applied, overlays not
// yet drawn); kind 2 a surface rectangle still to be fitted, filtered and gamma-corrected,
// kept when temporal blending took the frame. Every presenter that reaches the window
// replaces it; a gamma change and invalidation drop it.
#include "host/diag/gpu_timeline.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_render_thread.h"

int s_hold_kind;

namespace {

GLuint s_hold_tex, s_hold_fbo;
int s_hold_tw, s_hold_th;
int s_hold_force_4_3, s_hold_linear;

void blit(GLuint from, GLuint to, int sx0, int sy0, int sx1, int sy1, int dx1, int dy1, GLenum filter)
{
    glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    p_glBlitFramebuffer(sx0, sy0, sx1, sy1, 0, 0, dx1, dy1, GL_COLOR_BUFFER_BIT, filter);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

} // namespace

void hold_ensure_tex(int w, int h)
{
    w = w < 1 ? 1 : w;
    h = h < 1 ? 1 : h;
    if (!s_hold_tex) {
        glGenTextures(1, &s_hold_tex);
        p_glGenFramebuffers(1, &s_hold_fbo);
        s_hold_tw = s_hold_th = 0;
    }
    if (w == s_hold_tw && h == s_hold_th)
        return;
    glBindTexture(GL_TEXTURE_2D, s_hold_tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hold_fbo);
    p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_hold_tex, 0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    s_hold_tw = w;
    s_hold_th = h;
}

void hold_capture_drawable(void)
{
    int W = 0, H = 0;
    if (!s_ctx || !present_window_size(&W, &H))
        return;
    hold_ensure_tex(W, H);
    blit(0, s_hold_fbo, 0, 0, W, H, W, H, GL_NEAREST);
    s_hold_kind = 1;
    s_hold_force_4_3 = s_hold_linear = 0;
}

void hold_capture_native_fbo(GLuint fbo, int x, int y, int w, int h, int force_4_3, int linear)
{
    if (w <= 0 || h <= 0 || !fbo || !s_ctx)
        return;
    const int s = s_out_scale > 1 ? s_out_scale : 1;
    const int sw = w * s, sh = h * s;
    int tw = 0, th = 0;
    present_capture_size(sw, sh, force_4_3, &tw, &th);
    hold_ensure_tex(tw, th);
    const GLenum filter = linear && (tw != sw || th != sh) ? GL_LINEAR : GL_NEAREST;
    blit(fbo, s_hold_fbo, x * s, y * s, (x + w) * s, (y + h) * s, tw, th, filter);
    s_hold_kind = 2;
    s_hold_force_4_3 = force_4_3;
    s_hold_linear = linear;
}

void hold_drop(void) { s_hold_kind = 0; }

void hold_shutdown(void)
{
    s_hold_tex = s_hold_fbo = 0; // the context takes them
    s_hold_tw = s_hold_th = 0;
    s_hold_kind = 0;
}

int gl_renderer_present_hold_last(void)
{
    gl_rth_acquire("present_hold_last");
    int W = 0, H = 0;
    if (!s_ctx || !present_window_size(&W, &H) || !s_hold_kind || !s_hold_tex)
        return 0;
    present_clear_window(W, H);
    const int tw = s_hold_tw, th = s_hold_th;
    if (s_hold_kind == 1) {
        // Keep the held window's own proportions.
        GlFit f = {0, 0, W, H};
        const long long a = (long long)tw * H, b = (long long)W * th;
        if (a < b) {
            f.w = int(a / th);
            f.w = f.w < 1 ? 1 : f.w;
            f.x = (W - f.w) / 2;
        } else if (a > b) {
            f.h = int(b / tw);
            f.h = f.h < 1 ? 1 : f.h;
            f.y = (H - f.h) / 2;
        }
        present_target_quad(s_hold_tex, float(tw), float(th), 0, 0, tw, th, 0, f.x, f.y, f.w, f.h, 0, 0, 1);
    } else {
        const GlFit f = present_fit(W, H, s_hold_force_4_3);
        present_target_quad(s_hold_tex, float(tw), float(th), 0, 0, tw, th, s_hold_linear, f.x, f.y, f.w, f.h, 1, 1,
                            1);
        hold_capture_drawable();
    }
    gpu_timeline_note(GPU_TL_PRESENT, 4, 0);
    gl_swap_marked();
    s_probe_swap++;
    return 1;
}
