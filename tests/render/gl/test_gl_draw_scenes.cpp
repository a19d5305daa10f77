// GP0 scenes (the software renderer's and the OpenGL renderer's own) through the GPU core's
// port into the OpenGL table, VRAM read back after the CPU sync and compared with
// gl_scenes.py's picture: the console's rules for fills, copies, uploads and lines, the
// OpenGL renderer's own where the two renderers' rules differ (triangle coverage at the
// sample point x + 1/64, y + 1/64; texture coordinates, limits and colours over the
// triangle's plane there; colour arithmetic in the 8-bit surface). Every pixel exact or one
// of the values the model allows where the GPU's float arithmetic may fall either side of a
// boundary; within one 5-bit step where a blend meets a value a line left; two pixels per
// line showing no neighbour's value; nothing outside a primitive's reach changed. Scales 2
// and 4 read back the same VRAM for scenes without lines.
#include "render/gl/gl_wide.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/render/gl/gl_fixture.h"
#include "tests/render/gl/scene_reference.h"

namespace {

class GlSceneTest : public GlTest, public ::testing::WithParamInterface<GlScene> {
protected:
    void TearDown() override
    {
        gr_set_backend(0);
        GlTest::TearDown();
    }

    // Powers the GPU on with the OpenGL table at `scale`, feeds the scene to GP0 and reads
    // VRAM back into the CPU image.
    void run(const std::string& name, int scale)
    {
        gr_set_backend(1);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        ASSERT_TRUE(start(scale));
        for (u32 w : load_scene_words<u32>(name + ".gp0"))
            gpu_write_gp0(w);
        gl_renderer_sync_cpu();
    }

    // Compares a picture of VRAM words (the CPU image when none is given) in columns
    // [0, x_end) with the reference.
    void compare(const std::string& name, const char* what, const u16* picture = nullptr, size_t x_end = 1024)
    {
        const SceneDiff d = compare_scene(name, picture ? picture : vram_, x_end);
        EXPECT_EQ(d.exact_bad, 0) << what << ": exact words differ; " << d.first;
        EXPECT_EQ(d.step_bad, 0) << what << ": more than one step off; " << d.first;
        for (const auto& [line, bad] : d.line_bad)
            EXPECT_LE(bad, 2) << what << ": line " << line << " has " << bad << " pixels off";
        std::printf("%s: %ld pixels on an allowed alternative (of %zu listed)\n", what, d.on_alternative,
                    d.alternatives);
        EXPECT_EQ(gl_test_debug_errors(), 0);
    }
};

class GlScaledSceneTest : public GlSceneTest {};

TEST_P(GlSceneTest, ScaleOneMatchesReference)
{
    run(GetParam().name, 1);
    compare(GetParam().name, "scale 1");
}

TEST_P(GlScaledSceneTest, ScalesTwoAndFourReadBackTheSameVram)
{
    for (int scale : {2, 4}) {
        run(GetParam().name, scale);
        ASSERT_EQ(s_hr_scale, scale);
        compare(GetParam().name, scale == 2 ? "scale 2" : "scale 4");
        gl_renderer_shutdown();
    }
}

class GlWindowSceneTest : public GlSceneTest {};

// With high-resolution windows forced, the displayed columns live in a window tile at the
// output scale; its nearest downsample is the reference VRAM.
TEST_P(GlWindowSceneTest, WindowTileDownsampledMatchesReference)
{
    set_switch("PSX_GL_HIRES_WINDOW", "1");
    gr_set_backend(1);
    gpu_set_power_on_video_mode(0);
    gpu_init();
    ASSERT_TRUE(start(2));
    ASSERT_EQ(s_hiw, 1);
    ASSERT_EQ(s_out_scale, 2);
    const GlHiwTile* t = hiw_ensure(0, 640);
    ASSERT_NE(t, nullptr);
    for (u32 w : load_scene_words<u32>(GetParam().name + ".gp0"))
        gpu_write_gp0(w);
    gl_renderer_sync_cpu();
    hiw_flush_queue();
    const std::vector<u16> tile = fbo_words(s_hiw_t[0].fbo, 640 * 2, 512 * 2, 2);
    std::vector<u16> picture(1024 * 512);
    for (size_t y = 0; y < 512; y++)
        for (size_t x = 0; x < 640; x++)
            picture[y * 1024 + x] = tile[y * 640 + x];
    compare(GetParam().name, "window tile at 2x", picture.data(), 640);
    set_switch("PSX_GL_HIRES_WINDOW", nullptr);
}

auto scene_name = [](const auto& info) { return info.param.name; };
INSTANTIATE_TEST_SUITE_P(Reference, GlSceneTest, ::testing::ValuesIn(load_scenes()), scene_name);
INSTANTIATE_TEST_SUITE_P(Reference, GlScaledSceneTest, ::testing::ValuesIn(scenes_without_lines()), scene_name);
INSTANTIATE_TEST_SUITE_P(Reference, GlWindowSceneTest, ::testing::ValuesIn(scenes_without_lines()), scene_name);

} // namespace
