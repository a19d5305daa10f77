// The GpuBackend slots of the OpenGL renderer that bind VRAM, set the scale and the texture
// filter, and move VRAM words: the CPU image is always written and read by the software
// rasteriser bound to it, CPU writes are queued for upload, and reads first bring back GPU
// drawing the CPU image lacks. Called by the GPU core through the front end (and, while the
// render thread records, by its replay).
#include "render/gl/gl_internal.h"
#include "render/pipeline/render_pass.h"
#include "runtime/gpu/sw/sw_renderer.h"

void glb_init(u16* vram)
{
    s_vram = vram;
    sw_renderer_init(vram);
    glb_reset_draw_state();
}

void glb_set_scale(int n)
{
    s_req_scale = n < 1 ? 1 : n > 32 ? 32 : n;
    sw_renderer_set_scale(1);
}

int glb_scale(void) { return s_out_scale; }

void glb_set_texture_filter(unsigned f)
{
    s_tex_filter = f <= 3 ? int(f) : 0;
    sw_set_texture_filter(f != 0);
}

unsigned glb_texture_filter(void) { return unsigned(s_tex_filter); }

void glb_vram_write(int x, int y, u16 value)
{
    x &= 1023;
    y &= 511;
    if (pass_refuse_write("poke", x, y, 1, 1))
        return;
    depth24_upload_policy();
    sw_vram_write(x, y, value);
    up_add(x, y, x, y);
}

u16 glb_vram_read(int x, int y)
{
    depth24_upload_policy();
    ensure_cpu();
    return sw_vram_read(x, y);
}

void glb_vram_transfer_in(int x, int y, int w, int h, const u16* pixels)
{
    if (pass_refuse_write("upload", x, y, w, h))
        return;
    depth24_upload_policy();
    sw_vram_transfer_in(x, y, w, h, pixels);
    const GlRect band = s_depth24_skip_up ? depth24_band() : GlRect{};
    if (s_depth24_skip_up && depth24_frame_like(band, x & 1023, y & 511, w, h)) {
        // A movie frame stays in the CPU image, which the 24-bit display presents from.
        if (u64(w) * u64(h) > 1023u * 511u) {
            s_d24_skip_fb.valid = 0;
            depth24_mark_scanout_band();
            up_add_transfer(x, y, w, h);
        } else {
            depth24_mark_scanout_band();
        }
    } else {
        up_add_transfer(x, y, w, h);
    }
    coh_log(GL_COH_TRANSFER, x, y, x + w - 1, y + h - 1);
}

void glb_vram_transfer_out(int x, int y, int w, int h, u16* out)
{
    depth24_upload_policy();
    ensure_cpu();
    sw_vram_transfer_out(x, y, w, h, out);
}
