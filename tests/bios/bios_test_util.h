// Helpers of the BIOS tests: run a program and collect its output and status, and read
// files whole.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/plat_process.h"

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
