// Replacement PNGs for the session tests, written with zlib (not the decoder under test):
// 8-bit RGBA, filter 0 on every row.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

#include "tests/support/files.h"

inline void png_put_u32(std::vector<u8>& out, u32 v)
{
    for (int i = 3; i >= 0; i--)
        out.push_back(u8(v >> (8 * i)));
}

inline void png_chunk(std::vector<u8>& out, const char* type, const std::vector<u8>& data)
{
    png_put_u32(out, u32(data.size()));
    std::vector<u8> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    png_put_u32(out, u32(crc32(0, body.data(), uInt(body.size()))));
}

inline std::vector<u8> png_rgba(u32 w, u32 h, const std::vector<u8>& rgba)
{
    std::vector<u8> raw;
    for (u32 y = 0; y < h; y++) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + size_t(y) * w * 4, rgba.begin() + size_t(y + 1) * w * 4);
    }
    uLongf zlen = compressBound(uLong(raw.size()));
    std::vector<u8> z(zlen);
    compress2(z.data(), &zlen, raw.data(), uLong(raw.size()), 6);
    z.resize(zlen);
    std::vector<u8> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<u8> ihdr;
    png_put_u32(ihdr, w);
    png_put_u32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    png_chunk(out, "IHDR", ihdr);
    png_chunk(out, "IDAT", z);
    png_chunk(out, "IEND", {});
    return out;
}

// A w x h image whose pixel (x, y) is (x + seed, y, seed, 255).
inline std::vector<u8> png_pattern(u32 w, u32 h, u8 seed)
{
    std::vector<u8> rgba(size_t(w) * h * 4);
    for (u32 y = 0; y < h; y++)
        for (u32 x = 0; x < w; x++) {
            u8* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = u8(x + seed), p[1] = u8(y), p[2] = seed, p[3] = 255;
        }
    return png_rgba(w, h, rgba);
}
