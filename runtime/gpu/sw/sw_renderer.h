// The software renderer's entry points: the slots of `SW_BACKEND` and the few operations the
// other renderers and diagnostics call directly (faithful authority, VRAM rebinding, counters).
// The GPU core never calls these; it goes through the front end (gpu_frontend.h).
#pragma once

#include "runtime/gpu/gpu_backend.h"

// This declaration also gives the table external linkage: a const object at namespace scope is
// otherwise local to its source file, so the defining file has to include this header.
extern const GpuBackend SW_BACKEND;

void sw_renderer_init(u16* vram);
void sw_renderer_rebind_vram(u16* vram);
void sw_renderer_set_scale(int n);
int sw_renderer_scale(void);
int sw_set_texture_filter(unsigned on);
unsigned sw_texture_filter(void);
int sw_set_faithful_authority(int on);
int sw_faithful_authority(void);
void sw_set_semi_transparency(int enabled, int mode);
void sw_set_mask_bits(int set_mask, int check_mask);
void sw_set_texture_window(u32 word);
void sw_set_color_modulation(int r, int g, int b, int raw);
void sw_set_precise_triangle(int valid, int x0, int y0, int x1, int y1, int x2, int y2);
void sw_set_perspective_triangle(int valid, float q0, float q1, float q2);
u64 sw_perspective_triangle_count(void);

void sw_fill_rect(int x, int y, int w, int h, u16 colour);
void sw_copy_rect(int sx, int sy, int dx, int dy, int w, int h);
void sw_vram_write(int x, int y, u16 value);
u16 sw_vram_read(int x, int y);
void sw_vram_transfer_in(int x, int y, int w, int h, const u16* pixels);
void sw_vram_transfer_out(int x, int y, int w, int h, u16* out);
void sw_set_draw_area(int x1, int y1, int x2, int y2);
void sw_get_draw_area(int* x1, int* y1, int* x2, int* y2);
void sw_set_draw_offset(int x, int y);

void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 colour);
void sw_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2,
                              u16 c2);
void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, u16 clut_x, u16 clut_y,
                               u16 texpage);
void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1,
                                      int u1, int v1, u32 c1, int x2, int y2, int u2, int v2,
                                      u32 c2, u16 clut_x, u16 clut_y, u16 texpage, int raw);
// Like the other rectangle and line calls, it silently draws nothing when a coordinate or size
// lies beyond 1048576 either way.
void sw_draw_flat_rect(int x, int y, int w, int h, u16 colour);
// Takes one texel per unscaled pixel; texel coordinates wrap at 256.
void sw_draw_textured_rect(int x, int y, int w, int h, int u0, int v0, u16 clut_x, u16 clut_y,
                           u16 texpage);
void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  u16 clut_x, u16 clut_y, u16 texpage);
// Both end points are drawn, so a line with equal ends is one point.
void sw_draw_line(int x0, int y0, int x1, int y1, u16 colour);
void sw_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1);
void sw_wide_emit_tile(int top, int x, int y, int u, int v, u16 clut_x, u16 clut_y, u16 texpage,
                       u32 colour, int semi, int mode, int raw);

// `stride` is in bytes. Returns the number of pixels written, 0 for an empty size.
int sw_render_display(u32* out, int stride, int x, int y, int w, int h);
// The buffer must have room for the size multiplied by the current scale.
int sw_render_display_hires(u32* out, int stride, int x, int y, int w, int h);
// A change of width frees the wide surfaces, so pointers returned by the calls below become
// invalid and the target must be set again.
void sw_wide_configure(int w, int off);
void sw_wide_set_view(int enabled, int shift, int pad_left, int pad_right);
// The surface belongs to the pool and must not be freed by the caller. Null means no width is
// configured, the four slots are taken or allocation failed.
u16* sw_wide_set_target(int base);
void sw_wide_disable_target(void);
// Allocates the surface if the base has none yet, without making it the current target.
u16* sw_wide_clear(int base, int y, int h, u16 colour);
u16* sw_wide_clear_margins(int base, int y, int h, u16 colour, int flags);
// Writes the full scaled width for h * scale rows, and returns 0 when the base has no surface.
int sw_render_wide_display(u32* out, int stride, int base, int y, int h);
// `capacity` is in pixels; `width` and `height` may be null.
int sw_wide_dump_full(u32* out, int capacity, u32* width, u32* height, int base);
// Unscaled; 0 while wide surfaces are off.
int sw_wide_width(void);
