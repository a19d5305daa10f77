// The reverb unit: one step per two output frames over the work area at the top of SPU
// RAM (same-side and cross-side reflections, four combs, two all-pass filters), every
// access checked against the IRQ address. The mixer (spu_mix.cpp) calls reverb_step with
// the averaged reverb send; the state (rev_cur, rev_out_l/r) lives in g_spu.
#include "runtime/media/spu/spu_internal.h"

namespace {

// The reverb configuration words, in register order from 0x1F801DC0.
enum : u32 {
    APF1_DIST, APF2_DIST, IIR_VOL, COMB1_VOL, COMB2_VOL, COMB3_VOL, COMB4_VOL, WALL_VOL, APF1_VOL, APF2_VOL,
    SAME_L, SAME_R, COMB1_L, COMB1_R, COMB2_L, COMB2_R, SAME_SRC_L, SAME_SRC_R, DIFF_L, DIFF_R, COMB3_L, COMB3_R,
    COMB4_L, COMB4_R, DIFF_SRC_L, DIFF_SRC_R, APF1_L, APF1_R, APF2_L, APF2_R, IN_VOL_L, IN_VOL_R,
};

inline s32 clamp16(s64 v) { return v < -0x8000 ? -0x8000 : v > 0x7FFF ? 0x7FFF : (s32)v; }

struct Area {
    const u16* r;   // the configuration words
    u32 base;       // B, the work area's first byte
    u32 size;       // 0x80000 - B
    bool writes;    // master enable: off keeps reads (and their interrupt) but skips writes

    s32 vol(u32 k) const { return (s16)r[k]; }
    s64 off(u32 k) const { return (s64)r[k] * 8; }

    // The RAM address of byte offset x from the moving position.
    u32 at(s64 x) const
    {
        s64 o = (s64)g_spu.rev_cur + x - base;
        if (o < 0 || o >= (s64)size) {
            o %= (s64)size;
            if (o < 0)
                o += size;
        }
        return (base + (u32)o) & 0x7FFFE;
    }

    s32 read(s64 x) const
    {
        const u32 a = at(x);
        spu_irq_check(a, 1);
        return (s16)(g_spu.spu_ram[a] | g_spu.spu_ram[a + 1] << 8);
    }

    void write(s64 x, s32 v) const
    {
        if (!writes)
            return;
        const u32 a = at(x);
        spu_irq_check(a, 1);
        g_spu.spu_ram[a] = (u8)v;
        g_spu.spu_ram[a + 1] = (u8)(v >> 8);
    }

    // vol x [x] >> 15, one term.
    s32 term(u32 vol_reg, s64 x) const { return vol(vol_reg) * read(x) >> 15; }

    // A reflection: [dst] = clamp(t + (iir x (in + (wall x [src] >> 15) - t) >> 15)), t = [dst - 2].
    void reflect(u32 dst, u32 src, s32 in) const
    {
        const s32 t = read(off(dst) - 2);
        const s64 inner = (s64)in + term(WALL_VOL, off(src)) - t;
        write(off(dst), clamp16(t + ((s64)vol(IIR_VOL) * inner >> 15)));
    }
};

} // namespace

void reverb_step(s32 in_l, s32 in_r, int enabled)
{
    Area a;
    a.r = &g_spu.spu_regs[SPU_R_REVERB];
    a.base = (u32)g_spu.spu_regs[SPU_R_REV_BASE] * 8;
    a.size = SPU_RAM_BYTES - a.base;
    a.writes = enabled != 0;

    const s32 lin = a.vol(IN_VOL_L) * in_l >> 15;
    const s32 rin = a.vol(IN_VOL_R) * in_r >> 15;
    a.reflect(SAME_L, SAME_SRC_L, lin);
    a.reflect(SAME_R, SAME_SRC_R, rin);
    a.reflect(DIFF_L, DIFF_SRC_R, lin);
    a.reflect(DIFF_R, DIFF_SRC_L, rin);

    const u32 comb_l[4] = {COMB1_L, COMB2_L, COMB3_L, COMB4_L}, comb_r[4] = {COMB1_R, COMB2_R, COMB3_R, COMB4_R};
    s32 lc = 0, rc = 0;
    for (u32 k = 0; k < 4; k++)
        lc += a.term(COMB1_VOL + k, a.off(comb_l[k]));
    for (u32 k = 0; k < 4; k++)
        rc += a.term(COMB1_VOL + k, a.off(comb_r[k]));

    const s64 apf1 = a.off(APF1_DIST), apf2 = a.off(APF2_DIST);
    const s32 l1 = clamp16(lc - a.term(APF1_VOL, a.off(APF1_L) - apf1));
    a.write(a.off(APF1_L), l1);
    const s32 y = a.read(a.off(APF1_L) - apf1);
    const s32 r1 = clamp16(rc - a.term(APF1_VOL, a.off(APF1_R) - apf1));
    a.write(a.off(APF1_R), r1);
    const s32 w = a.read(a.off(APF1_R) - apf1);

    const s32 la = (l1 * a.vol(APF1_VOL) >> 15) + y;
    const s32 l2 = clamp16(la - a.term(APF2_VOL, a.off(APF2_L) - apf2));
    a.write(a.off(APF2_L), l2);
    const s32 q = a.read(a.off(APF2_L) - apf2);
    const s32 ra = (r1 * a.vol(APF1_VOL) >> 15) + w;
    const s32 r2 = clamp16(ra - a.term(APF2_VOL, a.off(APF2_R) - apf2));
    a.write(a.off(APF2_R), r2);
    const s32 s = a.read(a.off(APF2_R) - apf2);

    g_spu.rev_out_l = clamp16(q + (a.vol(APF2_VOL) * l2 >> 15)) * (s32)spu_reg_s16(SPU_R_REV_OUT_L) >> 15;
    g_spu.rev_out_r = clamp16(s + (a.vol(APF2_VOL) * r2 >> 15)) * (s32)spu_reg_s16(SPU_R_REV_OUT_R) >> 15;
    const u32 next = (g_spu.rev_cur + 2) & 0x7FFFE;
    g_spu.rev_cur = next < a.base ? a.base : next;
}
