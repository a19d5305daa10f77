// The plain definitions of the MDEC's inverse DCT and colour conversion, and the self-check
// that holds the vector kernels (mdec_kernels.cpp) to them: 512 blocks (eight DC-only with
// DC 0, 100, ..., 700, then pseudo-random ones, half of them DC-only) under a fixed
// pseudo-random matrix, and 256 unsigned and 64 signed pseudo-random rows, at 24 and 15
// bits. mdec_init runs it once per process; its tests run it too.
#include <cstdio>
#include <cstring>

#include "runtime/media/mdec/mdec_internal.h"

namespace {

int wrap9_clamp(int x)
{
    // Keeps the low nine bits as a signed value before clamping, so a large overshoot changes sign
    // instead of saturating: 200 gives 127, but 300 wraps to -212 and gives -128.
    x = ((x & 0x1FF) ^ 0x100) - 0x100;
    return x < -128 ? -128 : x > 127 ? 127 : x;
}

// Fixed-seed generator (xorshift32), so every run checks the same cases.
struct Rng {
    // Must start non-zero: xorshift maps 0 to 0, so every draw would then be 0.
    u32 s;
    u32 next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Both ends are included, and hi must not be below lo.
    int range(int lo, int hi) { return lo + int(next() % u32(hi - lo + 1)); }
};

// Static, so the returned pointer outlives the call; the next mismatch overwrites the text.
char s_message[160];

const char* differs(const char* kernel, const char* what, int index)
{
    std::snprintf(s_message, sizeof s_message, "MDEC self-check: %s differs from its plain definition on %s %d", kernel,
        what, index);
    return s_message;
}

} // namespace

// Works in place: pass one must fill all of m before pass two starts overwriting block.
void mdec_idct_block_plain(s16 block[64], const s16 scale[64])
{
    // scale[8r + j] = T'[j][r].
    s16 m[64];
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            s32 sum = 0;
            for (int j = 0; j < 8; j++)
                sum += s32(scale[8 * r + j]) * block[8 * j + c];
            m[8 * r + c] = s16((sum + 0x4000) >> 15);
        }
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            s32 sum = 0;
            for (int j = 0; j < 8; j++)
                sum += s32(m[8 * r + j]) * scale[8 * c + j];
            block[8 * r + c] = s16(wrap9_clamp((sum + 0x4000) >> 15));
        }
}

void mdec_color_plain(int y, int cb, int cr, int rgb[3])
{
    rgb[0] = wrap9_clamp(y + ((359 * cr + 128) >> 8));
    // Each product is masked before the sum, which rounds it down: cb = 1 gives -88, then -96, and
    // cr = 1 gives -183, then -184.
    rgb[1] = wrap9_clamp(y + ((((-88 * cb) & ~31) + ((-183 * cr) & ~7) + 128) >> 8));
    rgb[2] = wrap9_clamp(y + ((454 * cb + 128) >> 8));
}

// Returns null when all cases agree, otherwise the message for the first mismatch. All cases draw
// from one generator, so an added or removed draw changes every later case.
const char* mdec_self_check(void)
{
    Rng rng { 0x4D444543u };
    s16 scale[64];
    // Entries stay within -4096 to 4095; with coefficients of at most 2^14 in magnitude, this
    // keeps the sums inside 32 bits.
    for (s16& s : scale)
        s = s16(s32(rng.next()) >> 16) >> 3;
    for (int n = 0; n < 512; n++) {
        s16 a[64] = {}, b[64];
        if (n < 8) {
            a[0] = s16(100 * n);
        } else {
            a[0] = s16(rng.range(-16384, 16383));
            // Odd blocks scatter up to 64 more coefficients, possibly hitting a position twice;
            // even ones keep only a[0] and so take the DC-only shortcut.
            if (n % 2) {
                const int count = rng.range(1, 64);
                for (int k = 0; k < count; k++)
                    a[rng.next() % 64] = s16(rng.range(-16384, 16383));
            }
        }
        std::memcpy(b, a, sizeof a);
        idct_block_sse2(a, scale);
        mdec_idct_block_plain(b, scale);
        if (std::memcmp(a, b, sizeof a) != 0)
            return differs("idct_block_sse2", "block", n);
    }
    for (int n = 0; n < 320; n++) {
        const int mode = n < 256 ? 0 : 128;
        s16 y[8], cb[4], cr[4];
        for (s16& v : y)
            v = s16(rng.range(-128, 127));
        for (int i = 0; i < 4; i++) {
            cb[i] = s16(rng.range(-128, 127));
            cr[i] = s16(rng.range(-128, 127));
        }
        u8 got24[24], want24[24], got15[16], want15[16];
        // 0x4210 is the top bit of each 5-bit component, which turns offset values into signed
        // ones; odd rows also set bit 15.
        const u16 flip = u16((mode ? 0x4210 : 0) | (n % 2 ? 0x8000 : 0));
        mdec_encode_row24_sse2(y, cb, cr, mode, got24);
        mdec_encode_row15_sse2(y, cb, cr, flip, got15);
        for (int i = 0; i < 8; i++) {
            int rgb[3];
            mdec_color_plain(y[i], cb[i / 2], cr[i / 2], rgb);
            u16 w = 0;
            for (int c = 0; c < 3; c++) {
                want24[3 * i + c] = u8(mode ? rgb[c] : rgb[c] + 128);
                // 132 is the 128 offset plus 4 for rounding. 127 gives 259 >> 3 = 32, hence the
                // cap at 31; -128 gives 0, so no lower bound is needed.
                const int five = (rgb[c] + 132) >> 3;
                w |= u16((five > 31 ? 31 : five) << (5 * c));
            }
            w ^= flip;
            want15[2 * i] = u8(w);
            want15[2 * i + 1] = u8(w >> 8);
        }
        if (std::memcmp(got24, want24, sizeof got24) != 0)
            return differs("mdec_encode_row24_sse2", "row", n);
        if (std::memcmp(got15, want15, sizeof got15) != 0)
            return differs("mdec_encode_row15_sse2", "row", n);
    }
    return nullptr;
}
