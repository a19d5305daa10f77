// The MDEC's vector kernels (SSE2): the two-pass inverse DCT with its DC-only shortcut and
// the colour conversion of one 8-pixel row into 24-bit or 15-bit pixels. A whole movie
// frame decodes inside one register or DMA write, so these carry the decode; their plain
// definitions (mdec_selfcheck.cpp) give the exact results, which they must equal.
//
// IDCT: X the coefficients, T' the kept matrix (scale holds T' transposed: scale[8r + j] =
// T'[j][r]). Pass one M = T'^T X, pass two P = M T', each sum rounded with 0x4000 and
// shifted right by 15. Every product is at most 2^26 and every sum of eight at most 2^29,
// so 32-bit lanes never overflow and M always fits 16 bits.
#include <emmintrin.h>

#include <cstring>

#include "runtime/media/mdec/mdec_internal.h"

namespace {

const __m128i k_round = _mm_set1_epi32(0x4000);

// 9-bit wrap then clamp to [-128, 127] of eight 16-bit lanes.
inline __m128i wrap9_clamp(__m128i v)
{
    v = _mm_srai_epi16(_mm_slli_epi16(v, 7), 7);
    return _mm_max_epi16(_mm_min_epi16(v, _mm_set1_epi16(127)), _mm_set1_epi16(-128));
}

// (sum + 0x4000) >> 15 of two 4-lane sums, packed to eight 16-bit lanes (never saturates).
inline __m128i round_pack(__m128i lo, __m128i hi)
{
    return _mm_packs_epi32(
        _mm_srai_epi32(_mm_add_epi32(lo, k_round), 15), _mm_srai_epi32(_mm_add_epi32(hi, k_round), 15));
}

// out row r = sum over j of w[r][j] * rows[j], where rows come as interleaved pairs
// (lo[k], hi[k] = rows 2k and 2k+1) and w[r] as a vector of eight 16-bit weights.
inline __m128i combine_rows(const __m128i lo[4], const __m128i hi[4], __m128i w)
{
    __m128i sl = _mm_setzero_si128(), sh = _mm_setzero_si128();
#define MDEC_PAIR(k, imm)                                                                                              \
    do {                                                                                                               \
        const __m128i pair = _mm_shuffle_epi32(w, imm);                                                                \
        sl = _mm_add_epi32(sl, _mm_madd_epi16(lo[k], pair));                                                           \
        sh = _mm_add_epi32(sh, _mm_madd_epi16(hi[k], pair));                                                           \
    } while (0)
    MDEC_PAIR(0, 0x00);
    MDEC_PAIR(1, 0x55);
    MDEC_PAIR(2, 0xAA);
    MDEC_PAIR(3, 0xFF);
#undef MDEC_PAIR
    return round_pack(sl, sh);
}

inline void interleave(const __m128i rows[8], __m128i lo[4], __m128i hi[4])
{
    for (int k = 0; k < 4; k++) {
        lo[k] = _mm_unpacklo_epi16(rows[2 * k], rows[2 * k + 1]);
        hi[k] = _mm_unpackhi_epi16(rows[2 * k], rows[2 * k + 1]);
    }
}

inline void transpose8(__m128i r[8])
{
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// (a * b + 0x4000) >> 15 per 16-bit lane, exact through 32-bit products.
inline __m128i mul_round(__m128i a, __m128i b)
{
    const __m128i lo = _mm_mullo_epi16(a, b), hi = _mm_mulhi_epi16(a, b);
    return round_pack(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi));
}

inline __m128i load8(const s16* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store8(s16* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

} // namespace

void idct_block_dc_only(s16 block[64], const s16 scale[64])
{
    // T'[0][c] = scale[8c]: M's first column is T'[0][r] X00 rounded, the rest 0, and
    // P[r][c] = M[r][0] T'[0][c] rounded.
    alignas(16) s16 col0[8];
    for (int c = 0; c < 8; c++)
        col0[c] = scale[8 * c];
    const __m128i t0 = _mm_load_si128(reinterpret_cast<const __m128i*>(col0));
    alignas(16) s16 m[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(m), mul_round(t0, _mm_set1_epi16(block[0])));
    for (int r = 0; r < 8; r++)
        store8(block + 8 * r, wrap9_clamp(mul_round(t0, _mm_set1_epi16(m[r]))));
}

void idct_block_sse2(s16 block[64], const s16 scale[64])
{
    __m128i x[8];
    for (int r = 0; r < 8; r++)
        x[r] = load8(block + 8 * r);
    __m128i ac = _mm_and_si128(x[0], _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1));
    for (int r = 1; r < 8; r++)
        ac = _mm_or_si128(ac, x[r]);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(ac, _mm_setzero_si128())) == 0xFFFF) {
        idct_block_dc_only(block, scale);
        return;
    }
    __m128i lo[4], hi[4], m[8], t[8];
    interleave(x, lo, hi);
    for (int r = 0; r < 8; r++)
        m[r] = combine_rows(lo, hi, load8(scale + 8 * r)); // weights T'[j][r] = scale[8r + j]
    // Pass two: P row r = sum over j of M[r][j] T' row j; T' rows are scale transposed.
    for (int r = 0; r < 8; r++)
        t[r] = load8(scale + 8 * r);
    transpose8(t);
    interleave(t, lo, hi);
    for (int r = 0; r < 8; r++)
        store8(block + 8 * r, wrap9_clamp(combine_rows(lo, hi, m[r])));
}

namespace {

// The colour conversion of 8 pixels into R, G and B lanes in [-128, 127].
inline void color_row(const s16* y, const s16* cb, const s16* cr, __m128i* r, __m128i* g, __m128i* b)
{
    const __m128i one = _mm_set1_epi16(1);
    const __m128i cb4 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb));
    const __m128i cr4 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr));
    // (k * c + 128) >> 8 in 32 bits as madd of (c, 1) pairs with (k, 128).
    const __m128i rr = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cr4, one), _mm_set1_epi32(128 << 16 | 359)), 8);
    const __m128i bb = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb4, one), _mm_set1_epi32(128 << 16 | 454)), 8);
    // Green: both products fit 16 bits; their low bits cleared, summed with 128 in 32 bits.
    const __m128i gcb = _mm_and_si128(_mm_mullo_epi16(cb4, _mm_set1_epi16(-88)), _mm_set1_epi16(~31));
    const __m128i gcr = _mm_and_si128(_mm_mullo_epi16(cr4, _mm_set1_epi16(-183)), _mm_set1_epi16(~7));
    const __m128i gsum = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(gcb, gcr), one), _mm_set1_epi32(128));
    const __m128i gg = _mm_srai_epi32(gsum, 8);
    // Four chroma terms become eight lanes, each serving two neighbouring pixels.
    const __m128i r4 = _mm_packs_epi32(rr, rr), g4 = _mm_packs_epi32(gg, gg), b4 = _mm_packs_epi32(bb, bb);
    const __m128i yy = load8(y);
    *r = wrap9_clamp(_mm_add_epi16(yy, _mm_unpacklo_epi16(r4, r4)));
    *g = wrap9_clamp(_mm_add_epi16(yy, _mm_unpacklo_epi16(g4, g4)));
    *b = wrap9_clamp(_mm_add_epi16(yy, _mm_unpacklo_epi16(b4, b4)));
}

} // namespace

void mdec_encode_row24_sse2(const s16* y, const s16* cb, const s16* cr, int mode, u8* out)
{
    __m128i r, g, b;
    color_row(y, cb, cr, &r, &g, &b);
    const __m128i flip = _mm_set1_epi8(mode ? 0 : -128);
    const __m128i rg = _mm_xor_si128(_mm_packs_epi16(r, g), flip); // R0..R7 G0..G7
    const __m128i bx = _mm_xor_si128(_mm_packs_epi16(b, b), flip);
    const __m128i rg16 = _mm_unpacklo_epi8(rg, _mm_srli_si128(rg, 8)); // R G per pixel
    const __m128i b16 = _mm_unpacklo_epi8(bx, _mm_setzero_si128()); // B 0 per pixel
    alignas(16) u32 p[8]; // 0x00BBGGRR
    _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi16(rg16, b16));
    _mm_store_si128(reinterpret_cast<__m128i*>(p + 4), _mm_unpackhi_epi16(rg16, b16));
    const u64 w0 = u64(p[0]) | u64(p[1]) << 24 | u64(p[2]) << 48;
    const u64 w1 = u64(p[2]) >> 16 | u64(p[3]) << 8 | u64(p[4]) << 32 | u64(p[5]) << 56;
    const u64 w2 = u64(p[5]) >> 8 | u64(p[6]) << 16 | u64(p[7]) << 40;
    std::memcpy(out, &w0, 8);
    std::memcpy(out + 8, &w1, 8);
    std::memcpy(out + 16, &w2, 8);
}

void mdec_encode_row15_sse2(const s16* y, const s16* cb, const s16* cr, u16 flip, u8* out)
{
    __m128i r, g, b;
    color_row(y, cb, cr, &r, &g, &b);
    // Each component to 5 bits: min(31, (v + 132) >> 3).
    const __m128i bias = _mm_set1_epi16(132), top = _mm_set1_epi16(31);
    r = _mm_min_epi16(_mm_srai_epi16(_mm_add_epi16(r, bias), 3), top);
    g = _mm_min_epi16(_mm_srai_epi16(_mm_add_epi16(g, bias), 3), top);
    b = _mm_min_epi16(_mm_srai_epi16(_mm_add_epi16(b, bias), 3), top);
    __m128i w = _mm_or_si128(r, _mm_or_si128(_mm_slli_epi16(g, 5), _mm_slli_epi16(b, 10)));
    w = _mm_xor_si128(w, _mm_set1_epi16(s16(flip)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), w);
}
