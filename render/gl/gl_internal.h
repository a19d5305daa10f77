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
#include "runtime/gpu/gpu_upload.h"

struct SDL_Window;

// ---- Dirty rects ---------------------------------------------------------------------------

struct GlRect {
    s32 x0, y0, x1, y1; // inclusive VRAM pixels
    s32 valid;
};
// Clamps to VRAM, ignores an empty result, else grows r to the union (or sets it). Inline: each
// primitive grows two or three of them.
inline void rect_add(GlRect* r, int x0, int y0, int x1, int y1) { gpu_box_add(*r, x0, y0, x1, y1); }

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
// The highest scale reachable with the limit (0 unknown) and budget (0 none): the full
// surface's, or the window scale when the limit allows one above it.
int gl_scale_reachable(int limit, u64 budget);
int gl_scale_hiw_policy(const char* hiw_env);

// ---- Texture settings given to the textured program at context start -----------------------

extern int s_tex_aniso;      // 1..16
extern int s_accurate_blend; // 0/1

// ---- Surfaces (gl_surfaces.cpp) -------------------------------------------------------------

extern GLuint s_up_tex, s_up_fbo; // s_up_fbo: made at the first colour-only upload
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
GLuint make_depth_stencil(int width, int height); // a DEPTH24_STENCIL8 renderbuffer
void delete_surface(GLuint* texture, GLuint* renderbuffer, GLuint* fbo); // each name that exists, then 0
int hr_alloc_surface(int scale, GLuint* texture, GLuint* renderbuffer, GLuint* fbo);
int hr_clear_depth_stencil(GLuint fbo); // depth 1, stencil 0 over the whole surface; 1 without a GL error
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
// Reads w x h pixels of a framebuffer as B, G, R, A bytes into rows row_length pixels apart
// (the read and pack bindings and pack settings left as they were).
void gl_read_bgra(GLuint fbo, int x, int y, int w, int h, int row_length, u32* out);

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
// The textured program's pass uniforms (its samplers are fixed to units 0, 1 and 2 at start).
struct GlTexPassUniforms {
    GLint semipass, semimode, maskset;
};
extern GlTexPassUniforms s_tex_pass_u;
extern GLint s_pack_u_hr, s_pack_u_scale, s_stencil_u_src, s_stencil_u_off;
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
enum { GL_COH_RING = 65536 };
extern u64 s_coh_seq;
extern GlCohEvent s_coh_ring[GL_COH_RING];
void coh_log(u8 kind, int x0, int y0, int x1, int y1);

// Upload diagnostics: uploads, rectangles, pixels, conversion, texture-upload and blit
// times (performance-counter ticks), counted only with PSX_RUNTIME_PERF_DIAG.
extern u64 s_rt_up_diag[6];

void present_mark_rect(int x0, int y0, int x1, int y1);
// A mark of the rectangle marked last, when no present came between: its tiles are set
// already, so only the mark is counted.
void present_mark_rect_again(void);
void up_add(int x0, int y0, int x1, int y1);
void up_add_transfer(int x, int y, int w, int h);
void flush_cpu_upload(void);
void pack_flush(void);
void ensure_cpu(void);
// Test hook: readbacks pack with the shader at every scale.
extern int g_gl_test_pack_shader;
int gl_authoritative(void); // an authoritative mode is on
void depth24_upload_policy(void);
void depth24_mark_scanout_band(void);
// The displayed 24-bit band (columns and rows of VRAM words) from the display information.
GlRect depth24_band(void);
// 1 when a transfer into the band looks like a frame of the movie shown there.
int depth24_frame_like(const GlRect& band, int x, int y, int w, int h);
void gl_coherence_reset(void); // the state after a context start: all of VRAM queued


// ---- Draw state (gl_draw_state.cpp) --------------------------------------------------------
// GP0 state as the drawing slots keep it; the one-shot precision data belong to the next
// primitive only and every primitive slot clears them.

extern int s_semi_en, s_semi_mode, s_mask_set, s_mask_check;
extern int s_tw_mask_x, s_tw_mask_y, s_tw_off_x, s_tw_off_y;
extern int s_mod_r, s_mod_g, s_mod_b, s_mod_raw;
extern int s_pc_valid, s_pq_valid, s_pz_valid, s_projected_uv_valid;
extern float s_pc_x[3], s_pc_y[3], s_pq[3], s_pz[3], s_projected_u[3], s_projected_v[3];
extern int s_off_x, s_off_y;
extern int s_stencil_valid; // stencil bit 0 equals bit 15 everywhere on the scaled surface
extern int s_tex_lod;

// The texture window as one number: mask x | mask y << 5 | offset x << 10 | offset y << 15.
u32 gl_texture_window_word(void);
// Stencil bit 0 of the scaled surface from the mask bits (alpha) of its pixels.
void rebuild_mask_stencils(void);
// Test hook: allocating the copy scratch at a larger size fails.
extern int g_gl_test_fail_scratch_grow;
// The copy scratch holds at least w x h surface pixels; 0 (logged once) when it cannot.
int scratch_grow(int w, int h);

// ---- Batches (gl_batch.cpp) ----------------------------------------------------------------

enum {
    GL_FB_FLOATS = 6,   // untextured vertex: x, y, r, g, b, code word
    GL_TB_FLOATS = 27,  // textured vertex (attribute order of the textured program)
    GL_FB_VERTS = 8190, // untextured triangle vertices
    GL_FB_LINES = 1365, // native lines kept beside them
    GL_TB_VERTS = 8190,
};

// The batch keys a textured triangle carries into admission.
struct GlTexKeys {
    int semi_key; // -1 opaque, 0..3 one mode, 4 mixed
    int alone;    // drawn by itself (flushed before and after)
    int filter;
    int gate;
    int depth;
    u32 twin;
    GLuint bank_tex;
    int bank_live_clut;
    GLuint hd_tex;
};

// Admission: flushes the pending batch when the keys say so and returns where the caller
// writes its vertices (3 for triangles, 6 for a line quad); the count already includes them.
float* fb_admit_triangle(int semi, int gate, int depth);
float* fb_admit_quad(int semi, int gate = 0);
void fb_admit_native_line(int semi, const float v[2 * GL_FB_FLOATS], int gate = 0);
// A line quad for the window tiles with the native line that stands for it on the surface.
float* fb_admit_line_quad(int semi, const float line[2 * GL_FB_FLOATS], int gate = 0);
float* tb_admit_triangle(const GlTexKeys& k);
// After the vertices of a drawn-alone triangle are written.
void tb_after_triangle(const GlTexKeys& k);
int fb_pending(void);
int tb_pending(void);
const float* tb_vertices(void); // the pending textured vertices (tb_pending of them)
// Counts which call site flushed a non-empty batch (kind 0 textured, 1 untextured).
void batch_site_note(int kind, int site);
u64 gl_batch_classify(int semi, int mask_check, int batchable);
u64 gl_batch_policy_hle(int semi, int mask_check, int batchable);
u64 gl_batch_policy_lle(int semi, int mask_check, int batchable);
// The blending and stencil of a pass: key -1 opaque, 0..3 PS1 modes.
void gl_apply_blend(int key);
void gl_apply_stencil(int mask_set, int mask_check);
// Draws `count` textured vertices already in s_tex_vbo with the passes of the key.
void tex_draw_passes_ex(int count, int key, int mask_set, int mask_check);
// Draws untextured vertices already in s_geo_vbo (mode GL_TRIANGLES or GL_LINES) with the
// depth passes of the key around them.
void geo_draw_ex(GLenum mode, int first, int count, int depth);
void gl_reset_draw_state(void);
extern u64 s_draw_calls; // every glDraw call of the drawing code (diagnostic)

// ---- Geometry (gl_geometry.cpp) ------------------------------------------------------------

enum { GL_GEO_LINE = 1, GL_GEO_TRIANGLE = 4 };
void gpu_geometry(int kind, const int* xs, const int* ys, const u16* colours, int count, int semi);
// colours: 3 x (r, g, b) in 0..1; limits (umin, vmin, umax, vmax) or null to compute them.
void gpu_textured_triangle(const int* xs, const int* ys, const int* us, const int* vs, const float* colours,
                           u16 texpage, int clut_x, int clut_y, int raw, int semi, const int* limits);
void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y,
                       u16 texpage, int semi);
// The same rectangle drawn through gpu_textured_triangle, one triangle at a time (the path
// for precision data and replacement images; gpu_textured_rect's fast path must match it).
void gpu_textured_rect_as_triangles(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x,
                                    int clut_y, u16 texpage, int semi);
// Returns the box it marked (not valid when the primitive lies outside the draw area).
GlRect mark_prim_dirty(const int* xs, const int* ys, int count);
// Primitives the GPU drew since start (triangles of a textured rectangle each), textured ones.
extern u64 s_prims_drawn, s_prims_textured;
// A modulation byte as the vertex colour the textured program doubles.
float gl_modulation(int m);
void flush_pack_if_sampling(int page_x, int page_y, int depth, int clut_x, int clut_y);
int bd_prim_gate(const int* xs, int count, int ignore_flat_backdrop);
// The sampling limits of a triangle without explicit ones; may move the coordinates by one.
void gl_triangle_limits(const int* xs, const int* ys, int* us, int* vs, int perspective, int limits[4]);

// ---- Precise depth and seams (gl_depth.cpp) ------------------------------------------------

extern int s_pgxp_depth, s_pgxp_cpersp, s_pgxp_seam;
extern int s_depth_need_clear, s_depth_need_reason, s_depth_used;
// The depth key of a triangle (1: depth-tested, after the clear policy ran), else 0.
int depth_key_for(int semi);
void depth_before_tri(void);
void depth_mark_clear(int reason);
void depth_apply_ex(int mode, int textured);
void depth_restore_ex(int mode, int textured, GLenum prim, int first, int count);
// Seam expansion and depth codes of a triangle's vertices (floats per vertex 6 or 27).
void depth_finish_triangle(float* verts, int floats, int depth_key, int textured);
int seam_expand(const float* xs, const float* ys, float width, float out[9], float nx[3], float ny[3]);
// Set once the switches are read and name no triangle log: the log calls of every triangle
// then return without a call.
extern u8 s_tri_log_off;
void pgxp_tri_log_tri_write(char tag, int depth_key, int semi, const float* verts, int floats);
inline void pgxp_tri_log_tri(char tag, int depth_key, int semi, const float* verts, int floats)
{
    if (!s_tri_log_off)
        pgxp_tri_log_tri_write(tag, depth_key, semi, verts, floats);
}
void pgxp_tri_log_line(const char* line);
// Test hook: the PGXP switches are read again at their next use (and the log closed).
void gl_depth_reset_tunables_for_tests(void);

// ---- Texture banks and the replacement cache (gl_banks.cpp) --------------------------------

extern GLuint s_selected_bank_tex;
extern int s_selected_bank_live_clut;
u64 gl_hd_cache_bytes(void);      // the cache's byte total (tests)
int gl_hd_authority_pending(void); // a native-mode switch waits for an open upload
struct GpuHdTextureImage;
// The replacement session's image for a textured draw (a test may stand in for the session).
int gl_hd_acquire(u16 texpage, u16 clut_x, u16 clut_y, const int uv[4], u32 window, int semi,
                  GpuHdTextureImage* image);
extern int (*g_gl_test_hd_acquire)(u16 texpage, u16 clut_x, u16 clut_y, const int uv[4], u32 window, int semi,
                                   GpuHdTextureImage* image);
// A mod texture bank's texels (a test may stand in for the mod runtime).
const u16* gl_bank_pixels(u32 id, int* width, int* height);
extern const u16* (*g_gl_test_bank_pixels)(u32 id, int* width, int* height);
// The GL texture of a replacement image (found or inserted), 0 when it cannot be had.
GLuint hd_cache_texture_for(const GpuHdTextureImage& image);
void gl_banks_shutdown(void);

// ---- GpuBackend slots of this renderer (gl_backend_slots.cpp) -------------------------------

void glb_init(u16* vram);
// Back to the power-on drawing state (after flushing what was batched under the old one).
void glb_reset_draw_state(void);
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

// ---- Dynamic resolution (gl_dynres.cpp) ----------------------------------------------------

extern int s_dyn_on;      // wanted
extern int s_dyn_pending; // a level applied after the next present; 0 none
// Ticks and counts for the host: idle, render pass, present without swap, swap, presents,
// swaps; added only while s_dyn_on (dyn_ledger_add).
enum { GL_DYN_IDLE = 0, GL_DYN_PASS = 1, GL_DYN_PRESENT = 2, GL_DYN_SWAP = 3, GL_DYN_PRESENTS = 4, GL_DYN_SWAPS = 5 };
extern u64 s_dyn_ledger[6];
void dyn_ledger_add(int slot, u64 value);
// The step to a level (clamped to 1..ceiling): 1 done or already there, 0 refused or deferred.
int dyn_apply(int level);
// Records the step as render-thread command 36: 1 recorded (or already the recorded level), 0
// when the caller applies it itself (borrowing "depth24" or "dyn_step" where needed).
int dyn_record_step(int level);
// Command 36 on the render thread: the level and the display the recorder saw.
void dyn_replay_step(const u32* words);
// After a VRAM present begun at `started` ticks with the swap ledger at `swapped`: its
// ledger entries and a pending level, where the caller presented and may step.
void dyn_after_present(u64 started, u64 swapped);
// The two programs and the 1x copy: 1 when all exist.
int dyn_resources(void);
// One rectangle rescaled by nearest neighbour from the source texture (at old scale, its
// first pixel at source x, y; src_fbo has it attached) into the framebuffer at VRAM
// (x, y, w, h) at the new scale.
void dyn_rescale_rect(GLuint src_tex, GLuint src_fbo, int src_x, int src_y, int old_scale, GLuint fbo, int x, int y,
                      int w, int h, int new_scale);
// Context start: resources forgotten, no ceiling; after it, the resources and the ceiling
// when dynamic resolution is wanted and can run.
void gl_dynres_reset(void);
void gl_dynres_after_init(void);
