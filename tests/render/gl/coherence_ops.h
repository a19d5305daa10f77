// The CPU writes coherence_ops.py makes (its layout is in its header) and the VRAM image they
// must leave, read back for the OpenGL and Vulkan coherence tests, which apply the writes
// through their renderer and compare every copy of VRAM with the final words.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process_run.h"

struct VramOp {
    u32 kind, x, y, w, h; // kind 1 transfer, 2 pixel, 3 fill
    std::vector<u16> words;
};
struct VramScript {
    std::vector<VramOp> ops;
    std::vector<u16> base, final;
};

// Runs the script (with fills when asked) into the test's scratch folder and reads its file.
inline VramScript coherence_ops_script(bool fills)
{
    const std::string path = testing::TempDir() + (fills ? "/coherence_ops_fills.bin" : "/coherence_ops.bin");
    std::vector<std::string> argv = { "python3", CORVANE_SOURCE_DIR "/tests/render/gl/coherence_ops.py", path };
    if (fills)
        argv.push_back("--fills");
    const ProcessRun r = run_process(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<u8> bytes = read_file_bytes(path);
    VramScript s;
    size_t at = 0;
    auto u32_at = [&]() {
        u32 v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        at += 4;
        return v;
    };
    auto words = [&](size_t n) {
        std::vector<u16> w(n);
        std::memcpy(w.data(), bytes.data() + at, 2 * n);
        at += 2 * n;
        return w;
    };
    if (bytes.size() < 4)
        return s;
    const u32 n = u32_at();
    for (u32 i = 0; i < n; i++) {
        VramOp op;
        op.kind = u32_at();
        op.x = u32_at();
        op.y = u32_at();
        op.w = u32_at();
        op.h = u32_at();
        op.words = words(op.kind == 1 ? size_t(op.w) * op.h : 1);
        s.ops.push_back(op);
    }
    s.base = words(1024 * 512);
    s.final = words(1024 * 512);
    EXPECT_EQ(at, bytes.size());
    return s;
}
