// Display output and wide surfaces of the software renderer: VRAM (or the high-resolution
// surface) to 0xFFRRGGBB pixels for presentation and screenshots, and the pool of up to four
// wide surfaces that native widescreen draws into, keyed by the display buffer's VRAM x origin.
// Slots of `SW_BACKEND`, called through the front end on the main thread.
#include <cstdlib>

#include "runtime/gpu/sw/sw_internal.h"

// Both are in unscaled pixels and are multiplied by `g_scale` at each use. Width 0 means that no
// wide surface can be found or allocated.
s32 g_wide_w, g_wide_off;
u16* g_wide_surf[4];
s32 g_wide_base[4] = {-1, -1, -1, -1};
// Borrowed from the pool, not owned; null while no wide surface is being drawn to.
u16* g_wide_cur;
s32 g_wide_cur_base;
s32 view_enabled, view_shift, view_pad_left, view_pad_right;

// Copies the top bits of each 5-bit channel into the low bits so that the full range is reached:
// 31 becomes 255 and 16 becomes 132. Bit 15 of the pixel is ignored.
static inline u32 to_argb(u16 p)
{
    const u32 r = p & 31, g = p >> 5 & 31, b = p >> 10 & 31;
    return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
}

// The stride counts bytes, not pixels, hence the step through a byte pointer.
static inline u32* out_row(u32* out, int stride, int i)
{
    return (u32*)((u8*)out + (size_t)i * (size_t)stride);
}

int sw_render_display(u32* out, int stride, int x, int y, int w, int h)
{
    if (w < 1 || h < 1)
        return 0;
    x &= 1023; // wrapping is modular, so reduce first and keep the sums small
    y &= 511;
    for (int i = 0; i < h; i++) {
        // Rows wrap from the bottom of VRAM to the top: with y = 500 and h = 20, the last eight
        // rows come from rows 0 to 7.
        const u16* src = g_vram + (size_t)((y + i) & 511) * 1024;
        u32* dst = out_row(out, stride, i);
        for (int j = 0; j < w; j++)
            dst[j] = to_argb(src[(x + j) & 1023]);
    }
    return w * h;
}

// Writes w * scale by h * scale pixels, or plain w by h when there is no high-resolution surface.
// The returned count is what tells the two apart.
int sw_render_display_hires(u32* out, int stride, int x, int y, int w, int h)
{
    if (!g_hr)
        return sw_render_display(out, stride, x, y, w, h);
    const int s = g_scale;
    if (w < 1 || h < 1)
        return 0;
    const int bx = (x & 1023) * s, by = (y & 511) * s;
    for (int i = 0; i < h * s; i++) {
        // Wraps by remainder rather than by mask, so the surface size need not be a power of two.
        const u16* src = g_hr + (size_t)((by + i) % g_hr_h) * g_hr_w;
        u32* dst = out_row(out, stride, i);
        for (int j = 0; j < w * s; j++)
            dst[j] = to_argb(src[(bx + j) % g_hr_w]);
    }
    return w * s * h * s;
}

// Surfaces are sized from `g_scale` and `g_wide_w` when allocated. The pool must be emptied before
// either changes, or the row loops would run past the old buffers.
void sw_wide_free_pool(void)
{
    for (int k = 0; k < 4; k++) {
        std::free(g_wide_surf[k]);
        g_wide_surf[k] = nullptr;
        g_wide_base[k] = -1;
    }
    // The current target pointed into the pool just freed.
    g_wide_cur = nullptr;
}

static size_t wide_pixels(void) { return (size_t)g_scale * g_wide_w * 512 * g_scale; }

// Lookup only, so that displaying or dumping an unknown base does not allocate a surface.
static u16* wide_surf_find(int base)
{
    for (int k = 0; k < 4; k++)
        if (g_wide_surf[k] && g_wide_base[k] == base)
            return g_wide_surf[k];
    return nullptr;
}

// Finds the surface of a base or allocates a zeroed one in the first free slot. No slot is
// evicted: with four bases in use, a fifth gets null until the pool is freed.
static u16* wide_surf_for(int base)
{
    if (g_wide_w < 1)
        return nullptr;
    if (u16* s = wide_surf_find(base))
        return s;
    for (int k = 0; k < 4; k++) {
        if (g_wide_surf[k])
            continue;
        g_wide_surf[k] = (u16*)std::calloc(wide_pixels(), sizeof(u16));
        if (!g_wide_surf[k])
            return nullptr;
        g_wide_base[k] = base;
        return g_wide_surf[k];
    }
    return nullptr;
}

void sw_wide_configure(int w, int off)
{
    // With the width unchanged, the surfaces, their contents and the current target all survive;
    // only the margin offset moves.
    if (w >= 1 && w == g_wide_w) {
        g_wide_off = off;
        return;
    }
    sw_wide_free_pool();
    // A surface is at most a few VRAM widths wide; larger requests cannot be presented.
    if (w < 1 || w > 4096) {
        g_wide_w = g_wide_off = 0;
        return;
    }
    g_wide_w = w;
    g_wide_off = off;
}

void sw_wide_set_view(int enabled, int shift, int pad_left, int pad_right)
{
    if (!enabled)
        shift = pad_left = pad_right = 0;
    view_enabled = enabled != 0;
    view_shift = shift;
    view_pad_left = pad_left;
    view_pad_right = pad_right;
}

u16* sw_wide_set_target(int base)
{
    // May be null; drawing code tests `g_wide_cur` before it uses the base stored below.
    g_wide_cur = wide_surf_for(base);
    g_wide_cur_base = base;
    return g_wide_cur;
}

void sw_wide_disable_target(void) { g_wide_cur = nullptr; }

// Rows are unscaled and clamped here; columns are already scaled and are not clamped, so callers
// must pass a range inside the surface.
static void fill_rows(u16* surf, int y, int h, int col0, int col1, u16 colour)
{
    const s64 s = g_scale, W = s * g_wide_w;
    s64 r0 = s * y, r1 = s * ((s64)y + h);
    r0 = r0 < 0 ? 0 : r0;
    r1 = r1 > 512 * s ? 512 * s : r1;
    for (s64 r = r0; r < r1; r++)
        for (int c = col0; c < col1; c++)
            surf[r * W + c] = colour;
}

u16* sw_wide_clear(int base, int y, int h, u16 colour)
{
    u16* surf = wide_surf_for(base);
    if (surf)
        fill_rows(surf, y, h, 0, g_scale * g_wide_w, colour);
    return surf;
}

u16* sw_wide_clear_margins(int base, int y, int h, u16 colour, int flags)
{
    u16* surf = wide_surf_for(base);
    const int W = g_scale * g_wide_w;
    // With width 480, offset 80 and scale 1 the margins are columns 0-79 and 400-479. Margins that
    // would meet or overlap are not cleared at all.
    const s64 m = (s64)g_scale * g_wide_off;
    if (!surf || m <= 0 || 2 * m >= W)
        return surf;
    if (flags & 1)
        fill_rows(surf, y, h, 0, (int)m, colour);
    if (flags & 2)
        fill_rows(surf, y, h, W - (int)m, W, colour);
    return surf;
}

int sw_render_wide_display(u32* out, int stride, int base, int y, int h)
{
    u16* surf = g_wide_w > 0 ? wide_surf_find(base) : nullptr;
    if (!surf || h < 1)
        return 0;
    const int s = g_scale, W = s * g_wide_w, H = 512 * s;
    for (int i = 0; i < h * s; i++) {
        s64 r = (s64)y * s + i;
        // Rows outside the surface repeat the nearest edge row instead of wrapping as the VRAM
        // display does.
        r = r < 0 ? 0 : r > H - 1 ? H - 1 : r;
        const u16* src = surf + (size_t)r * W;
        u32* dst = out_row(out, stride, i);
        for (int j = 0; j < W; j++)
            dst[j] = to_argb(src[j]);
    }
    return W * s * h;
}

int sw_wide_dump_full(u32* out, int capacity, u32* width, u32* height, int base)
{
    u16* surf = g_wide_w > 0 ? wide_surf_find(base) : nullptr;
    const size_t n = wide_pixels();
    // All or nothing: `capacity` counts pixels, and on failure neither the buffer nor the two
    // sizes are written.
    if (!surf || capacity < 0 || (size_t)capacity < n)
        return 0;
    for (size_t k = 0; k < n; k++)
        out[k] = to_argb(surf[k]);
    if (width)
        *width = (u32)(g_scale * g_wide_w);
    if (height)
        *height = (u32)(512 * g_scale);
    return (int)n;
}

int sw_wide_width(void) { return g_wide_w; }
