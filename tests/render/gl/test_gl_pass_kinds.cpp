// The OpenGL side's begin checks and availability: the rectangle range, a second begin, the
// forced refusal and each kind's codes as the renderer's modes change.
#include <gtest/gtest.h>

#include "render/gl/gl_pass_internal.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_wide.h"
#include "tests/render/gl/gl_fixture.h"

namespace {

// Fixture that reads the backend's pass state as short strings, so a test row can compare all four
// kinds, or a begin's refusal, in one expectation. The tests change renderer-wide modes and a
// switch, which its teardown puts back.
class GlPassKinds : public GlTest {
protected:
    // Blending, its source mode and the refusal switch are reset while the renderer is still up,
    // before the base teardown, so that no later test starts with them.
    void TearDown() override
    {
        gl_renderer_set_interpolation(0, 60.0, 0.0, 60.0, 0);
        gl_renderer_set_interpolation_source(0);
        set_switch("PSX_RENDER_PASS_REFUSE", nullptr);
        GlTest::TearDown();
    }
    // Joins four codes, one digit per kind, so "6020" reads as pass 6, stereo 0, local view 2,
    // local pair 0. The position identifies the kind only while every code is a single digit.
    static std::string codes(void)
    {
        return std::to_string(gl_renderer_pass_unavailable()) + std::to_string(gl_renderer_stereo_unavailable()) +
               std::to_string(gl_renderer_local_view_unavailable()) +
               std::to_string(gl_renderer_local_pair_unavailable());
    }
    // A null reason becomes the empty string, which is what a successful begin is compared with.
    static std::string reason(void)
    {
        RenderPassBeginDiag d;
        gl_renderer_pass_begin_diag(&d);
        return d.reason ? d.reason : "";
    }
    static void flip_aware_blending(void)
    {
        gl_renderer_set_interpolation(1, 240.0, 240.0, 60.0, 0);
        gl_renderer_set_interpolation_source(1);
    }
};

} // namespace

TEST_F(GlPassKinds, RectanglesReachTheVramEdgeAndASecondBeginIsRefused)
{
    ASSERT_TRUE(start_drawing(2));
    // The far edges are inclusive: 960 + 64 = 1024 and 480 + 32 = 512 are accepted, while starting
    // one pixel further on either axis is refused. Empty sizes and negative origins are refused
    // too.
    struct Case {
        int x, y, w, h, begun;
    } cases[] = {
        {960, 480, 64, 32, 1}, {961, 480, 64, 32, 0}, {960, 481, 64, 32, 0}, {0, 0, 1024, 512, 1},
        {0, 0, 0, 8, 0},       {0, 0, 8, 0, 0},       {-1, 0, 8, 8, 0},      {0, -1, 8, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        EXPECT_EQ(gl_renderer_stereo_begin(c.x, c.y, c.w, c.h, 0), c.begun);
        EXPECT_EQ(reason(), c.begun ? "" : "rect_range");
        EXPECT_EQ(gl_renderer_pass_active(), c.begun);
        // Each accepted pass is closed before the next row; left open, it would make that row fail
        // as "gl_active" and hide the range check.
        if (c.begun)
            EXPECT_EQ(gl_renderer_stereo_end(0, 0), 1);
    }
    ASSERT_EQ(gl_renderer_local_pair_begin(16, 32, 48, 64, 0), 1);
    // This rectangle is valid in itself, so the refusal can only come from the pair that is
    // already open.
    EXPECT_EQ(gl_renderer_stereo_begin(100, 100, 8, 8, 0), 0);
    EXPECT_EQ(reason(), "gl_active");
    RenderPassBeginDiag d;
    gl_renderer_pass_begin_diag(&d);
    EXPECT_EQ(d.active, 1);
    int rect[4] = {};
    ASSERT_EQ(gl_renderer_pass_open_rect(rect), 1) << "the open pass stays";
    // Two coordinates packed in one number: 16 * 1000 + 32 = 16032 for the origin, 48 * 1000 + 64
    // = 48064 for the size.
    EXPECT_EQ(rect[0] * 1000 + rect[1], 16032);
    EXPECT_EQ(rect[2] * 1000 + rect[3], 48064);
    // The stereo end also closes a pass opened as a local pair; after it, either end returns 0.
    EXPECT_EQ(gl_renderer_stereo_end(1, 0), 1);
    EXPECT_EQ(gl_renderer_pass_open_rect(rect), 0);
    EXPECT_EQ(gl_renderer_stereo_end(1, 0), 0) << "nothing open";
    EXPECT_EQ(gl_renderer_local_view_end(1), 0);
}

TEST_F(GlPassKinds, ForcedRefusalMakesEveryKindRefuseAndSaysSoOnce)
{
    set_switch("PSX_RENDER_PASS_REFUSE", "0");
    ASSERT_TRUE(start_drawing(1));
    flip_aware_blending();
    testing::internal::CaptureStderr();
    EXPECT_EQ(codes(), "6020");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The switch changes between a shutdown and a new start, so the second half runs on a fresh
    // renderer.
    gl_renderer_shutdown();
    set_switch("PSX_RENDER_PASS_REFUSE", "1");
    ASSERT_TRUE(start_drawing(1));
    flip_aware_blending();
    testing::internal::CaptureStderr();
    EXPECT_EQ(codes(), "2222");
    // Asked twice on purpose: the captured text must still hold the message exactly once.
    EXPECT_EQ(codes(), "2222");
    EXPECT_EQ(gl_renderer_stereo_begin(0, 0, 8, 8, 0), 0);
    EXPECT_EQ(reason(), "gl_status");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "corvane: render passes refused by the backend (PSX_RENDER_PASS_REFUSE, debug)\n");
    // Lifts the refusal on the running renderer, though the switch still says "1".
    EXPECT_EQ(gl_renderer_pass_force_refuse(0), 0);
    EXPECT_EQ(codes(), "6020");
}

TEST_F(GlPassKinds, EachKindAnswersForTheRenderersMode)
{
    // Codes in the order pass, stereo, local view, local pair.
    EXPECT_EQ(codes(), "1111") << "no context";
    ASSERT_TRUE(start_drawing(1));
    EXPECT_EQ(codes(), "1020") << "no temporal blending; local views only in CPU-authority dual mode";
    gl_renderer_set_interpolation(1, 240.0, 240.0, 60.0, 0);
    EXPECT_EQ(codes(), "1020") << "blending every vblank";
    gl_renderer_set_interpolation_source(1);
    EXPECT_EQ(codes(), "6020") << "flip-aware, nothing captured yet";
    gl_renderer_set_interpolation_suspended(1);
    EXPECT_EQ(codes(), "1020") << "suspended";
    gl_renderer_set_interpolation_suspended(0);
    // This present supplies the capture that turns the pass code from 6 to 0.
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(codes(), "0020") << "a capture exists";
    EXPECT_EQ(gl_renderer_pass_ready(), 1);

    gl_renderer_set_cpu_auth_dual(1);
    EXPECT_EQ(codes(), "2200") << "dual mode without netplay passes";
    gl_renderer_set_cpu_auth_dual(0);
    // Each mode is set directly and cleared before the next, so every row shows one mode's effect
    // alone.
    s_hd_native_authority = 1;
    EXPECT_EQ(codes(), "2222") << "native authority";
    s_hd_native_authority = 0;
    s_hiw = 1;
    EXPECT_EQ(codes(), "2222") << "high-resolution windows";
    s_hiw = 0;
    glw::g_wide_w = 426;
    EXPECT_EQ(codes(), "0220") << "native-wide surfaces";
    glw::g_wide_w = 0;
    // Back to the earlier codes: the modes left nothing behind and the capture is still there.
    EXPECT_EQ(codes(), "0020");
    EXPECT_EQ(gl_renderer_pass_ready(), 1);
}

TEST_F(GlPassKinds, ANativeWideSurfaceUnderThePassIsBackedUpAndRestored)
{
    ASSERT_TRUE(start_drawing(2));
    const GpuBackend& b = *gl_backend_get();
    gl_wide_scene_begin(b, std::vector<u16>(16 * 16, 0x7FFF), 16, 16, 0x1234);
    b.draw_flat_rect(10, 10, 50, 50, 0x001F);
    flip_aware_blending();
    ASSERT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1); // temporal blending's source is the wide surface
    ASSERT_EQ(gl_renderer_local_pair_unavailable(), 0);
    // Reads the whole wide surface at scale 2, 852 x 1024 pixels. The check inside is an EXPECT
    // because an ASSERT cannot be used in a lambda that returns a value.
    auto dump = [] {
        std::vector<u32> px(size_t(426) * 2 * 512 * 2);
        u32 w = 0, h = 0;
        EXPECT_GT(glb_wide_dump_full(px.data(), int(px.size()), &w, &h, 0), 0);
        return px;
    };
    const std::vector<u32> before = dump();
    ASSERT_EQ(gl_renderer_local_pair_begin(0, 0, 320, 240, 0), 1);
    RenderPassBeginDiag d;
    gl_renderer_pass_begin_diag(&d);
    EXPECT_EQ(d.wide, 1);
    // The pass asked for 320 columns, yet 426 * 2 = 852 are captured.
    EXPECT_EQ(d.capture_w, 426 * 2) << "the whole wide width";
    b.wide_clear(0, 0, 240, 0x7C00);
    b.draw_flat_rect(20, 20, 100, 100, 0x03E0);
    // Without this check the final comparison would also succeed if the pass had drawn nothing.
    EXPECT_NE(dump(), before) << "the pass drew on the wide surface";
    EXPECT_EQ(gl_renderer_stereo_end(0, 0), 1);
    std::string first;
    EXPECT_EQ(gl_wide_differences(dump(), before, &first), 0) << first;
}
