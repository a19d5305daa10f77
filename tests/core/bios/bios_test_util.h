// Helpers of the BIOS tests: run a program and collect its output and status, read files
// whole, and force a synthetic image's CRC-32 to a known image's.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/plat_process.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/core/util/psx_crc32.h"

struct ProcessRun {
    std::string out, err;
    int status = -1;
};

inline ProcessRun run_process(const std::vector<std::string>& argv, unsigned timeout_ms = 60000)
{
    ProcessRun r;
    PlatProcessResult res;
    std::string error;
    auto collect = [](void* ctx, int stream, const char* data, size_t n) {
        ProcessRun* run = static_cast<ProcessRun*>(ctx);
        (stream == 1 ? run->out : run->err).append(data, n);
    };
    EXPECT_EQ(plat_process_run(argv, timeout_ms, 0, collect, &r, &res, &error), 1) << error;
    EXPECT_FALSE(res.timed_out) << argv[0];
    r.status = res.exit_status;
    return r;
}

inline std::vector<unsigned char> read_file_bytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

inline std::string read_file_text(const std::string& path)
{
    const auto b = read_file_bytes(path);
    return std::string(b.begin(), b.end());
}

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
