// The MDEC's decode command: run-length decoding with dequantisation and zig-zag
// reordering of each block, the inverse DCT, and the pixel output of whole macroblocks
// (24-bit, 15-bit) or blocks (8-bit, 4-bit) appended to the output buffer. Malformed data
// never stops a decode: runs past index 63 end the block, data ending mid-block ends the
// block, and data ending mid-macroblock ends the decode with a result code naming it.
#include <emmintrin.h>

#include <cstring>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/media/mdec/mdec_internal.h"

// clang-format off
const u8 g_mdec_zigzag[64] = {
     0,  1,  8, 16,  9,  2,  3, 10, 17, 24, 32, 25, 18, 11,  4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,  6,  7, 14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};
// clang-format on

namespace {

enum : u16 { END_OF_BLOCK = 0xFE00 };
enum : u32 {
    RESULT_COMPLETE = 1,
    RESULT_NO_CR = 2, // then 3 Cb, 4 Y1, 5 Y2, 6 Y3, 7 Y4
    RESULT_MONO_SHORT = 4,
};

inline int signed10(u16 h) { return int(u32(h) << 22) >> 22; }

// One dequantised coefficient: v the signed 10-bit value, m the multiplier, s the scaled
// value the multiplier gives.
inline s16 coefficient(int v, int m, int s)
{
    int c = m == 0 ? v * 32 : s - (v > 0 ? 8 : v < 0 ? -8 : 0);
    return s16(c < -16384 ? -16384 : c > 16383 ? 16383 : c);
}

// Appends one unit of size bytes; null when the buffer cannot grow (the unit is dropped).
u8* append(u32 size)
{
    if (!ensure_output_capacity(mdec.out_len + size))
        return nullptr;
    u8* out = mdec.out_buf + mdec.out_len;
    mdec.out_len += size;
    return out;
}

// blocks: Cr, Cb, Y1, Y2, Y3, Y4.
void emit_macroblock(const s16 blocks[6][64])
{
    const bool b24 = mdec.depth == MDEC_DEPTH_24BIT;
    const int bpp = b24 ? 3 : 2;
    u8* out = append(256 * bpp);
    if (!out)
        return;
    const u16 flip = u16((mdec.signed_out ? 0x4210 : 0) | (mdec.bit15 ? 0x8000 : 0));
    for (int row = 0; row < 16; row++)
        for (int half = 0; half < 2; half++) {
            const s16* y = blocks[2 + (row >= 8) * 2 + half] + (row & 7) * 8;
            const int chroma = (row / 2) * 8 + half * 4;
            u8* dst = out + (row * 16 + half * 8) * bpp;
            if (b24)
                mdec_encode_row24_sse2(y, blocks[1] + chroma, blocks[0] + chroma, mdec.signed_out ? 128 : 0, dst);
            else
                mdec_encode_row15_sse2(y, blocks[1] + chroma, blocks[0] + chroma, flip, dst);
        }
}

void emit_mono_block(const s16 block[64])
{
    u8 bytes[64];
    const __m128i flip = _mm_set1_epi8(mdec.signed_out ? 0 : -128);
    for (int i = 0; i < 64; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), _mm_xor_si128(_mm_packs_epi16(a, b), flip));
    }
    if (mdec.depth == MDEC_DEPTH_8BIT) {
        if (u8* out = append(64))
            std::memcpy(out, bytes, 64);
        return;
    }
    // 4-bit: two pixels a byte, the first in the low nibble, each the top four bits of its
    // 8-bit value.
    if (u8* out = append(32))
        for (int i = 0; i < 32; i++)
            out[i] = u8((bytes[2 * i] >> 4) | (bytes[2 * i + 1] & 0xF0));
}

} // namespace

int decode_rle_block(s16 block[64], const u8 quant[64], u32* position, u32 end)
{
    u32 p = *position;
    if (p >= end)
        return 0;
    const u16* in = reinterpret_cast<const u16*>(mdec.in_buf);
    std::memset(block, 0, 64 * sizeof(s16));
    // Padding before the DC word is skipped, except the last halfword, which is the DC word
    // whatever it holds.
    while (p + 1 < end && in[p] == END_OF_BLOCK)
        p++;
    const u16 dc = in[p++];
    const int q = dc >> 10;
    const int v0 = signed10(dc);
    block[0] = coefficient(v0, quant[0], v0 * quant[0] * 16);
    int k = 0;
    while (p < end) {
        const u16 h = in[p++];
        if (h == END_OF_BLOCK)
            break;
        k += (h >> 10) + 1;
        if (k > 63)
            break;
        const int v = signed10(h);
        const int m = quant[k] * q;
        block[g_mdec_zigzag[k]] = coefficient(v, m, ((v * m) >> 3) * 16);
        if (k == 63)
            break;
    }
    *position = p;
    idct_block_sse2(block, mdec.scale);
    mdec.blocks_decoded++;
    return 1;
}

void mdec_decode(void)
{
    g_mdec_decode_count++;
    mdec.out_len = mdec.out_pos = 0;
    mdec.units_decoded = mdec.blocks_decoded = mdec.result_code = mdec.halfwords_consumed = 0;
    mdec.halfwords_at_start = mdec.param_received;
    mdec.out_words_read = mdec.out_underflows = 0;
    u32 p = 0;
    const u32 end = mdec.param_received;
    if (mdec.depth >= MDEC_DEPTH_24BIT) {
        alignas(16) s16 blocks[6][64];
        while (p < end && mdec.result_code == 0) {
            for (int b = 0; b < 6 && mdec.result_code == 0; b++)
                if (!decode_rle_block(blocks[b], b < 2 ? mdec.quant_chroma : mdec.quant_luma, &p, end))
                    mdec.result_code = RESULT_NO_CR + b;
            if (mdec.result_code)
                break;
            emit_macroblock(blocks);
            mdec.units_decoded++;
            if (p >= end)
                mdec.result_code = RESULT_COMPLETE;
        }
        mdec.halfwords_consumed = p;
        mdec_last_color_decode_cycle = s64(psx_cycle_count);
        return;
    }
    alignas(16) s16 block[64];
    while (p < end && decode_rle_block(block, mdec.quant_luma, &p, end)) {
        emit_mono_block(block);
        mdec.units_decoded++;
    }
    mdec.result_code = p >= end ? RESULT_COMPLETE : RESULT_MONO_SHORT;
    mdec.halfwords_consumed = p;
}
