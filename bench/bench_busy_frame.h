// The recorded frame of a busy game the GPU renderers' benchmarks draw: 3,000 small textured
// triangles and 300 sprites over a 320 x 240 picture from a 4-bit page at x 320, every tenth
// one semi-transparent, every fourth of those subtractive (mode 2); the primitives stay off
// the page, so no pack is needed. Also untextured triangles for the per-primitive costs.
#pragma once

#include "runtime/gpu/gpu_backend.h"

namespace bench_frame {

inline const u16 k_page4 = 5; // 4-bit page at x 320
inline const u16 k_clut_x = 0, k_clut_y = 480;

enum PrimKind { UNTEXTURED, TEXTURED, SPRITE };

inline void prim_at(const GpuBackend& b, int kind, int i)
{
    const int x = (i * 53) % 280, y = (i * 29) % 220;
    if (kind == UNTEXTURED)
        b.draw_gouraud_triangle(x, y, 0x001F, x + 12, y + 3, 0x03E0, x + 2, y + 12, 0x7C00);
    else if (kind == TEXTURED)
        b.draw_textured_triangle(x, y, 0, 0, x + 12, y + 3, 12, 0, x + 2, y + 12, 0, 12, k_clut_x, k_clut_y, k_page4);
    else
        b.draw_textured_rect(x, y, 16, 16, 16, 16, k_clut_x, k_clut_y, k_page4);
}

constexpr int k_frame_prims = 3300;

// Primitive t of the frame: its semi-transparency (on, mode) and kind.
struct FramePrim {
    bool semi;
    int mode;
    int kind;
};

constexpr FramePrim frame_prim(int t)
{
    const bool semi = t % 10 == 0;
    return {semi, semi && t % 40 == 0 ? 2 : 1, t < 3000 ? TEXTURED : SPRITE};
}

// What the frame asks of a renderer's batching, counted from frame_prim: its semi-transparent
// and subtractive (mode 2) primitives, and its blending changes (a primitive's blending
// differing from the one before it; the frame starts and ends opaque).
struct FrameCensus {
    int semi, mode2, changes;
};

constexpr FrameCensus frame_census()
{
    FrameCensus c{0, 0, 0};
    int blend = -1; // -1 opaque, else the mode
    for (int t = 0; t <= k_frame_prims; t++) {
        const FramePrim p = t < k_frame_prims ? frame_prim(t) : FramePrim{false, 0, 0};
        const int now = p.semi ? p.mode : -1;
        c.semi += p.semi;
        c.mode2 += p.semi && p.mode == 2;
        c.changes += now != blend;
        blend = now;
    }
    return c;
}

// The semi-transparent primitives and the blending changes of one frame.
enum { k_semi_prims = 330, k_state_changes = 660 };
static_assert(frame_census().semi == k_semi_prims && frame_census().changes == k_state_changes);

inline void draw_frame(const GpuBackend& b)
{
    for (int t = 0; t < k_frame_prims; t++) {
        const FramePrim p = frame_prim(t);
        b.set_semi_transparency(p.semi, p.mode);
        prim_at(b, p.kind, t);
    }
    b.set_semi_transparency(0, 0);
}

} // namespace bench_frame
