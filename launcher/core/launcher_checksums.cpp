// Digests of cartridge images for the launcher (see launcher_checksums.h). SHA-1 is the
// plain FIPS 180-4 block loop; the last one or two blocks are built on the stack, so a
// digest never copies the image.
#include "launcher/core/launcher_checksums.h"

#include <cstring>

#include "runtime/core/util/psx_crc32.h"
#include "runtime/core/util/psx_sha256.h"

// Length 0 is answered here without calling the runtime routine, so data may be null in that case.
uint32_t skiffui_crc32_compute(const void* data, size_t length)
{
    return length ? crc32_compute(data, length) : 0;
}

// For length 0 the caller's pointer is replaced by a non-null one before the call, so a null image
// pointer is accepted and the digest of zero bytes is still written to out.
void skiffui_sha256_compute(const void* data, size_t length, uint8_t out[32])
{
    psx_sha256_compute(length ? data : "", length, out);
}

namespace {

// n must lie between 1 and 31, because 0 would shift a 32-bit value by 32, which is undefined. The
// calls here pass 1, 5 and 30.
inline uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// One 64-byte block. The message schedule is a rolling window of 16 words, and the rounds
// are unrolled so that the five working variables rotate by name instead of by copies.
void sha1_block(uint32_t h[5], const uint8_t* p)
{
    uint32_t w[16];
    // Words are assembled most significant byte first, so the result depends on neither host byte
    // order nor the alignment of p. Bytes 61 62 63 80 give 0x61626380.
    for (int i = 0; i < 16; i++)
        w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 | (uint32_t)p[4 * i + 2] << 8 | p[4 * i + 3];
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
// Offsets 13, 8, 2 and 0 modulo 16 are the words 3, 8, 14 and 16 places back. For i = 16 it mixes
// slots 13, 8, 2 and 0 and overwrites slot 0. Each use changes the window, so every index from 16
// to 79 must be evaluated exactly once and in rising order.
#define SHA1_W(i) (w[(i) & 15] = rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
// u becomes the newest working variable. f has to be read before x is rotated, so the two
// statements cannot be swapped.
#define SHA1_ROUND(v, x, y, z, u, f, k, wi)                                                                          \
    do {                                                                                                              \
        u += rol(v, 5) + (f) + (k) + (wi);                                                                            \
        x = rol(x, 30);                                                                                               \
    } while (0)
// Each bit of x picks the bit of y when set and of z when clear, without needing a complement.
#define SHA1_F0(x, y, z) (z ^ (x & (y ^ z)))
#define SHA1_F1(x, y, z) (x ^ y ^ z)
// Majority: a result bit is set when at least two of the three inputs have it set.
#define SHA1_F2(x, y, z) ((x & y) | (z & (x | y)))
// The names shift by one place per round, so after five rounds each is back in its first role and
// the next group can start from a again.
#define SHA1_FIVE(i, F, K, W)                                                                                         \
    SHA1_ROUND(a, b, c, d, e, F(b, c, d), K, W(i));                                                                    \
    SHA1_ROUND(e, a, b, c, d, F(a, b, c), K, W((i) + 1));                                                              \
    SHA1_ROUND(d, e, a, b, c, F(e, a, b), K, W((i) + 2));                                                              \
    SHA1_ROUND(c, d, e, a, b, F(d, e, a), K, W((i) + 3));                                                              \
    SHA1_ROUND(b, c, d, e, a, F(c, d, e), K, W((i) + 4))
// The first 16 rounds read the loaded words as they are, without the expansion step.
#define SHA1_W0(i) w[i]
    SHA1_FIVE(0, SHA1_F0, 0x5A827999u, SHA1_W0);
    SHA1_FIVE(5, SHA1_F0, 0x5A827999u, SHA1_W0);
    SHA1_FIVE(10, SHA1_F0, 0x5A827999u, SHA1_W0);
    // This group is written out because it straddles the switch: round 15 uses the last loaded
    // word, round 16 the first expanded one.
    SHA1_ROUND(a, b, c, d, e, SHA1_F0(b, c, d), 0x5A827999u, w[15]);
    SHA1_ROUND(e, a, b, c, d, SHA1_F0(a, b, c), 0x5A827999u, SHA1_W(16));
    SHA1_ROUND(d, e, a, b, c, SHA1_F0(e, a, b), 0x5A827999u, SHA1_W(17));
    SHA1_ROUND(c, d, e, a, b, SHA1_F0(d, e, a), 0x5A827999u, SHA1_W(18));
    SHA1_ROUND(b, c, d, e, a, SHA1_F0(c, d, e), 0x5A827999u, SHA1_W(19));
    SHA1_FIVE(20, SHA1_F1, 0x6ED9EBA1u, SHA1_W);
    SHA1_FIVE(25, SHA1_F1, 0x6ED9EBA1u, SHA1_W);
    SHA1_FIVE(30, SHA1_F1, 0x6ED9EBA1u, SHA1_W);
    SHA1_FIVE(35, SHA1_F1, 0x6ED9EBA1u, SHA1_W);
    SHA1_FIVE(40, SHA1_F2, 0x8F1BBCDCu, SHA1_W);
    SHA1_FIVE(45, SHA1_F2, 0x8F1BBCDCu, SHA1_W);
    SHA1_FIVE(50, SHA1_F2, 0x8F1BBCDCu, SHA1_W);
    SHA1_FIVE(55, SHA1_F2, 0x8F1BBCDCu, SHA1_W);
    SHA1_FIVE(60, SHA1_F1, 0xCA62C1D6u, SHA1_W);
    SHA1_FIVE(65, SHA1_F1, 0xCA62C1D6u, SHA1_W);
    SHA1_FIVE(70, SHA1_F1, 0xCA62C1D6u, SHA1_W);
    SHA1_FIVE(75, SHA1_F1, 0xCA62C1D6u, SHA1_W);
#undef SHA1_W0
#undef SHA1_FIVE
#undef SHA1_F2
#undef SHA1_F1
#undef SHA1_F0
#undef SHA1_ROUND
#undef SHA1_W
    // Eighty rounds are a multiple of five, so a to e line up with h[0] to h[4] again here.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

} // namespace

void skiffui_sha1_compute(const void* data, size_t length, uint8_t out[20])
{
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Rounds down to a multiple of 64: a length of 150 gives 128, leaving 22 bytes for the tail.
    size_t whole = length & ~(size_t)63;
    for (size_t i = 0; i < whole; i += 64)
        sha1_block(h, p + i);
    // The tail, the 0x80 marker and the 64-bit bit count: one block, or two when fewer than
    // nine bytes are left after the tail.
    uint8_t tail[128] = {};
    const size_t rest = length - whole;
    // With nothing left over, memcpy is skipped, which also keeps a null data pointer of an empty
    // image away from it.
    if (rest)
        std::memcpy(tail, p + whole, rest);
    tail[rest] = 0x80;
    // The nine bytes are the marker and the bit count: a rest of 55 fills one block exactly, 56
    // needs a second.
    const size_t blocks = rest + 9 > 64 ? 2 : 1;
    // Widened before multiplying, so a 32-bit size_t cannot overflow on images of 512 MB or more.
    const uint64_t bits = (uint64_t)length * 8;
    // Fills the count backwards from the final byte, most significant byte first: length 3 is 24
    // bits, so byte 63 becomes 0x18.
    for (int i = 0; i < 8; i++)
        tail[blocks * 64 - 1 - i] = (uint8_t)(bits >> (8 * i));
    for (size_t b = 0; b < blocks; b++)
        sha1_block(h, tail + 64 * b);
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 4; j++)
            out[4 * i + j] = (uint8_t)(h[i] >> (24 - 8 * j));
}

// The high half of each byte comes first, so 0xA9 becomes "a9". out must hold 41 characters.
void skiffui_sha1_hex(const uint8_t digest[20], char out[41])
{
    static const char k_hex[] = "0123456789abcdef";
    for (int i = 0; i < 20; i++) {
        out[2 * i] = k_hex[digest[i] >> 4];
        out[2 * i + 1] = k_hex[digest[i] & 15];
    }
    out[40] = 0;
}
