// Fixed-point building blocks shared by every GTE command: the 44-bit MAC range checks,
// MAC/IR saturation, matrix-row accumulation and the colour FIFO push. Inline so the
// per-vertex paths (RTPS/RTPT, the lighting triples) compile to straight-line code.
// Internal to runtime/gte/.
#pragma once

#include "runtime/gte/gte_state.h"

namespace Corvane::GTE {

#define GTE_INLINE inline __attribute__((always_inline))

enum : u32 {
    GTE_FLAG_IR0 = 1u << 12,
    GTE_FLAG_SY2 = 1u << 13,
    GTE_FLAG_SX2 = 1u << 14,
    GTE_FLAG_MAC0_NEG = 1u << 15,
    GTE_FLAG_MAC0_POS = 1u << 16,
    GTE_FLAG_DIV = 1u << 17,
    GTE_FLAG_SZ3_OTZ = 1u << 18,
    GTE_FLAG_ERROR_MASK = 0x7F87E000u,
    GTE_FLAG_ERROR = 1u << 31,
};

constexpr s64 GTE_MAC_MAX = (s64(1) << 43) - 1;
constexpr s64 GTE_MAC_MIN = -(s64(1) << 43);

GTE_INLINE s64 gte_wrap44(s64 v) { return s64(u64(v) << 20) >> 20; }

GTE_INLINE s32 gte_clamp(s64 v, s32 lo, s32 hi) { return v < lo ? lo : v > hi ? hi : s32(v); }

// Row i (1..3): overflow sets bit 31-i, underflow bit 28-i.
GTE_INLINE void gte_check_mac(GTEState* s, int i, s64 v) {
    if (v > GTE_MAC_MAX)
        s->flag |= 1u << (31 - i);
    else if (v < GTE_MAC_MIN)
        s->flag |= 1u << (28 - i);
}

GTE_INLINE void gte_check_mac0(GTEState* s, s64 v) {
    if (v > 0x7FFFFFFFll)
        s->flag |= GTE_FLAG_MAC0_POS;
    else if (v < -0x80000000ll)
        s->flag |= GTE_FLAG_MAC0_NEG;
}

// v clamped to lo..hi; leaving the range sets `bit` in a local flag word (0: no flag).
GTE_INLINE s32 gte_saturate(s32 v, s32 lo, s32 hi, u32& flag, u32 bit) {
    if (__builtin_expect(u32(v) - u32(lo) > u32(hi) - u32(lo), 0)) {
        flag |= bit;
        return v < lo ? lo : hi;
    }
    return v;
}

GTE_INLINE void gte_mac0_flags(u32& flag, s64 v) {
    if (__builtin_expect(v != s64(s32(v)), 0))
        flag |= v > 0 ? GTE_FLAG_MAC0_POS : GTE_FLAG_MAC0_NEG;
}

GTE_INLINE void gte_set_ir(GTEState* s, int i, s64 v, s32 lo) {
    s32 c = gte_clamp(v, lo, 0x7FFF);
    if (c != v)
        s->flag |= 1u << (25 - i);
    s->ir[i] = s16(c);
}

GTE_INLINE void gte_store_mac_ir(GTEState* s, int i, s64 sum, int shift, s32 lo) {
    gte_check_mac(s, i, sum);
    s32 m = s32(gte_wrap44(sum) >> shift);
    s->mac[i] = m;
    gte_set_ir(s, i, m, lo);
}

// A translation below 2^30 in magnitude keeps every partial sum of a row with 16-bit
// operands inside the 44-bit range: its checks cannot fire and its wraps change nothing.
GTE_INLINE bool gte_fits30(s64 t) { return t >= -(s64(1) << 30) && t < (s64(1) << 30); }
GTE_INLINE bool gte_fits30(const s32* t) { return gte_fits30(t[0]) && gte_fits30(t[1]) && gte_fits30(t[2]); }

GTE_INLINE s64 gte_row_small(s64 t, const s16* m, s64 x, s64 y, s64 z) {
    return t * 0x1000 + s64(m[0]) * x + s64(m[1]) * y + s64(m[2]) * z;
}

// gte_store_mac_ir for a sum known to be inside the 44-bit range.
GTE_INLINE void gte_store_mac_ir_small(GTEState* s, int i, s64 sum, int shift, s32 lo) {
    s32 m = s32(sum >> shift);
    s->mac[i] = m;
    gte_set_ir(s, i, m, lo);
}

// ((T*0x1000 + M1*X) + M2*Y) + M3*Z, checked and wrapped to 44 bits after the first two adds.
GTE_INLINE s64 gte_row(GTEState* s, int i, s64 t, const s16* m, s64 x, s64 y, s64 z) {
    s64 acc = t * 0x1000 + s64(m[0]) * x;
    gte_check_mac(s, i, acc);
    acc = gte_wrap44(acc) + s64(m[1]) * y;
    gte_check_mac(s, i, acc);
    return gte_wrap44(acc) + s64(m[2]) * z;
}

GTE_INLINE u32 gte_colour_channel(GTEState* s, int i) {
    s32 m = s->mac[i];
    if (m < 0) {
        s->flag |= 1u << (22 - i);
        return 0;
    }
    if (m > 0xFFF) {
        s->flag |= 1u << (22 - i);
        return 0xFF;
    }
    return u32(m) >> 4;
}

GTE_INLINE void gte_push_colour(GTEState* s) {
    u32 r = gte_colour_channel(s, 1);
    u32 g = gte_colour_channel(s, 2);
    u32 b = gte_colour_channel(s, 3);
    s->rgb_fifo[0] = s->rgb_fifo[1];
    s->rgb_fifo[1] = s->rgb_fifo[2];
    s->rgb_fifo[2] = r | g << 8 | b << 16 | u32(s->rgbc.code) << 24;
}

// Runs f.template operator()<Shift, Lo>() with the command's value shift and IR lower bound
// as constants, so a kernel compiles to one instance per combination.
template <typename F> GTE_INLINE void gte_with_shift_lo(u32 cmd, F f) {
    switch ((cmd >> 18 & 2) | (cmd >> 10 & 1)) {
    case 0: return f.template operator()<0, -0x8000>();
    case 1: return f.template operator()<0, 0>();
    case 2: return f.template operator()<12, -0x8000>();
    default: return f.template operator()<12, 0>();
    }
}

GTE_INLINE void gte_finish_flag(GTEState* s) {
    if (s->flag & GTE_FLAG_ERROR_MASK)
        s->flag |= GTE_FLAG_ERROR;
}

} // namespace Corvane::GTE
