// The OpenGL renderer's side of dynamic resolution as the host reads and steps it (the
// render thread's cost counters are in gl_render_thread.h). Not built yet: runtime/stubs/gl_dynres_stub.cpp stands in
// with dynamic resolution unavailable (ceiling 0, level 0, every step refused).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct GlDynresStats {
    int level, ceiling; // 0 while unavailable
    u64 deferred, steps;
    int last_from, last_to;
    double last_ms;
    double prep_ms, seed_ms, rects_ms, wide_ms; // phases of the last step
    u64 hr_reallocs, wide_reallocs;
};

int gl_renderer_dynamic_resolution_ceiling(void);
void gl_renderer_dynres_stats(GlDynresStats* out);
// Steps the internal scale (clamped to 1..ceiling) at once: 1 when it happened, 0 refused.
int gl_renderer_step_internal_scale_now(int level);
// The host ledger while dynamic resolution is on: interpolation idle, render-pass, present
// work (without the swap) and swap ticks, presents, swaps.
void gl_renderer_host_ledger(u64 out[6]);
