// The sprite-backdrop grid on synthetic tile sets: a 320x240 display with margin 53 gives
// 54 columns from x = -53 (visible columns 7..46) and 30 rows of 8 lines. Cover of 90 %
// against 89 %, uncovered against covered margins, the column a tile 4 or 5 pixels into it
// covers, findings 6 and 7 frames apart, and the 4:3 decision the verdict feeds.
#include "tests/gpu/ws/ws_fixture.h"

namespace {

struct WsGrid : WsTest {
    // Tiles of 16x16 over [x0, x1) x [y0, y1).
    static void tiles(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y < y1; y += 16)
            for (int x = x0; x < x1; x += 16)
                ws_bdx_rect(x, y, x + 16 < x1 ? x + 16 : x1, y + 16 < y1 ? y + 16 : y1);
    }
    static void frame_with(s32 frame, int x0, int x1)
    {
        ws_bdx_begin(frame, 320, 240, 53);
        tiles(x0, 0, x1, 240);
        ws_bdx_evaluate();
    }
};

TEST_F(WsGrid, GeometryOfTheGrid)
{
    ws_bdx_begin(10, 320, 0, 53);
    EXPECT_EQ(ws_bdx.x0, -53);
    EXPECT_EQ(ws_bdx.columns, 54);
    EXPECT_EQ(ws_bdx.height, 240);
    EXPECT_EQ(ws_bdx.row_height, 8);
    EXPECT_EQ(ws_bdx.rows, 30);
    ws_bdx_begin(11, 8000, 240, 600);
    EXPECT_EQ(ws_bdx.x0, -96); // wider than 8192: centred
    EXPECT_EQ(ws_bdx.columns, 1024);
}

TEST_F(WsGrid, ATileFourPixelsIntoAColumnCoversIt)
{
    ws_bdx_begin(1, 320, 240, 53);
    const int column10 = -53 + 80; // the start of column 10; its centre is 4 pixels in
    ws_bdx_rect(column10 + 4, 0, column10 + 20, 16);
    EXPECT_NE(ws_bdx.masks[10], 0u);
    EXPECT_EQ(ws_bdx.masks[10], 3u); // rows 0 and 1 (centres 4 and 12)
    ws_bdx_begin(2, 320, 240, 53);
    ws_bdx_rect(column10 + 5, 0, column10 + 21, 16);
    EXPECT_EQ(ws_bdx.masks[10], 0u);
    EXPECT_NE(ws_bdx.masks[11], 0u);
    ws_bdx_rect(50, 50, 50, 60); // empty: nothing counted
    EXPECT_EQ(ws_bdx.count, 1);
}

TEST_F(WsGrid, NinetyPercentCoverIsABackdropAndEightyNineIsNot)
{
    ws_bdx_begin(5, 320, 240, 53);
    tiles(0, 24, 320, 240); // rows 3..29 of 30: 90 %
    ws_bdx_evaluate();
    EXPECT_EQ(ws_bdx.coverage, 90);
    EXPECT_EQ(ws_bdx.covered, 1);
    EXPECT_EQ(ws_bdx.margin_gap, 1);
    EXPECT_EQ(ws_bdx.left, 0);
    EXPECT_EQ(ws_bdx.findings, 1u);

    ws_bdx_begin(6, 320, 240, 53);
    tiles(0, 32, 320, 240);
    ws_bdx_rect(96, 24, 320, 32); // row 3 short of 12 of its 40 cells: 1068 of 1200
    ws_bdx_evaluate();
    EXPECT_EQ(ws_bdx.coverage, 89);
    EXPECT_EQ(ws_bdx.covered, 0);
    EXPECT_EQ(ws_bdx.findings, 1u);
    EXPECT_EQ(ws_bdx.evaluations, 2u);
}

TEST_F(WsGrid, CoveredMarginsAreNoFinding)
{
    frame_with(3, -53, 380); // the last column's centre is 375, past the wide picture's 373
    EXPECT_EQ(ws_bdx.covered, 1);
    EXPECT_EQ(ws_bdx.left, 100);
    EXPECT_EQ(ws_bdx.right, 100);
    EXPECT_EQ(ws_bdx.margin_gap, 0);
    EXPECT_EQ(ws_bdx.findings, 0u);
    frame_with(4, -53, 330); // the right margin uncovered
    EXPECT_EQ(ws_bdx.margin_gap, 1);
    EXPECT_LT(ws_bdx.right, 100);
    EXPECT_EQ(ws_bdx.findings, 1u);
}

TEST_F(WsGrid, FindingsSixFramesApartAreStable)
{
    frame_with(100, 0, 320);
    EXPECT_EQ(ws_bdx.stable, 0);
    frame_with(107, 0, 320);
    EXPECT_EQ(ws_bdx.stable, 0); // seven frames apart
    frame_with(113, 0, 320);
    EXPECT_EQ(ws_bdx.stable, 1);
    EXPECT_EQ(ws_bdx.stable_frame, 113);
    EXPECT_EQ(ws_bdx_backdrop_present(119), 1);
    EXPECT_EQ(ws_bdx_backdrop_present(120), 0);
    frame_with(50, 0, 320); // the frame number went backwards: the verdict starts afresh
    EXPECT_EQ(ws_bdx.stable, 0);
    EXPECT_EQ(ws_bdx.seen, 1);
}

TEST_F(WsGrid, AStableBackdropPresentsFourThree)
{
    gpu_ws_configure(16, 9, 0, 0, 2);
    next_frame(100);
    const s32 f = s32(s_frame_count);
    ws_last_tag_stamp = u32(f);  // gameplay
    ws_sust_ovh_stamp = u32(f);  // with polygons beyond the 4:3 edges: wide
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    frame_with(f - 6, 0, 320);
    frame_with(f, 0, 320);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    EXPECT_EQ(psx_ws_x_margin(), 53); // the native-wide margin does not follow the decision
}

} // namespace
