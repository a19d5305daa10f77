// The backdrop stretch of native-wide surfaces at scale 1: a scene of backdrop quads, objects
// and lines, classified by the widescreen engine (a source-address filter, a squash-mode screen
// tag), drawn through the software renderer's table and ours, directly and through the render
// thread, must give the same wide surface under the flat backdrop mode, the backdrop phase
// mode and the threshold window of tagged and untagged primitives. The render thread draws
// after the engine has moved on, so only what was recorded with each command can decide.
#include <cstring>
#include <string>

#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/render_thread.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_hud.h"
#include "tests/render/gl/gl_present_fixture.h"

namespace {

u16 rgb15(u32 p) { return u16((p >> 19 & 31) | (p >> 11 & 31) << 5 | (p >> 3 & 31) << 10); }

// Every primitive has its own packet node; those in the filter's range are backdrop.
const u32 k_node0 = 0x80050000u, k_backdrop_lo = 0x80060000u, k_backdrop_hi = 0x8006FFFFu;
const std::vector<u32> k_tag_words = {0x60FF0000u, 0x00100010u, 0x00080008u};

struct Prim {
    int kind, x, y, w, h; // kind 0 flat rectangle, 1 sprite, 2 line from x to x + w on row y
    u16 colour;
};
// 0 and 1 are backdrop quads in the 4:3 picture (none spans its whole width, which would
// make it a full-width backdrop rectangle whatever its class), 2 and 4 objects inside it, 3
// reaches far into the left margin, 5 only just (10 pixels); line 6 lies in the 4:3 picture,
// line 7 reaches into the margin. Stretched edges land on whole or half pixels,
// where the software renderer's rounding and the rasteriser's pixel centres agree.
const Prim k_prims[] = {
    {0, 0, 10, 240, 30, 0x001F},   {1, 80, 50, 160, 40, 0},   {0, 80, 100, 80, 20, 0x03E0},
    {0, -80, 130, 160, 20, 0x7C00}, {1, 200, 150, 64, 32, 0}, {0, -10, 190, 170, 10, 0x7FFF},
    {2, 0, 205, 160, 0, 0x7FE0},    {2, -40, 210, 120, 0, 0x7C1F},
};
const int k_prim_n = int(sizeof k_prims / sizeof k_prims[0]);

struct Case {
    const char* what;
    int flat, phase_mode, thresh;
    unsigned backdrop, tagged; // bit i: the engine says so of primitive i
};
// Each case's engine classes are what that mode of the gate decides from the scene, so that
// the software renderer (which stretches exactly the engine's backdrops, never lines) draws
// the same; the flat backdrop mode's stretched lines are checked apart.
const Case k_cases[] = {
    {"phase mode", 0, 1, 24, 0x03, 0},
    {"flat backdrop: every untextured primitive", 1, 1, 24, 0xEF, 0},
    {"threshold window, tagged objects kept", 0, 0, 24, 0x23, 0x54},
    {"threshold window of 0 pixels", 0, 0, 0, 0x03, 0x54},
};

class GlBackdrop : public GlPresentTest {
protected:
    void SetUp() override
    {
        GlPresentTest::SetUp();
        std::memset(ws_tags, 0, sizeof ws_tags);
        gpu_ws_configure(16, 9, 0, 0, 1); // squash: screen tags match the executed words
        for (size_t k = 0; k < k_tag_words.size(); k++)
            psx_write_word_raw(k_node0 + 4 + 4 * u32(k), k_tag_words[k]);
        psx_write_word_raw(k_node0, u32(k_tag_words.size()) << 24 | 0xFFFFFFu);
        ASSERT_GT(gpu_ws_tag_screen_prim(k_node0, 0), 0);
        ws_prim_filter = WsPrimFilter{};
        ws_prim_filter.mode = 1;
        ws_prim_filter.lo = k_backdrop_lo;
        ws_prim_filter.hi = k_backdrop_hi;
    }
    void TearDown() override
    {
        gl_renderer_render_thread_stop();
        gl_renderer_set_wide_fast(1);
        gr_set_backend(0);
        ws_prim_filter = WsPrimFilter{};
        gpu_ws_set_nw_flat_backdrop(0);
        gpu_ws_configure(4, 3, 0, 0, 0);
        std::memset(ws_tags, 0, sizeof ws_tags);
        g_ws_bd_phase_mode = 1;
        g_ws_bd_phase_thresh = 24;
        engine_sees(-1, Case{});
        GlPresentTest::TearDown();
    }
    // The GP0 primitive the engine is told is being drawn (none for -1).
    static void engine_sees(int i, const Case& c)
    {
        gp0_words_needed = 0;
        gp0_cmd_source_addr = 0xFFFFFFFFu;
        if (i < 0)
            return;
        if (c.tagged >> i & 1) {
            gp0_cmd_source_addr = k_node0 + 4;
            gp0_words_needed = s32(k_tag_words.size());
            for (size_t k = 0; k < k_tag_words.size(); k++)
                gp0_cmd_buf[k] = k_tag_words[k];
        } else {
            gp0_cmd_source_addr = ((c.backdrop >> i & 1) ? k_backdrop_lo : 0x80070000u) + 64 * u32(i);
            const u32 op[3] = {0x60000000u, 0x64808080u, 0x40000000u};
            gp0_cmd_buf[0] = op[k_prims[i].kind];
        }
    }
    static void scene(const GpuBackend& b, const Case& c)
    {
        // Rows of one colour each, so that the sampled texel does not depend on how u follows x.
        std::vector<u16> texels(256 * 64);
        for (size_t i = 0; i < texels.size(); i++)
            texels[i] = u16(((i >> 8) * 997 + 31) & 0x7FFF) | 1;
        gl_wide_scene_begin(b, texels, 256, 64, 0x0C63);
        for (int i = 0; i < k_prim_n; i++) {
            const Prim& p = k_prims[i];
            engine_sees(i, c);
            if (p.kind == 2)
                b.draw_line(p.x, p.y, p.x + p.w, p.y, p.colour);
            else if (p.kind == 1)
                b.draw_textured_rect(p.x, p.y, p.w, p.h, 0, 0, 0, 0, 10 | 2 << 7);
            else
                b.draw_flat_rect(p.x, p.y, p.w, p.h, p.colour);
        }
        engine_sees(-1, c);
    }
};

TEST_F(GlBackdrop, StretchedWideSurfaceMatchesTheSoftwareRendererDirectAndThroughTheRenderThread)
{
    for (const Case& c : k_cases) {
        std::vector<u32> want(426 * 512);
        gpu_ws_set_nw_flat_backdrop(c.flat);
        g_ws_bd_phase_mode = c.phase_mode;
        g_ws_bd_phase_thresh = c.thresh;
        SW_BACKEND.init(vram_);
        SW_BACKEND.set_scale(1);
        scene(SW_BACKEND, c);
        u32 w = 0, h = 0;
        ASSERT_EQ(SW_BACKEND.wide_dump_full(want.data(), int(want.size()), &w, &h, 0), int(want.size()));
        SW_BACKEND.wide_configure(0, 0);
        // The backdrop quad covers the whole wide row, the margin-reaching rectangle only
        // when it is a backdrop: the scene does stretch.
        EXPECT_EQ(rgb15(want[20 * 426 + 1]), 0x001F) << c.what;
        EXPECT_EQ(rgb15(want[140 * 426 + 120]), (c.backdrop >> 3 & 1) ? 0x0C63 : 0x7C00) << c.what;
        EXPECT_EQ(rgb15(want[205 * 426 + 54]), 0x7FE0) << c.what;

        for (bool threaded : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (threaded ? ", render thread" : ", direct"));
            gpu_ws_set_nw_flat_backdrop(c.flat);
            gr_set_backend(1);
            gpu_set_power_on_video_mode(0);
            gpu_init();
            ASSERT_TRUE(open(320, 240, 1));
            // The fast path's centre copy would put the unstretched 4:3 picture over the
            // stretched backdrop's middle; the full mirror draws every primitive.
            gl_renderer_set_wide_fast(0);
            if (threaded) {
                ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
            }
            scene(*gl_backend_get(), c);
            // The engine moves on before the render thread replays the frame.
            gpu_ws_set_nw_flat_backdrop(!c.flat);
            if (threaded) {
                RtStats st{};
                rt_get_stats(&st);
                EXPECT_GT(st.records, 0u);
                gl_renderer_render_thread_stop();
            }
            std::vector<u32> got(426 * 512);
            ASSERT_EQ(glb_wide_dump_full(got.data(), int(got.size()), &w, &h, 0), int(got.size()));
            glb_wide_configure(0, 0);
            gl_renderer_shutdown();
            gr_set_backend(0);
            // Flat backdrop lines stretch: line 6 from wide x 0, line 7 ending before x 107.
            const bool lines_apart = c.flat != 0;
            if (lines_apart) {
                EXPECT_EQ(rgb15(got[205 * 426 + 1]), 0x7FE0);
                EXPECT_EQ(rgb15(got[210 * 426 + 106]), 0x7C1F);
                EXPECT_EQ(rgb15(got[210 * 426 + 108]), 0x0C63);
            }
            std::string first;
            const std::vector<int> skip = lines_apart ? std::vector<int>{205, 210} : std::vector<int>{};
            EXPECT_EQ(gl_wide_differences(got, want, &first, skip), 0) << first;
            EXPECT_EQ(gl_test_debug_errors(), 0);
        }
    }
}

} // namespace
