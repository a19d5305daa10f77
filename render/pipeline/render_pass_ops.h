// Everything render passes call outside the machine, in one table: the OpenGL side
// (render/gl/gl_pass.h), the session-mode questions of the status check, the mod runtime's
// option and frame-interpolation setters, netplay's local-view reset and the performance
// counter. g_render_pass_ops starts as the real table; tests put a recording fake behind it.
#pragma once

#include "render/gl/gl_pass.h"

struct RenderPassOps {
    // The GL side, in the order of gl_pass.h.
    int (*pass_begin)(int x, int y, int w, int h, int open_generation, u32 plan_period, int may_reuse);
    int (*stereo_begin)(int x, int y, int w, int h, int may_reuse);
    int (*local_pair_begin)(int x, int y, int w, int h, int may_reuse);
    int (*local_view_begin)(int x, int y, int w, int h);
    void (*pass_end)(u32 alpha_q16, int commit);
    int (*stereo_end)(u32 eye, int commit);
    int (*local_view_end)(int commit);
    void (*begin_diag)(RenderPassBeginDiag* out);
    u32 (*leaks)(void);
    int (*verify_vram)(void);
    void (*note_cost)(u64 ticks);
    void (*service_presents)(void);
    int (*pass_unavailable)(void);
    int (*stereo_unavailable)(void);
    int (*local_view_unavailable)(void);
    int (*local_pair_unavailable)(void);
    u32 (*plan)(u32 period, u32 offset, s32* alphas, u32 capacity, u32* wanted);
    void (*stereo_stage_reset)(void);
    void (*stereo_reset)(void);
    int (*stereo_publish)(u64 pair_id, u64 guest_cycle, const s32 views[2][3]);
    int (*stereo_set_presentation)(u32 mode);
    int (*local_pair_set_presentation)(int mode);
    int (*set_flip_shown)(int flip);
    int (*open_rect)(int rect[4]);
    RenderPassJournal* (*journal)(void);
    u16* (*cpu_vram)(void);
    int (*journal_prepare)(int index, int x, int y, int w, int h);
    int (*journal_copy)(int index, int x, int y, int w, int h);
    void (*note_leak)(void);
    // The session mode (status 4 and 5) and the GPU list DMA (status 6).
    int (*netplay_active)(void);
    int (*netplay_resimulating)(void);
    int (*selfcheck_resim)(void);
    int (*rewind_open)(void);
    int (*fast_forward)(void);
    int (*gpu_list_dma)(void);
    void (*netplay_local_view_clear)(void);
    // The mod runtime.
    int (*option_value)(const char* package, const char* feature, const char* option, char* out, u32 size);
    int (*set_frame_interpolation)(u32 rate);
    int (*set_frame_interpolation_blend)(u32 blend);
    int (*set_frame_interpolation_source)(u32 source);
    // The performance counter (ticks, ticks per second).
    u64 (*perf_ticks)(void);
    u64 (*perf_frequency)(void);
};

extern RenderPassOps g_render_pass_ops;
extern const RenderPassOps k_render_pass_ops_real;
