// A native-wide scene drawn by the software renderer into its wide surface: a full-screen
// rectangle widened over the margins, one from y = 1 (left alone by GP0, filled across by the
// renderer), full-width backdrop quads with a corner 24 pixels in (stretched) and 25 (not),
// interface elements on both sides of the thirds boundaries, tagged radial masks (scale 2,
// and 0.5 and 65 handled without change) beside an untagged quad; the surface read back
// equals the picture wide_scene.py makes from the same scene.
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_state.h"
#include "tests/gpu/ws/ws_fixture.h"
#include "tests/support/process_run.h"
#include "tests/support/wide_surface.h"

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
        gp0_next_source_addr = 0xFFFFFFFF;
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
    gpu_ws_set_nw_backdrop(1);
    const s32 m = ws_nw_configured_offset(), wide = width + 2 * m;
    ASSERT_EQ(m, 53);
    for (u32 w : {0xE3000000u, 0xE4000000u | u32(height - 1) << 10 | u32(width - 1), 0xE5000000u})
        gpu_write_gp0(w);
    gr_wide_clear(0, 0, height, 0);
    auto rect = [](s32 x, s32 y, s32 w, s32 h, u32 colour) {
        return std::vector<u32>{0x60000000u | colour, xy(x, y), xy(w, h)};
    };
    auto quad = [](std::vector<s32> xs, std::vector<s32> ys, u32 colour) {
        return std::vector<u32>{0x28000000u | colour, xy(xs[0], ys[0]), xy(xs[1], ys[1]), xy(xs[2], ys[2]),
                                xy(xs[3], ys[3])};
    };
    auto box = [&](s32 x0, s32 y0, s32 x1, s32 y1, u32 colour) {
        return quad({x0, x1, x0, x1}, {y0, y0, y1, y1}, colour);
    };
    struct Item {
        std::vector<u32> packet;
        float radial; // a radial-mask tag's scale, 0 for none
    };
    // The scene of wide_scene.py, in its order.
    const Item scene[] = {
        {rect(0, 0, width, height, 0x0000F8), 0},
        {rect(0, 1, width, height - 1, 0x00F8F8), 0},
        {quad({24, width, 0, width}, {20, 20, 100, 100}, 0xF800F8), 0},
        {quad({25, width, 0, width}, {130, 130, 230, 230}, 0x0080F8), 0},
        {rect(105, 40, 2, 10, 0x00F800), 0},
        {rect(106, 60, 2, 10, 0xF80000), 0},
        {rect(210, 80, 7, 10, 0xF8F8F8), 0},
        {rect(210, 100, 6, 10, 0x808080), 0},
        {box(150, 110, 170, 130, 0x40F840), 2.0f},
        {box(20, 150, 40, 170, 0xF8F800), 0.5f},
        {box(60, 150, 80, 170, 0x4040F8), 65.0f},
        {box(20, 180, 40, 200, 0xF84040), 0},
    };
    // Each packet runs from its own display-list node, where the radial tags find it.
    u32 node = 0x80110000u;
    for (const Item& it : scene) {
        psx_write_word(node, u32(it.packet.size()) << 24 | 0xFFFFFFu);
        for (size_t k = 0; k < it.packet.size(); k++)
            psx_write_word(node + 4 + 4 * u32(k), it.packet[k]);
        if (it.radial != 0) {
            // The tagger takes scales within 1..64 only; the others are set on its entry.
            ASSERT_EQ(gpu_ws_tag_radial_screen_mask_quad(node, 2.0f), 1);
            for (WsRadialTag& t : ws_radial_screen_mask_tags)
                if (t.used && t.key == psx_gpu_packet_key(node + 4))
                    t.radius = it.radial;
        }
        gp0_next_source_addr = node + 4;
        for (u32 w : it.packet)
            gpu_write_gp0(w);
        node += 0x100;
    }
    gp0_next_source_addr = 0xFFFFFFFF;

    const ProcessRun run = run_process({"python3", std::string(CORVANE_SOURCE_DIR) + "/tests/gpu/sw/wide_scene.py",
                                        std::to_string(m), std::to_string(width), std::to_string(height)});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream want(run.out);
    const WideSurfaceDiff d = wide_surface_diff(wide, height, m, [&](int, int) {
        std::string hex;
        want >> hex;
        return unsigned(std::stoul(hex, nullptr, 16));
    });
    ASSERT_TRUE(d.read);
    EXPECT_EQ(d.differ, 0) << "first at picture x " << d.first;
}

} // namespace
