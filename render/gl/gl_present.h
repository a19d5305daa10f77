// The OpenGL renderer's presentation as the host reaches it: the presenters (scaled VRAM
// surface, native-wide surface, CPU-built image, black frame, the held last picture), the
// presentation settings, post anti-aliasing, the present probes and ring, the readers of the
// displayed picture at internal resolution, and temporal frame blending. Callers: the host
// frame's present stage, start-up, the debug server and the mod runtime's host API.
// Owned by gl_present.cpp, gl_present_quad.cpp, gl_swap.cpp, gl_hold.cpp and gl_interp.cpp.
//
// Window rectangles are OpenGL window coordinates (origin bottom left); overlay images and
// the rectangles the host passes for them use a top-left origin.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// ---- Presenters ----------------------------------------------------------------------------

// A rectangle of the scaled VRAM surface; smooth is the host's output filter switch.
void gl_renderer_present_vram(int x, int y, int w, int h, int smooth, int force_4_3);
// A native-wide surface: 1 presented (or skipped as unchanged), 0 not presented (the caller
// falls back to another presenter).
int gl_renderer_present_wide_fbo(int base_x, int y, int h, int smooth);
// A CPU-built image (bytes B, G, R, A per pixel, rows top to bottom); crop_w > 0 shows only
// its first crop_w columns.
void gl_renderer_present(const u32* pixels, int w, int h, int smooth, int force_4_3, int crop_w);
void gl_renderer_present_blank(void);
// 1 when a held picture was presented again, else 0 (nothing presented).
int gl_renderer_present_hold_last(void);

// ---- Settings ------------------------------------------------------------------------------

// Both positive are stored, otherwise 4:3; returns the stored numerator.
int gl_renderer_set_display_aspect(int num, int den);
void gl_renderer_set_fmv_filter(int filter); // 0 nearest, 1 bilinear, 2 sharp bilinear, 3 bicubic
int gl_renderer_set_scanlines(int on, float strength);
int gl_renderer_get_scanlines(float* strength);
void gl_renderer_set_post_gamma(float gamma);
float gl_renderer_get_post_gamma(void);
int gl_renderer_set_fmv_chroma_smoothing(int on);
int gl_renderer_fmv_chroma_smoothing(void);
u64 gl_renderer_fmv_chroma_frames(void);
int gl_renderer_note_present_depth24(int depth24);
// RGBA bytes, rows top to bottom; null or an empty size clears it. 1 set or cleared, 0 when
// there is no context.
int gl_renderer_set_bezel(const u8* rgba, int w, int h);
int gl_renderer_has_bezel(void);
// Post anti-aliasing: 0 off, 1 normal, 2 quality (anything else stores 0); returns 1.
int gl_renderer_set_post_aa(int mode);
int gl_renderer_post_aa(void);
u64 gl_renderer_post_aa_passes(void);
u64 gl_renderer_post_aa_gpu_us(void); // always 0: no GPU timing is taken

// ---- Probes and the presentation ring ------------------------------------------------------

void gl_renderer_present_probe_reset(void);
// Hands each counter asked for to the caller and zeroes it; the force count is only read.
void gl_renderer_present_probe_take(u64* skips, u64* swaps, u64* dirty_marks, int* force_remaining);
// 1 when any present-dirty tile meets the VRAM rectangle.
int gl_renderer_present_rect_dirty(int x, int y, int w, int h);

enum { GL_PRES_ENTRY_BYTES = 36, GL_PRES_RING = 4096 };
u64 gl_renderer_pres_total(void);
// Entry n (36 little-endian bytes): 1 when n < total and total - n <= 4096, else 0.
int gl_renderer_pres_get(u64 n, u8 out[GL_PRES_ENTRY_BYTES]);

// ---- Readers of the displayed picture at internal resolution ------------------------------

// h x out-scale rows of stride bytes as 0xFFRRGGBB: the pixel count, 0 on bad arguments.
int gl_renderer_capture_display_hires(u32* dst, int stride, int x, int y, int w, int h);
int gl_renderer_read_display_hires(int x, int y, int w, int h, u32* dst, int capacity, int* out_w, int* out_h);

// ---- Temporal frame blending ---------------------------------------------------------------

// blend: 1 change-adaptive, 2 hold (in-between frames from render passes), else linear.
void gl_renderer_set_interpolation(int on, double host_hz, double wanted_hz, double guest_hz, int blend);
int gl_renderer_set_interpolation_blend(int blend); // 1 when hold
void gl_renderer_set_interpolation_suspended(int suspended);
void gl_renderer_set_interpolation_source(int source); // 1 flip-aware, 0 every vblank
int gl_renderer_interpolation_owns_cadence(void);
void gl_renderer_interpolation_diag(int* on, int* suspended, int* captures, double* host_hz, double* target_hz,
                                    u64* blended);
void gl_renderer_interpolation_source_diag(int* source, int* tracker_cadence, u64* captures, u64* duplicates);
u64 gl_renderer_perf_ticks(void);
u64 gl_renderer_perf_frequency(void);
