// The OpenGL drawing code (primitive batches, draw state, texture banks, precise depth) as
// the GPU core and the rest of the renderer reach it. Not built yet:
// runtime/stubs/gl_draw_stub.cpp stands in with empty batches, no texture banks and no
// per-vertex depth.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

int gl_renderer_select_texture_bank(u32 bank); // 1 when selected
int gl_renderer_texture_banks_supported(void);
int gl_renderer_pgxp_render_wanted(void);
// Wide-triangle recovery note and frame-generation sources of the next triangle.
void prepare_triangle_gl_sources(int i0, int i1, int i2, const s32* xs, const s32* ys);
// Draw and empty the pending untextured and textured batches.
void flush_flat_batch_impl(void);
void flush_tex_batch_impl(void);
// The name of the textured batching policy, for the ready line.
const char* gl_batch_policy_name(void);
