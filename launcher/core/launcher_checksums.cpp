// Digests of cartridge images for the launcher (see launcher_checksums.h). SHA-1 is the
// plain FIPS 180-4 block loop; the last one or two blocks are built on the stack, so a
// digest never copies the image.
#include "launcher/core/launcher_checksums.h"

#include <cstring>

#include "runtime/core/util/psx_crc32.h"
#include "runtime/core/util/psx_sha256.h"

uint32_t skiffui_crc32_compute(const void* data, size_t length)
{
    return length ? crc32_compute(data, length) : 0;
}

void skiffui_sha256_compute(const void* data, size_t length, uint8_t out[32])
{
    psx_sha256_compute(length ? data : "", length, out);
}

namespace {

inline uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void sha1_block(uint32_t h[5], const uint8_t* p)
{
    uint32_t w[80];
    for (int i = 0; i < 16; i++)
        w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 | (uint32_t)p[4 * i + 2] << 8 | p[4 * i + 3];
    for (int i = 16; i < 80; i++)
        w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; i++) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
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
    size_t whole = length & ~(size_t)63;
    for (size_t i = 0; i < whole; i += 64)
        sha1_block(h, p + i);
    // The tail, the 0x80 marker and the 64-bit bit count: one block, or two when fewer than
    // nine bytes are left after the tail.
    uint8_t tail[128] = {};
    const size_t rest = length - whole;
    if (rest)
        std::memcpy(tail, p + whole, rest);
    tail[rest] = 0x80;
    const size_t blocks = rest + 9 > 64 ? 2 : 1;
    const uint64_t bits = (uint64_t)length * 8;
    for (int i = 0; i < 8; i++)
        tail[blocks * 64 - 1 - i] = (uint8_t)(bits >> (8 * i));
    for (size_t b = 0; b < blocks; b++)
        sha1_block(h, tail + 64 * b);
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 4; j++)
            out[4 * i + j] = (uint8_t)(h[i] >> (24 - 8 * j));
}

void skiffui_sha1_hex(const uint8_t digest[20], char out[41])
{
    static const char k_hex[] = "0123456789abcdef";
    for (int i = 0; i < 20; i++) {
        out[2 * i] = k_hex[digest[i] >> 4];
        out[2 * i + 1] = k_hex[digest[i] & 15];
    }
    out[40] = 0;
}
