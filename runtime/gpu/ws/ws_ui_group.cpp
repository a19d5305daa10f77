// Grouping of the prepass's HUD items: items that touch, share a style key within 24 pixels,
// or follow each other closely form one group, anchored by the thirds rule (or at its centre
// when anchored in place). Called once per list by the prepass; pure computation over a
// fixed parent array.
#include <algorithm>

#include "runtime/gpu/ws/ws_hud.h"

namespace {

s32 s_parent[WS_PREPASS_ITEMS];
s32 s_lo[WS_PREPASS_ITEMS], s_hi[WS_PREPASS_ITEMS];

s32 find_root(s32 i)
{
    while (s_parent[i] != i)
        i = s_parent[i] = s_parent[s_parent[i]];
    return i;
}

// The smaller index stays the root, so a group's index is its first item.
void join(s32 a, s32 b)
{
    a = find_root(a), b = find_root(b);
    if (a != b)
        s_parent[std::max(a, b)] = std::min(a, b);
}

s32 gap(s32 a0, s32 a1, s32 b0, s32 b1)
{
    const s32 g = std::max(a0, b0) - std::min(a1, b1);
    return g > 0 ? g : 0;
}

s32 thirds(s32 d, s32 width) { return d < 2 * width ? 0 : d > 4 * width ? width : width / 2; }

} // namespace

s32 ws_ui_anchor_for_bounds(s32 x, s32 w, s32 width) { return thirds(6 * x + 3 * w, width); }

void ws_ui_group_assign(WsUiGroupItem* items, int count, s32 width, int dense, int in_place)
{
    if (count <= 0 || !items || width < 1)
        return;
    if (dense) {
        for (int j = 0; j < count; j++)
            items[j].anchor_x = width / 2, items[j].root = j;
        return;
    }
    if (count > WS_PREPASS_ITEMS) { // no room for the parents: every item on its own
        for (int j = 0; j < count; j++) {
            const WsUiGroupItem& it = items[j];
            items[j].anchor_x = in_place ? it.x + it.w / 2 : ws_ui_anchor_for_bounds(it.x, it.w, width);
            items[j].root = j;
        }
        return;
    }
    for (int j = 0; j < count; j++)
        s_parent[j] = j;
    for (int j = 0; j < count; j++)
        for (int l = j + 1; l < count; l++) {
            const WsUiGroupItem &a = items[j], &b = items[l];
            const s32 gx = gap(a.x, a.x + a.w, b.x, b.x + b.w), gy = gap(a.y, a.y + a.h, b.y, b.y + b.h);
            const int overlap_x = a.x < b.x + b.w && b.x < a.x + a.w;
            if ((overlap_x && gy <= 4) || (a.key == b.key && gx <= 24) || (l == j + 1 && gx <= 24 && gy <= 4))
                join(j, l);
        }
    for (int j = 0; j < count; j++) {
        const s32 r = find_root(j);
        if (r == j)
            s_lo[r] = items[j].x, s_hi[r] = items[j].x + items[j].w;
    }
    for (int j = 0; j < count; j++) {
        const s32 r = find_root(j);
        s_lo[r] = std::min(s_lo[r], items[j].x);
        s_hi[r] = std::max(s_hi[r], items[j].x + items[j].w);
    }
    for (int j = 0; j < count; j++) {
        const s32 r = find_root(j), lo = s_lo[r], hi = s_hi[r];
        items[j].anchor_x = in_place ? lo + (hi - lo) / 2 : thirds(3 * (lo + hi), width);
        items[j].root = r;
    }
}
