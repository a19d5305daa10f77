// The renderer front end: the gr_ functions through which the GPU core, save states and the
// host reach the active renderer table `g_b`. Plain functions on the main thread; optional
// slots are tested here so callers never see a null slot.
#pragma once

#include "runtime/gpu/gpu_backend.h"

extern const GpuBackend* g_b; // the active renderer table
extern int g_effective;       // 0 software, 1 OpenGL, 2 Vulkan

void gr_set_backend(int id);
int gr_backend(void);
void gr_refresh_backend(void);
void gr_init(u16* vram);
// Acts on a texture-replacement note now, by kind (what a table's note slot defers).
void gr_hd_note_apply(int kind, int a, int b, int c, int d, int e, int f);
void gr_set_scale(int n);
int gr_scale(void);
void gr_set_texture_filter(unsigned mode);
unsigned gr_texture_filter(void);
void gr_set_semi_transparency(int enabled, int mode);
void gr_set_mask_bits(int set_mask, int check_mask);
void gr_set_texture_window(u32 raw);
void gr_set_color_modulation(int r, int g, int b, int raw);
void gr_set_precise_triangle(int valid, int x0, int y0, int x1, int y1, int x2, int y2);
void gr_set_perspective_triangle(int valid, float q0, float q1, float q2);
void gr_set_depth_triangle(int valid, float z0, float z1, float z2);
void gr_fill_rect(int x, int y, int w, int h, u16 colour);
void gr_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 colour);
void gr_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2,
                              u16 c2);
void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, u16 clut_x, u16 clut_y,
                               u16 texpage);
void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1,
                                      int u1, int v1, u32 c1, int x2, int y2, int u2, int v2,
                                      u32 c2, u16 clut_x, u16 clut_y, u16 texpage, int raw);
void gr_draw_flat_rect(int x, int y, int w, int h, u16 colour);
void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, u16 clut_x, u16 clut_y,
                           u16 texpage);
void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  u16 clut_x, u16 clut_y, u16 texpage);
void gr_draw_line(int x0, int y0, int x1, int y1, u16 colour);
void gr_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1);
int gr_render_display(u32* out, int stride_bytes, int x, int y, int w, int h);
int gr_render_display_hires(u32* out, int stride_bytes, int x, int y, int w, int h);
void gr_vram_write(int x, int y, u16 pixel);
u16 gr_vram_read(int x, int y);
void gr_vram_transfer_in(int x, int y, int w, int h, const u16* pixels);
void gr_vram_transfer_out(int x, int y, int w, int h, u16* out);
void gr_vram_upload_begin(int x, int y, int w, int h);
void gr_vram_upload_commit(int x, int y, int w, int h, const u16* pixels);
void gr_vram_upload_set_open(int open);
void gr_set_draw_area(int x1, int y1, int x2, int y2);
void gr_get_draw_area(int* x1, int* y1, int* x2, int* y2);
void gr_set_draw_offset(int x, int y);
int gr_wide_supported(void);
void gr_wide_configure(int width, int offset);
void gr_wide_set_view(int enabled, int shift, int pad_left, int pad_right);
void gr_wide_set_target(int target);
void gr_wide_disable_target(void);
void gr_wide_clear(int target, int y, int h, u16 colour);
void gr_wide_clear_margins(int target, int y, int h, u16 colour, int sides);
int gr_render_wide_display(u32* out, int stride_bytes, int target, int y, int h);
int gr_wide_dump_full(u32* out, int capacity, u32* width, u32* height, int target);

// Texture-replacement reports of the front end (they do nothing while no session is active).
void hd_observe_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                         int y2, int u2, int v2, u16 clut_x, u16 clut_y, u16 texpage);
void hd_observe_rect(int u0, int v0, int u1, int v1, u16 clut_x, u16 clut_y, u16 texpage);
void hd_invalidate_draw(int x0, int y0, int x1, int y1); // inclusive box
