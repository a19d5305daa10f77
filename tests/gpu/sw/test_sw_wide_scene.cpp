// A native-wide scene drawn by the software renderer into its wide surface: a full-screen
// rectangle widened over the margins, one from y = 1 (left alone by GP0, filled across by the
// renderer), interface elements on both sides of the thirds boundaries; the surface read
// back equals the picture wide_scene.py makes from the same scene.
#include <sstream>
#include <string>
#include <vector>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/gpu/ws/ws_fixture.h"
#include "tests/support/process_run.h"

namespace {

class SwWideScene : public WsTest {
protected:
    void SetUp() override
    {
        WsTest::SetUp();
        gr_set_backend(0);
        gpu_init();
        WsTest::ws_defaults();
        gpu_write_gp1(0x03000000u); // display on
    }
    void TearDown() override
    {
        WsTest::TearDown();
        gr_set_backend(0);
        gpu_init();
    }
};

u32 xy(s32 x, s32 y) { return u32(y) << 16 | (u32(x) & 0xFFFF); }

TEST_F(SwWideScene, WideSurfaceMatchesTheReferencePicture)
{
    GpuDisplayInfo di;
    gpu_get_display_info(&di);
    const s32 width = s32(di.width), height = s32(di.height);
    ASSERT_EQ(width, 320);
    ASSERT_GT(height, 0);
    native_wide(16, 9);
    gpu_ws_set_nw_hud_corners(1);
    const s32 m = ws_nw_configured_offset(), wide = width + 2 * m;
    ASSERT_EQ(m, 53);
    for (u32 w : {0xE3000000u, 0xE4000000u | u32(height - 1) << 10 | u32(width - 1), 0xE5000000u})
        gpu_write_gp0(w);
    gr_wide_clear(0, 0, height, 0);
    struct Rect {
        s32 x, y, w, h;
        u32 colour;
    };
    // The scene of wide_scene.py, in its order.
    const Rect scene[] = {
        {0, 0, width, height, 0x0000F8}, {0, 1, width, height - 1, 0x00F8F8}, {105, 40, 2, 10, 0x00F800},
        {106, 60, 2, 10, 0xF80000},      {210, 80, 7, 10, 0xF8F8F8},          {210, 100, 6, 10, 0x808080},
    };
    for (const Rect& r : scene)
        for (u32 w : {0x60000000u | r.colour, xy(r.x, r.y), xy(r.w, r.h)})
            gpu_write_gp0(w);

    const ProcessRun run = run_process({"python3", std::string(CORVANE_SOURCE_DIR) + "/tests/gpu/sw/wide_scene.py",
                                        std::to_string(m), std::to_string(width), std::to_string(height)});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream want(run.out);
    std::vector<u32> row(static_cast<size_t>(wide));
    int differ = 0;
    std::string first;
    for (s32 y = 0; y < height; y++) {
        ASSERT_EQ(gr_render_wide_display(row.data(), wide * 4, 0, y, 1), wide) << "row " << y;
        for (s32 x = 0; x < wide; x++) {
            std::string hex;
            want >> hex;
            const u32 p = row[size_t(x)];
            const u32 got = (p >> 19 & 31) | (p >> 11 & 31) << 5 | (p >> 3 & 31) << 10;
            if (got != std::stoul(hex, nullptr, 16) && differ++ == 0)
                first = "(" + std::to_string(x - m) + ", " + std::to_string(y) + "): got " + std::to_string(got) +
                        ", want 0x" + hex;
        }
    }
    EXPECT_EQ(differ, 0) << "first at picture x " << first;
}

} // namespace
