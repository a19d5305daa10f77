// The OpenGL side of render passes: surface backups and their restore (which writes the VRAM
// journal back), pass images grouped in generations, stereo and local-pair eyes, the plan
// from the presentation schedule, availability, leak and verification figures. Render passes
// (render/pipeline/render_pass*.cpp) reach these only through the table of render_pass_ops.h;
// the debug surface and the tests call the figures below directly.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct RenderPassJournal;

// What the last GL begin found (the reason text, then the figures it looked at).
struct RenderPassBeginDiag {
    const char* reason;
    const char* resource;
    u32 status;
    int active, open_gen, generation, valid, promoted, hr_scale, out_scale, source_path, wide;
    int requested_w, requested_h, capture_w, capture_h;
    int generation_rect[4];
    u32 fbo_status, gl_error_before, gl_error;
};

// Opening and closing one transaction's GL side; begins answer 1, or 0 with the diagnostic.
int gl_renderer_pass_begin(int x, int y, int w, int h, int open_generation, u32 plan_period, int may_reuse);
int gl_renderer_stereo_begin(int x, int y, int w, int h, int may_reuse);
int gl_renderer_local_pair_begin(int x, int y, int w, int h, int may_reuse);
int gl_renderer_local_view_begin(int x, int y, int w, int h);
void gl_renderer_pass_end(u32 alpha_q16, int commit);
int gl_renderer_stereo_end(u32 eye, int commit);
int gl_renderer_local_view_end(int commit);
void gl_renderer_pass_begin_diag(RenderPassBeginDiag* out);
u32 gl_renderer_pass_leaks(void);
int gl_renderer_pass_verify_vram(void);
void gl_renderer_pass_note_cost(u64 ticks);
void gl_renderer_pass_service_presents(void);
// 0 when the kind may run, 1 not now, 2 refused in this mode (the pass check: 6 before any
// interpolation frame exists).
int gl_renderer_pass_unavailable(void);
int gl_renderer_stereo_unavailable(void);
int gl_renderer_local_view_unavailable(void);
int gl_renderer_local_pair_unavailable(void);
u32 gl_renderer_pass_plan(u32 period, u32 offset, s32* alphas, u32 capacity, u32* wanted);
void gl_renderer_stereo_stage_reset(void);
void gl_renderer_stereo_reset(void);
int gl_renderer_stereo_publish(u64 pair_id, u64 guest_cycle, const s32 views[2][3]);
int gl_renderer_stereo_set_presentation(u32 mode);
int gl_renderer_local_pair_set_presentation(int mode);
int gl_renderer_pass_set_flip_shown(int flip);

// Figures and switches: 1 when a pass may run now; forced refusal set (returned as 0/1);
// writes journaled, backups reused and local views kept since start; 1 while a pass is open.
int gl_renderer_pass_ready(void);
int gl_renderer_pass_force_refuse(int on);
u64 gl_renderer_pass_journaled(void);
u64 gl_renderer_pass_backups_reused(void);
u64 gl_renderer_pass_local_commits(void);
int gl_renderer_pass_active(void);

// Generated images: the plan diagnostics, the ten figures (promotions, presents, blends,
// expired, unmatched, early presents, pass cost in microseconds, images of the shown slot,
// late presents, cost re-warms), the textures over the slots and their bytes, the dump.
struct RenderPassPlanDiag {
    u64 plans, guest_frame, no_budget;
    double idle_ms, present_ms, pass_ms, present_cost2_ms, free_ms, window_ms, cost_ms, budget_ms;
    s32 replan, phases;
};
void gl_renderer_pass_plan_diag(RenderPassPlanDiag* out);
void gl_renderer_pass_diag(u64 out[10]);
u32 gl_renderer_pass_image_textures(u64* bytes);
int gl_renderer_pass_dump_arm(const char* folder, int generations);

// Stereo pairs: the shown pair's figures, PNG dumps of the next pairs and their records.
struct RenderStereoDiag {
    u64 pair_id, guest_cycle, presents;
    s32 valid, staging_mask, mode, left_w, left_h;
};
struct RenderStereoCapture {
    u64 pair_id, guest_cycle;
    s32 width, height;
    u8 description[16];
    u64 value;
};
void gl_renderer_stereo_diag(RenderStereoDiag* out);
void gl_renderer_stereo_dump_arm(const char* folder, int pairs);
int gl_renderer_stereo_capture_records(RenderStereoCapture* out, int max);

// What the VRAM policy reads and does while a GL pass is open: the pass rectangle (1 while
// open), the renderer's journal and CPU VRAM image (stride 1024), the entry's two colour
// framebuffers made and the batches and CPU upload flushed (1 done), the scaled and 1x
// rectangles copied into them (1 done), and one refused write added to the leak count.
int gl_renderer_pass_open_rect(int rect[4]);
RenderPassJournal* gl_renderer_pass_journal(void);
u16* gl_renderer_pass_cpu_vram(void);
int gl_renderer_pass_journal_prepare(int index, int x, int y, int w, int h);
int gl_renderer_pass_journal_copy(int index, int x, int y, int w, int h);
void gl_renderer_pass_note_leak(void);
