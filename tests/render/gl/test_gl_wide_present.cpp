// The native-wide presenter on llvmpipe, read back from the real window: a base without a
// surface presents nothing and answers 0; a wide frame shows its surface fitted to the
// presentation aspect (against present_model.py's model of the present program over the
// surface's own dump); an unchanged picture is skipped while a change in any column of the
// shown rows, other rows, a VRAM present between or an invalidation is not; the rows shown
// are the ones a resolution step keeps; through the render thread the present travels as a
// record and shows the same window as direct, or, when its overlays cannot be recorded, borrows
// and presents directly.
#include "render/gl/gl_dynres.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/render_thread.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/render/gl/gl_present_fixture.h"

namespace {

constexpr int k_wide = 426, k_margin = 53;

class GlWidePresentTest : public GlPresentTest {
protected:
    void TearDown() override
    {
        gl_renderer_render_thread_stop();
        gl_renderer_set_dynamic_resolution(0);
        gr_set_backend(0);
        GlPresentTest::TearDown();
    }
    // A fresh GPU core and a W x H window at the scale, 16:9, through the render thread when
    // threaded.
    void begin(int W, int H, int scale, bool threaded)
    {
        gr_set_backend(1);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        ASSERT_TRUE(open(W, H, scale));
        gl_renderer_set_display_aspect(16, 9);
        if (threaded) {
            ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
        }
    }
    void finish(void)
    {
        gl_renderer_render_thread_stop();
        gl_renderer_shutdown();
    }
    // The surface of base 0 as RGBA bytes, rows from VRAM row 0.
    std::vector<u8> surface_rgba(void)
    {
        const size_t w = size_t(s_out_scale) * k_wide, h = size_t(s_out_scale) * 512;
        std::vector<u32> px(w * h);
        u32 ow = 0, oh = 0;
        EXPECT_EQ(gl_backend_get()->wide_dump_full(px.data(), 0, &ow, &oh, 0), int(px.size()));
        std::vector<u8> rgba(px.size() * 4);
        for (size_t i = 0; i < px.size(); i++) {
            rgba[i * 4] = u8(px[i] >> 16);
            rgba[i * 4 + 1] = u8(px[i] >> 8);
            rgba[i * 4 + 2] = u8(px[i]);
            rgba[i * 4 + 3] = 255;
        }
        return rgba;
    }
};

// A wide frame of base 0 with something different in the centre, both margins and a row
// pattern, so that a shifted, flipped or cut picture shows.
void draw_wide_scene(const GpuBackend& b)
{
    b.set_draw_area(0, 0, 1023, 511);
    b.set_draw_offset(0, 0);
    b.set_semi_transparency(0, 0);
    b.set_mask_bits(0, 0);
    b.wide_configure(k_wide, k_margin);
    b.wide_set_view(0, 0, 0, 0);
    b.wide_set_target(0);
    b.fill_rect(0, 0, 320, 512, 0x0C63);
    b.wide_clear(0, 0, 512, 0x0C63);
    b.wide_clear_margins(0, 0, 240, 0x1084, 3);
    b.draw_flat_rect(-40, 10, 90, 30, 0x03E0);  // from the left margin into the centre
    b.draw_flat_rect(290, 150, 70, 40, 0x7FFF); // into the right margin
    b.draw_flat_triangle(100, 20, 220, 60, 130, 200, 0x001F);
    for (int y = 0; y < 240; y += 16)
        b.draw_flat_rect(-53, y, 426, 2, u16(0x7C00 | y));
}

TEST_F(GlWidePresentTest, ABaseWithoutASurfaceAnswersZeroAndDrawsNothing)
{
    begin(320, 180, 1, false);
    const GpuBackend& b = *gl_backend_get();
    EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 0) << "no wide width";
    draw_wide_scene(b);
    ASSERT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
    const std::vector<u8> before = grab();
    const u64 seq = gl_renderer_pres_total(), swaps = s_probe_swap;
    EXPECT_EQ(gl_renderer_present_wide_fbo(320, 0, 240, 0), 0);
    b.wide_configure(0, 0);
    EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 0) << "the width gone, the surfaces with it";
    EXPECT_EQ(gl_renderer_pres_total(), seq);
    EXPECT_EQ(s_probe_swap, swaps);
    EXPECT_EQ(grab(), before);
}

TEST_F(GlWidePresentTest, TheWideSurfaceIsShownFittedToTheAspect)
{
    // 16:9 in 700 x 400: a 700 x 393 picture 3 rows down, black above and below; at scale 2
    // the 852 x 480 surface rows shrink less than area resolve takes over.
    begin(700, 400, 2, false);
    draw_wide_scene(*gl_backend_get());
    ASSERT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
    const std::vector<u8> got = grab();
    const std::vector<u8> surface = surface_rgba();
    expect_model({"name=wide_fit mode=quad src=0,0,426,240 scale=2 extent=426x512 aspect=16:9 win=700x400 tol=0 got="
                  + scratch_file("wide.got", got.data(), got.size()) + " tex="
                  + scratch_file("wide.tex", surface.data(), surface.size()) + " size=852x1024"});
    u8 entry[GL_PRES_ENTRY_BYTES];
    ASSERT_EQ(gl_renderer_pres_get(gl_renderer_pres_total() - 1, entry), 1);
    EXPECT_EQ(entry[8], 1) << "a native-wide ring entry";
    EXPECT_EQ(entry[18] | entry[19] << 8, k_wide) << "its source width is the wide width";
}

TEST_F(GlWidePresentTest, AnUnchangedPictureIsSkipped)
{
    begin(320, 180, 1, false);
    const GpuBackend& b = *gl_backend_get();
    draw_wide_scene(b);
    b.wide_disable_target();
    ASSERT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
    const struct {
        const char* what;
        void (*change)(const GpuBackend& b);
        int y, h;
        bool skipped;
    } steps[] = {
        {"the same picture", nullptr, 0, 240, true},
        {"a column the 4:3 rectangle does not hold, in a shown row", [](const GpuBackend& g) {
             g.draw_flat_rect(900, 100, 8, 4, 0x7FFF);
         }, 0, 240, false},
        {"the same again", nullptr, 0, 240, true},
        {"a change below the shown rows", [](const GpuBackend& g) { g.draw_flat_rect(0, 300, 8, 4, 0x7FFF); }, 0,
         240, true},
        {"other rows", nullptr, 8, 240, false},
        {"another height", nullptr, 8, 224, false},
        {"a VRAM present between", [](const GpuBackend&) { gl_renderer_present_vram(0, 8, 320, 224, 0, 0); }, 8,
         224, false},
        {"an invalidation", [](const GpuBackend&) { gl_renderer_invalidate_present(); }, 8, 224, false},
        {"the next of the forced presents", nullptr, 8, 224, false},
    };
    for (const auto& s : steps) {
        if (s.change)
            s.change(b);
        u64 skips = 0, swaps = 0;
        gl_renderer_present_probe_reset();
        EXPECT_EQ(gl_renderer_present_wide_fbo(0, s.y, s.h, 0), 1) << s.what;
        gl_renderer_present_probe_take(&skips, &swaps, nullptr, nullptr);
        EXPECT_EQ(skips, s.skipped ? 1u : 0u) << s.what;
        EXPECT_EQ(swaps, s.skipped ? 0u : 1u) << s.what;
    }
}

TEST_F(GlWidePresentTest, TheRowsShownAreTheOnesAResolutionStepKeeps)
{
    gl_renderer_set_dynamic_resolution(1);
    begin(320, 180, 2, false);
    ASSERT_EQ(gl_renderer_dynamic_resolution_ceiling(), 2);
    draw_wide_scene(*gl_backend_get());
    ASSERT_EQ(gl_renderer_present_wide_fbo(0, 16, 224, 0), 1);
    ASSERT_EQ(gl_renderer_present_wide_fbo(0, 8, 200, 0), 1); // the rows of both: [8, 240)
    const std::vector<u8> before = surface_rgba();
    ASSERT_EQ(gl_renderer_step_internal_scale_now(1), 1);
    const std::vector<u8> after = surface_rgba();
    // Column 10 lies in the left margin, which only the step carries over (the centre comes
    // from the scaled surface); the stripes of rows 0, 16 and 224 are drawn across it.
    auto at = [](const std::vector<u8>& px, int scale, int x, int y) {
        const u8* p = &px[(size_t(y) * scale * k_wide * scale + size_t(x) * scale) * 4];
        return u32(p[0]) << 16 | u32(p[1]) << 8 | p[2];
    };
    ASSERT_NE(at(before, 2, 10, 0), 0u);
    EXPECT_EQ(at(after, 1, 10, 0), 0u) << "a row never shown is not carried";
    for (int y : {8, 16, 224, 239})
        EXPECT_EQ(at(after, 1, 10, y), at(before, 2, 10, y)) << "shown row " << y;
}

TEST_F(GlWidePresentTest, ThroughTheRenderThreadTheSameWindowAsDirect)
{
    std::vector<u8> direct;
    for (bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "render thread" : "direct");
        begin(480, 270, 1, threaded);
        draw_wide_scene(*gl_backend_get());
        const u64 recorded = s_rth_presents;
        EXPECT_EQ(gl_renderer_present_wide_fbo(640, 0, 240, 0), 0) << "no surface predicted for the base";
        EXPECT_EQ(s_rth_presents, recorded);
        EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
        EXPECT_EQ(s_rth_presents, recorded + (threaded ? 1 : 0));
        gl_renderer_render_thread_frame_boundary();
        rt_drain();
        gl_renderer_sync_cpu(); // borrows: the recorded present has run and swapped
        const std::vector<u8> window = grab();
        ASSERT_FALSE(window.empty());
        if (direct.empty())
            direct = window;
        EXPECT_TRUE(window == direct) << "the recorded present shows another picture";
        if (threaded) {
            // An overlay larger than half the ring cannot be recorded: the present borrows and
            // draws directly.
            g_gl_test_overlays = &k_gl_huge_osd;
            const u64 seq = gl_renderer_pres_total();
            gl_renderer_render_thread_frame_boundary(); // hands the borrowed context back
            EXPECT_EQ(gl_renderer_present_wide_fbo(0, 8, 224, 0), 1); // other rows: not skipped
            EXPECT_EQ(gl_newest_acquire(), "present_oversize");
            EXPECT_EQ(s_rth_presents, recorded + 1);
            EXPECT_EQ(gl_renderer_pres_total(), seq + 1) << "presented directly";
        }
        finish();
    }
}

} // namespace
