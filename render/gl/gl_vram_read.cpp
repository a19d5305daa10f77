// Reads of the GPU's VRAM for diagnosis and capture: raw-word peeks (packed from the scaled
// surface first, so they show what the GPU holds now), the whole-VRAM compare against the
// CPU image, and reads of the scaled picture as BGRA pixels. Every one validates its
// rectangle and buffer before anything is touched, so a refused call writes nothing.
#include <cstdlib>
#include <cstring>

#include "render/gl/gl_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_wide.h"

namespace {

bool inside_vram(int x, int y, int w, int h)
{
    return w >= 1 && h >= 1 && x >= 0 && y >= 0 && x <= 1024 - w && y <= 512 - h;
}

// Reads a rectangle of s_raw_fbo as tightly packed words.
void read_raw(int x, int y, int w, int h, u16* out)
{
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_raw_fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glReadPixels(x, y, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, out);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

} // namespace

int gl_renderer_fbo_peek(int x, int y, int w, int h, u16* out)
{
    gl_rth_acquire("fbo_peek");
    if (!s_raster_ok || !s_ctx || !out || !inside_vram(x, y, w, h))
        return 0;
    flush_cpu_upload();
    rect_add(&s_pack_dirty, x, y, x + w - 1, y + h - 1);
    pack_flush();
    coh_log(GL_COH_PEEK, x, y, x + w - 1, y + h - 1);
    read_raw(x, y, w, h, out);
    return 1;
}

int gl_renderer_vram_diff(u32* count, s32 box[4], s32 positions[16], u16 values[16])
{
    gl_rth_acquire("vram_diff");
    if (!s_raster_ok || !s_ctx || !s_vram)
        return 0;
    u16* gpu = static_cast<u16*>(std::malloc(1024 * 512 * sizeof(u16)));
    if (!gpu)
        return 0;
    flush_cpu_upload();
    rect_add(&s_pack_dirty, 0, 0, 1023, 511);
    pack_flush();
    coh_log(GL_COH_COMPARE, 0, 0, 1023, 511);
    read_raw(0, 0, 1024, 512, gpu);
    u32 n = 0;
    s32 b[4] = {1024, 512, -1, -1};
    int samples = 0;
    for (int y = 0; y < 512; y++) {
        const u16* g = gpu + size_t(y) * 1024;
        const u16* c = s_vram + size_t(y) * 1024;
        if (std::memcmp(g, c, 2048) == 0)
            continue;
        for (int x = 0; x < 1024; x++) {
            if (g[x] == c[x])
                continue;
            if (n % 977 == 0 && samples < 8) {
                if (positions) {
                    positions[2 * samples] = x;
                    positions[2 * samples + 1] = y;
                }
                if (values) {
                    values[2 * samples] = g[x];
                    values[2 * samples + 1] = c[x];
                }
                samples++;
            }
            n++;
            b[0] = x < b[0] ? x : b[0];
            b[1] = y < b[1] ? y : b[1];
            b[2] = x > b[2] ? x : b[2];
            b[3] = y;
        }
    }
    std::free(gpu);
    if (count)
        *count = n;
    if (box)
        std::memcpy(box, b, sizeof b);
    return 1 + samples;
}

int gl_read_display_argb(int x, int y, int w, int h, u32* out, int stride, int capacity, int* out_w, int* out_h)
{
    if (!out || !s_raster_ok || !s_ctx || !inside_vram(x, y, w, h))
        return 0;
    const int s = s_out_scale;
    const long long W = (long long)w * s, H = (long long)h * s;
    // The last row ends (H - 1) rows of stride bytes after the first: the capacity must reach
    // it, not merely hold W x H pixels.
    if (stride % 4 != 0 || stride < 4 * W || (long long)capacity < (H - 1) * (stride / 4) + W)
        return 0;
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    flush_cpu_upload();
    GLuint source = s_hr_fbo;
    if (s_hiw) {
        hiw_flush_queue();
        int tile_x0 = 0;
        if (!hiw_tile_for(x, w, &source, &tile_x0))
            return 0;
        x -= tile_x0;
    }
    gl_read_bgra(source, x * s, y * s, int(W), int(H), stride / 4, out);
    for (long long row = 0; row < H; row++) {
        u32* p = out + row * (stride / 4);
        for (long long col = 0; col < W; col++)
            p[col] |= 0xFF000000u;
    }
    if (out_w)
        *out_w = int(W);
    if (out_h)
        *out_h = int(H);
    return int(W * H);
}

void gl_read_bgra(GLuint fbo, int x, int y, int w, int h, int row_length, u32* out)
{
    GLint read_fb = 0, pack_buffer = 0, old_row_length = 0, alignment = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &old_row_length);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    p_glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, row_length);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out);
    glPixelStorei(GL_PACK_ROW_LENGTH, old_row_length);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    p_glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pack_buffer));
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fb));
}
