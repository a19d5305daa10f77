// What the OpenGL side of render passes shares among its files (gl_pass_txn.cpp: availability,
// begin and end; gl_pass_backup.cpp: the surface backups, their restore, the write journal's
// copies and the verification; gl_pass_gen.cpp: generated images; gl_pass_stereo.cpp: stereo
// pairs and the shared local pair; gl_openxr.cpp: the headset entry points) and what the
// presentation and the tests reach. Only render/gl files and the renderer's tests include this.
//
// Words: the pass rectangle is in VRAM pixels; S is the scaled surface's scale; a backup is
// a copy of what lies under the rectangle at begin, written back at end.
#pragma once

#include "render/gl/gl_internal.h"
#include "render/gl/gl_pass.h"

// Transaction kinds.
enum { GL_PASS_GEN = 0, GL_PASS_STEREO = 1, GL_PASS_LOCAL_VIEW = 2, GL_PASS_LOCAL_PAIR = 3 };

extern int s_pass_active, s_pass_local;
extern u64 s_local_commits;
extern int s_pass_x, s_pass_y, s_pass_w, s_pass_h;
extern u32 s_pass_allocs, s_pass_allocs_begin;
extern RenderPassBeginDiag s_pass_begin_diag;
extern const char* s_pass_stage; // the allocation step last attempted

// A VRAM-space rectangle and whether it is read from a native-wide surface (x: its base).
struct GlPassRect {
    int x, y, w, h;
    int wide;
};

// A colour framebuffer of the wanted size (with a 24/8 depth-stencil renderbuffer when rb is
// given): 1 when a complete one exists afterwards. Counts an allocation when it makes one.
int pass_make_color_fbo(GLuint* tex, GLuint* rb, GLuint* fbo, int* w, int* h, int want_w, int want_h,
                        GLenum internal_format, GLenum format, GLenum type);
// Copies a rectangle of the scaled (or wide) surface into the texture's origin.
void pass_capture_into(GLuint tex, const GlPassRect& r);
// The first pending GL error (all of them taken).
GLenum pass_first_error(void);
// Flushes the pending flat and textured batches and the CPU uploads.
void pass_flush_drawing(void);

// ---- Backups (gl_pass_backup.cpp) ----------------------------------------------------------

// Takes (or reuses) the backups of the rectangle; the refusal text, or null when taken.
const char* pass_backup_take(int x, int y, int w, int h, GLuint wide_fbo, int may_reuse);
// The verification readbacks and hash at begin (when verification is on).
void pass_verify_begin(void);
// Writes the journal and the backups back; keep leaves the pass's colour in the scaled surface.
void pass_restore(int keep);
// PSX_RENDER_PASS_VERIFY and PSX_RENDER_PASS_REFUSE, read once each.
int pass_verify_switch(void);
int pass_refuse_forced(void);
// Empties the write journal (at begin).
void pass_journal_clear(void);
// Test hook: the journal's framebuffers cannot be made.
extern int g_gl_test_pass_journal_fail;
// Test hook: the mask stencil under a pass goes by blit even where the context copies images.
extern int g_gl_test_pass_stencil_blit;
// Forgets every pass object (the context took them with it) and the cached switches.
void gl_pass_forget(void);
extern u64 s_pb_reused, s_pj_total;
extern int s_pv_ok;

// ---- Availability and the temporal-blending view (gl_pass_txn.cpp, gl_interp.cpp) -----------

// What the passes read of temporal blending.
struct FrameInterpolationSchedule;
struct GlInterpPassView {
    int enabled, suspended, source, valid, path, w, h, hold, blend_mode;
    double source_hz, target_hz;
    FrameInterpolationSchedule* schedule;
};
void interp_pass_view(GlInterpPassView* out);
// The moving average of one blended present's cost, in ticks.
double interp_present_cost_avg(void);
int pass_availability(int kind);

// ---- Generated images (gl_pass_gen.cpp) ----------------------------------------------------

enum { GL_PGEN_SLOTS = 3, GL_PGEN_IMAGES = 17 };
struct GlPassGeneration {
    s32 in_use, complete;
    u64 order;
    u64 guest_cycle;
    s32 disp[4];
    s32 rect[4];
    s32 cap_w, cap_h;
    s32 wide;
    s32 count;
    s32 phases[GL_PGEN_IMAGES];
    s32 span;
    s32 flip_shown;
    double start, interval;
};
extern GlPassGeneration s_pgen[GL_PGEN_SLOTS];
extern GLuint s_pgen_tex[GL_PGEN_SLOTS][GL_PGEN_IMAGES];
extern int s_pgen_cur, s_pgen_write;
extern int s_pass_flip_shown;
// The budget share in percent (PSX_RENDER_PASS_BUDGET, read once until the context goes).
int pass_gen_budget_pct(void);
// The image cap for a capture size.
int pass_gen_image_cap(int w, int h);
int pass_gen_choose_slot(void);
int pass_gen_reserve(int slot, int n, int w, int h);
// The first pass of a generation: the slot initialised and image 0 captured from the display.
void pass_gen_start(int slot, const GlPassRect& disp, int span, int cap_w, int cap_h);
// A kept pass at a non-zero phase appended to the slot being written.
void pass_gen_append(u32 phase);
int pass_gen_present(u64 due);
// Temporal blending's side: on a new guest frame the matching slot becomes the candidate (or
// the shown one is dropped); when the frame's interval is planned the candidate is promoted
// with the interval's start and length (ticks of one source frame).
void pass_gen_match(int path, int w, int h, int origin_x, int origin_y);
void pass_gen_promote(double start, double frame_ticks);
// Ticks temporal blending measured, latched at each plan.
void pass_gen_note_ticks(u64 idle, u64 present);
void pass_gen_note_interval(void);
void pass_gen_reset(void);
void pass_gen_forget(void);

// ---- Stereo pairs and the shared local pair (gl_pass_stereo.cpp) ---------------------------

void stereo_stage_rect(int x, int y, int w, int h);
// The shown pair's eye framebuffer and texture and size (0 when none is published).
int stereo_shown_eye(int eye, GLuint* fbo, GLuint* tex, int* w, int* h);
int stereo_shown_pair(u64* pair_id, u64* guest_cycle);
void stereo_forget(void);
// The VRAM presenter's stereo step: 1 when the shown pair was presented for (x, y, w, h).
int stereo_present_pair(int x, int y, int w, int h);
// After the presenter drew the picture into the window rectangle (window pixels, GL origin):
// in the shared local-pair mode the picture is shown twice side by side and the rectangle
// becomes the area drawn.
void local_pair_present_shared(int* x, int* y, int* w, int* h);

// The headset helpers' program and texture forgotten with the context (gl_openxr.cpp).
void gl_openxr_forget(void);
