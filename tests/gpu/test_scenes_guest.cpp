// The reference scenes drawn by a translated guest program through GP0 (CPU port, DMA linked
// list, DMA block) into the software renderer: the VRAM must equal, pixel for pixel, the
// image the Python reference model computed for the scene's words.
#include "tests/gpu/gpu_guest_fixture.h"
#include "tests/gpu/sw/sw_scene.h"

namespace {

struct SceneWay {
    std::string scene;
    int way; // 0 CPU port, 1 linked list, 2 block
};

const char* const k_way_names[] = {"cpu", "list", "block"};

void PrintTo(const SceneWay& s, std::ostream* os) { *os << s.scene << " " << k_way_names[s.way]; }

std::vector<SceneWay> scene_ways(void)
{
    std::vector<SceneWay> out;
    for (const SwScene& s : sw_load_scenes())
        for (int way = 0; way < 3; way++)
            out.push_back({s.name, way});
    return out;
}

class GuestScenes : public GpuGuestTest, public ::testing::WithParamInterface<SceneWay> {
protected:
    void SetUp() override
    {
        GpuGuestTest::SetUp();
        gr_set_backend(0);
        gpu_init();
    }
};

TEST_P(GuestScenes, VramEqualsReference)
{
    const std::vector<u32> words = sw_scene_words(GetParam().scene);
    const std::vector<u16> want = sw_scene_expected(GetParam().scene);
    ASSERT_FALSE(words.empty());
    ASSERT_EQ(want.size(), 1024u * 512u);
    ASSERT_LE(words.size(), 0x10000u);
    write_ram_word(0xFFFF0, u32(words.size()));
    write_ram_word(0xFFFF4, u32(GetParam().way));
    for (size_t k = 0; k < words.size(); k++)
        write_ram_word(0x100000 + 4 * u32(k), words[k]);
    const GuestRun& r = run_guest("gpu_scene", &guest_gpu_scene::k_psx_game_tables);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(sw_vram_difference(gpu_get_vram(), want), "");
}

INSTANTIATE_TEST_SUITE_P(Reference, GuestScenes, ::testing::ValuesIn(scene_ways()), [](const auto& info) {
    return info.param.scene + "_" + k_way_names[info.param.way];
});

} // namespace
