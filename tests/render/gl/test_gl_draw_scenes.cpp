// GP0 scenes (the software renderer's and the OpenGL renderer's own) through the GPU core's
// port into the OpenGL table, VRAM read back after the CPU sync and compared with the
// reference model's image under the per-pixel tolerance gl_scenes.py gives: exact words for
// fills, copies, uploads, flat and sprite pixels; one 5-bit step for gouraud and modulated
// texels; at most 3 % of textured-triangle interiors showing neither their own texel nor a
// neighbour's (within two steps: the model's shaded texels truncate twice); two pixels per
// line showing no neighbour's value; nothing outside a
// primitive's reach changed. Scales 2 and 4 read back the same VRAM for scenes without lines.
#include <cstdio>
#include <fstream>
#include <map>

#include "render/gl/gl_wide.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/render/gl/gl_fixture.h"
#include "tests/support/files.h"

namespace {

struct GlScene {
    std::string name;
    bool lines;
};

void PrintTo(const GlScene& s, std::ostream* os) { *os << s.name; }

std::string fixture(const std::string& file) { return std::string(GL_FIXTURE_DIR) + "/" + file; }

std::vector<GlScene> load_scenes(void)
{
    std::vector<GlScene> out;
    std::ifstream in(fixture("scenes.txt"));
    std::string name;
    int lines;
    while (in >> name >> lines)
        out.push_back({name, lines != 0});
    return out;
}

std::vector<GlScene> scenes_without_lines(void)
{
    std::vector<GlScene> out;
    for (const GlScene& s : load_scenes())
        if (!s.lines)
            out.push_back(s);
    return out;
}

template <class T> std::vector<T> load(const std::string& file)
{
    const std::vector<u8> b = read_file_bytes(fixture(file));
    std::vector<T> v(b.size() / sizeof(T));
    for (size_t k = 0; k < v.size(); k++) {
        T x = 0;
        for (size_t j = 0; j < sizeof(T); j++)
            x = T(x | T(b[sizeof(T) * k + j]) << (8 * j));
        v[k] = x;
    }
    return v;
}

bool within_steps(u16 a, u16 b, int steps)
{
    if ((a ^ b) & 0x8000)
        return false;
    for (int sh = 0; sh < 15; sh += 5) {
        const int d = int(a >> sh & 31) - int(b >> sh & 31);
        if (d < -steps || d > steps)
            return false;
    }
    return true;
}

bool within_step(u16 a, u16 b) { return within_steps(a, b, 1); }

// A textured-triangle pixel may show the texel of a neighbour: the model interpolates texture
// coordinates between its rounded span ends, the GPU over the plane, so near texel boundaries
// they pick the next texel. A line pixel likewise, where the GPU's line steps a pixel apart.
bool texel_of_neighbour(const std::vector<u16>& want, size_t i, u16 got)
{
    const long x = long(i % 1024), y = long(i / 1024);
    for (long dy = -1; dy <= 1; dy++)
        for (long dx = -1; dx <= 1; dx++) {
            const long nx = x + dx, ny = y + dy;
            if (nx >= 0 && nx < 1024 && ny >= 0 && ny < 512 && within_steps(got, want[size_t(ny * 1024 + nx)], 2))
                return true;
        }
    return false;
}

enum { k_exact, k_step, k_budget, k_line, k_ignore, k_shaded };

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
        for (u32 w : load<u32>(name + ".gp0"))
            gpu_write_gp0(w);
        gl_renderer_sync_cpu();
    }

    // Compares a picture of VRAM words (the CPU image when none is given) in columns
    // [0, x_end) with the reference.
    void compare(const std::string& name, const char* what, const u16* picture = nullptr, size_t x_end = 1024)
    {
        const u16* got = picture ? picture : vram_;
        const std::vector<u16> want = load<u16>(name + ".vram"), lid = load<u16>(name + ".lid");
        const std::vector<u8> cls = load<u8>(name + ".cls");
        ASSERT_EQ(want.size(), 1024u * 512u);
        long exact_bad = 0, step_bad = 0, budget = 0, budget_bad = 0, budget_shifted = 0, shaded = 0, shaded_two = 0;
        std::map<int, int> line_bad;
        std::string first;
        for (size_t i = 0; i < want.size(); i++) {
            if (i % 1024 >= x_end)
                continue;
            const u16 g = got[i], w = want[i];
            bool bad = false;
            switch (cls[i]) {
            case k_exact: bad = g != w, exact_bad += bad; break;
            case k_step: bad = !within_step(g, w), step_bad += bad; break;
            case k_budget:
                budget++;
                if (!within_steps(g, w, 2)) {
                    budget_shifted++;
                    budget_bad += !texel_of_neighbour(want, i, g);
                }
                break;
            case k_shaded:
                shaded++;
                shaded_two += !within_step(g, w);
                bad = !within_steps(g, w, 2), step_bad += bad;
                break;
            case k_line:
                if (!within_steps(g, w, 2) && !texel_of_neighbour(want, i, g))
                    line_bad[lid[i]]++;
                break;
            default: break;
            }
            if (bad && first.empty()) {
                char b[96];
                std::snprintf(b, sizeof b, "first at (%zu, %zu): got %04x, want %04x, class %d", i % 1024, i / 1024, g,
                              w, cls[i]);
                first = b;
            }
        }
        EXPECT_EQ(exact_bad, 0) << what << ": exact words differ; " << first;
        EXPECT_EQ(step_bad, 0) << what << ": more than one step off; " << first;
        EXPECT_LE(budget_bad * 100, budget * 3) << what << ": textured-triangle pixels differing";
        for (const auto& [line, bad] : line_bad)
            EXPECT_LE(bad, 2) << what << ": line " << line << " has " << bad << " pixels off";
        if (budget)
            std::printf("%s: %ld of %ld textured-triangle pixels differ (%.2f %%), %ld of them a neighbour's texel\n",
                        what, budget_shifted, budget, 100.0 * double(budget_shifted) / double(budget),
                        budget_shifted - budget_bad);
        if (shaded)
            std::printf("%s: %ld of %ld gouraud pixels two steps off\n", what, shaded_two, shaded);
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
    for (u32 w : load<u32>(GetParam().name + ".gp0"))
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
