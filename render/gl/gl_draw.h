// The OpenGL drawing code as the GPU core, start-up, the debug server and the rest of the
// renderer reach it: the batching policy and its diagnostics, texture sampling settings,
// precise (PGXP) depth, projected triangles, mod texture banks, the replacement-texture
// cache and native mode. Owned by render/gl (gl_batch.cpp, gl_geometry.cpp, gl_depth.cpp,
// gl_banks.cpp, gl_tex_settings.cpp); the drawing slots themselves are in GL_BACKEND.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// ---- Batching ------------------------------------------------------------------------------

// Draw and empty the pending untextured and textured batches.
void flush_flat_batch_impl(void);
void flush_tex_batch_impl(void);
// Flushes the untextured batch only when it holds native lines.
void flush_line_batch(void);
// The name of the textured batching policy, for the ready line.
const char* gl_batch_policy_name(void);
void gl_renderer_set_texture_window_batching(int on);
int gl_renderer_get_texture_window_batching(void);
// out[0] textured flushes, out[1..8] flushes forced by each admission reason 0..7.
void gl_renderer_batch_diag(u64 out[9]);
// Call sites that flushed a non-empty batch (untextured != 0: the untextured table), in slot
// order; returns how many were listed.
int gl_renderer_batch_sites(int untextured, int* ids, u64* counts, int max);

// ---- Texture sampling ----------------------------------------------------------------------

void gl_renderer_set_texture_lod(int on, int anisotropy);
int gl_renderer_texture_lod(void);
int gl_renderer_anisotropy(void);
void gl_renderer_set_accurate_blending(int on);
int gl_renderer_accurate_blending(void);

// ---- Precise depth and seams ---------------------------------------------------------------

int gl_renderer_set_pgxp_depth(int on);
int gl_renderer_set_pgxp_color_perspective(int on);
int gl_renderer_set_pgxp_seam(int n);
void gl_renderer_set_pgxp_depth_threshold(float threshold);
int gl_renderer_get_pgxp_depth(void);
int gl_renderer_get_pgxp_color_perspective(void);
int gl_renderer_get_pgxp_seam(void);
int gl_renderer_pgxp_render_wanted(void);
void gl_renderer_pgxp_depth_clear_reasons(u64 out[5]);
void gl_renderer_pgxp_render_stats(u64* tris, u64* clears, u64* seams);
// Whether native-wide projection recovered the next triangle (counted while a wide target is bound).
void gl_renderer_note_wide_triangle_recovery(int recovered);

// ---- Projected triangles -------------------------------------------------------------------

// One vertex of a homogeneous triangle: clip x, clip y, w, u, v, r, g, b (colour 0..1).
struct GlProjectedVertex {
    double x, y, w, u, v, r, g, b;
};
int gl_renderer_projective_supported(void);
int gl_renderer_draw_projected_triangle(const GlProjectedVertex v[3], u16 texpage, u16 clut_x, u16 clut_y, int raw,
                                        int semi, int perspective);

// ---- Texture banks, replacement cache and native mode --------------------------------------

int gl_renderer_texture_banks_supported(void);
int gl_renderer_select_texture_bank(u32 bank); // 1 when selected
int gl_renderer_select_texture_bank_live_clut(u32 bank);
void gl_renderer_forget_texture_bank_range(u32 first, u32 count);
int gl_renderer_hd_texture_cached(u64 key, u64 generation, int* width, int* height);
void gl_renderer_clear_hd_texture_cache(void);
void gl_renderer_set_hd_texture_mode(int on);
// The render thread's execution of a recorded texture-replacement note (command 40), in order
// with the drawing around it: kind 1 tracks an upload of (x, y, w, h), 2 begins one, 3 begins
// a copy from (src_x, src_y) to (x, y) of w x h, 4 ends it, any other kind invalidates.
void hd_note_exec(int kind, int x, int y, int w, int h, int src_x, int src_y);
// A GP0 CPU-to-VRAM transfer is open on the recording side (kept by the recording table).
extern int s_rth_a0_open;
