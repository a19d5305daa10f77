// Shared state and the per-pixel pipeline of the software renderer, used by its state, triangle,
// rectangle/line and display files. A primitive is drawn on up to three `RasterTarget`s (VRAM,
// the high-resolution surface, the current wide surface); the pixel write here is the same for
// all of them. Texels always come from the 1x VRAM image. Main thread only, no locks.
#pragma once

#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/gpu/sw/sw_renderer.h"

// Renderer state (the variables every sw_ file reads; set in sw_state.cpp).
extern u16* g_vram;
extern s32 g_clip_x1, g_clip_y1, g_clip_x2, g_clip_y2;
extern s32 g_semi_trans_enabled, g_semi_trans_mode;
extern s32 g_mask_set_bit, g_mask_check_bit;
extern u8 g_tw_mask_x, g_tw_mask_y, g_tw_off_x, g_tw_off_y;
extern u8 g_mod_r, g_mod_g, g_mod_b;
extern s32 g_raw_texture;
extern s32 g_texture_filter, g_texture_filter_req, g_faithful_authority;
extern s32 g_precise_valid, g_precise_x16[3], g_precise_y16[3];
extern s32 g_perspective_valid;
extern float g_perspective_q[3];
extern s32 g_scale;
extern u16* g_hr;
extern s32 g_hr_w, g_hr_h;
extern s32 g_uv_lim[4]; // u min, v min, u max, v max

// Wide surfaces (sw_display.cpp).
extern s32 g_wide_w, g_wide_off;
extern u16* g_wide_surf[4];
extern s32 g_wide_base[4];
extern u16* g_wide_cur;
extern s32 g_wide_cur_base;
extern s32 view_enabled, view_shift, view_pad_left, view_pad_right;
void sw_wide_free_pool(void);


struct RasterTarget {
    u16* pixels;
    s32 width, height, scale;
    s32 clip_x1, clip_y1, clip_x2, clip_y2;
};

// The targets of the current draw; clip rectangles are already inside the surface.
RasterTarget sw_target_vram(void);
RasterTarget sw_target_hr(void);   // only when g_hr
RasterTarget sw_target_wide(void); // only when g_wide_cur
s32 sw_wide_shift(void);           // ox: view_shift + g_wide_off - g_wide_cur_base
int sw_backdrop_stretch_applies(void);
s32 sw_backdrop_stretch_x(s32 x);
s32 sw_round_16_16(s32 p, s32 s); // nearest integer to s * p / 65536, halves away from zero
void sw_store_uv_limits(s32 umin, s32 umax, s32 vmin, s32 vmax);

inline u16 blend_pixels(u16 b, u16 f, int mode)
{
    int out = 0;
    for (int sh = 0; sh <= 10; sh += 5) {
        int cb = b >> sh & 31, cf = f >> sh & 31, c;
        switch (mode) {
        case 0: c = (cb + cf) >> 1; break;
        case 1: c = cb + cf > 31 ? 31 : cb + cf; break;
        case 2: c = cb - cf < 0 ? 0 : cb - cf; break;
        default: c = cb + (cf >> 2) > 31 ? 31 : cb + (cf >> 2); break;
        }
        out |= c << sh;
    }
    return (u16)out;
}

// Steps 3 and 5-7 of the pixel write: mask check, blending, mask set, store, dirty row.
inline void sw_store(const RasterTarget& t, int x, int y, u16 f, bool blend)
{
    u16* d = t.pixels + (size_t)y * (size_t)t.width + (size_t)x;
    if (g_mask_check_bit && (*d & 0x8000))
        return;
    if (blend)
        f = blend_pixels(*d, f, g_semi_trans_mode);
    if (g_mask_set_bit)
        f |= 0x8000;
    *d = f;
    if (g_psx_vram_dirty_tracking && t.pixels == g_vram)
        gpu_vram_dirty_mark_row_impl((u32)y);
}

inline void sw_put_flat(const RasterTarget& t, int x, int y, u16 colour)
{
    sw_store(t, x, y, colour, g_semi_trans_enabled != 0);
}

inline u16 sw_modulate(u16 texel, int fr, int fg, int fb)
{
    int r = (fr * (texel & 31)) >> 4, g = (fg * (texel >> 5 & 31)) >> 4,
        b = (fb * (texel >> 10 & 31)) >> 4;
    r = r > 31 ? 31 : r;
    g = g > 31 ? 31 : g;
    b = b > 31 ? 31 : b;
    return (u16)(r | g << 5 | b << 10);
}

// The textured pixel write for an already-fetched texel (0 = transparent).
inline void put_textured(const RasterTarget& t, int x, int y, u16 texel, int fr, int fg, int fb,
                         int raw)
{
    if (texel == 0)
        return;
    if (g_mask_check_bit && (t.pixels[(size_t)y * (size_t)t.width + (size_t)x] & 0x8000))
        return;
    u16 f = raw ? (u16)(texel & 0x7FFF) : sw_modulate(texel, fr, fg, fb);
    sw_store(t, x, y, f, g_semi_trans_enabled && (texel & 0x8000));
}

inline u16 texel_fetch(u32 u, u32 v, u16 texpage, u16 clut_x, u16 clut_y)
{
    u = (u & ~(u32)(g_tw_mask_x * 8)) | (u32)((g_tw_off_x & g_tw_mask_x) * 8);
    v = (v & ~(u32)(g_tw_mask_y * 8)) | (u32)((g_tw_off_y & g_tw_mask_y) * 8);
    const u16* row = g_vram + (size_t)((v + 256 * (texpage >> 4 & 1)) & 511) * 1024;
    u32 page_x = (texpage & 15) * 64u;
    if (texpage & 0x100)
        return row[(page_x + u) & 1023];
    const u16* clut = g_vram + (size_t)(clut_y & 511) * 1024;
    u32 index;
    if (texpage & 0x80)
        index = (u32)row[(page_x + u / 2) & 1023] >> ((u & 1) * 8) & 0xFF;
    else
        index = (u32)row[(page_x + u / 4) & 1023] >> ((u & 3) * 4) & 0xF;
    return clut[(clut_x + index) & 1023];
}

// texel_fetch with the per-draw work done once: texture window, page and CLUT rows. Used by
// the fast spans; `sample<D>` gives exactly texel_fetch's texel for depth D (0 4-bit, 1 8-bit,
// 2 15-bit).
struct TexSampler {
    const u16* vram;
    const u16* clut_row;
    u32 clut_x, u_and, u_or, v_and, v_or, page_x, page_y;
    int depth;
};

inline TexSampler sw_sampler(u16 texpage, u16 clut_x, u16 clut_y)
{
    TexSampler s;
    s.vram = g_vram;
    s.clut_row = g_vram + (size_t)(clut_y & 511) * 1024;
    s.clut_x = clut_x;
    s.u_and = ~(u32)(g_tw_mask_x * 8) & 0xFF;
    s.u_or = (u32)((g_tw_off_x & g_tw_mask_x) * 8);
    s.v_and = ~(u32)(g_tw_mask_y * 8) & 0xFF;
    s.v_or = (u32)((g_tw_off_y & g_tw_mask_y) * 8);
    s.page_x = (texpage & 15) * 64u;
    s.page_y = 256u * (texpage >> 4 & 1);
    s.depth = texpage & 0x100 ? 2 : texpage & 0x80 ? 1 : 0;
    return s;
}

template <int D>
inline u16 sample(const TexSampler& s, u32 u, u32 v)
{
    u = (u & 0xFF & s.u_and) | s.u_or;
    v = (v & 0xFF & s.v_and) | s.v_or;
    const u16* row = s.vram + (size_t)((v + s.page_y) & 511) * 1024;
    if constexpr (D == 2)
        return row[(s.page_x + u) & 1023];
    u32 index;
    if constexpr (D == 1)
        index = (u32)row[(s.page_x + u / 2) & 1023] >> ((u & 1) * 8) & 0xFF;
    else
        index = (u32)row[(s.page_x + u / 4) & 1023] >> ((u & 3) * 4) & 0xF;
    return s.clut_row[(s.clut_x + index) & 1023];
}

// True when a textured pixel write is only "store the modulated texel": no mask bits, no
// blending and no dirty-row tracking in force.
inline bool sw_plain_writes(void)
{
    return !g_mask_check_bit && !g_mask_set_bit && !g_semi_trans_enabled &&
           !g_psx_vram_dirty_tracking;
}

// Per-pixel modulation factors of a run: arrays (shaded textured triangles) or one colour.
struct RunFactors {
    const int *r, *g, *b; // null: the uniform factors below
    int ur, ug, ub;
};

// Writes n texels of one row starting at column x with the pixel write's rules. Plain: the
// short path of sw_plain_writes. Mode 0: per-pixel factors, 1: uniform factors, 2: texels
// unchanged (raw, or the neutral factor 16 on every channel, which gives the same colour).
template <int D, bool Plain, int Mode>
inline void sw_textured_run(const RasterTarget& t, int x, int y, int n, const TexSampler& s,
                            const int* u, const int* v, const RunFactors& f, int raw)
{
    u16* row = t.pixels + (size_t)y * (size_t)t.width + (size_t)x;
    // Scaled surfaces repeat each texel over neighbouring pixels; their writes never reach
    // VRAM, so the last fetch can be reused. On VRAM a write may change the next texel.
    const bool reuse = t.pixels != s.vram;
    u32 last_u = ~0u, last_v = ~0u;
    u16 last = 0;
    for (int k = 0; k < n; k++) {
        u16 texel;
        if (reuse && (u32)u[k] == last_u && (u32)v[k] == last_v) {
            texel = last;
        } else {
            texel = sample<D>(s, (u32)u[k], (u32)v[k]);
            last_u = (u32)u[k], last_v = (u32)v[k], last = texel;
        }
        if constexpr (Plain) {
            if (!texel)
                continue;
            if constexpr (Mode == 2)
                row[k] = (u16)(texel & 0x7FFF);
            else if constexpr (Mode == 1)
                row[k] = sw_modulate(texel, f.ur, f.ug, f.ub);
            else
                row[k] = sw_modulate(texel, f.r[k], f.g[k], f.b[k]);
        } else if constexpr (Mode == 0) {
            put_textured(t, x + k, y, texel, f.r[k], f.g[k], f.b[k], raw);
        } else {
            put_textured(t, x + k, y, texel, f.ur, f.ug, f.ub, raw);
        }
    }
}

template <bool Plain, int Mode>
inline void sw_textured_run_depth(const RasterTarget& t, int x, int y, int n, const TexSampler& s,
                                  const int* u, const int* v, const RunFactors& f, int raw)
{
    switch (s.depth) {
    case 0: sw_textured_run<0, Plain, Mode>(t, x, y, n, s, u, v, f, raw); break;
    case 1: sw_textured_run<1, Plain, Mode>(t, x, y, n, s, u, v, f, raw); break;
    default: sw_textured_run<2, Plain, Mode>(t, x, y, n, s, u, v, f, raw); break;
    }
}

inline void sw_textured_span(const RasterTarget& t, int x, int y, int n, const TexSampler& s,
                             const int* u, const int* v, const RunFactors& f, int raw)
{
    const bool plain = sw_plain_writes();
    const bool same = raw || (!f.r && f.ur == 16 && f.ug == 16 && f.ub == 16);
    if (plain && same)
        sw_textured_run_depth<true, 2>(t, x, y, n, s, u, v, f, raw);
    else if (plain && !f.r)
        sw_textured_run_depth<true, 1>(t, x, y, n, s, u, v, f, raw);
    else if (plain)
        sw_textured_run_depth<true, 0>(t, x, y, n, s, u, v, f, raw);
    else if (!f.r)
        sw_textured_run_depth<false, 1>(t, x, y, n, s, u, v, f, raw);
    else
        sw_textured_run_depth<false, 0>(t, x, y, n, s, u, v, f, raw);
}

u16 texel_fetch_bilinear(float u, float v, u16 texpage, u16 clut_x, u16 clut_y);

// The sample offset of bilinear filtering on a target of the given scale.
inline float sw_sample_offset(int scale)
{
    return scale > 0 ? 0.5f / (float)scale - 0.015625f : 0.484375f;
}
