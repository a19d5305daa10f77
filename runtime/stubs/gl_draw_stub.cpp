// Stand-in for the OpenGL drawing code until it is built: nothing is ever batched, no mod
// texture bank exists and no per-vertex depth is wanted. The drawing code deletes this file.
#include "render/gl/gl_draw.h"

int gl_renderer_select_texture_bank(u32) { return 0; }
int gl_renderer_texture_banks_supported(void) { return 0; }
int gl_renderer_pgxp_render_wanted(void) { return 0; }
void prepare_triangle_gl_sources(int, int, int, const s32*, const s32*) {}
void flush_flat_batch_impl(void) {}
void flush_tex_batch_impl(void) {}
const char* gl_batch_policy_name(void) { return "HLE"; }
