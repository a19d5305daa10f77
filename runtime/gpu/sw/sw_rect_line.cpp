// Rectangles and lines of the software renderer: flat rectangles, sprites (one texel per VRAM
// pixel), stretched sprites, and Bresenham lines whose points are written to VRAM and as one
// scale x scale block to the high-resolution and wide surfaces. Slots of `SW_BACKEND`.
// Rectangles and lines never touch the offered precise or perspective data.
#include <cstdlib>

#include "runtime/gpu/sw/sw_internal.h"

// The span loops are written to vectorise (same per-lane IEEE results); -O2's cheap cost model
// alone leaves them scalar.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace {

// Both clip ends are inclusive. The 64-bit coordinates are compared before any narrowing to int.
inline bool in_clip(const RasterTarget& t, s64 x, s64 y)
{
    return x >= t.clip_x1 && x <= t.clip_x2 && y >= t.clip_y1 && y <= t.clip_y2;
}

// Clip-row and clip-column ranges of a rectangle of w x h pixels at (x, y) on target t.
struct Span {
    // Offsets from the rectangle's own origin, not surface coordinates, so texel positions can be
    // derived from them directly.
    s64 i0, i1, j0, j1; // rows y+i0..y+i1-1 ... exclusive ends
};
// With clip columns 10 to 19, x = 5 and w = 20, j runs from 5 up to but not including 15, which is
// columns 10 to 19. A rectangle outside the clip, or with a size below 1, gives an empty range and
// the loops do nothing.
Span clip_span(const RasterTarget& t, s64 x, s64 y, s64 w, s64 h)
{
    Span s;
    s.i0 = t.clip_y1 - y > 0 ? t.clip_y1 - y : 0;
    s.i1 = t.clip_y2 + 1 - y < h ? t.clip_y2 + 1 - y : h;
    s.j0 = t.clip_x1 - x > 0 ? t.clip_x1 - x : 0;
    s.j1 = t.clip_x2 + 1 - x < w ? t.clip_x2 + 1 - x : w;
    return s;
}

void raster_flat_rect(const RasterTarget& t, s64 x, s64 y, s64 w, s64 h, u16 colour)
{
    // This is the only bounds check: `sw_put_flat` writes wherever it is told.
    const Span sp = clip_span(t, x, y, w, h);
    for (s64 i = sp.i0; i < sp.i1; i++)
        for (s64 j = sp.j0; j < sp.j1; j++)
            sw_put_flat(t, (int)(x + j), (int)(y + i), colour);
}

// Texel columns of n sprite pixels from column j: u0 + (j + k) / S.
template <int S>
void rect_row_texels(int* us, int u0, s64 j, int n)
{
    // Texel columns wrap at 256. With S = 2, u0 = 254 and j = 0 the run is 254, 254, 255, 255, 0,
    // 0.
    for (int k = 0; k < n; k++)
        us[k] = (int)((u0 + (j + k) / S) & 0xFF);
}

// Position and size are in target pixels, already scaled, while u0 and v0 are in texels. Dividing
// the pixel offset by the target's scale leads back to texels, so VRAM and the scaled surfaces
// share this code.
void raster_textured_rect(const RasterTarget& t, s64 x, s64 y, s64 w, s64 h, int u0, int v0,
                          u16 clut_x, u16 clut_y, u16 texpage)
{
    if (w < 1 || h < 1)
        return;
    const int s = t.scale;
    const float off = sw_sample_offset(s);
    const Span sp = clip_span(t, x, y, w, h);
    if (!g_texture_filter) {
        // Nearest texels, a row at a time in chunks.
        const TexSampler smp = sw_sampler(texpage, clut_x, clut_y);
        // Rows are cut into chunks so that the coordinate arrays stay small and fixed in size
        // whatever the width.
        constexpr int CH = 64;
        int us[CH], vs[CH];
        // The null pointers select the uniform factors in `sw_textured_span`.
        const RunFactors f{nullptr, nullptr, nullptr, g_mod_r, g_mod_g, g_mod_b};
        for (s64 i = sp.i0; i < sp.i1; i++) {
            // Constant along the row, so the array is filled once and serves each chunk of it.
            const int v = (int)((v0 + i / s) & 0xFF);
            for (int k = 0; k < CH; k++)
                vs[k] = v;
            for (s64 j = sp.j0; j < sp.j1; j += CH) {
                const int n = sp.j1 - j < CH ? (int)(sp.j1 - j) : CH;
                // Each case gives the compiler a fixed divisor. The default divides by 4, so a
                // larger scale would need a case of its own.
                switch (s) { // constant divisors
                case 1: rect_row_texels<1>(us, u0, j, n); break;
                case 2: rect_row_texels<2>(us, u0, j, n); break;
                case 3: rect_row_texels<3>(us, u0, j, n); break;
                default: rect_row_texels<4>(us, u0, j, n); break;
                }
                sw_textured_span(t, (int)(x + j), (int)(y + i), n, smp, us, vs, f, g_raw_texture);
            }
        }
        return;
    }
    for (s64 i = sp.i0; i < sp.i1; i++)
        for (s64 j = sp.j0; j < sp.j1; j++) {
            // The coordinate is fractional here, since filtering blends between texels. At scale 2
            // the added offset is 0.25 - 0.015625 = 0.234375.
            const u16 texel = texel_fetch_bilinear((float)j / (float)s + (float)u0 + off,
                                                   (float)i / (float)s + (float)v0 + off,
                                                   texpage, clut_x, clut_y);
            put_textured(t, (int)(x + j), (int)(y + i), texel, g_mod_r, g_mod_g, g_mod_b,
                         g_raw_texture);
        }
}

void raster_textured_rect_scaled(const RasterTarget& t, s64 x, s64 y, s64 w, s64 h, int u0,
                                 int v0, int u1, int v1, u16 clut_x, u16 clut_y, u16 texpage)
{
    // Also keeps the divisions by w and h below from dividing by zero.
    if (w < 1 || h < 1)
        return;
    const float off = sw_sample_offset(t.scale);
    const Span sp = clip_span(t, x, y, w, h);
    // j * (u1 - u0) / w truncated towards zero, stepped along the row: the quotient q and
    // remainder r of j * |du| / w, negated when du < 0.
    const s64 du = (s64)u1 - u0, adu = du < 0 ? -du : du, dq = adu / w, dr = adu % w;
    for (s64 i = sp.i0; i < sp.i1; i++) {
        // Multiplies before dividing, in 64 bits, so that no precision is lost. A negative v1 - v0
        // walks the texture upwards.
        const u32 v = (u32)(v0 + ((s64)(v1 - v0) * i) / h) & 0xFF;
        // Starts at the first visible column rather than at 0, so clipping the left edge does not
        // shift the texture.
        s64 q = sp.j0 * adu / w, r = sp.j0 * adu % w;
        for (s64 j = sp.j0; j < sp.j1; j++) {
            u16 texel;
            if (g_texture_filter)
                texel = texel_fetch_bilinear(
                    (float)j * (float)(u1 - u0) / (float)w + (float)u0 + off,
                    (float)i * (float)(v1 - v0) / (float)h + (float)v0 + off, texpage, clut_x,
                    clut_y);
            else
                texel = texel_fetch((u32)(u0 + (du < 0 ? -q : q)) & 0xFF, v, texpage, clut_x,
                                    clut_y);
            put_textured(t, (int)(x + j), (int)(y + i), texel, g_mod_r, g_mod_g, g_mod_b,
                         g_raw_texture);
            q += dq, r += dr;
            // r and dr are both below w, so their sum is below 2 * w and one subtraction is
            // enough.
            if (r >= w)
                r -= w, q++;
        }
    }
}

// Per axis from a start a and an exclusive end b.
void rect_axis_limits(int a, int b, s32* lo, s32* hi)
{
    // The exclusive end is pulled in by one on its own side: 0 to 16 gives limits 0 and 15, while
    // the mirrored 16 to 0 gives 1 and 16. Equal ends give a single texel.
    int M = a > b ? a : b, m = a < b ? a : b;
    if (b > a)
        M--;
    if (b < a && m < M)
        m++;
    *lo = m, *hi = M;
}

void rect_uv_limits(int ua, int ub, int va, int vb)
{
    s32 umin, umax, vmin, vmax;
    rect_axis_limits(ua, ub, &umin, &umax);
    rect_axis_limits(va, vb, &vmin, &vmax);
    // The arguments go axis by axis, whereas `g_uv_lim` is laid out as both minima and then both
    // maxima.
    sw_store_uv_limits(umin, umax, vmin, vmax);
}

// Values the GPU core can produce are 12-bit; far larger ones are refused so that no loop
// bound or scaled coordinate leaves 32 bits.
bool sane(s64 a, s64 b, s64 c, s64 d)
{
    // The limit is 1048576 either way. At scale 4 a coordinate reaches about 4.2 million, well
    // within an int.
    const s64 lim = (s64)1 << 20;
    return a >= -lim && a <= lim && b >= -lim && b <= lim && c >= -lim && c <= lim &&
           d >= -lim && d <= lim;
}

} // namespace

// Draws the same rectangle on VRAM, then on the high-resolution surface if there is one, then on
// the current wide surface. Only the wide copy can have its horizontal extent changed.
void sw_draw_flat_rect(int x, int y, int w, int h, u16 colour)
{
    if (!sane(x, y, w, h))
        return;
    // Being 64-bit, the scale widens each product below.
    const s64 s = g_scale;
    raster_flat_rect(sw_target_vram(), x, y, w, h, colour);
    if (g_hr)
        raster_flat_rect(sw_target_hr(), s * x, s * y, s * w, s * h, colour);
    if (!g_wide_cur)
        return;
    // iw is the width between the two margins, for example 480 - 2 * 80 = 320.
    const s32 ox = sw_wide_shift(), iw = g_wide_w - 2 * g_wide_off;
    s64 wx, ww;
    // A rectangle that covers the whole middle part is widened over the full surface, so the
    // margins get the colour too. This is tested before the backdrop stretch and takes precedence
    // over it.
    if (iw > 0 && x <= g_wide_cur_base && (s64)x + w - g_wide_cur_base >= iw) {
        wx = 0;
        ww = s * g_wide_w;
    } else if (sw_backdrop_stretch_applies()) {
        // Both edges are mapped, not the width, so two rectangles that share an edge still meet
        // after stretching.
        const s32 xa = sw_backdrop_stretch_x(x), xb = sw_backdrop_stretch_x(x + w);
        wx = s * (ox + xa);
        ww = s * (xb - xa);
    } else {
        wx = s * (ox + x);
        ww = s * w;
    }
    raster_flat_rect(sw_target_wide(), wx, s * y, ww, s * h, colour);
}

void sw_draw_textured_rect(int x, int y, int w, int h, int u0, int v0, u16 clut_x, u16 clut_y,
                           u16 texpage)
{
    if (!sane(x, y, w, h) || !sane(u0, v0, 0, 0))
        return;
    // Done once before the first target, because the limits are in texels and do not depend on the
    // scale. The ends u0 + w and v0 + h are exclusive.
    if (g_texture_filter)
        rect_uv_limits(u0, u0 + w, v0, v0 + h);
    const s64 s = g_scale;
    raster_textured_rect(sw_target_vram(), x, y, w, h, u0, v0, clut_x, clut_y, texpage);
    if (g_hr)
        raster_textured_rect(sw_target_hr(), s * x, s * y, s * w, s * h, u0, v0, clut_x, clut_y,
                             texpage);
    if (!g_wide_cur)
        return;
    const s32 ox = sw_wide_shift();
    // A stretched sprite no longer has one texel per unscaled pixel, so the scaled rasteriser
    // spreads the same w texels over the new width.
    if (sw_backdrop_stretch_applies()) {
        const s32 xa = sw_backdrop_stretch_x(x), xb = sw_backdrop_stretch_x(x + w);
        raster_textured_rect_scaled(sw_target_wide(), s * (ox + xa), s * y, s * (xb - xa), s * h,
                                    u0, v0, u0 + w, v0 + h, clut_x, clut_y, texpage);
    } else {
        raster_textured_rect(sw_target_wide(), s * (ox + x), s * y, s * w, s * h, u0, v0, clut_x,
                             clut_y, texpage);
    }
}

// u1 and v1 are exclusive ends. Either may be smaller than its start, which mirrors the texture on
// that axis.
void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  u16 clut_x, u16 clut_y, u16 texpage)
{
    if (w < 1 || h < 1 || !sane(x, y, w, h) || !sane(u0, v0, u1, v1))
        return;
    if (g_texture_filter)
        rect_uv_limits(u0, u1, v0, v1);
    const s64 s = g_scale;
    raster_textured_rect_scaled(sw_target_vram(), x, y, w, h, u0, v0, u1, v1, clut_x, clut_y,
                                texpage);
    if (g_hr)
        raster_textured_rect_scaled(sw_target_hr(), s * x, s * y, s * w, s * h, u0, v0, u1, v1,
                                    clut_x, clut_y, texpage);
    if (!g_wide_cur)
        return;
    const s32 ox = sw_wide_shift();
    s64 wx = s * (ox + x), ww = s * w;
    // Stretching changes only the destination; the texel range stays the same, so the stepping
    // adapts by itself.
    if (sw_backdrop_stretch_applies()) {
        const s32 xa = sw_backdrop_stretch_x(x), xb = sw_backdrop_stretch_x(x + w);
        wx = s * (ox + xa);
        ww = s * (xb - xa);
    }
    raster_textured_rect_scaled(sw_target_wide(), wx, s * y, ww, s * h, u0, v0, u1, v1, clut_x,
                                clut_y, texpage);
}

// ---- Lines ---------------------------------------------------------------------------------

namespace {

// Tests each pixel against the clip, so a block on the clip edge is drawn in part. At scale 2 the
// point (5, 3) covers columns 10-11 and rows 6-7.
void block_put(const RasterTarget& t, s64 x0, s64 y0, u16 colour)
{
    const int s = t.scale;
    for (int r = 0; r < s; r++)
        for (int k = 0; k < s; k++)
            if (in_clip(t, x0 + k, y0 + r))
                sw_put_flat(t, (int)(x0 + k), (int)(y0 + r), colour);
}

// Built once per line so that the targets are not set up again for each point. `hr` and `wide`
// stay zeroed when their surface does not exist and must not be used then.
struct LineTargets {
    RasterTarget vram, hr, wide;
    s32 ox;
};

void line_point(const LineTargets& lt, int x, int y, u16 colour)
{
    if (in_clip(lt.vram, x, y))
        sw_put_flat(lt.vram, x, y, colour);
    const s64 s = g_scale;
    if (g_hr)
        block_put(lt.hr, s * x, s * y, colour);
    // ox is in unscaled pixels, so it is added before scaling.
    if (g_wide_cur)
        block_put(lt.wide, s * ((s64)lt.ox + x), s * y, colour);
}

// Draws both end points. `colour_at` receives the point's index k and the length n of the longer
// axis; k runs from 0 to n, because each step advances that axis.
template <typename ColourAt>
void bresenham(int x0, int y0, int x1, int y1, ColourAt colour_at)
{
    LineTargets lt{sw_target_vram(), {}, {}, 0};
    if (g_hr)
        lt.hr = sw_target_hr();
    if (g_wide_cur) {
        lt.wide = sw_target_wide();
        lt.ox = sw_wide_shift();
    }
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx - dy, x = x0, y = y0;
    for (int k = 0;; k++) {
        line_point(lt, x, y, colour_at(k, dx > dy ? dx : dy));
        if (x == x1 && y == y1)
            break;
        // Both tests use the error from before the step, so one step can move on both axes. From
        // (0, 0) to (3, 1) the points are (0, 0), (1, 0), (2, 1), (3, 1).
        const int e2 = 2 * err;
        if (e2 >= -dy)
            err -= dy, x += sx;
        if (e2 <= dx)
            err += dx, y += sy;
    }
}

} // namespace

void sw_draw_line(int x0, int y0, int x1, int y1, u16 colour)
{
    if (!sane(x0, y0, x1, y1))
        return;
    bresenham(x0, y0, x1, y1, [colour](int, int) { return colour; });
}

void sw_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1)
{
    if (!sane(x0, y0, x1, y1))
        return;
    bresenham(x0, y0, x1, y1, [c0, c1](int k, int n) {
        // A line of a single point has length 0; 1 avoids the division by zero and gives c0.
        n = n ? n : 1;
        int out = 0;
        for (int sh = 0; sh <= 10; sh += 5) {
            const int a = c0 >> sh & 31, b = c1 >> sh & 31;
            // Exact at both ends and truncated between: from 0 to 31 over four steps, k = 1 gives
            // 7 and k = 3 gives 23. Bit 15 of the two colours is dropped.
            out |= (a + (k * (b - a)) / n) << sh;
        }
        return (u16)out;
    });
}

// Draws a 16 x 16 tile on the current wide surface only. It overwrites the shared modulation, raw
// and blending state without restoring it, so a later draw must set its own.
void sw_wide_emit_tile(int top, int x, int y, int u, int v, u16 clut_x, u16 clut_y, u16 texpage,
                       u32 colour, int semi, int mode, int raw)
{
    if (!g_wide_cur || !sane(top, x, y, 0))
        return;
    // Reduces 8-bit channels, red lowest, to 5-bit factors: 128 becomes 16, which leaves a texel's
    // colour unchanged.
    g_mod_r = colour >> 3 & 31;
    g_mod_g = colour >> 11 & 31;
    g_mod_b = colour >> 19 & 31;
    g_raw_texture = raw != 0;
    g_semi_trans_enabled = semi != 0;
    g_semi_trans_mode = mode & 3;
    const s64 s = g_scale;
    RasterTarget t = sw_target_wide();
    // Replaces the target's clip with the full surface width and the 240 rows from `top`, so tiles
    // can reach the margins. At scale 2 and top 0 that is rows 0 to 479.
    t.clip_x1 = 0;
    t.clip_x2 = t.width - 1;
    t.clip_y1 = (s32)(s * top) < 0 ? 0 : (s32)(s * top);
    t.clip_y2 = (s32)(s * (top + 240) - 1) > t.height - 1 ? t.height - 1 : (s32)(s * (top + 240) - 1);
    raster_textured_rect(t, s * (sw_wide_shift() + x), s * y, 16 * s, 16 * s, u, v, clut_x, clut_y,
                         texpage);
}
