// The software renderer's operations that GP0 scenes cannot reach or pin down alone: renderer
// choice, dirty rows, display conversion and wrap, settings, transfers at scale, wide surfaces,
// the backdrop stretch on the wide surface, bilinear sampling and the display colour table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/gpu/color_lut.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/gpu/sw/sw_internal.h"
#include "runtime/gpu/ws/ws_hud.h"

namespace {

// Exercises the software renderer by calling its gr_ and sw_ functions directly on this private
// 1024 x 512 image, without GP0 words. The Sw fixture binds and blanks the image before each test
// and hands the renderer back to the core's VRAM afterwards. Tests draw or transfer, then check
// the image, the converted display rows, or the renderer's own globals. Those globals outlive a
// test, so a test that changes one the fixture does not reset puts it back itself. The colour
// table test stands apart and needs no fixture.
std::vector<u16> s_vram(1024 * 512);

class Sw : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The software table has to be in place first, because the gr_ calls below go through the
        // chosen renderer.
        gr_set_backend(0);
        std::fill(s_vram.begin(), s_vram.end(), 0);
        gr_init(s_vram.data());
        gr_set_scale(1);
        sw_wide_configure(0, 0);
        sw_wide_set_view(0, 0, 0, 0);
    }
    void TearDown() override
    {
        gpu_vram_dirty_set_tracking(0);
        sw_set_faithful_authority(0);
        gr_set_scale(1);
        sw_wide_configure(0, 0);
        // Later tests must draw into the core's VRAM again, not into this file's image.
        gr_init(gpu_get_vram());
    }
    // No wrapping or range check: x must be 0..1023 and y 0..511.
    static u16 px(int x, int y) { return s_vram[(size_t)y * 1024 + x]; }
};

TEST_F(Sw, RendererChoiceTakesTheTablesAndSoftwareForOtherIds)
{
    // Both GPU tables always exist; whether their contexts start is start-up's business.
    testing::internal::CaptureStdout();
    gr_set_backend(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "corvane: renderer = vulkan (vulkan)\n");
    EXPECT_STREQ(g_b->name, "vulkan");
    EXPECT_EQ(gr_backend(), 2);
    testing::internal::CaptureStdout();
    gr_set_backend(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "corvane: renderer = opengl (opengl)\n");
    EXPECT_STREQ(g_b->name, "opengl");
    EXPECT_EQ(gr_backend(), 1);
    testing::internal::CaptureStdout();
    // An unknown id falls back to software and prints nothing. It comes last so that TearDown runs
    // on the software renderer.
    gr_set_backend(7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(g_b->name, "software");
    EXPECT_EQ(gr_wide_supported(), 1);
}

TEST_F(Sw, DirtyRowsFollowTrackingAndWriters)
{
    // With tracking off all 512 rows count as dirty, and switching it on keeps them so until the
    // first clear.
    EXPECT_EQ(gpu_vram_dirty_any(), 1);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512u);
    gpu_vram_dirty_set_tracking(1);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512u);
    gpu_vram_dirty_clear();
    EXPECT_EQ(gpu_vram_dirty_row_count(), 0u);
    EXPECT_EQ(gpu_vram_dirty_any(), 0);
    // Four rows from 510 wrap to 510, 511, 0 and 1. The mask has 64 rows a word: rows 0 and 1 are
    // the low bits of word 0, and 510 is bit 510 - 448 = 62 of word 7.
    gpu_vram_dirty_mark_rect(0, 510, 16, 4);
    const u64* m = gpu_vram_dirty_mask();
    EXPECT_EQ(m[0], 3ull);
    EXPECT_EQ(m[7], 3ull << 62);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 4u);
    // A rectangle of zero width marks nothing, even with a height of 5.
    gpu_vram_dirty_mark_rect(0, 0, 0, 5);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 4u);
    gpu_vram_dirty_mark_rect(0, 0, 1, 512);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512u);

    // Every writer marks the rows it touched and nothing else.
    struct Case {
        const char* what;
        void (*draw)();
        std::vector<u32> rows;
    };
    // The fill wraps past the bottom, 508 + 6 rows reaching row 1. The triangle spans y 20 to 23
    // but leaves out its bottom row, while the line includes both end points. The lambdas capture
    // nothing, so that they convert to plain function pointers.
    const Case cases[] = {
        {"fill", [] { gr_fill_rect(1016, 508, 16, 6, 1); }, {508, 509, 510, 511, 0, 1}},
        {"triangle", [] { gr_draw_flat_triangle(0, 20, 4, 20, 0, 23, 1); }, {20, 21, 22}},
        {"line", [] { gr_draw_line(3, 40, 3, 41, 1); }, {40, 41}},
        {"copy", [] { gr_copy_rect(0, 0, 0, 60, 4, 2); }, {60, 61}},
        {"pixel", [] { gr_vram_write(5, 70, 1); }, {70}},
        {"transfer", [] { static const u16 p[2] = {1, 2}; gr_vram_transfer_in(1023, 80, 1, 2, p); }, {80, 81}},
    };
    for (const Case& c : cases) {
        gpu_vram_dirty_clear();
        c.draw();
        // Eight words of 64 bits cover the 512 rows; comparing the whole mask also catches rows
        // marked by mistake.
        u64 want[8] = {};
        for (u32 r : c.rows)
            want[r / 64] |= 1ull << (r % 64);
        EXPECT_EQ(std::memcmp(gpu_vram_dirty_mask(), want, sizeof want), 0) << c.what;
    }
    gpu_vram_dirty_set_tracking(0);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512u);
}

TEST_F(Sw, DisplayConversionAndWrap)
{
    // Red is in the low five bits and comes out in bits 16-23 of an opaque word. Bit 15 does not
    // affect the colour, so 0x8000 is black. Five bits widen by repeating their top bits: 16
    // becomes 16 << 3 | 16 >> 2 = 132, or 0x84.
    const u16 in[5] = {0x7FFF, 0x8000, 0x001F, 0x7C00, 0x0010};
    const u32 want[5] = {0xFFFFFFFF, 0xFF000000, 0xFFFF0000, 0xFF0000FF, 0xFF840000};
    gr_vram_transfer_in(1020, 3, 5, 1, in); // columns 1020..1023, 0
    u32 out[8] = {};
    // The pitch is in bytes, 8 pixels of 4, and the result is the number of pixels written.
    // Columns run 1020..1023 and go on at 0.
    EXPECT_EQ(gr_render_display(out, 32, 1020, 3, 8, 1), 8);
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(out[k], want[k]) << k;
    EXPECT_EQ(out[5], 0xFF000000u);
    // An empty width writes no pixels and returns 0.
    EXPECT_EQ(gr_render_display(out, 32, 0, 0, 0, 4), 0);
    u32 hi[8] = {};
    // At scale 1 the high-resolution path must give the same picture as the normal one.
    EXPECT_EQ(gr_render_display_hires(hi, 32, 1020, 3, 8, 1), 8);
    EXPECT_EQ(std::memcmp(hi, out, sizeof out), 0);
    u16 back[8];
    gr_vram_transfer_out(1020, 3, 8, 1, back);
    EXPECT_EQ(back[3], 0x7C00);
    EXPECT_EQ(back[4], 0x0010); // column 0 holds the fifth pixel
}

TEST_F(Sw, SettingsClampAndFaithfulAuthority)
{
    int a, b, c, d;
    // Each edge is clamped by itself and the edges are not put in order: top becomes 511 and
    // bottom 0, which leaves the area inverted.
    gr_set_draw_area(-5, 600, 2000, -1);
    gr_get_draw_area(&a, &b, &c, &d);
    EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{0, 511, 1023, 0}));
    // Scales are held to 1..4, so 7 gives a 4096 x 2048 picture and 0 gives 1, where no separate
    // high-resolution buffer exists.
    gr_set_scale(7);
    EXPECT_EQ(gr_scale(), 4);
    EXPECT_EQ(g_hr_w * g_hr_h, 4096 * 2048);
    gr_set_scale(0);
    EXPECT_EQ(gr_scale(), 1);
    EXPECT_EQ(g_hr, nullptr);

    // While this is on, the filter setting is stored but reads back as 0; the stored 1 shows again
    // once it is off.
    sw_set_faithful_authority(1);
    EXPECT_EQ(sw_set_texture_filter(1), 1);
    EXPECT_EQ(gr_texture_filter(), 0u);
    const u64 before = sw_perspective_triangle_count();
    // A weight of zero makes the offer unusable, so it is not counted.
    gr_set_perspective_triangle(1, 1, 1, 0);
    EXPECT_EQ(sw_perspective_triangle_count(), before);
    // A usable offer is counted, yet it is not left valid for the next draw while the authority is
    // on.
    gr_set_perspective_triangle(1, 0.5f, 2, 1);
    EXPECT_EQ(sw_perspective_triangle_count(), before + 1);
    EXPECT_EQ(g_perspective_valid, 0);
    sw_set_faithful_authority(0);
    EXPECT_EQ(gr_texture_filter(), 1u);
    // The fixture does not reset the filter, so it is switched off here.
    sw_set_texture_filter(0);

    // Twenty set bits fill four 5-bit fields, each 31.
    gr_set_texture_window(0x000FFFFF);
    EXPECT_EQ(g_tw_mask_x + g_tw_mask_y + g_tw_off_x + g_tw_off_y, 4 * 31);
    // 0x14000 is 1.25 in 16.16; times 2 it is 2.5, and halves round away from zero on both sides.
    EXPECT_EQ(sw_round_16_16(0x00014000, 2), 3);
    EXPECT_EQ(sw_round_16_16(-0x00014000, 2), -3);
}

TEST_F(Sw, PreciseVerticesMoveOnlyTheHighResolutionPicture)
{
    gr_set_scale(2);
    // Integer triangle (0,0) (8,0) (0,8); precise positions shift it right by 2.5 pixels.
    gr_set_precise_triangle(1, 0x28000, 0, 0xA8000, 0, 0x28000, 0x80000);
    // VRAM is drawn from these integer corners, so pixel (0, 0) is painted although the precise
    // triangle starts at x 2.5.
    gr_draw_flat_triangle(0, 0, 8, 0, 0, 8, 0x7FFF);
    EXPECT_EQ(px(0, 0), 0x7FFF);
    std::vector<u32> hi(32 * 2); // one VRAM row is two rows of 32 at scale 2
    gr_render_display_hires(hi.data(), 16 * 2 * 4, 0, 0, 16, 1);
    EXPECT_EQ(hi[4], 0xFF000000u);  // hr column 4 is left of 2 x 2.5 = 5
    EXPECT_EQ(hi[5], 0xFFFFFFFFu);
    // The offer serves one draw; left valid, it would move the next triangle as well.
    EXPECT_EQ(g_precise_valid, 0); // consumed by the draw
}

TEST_F(Sw, WholeImageTransferFillsEveryBlockAtScale)
{
    gr_set_scale(2);
    // Writing straight to the image bypasses the renderer, so the scaled picture knows nothing of
    // these values until the transfer below. The scattered values make a misplaced block show up.
    for (size_t k = 0; k < s_vram.size(); k++)
        s_vram[k] = (u16)(k * 2654435761u >> 17);
    // A separate source keeps the transfer from reading the image it is writing.
    std::vector<u16> copy = s_vram;
    gr_vram_transfer_in(0, 0, 1024, 512, copy.data());
    std::vector<u32> lo(1024 * 512), hi(2048 * 1024);
    gr_render_display(lo.data(), 4096, 0, 0, 1024, 512);
    gr_render_display_hires(hi.data(), 8192, 0, 0, 1024, 512);
    // Each high-resolution pixel must equal the one at half its coordinates: (2047, 1023) matches
    // (1023, 511).
    int bad = 0;
    for (int y = 0; y < 1024; y++)
        for (int x = 0; x < 2048; x++)
            bad += hi[(size_t)y * 2048 + x] != lo[(size_t)(y / 2) * 1024 + x / 2];
    EXPECT_EQ(bad, 0);
}

TEST_F(Sw, WideSurfacesPoolViewAndMargins)
{
    // 432 columns are a 384-column picture and two margins of 24.
    sw_wide_configure(432, 24);
    for (int base : {0, 320, 640, 704})
        EXPECT_NE(sw_wide_set_target(base), nullptr);
    // A fifth base is refused, while base 0, already in the pool, can still be selected and
    // becomes the target of the draws below.
    EXPECT_EQ(sw_wide_set_target(900), nullptr) << "four surfaces at most";
    EXPECT_NE(sw_wide_set_target(0), nullptr);

    // A rectangle over the whole 4:3 picture also covers both margins; a smaller one is
    // shifted by the margin.
    gr_draw_flat_rect(0, 10, 384, 1, 0x001F);
    // Column 5 lands at 5 + 24 = 29, so 29 and 30 are green and their neighbours stay black.
    gr_draw_flat_rect(5, 20, 2, 1, 0x03E0);
    std::vector<u32> row(432);
    EXPECT_EQ(gr_render_wide_display(row.data(), 432 * 4, 0, 10, 1), 432);
    EXPECT_EQ(row[0], 0xFFFF0000u);
    EXPECT_EQ(row[431], 0xFFFF0000u);
    gr_render_wide_display(row.data(), 432 * 4, 0, 20, 1);
    EXPECT_EQ(row[28], 0xFF000000u);
    EXPECT_EQ(row[29], 0xFF00FF00u);
    EXPECT_EQ(row[30], 0xFF00FF00u);
    EXPECT_EQ(row[31], 0xFF000000u);

    // Same width keeps the pixels; rows past the bottom repeat the last one.
    sw_wide_configure(432, 30);
    // Row 511 is painted blue so that asking for row 600 can be seen to return the last row.
    gr_wide_clear(0, 511, 1, 0x7C00);
    gr_render_wide_display(row.data(), 432 * 4, 0, 600, 1);
    EXPECT_EQ(row[0], 0xFF0000FFu);
    // Row 10 is still red after the margin went from 24 to 30, because the width did not change.
    gr_render_wide_display(row.data(), 432 * 4, 0, 10, 1);
    EXPECT_EQ(row[431], 0xFFFF0000u);

    sw_wide_configure(432, 0);
    gr_wide_clear_margins(0, 10, 1, 0, 3);
    gr_render_wide_display(row.data(), 432 * 4, 0, 10, 1);
    EXPECT_EQ(row[0], 0xFFFF0000u) << "no margin, nothing cleared";

    std::vector<u32> full(432 * 512);
    u32 w = 0, h = 0;
    // The capacity is counted in pixels: one too few returns 0, the exact size returns the full
    // count.
    EXPECT_EQ(gr_wide_dump_full(full.data(), (int)full.size() - 1, &w, &h, 0), 0);
    EXPECT_EQ(gr_wide_dump_full(full.data(), (int)full.size(), &w, &h, 0), 432 * 512);
    EXPECT_EQ(w * 1000 + h, 432u * 1000 + 512);
    // No surface has this base, so there is nothing to show.
    EXPECT_EQ(gr_render_wide_display(row.data(), 4, 12345, 0, 1), 0);
}

TEST_F(Sw, BackdropStretchMovesRectangleEdgesButNeverLines)
{
    // A 320-column picture with 53-column margins: the rectangle on row 10 spans 53..126 and
    // takes the stretch; the line 53..127 (both end points drawn, each way on rows 20 and 21)
    // never does.
    struct Case {
        int on, pct, backdrop;
        int rect_first, rect_last; // wide columns
    };
    // The rectangle's edges are 53 and 127, the right one exclusive, and they stretch about the
    // picture's centre, 160. At 0 % the factor is 426 / 320 = 1.33125: 160 - 107 x 1.33125 = 17.56
    // rounds to 18, and the 53-column margin makes 71. The right edge becomes 116 + 53 = 169, so
    // the last column is 168.
    const Case cases[] = {
        {0, 0, 1, 106, 179},   // stretch off
        {1, 0, 0, 106, 179},   // not a backdrop
        {1, 0, 1, 71, 168},    // over the whole wide width: 17.56 -> 18, 116.07 -> 116
        {1, 150, 1, 52, 163},  // 150 %: -0.5 rounds away from zero to -1, 110.5 to 111
    };
    // These globals are shared with the rest of the renderer and are put back after the loop.
    const s32 on0 = g_ws_bd_stretch_on, pct0 = g_ws_bd_stretch_pct;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "on " << c.on << ", " << c.pct << " %, backdrop " << c.backdrop);
        sw_wide_configure(426, 53);
        ASSERT_NE(sw_wide_set_target(0), nullptr);
        // Configuring the same width again keeps the pixels, so without this the previous case's
        // columns would still be found.
        gr_wide_clear(0, 0, 32, 0);
        g_ws_bd_stretch_on = c.on;
        g_ws_bd_stretch_pct = c.pct;
        ws_prim_filter = WsPrimFilter{};
        ws_prim_filter.mode = c.backdrop ? 7 : 1; // every primitive, or an empty address range
        gr_draw_flat_rect(53, 10, 74, 1, 0x001F);
        gr_draw_line(53, 20, 127, 20, 0x03E0);
        gr_draw_line(127, 21, 53, 21, 0x03E0);
        std::vector<u32> row(426);
        // Gives the first and last column that is not black, or -1 for both when the row is empty.
        auto columns = [&](int y) {
            gr_render_wide_display(row.data(), 426 * 4, 0, y, 1);
            int first = -1, last = -1;
            for (int x = 0; x < 426; x++)
                if (row[x] != 0xFF000000u)
                    first = first < 0 ? x : first, last = x;
            return std::vector<int>{first, last};
        };
        EXPECT_EQ(columns(10), (std::vector<int>{c.rect_first, c.rect_last}));
        // The line keeps its end points, 53 + 53 = 106 and 127 + 53 = 180, in every case and in
        // both drawing directions.
        EXPECT_EQ(columns(20), (std::vector<int>{106, 180}));
        EXPECT_EQ(columns(21), (std::vector<int>{106, 180}));
    }
    ws_prim_filter = WsPrimFilter{};
    g_ws_bd_stretch_on = on0, g_ws_bd_stretch_pct = pct0;
}

TEST_F(Sw, BilinearSamplesWeighTheirNeighbours)
{
    const u16 tex[4] = {0x001F, 0x0000, 0x03E0, 0x7C00}; // 15-bit page 0, texels (0..3, 0)
    gr_vram_transfer_in(0, 0, 4, 1, tex);
    const u16 page = 0x100;
    // The limits are lowest u and v, then highest u and v; here they leave the whole page open.
    g_uv_lim[0] = g_uv_lim[1] = 0, g_uv_lim[2] = g_uv_lim[3] = 255;
    EXPECT_EQ(texel_fetch_bilinear(0.5f, 0.5f, page, 0, 0), 0x001F) << "centre: base only";
    EXPECT_EQ(texel_fetch_bilinear(1.5f, 0.5f, page, 0, 0), 0) << "transparent base";
    // fu = 0 on texel 3: its left neighbour (texel 2) weighs the same; the row above
    // (v = 255) holds transparent texels.
    const u16 mix = texel_fetch_bilinear(3.0f, 0.5f, page, 0, 0);
    // Half of 31 is 15.5, cut to 15, for green from texel 2 and blue from texel 3.
    EXPECT_EQ(mix & 0x3E0, 15u << 5);
    EXPECT_EQ(mix >> 10 & 31, 15u);
}

TEST_F(Sw, PerspectiveAndFilterPathsOfTexturedTriangles)
{
    std::vector<u16> tex(64 * 64);
    // The low bit is forced on because a texel of 0 is transparent and would leave a gap in the
    // comparison.
    for (size_t k = 0; k < tex.size(); k++)
        tex[k] = (u16)(k * 40503u | 1);
    gr_vram_transfer_in(64, 256, 64, 64, tex.data());
    const u16 page = 0x100 | 0x10 | 1; // 15-bit at (64, 256)
    auto draw = [&] {
        gr_draw_textured_triangle(200, 10, 0, 0, 260, 20, 60, 5, 210, 70, 3, 60, 0, 0, page);
    };
    draw();
    // Rows 10 to 70 hold the whole triangle; the same 61 rows are then blanked, so the second draw
    // is judged by itself.
    std::vector<u16> affine(s_vram.begin() + 10 * 1024, s_vram.begin() + 71 * 1024);
    gr_fill_rect(0, 10, 1024, 61, 0);
    // Equal weights cancel out, so the perspective path must reach the affine result.
    gr_set_perspective_triangle(1, 1, 1, 1);
    draw();
    for (size_t k = 0; k < affine.size(); k++)
        if (affine[k] != s_vram[10 * 1024 + k]) {
            ADD_FAILURE() << "equal weights give the affine texels; first difference at ("
                          << k % 1024 << ", " << 10 + k / 1024 << ")";
            // One difference is enough; going on could report thousands.
            break;
        }

    // Filtering sets the UV limits: u along x only loses its far texel, a diagonal keeps it.
    gr_set_texture_filter(1);
    gr_draw_textured_triangle(0, 100, 0, 0, 16, 100, 16, 0, 0, 116, 0, 16, 0, 0, page);
    EXPECT_EQ((std::vector<int>(g_uv_lim, g_uv_lim + 4)), (std::vector<int>{0, 0, 15, 15}));
    // Here u grows along both x and y, so the limit keeps 16 instead of dropping to 15.
    gr_draw_textured_triangle(0, 100, 0, 0, 16, 100, 16, 16, 0, 116, 16, 16, 0, 0, page);
    EXPECT_EQ(g_uv_lim[2], 16);
    gr_draw_textured_rect(0, 0, 16, 16, 32, 64, 0, 0, page);
    EXPECT_EQ((std::vector<int>(g_uv_lim, g_uv_lim + 4)), (std::vector<int>{32, 64, 47, 79}));
    // u would run from 250 to 265, past the end of the page, so the limits open to the full
    // 0..255.
    gr_draw_textured_rect(0, 0, 16, 16, 250, 64, 0, 0, page);
    EXPECT_EQ(g_uv_lim[0] * 1000 + g_uv_lim[2], 255);
    gr_set_texture_filter(0);

    // A zero-area triangle draws nothing and still consumes the offers.
    gr_set_precise_triangle(1, 0, 0, 0, 0, 0, 0);
    gr_set_perspective_triangle(1, 1, 2, 3);
    const std::vector<u16> before = s_vram;
    // The three corners lie on one diagonal, so the area is zero.
    gr_draw_textured_triangle(300, 300, 0, 0, 310, 310, 5, 5, 320, 320, 9, 9, 0, 0, page);
    EXPECT_TRUE(before == s_vram);
    EXPECT_EQ(g_precise_valid + g_perspective_valid, 0);
}

TEST(ColorLut, TablesAndNames)
{
    int kind = -1;
    // Names are matched by case: "CRT" is refused. A null name is refused too.
    EXPECT_EQ(screen_kind_from_name("CRT", &kind), 0);
    EXPECT_EQ(screen_kind_from_name("trinitron", &kind), 1);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(screen_kind_from_name(nullptr, &kind), 0);

    // No configuration gives the plain 5-to-8-bit table, which reports itself as passthrough.
    ColorLut* raw = color_lut_create(nullptr);
    ASSERT_NE(raw, nullptr);
    u8 r, g, b;
    color_lut_map555(raw, 0x7FFF, &r, &g, &b);
    // The sum can reach 765 only if all three channels are 255.
    EXPECT_EQ(r + g + b, 3 * 255);
    // Bit 15 is ignored and red 1 widens to 8.
    color_lut_map555(raw, 0x8001, &r, &g, &b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{8, 0, 0}));
    EXPECT_EQ(color_lut_is_passthrough(raw), 1);
    color_lut_destroy(raw);

    // The second value is the strength: -1.0 gives a different table from 1.0, and 5.0 is capped
    // to the same table as 1.0.
    const ColorLutConfig crt{1, -1.0, 0}, strong{1, 1.0, 0}, stronger{1, 5.0, 0}, p3{2, -1.0, 1};
    ColorLut* a = color_lut_create(&crt);
    color_lut_map555(a, 0, &r, &g, &b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{13, 13, 13}));
    EXPECT_EQ(color_lut_is_passthrough(a), 0);
    ColorLut* s1 = color_lut_create(&strong);
    ColorLut* s5 = color_lut_create(&stronger);
    int diff_default = 0, diff_capped = 0;
    // A step of 97 takes 338 of the 32768 colours and varies the channels, which is enough to
    // compare the tables.
    for (u32 p = 0; p < 32768; p += 97) {
        u8 x[3], y[3], z[3];
        color_lut_map555(a, p, &x[0], &x[1], &x[2]);
        color_lut_map555(s1, p, &y[0], &y[1], &y[2]);
        color_lut_map555(s5, p, &z[0], &z[1], &z[2]);
        diff_default += std::memcmp(x, y, 3) != 0;
        diff_capped += std::memcmp(y, z, 3) != 0;
    }
    EXPECT_GT(diff_default, 0);
    EXPECT_EQ(diff_capped, 0) << "strength above 1 equals strength 1";
    ColorLut* c = color_lut_create(&p3);
    color_lut_map555(c, 0, &r, &g, &b);
    EXPECT_GT(r, 13) << "composite lifts black more";
    for (ColorLut* t : {a, s1, s5, c})
        color_lut_destroy(t);
    // A null table is accepted and reported as not passthrough.
    EXPECT_EQ(color_lut_is_passthrough(nullptr), 0);
}

} // namespace
