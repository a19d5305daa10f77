// Forging a buffer's CRC-32: rewrites its last four bytes so the whole buffer has a chosen
// CRC-32, for tests that need files with a known image's checksum (never the image itself).
#pragma once

#include <filesystem>
#include <vector>

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/core/util/psx_crc32.h"
#include "tests/support/files.h"

// Rewrites the last four bytes so that the CRC-32 of the whole buffer is `crc`.
inline void force_crc32(std::vector<u8>& img, u32 crc)
{
    auto table = [](u32 i) {
        for (int k = 0; k < 8; k++)
            i = (i >> 1) ^ (0xEDB88320u & (0u - (i & 1)));
        return i;
    };
    const size_t size = img.size();
    const u32 state = crc32_update(0xFFFFFFFFu, img.data(), size - 4);
    u32 x = ~crc;
    for (int k = 0; k < 4; k++) {
        u32 idx = 0;
        while ((table(idx) >> 24) != (x >> 24))
            idx++;
        x = ((x ^ table(idx)) << 8) | idx;
    }
    const u32 patch = x ^ state;
    for (int k = 0; k < 4; k++)
        img[size - 4 + k] = u8(patch >> (8 * k));
}

// A retail-sized (512 KiB) BIOS file of a fixed pattern whose CRC-32 is crc.
inline std::filesystem::path write_forged_bios(const std::filesystem::path& path, u32 crc)
{
    std::vector<u8> img(524288);
    for (size_t i = 0; i < img.size(); i++)
        img[i] = u8(i * 7 + (i >> 11));
    force_crc32(img, crc);
    write_file(path, img);
    return path;
}
