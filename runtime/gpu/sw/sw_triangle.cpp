// Triangle rasterisation of the software renderer: the four triangle slots of `SW_BACKEND`.
// One scanline edge walker (32.32 fixed point, top-left rule on pixel centres, bottom row and
// right end excluded) drives four fillers: flat, Gouraud (5-bit channels, no dithering),
// textured and shaded textured (f32 texel coordinates, optional perspective and bilinear).
// Each draw fills VRAM, then the high-resolution and wide surfaces when they exist.
#include <cmath>
#include <initializer_list>
#include <utility>

#include "runtime/gpu/sw/sw_internal.h"

// The span loops are written to vectorise (same per-lane IEEE results); -O2's cheap cost model
// alone leaves them scalar.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace {

enum Kind { FLAT, GOURAUD, TEXTURED, SHADED_TEXTURED };

// Attributes per vertex: Gouraud r, g, b; textured u, v, q, u*q, v*q, then the shaded
// textured triangle's three modulation factors.
enum { A_U = 0, A_V, A_Q, A_UQ, A_VQ, A_FR, A_FG, A_FB, A_COUNT };

struct Vert {
    s32 x, y;
    float a[A_COUNT];
};

struct TexParams {
    u16 clut_x, clut_y, texpage;
    const TexSampler* sampler;
    u16 colour; // flat
    int raw;
    int perspective;
};

struct Edge {
    const Vert* s;
    const Vert* e;
    s32 h; // rows, at least 1 for the attribute divisor
    s64 slope;

    void init(const Vert* a, const Vert* b)
    {
        s = a, e = b;
        const s64 dy = (s64)b->y - a->y, dx = (s64)b->x - a->x;
        h = dy > 0 ? (s32)dy : 1;
        if (dy <= 0) {
            slope = 0;
            return;
        }
        const s64 bias = dx < 0 ? -(dy - 1) : dx > 0 ? dy - 1 : 0;
        slope = (dx * ((s64)1 << 32) + bias) / dy;
    }
    s32 x_at(s32 y) const
    {
        return s->x + (s32)((slope * (s64)(y - s->y) + (s64)0xFFFFF800) >> 32);
    }
    float t_at(s32 y) const { return (float)(y - s->y) / (float)h; }
};

// Guard for texel coordinates from a perspective division gone wild.
inline int tex_coord(float f) { return f > -1e9f && f < 1e9f ? (int)f & 0xFF : 0; }

inline int clamp31(int v) { return v < 0 ? 0 : v > 31 ? 31 : v; }

// One span without perspective or filtering, in chunks: the span fractions and the
// interpolated values of a chunk are computed first (a loop the compiler vectorises, with the
// same f32 operations as the per-pixel rule), then the pixels are written.
template <int K>
void span_fast(const RasterTarget& t, s32 y, s32 x_from, s32 x_to, s32 xl, float span,
               const float* al, const float* ar, const TexParams& p)
{
    constexpr int CH = 64;
    float d[A_COUNT];
    for (int k = 0; k < A_COUNT; k++)
        d[k] = ar[k] - al[k];
    for (s32 x0 = x_from; x0 <= x_to; x0 += CH) {
        const int n = x_to - x0 + 1 < CH ? x_to - x0 + 1 : CH;
        float tx[CH];
        for (int k = 0; k < n; k++)
            tx[k] = (float)(x0 + k - xl) / span;
        if constexpr (K == GOURAUD) {
            const int r0 = (int)al[0], g0 = (int)al[1], b0 = (int)al[2];
            u16 c[CH];
            for (int k = 0; k < n; k++) {
                const int r = clamp31(r0 + (int)(tx[k] * d[0]));
                const int g = clamp31(g0 + (int)(tx[k] * d[1]));
                const int b = clamp31(b0 + (int)(tx[k] * d[2]));
                c[k] = (u16)(r | g << 5 | b << 10);
            }
            for (int k = 0; k < n; k++)
                sw_put_flat(t, x0 + k, y, c[k]);
        } else {
            int u[CH], v[CH], fr[CH], fg[CH], fb[CH];
            RunFactors f{nullptr, nullptr, nullptr, g_mod_r, g_mod_g, g_mod_b};
            for (int k = 0; k < n; k++) {
                u[k] = (int)(al[A_U] + d[A_U] * tx[k]) & 0xFF;
                v[k] = (int)(al[A_V] + d[A_V] * tx[k]) & 0xFF;
            }
            if constexpr (K == SHADED_TEXTURED) {
                for (int k = 0; k < n; k++) {
                    fr[k] = clamp31((int)(al[A_FR] + d[A_FR] * tx[k]));
                    fg[k] = clamp31((int)(al[A_FG] + d[A_FG] * tx[k]));
                    fb[k] = clamp31((int)(al[A_FB] + d[A_FB] * tx[k]));
                }
                f.r = fr, f.g = fg, f.b = fb;
            }
            sw_textured_span(t, x0, y, n, *p.sampler, u, v, f, p.raw);
        }
    }
}

template <int K>
void raster_triangle(const RasterTarget& t, const Vert* in, const TexParams& p)
{
    for (int k = 0; k < 3; k++)
        if (in[k].x < -(1 << 20) || in[k].x > (1 << 20) || in[k].y < -(1 << 20) || in[k].y > (1 << 20))
            return; // cannot come from the GPU core; keeps the edge arithmetic in range
    const Vert* v[3] = {&in[0], &in[1], &in[2]};
    // Stable sort by y.
    if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
    if (v[2]->y < v[1]->y) std::swap(v[1], v[2]);
    if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
    const Vert *T = v[0], *M = v[1], *B = v[2];
    if (T->y == B->y)
        return;
    Edge lng, upper, lower;
    lng.init(T, B);
    upper.init(T, M);
    lower.init(M, B);
    const s32 y_first = T->y > t.clip_y1 ? T->y : t.clip_y1;
    const s32 y_last = B->y - 1 < t.clip_y2 ? B->y - 1 : t.clip_y2;
    const bool filter = (K == TEXTURED || K == SHADED_TEXTURED) && g_texture_filter;
    const float off = sw_sample_offset(t.scale);
    constexpr int na = K == GOURAUD ? 3 : K == TEXTURED ? 5 : K == SHADED_TEXTURED ? 8 : 0;
    for (s32 y = y_first; y <= y_last; y++) {
        const Edge& sh = y < M->y ? upper : lower;
        const s32 xa = lng.x_at(y), xb = sh.x_at(y);
        const s32 xl = xa < xb ? xa : xb, xr = xa < xb ? xb : xa;
        const s32 x_from = xl > t.clip_x1 ? xl : t.clip_x1;
        const s32 x_to = (xr < t.clip_x2 + 1 ? xr : t.clip_x2 + 1) - 1;
        if (x_from > x_to)
            continue;
        if constexpr (K == FLAT) {
            for (s32 x = x_from; x <= x_to; x++)
                sw_put_flat(t, x, y, p.colour);
            continue;
        } else {
            // Attribute values at both span ends; the left end is the edge with the smaller x.
            const Edge& left = xb < xa ? sh : lng;
            const Edge& right = xb < xa ? lng : sh;
            float al[A_COUNT], ar[A_COUNT];
            const float tl = left.t_at(y), tr = right.t_at(y);
            for (int k = 0; k < na; k++) {
                if (K != GOURAUD && k >= A_Q && k <= A_VQ && !p.perspective)
                    continue; // only the perspective path reads q, u*q and v*q
                if constexpr (K == GOURAUD) {
                    al[k] = left.s->a[k] + (float)(int)(tl * (left.e->a[k] - left.s->a[k]));
                    ar[k] = right.s->a[k] + (float)(int)(tr * (right.e->a[k] - right.s->a[k]));
                } else {
                    al[k] = left.s->a[k] + (left.e->a[k] - left.s->a[k]) * tl;
                    ar[k] = right.s->a[k] + (right.e->a[k] - right.s->a[k]) * tr;
                }
            }
            const float span = xa == xb ? 1.0f : (float)(xr - xl);
            if (!p.perspective && !filter) {
                span_fast<K>(t, y, x_from, x_to, xl, span, al, ar, p);
                continue;
            }
            for (s32 x = x_from; x <= x_to; x++) {
                const float tx = (float)(x - xl) / span;
                if constexpr (K == GOURAUD) {
                    int c[3];
                    for (int k = 0; k < 3; k++)
                        c[k] = clamp31((int)al[k] + (int)(tx * (ar[k] - al[k])));
                    sw_put_flat(t, x, y, (u16)(c[0] | c[1] << 5 | c[2] << 10));
                } else {
                    float u = al[A_U] + (ar[A_U] - al[A_U]) * tx;
                    float vv = al[A_V] + (ar[A_V] - al[A_V]) * tx;
                    if (p.perspective) {
                        const float q = al[A_Q] + (ar[A_Q] - al[A_Q]) * tx;
                        if (q > 1e-12f) {
                            u = (al[A_UQ] + (ar[A_UQ] - al[A_UQ]) * tx) / q;
                            vv = (al[A_VQ] + (ar[A_VQ] - al[A_VQ]) * tx) / q;
                        }
                    }
                    int fr = g_mod_r, fg = g_mod_g, fb = g_mod_b;
                    if constexpr (K == SHADED_TEXTURED) {
                        fr = clamp31((int)(al[A_FR] + (ar[A_FR] - al[A_FR]) * tx));
                        fg = clamp31((int)(al[A_FG] + (ar[A_FG] - al[A_FG]) * tx));
                        fb = clamp31((int)(al[A_FB] + (ar[A_FB] - al[A_FB]) * tx));
                    }
                    u16 texel;
                    if (filter && u + off > -1e9f && u + off < 1e9f && vv + off > -1e9f &&
                        vv + off < 1e9f)
                        texel = texel_fetch_bilinear(u + off, vv + off, p.texpage, p.clut_x,
                                                     p.clut_y);
                    else if (filter)
                        texel = 0;
                    else
                        texel = texel_fetch((u32)tex_coord(u), (u32)tex_coord(vv), p.texpage,
                                            p.clut_x, p.clut_y);
                    put_textured(t, x, y, texel, fr, fg, fb, p.raw);
                }
            }
        }
    }
}

// Draws the triangle on every target: VRAM as passed, the high-resolution surface scaled (or
// from the precise positions), the wide surface shifted (and stretched for backdrops).
template <int K>
void draw_all_targets(Vert* v, const TexParams& p)
{
    raster_triangle<K>(sw_target_vram(), v, p);
    const s32 s = g_scale;
    if (g_hr) {
        Vert m[3] = {v[0], v[1], v[2]};
        for (int k = 0; k < 3; k++) {
            m[k].x = g_precise_valid ? sw_round_16_16(g_precise_x16[k], s) : v[k].x * s;
            m[k].y = g_precise_valid ? sw_round_16_16(g_precise_y16[k], s) : v[k].y * s;
        }
        raster_triangle<K>(sw_target_hr(), m, p);
    }
    if (g_wide_cur) {
        Vert m[3] = {v[0], v[1], v[2]};
        const s32 ox = sw_wide_shift();
        const bool stretch = !g_precise_valid && sw_backdrop_stretch_applies();
        for (int k = 0; k < 3; k++) {
            if (g_precise_valid) {
                m[k].x = sw_round_16_16(g_precise_x16[k], s) + s * ox;
                m[k].y = sw_round_16_16(g_precise_y16[k], s);
            } else {
                m[k].x = s * (ox + (stretch ? sw_backdrop_stretch_x(v[k].x) : v[k].x));
                m[k].y = s * v[k].y;
            }
        }
        raster_triangle<K>(sw_target_wide(), m, p);
    }
}

void end_triangle(void) { g_precise_valid = g_perspective_valid = 0; }

// Values the GPU core can produce are 12-bit at most; anything past 2^20 is refused so that the
// area and gradient products stay inside 64 bits.
bool sane(std::initializer_list<int> values)
{
    for (int v : values)
        if (v < -(1 << 20) || v > (1 << 20))
            return false;
    return true;
}

int zero_area(int x0, int y0, int x1, int y1, int x2, int y2)
{
    return ((s64)x1 - x0) * ((s64)y2 - y0) == ((s64)x2 - x0) * ((s64)y1 - y0);
}

// Sign of a texel axis's screen gradient when it changes along exactly one screen axis.
s64 axis_sign(const int* x, const int* y, const int* t)
{
    const s64 det = ((s64)x[1] - x[0]) * ((s64)y[2] - y[0]) - ((s64)x[2] - x[0]) * ((s64)y[1] - y[0]);
    if (det == 0)
        return 0;
    const s64 gx = ((s64)t[1] - t[0]) * ((s64)y[2] - y[0]) - ((s64)t[2] - t[0]) * ((s64)y[1] - y[0]);
    const s64 gy = ((s64)t[2] - t[0]) * ((s64)x[1] - x[0]) - ((s64)t[1] - t[0]) * ((s64)x[2] - x[0]);
    s64 sg = gx == 0 ? gy : gy == 0 ? gx : 0;
    return det < 0 ? -sg : sg;
}

void axis_limits(const int* t, s64 sign, int perspective, s32* lo, s32* hi)
{
    int m = t[0], M = t[0];
    for (int k = 1; k < 3; k++) {
        m = t[k] < m ? t[k] : m;
        M = t[k] > M ? t[k] : M;
    }
    if (!perspective && sign > 0 && m < M)
        M--;
    if (!perspective && sign < 0 && m < M)
        m++;
    *lo = m, *hi = M;
}

void sw_tri_uv_limits(const int* x, const int* y, const int* u, const int* v)
{
    const int persp = g_perspective_valid;
    s32 umin, umax, vmin, vmax;
    axis_limits(u, persp ? 0 : axis_sign(x, y, u), persp, &umin, &umax);
    axis_limits(v, persp ? 0 : axis_sign(x, y, v), persp, &vmin, &vmax);
    sw_store_uv_limits(umin, umax, vmin, vmax);
}

void set_texel_attrs(Vert& vt, int u, int v, float q)
{
    vt.a[A_U] = (float)u;
    vt.a[A_V] = (float)v;
    vt.a[A_Q] = q;
    vt.a[A_UQ] = (float)u * q;
    vt.a[A_VQ] = (float)v * q;
}

} // namespace

void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 colour)
{
    Vert v[3] = {{x0, y0, {}}, {x1, y1, {}}, {x2, y2, {}}};
    TexParams p{};
    p.colour = colour;
    if (sane({x0, y0, x1, y1, x2, y2}))
        draw_all_targets<FLAT>(v, p);
    end_triangle();
}

void sw_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2,
                              u16 c2)
{
    Vert v[3] = {{x0, y0, {}}, {x1, y1, {}}, {x2, y2, {}}};
    const u16 c[3] = {c0, c1, c2};
    for (int k = 0; k < 3; k++)
        for (int ch = 0; ch < 3; ch++)
            v[k].a[ch] = (float)(c[k] >> (5 * ch) & 31);
    if (sane({x0, y0, x1, y1, x2, y2}))
        draw_all_targets<GOURAUD>(v, TexParams{});
    end_triangle();
}

namespace {

// Both textured triangles: zero-area rejection, UV limits while filtering, then every target.
// cs: the shaded triangle's 24-bit vertex colours, null for the flat-modulated one.
template <int K>
void draw_textured(const int* xs, const int* ys, const int* us, const int* vs, const u32* cs,
                   u16 clut_x, u16 clut_y, u16 texpage, int raw)
{
    if (!sane({xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], us[0], vs[0], us[1], vs[1], us[2], vs[2]}) ||
        zero_area(xs[0], ys[0], xs[1], ys[1], xs[2], ys[2]))
        return;
    if (g_texture_filter)
        sw_tri_uv_limits(xs, ys, us, vs);
    Vert v[3];
    for (int k = 0; k < 3; k++) {
        v[k].x = xs[k], v[k].y = ys[k];
        set_texel_attrs(v[k], us[k], vs[k], g_perspective_q[k]);
        if (cs) {
            v[k].a[A_FR] = (float)(cs[k] >> 3 & 31);
            v[k].a[A_FG] = (float)(cs[k] >> 11 & 31);
            v[k].a[A_FB] = (float)(cs[k] >> 19 & 31);
        }
    }
    const TexSampler smp = sw_sampler(texpage, clut_x, clut_y);
    TexParams p{clut_x, clut_y, texpage, &smp, 0, raw, g_perspective_valid};
    draw_all_targets<K>(v, p);
}

} // namespace

void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, u16 clut_x, u16 clut_y,
                               u16 texpage)
{
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
    draw_textured<TEXTURED>(xs, ys, us, vs, nullptr, clut_x, clut_y, texpage, g_raw_texture);
    end_triangle();
}

void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1,
                                      int u1, int v1, u32 c1, int x2, int y2, int u2, int v2,
                                      u32 c2, u16 clut_x, u16 clut_y, u16 texpage, int raw)
{
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
    const u32 cs[3] = {c0, c1, c2};
    draw_textured<SHADED_TEXTURED>(xs, ys, us, vs, cs, clut_x, clut_y, texpage, raw);
    end_triangle();
}
