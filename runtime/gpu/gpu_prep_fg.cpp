// What the OpenGL renderer learns of each triangle before it is drawn, beyond its precise
// vertices: whether native-wide projection recovered it, and, while frame generation is on,
// the camera-space source the GTE recorded for each vertex word (one candidate chosen per
// vertex). Called by the precise-triangle preparation (gpu_prep.cpp); keeps the GTE's source
// recording switched exactly with frame generation.
#include "render/gl/gl_frame_gen.h"
#include "render/gl/gl_renderer.h"
#include "runtime/gpu/gpu_bounds.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gte/gte_precision.h"

namespace {

bool wide_recovered(const s32 x[3], const s32 y[3])
{
    if (!s_native_wide_projection_correction || ws_mode != 2 || gpu_ws_present_native_43())
        return false;
    const GpuBounds b = gpu_vertex_bounds(x, y, 3);
    return b.x1 - b.x0 > 1023 || b.y1 - b.y0 >= 512;
}

// A word with two sources takes the one a single-source neighbour shares a site with (the
// neighbours in vertex order), else the one nearer in view depth to the first such
// neighbour (the first on a tie); with no single-source neighbour nothing is known.
const FgSource* choose(int k, const FgSource cand[3][2], const int n[3])
{
    if (n[k] == 1)
        return &cand[k][0];
    if (n[k] != 2)
        return nullptr;
    const FgSource* first = nullptr;
    for (int j = 0; j < 3; j++) {
        if (j == k || n[j] != 1)
            continue;
        const FgSource& nb = cand[j][0];
        first = first ? first : &nb;
        for (int c = 0; c < 2; c++)
            if (cand[k][c].site == nb.site)
                return &cand[k][c];
    }
    if (!first)
        return nullptr;
    const s64 d0 = s64(cand[k][0].z) - first->z, d1 = s64(cand[k][1].z) - first->z;
    return (d1 < 0 ? -d1 : d1) < (d0 < 0 ? -d0 : d0) ? &cand[k][1] : &cand[k][0];
}

} // namespace

void prepare_triangle_gl_sources(int i0, int i1, int i2, const s32* xs, const s32* ys)
{
    const u32 words[3] = {gp0_cmd_buf[i0], gp0_cmd_buf[i1], gp0_cmd_buf[i2]};
    s32 x[3], y[3];
    for (int k = 0; k < 3; k++)
        parse_vertex(words[k], &x[k], &y[k]);
    gl_renderer_note_wide_triangle_recovery(wide_recovered(x, y) ? 1 : 0);
    const int fg = gl_renderer_frame_generation();
    if (fg != gte_fg_source_enabled())
        gte_fg_source_set(fg);
    if (!gte_fg_source_enabled())
        return;
    FgSource cand[3][2] = {};
    int n[3];
    for (int k = 0; k < 3; k++)
        n[k] = gte_fg_source_lookup(words[k], cand[k]);
    u32 ids[3] = {};
    s32 pos[9] = {}, proj[3] = {};
    for (int k = 0; k < 3; k++) {
        if (const FgSource* s = choose(k, cand, n)) {
            ids[k] = s->hash;
            pos[3 * k] = s->x, pos[3 * k + 1] = s->y, pos[3 * k + 2] = s->z;
            proj[k] = s->h;
        }
    }
    gl_renderer_fg_source(ids, pos, proj, xs, ys);
}
