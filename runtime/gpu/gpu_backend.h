// The renderer interface: one constant table of function pointers per renderer. The GPU
// core never calls a table directly; the front end (gpu_frontend.h) forwards to the active
// one and tests the optional slots. Coordinates are VRAM coordinates with the drawing offset
// already added; flat, line and fill colours are 15-bit, shaded-textured vertex colours 24-bit.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Kinds of texture-replacement notes carried by the optional hd_texture_note slot.
enum GpuHdNoteKind {
    GPU_HD_NOTE_INVALIDATE = 0, // x, y, w, h
    GPU_HD_NOTE_TRACK_UPLOAD = 1,
    GPU_HD_NOTE_BEGIN_UPLOAD = 2,
    GPU_HD_NOTE_BEGIN_COPY = 3, // dst_x, dst_y, w, h, src_x, src_y
    GPU_HD_NOTE_END_COPY = 4,
};

struct GpuBackend {
    const char* name;
    // 1: bind to the 1024 x 512 VRAM image and reset drawing state (every GPU reset).
    void (*init)(u16* vram);
    void (*set_scale)(int n);
    int (*scale)(void);
    void (*set_texture_filter)(unsigned mode);
    unsigned (*texture_filter)(void);
    // 6: blending of following primitives (enabled = command bit 25, mode 0-3).
    void (*set_semi_transparency)(int enabled, int mode);
    void (*set_mask_bits)(int set_mask, int check_mask);
    void (*set_texture_window)(u32 raw);
    // 9: modulation colour of the next flat-textured triangle or rectangle; raw 1 = none.
    void (*set_color_modulation)(int r, int g, int b, int raw);
    // 10, optional: 16.16 sub-pixel vertices of the next triangle.
    void (*set_precise_triangle)(int valid, int x0, int y0, int x1, int y1, int x2, int y2);
    // 11, optional: perspective weights of the next triangle.
    void (*set_perspective_triangle)(int valid, float q0, float q1, float q2);
    // 12: VRAM fill, no drawing area and no mask test.
    void (*fill_rect)(int x, int y, int w, int h, u16 colour);
    void (*copy_rect)(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
    void (*draw_flat_triangle)(int x0, int y0, int x1, int y1, int x2, int y2, u16 colour);
    void (*draw_gouraud_triangle)(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2,
                                  u16 c2);
    // 16: colour from slot 9.
    void (*draw_textured_triangle)(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                                   int x2, int y2, int u2, int v2, u16 clut_x, u16 clut_y,
                                   u16 texpage);
    void (*draw_shaded_textured_triangle)(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1,
                                          int u1, int v1, u32 c1, int x2, int y2, int u2, int v2,
                                          u32 c2, u16 clut_x, u16 clut_y, u16 texpage, int raw);
    void (*draw_flat_rect)(int x, int y, int w, int h, u16 colour);
    // 19: texels (u, v) .. (u + w - 1, v + h - 1) one to one.
    void (*draw_textured_rect)(int x, int y, int w, int h, int u, int v, u16 clut_x, u16 clut_y,
                               u16 texpage);
    // 20: texture rectangle (u0, v0) .. (u1, v1) stretched over the screen rectangle.
    void (*draw_textured_rect_scaled)(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                      u16 clut_x, u16 clut_y, u16 texpage);
    void (*draw_line)(int x0, int y0, int x1, int y1, u16 colour);
    void (*draw_shaded_line)(int x0, int y0, u16 c0, int x1, int y1, u16 c1);
    // 23: the VRAM rectangle as 0xFFRRGGBB; returns pixels written.
    int (*render_display)(u32* out, int stride_bytes, int x, int y, int w, int h);
    int (*render_display_hires)(u32* out, int stride_bytes, int x, int y, int w, int h);
    void (*vram_write)(int x, int y, u16 pixel);
    // 26: one pixel from an up-to-date CPU copy.
    u16 (*vram_read)(int x, int y);
    void (*vram_transfer_in)(int x, int y, int w, int h, const u16* pixels);
    void (*vram_transfer_out)(int x, int y, int w, int h, u16* out);
    void (*set_draw_area)(int x1, int y1, int x2, int y2);
    void (*get_draw_area)(int* x1, int* y1, int* x2, int* y2);
    void (*set_draw_offset)(int x, int y);
    // 32-39, optional: native-wide surfaces.
    void (*wide_configure)(int width, int offset);
    void (*wide_set_view)(int enabled, int shift, int pad_left, int pad_right);
    void (*wide_set_target)(int target);
    void (*wide_disable_target)(void);
    void (*wide_clear)(int target, int y, int h, u16 colour);
    void (*wide_clear_margins)(int target, int y, int h, u16 colour, int sides);
    int (*render_wide_display)(u32* out, int stride_bytes, int target, int y, int h);
    int (*wide_dump_full)(u32* out, int capacity, u32* width, u32* height, int target);
    // 40, optional: per-vertex depth of the next triangle.
    void (*set_depth_triangle)(int valid, float z0, float z1, float z2);
    // 41, optional: texture-replacement note carried in order with the drawing commands.
    void (*hd_texture_note)(int kind, int a, int b, int c, int d, int e, int f);
    // 42, optional: a CPU-to-VRAM upload is pending (1) or finished (0).
    void (*vram_upload_open)(int open);
};

static_assert(sizeof(GpuBackend) == 43 * sizeof(void*), "name plus 42 slots");
