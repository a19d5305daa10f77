// SHA-1: the message padded to whole 64-byte blocks, each compressed by sha1_process.
#include "netplay/lib/sknt_sha1.h"

#include <cstring>

namespace {

// n must stay within 1 to 31, as the calls with 1, 5 and 30 do: 0 would shift right by 32, which
// is undefined.
uint32_t rol(uint32_t v, int n) { return v << n | v >> (32 - n); }

void sha1_process(uint32_t h[5], const uint8_t* block)
{
    uint32_t w[80];
    for (int i = 0; i < 16; i++)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
               block[4 * i + 3];
    // Words from i = 19 on read words made by this same loop, so it must run upwards.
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
    // Adding to the old state, rather than replacing it, chains the blocks, so they must be
    // processed in message order.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

} // namespace

void sknt_sha1(const void* data, size_t len, uint8_t out[20])
{
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t left = len;
    for (; left >= 64; left -= 64, p += 64)
        sha1_process(h, p);
    uint8_t tail[128] = {};
    // left is 0 to 63 here; the test also keeps a null data pointer away from memcpy.
    if (left)
        std::memcpy(tail, p, left);
    tail[left] = 0x80;
    // The 0x80 byte and 8 length bytes must fit behind the rest: with left 55 they end exactly at
    // byte 64, with 56 a second block is needed and the length lands in bytes 120 to 127.
    const size_t blocks = left < 56 ? 1 : 2;
    const uint64_t bits = uint64_t(len) * 8;
    for (int i = 0; i < 8; i++)
        tail[blocks * 64 - 1 - i] = uint8_t(bits >> (8 * i));
    for (size_t b = 0; b < blocks; b++)
        sha1_process(h, tail + 64 * b);
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 4; j++)
            out[4 * i + j] = uint8_t(h[i] >> (24 - 8 * j));
}
