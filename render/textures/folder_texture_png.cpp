// Stored-block PNG writer for texture dumps (see folder_texture_png.h). The CRC-32 runs eight
// bytes at a time from tables built on first use, so the checksums keep up with the copy.
#include "render/textures/folder_texture_png.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct CrcTables {
    // t[k][n] is the CRC of byte n followed by k zero bytes. Since CRC is linear, the lookups for
    // eight bytes can be xored together to advance a whole block in one step.
    u32 t[8][256];
    CrcTables()
    {
        for (u32 n = 0; n < 256; ++n) {
            u32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        for (u32 n = 0; n < 256; ++n)
            for (int k = 1; k < 8; ++k)
                t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 255];
    }
};

const CrcTables& crc_tables()
{
    // The function-local static is built by the first caller, and C++ makes other threads wait
    // until the constructor is done.
    static const CrcTables tables;
    return tables;
}

// Continues a CRC-32 (pre- and post-inverted by the caller).
u32 crc_update(u32 c, const u8* p, size_t n)
{
    const CrcTables& T = crc_tables();
    while (n >= 8) {
        // The running CRC is mixed into the first four bytes alone. They are assembled by shifts,
        // so neither the host's byte order nor the alignment of p matters. p[0] has seven bytes
        // after it in the block and so uses t[7], while p[7] uses t[0].
        const u32 lo = c ^ (u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24);
        c = T.t[7][lo & 255] ^ T.t[6][(lo >> 8) & 255] ^ T.t[5][(lo >> 16) & 255] ^ T.t[4][lo >> 24] ^
            T.t[3][p[4]] ^ T.t[2][p[5]] ^ T.t[1][p[6]] ^ T.t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n--)
        c = T.t[0][(c ^ *p++) & 255] ^ (c >> 8);
    return c;
}

struct Adler {
    u32 a = 1, b = 0;
    void update(const u8* p, size_t n)
    {
        while (n > 0) {
            // 5552 bytes is the most that cannot overflow b before the reduction.
            size_t chunk = n < 5552 ? n : 5552;
            n -= chunk;
            while (chunk--) {
                a += *p++;
                b += a;
            }
            // Both sums must drop below 65521 before the next chunk, because the 5552 limit
            // assumes that starting range.
            a %= 65521;
            b %= 65521;
        }
    }
    u32 value() const { return b << 16 | a; }
};

void put_be32(u8* p, u32 v)
{
    p[0] = u8(v >> 24);
    p[1] = u8(v >> 16);
    p[2] = u8(v >> 8);
    p[3] = u8(v);
}

bool png_chunk(FILE* f, const char* type, const u8* data, size_t length)
{
    u8 head[8];
    put_be32(head, u32(length));
    for (int i = 0; i < 4; ++i)
        head[4 + i] = u8(type[i]);
    // The checksum covers the type and the data but not the length field. With length 0 a null
    // data pointer is never read.
    u32 crc = crc_update(0xFFFFFFFFu, head + 4, 4);
    crc = crc_update(crc, data, length) ^ 0xFFFFFFFFu;
    u8 tail[4];
    put_be32(tail, crc);
    return std::fwrite(head, 1, 8, f) == 8 && (length == 0 || std::fwrite(data, 1, length, f) == length) &&
           std::fwrite(tail, 1, 4, f) == 4;
}

std::mutex& writer_mutex()
{
    static std::mutex m;
    return m;
}

} // namespace

bool folder_texture_png_write(FILE* f, const u8* rgba, u32 width, u32 height)
{
    static const u8 signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const size_t row = size_t(width) * 4;
    const size_t filtered = (row + 1) * height;
    // Rounds up, since a stored block holds at most 65535 bytes. A 300x300 image has 1201 * 300 =
    // 360300 filtered bytes and needs 6 blocks. Empty data still needs one final block.
    const size_t blocks = filtered == 0 ? 1 : (filtered + 65534) / 65535;
    std::lock_guard<std::mutex> lock(writer_mutex());
    std::vector<u8> idat;
    try {
        // Two header bytes, five per block, the filtered rows and the Adler-32. The loop below
        // writes through out without bounds checks, so this sum must match it exactly.
        idat.resize(2 + blocks * 5 + filtered + 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    u8* out = idat.data();
    *out++ = 0x78;
    *out++ = 0x01;
    Adler adler;
    // y and x live outside the block loop because a block may end in the middle of a row.
    size_t remaining = filtered, y = 0, x = 0; // x: position inside the current filtered row
    for (size_t b = 0; b < blocks; ++b) {
        const size_t n = remaining < 65535 ? remaining : 65535;
        remaining -= n;
        *out++ = remaining == 0 ? 1 : 0;
        // Stored-block lengths are little-endian, unlike the big-endian PNG fields, and are
        // followed by their complement.
        out[0] = u8(n);
        out[1] = u8(n >> 8);
        out[2] = u8(~n);
        out[3] = u8(~n >> 8);
        out += 4;
        u8* const start = out;
        size_t left = n;
        while (left > 0) {
            if (x == 0) {
                *out++ = 0; // filter: none
                left--;
                x = 1;
                continue;
            }
            // x counts the filter byte, so the pixel offset within the row is x - 1.
            const size_t take = left < row + 1 - x ? left : row + 1 - x;
            const u8* from = rgba + y * row + (x - 1);
            std::memcpy(out, from, take);
            out += take;
            left -= take;
            x += take;
            if (x == row + 1) {
                x = 0;
                y++;
            }
        }
        // The Adler sum includes filter bytes but not block headers, which is why start is taken
        // after the header.
        adler.update(start, n);
    }
    put_be32(out, adler.value());
    u8 ihdr[13];
    put_be32(ihdr, width);
    put_be32(ihdr + 4, height);
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 6;  // RGBA
    ihdr[10] = 0; // deflate
    ihdr[11] = 0; // adaptive filtering
    ihdr[12] = 0; // not interlaced
    return std::fwrite(signature, 1, 8, f) == 8 && png_chunk(f, "IHDR", ihdr, sizeof ihdr) &&
           png_chunk(f, "IDAT", idat.data(), idat.size()) && png_chunk(f, "IEND", nullptr, 0) && std::fflush(f) == 0;
}
