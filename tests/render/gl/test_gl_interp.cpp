// Temporal frame blending: the configuration table (rates and their limits, what resets the
// captures), linear and change-adaptive blends of two captured frames read from the window
// against present_model.py, the cadence of a 60 Hz source on a 144 Hz target measured from
// the presentation ring's stamps, and flip-aware duplicates counted without a capture.
#include <cstring>

#include "tests/render/gl/gl_present_fixture.h"

namespace {

class GlInterpTest : public GlPresentTest {
protected:
    static int captures(void)
    {
        int n = -1;
        gl_renderer_interpolation_diag(nullptr, nullptr, &n, nullptr, nullptr, nullptr);
        return n;
    }
    static void present(void) { gl_renderer_present_vram(0, 0, 64, 48, 0, 0); }
    // The RGBA8 texels of a capture texture (rows as stored: capture row 0 first).
    static std::vector<u8> texels(GLuint tex, int w, int h)
    {
        std::vector<u8> px(size_t(w) * h * 4);
        glBindTexture(GL_TEXTURE_2D, tex);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return px;
    }
};

TEST_F(GlInterpTest, ConfigurationTable)
{
    ASSERT_TRUE(open(64, 48, 1));
    const struct {
        int on;
        double host, wanted, guest;
        int want_on;
        double want_target;
        const char* line;
    } cases[] = {
        {1, 144, 0, 60, 1, 144,
         "corvane: GL temporal frame blending enabled: 144.0 presents/s from 60.000 guest frames/s on the render "
         "thread (linear blend; no motion vectors)\n"},
        {1, 60, 30, 60, 1, 60, nullptr},
        {1, 144, 0, 0.5, 0, 0, "corvane: GL temporal frame blending disabled (host 144.0 Hz)\n"},
        {1, 1200, 0, 60, 0, 0, nullptr},
        {1, 144, 0, 1001, 0, 0, nullptr},
        {0, 144, 0, 60, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        gl_renderer_set_interpolation(c.on, c.host, c.wanted, c.guest, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        int on = -1;
        double target = -1;
        gl_renderer_interpolation_diag(&on, nullptr, nullptr, nullptr, &target, nullptr);
        EXPECT_EQ(on, c.want_on) << c.host << " " << c.wanted << " " << c.guest;
        EXPECT_EQ(target, c.want_target);
        EXPECT_EQ(gl_renderer_interpolation_owns_cadence(), c.want_on);
        if (c.line) {
            EXPECT_EQ(out, c.line);
        }
    }

    // What resets the captures: a rate, not the same configuration again nor the blend.
    gl_renderer_set_interpolation(1, 144, 0, 60, 0);
    present();
    EXPECT_EQ(captures(), 1);
    gl_renderer_set_interpolation(1, 144, 0, 60, 0);
    gl_renderer_set_interpolation_blend(1);
    gl_renderer_set_interpolation(1, 144, 0, 60, 1);
    EXPECT_EQ(captures(), 1);
    gl_renderer_set_interpolation_suspended(1);
    EXPECT_EQ(captures(), 0);
    EXPECT_EQ(gl_renderer_interpolation_owns_cadence(), 0);
    gl_renderer_set_interpolation_suspended(0);
    present();
    gl_renderer_set_interpolation(1, 144, 0, 50, 0);
    EXPECT_EQ(captures(), 0);
}

TEST_F(GlInterpTest, LinearAndChangeAdaptiveBlendsOfTwoCaptures)
{
    ASSERT_TRUE(open(64, 48, 1));
    gl_renderer_flush_cpu_uploads();
    gl_renderer_set_interpolation(1, 144, 0, 60, 0);
    draw_on_gpu(0, 0, 63, 47, 0.2f, 0.4f, 0.6f, 1);
    present();
    GLuint prev = 0, curr = 0;
    interp_capture_textures(&prev, &curr);
    EXPECT_EQ(prev, curr) << "the first capture is presented alone";
    // A small change (linear), a large one (switches at half way) and one in between.
    draw_on_gpu(0, 0, 20, 47, 0.25f, 0.4f, 0.6f, 1);
    draw_on_gpu(21, 0, 41, 47, 0.2f, 0.9f, 0.6f, 1);
    draw_on_gpu(42, 0, 63, 47, 0.2f, 0.4f, 0.74f, 1);
    present();
    EXPECT_EQ(captures(), 2);
    interp_capture_textures(&prev, &curr);
    const std::vector<u8> p = texels(prev, 64, 48), c = texels(curr, 64, 48);
    std::vector<std::string> lines;
    for (int mode = 0; mode < 2; mode++) {
        ASSERT_EQ(interp_present_pair(prev, curr, 0.3f, mode), 1);
        const std::vector<u8> got = grab();
        const std::string m = std::to_string(mode);
        lines.push_back("name=blend_" + m + " mode=blend win=64x48 weight=0.3 blend=" + m
                        + " prev=" + scratch_file("prev.rgba", p.data(), p.size())
                        + " curr=" + scratch_file("curr.rgba", c.data(), c.size())
                        + " got=" + scratch_file("blend" + m + ".rgb", got.data(), got.size()));
    }
    expect_model(lines);
}

// Presents in the last 5 s of a 5.3 s run of a 60 Hz source on a 144 Hz target.
long presents_in_five_seconds()
{
    const u64 first = gl_renderer_pres_total();
    const u64 freq = gl_renderer_perf_frequency(), start = gl_renderer_perf_ticks();
    while (gl_renderer_perf_ticks() - start < freq * 53 / 10)
        gl_renderer_present_vram(0, 0, 64, 48, 0, 0); // each call blocks until its guest interval ends
    std::vector<u32> stamps;
    for (u64 n = first; n < gl_renderer_pres_total(); n++) {
        u8 e[GL_PRES_ENTRY_BYTES];
        if (gl_renderer_pres_get(n, e) != 1)
            return -1;
        if (e[8] == 4)
            stamps.push_back(u32(e[4]) | u32(e[5]) << 8 | u32(e[6]) << 16 | u32(e[7]) << 24);
    }
    if (stamps.empty())
        return 0;
    const u32 end = stamps.back();
    long in_window = 0;
    for (u32 t : stamps)
        in_window += end - t < 5000;
    return in_window;
}

// The rate is wall-clock: a machine busy with other tests can starve the software rasteriser of
// a few presents, so a short run is measured again (up to three runs); a wrong schedule misses
// in every run, and too many presents fail at once.
TEST_F(GlInterpTest, SixtyHertzOnAHundredFortyFourHertzTarget)
{
    ASSERT_TRUE(open(64, 48, 1));
    gl_renderer_set_interpolation(1, 144, 0, 60, 0);
    long in_window = 0;
    for (int run = 0; run < 3; run++) {
        in_window = presents_in_five_seconds();
        ASSERT_GT(in_window, 0) << "no blended presents recorded";
        ASSERT_LE(in_window, 725) << "presents per second: " << in_window / 5.0;
        if (in_window >= 715)
            break;
    }
    EXPECT_GE(in_window, 715) << "presents per second: " << in_window / 5.0;
}

TEST_F(GlInterpTest, FlipAwareRepeatsAreCountedNotCaptured)
{
    ASSERT_TRUE(open(64, 48, 1));
    gl_renderer_set_interpolation(1, 144, 0, 60, 0);
    gl_renderer_set_interpolation_source(1);
    const GpuBackend& gl = *gl_backend_get();
    u64 taken = 0, repeats = 0, taken2 = 0, repeats2 = 0;
    present();
    gl_renderer_interpolation_source_diag(nullptr, nullptr, &taken, &repeats);
    present(); // the same page, nothing drawn
    present();
    gl_renderer_interpolation_source_diag(nullptr, nullptr, &taken2, &repeats2);
    EXPECT_EQ(taken2, taken);
    EXPECT_EQ(repeats2, repeats + 2);
    gl.fill_rect(0, 0, 16, 16, 0x001F); // a new guest frame
    present();
    gl_renderer_interpolation_source_diag(nullptr, nullptr, &taken2, &repeats2);
    EXPECT_EQ(taken2, taken + 1);
    EXPECT_EQ(repeats2, repeats + 2);
}

} // namespace
