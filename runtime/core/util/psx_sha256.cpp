// Portable SHA-256 and the whole-file digest.
// The file digest goes through the platform hash first (much faster on large disc
// images) and hashes again from the start with the code here when that is unavailable.
#include "runtime/core/util/psx_sha256.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/plat_sha256_file.h"

// Hashes a message in 64-byte blocks, with one compression step shared by streaming, one-shot and
// file use. Init sets the state, update compresses whole blocks and keeps the remainder in the
// context, and final pads a copy, so that order of calls is required. The one-shot and file entry
// points ask the platform first and run this sequence when it gives no usable answer. These words
// enter the compression one per round by index, so their order is part of the result.
static const uint32_t s_k[64] = { 0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4,
    0xAB1C5ED5, 0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA, 0x983E5152,
    0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967, 0x27B70A85, 0x2E1B2138,
    0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85, 0xA2BFE8A1, 0xA81A664B, 0xC24B8B70,
    0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070, 0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5,
    0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3, 0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA,
    0xA4506CEB, 0xBEF9A3F7, 0xC67178F2 };

// Needs n in 1..31, since 0 would shift by 32, which is undefined; the callers pass 2 to 25.
static inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds 64 bytes into st in place. Reading byte by byte lets block have any alignment.
static void sha256_compress(uint32_t st[8], const uint8_t* block)
{
    uint32_t w[64];
    // Big-endian on any host: bytes 61 62 63 80 become 0x61626380.
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8
            | block[4 * i + 3];
    // Ascending order matters: w[16] is built from w[0], w[1], w[9] and w[14], and later words use
    // earlier results. Sums wrap modulo 2^32.
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = st[0], b = st[1], c = st[2], d = st[3], e = st[4], f = st[5], g = st[6], h = st[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + s_k[i] + w[i];
        uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // Shifts from h upward so each value is copied before it is overwritten; t1 and t2 were
        // taken from the old values first.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    st[0] += a;
    st[1] += b;
    st[2] += c;
    st[3] += d;
    st[4] += e;
    st[5] += f;
    st[6] += g;
    st[7] += h;
}

void psx_sha256_init(PsxSha256Ctx* ctx)
{
    static const uint32_t iv[8]
        = { 0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19 };
    // The buffer needs no clearing, because only its first `buffered` bytes are read.
    std::memcpy(ctx->state, iv, sizeof iv);
    ctx->total_bytes = 0;
    ctx->buffered = 0;
}

void psx_sha256_update(PsxSha256Ctx* ctx, const void* data, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    ctx->total_bytes += length;
    // Between calls buffered stays below 64. With 60 held and 10 arriving, 4 complete the block,
    // which is compressed, and 6 are stored below.
    if (ctx->buffered) {
        size_t take = 64 - ctx->buffered;
        if (take > length)
            take = length;
        std::memcpy(ctx->buffer + ctx->buffered, p, take);
        ctx->buffered += take;
        p += take;
        length -= take;
        if (ctx->buffered < 64)
            return;
        sha256_compress(ctx->state, ctx->buffer);
        ctx->buffered = 0;
    }
    while (length >= 64) {
        sha256_compress(ctx->state, p);
        p += 64;
        length -= 64;
    }
    if (length) {
        std::memcpy(ctx->buffer, p, length);
        ctx->buffered = length;
    }
}

void psx_sha256_final(PsxSha256Ctx* ctx, uint8_t out[32])
{
    uint8_t block[128] = {};
    size_t n = ctx->buffered;
    std::memcpy(block, ctx->buffer, n);
    block[n] = 0x80;
    // The 0x80 byte and the 8 length bytes must fit behind the data: 55 bytes fill one block
    // exactly, 56 need a second.
    size_t blocks = n < 56 ? 1 : 2;
    uint64_t bits = ctx->total_bytes * 8;
    // Big-endian bit count in the last 8 bytes; a 3-byte message puts 24 in the final byte.
    for (int i = 0; i < 8; ++i)
        block[blocks * 64 - 1 - i] = uint8_t(bits >> (8 * i));
    uint32_t st[8];
    // Padding works on copies, so the context can take more data and be finished again later.
    std::memcpy(st, ctx->state, sizeof st);
    for (size_t b = 0; b < blocks; ++b)
        sha256_compress(st, block + 64 * b);
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = uint8_t(st[i] >> 24);
        out[4 * i + 1] = uint8_t(st[i] >> 16);
        out[4 * i + 2] = uint8_t(st[i] >> 8);
        out[4 * i + 3] = uint8_t(st[i]);
    }
}

void psx_sha256_compute(const void* data, size_t length, uint8_t out[32])
{
    // The system library uses the processor's SHA instructions where it has them: several
    // times faster over the large buffers (disc files, packs) hashed here.
    if (plat_sha256_bytes(data, length, out) == PLAT_SHA256_OK)
        return;
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    psx_sha256_update(&ctx, data, length);
    psx_sha256_final(&ctx, out);
}

static int sha256_file_portable(const char* path, uint8_t out[32])
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return 1;
    // 1 MiB is a multiple of 64, so full reads are compressed straight from here without passing
    // through the context's buffer.
    std::vector<uint8_t> buf(1u << 20);
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    size_t got;
    while ((got = std::fread(buf.data(), 1, buf.size(), f)) > 0)
        psx_sha256_update(&ctx, buf.data(), got);
    // fread returns 0 both at the end and on an error, so the flag decides, and it must be read
    // before the stream is closed.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return 2;
    psx_sha256_final(&ctx, out);
    return 0;
}

int psx_sha256_file(const char* path, uint8_t out[32])
{
    if (!path)
        return 1;
    int r = plat_sha256_file(path, out);
    if (r == PLAT_SHA256_OK)
        return 0;
    if (r == PLAT_SHA256_CANNOT_OPEN)
        return 1;
    if (r == PLAT_SHA256_READ_ERROR)
        return 2;
    // Reached on results other than the three above; the return codes have the same meaning.
    return sha256_file_portable(path, out); // hash service unavailable
}
