// Native-wide surfaces, their mask stencils and the high-resolution window tiles with their
// draw replay queue, as the rest of the renderer reaches them: the widescreen slots of the
// renderer table, the surfaces the drawing code mirrors into, the stencil rebuilds, the tiles
// that take CPU uploads and serve display reads, and the settings the host applies.
// Implemented by gl_wide.cpp (surfaces, slots, readers), gl_stencil.cpp (stale regions and
// rebuilds) and gl_hiw.cpp (tiles and the queue); all run on the context-holding thread.
#pragma once

#include "render/gl/gl_internal.h"

// The wide configuration and target. Kept apart from the software renderer's globals of the
// same names, which describe its own wide surfaces.
namespace glw {
extern int g_wide_w;   // wide width in VRAM pixels, 0 = native-wide off
extern int g_wide_off; // side margin in VRAM pixels
extern GLuint g_wide_cur; // framebuffer of the current wide target, 0 = none
extern int g_wide_cur_base;
extern int view_enabled, view_shift, view_pad_left, view_pad_right;
} // namespace glw

enum { GL_WIDE_SLOTS = 4, GL_HIW_TILES = 4 };

extern GLuint s_wide_fbo[GL_WIDE_SLOTS], s_wide_tex[GL_WIDE_SLOTS], s_wide_rb[GL_WIDE_SLOTS];
extern int s_wide_as[GL_WIDE_SLOTS], s_wide_base[GL_WIDE_SLOTS];
extern int s_dyn_wide_y0[GL_WIDE_SLOTS], s_dyn_wide_y1[GL_WIDE_SLOTS];
extern int s_wst_x0[GL_WIDE_SLOTS], s_wst_y0[GL_WIDE_SLOTS], s_wst_x1[GL_WIDE_SLOTS], s_wst_y1[GL_WIDE_SLOTS];
extern int s_wide_fast, s_ws_ablate, s_wide_suppress;
extern GlRect s_stencil_stale; // the scaled surface drawn since its last stencil rebuild

// Diagnostics: configurations, target selections, clears, surface creations, deferred centre
// rebuilds, stencil rebuilds and rebuilt pixels.
struct GlWideDiag {
    u64 configures, targets, clears, creations, deferred, rebuilds, rebuilt_pixels;
    double configure_ms, target_ms, clear_ms;
};
extern GlWideDiag s_wide_diag;

// ---- Surfaces and slots (gl_wide.cpp) ------------------------------------------------------

int wide_fbo_for(int base_x);
int wide_slot_of(GLuint fbo); // -1 when the framebuffer is no slot
int wide_slot_of_base(int base_x); // the slot holding a surface of that base, or -1 (never allocates)
int wide_alloc_surface(int scale, GLuint* texture, GLuint* renderbuffer, GLuint* fbo);
// Test hook: allocating a native-wide surface at this scale fails (0: never).
extern int g_gl_test_fail_wide_scale;
void wide_free_all(void);
// The 4:3 centre copied from the scaled surface (or the tiles) before a present or read.
void wide_blit_center(GLuint fbo, int base_x);
// The fast path applies: on, no local viewport, no full composite, view off.
int wide_fast_active(void);
// Binds the current wide target for drawing with the given program's placement uniforms.
void wide_target_begin(int x_offset, GLint xoff_uniform, GLint xhalf_uniform);
// Forgets the native-wide surfaces (context start and shutdown).
void gl_wide_reset(void);

void glb_wide_configure(int width, int margin);
void glb_wide_set_view(int enabled, int shift, int pad_left, int pad_right);
void glb_wide_set_target(int base_x);
void glb_wide_disable_target(void);
void glb_wide_clear(int base_x, int y, int h, u16 colour);
void glb_wide_clear_margins(int base_x, int y, int h, u16 colour, int sides);
// Refuses (0, nothing written) a stride below 4 x the surface width in bytes.
int glb_render_wide_display(u32* out, int stride, int base_x, int y, int h);
int glb_wide_dump_full(u32* out, int capacity, u32* width, u32* height, int base_x);

// The batch flushes mirror their vertices into the current wide target (or queue them);
// textured 1 for the textured batch (27 floats a vertex), else flat (6). `draw` repeats the
// scaled-surface draw with the wide state bound.
struct GlWideDraw {
    int textured, gate, depth, semi, mask_set;
    const float* verts;
    int count;
    GLuint tex0, tex1, tex2;
};
void wide_mirror_batch(const GlWideDraw& d, void (*draw)(const GlWideDraw&));
// A flat rectangle spanning the inner width, drawn across the whole current surface.
void wide_backdrop_rect(int y, int h, u16 colour, int semi);

// ---- Settings (host, through the render thread's borrow) -----------------------------------

// The fast native-wide path: wide drawing without a full mirror of the 4:3 centre.
void gl_renderer_set_wide_fast(int on);
int gl_renderer_get_wide_fast(void);
int gl_renderer_set_ws_ablate(int level);
int gl_renderer_get_ws_ablate(void);
void gl_wide_count_triangle_recovery(int recovered); // the render thread's replay of the note
u64 gl_renderer_wide_triangle_recovery_count(void);
// Narrows a wide presentation aspect to what a surface within the GPU limit can hold.
int gl_renderer_fit_wide_aspect(int display_width, int* num, int* den);

// ---- Stencils (gl_stencil.cpp) -------------------------------------------------------------

void wst_add(int slot, int x0, int y0, int x1, int y1);
void wst_note_draw(GLuint fbo, const float* verts, int count, int stride, int x_offset, float x_stretch,
                   float stretch_centre, int skip);
void wide_stencil_ready(void);
void wst_rebuild(int slot, int allow_deferral);
void rebuild_target_stencil(GLuint fbo, int w, int h);
void rebuild_target_stencil_tiled(GLuint fbo, int fw, int fh, int x, int y, int w, int h);
int stage_tex_grow(GLuint tex, int* w, int* h, int need_w, int need_h, const char* label, int* logged);

// ---- High-resolution window tiles and the replay queue (gl_hiw.cpp) ------------------------

struct GlHiwTile {
    int x0, x1;
    GLuint tex, fbo, rb;
};
extern GlHiwTile s_hiw_t[GL_HIW_TILES];
extern int s_hiw_n;

// A queued draw; vertices live in the queue's float array.
struct GlHiwRecord {
    int kind; // 1 textured, 2 flat
    int blend, mask_set, mask_check;
    GLuint tex0, tex1, tex2;
    GlDrawArea area;
    int vert_at, vert_n;
    GLuint wide_fbo;
    float wide_xoff, wide_stretch, wide_centre;
    int wide_sx, wide_sy, wide_sw, wide_sh;
    int depth;
};

// Forgets every tile and queued replay (context start and shutdown).
void hiw_reset(void);
GlHiwTile* hiw_ensure(int x0, int x1);
GlHiwTile* hiw_alloc_tile(int x0, int x1, u32 replaced);
GlHiwRecord* hiw_enqueue(int kind, const float* verts, int count, int stride);
void hiw_wide_set(GlHiwRecord* r, int stretch_mode);
// Replays and empties the window queue.
void hiw_flush_queue(void);
void hiw_clear_rect(int x, int y, int w, int h, float r, float g, float b);
// Copies the uploaded rectangles (already in s_up_tex) into every tile they overlap.
void hiw_upload_rects(const GlRect* rects, int count);
// The tile whose columns contain [x, x + w): 1 with its framebuffer and first column.
int hiw_tile_for(int x, int w, GLuint* fbo, int* tile_x0);
// Queue statistics: records queued and flushes.
void hiw_queue_counts(u64* queued, u64* flushes);
// The columns last asked for by a display and the number of tile allocations so far.
void hiw_stats(int* last_x0, int* last_x1, u64* allocations);
