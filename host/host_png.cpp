// png_write_rgb and png_chunk (see host_png.h). The zlib stream is built whole in memory:
// header 0x78 0x01, the filtered rows (filter byte 0 before each) in stored blocks of at
// most 65,535 bytes, the last one marked final, and the Adler-32 of the filtered rows.
#include "host/host_png.h"

#include <cstdlib>
#include <cstring>

#include "platform/plat_file.h"
#include "runtime/core/util/psx_crc32.h"

namespace {

constexpr size_t k_stored_block_max = 65535;
// The longest run for which Adler-32's 32-bit sums cannot overflow before the reduction.
constexpr size_t k_adler_run = 5552;
constexpr u32 k_adler_mod = 65521;

void put_be32(u8* p, u32 v)
{
    p[0] = u8(v >> 24);
    p[1] = u8(v >> 16);
    p[2] = u8(v >> 8);
    p[3] = u8(v);
}

u32 adler32(const u8* p, size_t n)
{
    u32 a = 1, b = 0;
    while (n) {
        const size_t run = n < k_adler_run ? n : k_adler_run;
        for (size_t i = 0; i < run; i++) {
            a += p[i];
            b += a;
        }
        a %= k_adler_mod;
        b %= k_adler_mod;
        p += run;
        n -= run;
    }
    return b << 16 | a;
}

// Header, stored blocks and checksum of the n filtered bytes into out; returns the length.
size_t zlib_stored(const u8* filtered, size_t n, u8* out)
{
    u8* o = out;
    *o++ = 0x78;
    *o++ = 0x01;
    size_t done = 0;
    do { // an empty image still gets its one (empty) final block
        const size_t len = n - done < k_stored_block_max ? n - done : k_stored_block_max;
        *o++ = done + len == n ? 1 : 0; // BFINAL, BTYPE 00
        o[0] = u8(len);
        o[1] = u8(len >> 8);
        o[2] = u8(~len);
        o[3] = u8(~len >> 8);
        o += 4;
        std::memcpy(o, filtered + done, len);
        o += len;
        done += len;
    } while (done < n);
    put_be32(o, adler32(filtered, n));
    return size_t(o + 4 - out);
}

} // namespace

void png_chunk(FILE* stream, const char* type, const u8* data, u32 length)
{
    u8 head[8];
    put_be32(head, length);
    std::memcpy(head + 4, type, 4);
    std::fwrite(head, 1, 8, stream);
    u32 crc = crc32_update(0xFFFFFFFFu, type, 4);
    if (length) {
        std::fwrite(data, 1, length, stream);
        crc = crc32_update(crc, data, length);
    }
    u8 tail[4];
    put_be32(tail, ~crc);
    std::fwrite(tail, 1, 4, stream);
}

int png_write_rgb(FILE* stream, const u8* rgb, u32 width, u32 height)
{
    static const u8 k_signature[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    std::fwrite(k_signature, 1, 8, stream);
    u8 ihdr[13];
    put_be32(ihdr, width);
    put_be32(ihdr + 4, height);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 2; // truecolour
    ihdr[10] = 0; // deflate
    ihdr[11] = 0; // adaptive filtering (every row uses None)
    ihdr[12] = 0; // no interlace
    png_chunk(stream, "IHDR", ihdr, 13);

    const size_t row = 1 + size_t(width) * 3;
    const size_t n = row * height;
    u8* filtered = static_cast<u8*>(std::malloc(n ? n : 1));
    if (!filtered)
        return 0;
    for (u32 y = 0; y < height; y++) {
        filtered[y * row] = 0;
        std::memcpy(filtered + y * row + 1, rgb + size_t(y) * width * 3, size_t(width) * 3);
    }
    const size_t blocks = n ? (n + k_stored_block_max - 1) / k_stored_block_max : 1;
    u8* z = static_cast<u8*>(std::malloc(n + 5 * blocks + 6));
    if (!z) {
        std::free(filtered);
        return 0;
    }
    const size_t zlen = zlib_stored(filtered, n, z);
    std::free(filtered);
    // A chunk's length field is 32 bits: a bigger picture cannot be one IDAT.
    if (zlen > 0x7FFFFFFFu) {
        std::free(z);
        return 0;
    }
    png_chunk(stream, "IDAT", z, u32(zlen));
    std::free(z);
    png_chunk(stream, "IEND", nullptr, 0);
    return std::ferror(stream) ? 0 : 1;
}

int png_write_rgb_file(const char* path, const u8* rgb, u32 width, u32 height)
{
    if (!path || !path[0])
        return 0;
    char* data = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&data, &size);
    if (!stream)
        return 0;
    int ok = png_write_rgb(stream, rgb, width, height);
    ok = std::fclose(stream) == 0 && ok;
    ok = ok && plat_file_write_atomic(path, data, size);
    std::free(data);
    return ok;
}
