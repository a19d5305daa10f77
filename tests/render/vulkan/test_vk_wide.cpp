// Widescreen surfaces on lavapipe through the table's slots 32 to 38: where mirrored
// geometry lands (VRAM x 0 at the margin, x -margin at column 0), the full-width fill of a
// full-screen rectangle, the four surfaces and a fifth base drawing to VRAM only, margin
// clears in one pass, configure's no-op and freeing, and the read-back's pixel format and
// stride.
#include <cstring>
#include <vector>

#include "render/vulkan/vk_renderer.h"
#include "tests/render/vulkan/vk_fixture.h"

namespace {

class VkWide : public VkTest {
protected:
    void SetUp() override
    {
        VkTest::SetUp();
        ASSERT_EQ(start(1), 1);
        b_ = vk_backend_get();
        std::memset(vram_, 0, 1024 * 512 * 2);
        vk_core_restage_vram();
        b_->wide_configure(426, 53);
        b_->wide_set_target(0);
        ASSERT_GE(s_wide_cur, 0);
    }

    // Rows of the surface of base as 0xFFRRGGBB, 426 wide.
    std::vector<u32> rows(int base, int y, int h)
    {
        std::vector<u32> out(size_t(426) * size_t(h), 0x12345678u);
        EXPECT_EQ(b_->render_wide_display(out.data(), 426 * 4, base, y, h), 426 * h);
        return out;
    }

    const GpuBackend* b_ = nullptr;
};

TEST_F(VkWide, MirroredGeometryLandsAtTheMarginAndFullWidthFillsCoverTheSurface)
{
    b_->wide_clear(0, 0, 512, 0x7FFF);
    b_->draw_flat_rect(-53, 10, 10, 4, 0x001F); // left of VRAM: the surface only
    b_->draw_flat_rect(0, 10, 10, 4, 0x03E0);
    std::vector<u32> r = rows(0, 10, 4);
    EXPECT_EQ(r[0], 0xFFF80000u) << "VRAM x -53 at column 0";
    EXPECT_EQ(r[9], 0xFFF80000u);
    EXPECT_EQ(r[10], 0xFFFFFFFFu);
    EXPECT_EQ(r[52], 0xFFFFFFFFu);
    EXPECT_EQ(r[53], 0xFF00F800u) << "VRAM x 0 at column 53";
    EXPECT_EQ(r[62], 0xFF00F800u);
    EXPECT_EQ(r[63], 0xFFFFFFFFu);
    EXPECT_EQ(b_->vram_read(0, 10), 0x03E0);

    // A full-screen black rectangle from the base fills all 426 columns, and VRAM's 320.
    b_->draw_flat_rect(0, 0, 320, 240, 0x0000);
    r = rows(0, 0, 241);
    long not_black = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 426; x++)
            not_black += r[size_t(y) * 426 + size_t(x)] != 0xFF000000u;
    EXPECT_EQ(not_black, 0);
    EXPECT_EQ(r[size_t(240) * 426], 0xFFFFFFFFu) << "row 240 is not the fill's";
    EXPECT_EQ(b_->vram_read(319, 239), 0);
    EXPECT_EQ(b_->vram_read(320, 0), 0);
}

TEST_F(VkWide, FourSurfacesAndAFifthBaseDrawsToVramOnly)
{
    for (int base : { 320, 640, 960 }) {
        b_->wide_set_target(base);
        ASSERT_GE(s_wide_cur, 0) << base;
    }
    const u32 wide_before = s_perf_cur.wide;
    b_->wide_set_target(100);
    EXPECT_EQ(s_wide_cur, -1);
    b_->draw_flat_rect(100, 300, 8, 8, 0x7C00);
    flush_geometry();
    EXPECT_EQ(s_perf_cur.wide, wide_before) << "no mirrored pass";
    EXPECT_EQ(b_->vram_read(100, 300), 0x7C00);
    u32 px[426];
    EXPECT_EQ(b_->render_wide_display(px, sizeof px, 100, 300, 1), 0);

    // The same pair does nothing; width 0 frees every surface.
    b_->wide_configure(426, 53);
    EXPECT_NE(s_wide_img[0], VK_NULL_HANDLE);
    b_->wide_configure(0, 0);
    for (int i = 0; i < VK_WIDE_SLOTS; i++)
        EXPECT_EQ(s_wide_img[i], VK_NULL_HANDLE) << i;
    EXPECT_EQ(s_wide_w, 0);
}

TEST_F(VkWide, MarginClearsInOnePassAndReadBackKeepsTheStride)
{
    b_->wide_clear(0, 0, 512, 0x7FFF);
    const u32 clears = s_perf_cur.wclr;
    b_->wide_clear_margins(0, 20, 2, 0x001F, 3);
    EXPECT_EQ(s_perf_cur.wclr, clears + 1);
    const int stride = 426 * 4 + 64;
    std::vector<u8> out(size_t(stride) * 3, 0xAB);
    ASSERT_EQ(b_->render_wide_display(reinterpret_cast<u32*>(out.data()), stride, 0, 20, 3), 426 * 3);
    auto at = [&](int y, int x) {
        u32 v;
        std::memcpy(&v, &out[size_t(y) * size_t(stride) + size_t(x) * 4], 4);
        return v;
    };
    for (int y = 0; y < 2; y++) {
        EXPECT_EQ(at(y, 0), 0xFFFF0000u);
        EXPECT_EQ(at(y, 52), 0xFFFF0000u);
        EXPECT_EQ(at(y, 53), 0xFFFFFFFFu);
        EXPECT_EQ(at(y, 372), 0xFFFFFFFFu);
        EXPECT_EQ(at(y, 373), 0xFFFF0000u);
        EXPECT_EQ(at(y, 425), 0xFFFF0000u);
        EXPECT_EQ(out[size_t(y) * size_t(stride) + 426 * 4], 0xAB) << "past the row: the caller's bytes";
    }
    EXPECT_EQ(at(2, 0), 0xFFFFFFFFu) << "row 22 is not cleared";

    // Without a margin nothing is cleared.
    b_->wide_configure(426, 0);
    b_->wide_clear_margins(0, 20, 2, 0x03E0, 3);
    EXPECT_EQ(s_perf_cur.wclr, clears + 1);
}

} // namespace
