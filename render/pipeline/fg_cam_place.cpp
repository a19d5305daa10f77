// Vertex placement for a generated frame: moves every marked vertex of the source frame to
// phase t (camera vertices through the view's interpolated pose, object vertices along their
// own motion, neighbour vertices along the edge they lie on or like their primitives), welds
// shared vertices so no cracks open, freezes small views when asked and measures the strips
// the moved picture leaves uncovered. Callers: the real-frame plan's clamp test and the replay
// of generated frames. Every array here lives for one call.
#include "render/pipeline/fg_internal.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr double kSeamReach = 0.75;  // farthest a neighbour vertex may lie from an edge, pixels
constexpr int kCellMin = -64, kCellMax = 128;
constexpr uint32_t kEdgeCellLimit = 4096;
constexpr uint32_t kRecentGroups = 4096;

bool moves(uint8_t kind) { return kind == FG_MARK_CAMERA || kind == FG_MARK_OBJECT; }

uint32_t float_bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

int cell_of(double v)
{
    double c = std::floor(v / 16);
    return c < kCellMin ? kCellMin : c > kCellMax ? kCellMax : (int)c;
}

// A screen position quantised to 1/16 pixel, for finding shared vertices.
bool quant_key(float x, float y, int32_t* kx, int32_t* ky)
{
    double qx = 16.0 * x, qy = 16.0 * y;
    if (!(std::fabs(qx) < 2e9) || !(std::fabs(qy) < 2e9))
        return false;
    *kx = fg_round_key(qx);
    *ky = fg_round_key(qy);
    return true;
}

uint32_t table_size(uint64_t at_least)
{
    uint64_t n = 64;
    while (n < at_least)
        n <<= 1;
    return (uint32_t)n;
}

// Sums of displacements per quantised position: an open-addressing table of group indices.
struct Group {
    int32_t kx, ky;
    double sx, sy;
    uint32_t n;
};

struct KeyTable {
    int32_t* slot;
    uint32_t mask;
    Group* groups;
    uint32_t used;
};

// Finds the group of (kx, ky), adding it when absent (the table never fills: it holds at
// least twice the keys it is given).
Group* table_get(KeyTable* t, int32_t kx, int32_t ky, bool add)
{
    uint32_t h = ((uint32_t)ky * 0x127409fu) ^ ((uint32_t)kx * 0x466f45du);
    for (uint32_t i = h & t->mask;; i = (i + 1) & t->mask) {
        int32_t g = t->slot[i];
        if (g < 0) {
            if (!add)
                return nullptr;
            t->slot[i] = (int32_t)t->used;
            t->groups[t->used] = {kx, ky, 0, 0, 0};
            return &t->groups[t->used++];
        }
        if (t->groups[g].kx == kx && t->groups[g].ky == ky)
            return &t->groups[g];
    }
}

size_t table_bytes(uint32_t size, uint32_t groups) { return (size_t)size * sizeof(int32_t) + (size_t)groups * sizeof(Group); }

// One allocation holding the slot array, the groups and `extra` bytes after them; null when it
// fails.
void* table_open(KeyTable* t, uint32_t size, uint32_t groups, size_t extra = 0)
{
    void* mem = fg_alloc(table_bytes(size, groups) + extra);
    if (!mem)
        return nullptr;
    t->slot = (int32_t*)mem;
    std::memset(t->slot, 0xFF, (size_t)size * sizeof(int32_t));
    t->groups = (Group*)(t->slot + size);
    t->mask = size - 1;
    t->used = 0;
    return mem;
}

// One call's work. The passes read the recorded screen positions from px and py, which hold
// them until the displacements are added at the end.
struct Placement {
    const FgPrimList* src;
    const FgVertexMark* marks;
    uint32_t nv;      // vertices: three per primitive
    uint32_t views;   // views of the fit that exist
    const float* px;
    const float* py;
    double* dx;
    double* dy;
    uint8_t* resolved;  // neighbour vertices given a displacement by the seam pass
    uint32_t guessed;
};

float vx(const Placement& pl, uint32_t v) { return pl.px[v]; }
float vy(const Placement& pl, uint32_t v) { return pl.py[v]; }
bool valid_view(const Placement& pl, int8_t view) { return view >= 0 && (uint32_t)view < pl.views; }

// Neighbour vertices lying on an edge of moved geometry take the edge's displacement there.
void seam_pass(Placement& pl, uint32_t n3)
{
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (uint32_t v = 0; v < pl.nv; v++) {
        double p[2] = {vx(pl, v), vy(pl, v)};
        for (int a = 0; a < 2; a++)
            if (std::isfinite(p[a])) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
    }
    if (!(lo[0] <= hi[0]) || !(lo[1] <= hi[1]))
        return;
    int gx0 = cell_of(lo[0] - kSeamReach), gx1 = cell_of(hi[0] + kSeamReach);
    int gy0 = cell_of(lo[1] - kSeamReach), gy1 = cell_of(hi[1] + kSeamReach);
    uint32_t gw = (uint32_t)(gx1 - gx0 + 1), cells = gw * (uint32_t)(gy1 - gy0 + 1);
    size_t bytes = (size_t)cells * sizeof(int32_t) + (size_t)n3 * (sizeof(int32_t) * 2 + sizeof(double));
    char* mem = (char*)fg_alloc(bytes);
    if (!mem)
        return;
    double* best = (double*)mem;
    int32_t* head = (int32_t*)(best + n3);
    int32_t* next = head + cells;
    int32_t* vert = next + n3;
    std::memset(head, 0xFF, (size_t)cells * sizeof(int32_t));
    uint32_t k3 = 0;
    for (uint32_t v = 0; v < pl.nv; v++) {
        if (pl.marks[v].kind != FG_MARK_NEIGHBOUR || !std::isfinite(vx(pl, v)) || !std::isfinite(vy(pl, v)))
            continue;
        uint32_t c = (uint32_t)(cell_of(vy(pl, v)) - gy0) * gw + (uint32_t)(cell_of(vx(pl, v)) - gx0);
        best[k3] = kSeamReach;
        vert[k3] = (int32_t)v;
        next[k3] = head[c];
        head[c] = (int32_t)k3;
        k3++;
    }
    for (uint32_t i = 0; i < pl.src->count; i++)
        for (uint32_t k = 0; k < 3; k++) {
            uint32_t a = i * 3 + k, b = i * 3 + (k + 1) % 3;
            if (!moves(pl.marks[a].kind) || !moves(pl.marks[b].kind))
                continue;
            double ax = vx(pl, a), ay = vy(pl, a), bx = vx(pl, b), by = vy(pl, b), ex = bx - ax, ey = by - ay;
            double len2 = ex * ex + ey * ey;
            if (!(len2 >= 1) || !std::isfinite(len2))
                continue;
            // The reach widens the edge's box, so a vertex just across a cell line is found too.
            // (The box comes from both ends as recorded: a + (b - a) can round far from b.)
            int cx0 = cell_of(std::min(ax, bx) - kSeamReach), cx1 = cell_of(std::max(ax, bx) + kSeamReach);
            int cy0 = cell_of(std::min(ay, by) - kSeamReach), cy1 = cell_of(std::max(ay, by) + kSeamReach);
            if ((uint64_t)(cx1 - cx0 + 1) * (uint64_t)(cy1 - cy0 + 1) > kEdgeCellLimit)
                continue;
            for (int cy = cy0; cy <= cy1; cy++)
                for (int cx = cx0; cx <= cx1; cx++)
                    for (int32_t j = head[(uint32_t)(cy - gy0) * gw + (uint32_t)(cx - gx0)]; j >= 0; j = next[j]) {
                        uint32_t v = (uint32_t)vert[j];
                        double wx = vx(pl, v) - ax, wy = vy(pl, v) - ay;
                        double u = (wx * ex + wy * ey) / len2;
                        if (!(u > 0 && u < 1))
                            continue;
                        double ox = wx - u * ex, oy = wy - u * ey;
                        double dist = std::sqrt(ox * ox + oy * oy);
                        if (!(dist < best[j]))
                            continue;
                        best[j] = dist;
                        pl.dx[v] = pl.dx[a] + (pl.dx[b] - pl.dx[a]) * u;
                        pl.dy[v] = pl.dy[a] + (pl.dy[b] - pl.dy[a]) * u;
                        pl.resolved[v] = 1;
                    }
        }
    fg_free(mem);
}

// Neighbour vertices the seam pass left take the mean displacement of the moved vertices of
// the primitives that share their position.
void average_pass(Placement& pl, uint32_t n3)
{
    KeyTable tab;
    void* mem = table_open(&tab, table_size(2 * (uint64_t)n3), n3);
    if (!mem)
        return;
    auto open = [&](uint32_t v) { return pl.marks[v].kind == FG_MARK_NEIGHBOUR && !pl.resolved[v]; };
    for (uint32_t i = 0; i < pl.src->count; i++) {
        uint32_t v0 = i * 3;
        if (!open(v0) && !open(v0 + 1) && !open(v0 + 2))
            continue;
        double mx = 0, my = 0;
        int known = 0;
        for (uint32_t v = v0; v < v0 + 3; v++)
            if (moves(pl.marks[v].kind) && !std::isnan(pl.dx[v]) && !std::isnan(pl.dy[v])) {
                mx += pl.dx[v];
                my += pl.dy[v];
                known++;
            }
        if (!known)
            continue;
        mx /= known;
        my /= known;
        double spread = 0;
        for (uint32_t v = v0; v < v0 + 3; v++)
            if (moves(pl.marks[v].kind) && !std::isnan(pl.dx[v]) && !std::isnan(pl.dy[v]))
                spread = std::max(spread, (pl.dx[v] - mx) * (pl.dx[v] - mx) + (pl.dy[v] - my) * (pl.dy[v] - my));
        for (uint32_t v = v0; v < v0 + 3; v++) {
            int32_t kx, ky;
            if (!open(v) || !quant_key(vx(pl, v), vy(pl, v), &kx, &ky))
                continue;
            Group* g = table_get(&tab, kx, ky, true);
            g->sx += mx;
            g->sy += my;
            g->n++;
            if (spread > 1)
                pl.guessed++;
        }
    }
    for (uint32_t v = 0; v < pl.nv; v++) {
        int32_t kx, ky;
        if (!open(v) || !quant_key(vx(pl, v), vy(pl, v), &kx, &ky))
            continue;
        if (Group* g = table_get(&tab, kx, ky, false)) {
            pl.dx[v] = g->sx / g->n;
            pl.dy[v] = g->sy / g->n;
        }
    }
    fg_free(mem);
}

// Every marked vertex takes the mean displacement of the marked vertices of its view at the
// same position, so vertices shared by primitives move together.
void weld_pass(Placement& pl)
{
    KeyTable tab;
    uint32_t size = table_size(6 * (uint64_t)pl.src->count);
    void* mem = table_open(&tab, size, pl.nv, (pl.nv + kRecentGroups) * sizeof(int32_t));
    if (!mem)
        return;
    int32_t* gid = (int32_t*)((char*)mem + table_bytes(size, pl.nv));
    // Neighbouring primitives share vertices: most of all a vertex repeats one of the previous
    // primitive's (the same recorded position in the same view), checked first; then a small
    // memory of recent groups in front of the table spares most of its (cache-missing) probes.
    int32_t* recent = gid + pl.nv;
    std::memset(recent, 0xFF, kRecentGroups * sizeof(int32_t));
    struct Seen {
        uint32_t x, y;
        int8_t view;
        int32_t group;
    } prev[3] = {{0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}}, cur[3];
    for (uint32_t v = 0; v < pl.nv; v++) {
        gid[v] = -1;
        if (v % 3 == 0 && v)
            std::memcpy(prev, cur, sizeof prev);
        Seen& here = cur[v % 3];
        here.group = -1;
        if (!pl.marks[v].kind)
            continue;
        const Seen at = {float_bits(vx(pl, v)), float_bits(vy(pl, v)), pl.marks[v].view, -1};
        int32_t found = -1;
        for (const Seen& e : prev)
            if (e.group >= 0 && e.x == at.x && e.y == at.y && e.view == at.view)
                found = e.group;
        Group* g;
        if (found >= 0) {
            g = &tab.groups[found];
        } else {
            int32_t kx, ky;
            if (!quant_key(vx(pl, v), vy(pl, v), &kx, &ky))
                continue;
            kx = (int32_t)((uint32_t)kx ^ ((uint32_t)(uint8_t)at.view << 24));
            uint32_t r = ((uint32_t)kx * 0x9E3779B1u ^ (uint32_t)ky * 0x85EBCA77u) >> 20 & (kRecentGroups - 1);
            g = recent[r] >= 0 ? &tab.groups[recent[r]] : nullptr;
            if (!g || g->kx != kx || g->ky != ky) {
                g = table_get(&tab, kx, ky, true);
                recent[r] = (int32_t)(g - tab.groups);
            }
        }
        gid[v] = (int32_t)(g - tab.groups);
        here = at;
        here.group = gid[v];
        if (!std::isnan(pl.dx[v]) && !std::isnan(pl.dy[v])) {
            g->sx += pl.dx[v];
            g->sy += pl.dy[v];
            g->n++;
        }
    }
    for (uint32_t i = 0; i < tab.used; i++) { // each group's mean, once
        Group& g = tab.groups[i];
        if (g.n) {
            g.sx /= g.n;
            g.sy /= g.n;
        }
    }
    for (uint32_t v = 0; v < pl.nv; v++)
        if (gid[v] >= 0 && tab.groups[gid[v]].n) {
            const Group& g = tab.groups[gid[v]];
            pl.dx[v] = g.sx;
            pl.dy[v] = g.sy;
        }
    fg_free(mem);
}

void freeze_small_views(Placement& pl, const FgCamFit* fit)
{
    double area[4], largest = 0;
    for (uint32_t i = 0; i < pl.views; i++) {
        const float* a = fit->views[i].area;
        area[i] = ((double)a[2] - a[0]) * ((double)a[3] - a[1]);
        largest = std::max(largest, area[i]);
    }
    for (uint32_t v = 0; v < pl.nv; v++) {
        int8_t view = pl.marks[v].view;
        if (pl.marks[v].kind && valid_view(pl, view) && area[view] < 0.15 * largest)
            pl.dx[v] = pl.dy[v] = 0;
    }
}

void measure_margins(const Placement& pl, const FgCamFit* fit, float* margins)
{
    for (uint32_t v = 0; v < pl.nv; v++) {
        int8_t view = pl.marks[v].view;
        if (!pl.marks[v].kind || !valid_view(pl, view))
            continue;
        const float* a = fit->views[view].area;
        double sx = vx(pl, v), sy = vy(pl, v);
        if (sx > a[0] + 1.0 && sy > a[1] + 1.0 && sx < a[2] - 1.0 && sy < a[3] - 1.0)
            continue; // inside: no margin to measure
        if (std::isnan(pl.dx[v]) || std::isnan(pl.dy[v]))
            continue;
        float* m = margins + view * 4;
        if (sx <= a[0] + 1.0)
            m[0] = (float)std::max((double)m[0], sx + pl.dx[v] - a[0]);
        if (sy <= a[1] + 1.0)
            m[1] = (float)std::max((double)m[1], sy + pl.dy[v] - a[1]);
        if (sx >= a[2] - 1.0)
            m[2] = (float)std::max((double)m[2], a[2] - (sx + pl.dx[v]));
        if (sy >= a[3] - 1.0)
            m[3] = (float)std::max((double)m[3], a[3] - (sy + pl.dy[v]));
    }
}

// The vertex of the previous primitive (its marks in prev_marks) that moves exactly as vertex
// k of p will: the same mark kind, view and partner, position and projection distance; -1
// when none does.
int same_motion(const FgPrim& prev, const FgVertexMark* prev_marks, const FgPrim& p, uint32_t k,
                const FgVertexMark& mk)
{
    for (int j = 0; j < 3; j++) {
        const FgVertexMark& m = prev_marks[j];
        if (m.kind != mk.kind || m.view != mk.view || std::memcmp(prev.pos[j], p.pos[k], sizeof p.pos[k]) ||
            float_bits(prev.proj[j]) != float_bits(p.proj[k]))
            continue;
        if (mk.kind == FG_MARK_OBJECT && std::memcmp(m.partner, mk.partner, sizeof mk.partner))
            continue;
        return j;
    }
    return -1;
}

void copy_recorded(const FgPrimList* source, float* px, float* py)
{
    for (uint32_t i = 0; i < source->count; i++)
        for (uint32_t k = 0; k < 3; k++) {
            px[i * 3 + k] = source->items[i].sx[k];
            py[i * 3 + k] = source->items[i].sy[k];
        }
}

} // namespace

void fg_cam_place(const FgPrimList* source, FgCamFit* fit, const FgVertexMark* marks, double t, float* px,
                  float* py, float* margins)
{
    if (!source || !px || !py)
        return;
    Placement pl = {source, marks, source->count * 3, fit ? std::min(fit->view_count, 4u) : 0, px, py,
                    nullptr, nullptr, nullptr, 0};
    if (margins)
        std::memset(margins, 0, sizeof(float) * 4 * pl.views);
    if (fit) {
        fit->clamped = 0;
        fit->guessed = 0;
    }
    char* mem = nullptr;
    if (fit && t < 1 && fit->ok && marks && pl.nv)
        mem = (char*)fg_alloc((size_t)pl.nv * (2 * sizeof(double) + 1));
    if (!mem) {
        copy_recorded(source, px, py);
        return;
    }
    if (t < 0)
        t = 0;
    FgPose pose[4];
    for (uint32_t i = 0; i < pl.views; i++)
        fg_view_pose(&fit->views[i], t, &pose[i]);
    pl.dx = (double*)mem;
    pl.dy = pl.dx + pl.nv;
    pl.resolved = (uint8_t*)(pl.dy + pl.nv);
    std::memset(mem, 0, (size_t)pl.nv * (2 * sizeof(double) + 1));

    uint32_t clamped = 0, n3 = 0;
    // A vertex of the previous primitive moved the same way gives its displacement again.
    const FgPrim* last = nullptr;
    uint8_t last_clamped[3] = {0, 0, 0};
    for (uint32_t i = 0; i < source->count; i++) {
        const FgPrim& p = source->items[i];
        uint8_t now_clamped[3] = {0, 0, 0};
        for (uint32_t k = 0; k < 3; k++) {
            uint32_t v = i * 3 + k;
            px[v] = p.sx[k];
            py[v] = p.sy[k];
            const FgVertexMark& mk = marks[v];
            n3 += mk.kind == FG_MARK_NEIGHBOUR;
            if (!moves(mk.kind))
                continue;
            const int j = last ? same_motion(*last, marks + (v - k - 3), p, k, mk) : -1;
            if (j >= 0) {
                const uint32_t u = v - k - 3 + (uint32_t)j;
                pl.dx[v] = pl.dx[u];
                pl.dy[v] = pl.dy[u];
                now_clamped[k] = last_clamped[j];
                clamped += now_clamped[k];
                continue;
            }
            double P[3] = {p.pos[k][0], p.pos[k][1], p.pos[k][2]}, Pn[3];
            if (mk.kind == FG_MARK_OBJECT) {
                for (int c = 0; c < 3; c++)
                    Pn[c] = mk.partner[c] + (P[c] - mk.partner[c]) * t;
            } else {
                if (!valid_view(pl, mk.view))
                    continue;
                const FgPose& ps = pose[mk.view];
                const double* T = fit->views[mk.view].t;
                double d[3] = {P[0] - T[0], P[1] - T[1], P[2] - T[2]}, o[3];
                for (int r = 0; r < 3; r++)  // R^T (P - T): the vertex in the other frame
                    o[r] = ps.r[r] * d[0] + ps.r[3 + r] * d[1] + ps.r[6 + r] * d[2];
                for (int r = 0; r < 3; r++)
                    Pn[r] = ps.rt[r * 3] * o[0] + ps.rt[r * 3 + 1] * o[1] + ps.rt[r * 3 + 2] * o[2] + ps.tt[r];
            }
            if (!(P[2] >= 1))
                continue;
            double near = std::max(0.25 * P[2], 16.0);
            if (Pn[2] < near) {
                Pn[2] = near;
                clamped++;
                now_clamped[k] = 1;
            }
            double to = p.proj[k] / Pn[2], from = p.proj[k] / P[2];
            pl.dx[v] = Pn[0] * to - P[0] * from;
            pl.dy[v] = Pn[1] * to - P[1] * from;
        }
        last = &p;
        std::memcpy(last_clamped, now_clamped, sizeof now_clamped);
    }

    if (n3) {
        seam_pass(pl, n3);
        average_pass(pl, n3);
    }
    weld_pass(pl);
    if (fit->freeze_small_views)
        freeze_small_views(pl, fit);
    if (margins)
        measure_margins(pl, fit, margins);
    for (uint32_t v = 0; v < pl.nv; v++) {
        px[v] = (float)(px[v] + pl.dx[v]);
        py[v] = (float)(py[v] + pl.dy[v]);
    }
    fit->clamped = clamped;
    fit->guessed = pl.guessed;
    fg_free(mem);
}
