// Coherence of the three VRAM forms. GPU drawing grows the pack rectangle (scaled surface
// not yet packed into raw words) and the CPU rectangle (raw words the CPU image lacks);
// packing and the lazy readback bring them back into the CPU image only when it is about
// to be read. In an authoritative mode (dual raster, texture-replacement native mode, a
// 24-bit display, a netplay match) nothing is read back. Also the coherence event ring, the
// present tiles, and the exported synchronisation entry points of the renderer.
#include <cstring>
#include <new>
#include <vector>

#include "host/host_shell.h"
#include "netplay/session/netplay.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_wide.h"
#include "render/textures/gpu_hd_textures.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_upload.h"

u16* s_vram;
GlRect s_pack_dirty, s_cpu_dirty;
int s_gpu_dirty;
u64 s_present_dirty[32];
int s_last_present_path, s_force_present_remaining;
int s_cpu_auth_dual, s_hd_native_authority, s_depth24_skip_up;
GlRect s_d24_skip_fb;
u64 s_coh_seq;
GlCohEvent s_coh_ring[GL_COH_RING];

void coh_log(u8 kind, int x0, int y0, int x1, int y1)
{
    GlCohEvent& e = s_coh_ring[s_coh_seq++ % GL_COH_RING];
    e = {u32(s_frame_count), kind, s16(x0), s16(y0), s16(x1), s16(y1)};
}

void present_mark_rect(int x0, int y0, int x1, int y1) { present_dirty_rect(x0, y0, x1, y1, 1); }

void present_mark_rect_again(void) { s_probe_dirty_marks++; }

int gl_authoritative(void)
{
    return s_cpu_auth_dual || s_hd_native_authority || s_depth24_skip_up || psx_netplay_active();
}

void pack_flush(void)
{
    if (!s_raster_ok || !s_pack_dirty.valid)
        return;
    hiw_flush_queue();
    const GlRect r = s_pack_dirty;
    coh_log(GL_COH_PACK, r.x0, r.y0, r.x1, r.y1);
    s_pack_dirty.valid = 0;
    const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
    if (s_hd_native_authority) { // the CPU image holds the words
        glBindTexture(GL_TEXTURE_2D, s_raw_tex);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 1024);
        glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                        s_vram + size_t(r.y0) * 1024 + size_t(r.x0));
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_raw_fbo);
    glViewport(0, 0, 1024, 512);
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.x0, r.y0, w, h);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    p_glUseProgram(s_pack_prog);
    p_glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s_hr_tex);
    p_glUniform1i(s_pack_u_hr, 0);
    p_glUniform1i(s_pack_u_scale, s_hr_scale);
    p_glBindVertexArray(s_empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    p_glUseProgram(0);
    glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

namespace {

std::vector<u8> s_pack_bytes;
std::vector<u16> s_pack_words;

// At scale 1 the readback packs on the CPU: the scaled surface's rectangle comes back as bytes
// and its words (the pack shader's rule) go up to the raw surface. Software drivers run the
// shader as a pass over every pixel; this is two copies. 1 when the words are in s_pack_words,
// 0 when the shader has to pack (other scales, nothing to pack, no memory).
int pack_on_cpu(const GlRect& r)
{
    if (!s_pack_dirty.valid || s_hr_scale != 1 || g_gl_test_pack_shader)
        return 0;
    const size_t w = size_t(r.x1 - r.x0 + 1), h = size_t(r.y1 - r.y0 + 1);
    try {
        s_pack_bytes.resize(w * h * 4);
        s_pack_words.resize(w * h);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    hiw_flush_queue();
    coh_log(GL_COH_PACK, r.x0, r.y0, r.x1, r.y1);
    s_pack_dirty.valid = 0;
    GLint pack_alignment = 4, unpack_alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack_alignment);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack_alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
    glReadPixels(r.x0, r.y0, int(w), int(h), GL_RGBA, GL_UNSIGNED_BYTE, s_pack_bytes.data());
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0); // the bindings the shader leaves
    const u8* p = s_pack_bytes.data();
    for (u16& word : s_pack_words) {
        word = u16(p[0] >> 3 | (p[1] >> 3) << 5 | (p[2] >> 3) << 10 | (p[3] >= 128 ? 0x8000 : 0));
        p += 4;
    }
    p_glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s_raw_tex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, int(w), int(h), GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                    s_pack_words.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, pack_alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack_alignment);
    return 1;
}

int rect_within(const GlRect& in, const GlRect& out)
{
    return in.x0 >= out.x0 && in.y0 >= out.y0 && in.x1 <= out.x1 && in.y1 <= out.y1;
}

} // namespace

int g_gl_test_pack_shader;

void ensure_cpu(void)
{
    if (!s_raster_ok || !s_gpu_dirty || gl_rth_is_render_thread())
        return;
    if (gl_authoritative()) {
        s_gpu_dirty = 0;
        s_cpu_dirty.valid = 0;
        return;
    }
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    flush_cpu_upload();
    const GlRect packed = s_pack_dirty;
    const GlRect r = s_cpu_dirty.valid ? s_cpu_dirty : GlRect{0, 0, 1023, 511, 1};
    if (pack_on_cpu(packed) && rect_within(r, packed)) {
        // The raw surface now holds these words under the whole rectangle.
        const size_t w = size_t(packed.x1 - packed.x0 + 1), cols = size_t(r.x1 - r.x0 + 1);
        for (int y = r.y0; y <= r.y1; y++)
            std::memcpy(s_vram + size_t(y) * 1024 + size_t(r.x0),
                        s_pack_words.data() + size_t(y - packed.y0) * w + size_t(r.x0 - packed.x0),
                        cols * sizeof(u16));
    } else {
        pack_flush();
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_raw_fbo);
        glPixelStorei(GL_PACK_ROW_LENGTH, 1024);
        glReadPixels(r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                     s_vram + size_t(r.y0) * 1024 + size_t(r.x0));
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
    s_gpu_dirty = 0;
    s_cpu_dirty.valid = 0;
    coh_log(GL_COH_READBACK, r.x0, r.y0, r.x1, r.y1);
}

void gl_coherence_reset(void)
{
    s_pack_dirty.valid = 0;
    s_cpu_dirty.valid = 0;
    s_gpu_dirty = 0;
    s_up_nrects = 0;
    up_add(0, 0, 1023, 511);
    std::memset(s_present_dirty, 0xFF, sizeof s_present_dirty);
    s_last_present_path = -1;
}

void gl_renderer_sync_cpu(void)
{
    gl_rth_acquire("sync_cpu");
    ensure_cpu();
}

void gl_renderer_flush_cpu_uploads(void)
{
    gl_rth_acquire("flush_cpu_uploads");
    if (!s_raster_ok)
        return;
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    flush_cpu_upload();
}

int gl_renderer_restage_vram_after_savestate(void)
{
    gl_rth_acquire("restage_vram_after_savestate");
    gpu_hd_textures_restage();
    if (!s_raster_ok || !s_vram)
        return 0;
    s_up_nrects = 0;
    s_d24_skip_fb.valid = 0;
    s_depth24_skip_up = 0;
    up_add(0, 0, 1023, 511);
    flush_cpu_upload();
    if (!gl_rth_is_render_thread() && gpu_display_is_depth24()) {
        s_depth24_skip_up = 1;
        depth24_mark_scanout_band();
    }
    const int authoritative = s_cpu_auth_dual || s_hd_native_authority;
    if (authoritative) {
        s_gpu_dirty = 0;
        s_cpu_dirty.valid = 0;
    }
    return authoritative;
}

void gl_renderer_invalidate_present(void)
{
    gl_rth_acquire("invalidate_present");
    std::memset(s_present_dirty, 0xFF, sizeof s_present_dirty);
    s_last_present_path = -1;
    s_force_present_remaining = 8;
    hold_drop();
    interp_reset();
}

int gl_renderer_set_cpu_auth_dual(int on)
{
    gl_rth_acquire("set_cpu_auth_dual");
    s_cpu_auth_dual = on != 0;
    if (s_cpu_auth_dual) {
        s_gpu_dirty = 0;
        s_cpu_dirty.valid = 0;
    }
    return s_cpu_auth_dual;
}

int gl_renderer_cpu_auth_dual(void) { return s_cpu_auth_dual; }
