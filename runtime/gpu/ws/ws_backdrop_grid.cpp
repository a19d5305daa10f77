// The sprite-backdrop grid: per frame, which cells of a coarse grid (8-pixel columns over
// the wide picture, at most 32 rows) the textured rectangles cover, and the verdict whether
// they form a backdrop that fills the 4:3 picture but leaves the side margins empty, in
// which case the 4:3 decision presents the frame at 4:3. Callers: GP0 execution (marking,
// evaluation) and ws_engage.cpp (the verdict).
#include <cstring>

#include "runtime/gpu/ws/gpu_ws.h"

// Collects one frame's rectangles into the single record ws_bdx and turns them into a verdict.
// ws_bdx_begin lays out an empty grid, ws_bdx_rect marks cells in it, and ws_bdx_evaluate measures
// it and closes the collection, after which rectangles are ignored until the next begin. Findings
// outlive their frame: ws_bdx_backdrop_present says yes only after two of them at most 6 frames
// apart.
WsBdx ws_bdx;

namespace {

// ceil(a / b) for b > 0 and any sign of a.
s32 ceil_div(s32 a, s32 b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

void store_summary(WsBdx& g)
{
    g.v_frame = g.frame;
    g.v_count = g.count;
    g.v_min_x = g.min_x;
    g.v_max_x = g.max_x;
    g.v_margin = g.margin;
}

} // namespace

void ws_bdx_begin(s32 frame, s32 width, s32 height, s32 margin)
{
    WsBdx& g = ws_bdx;
    if (g.active && g.collecting)
        ws_bdx_evaluate();
    // A frame number that went backwards drops the old verdict: the negative distance to
    // last_frame would otherwise pass the under-7 test and make the first new finding stable.
    if (frame < g.v_frame || frame < g.last_frame) {
        g.v_frame = g.v_count = g.v_min_x = g.v_max_x = g.v_margin = 0;
        g.covered = g.margin_gap = g.coverage = g.left = g.right = 0;
        g.seen = g.stable = g.last_frame = g.stable_frame = 0;
    }
    height = height > 0 ? height : 240;
    g.frame = frame;
    g.active = 1;
    g.collecting = 1;
    g.width = width;
    g.height = height;
    g.margin = margin;
    g.x0 = width + 2 * margin > 8192 ? (width - 8192) / 2 : -margin;
    s32 columns = (width + 2 * margin + 7) / 8;
    g.columns = columns > 1024 ? 1024 : columns < 0 ? 0 : columns;
    // Rounded up so that the rows fit the 32 bits of a column mask: height 240 gives 30 rows of 8
    // pixels.
    g.row_height = (height + 31) / 32;
    g.rows = ceil_div(height, g.row_height);
    g.min_x = 0x7FFFFFFF;
    g.max_x = s32(0x80000000u);
    g.count = 0;
    std::memset(g.masks, 0, sizeof g.masks);
}

void ws_bdx_rect(int x0, int y0, int x1, int y1)
{
    WsBdx& g = ws_bdx;
    if (y0 >= y1 || x0 >= x1 || !g.active || !g.collecting)
        return;
    g.count++;
    g.min_x = x0 < g.min_x ? x0 : g.min_x;
    g.max_x = x1 > g.max_x ? x1 : g.max_x;
    // A cell is marked when its centre lies in the half-open rectangle. With g.x0 = -53, a
    // rectangle from 0 to 16 gives c0 = ceil(49 / 8) = 7 and c1 = ceil(65 / 8) = 9: columns 7 and
    // 8, centred at 7 and 15.
    s32 c0 = ceil_div(x0 - g.x0 - 4, 8), c1 = ceil_div(x1 - g.x0 - 4, 8);
    c0 = c0 < 0 ? 0 : c0;
    c1 = c1 > g.columns ? g.columns : c1;
    const s32 half = g.row_height / 2;
    s32 r0 = ceil_div(y0 - half, g.row_height), r1 = ceil_div(y1 - half, g.row_height);
    r0 = r0 < 0 ? 0 : r0;
    r1 = r1 > g.rows ? g.rows : r1;
    if (c0 >= c1 || r0 >= r1)
        return;
    // A 32-bit shift by 32 is undefined, so a full-height span takes the constant.
    const u32 bits = (r1 - r0 >= 32 ? 0xFFFFFFFFu : ((1u << (r1 - r0)) - 1)) << r0;
    for (s32 c = c0; c < c1; c++)
        g.masks[c] |= bits;
}

void ws_bdx_evaluate(void)
{
    WsBdx& g = ws_bdx;
    g.collecting = 0; // both callers end the collection with the verdict
    if (!g.active || g.count == 0 || g.margin < 1 || g.width < 1 || g.height < 1)
        return;
    // Columns whose centres lie in the 4:3 picture: width 320 and margin 53 give v0 = 7 and v1 =
    // 47, 40 columns.
    s32 v0 = ceil_div(-g.x0 - 4, 8), v1 = ceil_div(g.width - g.x0 - 4, 8);
    v0 = v0 < 0 ? 0 : v0;
    v1 = v1 > g.columns ? g.columns : v1;
    const s32 visible = v1 > v0 ? v1 - v0 : 0;
    const u32 row_mask = g.rows >= 32 ? 0xFFFFFFFFu : (1u << g.rows) - 1;
    u64 covered_cells = 0;
    s32 row_count[32] = {};
    for (s32 c = v0; c < v1; c++) {
        const u32 m = g.masks[c] & row_mask;
        covered_cells += __builtin_popcount(m);
        for (s32 r = 0; r < 32; r++)
            row_count[r] += m >> r & 1;
    }
    const u64 total = u64(g.rows) * u64(visible);
    g.evaluations++;
    store_summary(g);
    if (total == 0) {
        g.covered = g.margin_gap = g.coverage = g.left = g.right = 0;
        return;
    }
    g.coverage = s32(100 * covered_cells / total);
    g.covered = 100 * covered_cells >= 90 * total;
    if (!g.covered) {
        g.margin_gap = g.left = g.right = 0;
        return;
    }
    u32 full_rows = 0;
    // The margins are judged only on rows that are at least 90% covered inside the picture, 36 of
    // 40 columns.
    for (s32 r = 0; r < 32 && r < g.rows; r++)
        if (100 * s64(row_count[r]) >= 90 * s64(visible))
            full_rows |= 1u << r;
    const s32 n = __builtin_popcount(full_rows);
    s64 left_cov = 0, left_tot = 0, right_cov = 0, right_tot = 0;
    for (s32 c = 0; c < v0; c++) {
        left_cov += __builtin_popcount(g.masks[c] & full_rows);
        left_tot += n;
    }
    for (s32 c = v1; c < g.columns; c++) {
        right_cov += __builtin_popcount(g.masks[c] & full_rows);
        right_tot += n;
    }
    // A margin of 4 pixels or less has no column left of the picture, and an empty side counts as
    // fully covered.
    g.left = left_tot ? s32(100 * left_cov / left_tot) : 100;
    g.right = right_tot ? s32(100 * right_cov / right_tot) : 100;
    bool not_reaching = true;
    // An uncapped grid starts at -margin and its rounded-up columns reach the right edge, which
    // makes this false; it can stay true only when the grid was cut to 1024 columns.
    if (g.x0 <= -g.margin || g.min_x <= -g.margin)
        not_reaching = g.max_x < g.width + g.margin && g.x0 + 8 * g.columns < g.width + g.margin;
    g.covered = 1;
    if (left_cov < left_tot || right_cov < right_tot) {
        g.margin_gap = 1;
    } else {
        g.margin_gap = not_reaching;
        if (!not_reaching)
            return;
    }
    g.findings++;
    if (g.seen && g.frame - g.last_frame < 7) {
        g.stable = 1;
        g.stable_frame = g.frame;
    }
    g.last_frame = g.frame;
    g.seen = 1;
}

int ws_bdx_backdrop_present(s32 frame)
{
    const WsBdx& g = ws_bdx;
    // A lone later finding moves last_frame but not stable_frame, so the answer is no until a
    // second one follows closely. Findings at 100 and 104 hold through frame 110.
    return g.stable && g.stable_frame == g.last_frame && frame - g.last_frame >= 0 && frame - g.last_frame <= 6;
}
