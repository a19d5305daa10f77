// The OpenGL renderer's shared state and the routines its files call on each other: the
// context and its readiness, the internal scale and the GPU's limits, the three VRAM forms
// (the CPU image `s_vram`, the raw-word texture `s_raw_tex`, the scaled surface `s_hr_tex`),
// the programs and vertex layouts, and the coherence state that keeps the three forms equal.
// Only render/gl files (and the renderer's tests) include this; the rest of the program
// reaches the renderer through gl_renderer.h and its GpuBackend table.
//
// Words: S is the scale of the full-VRAM surface (`s_hr_scale`); a dirty rect is an
// inclusive VRAM rectangle with a valid flag, grown by clamped union (`rect_add`); "ready"
// is `s_raster_ok`, set from the end of a successful context start until shutdown; an
// authoritative mode is one in which the CPU image is the truth and nothing is read back.
#pragma once

#include "render/gl/gl_procs.h"
#include "render/gl/gl_renderer.h"

struct SDL_Window;

// ---- Dirty rects ---------------------------------------------------------------------------

struct GlRect {
    s32 x0, y0, x1, y1; // inclusive VRAM pixels
    s32 valid;
};
// Clamps to VRAM, ignores an empty result, else grows r to the union (or sets it).
void rect_add(GlRect* r, int x0, int y0, int x1, int y1);

// ---- Context and readiness (gl_context.cpp) -------------------------------------------------

extern SDL_Window* s_win;
extern void* s_ctx;
extern int s_raster_ok;
extern int s_swap_interval;
extern u32 s_last_fbo_status;

// ---- Scale and limits (gl_scale.cpp) --------------------------------------------------------

extern int s_req_scale;   // 1..32
extern int s_hr_scale;    // S
extern int s_out_scale;   // the displayed picture's scale (S, or the window scale)
extern int s_hiw;         // high-resolution-window mode
extern int s_gl_max_dim;  // the surface edge limit; 0 unknown
extern u64 s_vram_budget; // bytes; 0 no budget
extern u32 s_scale_clamp_reason;
extern int s_scale_alloc_retries;
extern int s_hr_alloc;   // the scale the scaled surface is allocated at
extern int s_alloc_scale; // the dynamic-resolution ceiling; 0 unavailable
extern float s_shift_hr, s_shift_hi;
extern int s_tex_filter;

enum : u32 {
    GL_CLAMP_TEXTURE_LIMIT = 1u << 0,
    GL_CLAMP_MEMORY_BUDGET = 1u << 1,
    GL_CLAMP_CEILING = 1u << 2,
};

// What the scale choice starts from: the request, the GPU's limit and the budget as read,
// and whether high-resolution windows are forced (1), forbidden (-1) or allowed (0).
struct GlScaleInput {
    int request;
    int limit;
    u64 budget;
    int hiw_policy;
};
struct GlScaleChoice {
    int hr_scale, out_scale, hiw;
    u32 reasons;
    char message[256]; // the line printed (without its newline), empty when none
};
// The full-VRAM scale and the high-resolution-window decision (pure).
void gl_choose_scale(const GlScaleInput& in, GlScaleChoice* out);
// The limit: the smallest positive of the GPU's four values, lowered to max_dim (PSX_GL_MAX_DIM;
// 0 none) or taking it when the GPU tells none. The budget from PSX_GL_VRAM_BUDGET_MB (2 GiB
// by default); the window policy from PSX_GL_HIRES_WINDOW.
int gl_scale_limit(int max_texture, int max_renderbuffer, int max_viewport_w, int max_viewport_h, int max_dim);
u64 gl_scale_budget(const char* budget_env);
int gl_scale_hiw_policy(const char* hiw_env);

// ---- Texture settings given to the textured program at context start -----------------------

extern int s_tex_aniso;      // 1..16
extern int s_accurate_blend; // 0/1

// ---- Surfaces (gl_surfaces.cpp) -------------------------------------------------------------

extern GLuint s_up_tex;
extern GLuint s_raw_tex, s_raw_fbo;
extern GLuint s_hr_tex, s_hr_rb, s_hr_fbo;
extern GLuint s_scratch_tex, s_scratch_fbo;
extern int s_scratch_w, s_scratch_h;
extern GLuint s_hiw_scratch_tex, s_hiw_scratch_fbo;
extern int s_hiw_scratch_w, s_hiw_scratch_h;
extern GLuint s_present_tex;
extern GLuint s_interp_tex[3];
extern u8* s_conv; // 1024 x 512 x 4 bytes

extern GLuint s_geo_vao, s_geo_vbo, s_tex_vao, s_tex_vbo, s_blit_vao, s_blit_vbo;
extern GLuint s_empty_vao, s_present_vao;

// The drawing area of the primitives (inclusive), kept by the draw-area slot.
struct GlDrawArea {
    s32 x1, y1, x2, y2;
};
extern GlDrawArea s_draw_area;

GLuint make_tex(GLenum internal_format, int width, int height, GLenum format, GLenum type);
int make_fbo(GLuint* fbo, GLuint texture, GLuint renderbuffer);
int hr_alloc_surface(int scale, GLuint* texture, GLuint* renderbuffer, GLuint* fbo);
void hr_begin(int clip);
// The scaled surface and its scratch at s_hr_scale, one scale lower after each failure
// (step 12 of the context start); 0 when not even 1x could be had.
int gl_surfaces_alloc_scaled(void);
// The vertex arrays and buffers of the programs.
void gl_surfaces_make_vertex_arrays(void);
// The present and blend textures and the present vertex array (storage given at use).
void gl_surfaces_make_present(void);
// s_up_tex and s_raw_tex (1024 x 512), storage made to exist.
void gl_surfaces_make_native(void);
// s_raw_fbo (0 when incomplete) and, in high-resolution-window mode, the tiles' scratch.
int gl_surfaces_make_raw_fbo(void);
// Clears the scaled surface to colour 0 and stencil 0.
void gl_surfaces_clear_scaled(void);
// Forgets every surface and vertex-array name (the context took the objects with it).
void gl_surfaces_forget(void);
// Drops every pending GL error.
void gl_discard_errors(void);

// Test hook: allocating the scaled surface at this scale fails (0: never).
extern int g_gl_test_fail_hr_scale;

// ---- Programs (gl_programs.cpp) -------------------------------------------------------------

extern GLuint s_present_prog, s_interp_prog, s_geo_prog, s_tex_prog, s_blit_prog, s_blit_hi_prog;
extern GLuint s_pack_prog, s_stencil_prog;

struct GlBlitUniforms {
    GLint src, stp_pass, maskset, src_div, src_off, shift, xoff, xhalf;
};
struct GlDrawUniforms {
    GLint shift, xoff, xhalf, xscale, xcenter, zbias;
};
extern GlBlitUniforms s_blit_u, s_blit_hi_u;
extern GlDrawUniforms s_geo_u, s_tex_u;
extern GLint s_pack_u_hr, s_pack_u_scale, s_stencil_u_src, s_stencil_u_off;
extern GLint s_present_u_tex, s_present_u_uv_rect;
extern GLint s_interp_u_prev, s_interp_u_curr, s_interp_u_alpha, s_interp_u_uv_rect;
extern GLint s_uAniso, s_uAccurate;

GLuint build_program_ex(const char* vertex_source, const char* fragment_source, int dual);
int gl_programs_build_present(void); // step 5: present and blend programs, 1 when both built
int gl_programs_build_drawing(void); // step 10: the drawing, blit, pack and stencil programs
void gl_programs_set_uniforms(void); // step 13: look the uniforms up and load the fixed ones
void gl_programs_forget(void);

// ---- Coherence (gl_upload.cpp, gl_coherence.cpp) -------------------------------------------

enum { GL_UP_MAX = 16 };
extern u16* s_vram;
extern GlRect s_up_rects[GL_UP_MAX];
extern int s_up_nrects;
extern GlRect s_pack_dirty, s_cpu_dirty;
extern int s_gpu_dirty;
extern u64 s_present_dirty[32]; // present tiles: 16 x 16 pixels, bit n of row band = columns 16n..
extern int s_last_present_path, s_force_present_remaining;
extern int s_cpu_auth_dual, s_hd_native_authority, s_depth24_skip_up;
extern GlRect s_d24_skip_fb;

enum GlCohKind : u8 {
    GL_COH_UPLOAD = 1,
    GL_COH_FILL = 2,
    GL_COH_COPY_SRC = 3,
    GL_COH_COPY_DST = 4,
    GL_COH_PRIM = 5,
    GL_COH_PACK = 6,
    GL_COH_READBACK = 7,
    GL_COH_PRESENT = 8,
    GL_COH_TRANSFER = 9,
    GL_COH_PEEK = 10,
    GL_COH_COMPARE = 11,
};
struct GlCohEvent {
    u32 frame;
    u8 kind;
    s16 x0, y0, x1, y1;
};
enum { GL_COH_RING = 65536 };
extern u64 s_coh_seq;
extern GlCohEvent s_coh_ring[GL_COH_RING];
void coh_log(u8 kind, int x0, int y0, int x1, int y1);

// Upload diagnostics: uploads, rectangles, pixels, conversion, texture-upload and blit
// times (performance-counter ticks), counted only with PSX_RUNTIME_PERF_DIAG.
extern u64 s_rt_up_diag[6];

void present_mark_rect(int x0, int y0, int x1, int y1);
void up_add(int x0, int y0, int x1, int y1);
void up_add_transfer(int x, int y, int w, int h);
void flush_cpu_upload(void);
void pack_flush(void);
void ensure_cpu(void);
int gl_authoritative(void); // an authoritative mode is on
void depth24_upload_policy(void);
void depth24_mark_scanout_band(void);
// The displayed 24-bit band (columns and rows of VRAM words) from the display information.
GlRect depth24_band(void);
// 1 when a transfer into the band looks like a frame of the movie shown there.
int depth24_frame_like(const GlRect& band, int x, int y, int w, int h);
void gl_coherence_reset(void); // the state after a context start: all of VRAM queued

// 15-bit VRAM words to RGBA8 bytes (R, G, B = 5-bit value << 3, A = 255 with bit 15):
// w x h words from rows of stride words, tightly packed into out.
void gl_convert_rgba8(const u16* src, int stride, int w, int h, u8* out);

// ---- GpuBackend slots of this renderer (gl_backend_slots.cpp) -------------------------------

void glb_init(u16* vram);
void glb_set_scale(int n);
int glb_scale(void);
void glb_set_texture_filter(unsigned f);
unsigned glb_texture_filter(void);
void glb_vram_write(int x, int y, u16 value);
u16 glb_vram_read(int x, int y);
void glb_vram_transfer_in(int x, int y, int w, int h, const u16* pixels);
void glb_vram_transfer_out(int x, int y, int w, int h, u16* out);

// Test hook: called right after a context is made current (before anything else runs on it).
extern void (*g_gl_test_on_context)(void);
