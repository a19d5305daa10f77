// The two folder-layout hashes against python3-xxhash's xxh3_64 over the same bytes (and
// xxhsum -H3 over one file of them), across the 1,024-word pieces they are fed in and at the
// VRAM's edges; and the limits that give 0.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "render/textures/folder_texture_names.h"
#include "tests/render/textures/texture_refs.h"

namespace {

struct RectCase {
    u32 x, y, w, h;
};

TEST(FolderTextureHashes, RectanglesAndWordRunsEqualXxh3OfTheirBytes)
{
    ScratchDir dir;
    const std::vector<u16> vram = random_vram(12110);
    const RectCase rects[] = {
        {0, 0, 1, 1},     {0, 0, 1024, 512}, {1000, 500, 24, 12}, {512, 256, 256, 256}, {3, 7, 1023 - 3 + 1, 1},
        {0, 511, 1024, 1}, {100, 0, 1, 512}, {64, 64, 64, 256},   {1023, 511, 1, 1},    {17, 33, 1000, 3},
    };
    const u32 runs[][2] = {{0, 0},       {0, 1},    {5, 1023},   {5, 1024}, {5, 1025},
                           {9000, 2048}, {1, 4097}, {0, 524288}, {77, 511}};
    std::vector<std::string> requests;
    for (const RectCase& r : rects)
        requests.push_back("rect " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " "
                           + std::to_string(r.h));
    for (const auto& run : runs)
        requests.push_back("words " + std::to_string(run[0]) + " " + std::to_string(run[1]));
    const std::vector<u64> want = reference_answers(dir, vram, requests);
    ASSERT_EQ(want.size(), requests.size());
    size_t i = 0;
    for (const RectCase& r : rects) {
        SCOPED_TRACE(requests[i]);
        EXPECT_EQ(folder_texture_hash_rect(vram.data(), vram.size(), r.x, r.y, r.w, r.h), want[i]);
        // Coordinates are taken as 16-bit values.
        EXPECT_EQ(folder_texture_hash_rect(vram.data(), vram.size(), r.x + 0x10000, r.y + 0x30000, r.w, r.h), want[i]);
        i++;
    }
    for (const auto& run : runs) {
        SCOPED_TRACE(requests[i]);
        EXPECT_EQ(folder_texture_hash_words_le(vram.data() + run[0], run[1]), want[i]);
        i++;
    }
    // No words at all is the hash of nothing, also without a pointer.
    EXPECT_EQ(folder_texture_hash_words_le(nullptr, 0), want[std::size(rects)]);
    EXPECT_NE(want[std::size(rects)], 0u);

    // xxhsum, a second outside reader, over the bytes of one rectangle as a file.
    const RectCase& r = rects[9];
    std::vector<u16> rows;
    for (u32 y = r.y; y < r.y + r.h; y++)
        rows.insert(rows.end(), vram.begin() + y * 1024 + r.x, vram.begin() + y * 1024 + r.x + r.w);
    write_words((dir / "rect.bin").string(), rows);
    const ProcessRun sum = run_process({"xxhsum", "-H3", (dir / "rect.bin").string()});
    ASSERT_EQ(sum.status, 0) << sum.err;
    const size_t eq = sum.out.rfind("= ");
    ASSERT_NE(eq, std::string::npos) << sum.out;
    EXPECT_EQ(std::stoull(sum.out.substr(eq + 2), nullptr, 16),
              folder_texture_hash_rect(vram.data(), vram.size(), r.x, r.y, r.w, r.h));
}

TEST(FolderTextureHashes, NoHashOutsideTheLimits)
{
    const std::vector<u16> vram = random_vram(5);
    const u16* v = vram.data();
    const size_t n = vram.size();
    EXPECT_NE(folder_texture_hash_rect(v, n, 1000, 500, 24, 12), 0u) << "last column 1023, last row 511";
    EXPECT_EQ(folder_texture_hash_rect(v, n, 1001, 500, 24, 12), 0u);
    EXPECT_EQ(folder_texture_hash_rect(v, n, 1000, 501, 24, 12), 0u);
    EXPECT_EQ(folder_texture_hash_rect(v, n, 0, 0, 1025, 1), 0u);
    EXPECT_EQ(folder_texture_hash_rect(v, n, 0, 0, 0, 1), 0u);
    EXPECT_EQ(folder_texture_hash_rect(v, n, 0, 0, 1, 0), 0u);
    EXPECT_EQ(folder_texture_hash_rect(v, n, 0, 0, 0x10000, 1), 0u) << "a width of 65536 is 0 as 16 bits";
    EXPECT_EQ(folder_texture_hash_rect(v, n - 1, 0, 0, 1, 1), 0u) << "short VRAM image";
    EXPECT_EQ(folder_texture_hash_rect(nullptr, n, 0, 0, 1, 1), 0u);
    EXPECT_NE(folder_texture_hash_words_le(v, 524288), 0u);
    EXPECT_EQ(folder_texture_hash_words_le(v, 524289), 0u);
    EXPECT_EQ(folder_texture_hash_words_le(nullptr, 1), 0u);
    // Different data, different hashes; the same words wherever they lie, the same hash.
    EXPECT_NE(folder_texture_hash_words_le(v, 16), folder_texture_hash_words_le(v + 1, 16));
    EXPECT_EQ(folder_texture_hash_rect(v, n, 5, 9, 16, 1), folder_texture_hash_words_le(v + 9 * 1024 + 5, 16));
}

} // namespace
