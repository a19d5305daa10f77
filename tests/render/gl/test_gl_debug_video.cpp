// The debug server's video commands against the running OpenGL renderer: dynamic
// resolution's check steps an allocation of 4 through 1, 2 and 1 without touching the
// emulated VRAM, the video set-up names the GL figures, the high-resolution screenshot at
// scales 1, 2 and 4 is the native one scaled up (Pillow compares them), and the coherence ring
// lists the peek and diff events of those commands, one entry listing the newest.
#include <nlohmann/json.hpp>

#include "debug/debug_internal.h"
#include "render/gl/gl_dynres.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "tests/render/gl/gl_present_fixture.h"
#include "tests/support/process_run.h"

namespace {

using nlohmann::json;

json run(const json& request)
{
    u64 n = 0;
    const char* text = debug_server_execute(request.dump().c_str(), &n);
    return json::parse(std::string(text, size_t(n)), nullptr, false);
}

// A 320 x 240 display at (64, 16) over a pattern in which neighbouring pixels differ.
void show_pattern(u16* vram)
{
    for (u32 i = 0; i < 1024 * 512; i++)
        vram[i] = u16((i * 40503u >> 5) & 0x7FFF);
    gpu_write_gp1(0x03000000u);
    gpu_write_gp1(0x05000000u | 16u << 10 | 64u);
    gpu_write_gp1(0x06000000u | 0x260u | (0x260u + 320u * 8u) << 12);
    gpu_write_gp1(0x07000000u | 16u | (16u + 240u) << 10);
    gpu_write_gp1(0x08000001u);
}

class GlDebugVideo : public GlPresentTest {
protected:
    void SetUp() override
    {
        GlPresentTest::SetUp();
        gr_set_backend(1);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(shots_.path());
    }
    void TearDown() override
    {
        std::filesystem::current_path(old_);
        gl_renderer_set_dynamic_resolution(0);
        gr_set_backend(0);
        GlPresentTest::TearDown();
    }
    const ScratchDir shots_;
    std::filesystem::path old_;
};

TEST_F(GlDebugVideo, DynresCheckStepsWithoutTouchingVram)
{
    gl_renderer_set_dynamic_resolution(1);
    ASSERT_EQ(open(320, 240, 4), 1);
    ASSERT_EQ(gl_renderer_dynamic_resolution_ceiling(), 4);
    show_pattern(vram_);
    ASSERT_EQ(gl_renderer_restage_vram_after_savestate(), 0);
    const json info = run({ { "cmd", "video_info" }, { "id", 1 } });
    EXPECT_EQ(info["backend"], "opengl");
    EXPECT_EQ(info["gl"], 1);
    EXPECT_EQ(info["alloc_scale"], 4);
    EXPECT_EQ(info["fbo_w"], 4096);

    const json j = run({ { "cmd", "dynres_check" }, { "id", 2 }, { "seq", "1,2,1" } });
    ASSERT_EQ(j["steps"].size(), 3u) << j.dump();
    EXPECT_EQ(j["mismatches"], 0) << j.dump();
    EXPECT_EQ(j["restored"], 4);
    EXPECT_EQ(j["steps"][1]["to"], 2);
    EXPECT_EQ(j["steps"][1]["level"], 2);
    EXPECT_EQ(j["steps"][2]["same"], 1);
    EXPECT_EQ(j["hash0"].get<std::string>().size(), 16u);
    GlDynresStats st {};
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.level, 4) << "no frame is left at a test scale";
}

class GlDebugShots : public GlDebugVideo, public testing::WithParamInterface<int> {};

TEST_P(GlDebugShots, HiresShotIsTheNativeOneScaledUp)
{
    const int s = GetParam();
    ASSERT_EQ(open(320, 240, s), 1);
    show_pattern(vram_);
    ASSERT_EQ(gl_renderer_restage_vram_after_savestate(), 0);
    const json native = run({ { "cmd", "screenshot_file" }, { "id", 1 }, { "path", "n.png" } });
    ASSERT_EQ(native["width"], 320) << native.dump();
    const json hires = run({ { "cmd", "screenshot_hires" }, { "id", 1 }, { "path", "h.png" } });
    EXPECT_EQ(hires["scale"], s) << hires.dump();
    EXPECT_EQ(hires["width"], 320 * s);
    EXPECT_EQ(hires["height"], 240 * s);
    // Every s-th pixel of the scaled shot is the native pixel (nothing drawn at the scale); the
    // native shot widens a 5-bit channel as c << 3, the scaled read-out as c << 3 | c >> 2.
    const ProcessRun r = run_process({ CORVANE_IMAGE_PYTHON, "-c",
        "import sys, numpy as np; from PIL import Image\n"
        "n = np.asarray(Image.open('n.png').convert('RGB')); h = np.asarray(Image.open('h.png').convert('RGB'))\n"
        "s = int(sys.argv[1]); assert h.shape == (n.shape[0] * s, n.shape[1] * s, 3), h.shape\n"
        "d = np.argwhere((h[::s, ::s] >> 3 != n >> 3).any(axis=2)); assert len(d) == 0, (len(d), d[:4])\n",
        std::to_string(s) });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Scales, GlDebugShots, testing::Values(1, 2, 4));

TEST_F(GlDebugVideo, CoherenceRingListsThePeekAndDiffOfTheCommands)
{
    ASSERT_EQ(open(320, 240, 2), 1);
    show_pattern(vram_);
    ASSERT_EQ(gl_renderer_restage_vram_after_savestate(), 0);
    run({ { "cmd", "gl_fbo_peek" }, { "id", 1 }, { "x", 8 }, { "y", 9 }, { "w", 4 }, { "h", 2 } });
    run({ { "cmd", "gl_vram_diff" }, { "id", 1 } });
    const json j = run({ { "cmd", "gl_coh_ring" }, { "id", 5 }, { "n", 8 } });
    json peek, diff;
    for (const json& e : j["events"]) {
        if (e[2] == "peek")
            peek = e;
        if (e[2] == "diff")
            diff = e;
    }
    ASSERT_FALSE(peek.is_null()) << j.dump();
    ASSERT_FALSE(diff.is_null()) << j.dump();
    EXPECT_EQ(peek, json::array({ peek[0], peek[1], "peek", 8, 9, 11, 10 })) << "corners inclusive";
    EXPECT_EQ(diff, json::array({ j["total"].get<u64>() - 1, diff[1], "diff", 0, 0, 1023, 511 }));
    EXPECT_LT(peek[0].get<u64>(), diff[0].get<u64>()) << "oldest first";
    const json one = run({ { "cmd", "gl_coh_ring" }, { "id", 5 }, { "n", 1 } });
    ASSERT_EQ(one["events"].size(), 1u) << "one entry lists the newest: " << one.dump();
    EXPECT_EQ(one["events"][0], diff);
    const json later = run({ { "cmd", "gl_coh_ring" }, { "id", 5 }, { "frame_min", 1000000 } });
    EXPECT_EQ(later["events"], json::array());
    EXPECT_EQ(later["total"], j["total"]);
}

// The presentation ring with the present probe off: one entry asked lists the newest present,
// its source rectangle, and zeros for the probe bytes and the GL error.
TEST_F(GlDebugVideo, PresentationRingOfOneListsTheNewest)
{
    ASSERT_EQ(open(320, 240, 1), 1);
    show_pattern(vram_);
    gl_renderer_present_vram(64, 16, 320, 240, 0, 0);
    gl_renderer_present_vram(64, 16, 160, 120, 0, 0);
    const json j = run({ { "cmd", "gl_present_ring" }, { "id", 4 }, { "n", 1 } });
    ASSERT_EQ(j["events"].size(), 1u) << j.dump();
    const json& e = j["events"][0];
    EXPECT_EQ(e[0].get<u64>() + 1, j["total"].get<u64>());
    EXPECT_EQ(e[2], "vram");
    EXPECT_EQ(e[4], json::array({ 64, 16, 160, 120 }));
    EXPECT_EQ(e[6], json::array({ 0, 0, 0 }));
    EXPECT_EQ(e[7], 0);
    EXPECT_EQ(e[8], json::array({ 0, 0, 0, 0 }));
    EXPECT_TRUE(j["now_ms"].get<u32>() >= e[3].get<u32>());
    EXPECT_EQ(run({ { "cmd", "gl_present_ring" }, { "id", 4 }, { "n", 2 } })["events"].size(), 2u);
}

// Native-wide engaged on a 426-wide target of base 0 (53-pixel margins), a green bar drawn
// from x -30 into the left margin: the wide shots read the wide surface, margins included.
TEST_F(GlDebugVideo, WideShotsReadTheWideSurface)
{
    const int s = 2;
    ASSERT_EQ(open(320, 240, s), 1);
    const GpuBackend& b = *gl_backend_get();
    gl_wide_scene_begin(b, std::vector<u16>(64 * 64, 0x1234), 64, 64, 0x0C63);
    b.draw_flat_rect(-30, 60, 80, 20, 0x03E0);
    gpu_write_gp1(0x03000000u);
    gpu_write_gp1(0x05000000u);
    gpu_write_gp1(0x06000000u | 0x260u | (0x260u + 320u * 8u) << 12);
    gpu_write_gp1(0x07000000u | 16u | (16u + 240u) << 10);
    gpu_write_gp1(0x08000001u);
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_full_2d(1);
    ASSERT_GE(ws_nw_extra(), 1);
    const json full = run({ { "cmd", "wide_full" }, { "id", 1 } });
    EXPECT_EQ(full["path"], "psx_wide_full.png") << full.dump();
    EXPECT_EQ(full["width"], 426 * s);
    EXPECT_EQ(full["height"], 512 * s);
    const json band = run({ { "cmd", "screenshot_wide_hires" }, { "id", 1 } });
    EXPECT_EQ(band["width"], 426 * s) << band.dump();
    EXPECT_EQ(band["height"], 240 * s);
    EXPECT_EQ(band["scale"], s);
    const json wide = run({ { "cmd", "screenshot" }, { "id", 1 } });
    EXPECT_EQ(wide["path"], "psx_wide.png") << "the screenshot is the wide one: " << wide.dump();
    EXPECT_EQ(wide["width"], s * (320 + ws_nw_extra()));
    gpu_ws_set_full_2d(0);
    gpu_ws_configure(4, 3, 0, 0, 0);
    const ProcessRun r = run_process({ CORVANE_IMAGE_PYTHON, "-c",
        "import numpy as np; from PIL import Image\n"
        "for name in ('psx_wide_full.png', 'psx_screenshot_wide_hires.png'):\n"
        "    p = np.asarray(Image.open(name).convert('RGB')).astype(int) >> 3\n"
        "    assert (p[61 * 2, 23 * 2] == [0, 31, 0]).all(), (name, p[122, 46])\n"
        "    assert (p[61 * 2, 92 * 2] == [0, 31, 0]).all(), (name, p[122, 184])\n"
        "    assert (p[61 * 2, 10 * 2] == [3, 3, 3]).all(), (name, p[122, 20])\n" });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

} // namespace
