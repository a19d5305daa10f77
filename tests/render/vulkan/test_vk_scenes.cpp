// GP0 scenes through the GPU core's port into the Vulkan table, VRAM read after the CPU sync
// and compared with gl_scenes.py's picture by its pixel classes: fills, wrapping copies,
// uploads, rectangles and sprites (raw or neutrally modulated, all depths, CLUTs, mirrored
// coordinates, texture windows, STP texels, texel 0), the four blend modes and the mask
// rules, textured and flat triangles every word as the model says (or one of the values it
// allows near a boundary); lines within a pixel. The renderer does not dither and puts
// Gouraud colours on the surface without the model's half-step rounding, so scenes with
// shaded colours are held to one 5-bit step there (the count of such pixels is printed).
// Scales 2 and 4 read back the same VRAM for scenes without lines.
#include <set>

#include "render/vulkan/vk_renderer.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/render/gl/scene_reference.h"
#include "tests/render/vulkan/vk_fixture.h"

namespace {

const std::set<std::string> k_shaded_scenes = { "flat_gouraud", "dither", "scale_exact" };

class VkSceneTest : public VkTest, public ::testing::WithParamInterface<GlScene> {
protected:
    void TearDown() override
    {
        gr_set_backend(0);
        VkTest::TearDown();
    }

    // Powers the GPU on with the Vulkan table at the scale, feeds the scene to GP0 and reads
    // VRAM back into the CPU copy.
    void run(const std::string& name, int scale)
    {
        gr_set_backend(2);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        ASSERT_TRUE(start(scale));
        for (u32 w : load_scene_words<u32>(name + ".gp0"))
            gpu_write_gp0(w);
        vk_renderer_sync_cpu();
    }

    void compare(const std::string& name, const char* what)
    {
        const int steps = k_shaded_scenes.count(name) ? 1 : 0;
        const SceneDiff d = compare_scene(name, vram_, 1024, steps);
        EXPECT_EQ(d.exact_bad, 0) << what << ": exact words differ; " << d.first;
        EXPECT_EQ(d.step_bad, 0) << what << ": more than one step off; " << d.first;
        for (const auto& [line, bad] : d.line_bad)
            EXPECT_LE(bad, 2) << what << ": line " << line << " has " << bad << " pixels off";
        if (steps)
            std::printf("%s: %ld shaded pixels one step off\n", what, compare_scene(name, vram_).exact_bad);
    }
};

class VkScaledSceneTest : public VkSceneTest {};

TEST_P(VkSceneTest, ScaleOneMatchesReference)
{
    run(GetParam().name, 1);
    compare(GetParam().name, "scale 1");
}

TEST_P(VkScaledSceneTest, ScalesTwoAndFourReadBackTheSameVram)
{
    for (int scale : { 2, 4 }) {
        run(GetParam().name, scale);
        ASSERT_EQ(s_scale, scale);
        compare(GetParam().name, scale == 2 ? "scale 2" : "scale 4");
        vk_renderer_shutdown();
    }
}

auto scene_name = [](const auto& info) { return info.param.name; };
INSTANTIATE_TEST_SUITE_P(Reference, VkSceneTest, ::testing::ValuesIn(load_scenes()), scene_name);
INSTANTIATE_TEST_SUITE_P(Reference, VkScaledSceneTest, ::testing::ValuesIn(scenes_without_lines()), scene_name);

} // namespace
