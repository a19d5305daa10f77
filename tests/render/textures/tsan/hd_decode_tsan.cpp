// The Hashes.ini decode cache under ThreadSanitizer: several threads request, take and release
// images of one pack while its worker decodes and a small budget evicts, and packs are
// destroyed while their worker is busy. Its own build of the pack's files (not beside ASan).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "render/textures/hd_texture_pack.h"
#include "tests/render/textures/png_write.h"

namespace {

struct Folder {
    std::string path;
    Folder()
    {
        char tmpl[] = "/tmp/hd_decode_tsan_XXXXXX";
        path = mkdtemp(tmpl);
        for (u32 k = 1; k <= 24; k++) {
            char name[64];
            std::snprintf(name, sizeof name, "/%X-0.png", k);
            const std::vector<u8> png = png_pattern(8 + k, 8, u8(k));
            FILE* f = std::fopen((path + name).c_str(), "wb");
            std::fwrite(png.data(), 1, png.size(), f);
            std::fclose(f);
        }
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

HdTexturePack* open(const Folder& folder)
{
    HdTexturePack* pack = nullptr;
    char error[256];
    EXPECT_EQ(hd_texture_pack_create(folder.path.c_str(), &pack, error, sizeof error), 1) << error;
    return pack;
}

TEST(HdDecodeTsan, RequestsHandOutsAndEvictionFromSeveralThreads)
{
    Folder folder;
    HdTexturePack* pack = open(folder);
    // A few images at a time, and never less than the largest (32 x 8), so nothing fails.
    const u64 roomy = 4 * 20 * 8 * 4, tight = 32 * 8 * 4;
    hd_texture_pack_set_decode_budget(pack, roomy);
    std::atomic<u64> read{0}, hand_outs{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000 && hand_outs.load() < 400; i++) {
                const u32 key = 1 + u32((i / 16 * 7 + t * 5) % 24);
                hd_texture_pack_request_decode(pack, key, 0);
                HdTexturePixels px{};
                if (hd_texture_pack_acquire_decoded(pack, key, 0, &px) == 1) {
                    u64 sum = 0;
                    for (u32 b = 0; b < px.stride * u32(px.height); b++)
                        sum += px.pixels[b];
                    read += sum;
                    hand_outs++;
                }
                if (t == 0 && i % 64 == 0)
                    hd_texture_pack_set_decode_budget(pack, i % 128 == 0 ? tight : roomy);
                if (i % 8 == 0)
                    std::this_thread::yield();
                hd_texture_pixels_release(&px);
            }
        });
    for (std::thread& th : threads)
        th.join();
    hd_texture_pack_destroy(pack);
    EXPECT_GT(hand_outs.load(), 0u);
    EXPECT_GT(read.load(), 0u);
}

TEST(HdDecodeTsan, PacksDestroyedWhileTheirWorkerDecodes)
{
    Folder folder;
    for (int round = 0; round < 20; round++) {
        HdTexturePack* pack = open(folder);
        HdTexturePixels kept{};
        for (u32 k = 1; k <= 24; k++)
            hd_texture_pack_request_decode(pack, k, 0);
        while (hd_texture_pack_acquire_decoded(pack, 1, 0, &kept) == 0)
            std::this_thread::yield();
        hd_texture_pack_destroy(pack);
        // The hand-out outlives its pack.
        ASSERT_NE(kept.pixels, nullptr);
        EXPECT_EQ(kept.pixels[0], 1);
        hd_texture_pixels_release(&kept);
    }
}

} // namespace
