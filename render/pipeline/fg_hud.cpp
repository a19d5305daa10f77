// Screen-space matching of 2D primitives (the HUD, menus, sprites) between two frames: each
// 2D primitive of one frame is looked for among the next few 2D primitives of the other, in
// drawing order, and moved toward its match when the jump is small. Callers: the replay of
// generated frames (fg_hud_lerp) and the depth reprojection passes (fg_hud_match).
#include "render/pipeline/fg_internal.h"

#include <cstring>

namespace {

constexpr int kCandidates = 8;    // 2D primitives of the other frame tried per primitive
constexpr float kSmallBox = 48;   // largest moving element the reprojection keeps apart

bool is_2d(const FgPrim& p) { return !p.source_id[0] && !p.source_id[1] && !p.source_id[2]; }

bool same(float a, float b) { return a == b || (a != a && b != b); }

} // namespace

void fg_hud_lerp(const FgPrimList* a, const FgPrimList* b, double t, float* px, float* py, float limit)
{
    if (!(t > 0 && t < 1) || !a || !b || !a->count || !px || !py)
        return;
    uint32_t j = 0;
    for (uint32_t i = 0; i < a->count; i++) {
        const FgPrim& pa = a->items[i];
        if (!is_2d(pa))
            continue;
        int candidates = 0;
        for (uint32_t k = j; k < b->count && candidates < kCandidates; k++) {
            const FgPrim& pb = b->items[k];
            if (!is_2d(pb))
                continue;
            candidates++;
            if (pb.hash != pa.hash || pb.view_key != pa.view_key)
                continue;
            j = k + 1;
            bool near = true, moved = false;
            for (int v = 0; v < 3; v++) {
                double ex = (double)pb.sx[v] - pa.sx[v], ey = (double)pb.sy[v] - pa.sy[v];
                near &= std::fabs(ex) <= limit && std::fabs(ey) <= limit;
                moved |= ex != 0 || ey != 0;
            }
            if (near && moved)
                for (int v = 0; v < 3; v++) {
                    px[i * 3 + v] = (float)(pa.sx[v] + ((double)pb.sx[v] - pa.sx[v]) * t);
                    py[i * 3 + v] = (float)(pa.sy[v] + ((double)pb.sy[v] - pa.sy[v]) * t);
                }
            break;
        }
    }
}

void fg_hud_match(const FgPrimList* a, const FgPrimList* b, float limit, uint8_t* moved)
{
    if (!a || !moved)
        return;
    std::memset(moved, 0, a->count);
    if (!b || !a->count)
        return;
    uint32_t nv = a->count * 3;
    float* px = (float*)fg_alloc((size_t)nv * 2 * sizeof(float));
    if (!px)
        return;
    float* py = px + nv;
    for (uint32_t i = 0; i < a->count; i++)
        for (int v = 0; v < 3; v++) {
            px[i * 3 + v] = a->items[i].sx[v];
            py[i * 3 + v] = a->items[i].sy[v];
        }
    fg_hud_lerp(a, b, 0.5, px, py, limit);
    for (uint32_t i = 0; i < a->count; i++) {
        const FgPrim& p = a->items[i];
        float x0 = std::fmin(std::fmin(p.sx[0], p.sx[1]), p.sx[2]), x1 = std::fmax(std::fmax(p.sx[0], p.sx[1]), p.sx[2]);
        float y0 = std::fmin(std::fmin(p.sy[0], p.sy[1]), p.sy[2]), y1 = std::fmax(std::fmax(p.sy[0], p.sy[1]), p.sy[2]);
        if (!(x1 - x0 <= kSmallBox && y1 - y0 <= kSmallBox))
            continue;
        for (int v = 0; v < 3; v++)
            if (!same(px[i * 3 + v], p.sx[v]) || !same(py[i * 3 + v], p.sy[v]))
                moved[i] = 1;
    }
    fg_free(px);
}
