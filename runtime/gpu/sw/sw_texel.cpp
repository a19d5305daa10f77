// Bilinear texel sampling for the software renderer's filtered draws: four nearest texels of
// the 1x VRAM image (texture window and CLUT applied by texel_fetch), weighted by the sample's
// fraction, transparent texels weighing nothing. Called per pixel by the triangle and
// rectangle fillers while filtering is in effect.
#include <cmath>
#include <cstdlib>

#include "runtime/gpu/sw/sw_internal.h"

static inline int clamp_lim(int t, int lo, int hi) { return t < lo ? lo : t > hi ? hi : t; }

u16 texel_fetch_bilinear(float u, float v, u16 texpage, u16 clut_x, u16 clut_y)
{
    const float fu_floor = std::floor(u), fv_floor = std::floor(v);
    const int iu = (int)fu_floor, iv = (int)fv_floor;
    const int fu = (int)((u - fu_floor) * 256.0f), fv = (int)((v - fv_floor) * 256.0f);
    const bool window_off = g_tw_mask_x == 0 && g_tw_mask_y == 0;
    int bu = iu & 0xFF, bv = iv & 0xFF;
    int un = ((iu & 0xFF) + (fu < 128 ? -1 : 1)) & 0xFF, vn = ((iv & 0xFF) + (fv < 128 ? -1 : 1)) & 0xFF;
    if (window_off) {
        bu = clamp_lim(bu, g_uv_lim[0], g_uv_lim[2]);
        bv = clamp_lim(bv, g_uv_lim[1], g_uv_lim[3]);
        un = clamp_lim(un, g_uv_lim[0], g_uv_lim[2]);
        vn = clamp_lim(vn, g_uv_lim[1], g_uv_lim[3]);
    }
    const u16 base = texel_fetch((u32)bu, (u32)bv, texpage, clut_x, clut_y);
    if (base == 0)
        return 0;
    const u16 tex[4] = {base, texel_fetch((u32)un, (u32)bv, texpage, clut_x, clut_y),
                        texel_fetch((u32)bu, (u32)vn, texpage, clut_x, clut_y),
                        texel_fetch((u32)un, (u32)vn, texpage, clut_x, clut_y)};
    int gu = std::abs(fu - 128), gv = std::abs(fv - 128);
    gu = gu > 128 ? 128 : gu;
    gv = gv > 128 ? 128 : gv;
    int wt[4] = {(256 - gu) * (256 - gv), gu * (256 - gv), (256 - gu) * gv, gu * gv};
    long sum_w = 0, mask_w = 0, ch[3] = {0, 0, 0};
    for (int k = 0; k < 4; k++) {
        if (tex[k] == 0)
            wt[k] = 0;
        sum_w += wt[k];
        if (tex[k] & 0x8000)
            mask_w += wt[k];
        ch[0] += (long)wt[k] * (tex[k] & 31);
        ch[1] += (long)wt[k] * (tex[k] >> 5 & 31);
        ch[2] += (long)wt[k] * (tex[k] >> 10 & 31);
    }
    u16 out = (u16)(ch[0] / sum_w | (ch[1] / sum_w) << 5 | (ch[2] / sum_w) << 10);
    if (2 * mask_w >= sum_w)
        out |= 0x8000;
    return out;
}
