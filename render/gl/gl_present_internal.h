// What the presentation files of the OpenGL renderer share: the settings the present
// program reads, the fit of a picture into the window, the present program's draw step and
// uniforms, the presentation ring entry, the swap with the overlays, the hold, and the
// temporal-blending hooks the presenters call. Only render/gl files and the renderer's
// tests include this (after gl_internal.h).
//
// Words: the window is the drawable of s_win in pixels; "fit" is the picture rectangle the
// one integer rule gives; a VRAM-oriented source has its row 0 at the top of the picture, a
// window-oriented one (a copy of the window) at the bottom.
#pragma once

#include "render/gl/gl_internal.h"
#include "render/gl/gl_present.h"

// ---- Settings (gl_present.cpp) -------------------------------------------------------------

extern int s_aspect_num, s_aspect_den;
extern int s_fmv_filter_cfg;
extern int s_scanline_on;
extern float s_scanline_strength;
extern float s_present_gamma;
extern int s_fmv_chroma, s_present_d24;
extern GLuint s_bezel_tex;
extern int s_last_dx, s_last_dy, s_last_dw, s_last_dh;
extern int s_present_crop_dx, s_present_crop_dy, s_present_crop_w, s_present_crop_h;

// ---- Fit and drawing ------------------------------------------------------------------------

struct GlFit {
    int x, y, w, h;
};
// The picture rectangle in a W x H window: 4:3 when forced, else the presentation aspect.
GlFit present_fit(int W, int H, int force_4_3);
// The same rule for any aspect.
GlFit present_fit_aspect(int W, int H, int num, int den);
// The size a surface rectangle of sw x sh pixels is kept at (hold, blending captures): its
// own, except in high-resolution-window mode, where the fitted picture is used when smaller.
void present_capture_size(int sw, int sh, int force_4_3, int* tw, int* th);
// The window's drawable size; 0 when there is no window.
int present_window_size(int* w, int* h);
// Clears the whole window to opaque black (scissor off, full viewport).
void present_clear_window(int W, int H);

// The present program's uniform locations (a location below 0 is not set).
struct GlPresentUniforms {
    GLint tex, uv_rect, tex_size, sharp_scale, sharp, gamma, chroma;
    GLint scanline, scanline_strength, scanline_lines, scanline_scale;
};
extern GlPresentUniforms s_present_u;
struct GlInterpUniforms {
    GLint prev, curr, alpha, blend_mode, gamma, uv_rect;
    GLint scanline, scanline_strength, scanline_lines, scanline_scale;
};
extern GlInterpUniforms s_interp_u;
// Binds the present program for a sampling (0 plain, 1 sharp bilinear, 2 bicubic, 3 area
// resolve, its u_sharp_scale ratio_x and ratio_y), chroma smoothing and, when plain, no gamma
// (gamma 1) and no scanlines: a program with only that path in it, built on first use, or the
// general one set to it when that does not build. Returns the bound program's uniforms.
const GlPresentUniforms& present_use_program(int sampling, int chroma, int plain, float ratio_x = 1.0f,
                                             float ratio_y = 1.0f);
// Tests: when set, present_use_program always binds the general program.
extern int g_gl_test_present_general;
// Looks the present and blend programs' uniforms up (context start).
void present_lookup_uniforms(void);
void present_forget_uniforms(void);

// The fixed-function state every window draw starts from: no scissor, blending, stencil or
// depth test (the drawing code leaves them as its last batch needed).
void present_plain_state(void);
// The whole texture into a window rectangle with plain sampling, no gamma and no scanlines
// (image row 0 at the top): the bezel and the overlays.
void present_draw_plain(GLuint tex, int x, int y, int w, int h);
// One texture rectangle into a window rectangle with the present program (gl_present_quad.cpp).
void present_target_quad(GLuint tex, float extent_x, float extent_y, int sx, int sy, int sw, int sh, int filter,
                         int dx, int dy, int dw, int dh, int vram_oriented, int apply_gamma, int scale);
// The post anti-aliasing pass over a destination rectangle of the window.
void present_post_aa(int dx, int dy, int dw, int dh);
void present_post_aa_shutdown(void);

// The bezel over the whole window when the picture leaves some of it uncovered.
void present_bezel(int W, int H, int px, int py, int pw, int ph);
// The presentation ring entry of a present (post anti-aliasing first for kinds 0, 1 and 4).
void pres_record(int kind, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);
// Sets or clears the present-dirty tiles of an inclusive VRAM rectangle.
void present_dirty_rect(int x0, int y0, int x1, int y1, int set);
// 1 when a present-dirty tile lies in the inclusive 16-row bands of rows y0..y1 over columns
// x0..x1 (clipped to VRAM).
int present_dirty_any(int x0, int y0, int x1, int y1);
// The presentation state a context start begins from, and the objects forgotten when the
// context goes (it takes them with it).
void gl_present_reset(void);
void gl_present_forget(void);

// ---- Swap, overlays, hold (gl_swap.cpp, gl_hold.cpp) ---------------------------------------

extern u64 s_probe_skip, s_probe_swap, s_probe_dirty_marks, s_swaps_total;
void gl_swap_with_osd(void);
// 1 when an overlay must be presented (the host's providers, or a test's).
int gl_overlays_need_present(void);
void gl_swap_now(void);
void gl_draw_osd_image(const u32* pixels, int w, int h, int dw, int dh, int x, int y, int W, int H);
void gl_perf_present_enter(void);
void gl_swap_shutdown(void);
// Screenshots of the frame about to be swapped (gl_shots.cpp); W x H is the window.
void gl_shots_after_overlays(int W, int H);
void gl_shots_shutdown(void);
// Frame generation's state the shots read: a generated frame is being shown, and the
// number of guest flips it has seen (set by frame generation once it exists).
extern int s_fg_presenting;
extern u64 s_fg_flips;
// Latency marks 2 and 3 around gl_swap_with_osd.
void gl_swap_marked(void);

extern int s_hold_kind; // 0 none, 1 a window copy, 2 a surface rectangle
void hold_ensure_tex(int w, int h);
void hold_capture_drawable(void);
void hold_capture_native_fbo(GLuint fbo, int x, int y, int w, int h, int force_4_3, int linear);
void hold_drop(void);
void hold_shutdown(void);

// ---- Temporal blending (gl_interp.cpp) -----------------------------------------------------

// The reset set: no capture valid, sizes 0, no source, schedule and flip tracker reset.
extern int s_interp_enabled; // set on the emulation thread only (the setter borrows first)
void interp_reset(void);
int interp_capture(GLuint fbo, int x, int y, int w, int h, int linear, int force_4_3, int path, int origin_x,
                   int origin_y, int changed);
void interp_present_source_interval(void);
int interp_present_pair(GLuint prev, GLuint curr, float weight, int mode);
void interp_shutdown(void);
// How late the in-between presents since the last call started after their deadlines, in
// microseconds (at most max of them, the newest kept); returns the count.
enum { GL_INTERP_LATE_KEPT = 64 };
int interp_deadline_lateness_us(double* out, int max);
// The textures of the previous and the current capture (the same one after one capture).
void interp_capture_textures(GLuint* prev, GLuint* curr);

// Test hooks: the screenshot interface and the VSync-cadence query of the host shell; null
// uses the host's own.
extern int (*g_gl_test_shot_take)(char* buffer, int size);
extern void (*g_gl_test_shot_done)(int ok);
extern int (*g_gl_test_vsync_owns_cadence)(void);
// Tests: called on the presenting thread right after every buffer swap.
extern void (*g_gl_test_swapped)(void);
// Test hook: the overlay providers (null: the host's); each returns 1 with an image.
struct GlOverlayProviders {
    int (*osd)(const u32** pixels, int* w, int* h);
    int (*volume)(const u32** pixels, int* w, int* h);
    int (*rewind)(const u32** pixels, int* w, int* h);
    float (*rewind_slide)(void);
    int (*menu)(const u32** pixels, int* w, int* h);
    int (*needs_present)(void);
};
extern const GlOverlayProviders* g_gl_test_overlays;
