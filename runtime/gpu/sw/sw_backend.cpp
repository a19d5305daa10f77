// The software renderer's table `SW_BACKEND` ("software"): renderer 0, active before any choice
// and the fallback whenever OpenGL or Vulkan is unavailable. Slots 40-42 stay empty.
#include "runtime/gpu/sw/sw_renderer.h"

namespace {
// The slot type returns nothing, while `sw_set_texture_filter` returns an int, so this adapter
// exists to drop the result.
void set_filter_slot(unsigned mode) { sw_set_texture_filter(mode); }
// Drops the surface pointer. When no surface could be had, the current target is null and draws
// leave out the wide surface.
void set_target_slot(int base) { sw_wide_set_target(base); }
void clear_slot(int base, int y, int h, u16 colour) { sw_wide_clear(base, y, h, colour); }
// Bit 0 of `sides` clears the left margin, bit 1 the right one, so 3 clears both.
void clear_margins_slot(int base, int y, int h, u16 colour, int sides)
{
    sw_wide_clear_margins(base, y, h, colour, sides);
}
} // namespace

// The initialisers are positional and must follow the member order of `GpuBackend`. Several slots
// share a signature, for example `sw_fill_rect` and `sw_draw_flat_rect`, so swapping those two
// would still compile.
const GpuBackend SW_BACKEND = {
    "software",
    sw_renderer_init,
    sw_renderer_set_scale,
    sw_renderer_scale,
    set_filter_slot,
    sw_texture_filter,
    sw_set_semi_transparency,
    sw_set_mask_bits,
    sw_set_texture_window,
    sw_set_color_modulation,
    sw_set_precise_triangle,
    sw_set_perspective_triangle,
    sw_fill_rect,
    sw_copy_rect,
    sw_draw_flat_triangle,
    sw_draw_gouraud_triangle,
    sw_draw_textured_triangle,
    sw_draw_shaded_textured_triangle,
    sw_draw_flat_rect,
    sw_draw_textured_rect,
    sw_draw_textured_rect_scaled,
    sw_draw_line,
    sw_draw_shaded_line,
    sw_render_display,
    sw_render_display_hires,
    sw_vram_write,
    sw_vram_read,
    sw_vram_transfer_in,
    sw_vram_transfer_out,
    sw_set_draw_area,
    sw_get_draw_area,
    sw_set_draw_offset,
    sw_wide_configure,
    sw_wide_set_view,
    set_target_slot,
    sw_wide_disable_target,
    clear_slot,
    clear_margins_slot,
    sw_render_wide_display,
    sw_wide_dump_full,
    nullptr,
    nullptr,
    nullptr,
};
