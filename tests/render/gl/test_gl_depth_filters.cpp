// Precise depth and texture filtering through the GL_BACKEND slots: which triangles are
// depth-tested and when the depth buffer is cleared, two interpenetrating opaque triangles
// keeping the nearer pixel as depth_model.py computes from the depth formula, seam expansion
// (nothing at output scale 1, a sharp corner moving twice the width), the triangle log's
// control file; the bilinear and stable filters against filter_model.py's numpy model, a 2D
// sprite in stable mode sampling nearest, and the LOD and blending settings' ranges.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include "tests/render/gl/gl_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

const GpuBackend& gl(void) { return *gl_backend_get(); }

struct DepthStats {
    u64 tris = 0, clears = 0, seams = 0, reasons[5] = {0, 0, 0, 0, 0};
    static DepthStats now(void)
    {
        DepthStats s;
        gl_renderer_pgxp_render_stats(&s.tris, &s.clears, &s.seams);
        gl_renderer_pgxp_depth_clear_reasons(s.reasons);
        return s;
    }
};

class GlDepthTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        ASSERT_TRUE(start_drawing(1));
        gl_renderer_set_pgxp_depth(1);
        gl_renderer_set_pgxp_depth_threshold(4096);
    }
    void TearDown() override
    {
        gl_renderer_set_pgxp_depth(0);
        gl_renderer_set_pgxp_seam(0);
        gl_renderer_set_pgxp_depth_threshold(4096);
        glb_set_texture_filter(0);
        GlTest::TearDown();
    }
    // A flat triangle with sub-pixel vertices at the integer ones and the given depths.
    static void depth_tri(const int* xy, float z0, float z1, float z2, u16 colour)
    {
        gl().set_precise_triangle(1, xy[0] << 16, xy[1] << 16, xy[2] << 16, xy[3] << 16, xy[4] << 16, xy[5] << 16);
        gl().set_depth_triangle(1, z0, z1, z2);
        gl().draw_flat_triangle(xy[0], xy[1], xy[2], xy[3], xy[4], xy[5], colour);
    }
};

const int k_tri[6] = {10, 10, 60, 10, 10, 60};

TEST_F(GlDepthTest, WhichTrianglesAreTestedAndWhenTheBufferClears)
{
    DepthStats a = DepthStats::now();
    gl().set_semi_transparency(1, 1);
    depth_tri(k_tri, 2000, 2000, 2000, 0x1F);
    gl().set_semi_transparency(0, 0);
    EXPECT_EQ(DepthStats::now().tris, a.tris) << "semi-transparent: never depth-tested";
    depth_tri(k_tri, 1000, 3000, 3000, 0x1F);
    EXPECT_EQ(DepthStats::now().tris, a.tris) << "nearest vertex below the near limit";
    gl().draw_flat_triangle(10, 10, 60, 10, 10, 60, 0x1F);
    EXPECT_EQ(DepthStats::now().tris, a.tris) << "a 2D triangle";

    depth_tri(k_tri, 2000, 2000, 2000, 0x1F);
    DepthStats b = DepthStats::now();
    EXPECT_EQ(b.tris, a.tris + 1);
    gl_renderer_set_pgxp_depth_threshold(100);
    depth_tri(k_tri, 2099, 2099, 2099, 0x1F);
    EXPECT_EQ(DepthStats::now().clears, b.clears) << "a rise below the threshold";
    depth_tri(k_tri, 2199, 2199, 2199, 0x1F);
    DepthStats c = DepthStats::now();
    EXPECT_EQ(c.clears, b.clears + 1) << "a rise of exactly the threshold";
    EXPECT_EQ(c.reasons[3], b.reasons[3] + 1);

    gl().set_draw_area(0, 0, 1023, 511); // the same area
    depth_tri(k_tri, 2199, 2199, 2199, 0x1F);
    EXPECT_EQ(DepthStats::now().clears, c.clears);
    gl().set_draw_area(0, 0, 511, 511);
    depth_tri(k_tri, 2199, 2199, 2199, 0x1F);
    DepthStats d = DepthStats::now();
    EXPECT_EQ(d.clears, c.clears + 1);
    EXPECT_EQ(d.reasons[1], c.reasons[1] + 1);
    gl().fill_rect(600, 0, 16, 16, 0);
    depth_tri(k_tri, 2199, 2199, 2199, 0x1F);
    EXPECT_EQ(DepthStats::now().reasons[2], d.reasons[2] + 1) << "a fill clears";
    gl().set_draw_area(0, 0, 1023, 511);
    EXPECT_EQ(gl_renderer_pgxp_render_wanted(), 1);
}

// Two opaque triangles through each other: every sampled pixel shows the one the depth
// formula puts nearer (the second one wins ties within the tolerance).
TEST_F(GlDepthTest, InterpenetratingTrianglesKeepTheNearerPixel)
{
    gl().fill_rect(0, 0, 256, 256, 0);
    const int a[6] = {20, 20, 200, 30, 30, 200}, b[6] = {200, 20, 20, 40, 190, 190};
    const float za[3] = {1500, 9000, 9000}, zb[3] = {9000, 1500, 6000};
    depth_tri(a, za[0], za[1], za[2], 0x001F);
    depth_tri(b, zb[0], zb[1], zb[2], 0x03E0);
    gl_renderer_sync_cpu();
    std::ostringstream args;
    for (int k = 0; k < 6; k++)
        args << a[k] << " ";
    for (float z : za)
        args << z << " ";
    for (int k = 0; k < 6; k++)
        args << b[k] << " ";
    for (float z : zb)
        args << z << " ";
    const std::string list = testing::TempDir() + "/depth_pixels.txt";
    const ProcessRun r = run_process({"python3", CORVANE_SOURCE_DIR "/tests/render/gl/depth_model.py", list, args.str()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    int x, y, winner, checked = 0, wrong = 0;
    while (in >> x >> y >> winner) {
        const u16 want = winner == 1 ? 0x001F : 0x03E0;
        checked++;
        if (vram_[y * 1024 + x] != want && wrong++ < 5)
            ADD_FAILURE() << "(" << x << ", " << y << "): got " << std::hex << vram_[y * 1024 + x];
    }
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(wrong, 0);
}

TEST_F(GlDepthTest, SeamExpansion)
{
    gl_renderer_set_pgxp_seam(1);
    const u64 before = DepthStats::now().seams;
    depth_tri(k_tri, 2000, 2000, 2000, 0x1F);
    EXPECT_EQ(DepthStats::now().seams, before) << "output scale 1: no seam";
    // A corner of about 11 degrees moves exactly twice the width along its bisector.
    const float xs[3] = {0, 100, 100}, ys[3] = {0, 0, 20};
    float w[9], nx[3], ny[3];
    ASSERT_EQ(seam_expand(xs, ys, 0.5f, w, nx, ny), 1);
    EXPECT_NEAR(std::hypot(nx[0] - xs[0], ny[0] - ys[0]), 1.0f, 1e-4f);
    EXPECT_EQ(seam_expand(xs, ys, 0.0f, w, nx, ny), 0);
    const float flat_x[3] = {0, 50, 100}, flat_y[3] = {0, 0, 0};
    EXPECT_EQ(seam_expand(flat_x, flat_y, 0.5f, w, nx, ny), 0) << "degenerate triangles are never expanded";
}

TEST_F(GlDepthTest, TriangleLogNeedsItsControlFile)
{
    const std::string log = testing::TempDir() + "/tri.log";
    set_switch("PSX_PGXP_TRI_LOG", log.c_str());
    gl_depth_reset_tunables_for_tests();
    depth_tri(k_tri, 2000, 2000, 2000, 0x1F);
    EXPECT_FALSE(std::filesystem::exists(log));
    write_file(log + ".on", "");
    depth_tri(k_tri, 2000, 2000, 2000, 0x1F);
    EXPECT_TRUE(std::filesystem::exists(log));
    std::remove((log + ".on").c_str());
    depth_tri(k_tri, 2000, 2000, 2000, 0x1F);
    set_switch("PSX_PGXP_TRI_LOG", nullptr);
    gl_depth_reset_tunables_for_tests();
    const std::string text = read_file_text(log);
    EXPECT_EQ(text.substr(0, 2), "G ");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// ---- Filters -------------------------------------------------------------------------------

class GlFilterTest : public GlDepthTest {};

// A 4 x 4 15-bit texture with one transparent and two STP texels, drawn magnified 8x.
void texture(void)
{
    static const u16 k_tex[16] = {0x001F, 0x03E0, 0x7C00, 0x7FFF, 0x0421, 0x0000, 0x2D6B, 0x8210,
                                  0x1234, 0x4321, 0x7BDE, 0x0C63, 0x8C63, 0x6318, 0x18C6, 0x3DEF};
    gl().vram_transfer_in(448, 0, 4, 4, k_tex);
}

// The quad (x 100..131, y 100..131) from texels (0, 0)..(4, 4), as two triangles, 3D when
// `precise` (sub-pixel vertices at the integer ones).
void magnified_quad(bool precise)
{
    const int xs[4] = {100, 132, 100, 132}, ys[4] = {100, 100, 132, 132}, us[4] = {0, 4, 0, 4}, vs[4] = {0, 0, 4, 4};
    const int tris[2][3] = {{0, 1, 2}, {1, 2, 3}};
    gl().set_color_modulation(128, 128, 128, 1);
    for (const auto& t : tris) {
        if (precise)
            gl().set_precise_triangle(1, xs[t[0]] << 16, ys[t[0]] << 16, xs[t[1]] << 16, ys[t[1]] << 16, xs[t[2]] << 16,
                                      ys[t[2]] << 16);
        gl().draw_textured_triangle(xs[t[0]], ys[t[0]], us[t[0]], vs[t[0]], xs[t[1]], ys[t[1]], us[t[1]], vs[t[1]],
                                    xs[t[2]], ys[t[2]], us[t[2]], vs[t[2]], 0, 0, 7 | 2 << 7);
    }
    flush_flat_batch_impl();
    flush_tex_batch_impl();
}

TEST_F(GlFilterTest, BilinearAndStableAgreeWithTheModel)
{
    texture();
    for (int mode : {1, 2}) {
        gl().fill_rect(96, 96, 48, 48, 0x0842);
        glb_set_texture_filter(unsigned(mode));
        magnified_quad(true);
        std::vector<u32> argb(32 * 32);
        ASSERT_EQ(gl_read_display_argb(100, 100, 32, 32, argb.data(), 32 * 4, 32 * 32, nullptr, nullptr), 32 * 32);
        const std::string got = testing::TempDir() + "/filter_got.bin";
        write_file(got, argb.data(), argb.size() * 4);
        const ProcessRun r = run_process({CORVANE_NUMPY_PYTHON, CORVANE_SOURCE_DIR "/tests/render/gl/filter_model.py",
                                          std::to_string(mode), std::to_string(s_shift_hr), got});
        EXPECT_EQ(r.status, 0) << "mode " << mode << ": " << r.out << r.err;
    }
}

TEST_F(GlFilterTest, StableModeSamplesNearestForTwoDimensionalSprites)
{
    texture();
    glb_set_texture_filter(0);
    gl().fill_rect(96, 96, 48, 48, 0x0842);
    magnified_quad(false);
    gl_renderer_sync_cpu();
    std::vector<u16> nearest(vram_ + 100 * 1024, vram_ + 132 * 1024);
    glb_set_texture_filter(2);
    gl().fill_rect(96, 96, 48, 48, 0x0842);
    magnified_quad(false);
    gl_renderer_sync_cpu();
    EXPECT_TRUE(std::equal(nearest.begin(), nearest.end(), vram_ + 100 * 1024));
    // The transparent texel (1, 1) stays transparent: the fill shows through its footprint.
    EXPECT_EQ(vram_[(100 + 8 + 4) * 1024 + 100 + 8 + 4], 0x0842);
}

TEST_F(GlFilterTest, SamplingSettingsKeepTheirRanges)
{
    gl_renderer_set_texture_lod(1, 0);
    EXPECT_EQ(gl_renderer_anisotropy(), 1);
    gl_renderer_set_texture_lod(1, 64);
    EXPECT_EQ(gl_renderer_anisotropy(), 16);
    EXPECT_EQ(gl_renderer_texture_lod(), 1);
    gl_renderer_set_texture_lod(0, 1);
    // Queued primitives keep the blending of their time: the setter draws them first.
    gl().draw_flat_rect(0, 300, 8, 8, 0x7FFF);
    gl_renderer_set_accurate_blending(0);
    EXPECT_EQ(fb_pending(), 0);
    EXPECT_EQ(gl_renderer_accurate_blending(), 0);
    gl().fill_rect(0, 300, 8, 8, 0x7FFF);
    gl_renderer_sync_cpu();
    EXPECT_EQ(vram_[300 * 1024], 0x7FFF) << "a white fill packs back exactly in the plain basis";
    gl_renderer_set_accurate_blending(1);
    gl().fill_rect(0, 300, 8, 8, 0x7FFF);
    gl_renderer_sync_cpu();
    EXPECT_EQ(vram_[300 * 1024], 0x7FFF);
}

} // namespace
