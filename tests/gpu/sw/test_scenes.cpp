// Reference scenes through the GPU core's GP0 port into the software renderer: the VRAM must
// equal, pixel for pixel, the image the Python reference model computes from the console's
// drawing rules; at internal scales 2-4 the high-resolution picture, downsampled by nearest
// neighbour, must equal the scale-1 picture wherever every span end is an integer.
#include <gtest/gtest.h>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/gpu/sw/sw_scene.h"

namespace {

class SwScenes : public ::testing::TestWithParam<SwScene> {
protected:
    void TearDown() override { gr_set_scale(1); }
};
class SwScaleScenes : public SwScenes {};

std::vector<SwScene> scale_exact_scenes(void)
{
    std::vector<SwScene> out;
    for (const SwScene& s : sw_load_scenes())
        if (s.scale_exact)
            out.push_back(s);
    return out;
}

TEST_P(SwScenes, VramEqualsReference)
{
    const std::vector<u16> want = sw_scene_expected(GetParam().name);
    ASSERT_EQ(want.size(), 1024u * 512u);
    sw_run_scene(GetParam().name, 1);
    EXPECT_EQ(sw_vram_difference(gpu_get_vram(), want), "");
}

TEST_P(SwScaleScenes, HigherScalesDownsampleToScaleOne)
{
    std::vector<u32> one(1024 * 512);
    sw_run_scene(GetParam().name, 1);
    gr_render_display(one.data(), 1024 * 4, 0, 0, 1024, 512);
    for (int s = 2; s <= 4; s++) {
        sw_run_scene(GetParam().name, s);
        ASSERT_EQ(gr_scale(), s);
        std::vector<u32> hi((size_t)1024 * s * 512 * s);
        ASSERT_EQ(gr_render_display_hires(hi.data(), 1024 * s * 4, 0, 0, 1024, 512),
                  1024 * s * 512 * s);
        int bad = 0, first = -1;
        for (int y = 0; y < 512; y++)
            for (int x = 0; x < 1024; x++)
                if (hi[(size_t)y * s * 1024 * s + (size_t)x * s] != one[(size_t)y * 1024 + x]) {
                    bad++;
                    first = first < 0 ? y * 1024 + x : first;
                }
        EXPECT_EQ(bad, 0) << "scale " << s << ", first at (" << first % 1024 << ", "
                          << first / 1024 << ")";
    }
}

auto scene_name = [](const auto& info) { return info.param.name; };
INSTANTIATE_TEST_SUITE_P(Reference, SwScenes, ::testing::ValuesIn(sw_load_scenes()), scene_name);
INSTANTIATE_TEST_SUITE_P(Reference, SwScaleScenes, ::testing::ValuesIn(scale_exact_scenes()),
                         scene_name);

} // namespace
