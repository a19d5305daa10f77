// The two batches on lavapipe: one geometry batch per key (blending, mask bits) with the mask
// set and check rules in the stencil, the draw area's scissor and the pack rectangle it
// leaves; textured primitives batched when opaque with the same state, alone when
// semi-transparent; a textured draw that samples what the GPU drew packs it first (also
// where its page wraps past VRAM's right edge); the room checks that flush and synchronise.
#include <vector>

#include "tests/render/vulkan/vk_fixture.h"

namespace {

using VkBatches = VkTest;

const u16 k_page15_at_640 = 10 | 2 << 7;

TEST_F(VkBatches, GeometryKeyChangesFlushAndMaskBitsFollowTheStencil)
{
    ASSERT_EQ(start(2), 1);
    vk_fill_rect(0, 0, 64, 8, 0x0000);
    vk_vram_write(3, 0, 0x8000); // a masked pixel from the CPU
    vk_flush_cpu_upload();
    s_perf_cur.geo = 0;
    s_vk_state.mask_check = 1; // the masked pixel keeps its word
    geo_quad(0, 0, 8, 1, 1.0f, 0.0f, 0.0f);
    geo_quad(8, 0, 16, 1, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(s_perf_cur.geo, 0u);
    EXPECT_EQ(s_vcount, 12u) << "same key: one batch";
    s_vk_state.mask_check = 0;
    geo_quad(0, 1, 8, 2, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(s_perf_cur.geo, 1u);
    s_vk_state.mask_set = 1; // drawn with the mask bit
    geo_quad(0, 2, 4, 3, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(s_perf_cur.geo, 2u);
    s_vk_state.mask_set = 0;
    s_vk_state.mask_check = 1; // those pixels now refuse
    geo_quad(0, 2, 8, 3, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(s_perf_cur.geo, 3u);
    s_vk_state.semi_on = 1; // blending is part of the key too
    geo_quad(60, 7, 61, 8, 0.0f, 0.0f, 30.0f / 31.0f);
    EXPECT_EQ(s_perf_cur.geo, 4u);
    s_vk_state = { 0, 0, 0, 0, 0, { 0, 0, 0, 0 }, 128, 128, 128, 0 };
    std::vector<u16> got(16 * 3);
    vk_vram_transfer_out(0, 0, 16, 3, got.data());
    for (int x = 0; x < 16; x++) {
        EXPECT_EQ(got[size_t(x)], x == 3 ? 0x8000 : 0x001F) << "row 0, x " << x;
        EXPECT_EQ(got[16 + size_t(x)], x < 8 ? 0x03E0 : 0x0000) << "row 1, x " << x;
        EXPECT_EQ(got[32 + size_t(x)], x < 4 ? 0xFFFF : x < 8 ? 0x7C00 : 0x0000) << "row 2, x " << x;
    }
    EXPECT_EQ(vk_vram_read(60, 7), 0x3C00) << "average of black and blue";
}

TEST_F(VkBatches, MaskSetAndCheckTogetherInvertOnlyUnmaskedPixels)
{
    ASSERT_EQ(start(1), 1);
    vk_fill_rect(0, 0, 8, 1, 0x0000);
    vk_fill_rect(4, 0, 4, 1, 0x8000);
    s_vk_state.mask_set = 1;
    s_vk_state.mask_check = 1;
    geo_quad(0, 0, 8, 1, 0.0f, 1.0f, 0.0f);
    geo_quad(0, 0, 8, 1, 1.0f, 0.0f, 0.0f); // the first quad's pixels are masked now
    std::vector<u16> got(8);
    vk_vram_transfer_out(0, 0, 8, 1, got.data());
    EXPECT_EQ(got, std::vector<u16>({ 0x83E0, 0x83E0, 0x83E0, 0x83E0, 0x8000, 0x8000, 0x8000, 0x8000 }));
}

TEST_F(VkBatches, DrawAreaClipsAndBoundsThePackRectangle)
{
    ASSERT_EQ(start(4), 1);
    s_da_x1 = 10;
    s_da_y1 = 20;
    s_da_x2 = 19;
    s_da_y2 = 29;
    geo_quad(0, 0, 100, 100, 1.0f, 1.0f, 0.0f);
    flush_geometry();
    ASSERT_TRUE(s_pack_rect.valid);
    EXPECT_EQ(s_pack_rect.x0, 10);
    EXPECT_EQ(s_pack_rect.y0, 20);
    EXPECT_EQ(s_pack_rect.x1, 19);
    EXPECT_EQ(s_pack_rect.y1, 29);
    s_da_x1 = s_da_y1 = 0;
    s_da_x2 = 1023;
    s_da_y2 = 511;
    EXPECT_EQ(vk_vram_read(10, 20), 0x03FF);
    EXPECT_EQ(vk_vram_read(19, 29), 0x03FF);
    EXPECT_EQ(vk_vram_read(9, 20), 0x0000);
    EXPECT_EQ(vk_vram_read(20, 25), 0x0000);
    EXPECT_EQ(vk_vram_read(15, 30), 0x0000);

    // Every vertex bounds the box, the first too (floor and ceiling of each coordinate).
    ASSERT_FALSE(s_pack_rect.valid);
    VkGeoVertex* v = vk_geo_reserve(3);
    ASSERT_NE(v, nullptr);
    v[0] = { 300.5f, 200.25f, 1.0f, 0.0f, 0.0f, 0.0f };
    v[1] = { 100.0f, 50.0f, 1.0f, 0.0f, 0.0f, 0.0f };
    v[2] = { 120.0f, 60.0f, 1.0f, 0.0f, 0.0f, 0.0f };
    vk_geo_commit(3);
    flush_geometry();
    ASSERT_TRUE(s_pack_rect.valid);
    EXPECT_EQ(s_pack_rect.x0, 100);
    EXPECT_EQ(s_pack_rect.y0, 50);
    EXPECT_EQ(s_pack_rect.x1, 301);
    EXPECT_EQ(s_pack_rect.y1, 201);
}

TEST_F(VkBatches, OpaqueTexturedShareABatchSemiTransparentOnesGoAlone)
{
    ASSERT_EQ(start(1), 1);
    const std::vector<u16> texels(16 * 16, 0x7FFF);
    vk_vram_transfer_in(640, 0, 16, 16, texels.data());
    s_perf_cur.tex = 0;
    tex_quad(0, 0, 8, 8, 0, 0, k_page15_at_640, 0, 480, -1);
    tex_quad(8, 0, 8, 8, 0, 0, k_page15_at_640, 0, 480, -1);
    EXPECT_EQ(s_tcount, 12u);
    flush_tex_batch();
    EXPECT_EQ(s_perf_cur.tex, 1u) << "four opaque triangles, one batch";
    tex_quad(0, 8, 8, 8, 0, 0, k_page15_at_640, 0, 480, 1);
    flush_tex_batch();
    EXPECT_EQ(s_perf_cur.tex, 3u) << "two semi-transparent triangles, two batches";
    tex_quad(0, 16, 8, 8, 0, 0, k_page15_at_640, 0, 480, -1);
    s_vk_state.window[0] = 2; // another texture window
    tex_quad(8, 16, 8, 8, 0, 0, k_page15_at_640, 0, 480, -1);
    flush_tex_batch();
    EXPECT_EQ(s_perf_cur.tex, 5u);
}

TEST_F(VkBatches, SamplingWhatTheGpuDrewPacksItFirst)
{
    struct Case {
        const char* what;
        u16 page;
        int u, draw_x; // the texels the quad reads start at VRAM column draw_x
    };
    const Case cases[] = {
        { "inside the page", k_page15_at_640, 0, 640 },
        { "past the right edge, wrapped to column 0", 15 | 2 << 7, 64, 0 },
    };
    for (const Case& c : cases) {
        ASSERT_EQ(start(2), 1);
        geo_quad(float(c.draw_x), 0, float(c.draw_x + 8), 8, 0.0f, 1.0f, 0.0f);
        const u32 packs = s_perf_cur.pack;
        tex_quad(300, 300, 8, 8, c.u, 0, c.page, 0, 480, -1);
        EXPECT_EQ(s_perf_cur.pack, packs + 1) << c.what;
        EXPECT_EQ(vk_vram_read(304, 304), 0x03E0) << c.what;
        vk_core_shutdown();
    }
    // A page that reads nothing the GPU drew packs nothing.
    ASSERT_EQ(start(1), 1);
    geo_quad(0, 300, 8, 308, 0.0f, 1.0f, 0.0f);
    const u32 packs = s_perf_cur.pack;
    tex_quad(100, 100, 8, 8, 0, 0, k_page15_at_640, 0, 480, -1);
    EXPECT_EQ(s_perf_cur.pack, packs);
}

// What a textured primitive reads, against a GPU-drawn pixel just inside or just outside it
// (the pixel's box takes the ceiling of its far corner, one more column and row):
// the texture page (64, 128 or 256 columns by 256 rows from its base) and a paletted page's
// CLUT row (16 or 256 entries).
TEST_F(VkBatches, PackBeforeSamplingCoversExactlyWhatIsRead)
{
    struct Case {
        const char* what;
        u16 page;
        int clut_x, clut_y;
        int x, y; // the drawn pixel
        bool packs;
    };
    const u16 p4 = 10, p8 = 10 | 1 << 7, p15 = 10 | 2 << 7, low = 16; // page 10 at x 640; low: y 256
    const Case cases[] = {
        { "4-bit page, last column", p4, 0, 480, 640 + 63, 10, true },
        { "4-bit page, past it", p4, 0, 480, 640 + 64, 10, false },
        { "8-bit page, last column", p8, 0, 480, 640 + 127, 10, true },
        { "8-bit page, past it", p8, 0, 480, 640 + 128, 10, false },
        { "15-bit page, last column", p15, 0, 480, 640 + 255, 10, true },
        { "15-bit page, past it", p15, 0, 480, 640 + 256, 10, false },
        { "before the page", p15, 0, 480, 638, 10, false }, // its box reaches 639
        { "last row", p15, 0, 480, 700, 255, true },
        { "lower page, first row", p15 | low, 0, 480, 700, 256, true },
        { "lower page, rows above", p15 | low, 0, 480, 700, 254, false },
        { "lower page, last row", p15 | low, 0, 480, 700, 511, true },
        { "4-bit CLUT, last entry", p4, 32, 480, 32 + 15, 480, true },
        { "4-bit CLUT, past it", p4, 32, 480, 32 + 16, 480, false },
        { "8-bit CLUT, last entry", p8, 32, 480, 32 + 255, 480, true },
        { "8-bit CLUT, another row", p8, 32, 480, 40, 481, false },
        { "15-bit pages read no CLUT", p15, 32, 480, 40, 480, false },
    };
    ASSERT_EQ(start(1), 1);
    for (const Case& c : cases) {
        geo_quad(float(c.x), float(c.y), float(c.x + 1), float(c.y + 1), 0.0f, 1.0f, 0.0f);
        flush_geometry();
        ASSERT_TRUE(s_pack_rect.valid);
        EXPECT_EQ(s_pack_rect.x0, c.x) << c.what;
        EXPECT_EQ(s_pack_rect.x1, c.x + 1) << c.what << ": the box of the quad's corners";
        const u32 packs = s_perf_cur.pack;
        VkTexVertex* v = vk_tex_reserve(c.page, c.clut_x, c.clut_y, -1);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(s_perf_cur.pack, packs + (c.packs ? 1 : 0)) << c.what;
        vk_pack_flush(); // the next case starts from nothing drawn
    }
}

TEST_F(VkBatches, PalettesOfEarlierDrawingArePackedFirst)
{
    ASSERT_EQ(start(1), 1);
    vk_vram_transfer_in(640, 0, 1, 1, std::vector<u16> { 0x1111 }.data()); // 8-bit index 0x11
    geo_quad(0, 480, 4, 481, 0.0f, 0.0f, 1.0f);
    const u32 packs = s_perf_cur.pack;
    // A CLUT at x 1008 of an 8-bit page: its 256 entries wrap to column 0, and entry 0x11 is
    // column 1, which the GPU drew.
    tex_quad(100, 100, 1, 1, 0, 0, 10 | 1 << 7, 1008, 480, -1);
    EXPECT_EQ(s_perf_cur.pack, packs + 1);
    EXPECT_EQ(vk_vram_read(100, 100), 0x7C00);
}

TEST_F(VkBatches, FullBuffersFlushAndSynchronise)
{
    ASSERT_EQ(start(1), 1);
    vk_flush_cpu_upload();
    // Geometry: two vertices of room left after the unsubmitted ones.
    s_vbase = VK_GEO_VERTICES - 2;
    const u32 syncs = s_perf_cur.sync;
    geo_quad(0, 0, 4, 4, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(s_perf_cur.sync, syncs + 1);
    EXPECT_EQ(s_vbase, 0u);
    EXPECT_EQ(s_vcount, 6u);
    // Some queued: the batch is flushed first, then synchronised for room.
    flush_geometry();
    s_vbase = VK_GEO_VERTICES - 8;
    geo_quad(10, 0, 14, 4, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(s_vbase, VK_GEO_VERTICES - 8);
    const u32 geo = s_perf_cur.geo;
    geo_quad(20, 0, 24, 4, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(s_perf_cur.geo, geo + 1);
    EXPECT_EQ(s_vbase, 0u);
    EXPECT_EQ(s_vcount, 6u);
    EXPECT_EQ(vk_vram_read(22, 2), 0x001F);
    EXPECT_EQ(vk_vram_read(2, 2), 0x001F);
    EXPECT_EQ(vk_vram_read(12, 2), 0x001F);
    // Textured: three vertices would not fit.
    const std::vector<u16> texels(8, 0x7FFF);
    vk_vram_transfer_in(640, 0, 8, 1, texels.data());
    vk_flush_cpu_upload();
    s_tbase = VK_TEX_VERTICES - 2;
    const u32 tex_syncs = s_perf_cur.sync;
    tex_quad(20, 0, 4, 1, 0, 0, k_page15_at_640, 0, 480, -1);
    EXPECT_EQ(s_perf_cur.sync, tex_syncs + 1);
    EXPECT_EQ(s_tbase, 0u);
    EXPECT_EQ(vk_vram_read(21, 0), 0x7FFF);
}

} // namespace
