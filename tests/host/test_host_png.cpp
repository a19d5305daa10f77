// The PNG writer: its files pass pngcheck and decode with Python's zlib to the exact pixels
// (1 x 1, odd sizes, 640 x 480, sizes that fill whole stored blocks), the stored blocks are
// laid out as planned, and a stream in error gives 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/host_png.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

std::vector<u8> pattern(u32 w, u32 h)
{
    std::vector<u8> rgb(size_t(w) * h * 3);
    for (u32 y = 0; y < h; y++)
        for (u32 x = 0; x < w; x++) {
            u8* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = u8(x * 7 + y * 13);
            p[1] = u8(x ^ y);
            p[2] = u8(x * y + 3);
        }
    return rgb;
}

u32 be32(const std::string& s, size_t at)
{
    return u32(u8(s[at])) << 24 | u32(u8(s[at + 1])) << 16 | u32(u8(s[at + 2])) << 8 | u8(s[at + 3]);
}

// The stored blocks' lengths inside the one IDAT chunk (which follows the 33 bytes of
// signature and IHDR), with the IDAT data length.
std::vector<u32> stored_blocks(const std::string& png, u32* idat_len)
{
    std::vector<u32> lens;
    *idat_len = be32(png, 33);
    if (png.compare(37, 4, "IDAT") != 0)
        return lens;
    size_t at = 41 + 2; // after the zlib header
    for (;;) {
        const bool final = png[at] & 1;
        const u32 len = u8(png[at + 1]) | u32(u8(png[at + 2])) << 8;
        const u32 nlen = u8(png[at + 3]) | u32(u8(png[at + 4])) << 8;
        EXPECT_EQ(len ^ nlen, 0xFFFFu) << "NLEN is LEN's complement";
        lens.push_back(len);
        at += 5 + len;
        if (final)
            break;
    }
    EXPECT_EQ(at + 4, 41 + size_t(*idat_len)) << "the Adler-32 ends the chunk";
    return lens;
}

TEST(HostPng, FilesPassPngcheckAndDecodeToTheirPixels)
{
    struct Case {
        u32 w, h;
        u32 idat_len; // 0: not checked
        std::vector<u32> blocks; // empty: not checked
    };
    const std::vector<Case> cases = {
        { 1, 1, 15, { 4 } },
        { 7, 5, 0, { 110 } },
        { 37, 3, 0, { 336 } },
        { 640, 480, 0, std::vector<u32>(14, 65535) },
        { 28, 771, 0, { 65535 } }, // exactly one block of filtered rows: no empty block after
        { 28, 1542, 0, { 65535, 65535 } },
    };
    ScratchDir dir;
    std::vector<std::string> check = { "python3", CORVANE_SOURCE_DIR "/tests/host/png_verify.py" };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h);
        const std::vector<u8> rgb = pattern(c.w, c.h);
        const std::string png = (dir / (name + ".png")).string();
        FILE* f = std::fopen(png.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(png_write_rgb(f, rgb.data(), c.w, c.h), 1) << name;
        std::fclose(f);
        write_file(dir / (name + ".rgb"), std::string(rgb.begin(), rgb.end()));

        const std::string bytes = read_file_text(png);
        u32 idat_len = 0;
        std::vector<u32> blocks = stored_blocks(bytes, &idat_len);
        if (c.idat_len) {
            EXPECT_EQ(idat_len, c.idat_len) << name;
        }
        std::vector<u32> want = c.blocks;
        if (c.w == 640)
            want.push_back(4590);
        EXPECT_EQ(blocks, want) << name;

        const ProcessRun pc = run_process({ "pngcheck", "-v", png });
        EXPECT_EQ(pc.status, 0) << name << ":\n" << pc.out << pc.err;
        check.push_back(png);
        check.push_back((dir / (name + ".rgb")).string());
        check.push_back(std::to_string(c.w));
        check.push_back(std::to_string(c.h));
    }
    const ProcessRun py = run_process(check);
    EXPECT_EQ(py.status, 0) << py.out << py.err;
}

TEST(HostPng, StreamInErrorGivesZero)
{
    const std::vector<u8> rgb = pattern(640, 480);
    ScratchDir dir;
    write_file(dir / "read_only.png", "");
    FILE* ro = std::fopen((dir / "read_only.png").c_str(), "rb"); // writes to it fail
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(png_write_rgb(ro, rgb.data(), 1, 1), 0);
    std::fclose(ro);
    FILE* full = std::fopen("/dev/full", "wb"); // the device that is always full
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(png_write_rgb(full, rgb.data(), 640, 480), 0);
    std::fclose(full);
}

} // namespace
