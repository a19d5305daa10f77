// The presenters read back from the real window (ImageMagick's import of the Xvfb window)
// against present_model.py's numpy model of the fit rule and the present program: the fit
// of 4:3 and forced 4:3 pictures with black borders, crop and short pictures, nearest
// presents exact, the movie filters, scanlines, gamma and chroma smoothing, area resolve of
// a scale-4 surface, and post anti-aliasing; the settings tables.
#include <cmath>
#include <cstring>
#include <functional>

#include "tests/render/gl/gl_present_fixture.h"

namespace {

// One window and aspect setting with the picture rectangle expected inside it; force asks for 4:3
// whatever num and den say.
struct FitCase {
    int W, H, force, num, den;
    GlFit want;
};

TEST_F(GlPresentTest, FitRuleAndSettingsTables)
{
    // The picture takes the largest size of its aspect and is centred. 1920 x 1080 at 4:3 is
    // limited by height: 1080 * 4 / 3 = 1440 wide, leaving (1920 - 1440) / 2 = 240 at the left.
    // The second row sets 16:9 but forces 4:3, so 1280 * 3 / 4 = 960 high with 32 above; unforced,
    // 16:9 gives 720 high with 152 above.
    const FitCase fits[] = {
        {1920, 1080, 0, 4, 3, {240, 0, 1440, 1080}},
        {1280, 1024, 1, 16, 9, {0, 32, 1280, 960}},
        {1280, 1024, 0, 16, 9, {0, 152, 1280, 720}},
        {1000, 500, 0, 2, 1, {0, 0, 1000, 500}},
    };
    for (const FitCase& c : fits) {
        gl_renderer_set_display_aspect(c.num, c.den);
        const GlFit f = present_fit(c.W, c.H, c.force);
        EXPECT_EQ(f.x, c.want.x);
        EXPECT_EQ(f.y, c.want.y);
        EXPECT_EQ(f.w, c.want.w);
        EXPECT_EQ(f.h, c.want.h) << c.W << "x" << c.H << " force " << c.force;
    }
    // A zero or negative part selects 4:3 and does not keep the previous aspect, which the last
    // fit case left at 2:1.
    EXPECT_EQ(gl_renderer_set_display_aspect(0, 9), 4);
    EXPECT_EQ(s_aspect_den, 3);
    EXPECT_EQ(gl_renderer_set_display_aspect(16, -9), 4);

    // Values very close to 1 snap to exactly 1 and finite ones are clamped to 0.5..3. NaN and
    // infinity both become 1, so infinity is not treated as a large value and clamped to 3.
    const struct {
        float in, want;
    } gammas[] = {{1.003f, 1.0f}, {0.997f, 1.0f}, {0.2f, 0.5f}, {NAN, 1.0f}, {INFINITY, 1.0f}, {2.2f, 2.2f},
                  {9.0f, 3.0f}};
    for (const auto& g : gammas) {
        gl_renderer_set_post_gamma(g.in);
        EXPECT_FLOAT_EQ(gl_renderer_get_post_gamma(), g.want) << g.in;
    }
    gl_renderer_set_post_gamma(1.0f);
    // Cleared after the gamma is already 1, so that a count seen below can only come from the
    // calls that follow.
    s_force_present_remaining = 0;
    // 1.001 snaps to 1.0, the value in force, and so counts as no change.
    gl_renderer_set_post_gamma(1.001f);
    EXPECT_EQ(s_force_present_remaining, 0) << "an unchanged gamma forces nothing";
    // A real change arms two forced presents and forgets the last present path, so a picture that
    // is otherwise unchanged is still drawn with the new gamma.
    gl_renderer_set_post_gamma(2.0f);
    EXPECT_EQ(s_force_present_remaining, 2);
    EXPECT_EQ(s_last_present_path, -1);

    gl_renderer_set_fmv_filter(2);
    gl_renderer_set_fmv_filter(4);
    // A negative filter is ignored as well: the 2 set first survives both bad calls.
    gl_renderer_set_fmv_filter(-1);
    EXPECT_EQ(s_fmv_filter_cfg, 2) << "filters above 3 are ignored";
    gl_renderer_set_post_aa(2);
    EXPECT_EQ(gl_renderer_post_aa(), 2);
    // Unlike the movie filter, an unknown anti-aliasing mode switches the pass off instead of
    // keeping the previous 2.
    gl_renderer_set_post_aa(3);
    EXPECT_EQ(gl_renderer_post_aa(), 0);
    float strength = 0;
    // Any nonzero switch reads back as 1, and the strength is limited to 1.
    EXPECT_EQ(gl_renderer_set_scanlines(5, 1.7f), 1);
    EXPECT_EQ(gl_renderer_get_scanlines(&strength), 1);
    EXPECT_FLOAT_EQ(strength, 1.0f);
}

// One CPU-image present and its model line.
struct CpuCase {
    const char* name;
    int W, H, iw, ih;
    // The filter numbers are 0 nearest, 1 bilinear, 2 sharp bilinear and 3 bicubic, as the case
    // names below show. A crop of 0 leaves the picture whole.
    int smooth, filter, force, crop;
    int scan;
    float gamma;
    // Switches on both the smoothing setting and the note that the picture comes from a 24-bit
    // display.
    int chroma;
};

std::vector<u8> surface_pattern(int scale);

class GlCpuPresentTest : public GlPresentTest {
protected:
    // Sets every option anew, since settings persist from case to case, then presents one
    // generated image and stores it and the grabbed window as scratch files. The returned line
    // tells the model where they are and which settings to apply; callers may append a tolerance
    // before passing the lines to expect_model.
    std::string present_case(const CpuCase& c, int seed, int soft = 0)
    {
        if (w_ != c.W || h_ != c.H)
            resize(c.W, c.H);
        gl_renderer_set_fmv_filter(c.filter);
        gl_renderer_set_scanlines(c.scan, 0.5f);
        gl_renderer_set_post_gamma(c.gamma);
        gl_renderer_set_fmv_chroma_smoothing(c.chroma);
        gl_renderer_note_present_depth24(c.chroma);
        // The same seed gives each case its own image; soft picks the other generator, which the
        // filter and gamma cases use.
        const std::vector<u32> img = soft ? soft_image(c.iw, c.ih, seed) : test_image(c.iw, c.ih, seed);
        gl_renderer_present(img.data(), c.iw, c.ih, c.smooth, c.force, c.crop);
        const std::vector<u8> got = grab();
        char line[1024];
        // The scratch_file results are temporaries that live until this call ends, so their c_str
        // pointers may be used only inside it. The image is written as four bytes per pixel.
        std::snprintf(line, sizeof line,
                      "name=%s mode=cpu got=%s win=%dx%d tex=%s size=%dx%d smooth=%d filter=%d crop=%d scan=%d "
                      "gamma=%g chroma=%d aspect=%s",
                      c.name, scratch_file(std::string(c.name) + ".got", got.data(), got.size()).c_str(), c.W, c.H,
                      scratch_file(std::string(c.name) + ".tex", img.data(), img.size() * 4).c_str(), c.iw, c.ih,
                      c.smooth, c.filter, c.crop, c.scan, double(c.gamma), c.chroma, c.force ? "4:3" : "4:3");
        return line;
    }
};

TEST_F(GlCpuPresentTest, FitCropAndShortPicturesInTheWindow)
{
    ASSERT_TRUE(open(1920, 1080, 1));
    const CpuCase cases[] = {
        {"fit_4_3", 1920, 1080, 320, 240, 0, 0, 0, 0, 0, 1.0f, 0},
        {"crop_256", 1920, 1080, 320, 240, 0, 0, 0, 256, 0, 1.0f, 0},
        {"lines_100", 1920, 1080, 320, 100, 0, 0, 0, 0, 0, 1.0f, 0},
        {"lines_192", 1920, 1080, 320, 192, 0, 0, 0, 0, 0, 1.0f, 0},
        {"forced_1280x1024", 1280, 1024, 320, 240, 0, 0, 1, 0, 0, 1.0f, 0},
    };
    std::vector<std::string> lines;
    int seed = 1;
    for (const CpuCase& c : cases) {
        // These cases neither smooth nor filter, so each window pixel must equal the model's
        // exactly.
        lines.push_back(present_case(c, seed++) + " tol=0");
        // Only fit_4_3 passes this test; the others are cropped, have fewer lines or use the
        // smaller window. Its picture covers columns 240 to 1679, so 239 and 1680 are the border
        // columns touching it.
        if (c.W == 1920 && c.crop == 0 && c.ih == 240) {
            const std::vector<u8> got = grab();
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(pixel(got, 239, 540), 0u) << "black border left of x 240";
            EXPECT_EQ(pixel(got, 1680, 540), 0u) << "black border right of the 1440-wide picture";
        }
    }
    expect_model(lines);
    EXPECT_EQ(gl_test_debug_errors(), 0);
}

TEST_F(GlCpuPresentTest, MovieFiltersScanlinesGammaAndChroma)
{
    const u64 chroma0 = gl_renderer_fmv_chroma_frames(); // a process-wide count
    ASSERT_TRUE(open(400, 300, 1));
    // The scanline cases are named after window rows per picture line: 300 / 300 = 1, 300 / 200 =
    // 1.5 and 384 / 192 = 2. All windows are 4:3, so the picture fills them without borders.
    const CpuCase cases[] = {
        {"nearest", 400, 300, 50, 200, 1, 0, 0, 0, 0, 1.0f, 0},
        {"bilinear", 400, 300, 50, 200, 1, 1, 0, 0, 0, 1.0f, 0},
        {"sharp_bilinear", 400, 300, 50, 200, 1, 2, 0, 0, 0, 1.0f, 0},
        {"bicubic", 400, 300, 50, 200, 1, 3, 0, 0, 0, 1.0f, 0},
        {"scan_1x", 400, 300, 100, 300, 0, 0, 0, 0, 1, 1.0f, 0},
        {"scan_1_5x", 400, 300, 100, 200, 0, 0, 0, 0, 1, 1.0f, 0},
        {"scan_2x", 512, 384, 100, 192, 0, 0, 0, 0, 1, 1.0f, 0},
        {"gamma_0_5", 400, 300, 50, 200, 0, 0, 0, 0, 0, 0.5f, 0},
        {"gamma_2_2", 400, 300, 50, 200, 0, 0, 0, 0, 0, 2.2f, 0},
        {"chroma", 400, 300, 50, 200, 0, 0, 0, 0, 0, 1.0f, 1},
    };
    std::vector<std::string> lines;
    int seed = 7;
    for (const CpuCase& c : cases)
        lines.push_back(present_case(c, seed++, 1) + (std::strcmp(c.name, "nearest") == 0 ? " tol=0" : ""));
    expect_model(lines);
    // Exactly one of the ten cases turns chroma smoothing on, so the count must rise by one.
    EXPECT_EQ(gl_renderer_fmv_chroma_frames() - chroma0, 1u);
}

// The programs built for one sampling, chroma and finish setting draw what the general program
// draws, byte for byte: every CPU-image filter with and without gamma, scanlines and chroma
// smoothing, and area resolves of one to eight taps per axis (some one tap apart, smaller
// first, so that a program with too few taps shows).
TEST_F(GlCpuPresentTest, SpecialisedProgramsDrawWhatTheGeneralOneDraws)
{
    ASSERT_TRUE(open(400, 300, 4));
    const CpuCase cases[] = {
        {"nearest", 400, 300, 50, 200, 1, 0, 0, 0, 0, 1.0f, 0},
        {"bilinear_gamma", 400, 300, 50, 200, 1, 1, 0, 0, 0, 2.2f, 0},
        {"sharp_scan", 400, 300, 100, 150, 1, 2, 0, 0, 1, 1.0f, 0},
        {"bicubic", 400, 300, 50, 200, 1, 3, 0, 0, 0, 1.0f, 0},
        {"bicubic_chroma", 400, 300, 50, 200, 1, 3, 0, 0, 0, 1.0f, 1},
        {"chroma_gamma_scan", 400, 300, 100, 150, 0, 0, 0, 0, 1, 0.5f, 1},
    };
    // Runs the same present with the specialised program, then with the general one, and compares
    // the two windows. The callback must really draw each time, or the second grab would show the
    // first program's pixels again.
    const auto both = [&](const char* name, const std::function<void()>& present) {
        std::vector<u8> got[2];
        for (int general = 0; general < 2; general++) {
            g_gl_test_present_general = general;
            present();
            got[general] = grab();
        }
        g_gl_test_present_general = 0;
        // Two failed grabs would both be empty and compare equal.
        ASSERT_FALSE(got[0].empty());
        EXPECT_TRUE(got[0] == got[1]) << name;
    };
    for (const CpuCase& c : cases) {
        gl_renderer_set_fmv_filter(c.filter);
        gl_renderer_set_scanlines(c.scan, 0.5f);
        gl_renderer_set_post_gamma(c.gamma);
        gl_renderer_set_fmv_chroma_smoothing(c.chroma);
        gl_renderer_note_present_depth24(c.chroma);
        const std::vector<u32> img = soft_image(c.iw, c.ih, 5);
        both(c.name, [&] { gl_renderer_present(img.data(), c.iw, c.ih, c.smooth, 0, 0); });
    }
    // The last CPU case leaves scanlines, gamma and chroma on; they are cleared so that the area
    // cases vary only in size and gamma.
    gl_renderer_set_scanlines(0, 0.5f);
    gl_renderer_set_post_gamma(1.0f);
    gl_renderer_set_fmv_chroma_smoothing(0);
    // The returned bytes are not needed here, because the two programs are compared with each
    // other and not with the model.
    surface_pattern(4);
    // At scale 4 the first area is 320 * 4 = 1280 texels across 800 pixels, 1.6 per pixel, while
    // the last is 4096 across 64, or 64 per pixel.
    const struct {
        int x, y, w, h, W, H;
    } areas[] = {{0, 0, 320, 240, 800, 600}, {0, 0, 1024, 140, 400, 300},
                 {0, 0, 960, 140, 400, 300}, {0, 0, 960, 240, 400, 300}, {0, 0, 1024, 240, 400, 300},
                 {0, 0, 320, 240, 600, 450}, {0, 0, 1024, 512, 400, 300}, {0, 0, 1024, 512, 160, 120},
                 {0, 0, 640, 480, 400, 300}, {0, 0, 1024, 512, 64, 48}};
    for (const auto& a : areas) {
        resize(a.W, a.H);
        for (const float gamma : {1.0f, 2.2f}) {
            gl_renderer_set_post_gamma(gamma);
            both("area", [&] {
                // The area is the same in both runs, and an unchanged surface present may be
                // skipped.
                gl_renderer_invalidate_present();
                gl_renderer_present_vram(a.x, a.y, a.w, a.h, 0, 0);
            });
        }
    }
    EXPECT_EQ(gl_test_debug_errors(), 0);
}

// A pattern over the whole scaled surface, uploaded straight into it (VRAM row 0 first).
std::vector<u8> surface_pattern(int scale)
{
    const int W = 1024 * scale, H = 512 * scale;
    std::vector<u8> px(size_t(W) * H * 4);
    gl_renderer_flush_cpu_uploads(); // the queued start-up upload must not cover the pattern
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            u8* p = &px[(size_t(y) * W + x) * 4];
            // The channels wrap modulo 256 and step differently in x and y, so that a shifted,
            // swapped or badly scaled read shows up. Red, for example, goes 0, 37, 74 along row 0
            // and is 259 - 256 = 3 at x 7.
            p[0] = u8(x * 37 + y * 11);
            p[1] = u8((x ^ y) * 5);
            p[2] = u8((x / 3 + y / 5) * 23);
            p[3] = 255;
        }
    glBindTexture(GL_TEXTURE_2D, s_hr_tex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // The same bytes serve as the model's source texture, so it need not be read back from the
    // GPU.
    return px;
}

TEST_F(GlPresentTest, ScaledSurfaceNearestAndAreaResolve)
{
    // Scale 4 showing 1024 columns in 1000 pixels: 4.096 surface texels per pixel on both axes
    // (aspect 2:1), so three taps per axis.
    ASSERT_TRUE(open(1000, 500, 4));
    gl_renderer_set_display_aspect(2, 1);
    std::vector<u8> surface = surface_pattern(4);
    gl_renderer_present_vram(0, 0, 1024, 512, 0, 0);
    std::vector<u8> got = grab();
    std::vector<std::string> lines;
    lines.push_back("name=area_resolve mode=quad src=0,0,1024,512 scale=4 aspect=2:1 win=1000x500 got="
                    + scratch_file("area.got", got.data(), got.size()) + " tex="
                    + scratch_file("area.tex", surface.data(), surface.size()) + " size=4096x2048");
    // The scale is given when the renderer is opened, so the second half needs a fresh one. The
    // aspect is set back by hand to suit the 4:3 window.
    gl_renderer_shutdown();
    gl_renderer_set_display_aspect(4, 3);
    ASSERT_TRUE(open(256, 192, 1));
    surface = surface_pattern(1);
    // 64 x 48 fills 256 x 192 at exactly four pixels per texel, which is why this line demands
    // tol=0.
    gl_renderer_present_vram(100, 50, 64, 48, 0, 0);
    got = grab();
    lines.push_back("name=nearest_1x mode=quad src=100,50,64,48 scale=1 win=256x192 tol=0 got="
                    + scratch_file("near.got", got.data(), got.size()) + " tex="
                    + scratch_file("near.tex", surface.data(), surface.size()) + " size=1024x512");
    expect_model(lines);
}

TEST_F(GlPresentTest, PostAntiAliasingSmoothsEdgesOnlyOnSurfacePresents)
{
    ASSERT_TRUE(open(128, 96, 1));
    // A hard diagonal edge between two areas of small variations (below the pass's
    // threshold, so they stay as they are), shown 4x nearest. The variations keep the edge
    // search away from exact ties, where a rounding decides which way a comparison goes.
    std::vector<u8> px(32 * 24 * 4);
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 32; x++) {
            // The bright side takes 205, 210 or 215 and the dark side 20 to 29 in steps of 3. The
            // edge moves right as y grows: row 0 is bright from x 4, and from row 21 on the whole
            // row is dark.
            const u8 v = x * 3 > y * 4 + 10 ? u8(205 + (x * 5 + y) % 3 * 5) : u8(20 + (x * 7 + y * 3) % 4 * 3);
            u8* p = &px[size_t(y * 32 + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    gl_renderer_flush_cpu_uploads();
    glBindTexture(GL_TEXTURE_2D, s_hr_tex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 32, 24, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    gl_renderer_present_vram(0, 0, 32, 24, 0, 0);
    // Grabbed without the pass; the model smooths this picture itself and compares the result with
    // the later grab.
    const std::vector<u8> before = grab();
    gl_renderer_set_post_aa(1);
    const u64 passes = gl_renderer_post_aa_passes();
    // Only the setting has changed, not the surface, so the present is invalidated to make sure it
    // is drawn again.
    gl_renderer_invalidate_present();
    gl_renderer_present_vram(0, 0, 32, 24, 0, 0);
    EXPECT_EQ(gl_renderer_post_aa_passes(), passes + 1);
    const std::vector<u8> after = grab();
    expect_model({"name=post_aa mode=paa win=128x96 rect=0,0,128,96 tol=3 before="
                  + scratch_file("paa_before.rgb", before.data(), before.size())
                  + " got=" + scratch_file("paa_after.rgb", after.data(), after.size())});
    // Guards against a pass that is counted but alters nothing, which the tolerance of 3 alone is
    // not meant to rule out.
    long changed = 0;
    for (size_t i = 0; i < before.size(); i++)
        changed += before[i] != after[i];
    EXPECT_GT(changed, 0) << "the edge was smoothed";

    // Anti-aliasing is still on here, so the unchanged count shows that these two kinds of present
    // bypass it.
    const std::vector<u32> img = test_image(16, 12, 3);
    gl_renderer_present(img.data(), 16, 12, 0, 0, 0);
    gl_renderer_present_blank();
    EXPECT_EQ(gl_renderer_post_aa_passes(), passes + 1) << "CPU images and black frames get no pass";
}

} // namespace
