// Frame generation's geometry replay on the render thread: a finished frame list's kept
// commands drawn again through the direct OpenGL slots, every triangle at its position for the
// in-between moment (the camera placement, 2D primitives moved toward their matches), sub-pixel
// positions given as the precise triangle, the layer's native-wide drawing sent to the wide
// generation surface. After a depth reprojection only the moving objects and the matched HUD
// elements are replayed (objects-only). When the target already holds the layer's own real
// picture, only the bands of the display where triangles move are drawn again, each pass clipped
// to its band, and the rest of the picture is kept. Called by the tick for each generated frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/gl/gl_draw.h"
#include "render/gl/gl_fg_internal.h"
#include "render/gl/gl_internal.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"

float s_fg_margin[16];
std::vector<FgVertexMark> s_fg_verts;
int s_fg_replay_objects_only;
u8 s_fg_replay_reuse;

namespace {

int s_base_list = -1; // the newest finished list the writes below were checked against
u8 s_base_touched;    // a write landed on its display after its present

std::vector<float> s_fg_px, s_fg_py;
double s_oo_t;  // phase of an objects-only replay
u32 s_oo_mask;  // views whose camera triangles were seen in this objects-only replay

// Objects-only replay of an unmatched triangle: skipped until its view's camera geometry was
// seen, then only small textured moving objects, placed by their own motion. 1 to draw.
int object_position(const FgFrameList* l, int prim, int id, float x[3], float y[3])
{
    if (s_fg_verts.size() < size_t(l->prims.count) * 3)
        return 0;
    const FgVertexMark* m = &s_fg_verts[3 * size_t(prim)];
    int v = m[0].view >= 0 ? m[0].view : m[1].view >= 0 ? m[1].view : m[2].view;
    v = v < 0 || v > 3 ? 4 : v;
    if (!(s_oo_mask & (1u << v))) {
        if (m[0].kind == FG_MARK_CAMERA || m[1].kind == FG_MARK_CAMERA || m[2].kind == FG_MARK_CAMERA)
            s_oo_mask |= 1u << v;
        return 0;
    }
    if ((id != 11 && id != 12 && id != 28) || !rp_is_car(&l->prims, u32(prim)))
        return 0;
    const FgPrim& p = l->prims.items[prim];
    const float ex = std::fmax(std::fmax(p.sx[0], p.sx[1]), p.sx[2]) - std::fmin(std::fmin(p.sx[0], p.sx[1]), p.sx[2]);
    const float ey = std::fmax(std::fmax(p.sy[0], p.sy[1]), p.sy[2]) - std::fmin(std::fmin(p.sy[0], p.sy[1]), p.sy[2]);
    if (!(ex <= 96 && ey <= 64))
        return 0;
    const double t = s_oo_t;
    for (int k = 0; k < 3; k++) {
        const double W = p.pos[k][2], D = m[k].partner[2], Z = D + (W - D) * t;
        if (!(W >= 1.0) || !(Z >= 1.0))
            return 0;
        const double s = p.proj[k];
        for (int c = 0; c < 2; c++) {
            const double A = m[k].partner[c], B = p.pos[k][c];
            const double d = s * ((A + (B - A) * t) / Z - B / W);
            (c ? y : x)[k] = float((c ? p.sy[k] : p.sx[k]) + d);
        }
    }
    return 1;
}

constexpr auto I = rt_word_int;
constexpr auto H = rt_word_u16;
constexpr auto F = rt_word_float;

// The box of a rectangle command's first four words (x, y, w, h) as the clip test takes it.
struct Box {
    float x0, y0, x1, y1;
};
Box F4(const u32* w) { return {float(I(w, 0)), float(I(w, 1)), float(I(w, 0) + I(w, 2)), float(I(w, 1) + I(w, 3))}; }

int overlaps(const GlDrawArea& a, const FgFrameList* l)
{
    return a.x2 >= l->x && a.x1 < l->x + l->w && a.y2 >= l->y && a.y1 < l->y + l->h;
}

void clear_extras(void) { s_pc_valid = s_pq_valid = s_pz_valid = s_projected_uv_valid = 0; }

// Positions of one triangle command's vertices (x, y pairs by vertex) in its payload words.
const int k_xy[13][3] = {{}, {}, {}, {}, {}, {}, {}, {}, {}, {0, 2, 4}, {0, 3, 6}, {0, 4, 8}, {0, 5, 10}};

// Draws a triangle command with new screen positions (VRAM pixels).
void draw_triangle(const GpuBackend& d, int id, const u32* w, u32 bytes, const float x[3], const float y[3])
{
    if (id == 28) {
        if (bytes < 192 + 24)
            return;
        GlProjectedVertex v[3];
        std::memcpy(v, w, sizeof v);
        for (int k = 0; k < 3; k++) {
            v[k].x = double(x[k]) * v[k].w;
            v[k].y = double(y[k]) * v[k].w;
        }
        const u32* t = w + 48;
        gl_renderer_draw_projected_triangle(v, H(t, 0), H(t, 1), H(t, 2), I(t, 3), I(t, 4), I(t, 5));
        return;
    }
    int ix[3], iy[3], whole = 1;
    for (int k = 0; k < 3; k++) {
        ix[k] = int(std::floor(x[k] + 0.5f));
        iy[k] = int(std::floor(y[k] + 0.5f));
        whole &= float(ix[k]) == x[k] && float(iy[k]) == y[k];
    }
    if (!whole || s_pz_valid)
        d.set_precise_triangle(1, int(std::lrint(x[0] * 65536.0)), int(std::lrint(y[0] * 65536.0)),
                               int(std::lrint(x[1] * 65536.0)), int(std::lrint(y[1] * 65536.0)),
                               int(std::lrint(x[2] * 65536.0)), int(std::lrint(y[2] * 65536.0)));
    switch (id) {
    case 9: d.draw_flat_triangle(ix[0], iy[0], ix[1], iy[1], ix[2], iy[2], H(w, 6)); break;
    case 10:
        d.draw_gouraud_triangle(ix[0], iy[0], H(w, 2), ix[1], iy[1], H(w, 5), ix[2], iy[2], H(w, 8));
        break;
    case 11:
        d.draw_textured_triangle(ix[0], iy[0], I(w, 2), I(w, 3), ix[1], iy[1], I(w, 6), I(w, 7), ix[2], iy[2],
                                 I(w, 10), I(w, 11), H(w, 12), H(w, 13), H(w, 14));
        break;
    case 12:
        d.draw_shaded_textured_triangle(ix[0], iy[0], I(w, 2), I(w, 3), w[4], ix[1], iy[1], I(w, 7), I(w, 8), w[9],
                                        ix[2], iy[2], I(w, 12), I(w, 13), w[14], H(w, 15), H(w, 16), H(w, 17),
                                        I(w, 18));
        break;
    default: break;
    }
}

// Payload words each kept command needs before it is replayed.
u32 min_words(int id)
{
    static const u8 k[41] = {0, 2, 2, 1, 4, 7, 4, 5, 6, 7, 9, 15, 19, 5, 9, 11, 5, 6, 3, 4, 4, 2,
                             2, 4, 1, 1, 4, 5, 54, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 4, 0};
    return id >= 0 && id <= 40 ? k[id] : 0;
}

// A band of the display drawn again, in VRAM pixels (end exclusive).
struct Clip {
    int x0, y0, x1, y1;
};

constexpr int k_tile = 16;     // pixels per side of the cells moved triangles mark
constexpr int k_max_clips = 6; // passes over the list at most
constexpr int k_pad = 2;       // pixels around a triangle's box (rounding, lines, edges)

// Box of three positions padded, as cells of the layer's display (end exclusive); 0 when empty.
int cell_box(const FgFrameList* l, const FgPrim& p, const float x[3], const float y[3], int c[4])
{
    float a[4] = {std::fmin(std::fmin(x[0], x[1]), x[2]) - k_pad, std::fmin(std::fmin(y[0], y[1]), y[2]) - k_pad,
                  std::fmax(std::fmax(x[0], x[1]), x[2]) + k_pad, std::fmax(std::fmax(y[0], y[1]), y[2]) + k_pad};
    // The draw area clips what the triangle can change.
    a[0] = std::fmax(a[0], p.area[0]);
    a[1] = std::fmax(a[1], p.area[1]);
    a[2] = std::fmin(a[2], p.area[2] + 1);
    a[3] = std::fmin(a[3], p.area[3] + 1);
    a[0] = std::fmax(a[0], 0.0f);
    a[1] = std::fmax(a[1], 0.0f);
    a[2] = std::fmin(a[2], float(l->w));
    a[3] = std::fmin(a[3], float(l->h));
    if (!(a[2] > a[0] && a[3] > a[1]))
        return 0;
    c[0] = int(a[0]) / k_tile;
    c[1] = int(a[1]) / k_tile;
    c[2] = (int(std::ceil(a[2])) + k_tile - 1) / k_tile;
    c[3] = (int(std::ceil(a[3])) + k_tile - 1) / k_tile;
    return 1;
}

// The bands of the display to draw again when the target holds the layer's real picture: every
// cell where a triangle was or goes when its position changes, joined into at most k_max_clips
// row bands. -1 when the whole list must be drawn: too much moves, or the list holds what the
// bands cannot follow (native-wide drawing, depth-tested triangles, wrapping fills, a triangle
// on the display without a primitive record).
int changed_clips(const FgFrameList* l, const float* px, const float* py, Clip* out)
{
    constexpr int CX = 1024 / k_tile, CY = 512 / k_tile;
    const int cw = (l->w + k_tile - 1) / k_tile, ch = (l->h + k_tile - 1) / k_tile;
    if (l->w < 1 || l->h < 1 || cw > CX || ch > CY || l->state[FG_ST_WIDE_ACTIVE] || l->state[FG_ST_VIEW_ON])
        return -1;
    int row_x0[CY], row_x1[CY];
    for (int r = 0; r < ch; r++)
        row_x0[r] = CX, row_x1[r] = 0;
    GlDrawArea area{l->state[FG_ST_AREA_X1], l->state[FG_ST_AREA_Y1], l->state[FG_ST_AREA_X2], l->state[FG_ST_AREA_Y2]};
    auto mark = [&](const int c[4]) {
        for (int r = c[1]; r < c[3] && r < ch; r++) {
            row_x0[r] = c[0] < row_x0[r] ? c[0] : row_x0[r];
            row_x1[r] = c[2] > row_x1[r] ? c[2] : row_x1[r];
        }
    };
    for (u32 i = 0; i < l->count; i++) {
        const u8* at = l->bytes + l->starts[i];
        u16 id;
        u32 bytes;
        std::memcpy(&id, at, 2);
        std::memcpy(&bytes, at + 4, 4);
        const u32* w = reinterpret_cast<const u32*>(at + 8);
        if (bytes / 4 < min_words(id))
            continue;
        switch (id) {
        case 20: area = {I(w, 0), I(w, 1), I(w, 2), I(w, 3)}; break;
        case 23: case 24: case 25: case 26: case 27: return -1;
        case 39: if (I(w, 0)) return -1; break;
        case 7:
            if (I(w, 0) < 0 || I(w, 1) < 0 || I(w, 0) + I(w, 2) > 1024 || I(w, 1) + I(w, 3) > 512)
                return -1;
            break;
        case 9: case 10: case 11: case 12: case 28: {
            const int prim = l->command_prim && i < l->map_capacity ? l->command_prim[i] : -1;
            if (prim < 0) {
                if (overlaps(area, l))
                    return -1;
                break;
            }
            if (!px)
                break;
            const FgPrim& p = l->prims.items[prim];
            const float* nx = px + 3 * prim;
            const float* ny = py + 3 * prim;
            if (nx[0] == p.sx[0] && nx[1] == p.sx[1] && nx[2] == p.sx[2] && ny[0] == p.sy[0] && ny[1] == p.sy[1] &&
                ny[2] == p.sy[2])
                break;
            int c[4];
            if (cell_box(l, p, p.sx, p.sy, c))
                mark(c);
            if (std::isfinite(nx[0] + nx[1] + nx[2] + ny[0] + ny[1] + ny[2]) && cell_box(l, p, nx, ny, c))
                mark(c);
            break;
        }
        default: break;
        }
    }
    // One band per marked cell row, then the neighbours whose join wastes least joined.
    Clip band[CY];
    int n = 0;
    for (int r = 0; r < ch; r++)
        if (row_x1[r] > row_x0[r])
            band[n++] = {row_x0[r], r, row_x1[r], r + 1};
    auto cells = [](const Clip& b) { return (b.x1 - b.x0) * (b.y1 - b.y0); };
    auto join = [](const Clip& a, const Clip& b) { return Clip{std::min(a.x0, b.x0), a.y0, std::max(a.x1, b.x1), b.y1}; };
    while (n > k_max_clips) {
        int best = 0, waste = 1 << 30;
        for (int i = 0; i + 1 < n; i++) {
            const int wst = cells(join(band[i], band[i + 1])) - cells(band[i]) - cells(band[i + 1]);
            if (wst < waste)
                waste = wst, best = i;
        }
        band[best] = join(band[best], band[best + 1]);
        for (int i = best + 1; i + 1 < n; i++)
            band[i] = band[i + 1];
        n--;
    }
    // Most of the display moving: one pass over everything costs less than several that each
    // walk the list and flush its batches.
    int total = 0;
    for (int i = 0; i < n; i++)
        total += cells(band[i]);
    if (total * 10 > cw * ch * 7)
        return -1;
    for (int i = 0; i < n; i++)
        out[i] = {std::max(l->x + band[i].x0 * k_tile, 0), std::max(l->y + band[i].y0 * k_tile, 0),
                  std::min({l->x + band[i].x1 * k_tile, l->x + l->w, 1024}),
                  std::min({l->y + band[i].y1 * k_tile, l->y + l->h, 512})};
    return n;
}

} // namespace

void fg_base_note(int id, const void* payload, u32 bytes)
{
    const FgFrames& f = s_fg_frames;
    if (f.newer != s_base_list) { // a frame was finished since: its picture is whole again
        s_base_list = f.newer;
        s_base_touched = 0;
    }
    if (s_base_touched || f.newer < 0 || f.newer >= FG_FRAME_LISTS)
        return;
    const u32* w = static_cast<const u32*>(payload);
    const u32 n = bytes / 4;
    int x0, y0, x1, y1; // VRAM pixels, end exclusive
    // The rectangle at words at..at + 3 (x, y, w, h); one that wraps is taken as everywhere.
    auto rect = [&](int at) {
        if (n < u32(at) + 4)
            return false;
        x0 = I(w, at) & 1023, y0 = I(w, at + 1) & 511, x1 = x0 + I(w, at + 2), y1 = y0 + I(w, at + 3);
        if (x1 > 1024 || y1 > 512)
            x0 = y0 = 0, x1 = 1024, y1 = 512;
        return true;
    };
    switch (id) {
    case 7: case 19: // fill, transfer in: x, y, w, h
        if (!rect(0))
            return;
        break;
    case 8: // copy: source x, y, then the destination rectangle
        if (!rect(2))
            return;
        break;
    case 18: // one pixel
        if (n < 2)
            return;
        x0 = I(w, 0) & 1023, y0 = I(w, 1) & 511, x1 = x0 + 1, y1 = y0 + 1;
        break;
    case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 26: case 27: case 28:
        x0 = f.area[0], y0 = f.area[1], x1 = f.area[2] + 1, y1 = f.area[3] + 1;
        break;
    default: return;
    }
    const FgFrameList& l = f.l[f.newer];
    s_base_touched = x1 > l.x && x0 < l.x + l.w && y1 > l.y && y0 < l.y + l.h;
}

int fg_base_intact(void) { return s_base_list != s_fg_frames.newer || !s_base_touched; }

namespace {

// One walk over the layer's commands; with a clip, every drawing is cut to that band (the draw
// area narrowed to it, fills cut, what lies wholly outside not sent) and the rest is kept.
void replay_pass(const FgFrameList* layer, const float* px, const float* py, GLuint wide_target, const Clip* clip)
{
    const GpuBackend& d = *gl_backend_direct();
    // The layer's wide drawing goes to the generation surface; other bases' drawing nowhere.
    auto wide_for = [&](int base) { return wide_target && base == layer->x ? wide_target : 0; };
    fg_state_apply(layer->state, layer->state[FG_ST_WIDE_ACTIVE] ? int(wide_for(layer->state[FG_ST_WIDE_BASE])) : 0);
    // The draw area the list sets; the renderer's is narrowed to the clip.
    GlDrawArea area = s_draw_area;
    auto set_area = [&] {
        if (clip)
            d.set_draw_area(std::max(area.x1, clip->x0), std::max(area.y1, clip->y0), std::min(area.x2, clip->x1 - 1),
                            std::min(area.y2, clip->y1 - 1));
        else
            d.set_draw_area(area.x1, area.y1, area.x2, area.y2);
    };
    if (clip)
        set_area();
    // Whether a box (VRAM pixels, end exclusive) reaches into the clip.
    auto inside = [&](const Box& b) {
        return !clip || (b.x1 + k_pad > clip->x0 && b.x0 - k_pad < clip->x1 && b.y1 + k_pad > clip->y0 &&
                         b.y0 - k_pad < clip->y1);
    };
    int drawn = 0;
    const int oo = s_fg_replay_objects_only;
    const u8* needle = oo && s_rp_needle.size() == layer->prims.count ? s_rp_needle.data() : nullptr;
    s_oo_mask = 0;
    for (u32 i = 0; i < layer->count; i++) {
        const u8* at = layer->bytes + layer->starts[i];
        u16 head[2];
        u32 bytes;
        std::memcpy(head, at, 4);
        std::memcpy(&bytes, at + 4, 4);
        const int id = head[0];
        const u32* w = reinterpret_cast<const u32*>(at + 8);
        if (bytes / 4 < min_words(id))
            continue;
        gl_rth_set_prim_class(head[1]);
        const int overlap = !oo && overlaps(area, layer);
        switch (id) {
        case 1: d.set_semi_transparency(I(w, 0), I(w, 1) & 3); break;
        case 2: d.set_mask_bits(I(w, 0), I(w, 1)); break;
        case 3: d.set_texture_window(w[0]); break;
        case 4: d.set_color_modulation(I(w, 0), I(w, 1), I(w, 2), I(w, 3)); break;
        case 6: d.set_perspective_triangle(I(w, 0) && F(w, 1) > 0 && F(w, 2) > 0 && F(w, 3) > 0, F(w, 1), F(w, 2), F(w, 3)); break;
        case 39: d.set_depth_triangle(I(w, 0) && F(w, 1) > 0 && F(w, 2) > 0 && F(w, 3) > 0, F(w, 1), F(w, 2), F(w, 3)); break;
        case 20:
            area = {I(w, 0), I(w, 1), I(w, 2), I(w, 3)};
            set_area();
            break;
        case 21: d.set_draw_offset(I(w, 0), I(w, 1)); break;
        case 23: if (d.wide_set_view) d.wide_set_view(I(w, 0), I(w, 1), I(w, 2), I(w, 3)); break;
        case 33: gl_rth_set_composite(I(w, 0), I(w, 1), I(w, 2)); break;
        case 7: {
            const int x = I(w, 0), y = I(w, 1), fw = I(w, 2), fh = I(w, 3);
            if (oo || !drawn || !(x + fw > layer->x && x < layer->x + layer->w && y + fh > layer->y && y < layer->y + layer->h))
                break;
            if (!clip) {
                d.fill_rect(x, y, fw, fh, H(w, 4));
                break;
            }
            const int cx0 = std::max(x, clip->x0), cy0 = std::max(y, clip->y0);
            const int cx1 = std::min(x + fw, clip->x1), cy1 = std::min(y + fh, clip->y1);
            if (cx1 > cx0 && cy1 > cy0)
                d.fill_rect(cx0, cy0, cx1 - cx0, cy1 - cy0, H(w, 4));
            break;
        }
        case 9: case 10: case 11: case 12: case 28: {
            const int prim = layer->command_prim && i < layer->map_capacity ? layer->command_prim[i] : -1;
            if (prim < 0) {
                clear_extras();
                break;
            }
            float x[3], y[3];
            int ok = 1;
            const int marked = needle && needle[prim] && px;
            if (oo && !marked && !object_position(layer, prim, id, x, y)) {
                clear_extras();
                break;
            }
            for (int k = 0; k < 3; k++) {
                if (oo && !marked) {
                    // placed by its own motion above
                } else if (px) {
                    x[k] = px[3 * prim + k];
                    y[k] = py[3 * prim + k];
                } else {
                    x[k] = layer->prims.items[prim].sx[k];
                    y[k] = layer->prims.items[prim].sy[k];
                }
                ok &= std::isfinite(x[k]) && std::isfinite(y[k]);
                x[k] += float(layer->x);
                y[k] += float(layer->y);
            }
            if (!ok) {
                clear_extras();
                break;
            }
            if (inside({std::fmin(std::fmin(x[0], x[1]), x[2]), std::fmin(std::fmin(y[0], y[1]), y[2]),
                        std::fmax(std::fmax(x[0], x[1]), x[2]), std::fmax(std::fmax(y[0], y[1]), y[2])}))
                draw_triangle(d, id, w, bytes, x, y);
            clear_extras();
            drawn = 1;
            break;
        }
        case 13: if (overlap && inside(F4(w))) d.draw_flat_rect(I(w, 0), I(w, 1), I(w, 2), I(w, 3), H(w, 4)); drawn |= overlap; break;
        case 14:
            if (overlap && inside(F4(w)))
                d.draw_textured_rect(I(w, 0), I(w, 1), I(w, 2), I(w, 3), I(w, 4), I(w, 5), H(w, 6), H(w, 7), H(w, 8));
            drawn |= overlap;
            break;
        case 15:
            if (overlap && inside(F4(w)))
                d.draw_textured_rect_scaled(I(w, 0), I(w, 1), I(w, 2), I(w, 3), I(w, 4), I(w, 5), I(w, 6), I(w, 7),
                                            H(w, 8), H(w, 9), H(w, 10));
            drawn |= overlap;
            break;
        case 16: if (overlap) d.draw_line(I(w, 0), I(w, 1), I(w, 2), I(w, 3), H(w, 4)); drawn |= overlap; break;
        case 17:
            if (overlap)
                d.draw_shaded_line(I(w, 0), I(w, 1), H(w, 2), I(w, 3), I(w, 4), H(w, 5));
            drawn |= overlap;
            break;
        case 24:
        case 25:
            flush_flat_batch_impl();
            flush_tex_batch_impl();
            glw::g_wide_cur = id == 24 ? wide_for(I(w, 0)) : 0;
            if (id == 24)
                glw::g_wide_cur_base = I(w, 0);
            break;
        case 26:
            if (!oo && wide_for(I(w, 0)) && d.wide_clear)
                d.wide_clear(I(w, 0), I(w, 1), I(w, 2), H(w, 3));
            break;
        case 27:
            if (!oo && wide_for(I(w, 0)) && d.wide_clear_margins)
                d.wide_clear_margins(I(w, 0), I(w, 1), I(w, 2), H(w, 3), I(w, 4));
            break;
        default: break; // not replayed
        }
    }
    s_rthx_prim = 0;
    flush_flat_batch_impl();
    flush_tex_batch_impl();
}

} // namespace

void fg_replay_at(const FgFrameList* layer, const float* px, const float* py, GLuint wide_target)
{
    Clip clips[k_max_clips];
    const int n = s_fg_replay_reuse && !s_fg_replay_objects_only && !wide_target
                      ? changed_clips(layer, px, py, clips)
                      : -1;
    if (n < 0)
        replay_pass(layer, px, py, wide_target, nullptr);
    else if (n == 0)
        fg_state_apply(layer->state, 0); // nothing moves: the kept picture is the frame
    for (int i = 0; i < n; i++)
        replay_pass(layer, px, py, 0, &clips[i]);
    hiw_flush_queue();
}

void fg_replay(const FgFrameList* other, const FgFrameList* layer, double t, GLuint wide_target)
{
    std::memset(s_fg_margin, 0, sizeof s_fg_margin);
    const u32 n = layer->prims.count;
    const float* px = nullptr;
    const float* py = nullptr;
    s_oo_t = t;
    if (s_fg_replay_objects_only) {
        // Only the matched HUD elements use the arrays: their recorded positions moved.
        if (other && n && s_rp_needle.size() == n) {
            s_fg_px.resize(size_t(n) * 3);
            s_fg_py.resize(size_t(n) * 3);
            for (u32 i = 0; i < n; i++)
                for (int k = 0; k < 3; k++) {
                    s_fg_px[3 * i + k] = layer->prims.items[i].sx[k];
                    s_fg_py[3 * i + k] = layer->prims.items[i].sy[k];
                }
            fg_hud_lerp(&layer->prims, &other->prims, 1 - t, s_fg_px.data(), s_fg_py.data(), 24.0f);
            px = s_fg_px.data();
            py = s_fg_py.data();
        }
    } else if (n && s_fg_verts.size() >= size_t(n) * 3) {
        s_fg_px.resize(size_t(n) * 3);
        s_fg_py.resize(size_t(n) * 3);
        fg_cam_place(&layer->prims, &s_fg_fit, s_fg_verts.data(), t, s_fg_px.data(), s_fg_py.data(), s_fg_margin);
        if (other)
            fg_hud_lerp(&layer->prims, &other->prims, 1 - t, s_fg_px.data(), s_fg_py.data(), 24.0f);
        px = s_fg_px.data();
        py = s_fg_py.data();
    }
    fg_replay_at(layer, px, py, wide_target);
}
