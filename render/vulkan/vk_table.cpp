// The renderer's GpuBackend table ("vulkan") with its setter slots, which keep the drawing
// state the batches read, and the renderer's public entry points that are not presenters.
// CPU writes and reads go through the software rasteriser on the CPU copy first (vk_upload.cpp),
// drawing through the batches (vk_geometry.cpp), widescreen surfaces through vk_wide.cpp.
// Texture replacement never draws with this renderer: its slots stay empty.
#include "render/vulkan/vk_internal.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/gpu/sw/sw_renderer.h"

namespace {

void vkb_set_scale(int n)
{
    // The images keep the scale they were made with, so a started renderer keeps its own.
    if (n >= 1 && n <= 4 && !s_ctx_ok)
        s_scale = n;
}

int vkb_scale(void) { return s_scale; }

void vkb_set_texture_filter(unsigned on) { s_vk_state.tex_filter = on != 0; }

unsigned vkb_texture_filter(void) { return unsigned(s_vk_state.tex_filter); }

void vkb_set_semi_transparency(int enabled, int mode)
{
    s_vk_state.semi_on = enabled != 0;
    s_vk_state.semi_mode = mode & 3;
}

void vkb_set_mask_bits(int set, int check)
{
    s_vk_state.mask_set = set != 0;
    s_vk_state.mask_check = check != 0;
}

void vkb_set_texture_window(u32 word)
{
    for (int i = 0; i < 4; i++)
        s_vk_state.window[i] = int((word >> (5 * i)) & 31);
}

void vkb_set_color_modulation(int r, int g, int b, int raw)
{
    s_vk_state.mod_r = r;
    s_vk_state.mod_g = g;
    s_vk_state.mod_b = b;
    s_vk_state.raw = raw != 0;
}

void vkb_set_precise_triangle(int on, int x0, int y0, int x1, int y1, int x2, int y2)
{
    s_vk_next.precise = on != 0;
    if (!on)
        return;
    const int v[6] = { x0, y0, x1, y1, x2, y2 };
    for (int i = 0; i < 3; i++) {
        s_vk_next.px[i] = float(v[2 * i]) / 65536.0f;
        s_vk_next.py[i] = float(v[2 * i + 1]) / 65536.0f;
    }
}

void vkb_set_perspective_triangle(int on, float w0, float w1, float w2)
{
    s_vk_next.persp = on && w0 > 0.0f && w1 > 0.0f && w2 > 0.0f;
    s_vk_next.w[0] = w0;
    s_vk_next.w[1] = w1;
    s_vk_next.w[2] = w2;
    sw_set_perspective_triangle(on, w0, w1, w2);
}

int vkb_render_display(u32* out, int stride, int x, int y, int w, int h)
{
    vk_ensure_cpu();
    return sw_render_display(out, stride, x, y, w, h);
}

int vkb_render_display_hires(u32* out, int stride, int x, int y, int w, int h)
{
    vk_ensure_cpu();
    return sw_render_display_hires(out, stride, x, y, w, h);
}

void vkb_set_draw_area(int x1, int y1, int x2, int y2)
{
    if (x1 == s_da_x1 && y1 == s_da_y1 && x2 == s_da_x2 && y2 == s_da_y2)
        return;
    flush_tex_batch();
    flush_geometry();
    s_da_x1 = x1;
    s_da_y1 = y1;
    s_da_x2 = x2;
    s_da_y2 = y2;
}

void vkb_get_draw_area(int* x1, int* y1, int* x2, int* y2)
{
    if (x1)
        *x1 = s_da_x1;
    if (y1)
        *y1 = s_da_y1;
    if (x2)
        *x2 = s_da_x2;
    if (y2)
        *y2 = s_da_y2;
}

void vkb_set_draw_offset(int, int) {} // the front end adds the offset to coordinates

} // namespace

const GpuBackend VK_BACKEND = {
    "vulkan",
    vk_bind_cpu_vram,
    vkb_set_scale,
    vkb_scale,
    vkb_set_texture_filter,
    vkb_texture_filter,
    vkb_set_semi_transparency,
    vkb_set_mask_bits,
    vkb_set_texture_window,
    vkb_set_color_modulation,
    vkb_set_precise_triangle,
    vkb_set_perspective_triangle,
    vk_fill_rect,
    vk_copy_rect,
    vkb_draw_flat_triangle,
    vkb_draw_gouraud_triangle,
    vkb_draw_textured_triangle,
    vkb_draw_shaded_textured_triangle,
    vk_flat_rect,
    vkb_draw_textured_rect,
    vkb_draw_textured_rect_scaled,
    vkb_draw_line,
    vkb_draw_shaded_line,
    vkb_render_display,
    vkb_render_display_hires,
    vk_vram_write,
    vk_vram_read,
    vk_vram_transfer_in,
    vk_vram_transfer_out,
    vkb_set_draw_area,
    vkb_get_draw_area,
    vkb_set_draw_offset,
    vk_wide_configure,
    vk_wide_set_view,
    vk_wide_set_target,
    vk_wide_disable_target,
    vk_wide_clear,
    vk_wide_clear_margins,
    vk_render_wide_display,
    nullptr, // wide_dump_full
    nullptr, // set_depth_triangle
    nullptr, // hd_texture_note
    nullptr, // vram_upload_open
};

const GpuBackend* vk_backend_get(void) { return &VK_BACKEND; }

int vk_renderer_init_context(SDL_Window* window) { return vk_core_init_context(window); }

void vk_renderer_shutdown(void) { vk_core_shutdown(); }

void vk_renderer_sync_cpu(void) { vk_core_sync_cpu(); }

void vk_renderer_restage_vram_after_savestate(void) { vk_core_restage_vram(); }

void vk_renderer_set_present_mode(int swap_interval) { s_present_mode_req = swap_interval; }
