// CRC-32 and SHA-256 against zlib and OpenSSL over the lengths that matter (padding
// boundaries, split updates), plus the whole-file digest's results.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/util/psx_crc32.h"
#include "runtime/core/util/psx_sha256.h"
#include "tests/support/files.h"

namespace {

// The standard fixes the output of mt19937 for a given seed, so a failure repeats on any host.
// Each draw of 32 bits is cut to its low byte.
std::vector<uint8_t> random_bytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

std::string hex(const uint8_t* d, size_t n)
{
    std::string s;
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", d[i]);
        s += buf;
    }
    return s;
}

TEST(Crc32, CheckValuesAndSplitsMatchZlib)
{
    EXPECT_EQ(crc32_compute("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_compute(nullptr, 0), 0u);
    const auto data = random_bytes(4099, 1);
    const uint32_t whole = crc32_compute(data.data(), data.size());
    EXPECT_EQ(whole, uint32_t(crc32(0, data.data(), uInt(data.size()))));
    for (size_t split : { size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(2048), size_t(4098) }) {
        // crc32_update works on the raw register, so the caller supplies the starting value of all
        // ones and inverts the result; crc32_compute does both itself. Split 0 feeds an empty
        // first piece and 4098 leaves one byte for the second.
        uint32_t r = crc32_update(0xFFFFFFFFu, data.data(), split);
        r = crc32_update(r, data.data() + split, data.size() - split);
        EXPECT_EQ(~r, whole) << "split at " << split;
    }
}

// Every length around the fold's block sizes (16 and 64 bytes) and random ones, at every
// alignment within a block, from a random register: the same as zlib's.
TEST(Crc32, LengthsAndAlignmentsMatchZlib)
{
    // Long enough for the largest read: 64 + 64999 bytes from offset 15 end at 65078.
    const auto data = random_bytes(70000, 2);
    std::mt19937 rng(3);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 200; n++)
        lengths.push_back(n);
    for (int i = 0; i < 40; i++)
        lengths.push_back(64 + rng() % 65000);
    for (size_t n : lengths)
        for (size_t offset : {size_t(0), size_t(1), size_t(3), size_t(8), size_t(15)}) {
            // zlib's crc32 takes and returns inverted values while crc32_update takes and returns
            // the register itself, hence the inversion on both sides.
            const uint32_t start = uint32_t(rng());
            const uint32_t expected = uint32_t(crc32(uLong(start), data.data() + offset, uInt(n)));
            EXPECT_EQ(~crc32_update(~start, data.data() + offset, n), expected) << "length " << n << " offset " << offset;
        }
}

TEST(Sha256, KnownDigestsAndPaddingBoundaries)
{
    uint8_t out[32];
    psx_sha256_compute("abc", 3, out);
    EXPECT_EQ(hex(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    psx_sha256_compute("", 0, out);
    EXPECT_EQ(hex(out, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const auto data = random_bytes(300, 2);
    // Padding adds at least one byte and an 8-byte length: 55 bytes still fit in one 64-byte
    // block, 56 need a second, and 119 and 120 are the same edge one block on.
    for (size_t n : { 55, 56, 57, 63, 64, 65, 119, 120, 128, 300 }) {
        uint8_t ref[32];
        SHA256(data.data(), n, ref);
        psx_sha256_compute(data.data(), n, out);
        EXPECT_EQ(hex(out, 32), hex(ref, 32)) << n << " bytes";
        PsxSha256Ctx ctx; // the same bytes fed in uneven pieces
        psx_sha256_init(&ctx);
        // Since 64 is no multiple of 13, pieces straddle block edges: the fifth covers bytes 52 to
        // 64. The last piece is cut to what remains.
        for (size_t i = 0; i < n; i += 13)
            psx_sha256_update(&ctx, data.data() + i, std::min<size_t>(13, n - i));
        psx_sha256_final(&ctx, out);
        EXPECT_EQ(hex(out, 32), hex(ref, 32)) << n << " bytes in pieces";
    }
}

TEST(Sha256, WholeFileResults)
{
    const ScratchDir scratch;
    const std::filesystem::path& dir = scratch.path();
    const auto data = random_bytes((1u << 20) * 2 + 77, 3); // crosses the 1 MiB read pieces
    write_file(dir / "data.bin", data);
    write_file(dir / "empty.bin", std::string());
    uint8_t out[32], ref[32];
    ASSERT_EQ(psx_sha256_file((dir / "data.bin").c_str(), out), 0);
    SHA256(data.data(), data.size(), ref);
    EXPECT_EQ(hex(out, 32), hex(ref, 32));
    // An empty file is no error: it gives the digest of zero bytes.
    ASSERT_EQ(psx_sha256_file((dir / "empty.bin").c_str(), out), 0);
    EXPECT_EQ(hex(out, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    std::memset(out, 0xAA, sizeof out);
    // Result 1 means that the file could not be opened, result 2 that it opened and the read
    // failed.
    EXPECT_EQ(psx_sha256_file((dir / "missing.bin").c_str(), out), 1);
    EXPECT_EQ(out[0], 0xAA); // untouched on failure
    EXPECT_EQ(psx_sha256_file(dir.c_str(), out), 2); // a folder opens but cannot be read
}

} // namespace
