// 24-bit displays (movies): while one is shown it is presented from the CPU image, which is
// then authoritative, and transfers that look like frames of the displayed band are not
// uploaded (the band is remembered instead). Leaving the mode uploads the remembered band
// from the CPU image, so the GPU surfaces take the frames exactly as the guest transferred
// them. Entering it uploads what was still queued, so no earlier CPU write is lost to the
// GPU surfaces. Every VRAM, drawing and display-read slot calls the policy first.
#include "render/gl/gl_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_wide.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_upload.h"

GlRect depth24_band(void)
{
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    const GpuBounds b = gpu_depth24_band(d);
    return {b.x0, b.y0, b.x1, b.y1, 1};
}

int depth24_frame_like(const GlRect& band, int x, int y, int w, int h)
{
    return gpu_depth24_frame_like({band.x0, band.y0, band.x1, band.y1}, x, y, w, h);
}

void depth24_mark_scanout_band(void)
{
    if (gl_rth_is_render_thread() || !gpu_display_is_depth24())
        return;
    const GlRect b = depth24_band();
    rect_add(&s_d24_skip_fb, b.x0, b.y0, b.x1 < 1023 ? b.x1 : 1023, b.y1 < 511 ? b.y1 : 511);
}

void depth24_upload_policy(void)
{
    if (!s_raster_ok)
        return;
    const int depth24 = gpu_display_is_depth24();
    const int render_thread = gl_rth_is_render_thread();
    if (!render_thread && depth24 && !s_depth24_skip_up) {
        ensure_cpu();
        flush_cpu_upload();
        s_d24_skip_fb.valid = 0;
        s_depth24_skip_up = 1;
    } else if (s_depth24_skip_up && (!depth24 || render_thread)) {
        s_depth24_skip_up = 0;
        if (s_d24_skip_fb.valid) {
            flush_flat_batch_impl();
            flush_tex_batch_impl();
            hiw_flush_queue();
            const GlRect b = s_d24_skip_fb;
            s_d24_skip_fb.valid = 0;
            up_add(b.x0, b.y0, b.x1, b.y1);
        }
        flush_cpu_upload();
        gpu_depth24_upload_span_reset();
        gl_renderer_invalidate_present();
    }
    s_depth24_skip_up = render_thread ? 0 : depth24;
}
