// The launcher's digests against Python's zlib and hashlib over the lengths where the
// padding of a block changes, and SHA-1 and SHA-256 against the standard's own examples.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "launcher/core/launcher_checksums.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

// The source folder comes from the build as a macro, so the script is found whatever the working
// folder is.
const std::string k_ref = std::string(CORVANE_SOURCE_DIR) + "/tests/launcher/core/rom_patch_ref.py";

std::string hex(const uint8_t* d, size_t n)
{
    std::string s;
    // Two digits and the terminator for one byte.
    char b[3];
    for (size_t i = 0; i < n; i++) {
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

// Builds one line in the form the script prints: CRC-32, SHA-1 and SHA-256 in lower-case hex with
// single spaces. It also checks skiffui_sha1_hex against hex(). The text buffers hold 8 and 40
// digits plus the terminator.
std::string ours(const std::vector<uint8_t>& data)
{
    uint8_t sha1[20], sha256[32];
    skiffui_sha1_compute(data.data(), data.size(), sha1);
    skiffui_sha256_compute(data.data(), data.size(), sha256);
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", skiffui_crc32_compute(data.data(), data.size()));
    char sha1_text[41];
    skiffui_sha1_hex(sha1, sha1_text);
    EXPECT_EQ(std::string(sha1_text), hex(sha1, 20));
    return std::string(crc) + " " + sha1_text + " " + hex(sha256, 32);
}

TEST(LauncherChecksums, DigestsEqualZlibAndHashlibAcrossBlockBoundaries)
{
    ScratchDir dir;
    // Padding adds one byte and an 8-byte length to fill 64-byte blocks. 55 + 9 = 64 just fits one
    // block while 56 needs a second; 119 + 9 = 128 just fits two while 120 needs a third.
    const size_t lengths[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 1u << 20};
    std::vector<std::string> argv = {"python3", k_ref, "digests"};
    std::vector<std::vector<uint8_t>> buffers;
    uint32_t x = 12345;
    for (size_t n : lengths) {
        std::vector<uint8_t> b(n);
        // A simple generator with a fixed start value, relying on unsigned wrap-around. The shift
        // takes bits 16 to 23, as the low bits repeat quickly.
        for (auto& v : b)
            v = (uint8_t)((x = x * 1103515245 + 12345) >> 16);
        const std::string path = (dir / ("b" + std::to_string(n))).string();
        write_file(path, b);
        argv.push_back(path);
        buffers.push_back(std::move(b));
    }
    // The script gets the paths in the order the buffers are kept. The outputs are compared as one
    // text, so that order must not change.
    const ProcessRun ref = run_process(argv);
    ASSERT_EQ(ref.status, 0) << ref.err;
    std::string want;
    for (const auto& b : buffers)
        want += ours(b) + "\n";
    EXPECT_EQ(want, ref.out);
    // A null pointer is accepted when the length is 0.
    EXPECT_EQ(skiffui_crc32_compute(nullptr, 0), 0u);
}

TEST(LauncherChecksums, StandardExamples)
{
    // The message is a std::string so that its length travels with it, which the million-character
    // case and the empty one both use.
    struct Case {
        std::string message;
        const char* sha1;
        const char* sha256;
    };
    const Case cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        uint8_t sha1[20], sha256[32];
        skiffui_sha1_compute(c.message.data(), c.message.size(), sha1);
        skiffui_sha256_compute(c.message.data(), c.message.size(), sha256);
        EXPECT_EQ(hex(sha1, 20), c.sha1) << c.message.size();
        EXPECT_EQ(hex(sha256, 32), c.sha256) << c.message.size();
    }
}

} // namespace
