// CPU-to-GPU uploads: CPU writes into VRAM (transfers, single pixels, restages) are queued as
// at most 16 rectangles, merged along rows and columns, and uploaded only when the GPU needs
// them: each rectangle is converted to RGBA8 into the staging texture and copied as raw
// words into the raw-word texture, then scaled up into the scaled surface in two stencil
// passes, so that stencil bit 0 equals the mask bit of every uploaded pixel. Called by the
// VRAM slots and the coherence paths (gl_coherence.cpp); state in gl_internal.h.
#include <cstring>

#include "platform/plat_clock.h"
#include "render/gl/gl_internal.h"
#include "render/gl/gl_wide.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu_upload.h"

GlRect s_up_rects[GL_UP_MAX];
int s_up_nrects;
u64 s_rt_up_diag[6];

namespace {

enum { DIAG_UPLOADS, DIAG_RECTS, DIAG_PIXELS, DIAG_CONVERT, DIAG_TEXTURE, DIAG_BLIT };

void append(int x0, int y0, int x1, int y1) { s_up_rects[s_up_nrects++] = {x0, y0, x1, y1, 1}; }

// The union of everything queued and the new rectangle, as the only entry.
void collapse(int x0, int y0, int x1, int y1)
{
    const GpuBounds b = gpu_upload_cover(s_up_rects, s_up_nrects, {x0, y0, x1, y1});
    s_up_nrects = 0;
    append(b.x0, b.y0, b.x1, b.y1);
}

u64 diag_now(bool on) { return on ? plat_mono_ns() : 0; }

// Without mask checking nothing reads the stencil: the staged texels, whose alpha already is
// the mask bit, are what the blit program would write, so a nearest framebuffer blit scales
// them up (a plain copy at scale 1) and the stencil is left stale over them, to be rebuilt
// when mask checking comes on. False when the staging framebuffer cannot be made.
bool blit_up(const GlRect* rects, int n)
{
    if (!s_up_fbo && !make_fbo(&s_up_fbo, s_up_tex, 0)) {
        p_glDeleteFramebuffers(1, &s_up_fbo);
        s_up_fbo = 0;
        return false;
    }
    const int s = s_hr_scale;
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_up_fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_hr_fbo);
    glDisable(GL_SCISSOR_TEST);
    for (int i = 0; i < n; i++) {
        const GlRect& r = rects[i];
        p_glBlitFramebuffer(r.x0, r.y0, r.x1 + 1, r.y1 + 1, r.x0 * s, r.y0 * s, (r.x1 + 1) * s, (r.y1 + 1) * s,
                            GL_COLOR_BUFFER_BIT, GL_NEAREST);
        rect_add(&s_stencil_stale, r.x0, r.y0, r.x1, r.y1);
    }
    s_stencil_valid = 0;
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

// Scales the staged rectangles up into the scaled surface: per rectangle, first the texels
// without the mask bit with stencil 0, then those with it with stencil 1 (without mask
// checking one blit, above).
void scale_up(const GlRect* rects, int n)
{
    if (!s_mask_check && blit_up(rects, n))
        return;
    const int s = s_hr_scale;
    float quads[GL_UP_MAX * 12];
    for (int i = 0; i < n; i++) {
        const float x0 = float(rects[i].x0), y0 = float(rects[i].y0);
        const float x1 = float(rects[i].x1 + 1), y1 = float(rects[i].y1 + 1);
        const float q[12] = {x0, y0, x1, y0, x0, y1, x1, y0, x1, y1, x0, y1};
        std::memcpy(quads + 12 * i, q, sizeof q);
    }
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    glViewport(0, 0, 1024 * s, 512 * s);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    p_glUseProgram(s_blit_prog);
    p_glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s_up_tex);
    p_glUniform1i(s_blit_u.src, 0);
    p_glUniform1i(s_blit_u.maskset, 0);
    p_glUniform1i(s_blit_u.src_div, s);
    p_glUniform2i(s_blit_u.src_off, 0, 0);
    p_glBindVertexArray(s_blit_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_blit_vbo);
    p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(float) * 12 * size_t(n)), quads, GL_STREAM_DRAW);
    glEnable(GL_STENCIL_TEST);
    glStencilMask(1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    for (int i = 0; i < n; i++) {
        const GlRect& r = rects[i];
        glScissor(r.x0 * s, r.y0 * s, (r.x1 - r.x0 + 1) * s, (r.y1 - r.y0 + 1) * s);
        for (int pass = 1; pass <= 2; pass++) {
            glStencilFunc(GL_ALWAYS, pass - 1, 0xFF);
            p_glUniform1i(s_blit_u.stp_pass, pass);
            glDrawArrays(GL_TRIANGLES, 6 * i, 6);
        }
    }
    glDisable(GL_BLEND);
    p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    p_glBindVertexArray(0);
    p_glBindBuffer(GL_ARRAY_BUFFER, 0);
    p_glUseProgram(0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace

void up_add(int x0, int y0, int x1, int y1)
{
    if (x1 < x0 || y1 < y0)
        return;
    x1 = x1 > 1023 ? 1023 : x1;
    y1 = y1 > 511 ? 511 : y1;
    for (int i = 0; i < s_up_nrects; i++)
        if (gpu_upload_absorb(s_up_rects[i], x0, y0, x1, y1))
            return;
    if (s_up_nrects < GL_UP_MAX) {
        append(x0, y0, x1, y1);
    } else if (s_raster_ok) {
        flush_cpu_upload();
        append(x0, y0, x1, y1);
    } else {
        collapse(x0, y0, x1, y1);
    }
}

void up_add_transfer(int x, int y, int w, int h)
{
    GpuBounds pieces[4];
    const int n = gpu_transfer_pieces(x, y, w, h, pieces);
    for (int i = 0; i < n; i++)
        up_add(pieces[i].x0, pieces[i].y0, pieces[i].x1, pieces[i].y1);
}

void flush_cpu_upload(void)
{
    if (s_up_nrects == 0 || !s_raster_ok)
        return;
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    hiw_flush_queue();
    GlRect rects[GL_UP_MAX];
    const int n = s_up_nrects;
    std::memcpy(rects, s_up_rects, sizeof(GlRect) * size_t(n));
    s_up_nrects = 0;
    const bool diag = psx_switch_on("PSX_RUNTIME_PERF_DIAG");
    u64 convert = 0, texture = 0;
    p_glActiveTexture(GL_TEXTURE0);
    for (int i = 0; i < n; i++) {
        const GlRect& r = rects[i];
        const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
        coh_log(GL_COH_UPLOAD, r.x0, r.y0, r.x1, r.y1);
        present_mark_rect(r.x0, r.y0, r.x1, r.y1);
        const u64 t0 = diag_now(diag);
        const u16* words = s_vram + size_t(r.y0) * 1024 + size_t(r.x0);
        gpu_convert_rgba8(words, 1024, w, h, reinterpret_cast<u32*>(s_conv));
        const u64 t1 = diag_now(diag);
        glBindTexture(GL_TEXTURE_2D, s_up_tex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, s_conv);
        glBindTexture(GL_TEXTURE_2D, s_raw_tex);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 1024);
        glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, words);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        convert += t1 - t0;
        texture += diag_now(diag) - t1;
        if (diag)
            s_rt_up_diag[DIAG_PIXELS] += u64(w) * u64(h);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    const u64 t2 = diag_now(diag);
    scale_up(rects, n);
    if (s_hiw) {
        hiw_flush_queue();
        hiw_upload_rects(rects, n);
    }
    if (diag) {
        s_rt_up_diag[DIAG_UPLOADS]++;
        s_rt_up_diag[DIAG_RECTS] += u64(n);
        s_rt_up_diag[DIAG_CONVERT] += convert;
        s_rt_up_diag[DIAG_TEXTURE] += texture;
        s_rt_up_diag[DIAG_BLIT] += diag_now(diag) - t2;
    }
}

void gl_renderer_runtime_diag(u64 out[6]) { std::memcpy(out, s_rt_up_diag, sizeof s_rt_up_diag); }
