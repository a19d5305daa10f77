// Stand-in for the OpenGL renderer's dynamic resolution until it is built: unavailable. The
// OpenGL dynamic resolution deletes this file.
#include "render/gl/gl_dynres.h"

int gl_renderer_dynamic_resolution_ceiling(void) { return 0; }
void gl_renderer_dynres_stats(GlDynresStats* out) { *out = GlDynresStats {}; }
int gl_renderer_step_internal_scale_now(int level) { return 0; }
void gl_renderer_host_ledger(u64 out[6])
{
    for (int i = 0; i < 6; i++)
        out[i] = 0;
}
