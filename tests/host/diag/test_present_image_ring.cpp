// The present image ring: thumbnail widths, the box filter and the colour round trip, the
// 601st push, freezing, and the switch that turns it off.
#include "host/diag/present_image_ring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "runtime/core/util/psx_switches.h"

namespace {

// Answers an empty vector when the ring does not hold the frame. Otherwise the ring hands over a
// buffer the caller must free, so the pixels are copied out first.
std::vector<u8> fetch(s32 frame, int* width)
{
    u8* rgb = nullptr;
    int h = 0;
    if (!present_image_ring_get_rgb(frame, &rgb, width, &h))
        return {};
    EXPECT_EQ(h, 120);
    std::vector<u8> out(rgb, rgb + size_t(*width) * 120 * 3);
    std::free(rgb);
    return out;
}

} // namespace

TEST(PresentImageRing, ThumbnailWidths)
{
    // The width keeps the shape at 120 rows: 256 x 120 / 224 = 137.1 gives 137. A result below 1
    // becomes 1, 12000 is cut to 720, and a zero side gives 0.
    struct {
        int w, h, expect;
    } const cases[] = { { 640, 480, 160 }, { 320, 240, 160 }, { 1, 1000, 1 }, { 10000, 100, 720 }, { 0, 10, 0 },
        { 10, 0, 0 }, { 256, 224, 137 } };
    for (const auto& c : cases)
        EXPECT_EQ(present_image_ring_thumb_w(c.w, c.h), c.expect) << c.w << "x" << c.h;
}

TEST(PresentImageRing, PushesFetchesAndWraps)
{
    // Push numbers start again at 1 here, which the sequence checks below rely on.
    present_image_ring_reset_for_tests();
    // A 640 x 480 image: white left half, pure red right half; the box filter keeps both.
    std::vector<u32> argb(640 * 480);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            argb[size_t(y) * 640 + x] = x < 320 ? 0xFFFFFFFFu : 0xFFFF0000u;
    present_image_ring_push_argb(10, argb.data(), 640, 480, 640);
    int w = 0;
    std::vector<u8> rgb = fetch(10, &w);
    ASSERT_EQ(w, 160);
    // Red and blue keep their top five bits and green its top six, so 255 comes back as 248, 252
    // and 248.
    EXPECT_EQ(rgb[0], 248);
    EXPECT_EQ(rgb[1], 252);
    EXPECT_EQ(rgb[2], 248);
    // The last pixel of the last row, well inside the red half.
    const size_t right = (size_t(119) * 160 + 159) * 3;
    EXPECT_EQ(rgb[right], 248);
    EXPECT_EQ(rgb[right + 1], 0);
    EXPECT_EQ(rgb[right + 2], 0);

    // Pre-scaled pushes, bottom-up rows land top row first.
    std::vector<u8> rows(4 * 3 * 120, 0);
    // A row is three pixels of four bytes, and its first byte is twice its number, at most 238, so
    // a fetched row can be told apart by its red.
    for (int y = 0; y < 120; y++)
        rows[size_t(y) * 12] = u8(y * 2);
    // Frames 11 to 610 are 600 pushes; with frame 10 that makes 601, one more than the ring holds.
    for (s32 f = 11; f <= 610; f++)
        present_image_ring_push(f, rows.data(), 3, 12, 1);
    s32 lo = 0, hi = 0;
    int n = 0;
    EXPECT_EQ(present_image_ring_span(&lo, &hi, &n), 600);
    EXPECT_EQ(lo, 11) << "the 601st push took the first one's slot";
    EXPECT_EQ(hi, 610);
    s32 slo = 0, shi = 0;
    // Sequence numbers count pushes, not frames: number 1 was overwritten, so 2 to 601 remain.
    EXPECT_EQ(present_image_ring_sequence_span(&slo, &shi), 601);
    EXPECT_EQ(slo, 2);
    EXPECT_EQ(shi, 601);
    EXPECT_TRUE(fetch(10, &w).empty());
    rgb = fetch(11, &w);
    ASSERT_EQ(w, 3);
    EXPECT_EQ(rgb[0], (238 >> 3) << 3) << "row 119 of a bottom-up source is the top row";
    u8* px = nullptr;
    int pw = 0, ph = 0;
    s32 frame = 0;
    ASSERT_EQ(present_image_ring_get_sequence_rgb(601, &px, &pw, &ph, &frame), 1);
    EXPECT_EQ(frame, 610);
    std::free(px);
    EXPECT_EQ(present_image_ring_get_rgb(11, nullptr, &pw, &ph), 0);

    present_image_ring_set_frozen(5);
    EXPECT_EQ(present_image_ring_frozen(), 1);
    EXPECT_EQ(present_image_ring_accepting(), 0);
    present_image_ring_push(999, rows.data(), 3, 12, 0);
    present_image_ring_span(&lo, &hi, &n);
    EXPECT_EQ(hi, 610) << "frozen: pushes dropped";
    EXPECT_FALSE(fetch(12, &w).empty()) << "frozen: fetches still answered";
    // Thawed first, so that the two pushes below can only be refused for their widths, 0 and 721,
    // which lie just outside 1 to 720.
    present_image_ring_set_frozen(0);
    present_image_ring_push(0, rows.data(), 0, 12, 0);
    present_image_ring_push(0, rows.data(), 721, 12, 0);
    EXPECT_EQ(present_image_ring_sequence_span(nullptr, nullptr), 601) << "bad widths are ignored";
}

TEST(PresentImageRing, SwitchedOffByZero)
{
    setenv("PSX_PRESENT_IMAGE_RING", "0", 1);
    psx_switches_reset_for_tests();
    present_image_ring_reset_for_tests();
    // A valid one-pixel-wide image, so only the switch can keep it out.
    std::vector<u8> rows(4 * 120, 255);
    present_image_ring_push(1, rows.data(), 1, 4, 0);
    EXPECT_EQ(present_image_ring_accepting(), 0);
    int w = 0;
    EXPECT_TRUE(fetch(1, &w).empty());
    EXPECT_EQ(present_image_ring_span(nullptr, nullptr, nullptr), 0);
    // Variable, switches and ring are put back in this order so that later tests find the ring on
    // its default setting.
    unsetenv("PSX_PRESENT_IMAGE_RING");
    psx_switches_reset_for_tests();
    present_image_ring_reset_for_tests();
}
