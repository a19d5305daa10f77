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

// A line pixel may show a neighbour's value, where the GPU's line steps a pixel apart.
bool value_of_neighbour(const std::vector<u16>& want, size_t i, u16 got)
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

enum { k_exact, k_step, k_line = 3, k_ignore };

// The other values the model allows at a pixel (NAME.alt: u32 pixel, u16 value, u16 0).
std::multimap<u32, u16> load_alternatives(const std::vector<u32>& raw)
{
    std::multimap<u32, u16> out;
    for (size_t k = 0; k + 1 < raw.size(); k += 2)
        out.emplace(raw[k], u16(raw[k + 1]));
    return out;
}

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
        const std::multimap<u32, u16> alts = load_alternatives(load<u32>(name + ".alt"));
        ASSERT_EQ(want.size(), 1024u * 512u);
        long exact_bad = 0, step_bad = 0, on_alternative = 0;
        std::map<int, int> line_bad;
        std::string first;
        for (size_t i = 0; i < want.size(); i++) {
            if (i % 1024 >= x_end)
                continue;
            const u16 g = got[i], w = want[i];
            const int steps = cls[i] == k_step ? 1 : 0;
            bool ok = within_steps(g, w, steps), bad = false;
            for (auto [at, end] = alts.equal_range(u32(i)); !ok && at != end; ++at)
                if (within_steps(g, at->second, steps)) {
                    ok = true;
                    on_alternative++;
                }
            switch (cls[i]) {
            case k_exact: bad = !ok, exact_bad += bad; break;
            case k_step: bad = !ok, step_bad += bad; break;
            case k_line:
                if (!within_steps(g, w, 2) && !value_of_neighbour(want, i, g))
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
        for (const auto& [line, bad] : line_bad)
            EXPECT_LE(bad, 2) << what << ": line " << line << " has " << bad << " pixels off";
        std::printf("%s: %ld pixels on an allowed alternative (of %zu listed)\n", what, on_alternative, alts.size());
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
