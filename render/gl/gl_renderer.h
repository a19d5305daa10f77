// The OpenGL renderer, as the GPU core and its front end reach it. Not built yet:
// runtime/stubs/gl_renderer_stub.cpp stands in with no OpenGL renderer, so the front end
// uses the software renderer.
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/gpu/gpu_backend.h"

// The renderer's table, or null when it is not available.
const GpuBackend* gl_backend_get(void);
int gl_renderer_select_texture_bank(u32 bank); // 1 when selected
int gl_renderer_texture_banks_supported(void);
int gl_renderer_pgxp_render_wanted(void);
// Wide-triangle recovery note and frame-generation sources of the next triangle.
void prepare_triangle_gl_sources(int i0, int i1, int i2, const s32* xs, const s32* ys);
