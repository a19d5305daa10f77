// Draw acquisition: the query (depth 3, bad bounds, the texture window), a Hashes.ini image
// placed over its upload (first 0 while it decodes, then the image), and composition driven
// with parts and decoded images made here: two halves at the finer part's scale, a partial
// composition while one part decodes, the alpha classes of marked parts and the linear filter
// against a numpy model, the least recently used composition evicted at the 257th, and the
// size limits.
#include <gtest/gtest.h>

#include <random>

#include "render/textures/hd_composition.h"
#include "tests/render/textures/session_fixture.h"
#include "tests/render/textures/texture_refs.h"
#include "tests/support/process_run.h"

namespace {

TEST_F(HdSessionTest, QueriesOfDraws)
{
    configure(pack_folder("p", {{1, 0}}));
    HdTextureDrawQuery q{};
    const int good[4] = {0, 0, 255, 255};
    EXPECT_TRUE(hd_session_build_query(0, 0, 0, good, 0, q));
    const int below[4] = {10, 0, 9, 5}, wide[4] = {0, 0, 256, 5}, negative[4] = {-1, 0, 5, 5}, up[4] = {0, 6, 5, 5};
    for (const int* uv : {below, wide, negative, up})
        EXPECT_FALSE(hd_session_build_query(0, 0, 0, uv, 0, q));
    EXPECT_FALSE(hd_session_build_query(3 << 7, 0, 0, good, 0, q)) << "depth 3";
    EXPECT_FALSE(hd_session_build_query(0, 0, 0, nullptr, 0, q));
    // The acquire entries count every call with a session, refused or not.
    GpuHdTextureImage image{};
    const u64 before = session().draw_queries;
    EXPECT_EQ(gpu_hd_textures_acquire_gl_draw(3 << 7, 0, 0, good, 0, 0, &image), 0);
    EXPECT_EQ(gpu_hd_textures_acquire_gl_draw(0, 0, 0, below, 0, 0, &image), 0);
    EXPECT_EQ(session().draw_queries, before + 2);

    // Window mask x 0x1F, offset x 0x02: every u becomes 16 + (u AND 7).
    const u32 window = 0x1F | (0x02 << 10);
    ASSERT_TRUE(hd_session_build_query(0x15 | (1 << 7), 7, 9, good, window, q));
    EXPECT_EQ(q.u_min, 16);
    EXPECT_EQ(q.u_max, 23);
    EXPECT_EQ(q.v_min, 0);
    EXPECT_EQ(q.v_max, 255);
    EXPECT_EQ(q.page_x, 5 * 64);
    EXPECT_EQ(q.page_y, 256);
    EXPECT_EQ(q.depth, 1);
    EXPECT_EQ(q.clut_x, 7);
    EXPECT_EQ(q.clut_y, 9);
    // The same on v (mask y bits 5-9, offset y bits 15-19).
    ASSERT_TRUE(hd_session_build_query(0, 0, 0, good, (0x1F << 5) | (0x03 << 15), q));
    EXPECT_EQ(q.v_min, 24);
    EXPECT_EQ(q.v_max, 31);
}

TEST_F(HdSessionTest, AHashesIniImageIsPlacedOverItsUploadOnceDecoded)
{
    // A 4-bit upload 16 VRAM pixels wide at column 6 of page 0: 64 texels from u 24.
    for (u32 i = 0; i < 16; i++)
        vram[500 * 1024 + 32 + i] = u16(0x4210 + i);
    const u32 pal = hd_texture_hash_clut(vram.data(), vram.size(), 32, 500, 0);
    const u32 crc = hd_test_crc(16, 20, 3);
    configure(pack_folder("p", {{crc, pal}}, 8, 5));
    upload(6, 40, 16, 20, 3);
    const int uv[4] = {37, 42, 60, 50};
    const u16 clut_x = 32, clut_y = 500;
    GpuHdTextureImage image{};
    ASSERT_EQ(gpu_hd_textures_acquire_gl_draw(0, clut_x, clut_y, uv, 0, 0, &image), 0) << "not decoded yet";
    EXPECT_EQ(image.lease, nullptr);
    EXPECT_EQ(session().matched_draws, 1u);
    EXPECT_EQ(session().ready_draws, 0u);
    ASSERT_TRUE(hd_wait_for([&] { return gpu_hd_textures_acquire_gl_draw(0, clut_x, clut_y, uv, 0, 0, &image) == 1; }));
    EXPECT_EQ(image.origin_u, 24); // 36 - 4 x 3
    EXPECT_EQ(image.origin_v, 40);
    EXPECT_EQ(image.span_u, 64u);
    EXPECT_EQ(image.span_v, 20u);
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.height, 5);
    EXPECT_EQ(image.stride, 32u);
    EXPECT_EQ(image.kind, 1u);
    EXPECT_EQ(image.key, (u64(crc) << 32) | pal);
    EXPECT_EQ(image.generation, g_hd.generation);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.pixels[4 * (8 * 2 + 3) + 0], 3 + 1); // (3, 2): red x + seed, green y
    EXPECT_EQ(image.pixels[4 * (8 * 2 + 3) + 1], 2);
    EXPECT_EQ(session().ready_draws, 1u);
    gpu_hd_textures_release_image(&image);
    EXPECT_EQ(image.lease, nullptr);
    // Another palette is another key: nothing.
    vram[500 * 1024 + 32] ^= 1;
    EXPECT_EQ(gpu_hd_textures_acquire_gl_draw(0, clut_x, clut_y, uv, 0, 0, &image), 0);
    // Replacements off: no image.
    configure(session().root, 0, 0);
    vram[500 * 1024 + 32] ^= 1;
    EXPECT_EQ(gpu_hd_textures_acquire_gl_draw(0, clut_x, clut_y, uv, 0, 0, &image), 0);
}

// ---- Composition -------------------------------------------------------------------------

struct Image {
    u32 w, h;
    std::vector<u8> rgba;
};

Image random_image(u32 w, u32 h, u32 seed, bool classes)
{
    std::mt19937 rng(seed);
    Image im{w, h, std::vector<u8>(size_t(w) * h * 4)};
    for (size_t i = 0; i < size_t(w) * h; i++) {
        u8* p = &im.rgba[i * 4];
        for (int k = 0; k < 3; k++)
            p[k] = u8(rng());
        p[3] = u8(rng());
        if (classes) {
            // Every class: all zero, black opaque, half, opaque, low alpha.
            switch (rng() % 5) {
            case 0: p[0] = p[1] = p[2] = p[3] = 0; break;
            case 1: p[0] = p[1] = p[2] = 0, p[3] = 255; break;
            case 2: p[3] = 200; break;
            case 3: p[3] = 255; break;
            default: p[3] = 60; break;
            }
        }
    }
    return im;
}

FolderTextureMatch part(s32 ou, s32 ov, u16 w, u16 h, s32 cu, s32 cv, u16 cw, u16 ch, u64 id, bool mark = false)
{
    FolderTextureMatch m{};
    m.key.semi_transparent = mark ? 1 : 0;
    m.entry_id = id;
    m.origin_u = ou, m.origin_v = ov, m.width = w, m.height = h;
    m.clip_u = cu, m.clip_v = cv, m.clip_width = cw, m.clip_height = ch;
    return m;
}

FolderTexturePixels pixels_of(const Image& im)
{
    return FolderTexturePixels{im.rgba.data(), s32(im.w), s32(im.h), im.w * 4, nullptr};
}

class Composition : public testing::Test {
protected:
    std::vector<u16> vram = random_vram(5);
    HdCompositionCache cache;
    ScratchDir dir;

    HdTextureDrawQuery query(u16 px, u16 py, u8 depth, u8 u0, u8 u1, u8 v0, u8 v1)
    {
        HdTextureDrawQuery q{};
        q.page_x = px, q.page_y = py, q.depth = depth, q.u_min = u0, q.u_max = u1, q.v_min = v0, q.v_max = v1;
        q.clut_x = 320, q.clut_y = 490;
        q.vram = vram.data();
        q.vram_words = vram.size();
        return q;
    }
    std::shared_ptr<HdComposition> compose(const HdTextureDrawQuery& q, const std::vector<FolderTextureMatch>& parts,
                                           const std::vector<const Image*>& images, bool linear = false)
    {
        std::vector<FolderTexturePixels> decoded(parts.size());
        for (size_t k = 0; k < parts.size(); k++)
            decoded[k] = images[k] ? pixels_of(*images[k]) : FolderTexturePixels{};
        std::vector<u16> palette;
        const std::vector<u64> sig = hd_composition_signature(q, parts.data(), parts.size(), linear, palette);
        return hd_compose(cache, q, parts.data(), decoded.data(), parts.size(), sig, palette, linear);
    }
    // The numpy model's image for the same composition; the largest channel difference.
    int model_difference(const HdTextureDrawQuery& q, const std::vector<FolderTextureMatch>& parts,
                         const std::vector<const Image*>& images, bool linear, const HdComposition& c)
    {
        write_words((dir / "vram.bin").string(), vram);
        std::string job = "vram " + (dir / "vram.bin").string() + "\n";
        job += "query " + std::to_string(q.page_x) + " " + std::to_string(q.page_y) + " " + std::to_string(q.depth) +
               " " + std::to_string(q.u_min) + " " + std::to_string(q.u_max) + " " + std::to_string(q.v_min) + " " +
               std::to_string(q.v_max) + " " + std::to_string(q.clut_x) + " " + std::to_string(q.clut_y) + "\n";
        job += "linear " + std::to_string(linear ? 1 : 0) + "\n";
        job += "size " + std::to_string(c.width) + " " + std::to_string(c.height) + "\n";
        for (size_t k = 0; k < parts.size(); k++) {
            if (!images[k])
                continue;
            const FolderTextureMatch& p = parts[k];
            const std::string file = (dir / ("part" + std::to_string(k) + ".rgba")).string();
            write_file(file, images[k]->rgba);
            job += "part " + std::to_string(p.origin_u) + " " + std::to_string(p.origin_v) + " " +
                   std::to_string(p.width) + " " + std::to_string(p.height) + " " + std::to_string(p.clip_u) + " " +
                   std::to_string(p.clip_v) + " " + std::to_string(p.clip_width) + " " +
                   std::to_string(p.clip_height) + " " + std::to_string(int(p.key.semi_transparent)) + " " +
                   std::to_string(images[k]->w) + " " + std::to_string(images[k]->h) + " " + file + "\n";
        }
        write_file(dir / "job.txt", job);
        const ProcessRun run = run_process({CORVANE_IMAGE_PYTHON, TEXTURE_TEST_SCRIPTS "/compose_model.py",
                                            (dir / "job.txt").string(), (dir / "out.rgba").string()},
                                           300000);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<u8> want = read_file_bytes(dir / "out.rgba");
        if (want.size() != c.rgba.size())
            return 256;
        int worst = 0;
        for (size_t i = 0; i < want.size(); i++)
            worst = std::max(worst, std::abs(int(want[i]) - int(c.rgba[i])));
        return worst;
    }
};

TEST_F(Composition, TwoHalvesAtTheFinerScaleAndAPartialOneWhileAPartDecodes)
{
    const HdTextureDrawQuery q = query(128, 0, 2, 0, 63, 0, 63);
    const std::vector<FolderTextureMatch> parts = {part(0, 0, 32, 64, 0, 0, 32, 64, 1),
                                                   part(32, 0, 32, 64, 32, 0, 32, 64, 2)};
    const Image left = random_image(64, 128, 1, false), right = random_image(32, 64, 2, false);
    // Only the right part decoded: 64 x 64, the left half the draw's own texels.
    auto partial = compose(q, parts, {nullptr, &right});
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->width, 64u);
    EXPECT_EQ(partial->height, 64u);
    EXPECT_EQ(partial->mask, 2u);
    EXPECT_EQ(model_difference(q, parts, {nullptr, &right}, false, *partial), 0);
    const u16 texel = vram[5 * 1024 + 128 + 7];
    const u8* p = &partial->rgba[(5 * 64 + 7) * 4];
    EXPECT_EQ(p[0], ((texel & 31) * 255 + 15) / 31);
    // Both decoded: the left part's 2 pixels per texel set the size.
    auto full = compose(q, parts, {&left, &right});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width, 128u);
    EXPECT_EQ(full->height, 128u);
    EXPECT_EQ(full->mask, 3u);
    EXPECT_NE(full->key, partial->key);
    EXPECT_EQ(full->key >> 63, 1u);
    EXPECT_EQ(model_difference(q, parts, {&left, &right}, false, *full), 0);
    EXPECT_EQ(cache.builds, 2u);
    EXPECT_EQ(cache.pixels, 64u * 64 + 128u * 128);
    // The same draw again is a hit.
    EXPECT_EQ(compose(q, parts, {&left, &right}), full);
    EXPECT_EQ(cache.hits, 1u);
    EXPECT_EQ(cache.bytes, 64u * 64 * 4 + 128u * 128 * 4);
}

TEST_F(Composition, AlphaClassesAndTheLinearFilterFollowTheModel)
{
    for (const bool linear : {false, true}) {
        SCOPED_TRACE(linear ? "linear" : "nearest");
        for (const u8 depth : {0, 1, 2}) {
            SCOPED_TRACE(int(depth));
            const HdTextureDrawQuery q = query(256, 256, depth, 10, 73, 3, 50);
            // A marked part and an unmarked one, at uneven scales, overlapping, one reaching
            // past the draw.
            const std::vector<FolderTextureMatch> parts = {part(8, 0, 40, 30, 10, 3, 38, 27, 1, true),
                                                           part(30, 20, 50, 40, 30, 20, 44, 31, 2, false)};
            const Image a = random_image(97, 61, 3 + depth, true), b = random_image(75, 100, 4 + depth, true);
            auto c = compose(q, parts, {&a, &b}, linear);
            ASSERT_TRUE(c);
            EXPECT_LE(model_difference(q, parts, {&a, &b}, linear, *c), 1);
        }
    }
    // The two rules spelled out: black opaque texels of a marked part are transparent, alpha
    // 200 is half.
    const HdTextureDrawQuery q = query(0, 0, 2, 0, 1, 0, 0);
    Image im{2, 1, {0, 0, 0, 255, 90, 80, 70, 200}};
    auto c = compose(q, {part(0, 0, 2, 1, 0, 0, 2, 1, 9, true)}, {&im});
    ASSERT_TRUE(c);
    EXPECT_EQ(std::vector<u8>(c->rgba.begin(), c->rgba.end()), (std::vector<u8>{0, 0, 0, 0, 90, 80, 70, 128}));
}

TEST_F(Composition, TheTwoHundredFiftySeventhEvictsTheLeastRecentlyUsed)
{
    const HdTextureDrawQuery q = query(0, 0, 2, 0, 3, 0, 3);
    const Image im = random_image(8, 8, 1, false);
    std::vector<std::shared_ptr<HdComposition>> made;
    for (u64 id = 1; id <= 256; id++)
        made.push_back(compose(q, {part(0, 0, 4, 4, 0, 0, 4, 4, id)}, {&im}));
    ASSERT_EQ(cache.compositions.size(), 256u);
    // The first is used again, so the second is now the oldest.
    EXPECT_EQ(compose(q, {part(0, 0, 4, 4, 0, 0, 4, 4, 1)}, {&im}), made[0]);
    auto kept = made[1];
    made.clear();
    auto newest = compose(q, {part(0, 0, 4, 4, 0, 0, 4, 4, 257)}, {&im});
    ASSERT_TRUE(newest);
    EXPECT_EQ(cache.compositions.size(), 256u);
    for (const auto& c : cache.compositions)
        EXPECT_NE(c, kept);
    EXPECT_EQ(kept.use_count(), 1) << "a composition handed out lives on after its eviction";
    EXPECT_EQ(kept->rgba.size(), 8u * 8 * 4);
    EXPECT_EQ(cache.bytes, 256u * 8 * 8 * 4);
}

TEST_F(Composition, SizeLimitsAndDrawsLeavingVram)
{
    // 33 pixels per texel across 256 texels: 8,448 pixels wide.
    const HdTextureDrawQuery wide = query(0, 0, 2, 0, 255, 0, 0);
    const Image thin{33, 1, std::vector<u8>(33 * 4, 255)};
    EXPECT_FALSE(compose(wide, {part(0, 0, 1, 1, 0, 0, 1, 1, 1)}, {&thin}));
    // 32 x 32 per texel over 256 x 256: 8192 a side, but 256 MiB.
    const HdTextureDrawQuery big = query(0, 0, 2, 0, 255, 0, 255);
    const Image block{32, 32, std::vector<u8>(32 * 32 * 4, 255)};
    EXPECT_FALSE(compose(big, {part(0, 0, 1, 1, 0, 0, 1, 1, 1)}, {&block}));
    EXPECT_EQ(cache.builds, 0u);
    // A 15-bit page at x 832 reaches past column 1023.
    const HdTextureDrawQuery out = query(832, 0, 2, 0, 255, 0, 3);
    const Image one{1, 1, {1, 2, 3, 255}};
    EXPECT_FALSE(compose(out, {part(0, 0, 256, 4, 0, 0, 256, 4, 1)}, {&one}));
    // Nothing decoded: nothing composed.
    EXPECT_FALSE(compose(query(0, 0, 2, 0, 3, 0, 3), {part(0, 0, 4, 4, 0, 0, 4, 4, 1)}, {nullptr}));
}

} // namespace
