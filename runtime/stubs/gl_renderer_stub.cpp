// Stand-in for the OpenGL renderer until it is built: not available, so the front end uses
// software and no OpenGL hook runs. The OpenGL renderer deletes this file.
#include "render/gl/gl_renderer.h"

const GpuBackend* gl_backend_get(void) { return nullptr; }
int gl_renderer_select_texture_bank(u32) { return 0; }
int gl_renderer_texture_banks_supported(void) { return 0; }
int gl_renderer_pgxp_render_wanted(void) { return 0; }
void prepare_triangle_gl_sources(int, int, int, const s32*, const s32*) {}
