// The OpenGL renderer's side of dynamic resolution as the host reads and steps it: switching
// it on before the context start (which fixes the ceiling at the start scale), steps of the
// internal scale between 1x and the ceiling, requests applied after the next present, the
// statistics of the steps and the host's timing ledger (the render thread's cost counters
// are in gl_render_thread.h). Emulation thread; the readers do not borrow the context.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct GlDynresStats {
    int level, ceiling, pending; // filled at read time
    u64 steps, deferred, refused; // deferred: a render pass was active
    int last_from, last_to;
    double last_ms;  // the last step's total
    double prep_ms;  // its drain
    double seed_ms;  // down-pick, carry-out, allocation and reseed
    double rects_ms; // carry-back
    double wide_ms;  // native-wide surfaces
    int rects;       // rectangles carried at full detail
    u64 hr_reallocs, wide_reallocs;
};

// Wanted or not; before the context exists only stored. Ready: the ceiling (0 when dynamic
// resolution cannot run: 1x, high-resolution windows, dual raster, resources failed).
int gl_renderer_set_dynamic_resolution(int on);
// 0 when not ready or not wanted; else the ceiling (1 or less: off).
int gl_renderer_dynamic_resolution_ceiling(void);
void gl_renderer_dynres_stats(GlDynresStats* out);
// Steps the internal scale (clamped to 1..ceiling) now, or records the step for the render
// thread: 1 when it happened or was recorded, 0 refused or deferred.
int gl_renderer_step_internal_scale_now(int level);
// The same step applied after the next present (recorded at once while the render thread
// records): 1 taken, 0 without dynamic resolution.
int gl_renderer_request_internal_scale(int level);
// The host ledger while dynamic resolution is on (performance-counter ticks): interpolation
// idle, render-pass, present work (without the swap) and swap time, presents, swaps.
void gl_renderer_host_ledger(u64 out[6]);
