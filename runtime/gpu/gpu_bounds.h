// Bounding box of a primitive's screen vertices, shared by the GPU front end's culling and the
// renderers' dirty tracking so both see the same extent.
#pragma once

#include <cstdint>

struct GpuBounds {
    int32_t x0, y0, x1, y1;
};

inline GpuBounds gpu_vertex_bounds(const int32_t* xs, const int32_t* ys, int count)
{
    GpuBounds b{xs[0], ys[0], xs[0], ys[0]};
    for (int k = 1; k < count; k++) {
        b.x0 = xs[k] < b.x0 ? xs[k] : b.x0;
        b.x1 = xs[k] > b.x1 ? xs[k] : b.x1;
        b.y0 = ys[k] < b.y0 ? ys[k] : b.y0;
        b.y1 = ys[k] > b.y1 ? ys[k] : b.y1;
    }
    return b;
}
