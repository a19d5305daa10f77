// Software renderer state and the operations that move pixels without rasterising: settings,
// internal scale with its high-resolution surface, fill, VRAM-to-VRAM copy, single pixels and
// rectangle transfers, plus the raster targets and coordinate helpers the rasterisers share.
// Called through `SW_BACKEND` by the front end and directly by the OpenGL/Vulkan renderers.
// Every VRAM access wraps (column & 1023, row & 511); the 1x image is the one that is read.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/gpu/sw/sw_internal.h"
#include "runtime/gpu/ws/gpu_ws.h"

// Points at a caller-owned image of 1024 x 512 pixels stored row by row. It is only set here,
// never allocated or freed.
u16* g_vram;
// Both corners are inclusive, so the defaults cover the whole image.
s32 g_clip_x1, g_clip_y1, g_clip_x2 = 1023, g_clip_y2 = 511;
s32 g_semi_trans_enabled, g_semi_trans_mode;
s32 g_mask_set_bit, g_mask_check_bit;
u8 g_tw_mask_x, g_tw_mask_y, g_tw_off_x, g_tw_off_y;
u8 g_mod_r = 16, g_mod_g = 16, g_mod_b = 16;
s32 g_raw_texture;
// The first flag is the one the samplers obey. The second remembers what was asked for, so that
// the request survives while faithful authority holds filtering off.
s32 g_texture_filter, g_texture_filter_req, g_faithful_authority;
// Vertex positions in 16.16 fixed point for the next triangle only. Every triangle draw clears the
// valid flag when it ends, so the positions must be set again before each draw.
s32 g_precise_valid, g_precise_x16[3], g_precise_y16[3];
s32 g_perspective_valid;
float g_perspective_q[3];
static u64 g_perspective_triangles;
s32 g_scale = 1;
u16* g_hr;
// Kept at 1024 x 512 times the scale while g_hr exists; strides and wrapping on that surface rely
// on it.
s32 g_hr_w = 1024, g_hr_h = 512;
// Inclusive texel limits in the order umin, vmin, umax, vmax.
s32 g_uv_lim[4] = {0, 0, 255, 255};

static inline u16& vram_at(int x, int y) { return g_vram[(size_t)(y & 511) * 1024 + (x & 1023)]; }

// The s x s block of VRAM pixel (x, y) on the high-resolution surface, wrapping at its edges.
static void hr_fill_block(int x, int y, u16 value)
{
    const int s = g_scale;
    for (int r = 0; r < s; r++) {
        // At scale 2, pixel (3, 1) covers columns 6 to 7 of rows 2 to 3.
        u16* row = g_hr + (size_t)(((y & 511) * s + r) % g_hr_h) * g_hr_w;
        for (int c = 0; c < s; c++)
            row[((x & 1023) * s + c) % g_hr_w] = value;
    }
}

// Resets the drawing state only: scale, high-resolution surface and faithful authority keep their
// values.
void sw_renderer_init(u16* vram)
{
    g_vram = vram;
    g_clip_x1 = g_clip_y1 = 0;
    g_clip_x2 = 1023;
    g_clip_y2 = 511;
    g_semi_trans_enabled = g_semi_trans_mode = 0;
    g_mask_set_bit = g_mask_check_bit = 0;
    g_tw_mask_x = g_tw_mask_y = g_tw_off_x = g_tw_off_y = 0;
    g_mod_r = g_mod_g = g_mod_b = 16;
    g_raw_texture = 0;
    g_texture_filter = g_texture_filter_req = 0;
}

void sw_renderer_rebind_vram(u16* vram) { g_vram = vram; }

// A new surface starts zeroed and is not filled from VRAM here. A full-image sw_vram_transfer_in,
// which also accepts g_vram itself as the source, rebuilds it.
void sw_renderer_set_scale(int n)
{
    std::free(g_hr);
    g_hr = nullptr;
    // Wide surfaces are addressed as s * g_wide_w by 512 * s, so buffers made for the old scale
    // cannot be used with the new one.
    sw_wide_free_pool();
    // Anything below 2 becomes 1 and anything above 4 becomes 4.
    int s = n < 2 ? 1 : n > 4 ? 4 : n;
    g_scale = s;
    g_hr_w = 1024;
    g_hr_h = 512;
    if (s >= 2) {
        g_hr = (u16*)std::calloc((size_t)1024 * s * 512 * s, sizeof(u16));
        if (g_hr) {
            g_hr_w = 1024 * s;
            g_hr_h = 512 * s;
        } else {
            // Without the surface the scale must return to 1, because the other targets multiply
            // their coordinates by it.
            g_scale = 1;
        }
    }
}

int sw_renderer_scale(void) { return g_scale; }

// Returns the request, not the effect: under faithful authority the answer can be 1 while
// filtering stays off.
int sw_set_texture_filter(unsigned on)
{
    g_texture_filter_req = on != 0;
    g_texture_filter = on != 0 && !g_faithful_authority;
    return on != 0;
}

unsigned sw_texture_filter(void) { return (unsigned)g_texture_filter; }

int sw_set_faithful_authority(int on)
{
    g_faithful_authority = on != 0;
    g_texture_filter = on ? 0 : g_texture_filter_req;
    // Drops data already handed over for the next triangle, which would otherwise still be drawn
    // with it.
    if (on)
        g_precise_valid = g_perspective_valid = 0;
    return g_texture_filter;
}

int sw_faithful_authority(void) { return g_faithful_authority; }

void sw_set_precise_triangle(int valid, int x0, int y0, int x1, int y1, int x2, int y2)
{
    g_precise_x16[0] = x0, g_precise_x16[1] = x1, g_precise_x16[2] = x2;
    g_precise_y16[0] = y0, g_precise_y16[1] = y1, g_precise_y16[2] = y2;
    g_precise_valid = valid != 0 && !g_faithful_authority;
}

void sw_set_perspective_triangle(int valid, float q0, float q1, float q2)
{
    g_perspective_q[0] = q0, g_perspective_q[1] = q1, g_perspective_q[2] = q2;
    // All three q must be positive, since the rasteriser divides by a q interpolated between them.
    const int usable = valid != 0 && q0 > 0 && q1 > 0 && q2 > 0;
    g_perspective_valid = usable && !g_faithful_authority;
    // Counts usable triangles even when faithful authority keeps perspective from being applied.
    if (usable)
        g_perspective_triangles++;
}

u64 sw_perspective_triangle_count(void) { return g_perspective_triangles; }

void sw_set_semi_transparency(int enabled, int mode)
{
    g_semi_trans_enabled = enabled;
    g_semi_trans_mode = mode & 3;
}

void sw_set_mask_bits(int set_mask, int check_mask)
{
    g_mask_set_bit = set_mask;
    g_mask_check_bit = check_mask;
}

// Unpacks four 5-bit fields from the lowest bit up: 0xC63 gives masks 3 and 3, x offset 3 and y
// offset 0.
void sw_set_texture_window(u32 word)
{
    g_tw_mask_x = word & 31;
    g_tw_mask_y = word >> 5 & 31;
    g_tw_off_x = word >> 10 & 31;
    g_tw_off_y = word >> 15 & 31;
}

void sw_set_color_modulation(int r, int g, int b, int raw)
{
    // Reduces 8 bits to the 5-bit range of a colour channel: 128 becomes 16 and 255 becomes 31.
    g_mod_r = (u8)((r & 0xFF) >> 3);
    g_mod_g = (u8)((g & 0xFF) >> 3);
    g_mod_b = (u8)((b & 0xFF) >> 3);
    g_raw_texture = raw;
}

static int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Corners are clamped one by one and never swapped. If x1 ends up greater than x2 the area is
// empty and triangles draw nothing.
void sw_set_draw_area(int x1, int y1, int x2, int y2)
{
    g_clip_x1 = clamp(x1, 0, 1023);
    g_clip_y1 = clamp(y1, 0, 511);
    g_clip_x2 = clamp(x2, 0, 1023);
    g_clip_y2 = clamp(y2, 0, 511);
}

void sw_get_draw_area(int* x1, int* y1, int* x2, int* y2)
{
    *x1 = g_clip_x1, *y1 = g_clip_y1, *x2 = g_clip_x2, *y2 = g_clip_y2;
}

void sw_set_draw_offset(int, int) {}

// Writes straight to memory: draw area, mask bits and semi-transparency have no influence.
void sw_fill_rect(int x, int y, int w, int h, u16 colour)
{
    if (w <= 0 || h <= 0)
        return;
    // Past one full wrap every pixel is written again with the same colour.
    w = w > 1024 ? 1024 : w;
    h = h > 512 ? 512 : h;
    x &= 1023;
    y &= 511;
    for (int i = 0; i < h; i++) {
        u16* row = g_vram + (size_t)((y + i) & 511) * 1024;
        // A run that stays inside the row needs no wrap per pixel. With x = 1000 and w = 48 the
        // other branch is taken, and the last 24 pixels land in columns 0 to 23.
        if (x + w <= 1024) {
            for (int k = 0; k < w; k++)
                row[x + k] = colour;
        } else {
            for (int k = 0; k < w; k++)
                row[(x + k) & 1023] = colour;
        }
    }
    gpu_vram_dirty_mark_rect(x, y, w, h);
    if (!g_hr)
        return;
    const int s = g_scale;
    for (int i = 0; i < h * s; i++) {
        u16* row = g_hr + (size_t)((y * s + i) % g_hr_h) * g_hr_w;
        for (int k = 0; k < w * s; k++)
            row[(x * s + k) % g_hr_w] = colour;
    }
}

void sw_copy_rect(int sx, int sy, int dx, int dy, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    // The GPU core passes at most one full VRAM width and height; the row buffer holds one row.
    w = w > 1024 ? 1024 : w;
    h = h > 512 ? 512 : h;
    sx &= 1023, sy &= 511, dx &= 1023, dy &= 511; // wrapping is modular
    const int s = g_scale;
    u16 row_buf[1024];
    u16* blocks = nullptr;
    // Holds one row of s x s blocks, so that a copy carries the high-resolution detail along
    // instead of enlarging the 1x pixels.
    if (g_hr)
        blocks = (u16*)std::malloc(sizeof(u16) * (size_t)s * s * w);
    const u16 force = g_mask_set_bit ? 0x8000 : 0;
    for (int i = 0; i < h; i++) {
        // The whole row is read before any of it is written, so source and destination may overlap
        // sideways. Rows go top to bottom, so a copy to dy = sy + 1 reads rows it has already
        // written.
        for (int k = 0; k < w; k++)
            row_buf[k] = vram_at(sx + k, sy + i);
        if (blocks) {
            for (int k = 0; k < w; k++)
                for (int r = 0; r < s; r++) {
                    const u16* src = g_hr + (size_t)((((sy + i) & 511) * s + r) % g_hr_h) * g_hr_w;
                    // Blocks lie one after another: at scale 2, pixel 3, row 1, column 0 is stored
                    // at (3 * 2 + 1) * 2 + 0 = 14.
                    for (int c = 0; c < s; c++)
                        blocks[((size_t)k * s + r) * s + c] = src[(((sx + k) & 1023) * s + c) % g_hr_w];
                }
        }
        for (int k = 0; k < w; k++) {
            u16& d = vram_at(dx + k, dy + i);
            // The 1x destination pixel decides for its whole block, which keeps both images in
            // step.
            if (g_mask_check_bit && (d & 0x8000))
                continue;
            d = row_buf[k] | force;
            if (!blocks)
                continue;
            for (int r = 0; r < s; r++) {
                u16* dst = g_hr + (size_t)((((dy + i) & 511) * s + r) % g_hr_h) * g_hr_w;
                for (int c = 0; c < s; c++)
                    dst[(((dx + k) & 1023) * s + c) % g_hr_w] =
                        blocks[((size_t)k * s + r) * s + c] | force;
            }
        }
        if (g_psx_vram_dirty_tracking)
            gpu_vram_dirty_mark_row_impl((u32)(dy + i) & 511);
    }
    std::free(blocks);
}

void sw_vram_write(int x, int y, u16 value)
{
    vram_at(x, y) = value;
    if (g_psx_vram_dirty_tracking)
        gpu_vram_dirty_mark_row_impl((u32)y & 511);
    if (g_hr)
        hr_fill_block(x, y, value);
}

u16 sw_vram_read(int x, int y) { return vram_at(x, y); }

// Needs g_hr to exist. Every block becomes a flat copy of its 1x pixel, so finer detail drawn
// earlier is lost.
static void hr_rebuild_from_vram(void)
{
    const int s = g_scale;
    std::vector<u16> line;
    try {
        line.resize((size_t)g_hr_w);
    } catch (...) {
        // The fallback needs no memory: it writes block by block, more slowly but with the same
        // result.
        for (int y = 0; y < 512; y++)
            for (int x = 0; x < 1024; x++)
                hr_fill_block(x, y, g_vram[(size_t)y * 1024 + x]);
        return;
    }
    for (int y = 0; y < 512; y++) {
        const u16* src = g_vram + (size_t)y * 1024;
        for (int x = 0; x < 1024; x++)
            for (int c = 0; c < s; c++)
                line[(size_t)x * s + c] = src[x];
        for (int r = 0; r < s; r++)
            std::memcpy(g_hr + (size_t)(y * s + r) * g_hr_w, line.data(), sizeof(u16) * g_hr_w);
    }
}

void sw_vram_transfer_in(int x, int y, int w, int h, const u16* pixels)
{
    if (w <= 0 || h <= 0 || !pixels || !g_vram)
        return;
    if (x == 0 && y == 0 && w == 1024 && h == 512) {
        // A caller may pass VRAM itself to force the rebuild below; memcpy must not be given
        // overlapping buffers.
        if (pixels != g_vram)
            std::memcpy(g_vram, pixels, sizeof(u16) * 1024 * 512);
        gpu_vram_dirty_mark_all();
        if (g_hr)
            hr_rebuild_from_vram();
        return;
    }
    x &= 1023, y &= 511; // wrapping is modular
    const int bx = x, by = y;
    // Whole rows can be moved only when nothing wraps and there is no high-resolution surface to
    // update.
    if (!g_hr && by + h <= 512 && bx + w <= 1024) {
        for (int j = 0; j < h; j++)
            std::memmove(g_vram + (size_t)(by + j) * 1024 + bx, pixels + (size_t)j * w,
                         sizeof(u16) * w);
        gpu_vram_dirty_mark_rect(bx, by, w, h);
        return;
    }
    // Width and height are not limited here, so in a transfer larger than VRAM later pixels
    // overwrite earlier ones.
    for (int j = 0; j < h; j++) {
        for (int k = 0; k < w; k++) {
            const u16 p = pixels[(size_t)j * w + k];
            vram_at(x + k, y + j) = p;
            if (g_hr)
                hr_fill_block(x + k, y + j, p);
        }
        if (g_psx_vram_dirty_tracking)
            gpu_vram_dirty_mark_row_impl(((u32)y + (u32)j) & 511);
    }
}

// Reads the 1x image only, so the result does not depend on the scale.
void sw_vram_transfer_out(int x, int y, int w, int h, u16* out)
{
    if (w <= 0 || h <= 0 || !out || !g_vram)
        return;
    if (x == 0 && y == 0 && w == 1024 && h == 512) {
        std::memcpy(out, g_vram, sizeof(u16) * 1024 * 512);
        return;
    }
    x &= 1023, y &= 511; // wrapping is modular
    const int bx = x, by = y;
    if (bx + w <= 1024 && by + h <= 512) {
        for (int j = 0; j < h; j++)
            std::memcpy(out + (size_t)j * w, g_vram + (size_t)(by + j) * 1024 + bx, sizeof(u16) * w);
        return;
    }
    for (int j = 0; j < h; j++)
        for (int k = 0; k < w; k++)
            out[(size_t)j * w + k] = vram_at(x + k, y + j);
}

// ---- Raster targets and coordinate helpers ------------------------------------------------

RasterTarget sw_target_vram(void)
{
    return RasterTarget{g_vram, 1024, 512, 1, g_clip_x1, g_clip_y1, g_clip_x2, g_clip_y2};
}

// The right and bottom limits take in the last pixel's whole block: at scale 2, clip_x2 = 319
// gives 639, where 638 would cut off half of it.
RasterTarget sw_target_hr(void)
{
    const int s = g_scale;
    return RasterTarget{g_hr,           g_hr_w,
                        g_hr_h,         s,
                        s * g_clip_x1,  s * g_clip_y1,
                        s * (g_clip_x2 + 1) - 1, s * (g_clip_y2 + 1) - 1};
}

// Sideways the clip follows the view padding rather than the draw area; vertically the draw area
// still applies.
RasterTarget sw_target_wide(void)
{
    const int s = g_scale;
    RasterTarget t{g_wide_cur,          s * g_wide_w,
                   512 * s,             s,
                   s * view_pad_left,   s * g_clip_y1,
                   s * (g_wide_w - view_pad_right) - 1, s * (g_clip_y2 + 1) - 1};
    // Negative padding would put the limits outside the surface, and the fillers rely on them to
    // stay in bounds.
    t.clip_x1 = t.clip_x1 < 0 ? 0 : t.clip_x1;
    t.clip_x2 = t.clip_x2 > t.width - 1 ? t.width - 1 : t.clip_x2;
    return t;
}

// In 1x pixels; callers multiply it by the scale.
s32 sw_wide_shift(void) { return view_shift + g_wide_off - g_wide_cur_base; }

int sw_backdrop_stretch_applies(void)
{
    // The second width test also guarantees the non-zero divisor that sw_backdrop_stretch_x needs.
    return g_ws_bd_stretch_on && g_wide_w > 0 && g_wide_w - 2 * g_wide_off > 0 &&
           psx_ws_prim_in_backdrop();
}

// Scales x about the centre of the unwidened picture. With g_wide_w 400, g_wide_off 40, base 0 and
// no percentage, the centre is 160 and the factor 1.25, so 0 goes to -40 and 320 to 360.
s32 sw_backdrop_stretch_x(s32 x)
{
    const int iw = g_wide_w - 2 * g_wide_off;
    const float c = (float)g_wide_cur_base + (float)iw * 0.5f;
    const float f = g_ws_bd_stretch_pct > 0 ? (float)g_ws_bd_stretch_pct / 100.0f
                                            : (float)g_wide_w / (float)iw;
    const float xs = ((float)x - c) * f + c;
    // The cast truncates towards zero, so the half is added away from zero to round both signs
    // alike.
    return (s32)(xs < 0 ? xs - 0.5f : xs + 0.5f);
}

// Scales before rounding to keep the subpixel part: 1.25 (0x14000) at scale 2 is 2.5 and gives 3.
// Halves round away from zero, so 1.5 gives 2 and -1.5 gives -2 at scale 1.
s32 sw_round_16_16(s32 p, s32 s)
{
    const s64 P = (s64)s * p;
    return P >= 0 ? (s32)((P + 0x8000) >> 16) : (s32)-((0x8000 - P) >> 16);
}

void sw_store_uv_limits(s32 umin, s32 umax, s32 vmin, s32 vmax)
{
    // A difference above bit 7 means the range crosses a 256-texel boundary. 250 to 260 would mask
    // to 250 to 4, so the full range is used, while 256 to 300 masks cleanly to 0 to 44.
    if ((umin ^ umax) > 255)
        g_uv_lim[0] = 0, g_uv_lim[2] = 255;
    else
        g_uv_lim[0] = umin & 0xFF, g_uv_lim[2] = umax & 0xFF;
    if ((vmin ^ vmax) > 255)
        g_uv_lim[1] = 0, g_uv_lim[3] = 255;
    else
        g_uv_lim[1] = vmin & 0xFF, g_uv_lim[3] = vmax & 0xFF;
}
