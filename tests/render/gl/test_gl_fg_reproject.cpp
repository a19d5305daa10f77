// Frame generation's depth reprojection on OpenGL: the cases that give up (no captured image,
// another scale or size: counted; an empty display: not counted), the depth image built once
// per real frame, the depth vertices of a rectangle, a frame without fitted views shown as its
// captured picture, a cell whose corners' depths are too far apart keeping the base picture,
// matched HUD pixels taken from the previous frame unless PSX_RP_NOPREV, and the objects-only
// replay drawing small moving objects only.
#include <cmath>
#include <cstring>
#include <vector>

#include "render/gl/gl_fg_internal.h"
#include "tests/render/gl/fg_capture_record.h"
#include "render/gl/gl_internal.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_rt_internal.h"
#include "render/pipeline/render_thread.h"
#include "tests/render/gl/gl_fixture.h"

namespace {

class GlFgReprojectTest : public GlTest {
protected:
    void TearDown() override
    {
        gl_renderer_set_frame_generation(0);
        gl_renderer_set_frame_generation_method(0);
        s_fg_flips = 0;
        s_fg_fit = FgCamFit{};
        s_fg_verts.clear();
        set_switch("PSX_RP_NOPREV", nullptr);
        set_switch("PSX_RP_DEBUG", nullptr);
        rp_free();
        GlTest::TearDown();
    }
    static void replayed(int id, const std::vector<u32>& w) { fg_test_replayed(id, w); }
    // One real frame at (0, 0, 320 x 240): a black clear, a 2D triangle 20 wide at x and a
    // 40 x 30 rectangle; kept as a finished list whose picture is captured. Its list index.
    static int frame(int x)
    {
        const GpuBackend& d = *gl_backend_direct();
        d.set_semi_transparency(0, 0);
        d.set_color_modulation(128, 128, 128, 0);
        d.fill_rect(0, 0, 320, 240, 0);
        const FgFrameRect r{0, 0, 320, 240};
        const u32 args[6] = {0, 0, 320, 240, 0, 0};
        fg_present_buffers(&s_fg_frames, r);
        const std::vector<u32> tri = {u32(x), 100, u32(x + 20), 100, u32(x), 120, 0x7FFF};
        replayed(9, tri);
        d.draw_flat_triangle(x, 100, x + 20, 100, x, 120, 0x7FFF);
        replayed(13, {200, 20, 40, 30, 0x03E0});
        d.draw_flat_rect(200, 20, 40, 30, 0x03E0);
        flush_flat_batch_impl();
        fg_present_finish(&s_fg_frames, 31, args, r);
        s_fg_flips++;
        const int li = s_fg_frames.newer;
        const int other = s_fg_frames.older;
        EXPECT_EQ(rp_capture_layer(li, other, s_hr_fbo, 0, 0, 320, 240, 1), 1);
        return li;
    }
    // The generation surface's display as 15-bit words, after it was cleared to white.
    static std::vector<u16> reprojected(const FgFrameList* l, const FgFrameList* o, int* ok)
    {
        p_glBindFramebuffer(GL_FRAMEBUFFER, s_fg_hr_fbo);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        *ok = fg_reproject(l, o, 0.5, s_fg_hr_fbo, 0, 0, 320, 240, 0, 1);
        return fbo_words(s_fg_hr_fbo, 1024, 512, 1);
    }
    static std::vector<u16> vram_now(void)
    {
        gl_renderer_sync_cpu();
        return std::vector<u16>(s_vram, s_vram + 1024 * 512);
    }
    // One fitted view over the whole frame, without rotation, the camera moved by (0, 0, tz)
    // from the other frame.
    static void fit_one_view(double tz)
    {
        s_fg_fit = FgCamFit{};
        s_fg_fit.view_count = 1;
        s_fg_fit.views[0].ok = 1;
        s_fg_fit.views[0].q[0] = 1;
        s_fg_fit.views[0].t[2] = tz;
        const float area[4] = {0, 0, 319, 239};
        std::memcpy(s_fg_fit.views[0].area, area, sizeof area);
    }
    // Vertex k of p in view space at depth W, seen at projection distance 256 about (160, 120).
    static void place_vertex(FgPrim& p, int k, float W)
    {
        p.pos[k][0] = (p.sx[k] - 160) * W / 256;
        p.pos[k][1] = (p.sy[k] - 120) * W / 256;
        p.pos[k][2] = W;
        p.proj[k] = 256;
    }
    int setup(void)
    {
        if (!start_drawing(1))
            return 0;
        gl_renderer_set_frame_generation(1);
        return fg_surfaces_ensure(0) && rp_resources();
    }
};

TEST_F(GlFgReprojectTest, GivesUpWithoutAMatchingCapturedImage)
{
    ASSERT_TRUE(setup());
    const int a = frame(100);
    const FgFrameList* l = &s_fg_frames.l[a];
    struct Case {
        const char* what;
        int li, w, h, scale, counted;
    } cases[] = {
        {"no captured image", (a + 1) % FG_FRAME_LISTS, 320, 240, 1, 1},
        {"another scale", a, 320, 240, 2, 1},
        {"another size", a, 300, 240, 1, 1},
        {"empty display", a, 0, 240, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u64 before = s_rp_fallback, done = s_rp_frames;
        EXPECT_EQ(fg_reproject(&s_fg_frames.l[c.li], nullptr, 0.5, s_fg_hr_fbo, 0, 0, c.w, c.h, 0, c.scale), 0);
        EXPECT_EQ(s_rp_fallback - before, u64(c.counted));
        EXPECT_EQ(s_rp_frames, done);
        EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
    }
    EXPECT_EQ(fg_reproject(l, nullptr, 0.5, s_fg_hr_fbo, 0, 0, 320, 240, 0, 1), 1);
}

TEST_F(GlFgReprojectTest, DepthImageOncePerRealFrameAndUnfittedFrameShowsItsPicture)
{
    ASSERT_TRUE(setup());
    frame(100);
    const int b = frame(104);
    const std::vector<u16> drawn = vram_now();
    const FgFrameList* l = &s_fg_frames.l[b];
    int ok = 0;
    std::vector<u16> out = reprojected(l, nullptr, &ok);
    ASSERT_EQ(ok, 1);
    // Nothing fitted: nothing warps, every pixel is the captured picture's.
    size_t diff = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            diff += (out[size_t(y) * 1024 + x] & 0x7FFF) != (drawn[size_t(y) * 1024 + x] & 0x7FFF);
    EXPECT_EQ(diff, 0u);
    // Triangle (3 vertices), the rectangle (6), then both again as small 2D parts.
    EXPECT_EQ(s_rp_zn, 18u);
    s_rp_zn = 12345; // a rebuild would overwrite it
    reprojected(l, nullptr, &ok);
    EXPECT_EQ(s_rp_zn, 12345u) << "same real frame: the depth image is reused";
    s_fg_flips++;
    reprojected(l, nullptr, &ok);
    EXPECT_EQ(s_rp_zn, 18u) << "next real frame: built again";
    // The rectangle's six vertices in their order.
    u32 n = 0;
    ASSERT_EQ(rp_push_quad(&n, 1, 2, 3, 4), 1);
    const float want[6][2] = {{1, 2}, {3, 2}, {1, 4}, {3, 2}, {3, 4}, {1, 4}};
    ASSERT_EQ(n, 6u);
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(s_rp_v[size_t(k) * 5], want[k][0]);
        EXPECT_EQ(s_rp_v[size_t(k) * 5 + 1], want[k][1]);
        EXPECT_EQ(s_rp_v[size_t(k) * 5 + 3], 0.0f); // class 0
    }
    g_gl_test_fail_rp_grow = 1;
    n = 0;
    s_rp_v.clear();
    EXPECT_EQ(rp_push_quad(&n, 1, 2, 3, 4), 0);
    EXPECT_EQ(n, 0u);
}

TEST_F(GlFgReprojectTest, MatchedHudPixelsComeFromThePreviousFrameUnlessSwitchedOff)
{
    struct Case {
        const char* noprev;
        bool previous;
    } cases[] = {{nullptr, true}, {"0", true}, {"1", false}};
    ASSERT_TRUE(setup());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noprev ? c.noprev : "unset");
        set_switch("PSX_RP_NOPREV", c.noprev);
        rp_free(); // the switch is read when the programs are built
        ASSERT_TRUE(rp_resources());
        const int a = frame(100);
        const std::vector<u16> older = vram_now();
        const int b = frame(106); // the triangle moved 6 px: a matched HUD element
        const std::vector<u16> newer = vram_now();
        int ok = 0;
        const std::vector<u16> out = reprojected(&s_fg_frames.l[b], &s_fg_frames.l[a], &ok);
        ASSERT_EQ(ok, 1);
        ASSERT_EQ(s_rp_needle.size(), 1u);
        EXPECT_EQ(s_rp_needle[0], 1) << "the triangle is matched";
        EXPECT_TRUE(s_rp_ls_li[0] == a || s_rp_ls_li[1] == a) << "the older frame's picture is kept";
        // Inside the newer triangle, right of the older one: the older frame's black when the
        // previous frame is used, else the newer frame's white.
        const size_t at = size_t(102) * 1024 + 121;
        ASSERT_NE(older[at] & 0x7FFF, newer[at] & 0x7FFF);
        EXPECT_EQ(out[at] & 0x7FFF, (c.previous ? older[at] : newer[at]) & 0x7FFF);
        // Inside both: the older triangle is a small 2D part of the other frame, kept as the
        // real frame's pixel.
        const size_t both = size_t(102) * 1024 + 108;
        EXPECT_EQ(out[both] & 0x7FFF, newer[both] & 0x7FFF);
    }
}

TEST_F(GlFgReprojectTest, ObjectsOnlyReplayDrawsSmallMovingObjectsOnly)
{
    ASSERT_TRUE(start_drawing(1));
    const GpuBackend& d = *gl_backend_direct();
    d.set_semi_transparency(0, 0);
    d.fill_rect(640, 0, 64, 256, 0x7C00); // the texture: opaque blue
    d.set_color_modulation(128, 128, 128, 1);
    d.fill_rect(0, 0, 320, 240, 0);
    gl_renderer_set_frame_generation(1);
    const FgFrameRect r{0, 0, 320, 240};
    const u32 args[6] = {0, 0, 320, 240, 0, 0};
    fg_present_buffers(&s_fg_frames, r);
    // A moving object drawn before its view's camera geometry, the camera triangle, then
    // objects 100 x 60, 90 x 60 and 90 x 70.
    struct Tri {
        int x, y, w, h;
    } tris[] = {{10, 10, 40, 30}, {60, 10, 40, 30}, {10, 60, 100, 60}, {150, 60, 90, 60}, {10, 150, 90, 70}};
    for (const Tri& t : tris)
        replayed(11, {u32(t.x), u32(t.y), 0, 0, u32(t.x + t.w), u32(t.y), 10, 0, u32(t.x), u32(t.y + t.h), 0, 10, 0, 0,
                      0x10A});
    fg_present_finish(&s_fg_frames, 31, args, r);
    FgFrameList* l = &s_fg_frames.l[s_fg_frames.newer];
    ASSERT_EQ(l->prims.count, 5u);
    fit_one_view(0); // no camera motion
    s_fg_verts.assign(15, FgVertexMark{});
    for (u32 i = 0; i < 5; i++) {
        FgPrim& p = l->prims.items[i];
        for (int k = 0; k < 3; k++) {
            place_vertex(p, k, 1024);
            FgVertexMark& m = s_fg_verts[3 * i + k];
            m.kind = i == 1 ? FG_MARK_CAMERA : FG_MARK_OBJECT;
            m.view = 0;
            m.partner[0] = p.pos[k][0] + (i == 1 ? 0 : 80); // the objects moved 20 px
            m.partner[1] = p.pos[k][1];
            m.partner[2] = 1024;
        }
    }
    s_rp_needle.assign(5, 0);
    s_fg_replay_objects_only = 1;
    fg_replay(nullptr, l, 0.5, 0);
    s_fg_replay_objects_only = 0;
    const std::vector<u16> out = vram_now();
    // Centroids (objects drawn 10 px left of their recorded place at phase 0.5).
    struct Case {
        const char* what;
        int x, y;
        bool drawn;
    } cases[] = {
        {"object before its view's camera geometry", 20, 20, false},
        {"camera triangle", 70, 20, false},
        {"100 wide", 38, 80, false},
        {"90 x 60", 175, 80, true},
        {"90 x 70", 35, 173, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ((out[size_t(c.y) * 1024 + c.x] & 0x7FFF) != 0, c.drawn) << c.what;
}

// Two 40 x 40 quads side by side, both fitted to a still camera; PSX_RP_DEBUG=1 paints the warped
// pixels. The cells between them warp only when their depths are close.
TEST_F(GlFgReprojectTest, CellsOverTheDepthRatioKeepTheBasePicture)
{
    set_switch("PSX_RP_DEBUG", "1");
    ASSERT_TRUE(setup());
    struct Case {
        float right_depth;
        bool warped;
    } cases[] = {{1060, true}, {2048, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right_depth);
        const GpuBackend& d = *gl_backend_direct();
        d.set_semi_transparency(0, 0);
        d.fill_rect(0, 0, 320, 240, 0x001F); // the base picture: red
        flush_flat_batch_impl();
        const FgFrameRect r{0, 0, 320, 240};
        const u32 args[6] = {0, 0, 320, 240, 0, 0};
        fg_present_buffers(&s_fg_frames, r);
        const int q[4][6] = {{160, 60, 200, 60, 160, 100}, {200, 60, 200, 100, 160, 100},
                             {200, 60, 240, 60, 200, 100}, {240, 60, 240, 100, 200, 100}};
        for (const auto& t : q)
            replayed(9, {u32(t[0]), u32(t[1]), u32(t[2]), u32(t[3]), u32(t[4]), u32(t[5]), 0x001F});
        fg_present_finish(&s_fg_frames, 31, args, r);
        s_fg_flips++;
        const int li = s_fg_frames.newer;
        FgFrameList* l = &s_fg_frames.l[li];
        ASSERT_EQ(l->prims.count, 4u);
        ASSERT_EQ(rp_capture_layer(li, -1, s_hr_fbo, 0, 0, 320, 240, 1), 1);
        fit_one_view(0);
        s_fg_verts.assign(12, FgVertexMark{});
        for (u32 i = 0; i < 4; i++) {
            FgPrim& p = l->prims.items[i];
            for (int k = 0; k < 3; k++) {
                place_vertex(p, k, i < 2 ? 1024 : c.right_depth);
                p.source_id[k] = 100 + 3 * i + u32(k);
                s_fg_verts[3 * i + k].kind = FG_MARK_CAMERA;
                s_fg_verts[3 * i + k].view = 0;
            }
        }
        int ok = 0;
        const std::vector<u16> out = reprojected(l, nullptr, &ok);
        ASSERT_EQ(ok, 1);
        auto warped = [&](int x, int y) { return ((out[size_t(y) * 1024 + x] >> 5) & 31) != 0; };
        EXPECT_TRUE(warped(180, 80)) << "inside the left quad";
        EXPECT_TRUE(warped(220, 80)) << "inside the right quad";
        EXPECT_FALSE(warped(100, 80)) << "no primitive: the base picture";
        EXPECT_EQ(warped(199, 80), c.warped) << "the cell between the quads";
    }
}

// A native-wide frame (426 wide, side offset 53) is warped as its whole wide picture with the
// 4:3 part at the side offset: a camera moving forward to half the depth doubles the picture
// around the view's centre, 160 display pixels plus the offset, margins included; a generated
// frame of such a pair is drawn by reprojection with its moving object drawn into the wide
// picture.
TEST_F(GlFgReprojectTest, WideFrameWarpsItsWholeWidePictureAroundTheOffsetCentre)
{
    ASSERT_TRUE(start_drawing(1));
    gl_renderer_set_frame_generation(1);
    const GpuBackend& d = *gl_backend_direct();
    d.set_semi_transparency(0, 0);
    d.fill_rect(640, 0, 64, 256, 0x7C00); // the object's texture: opaque blue
    d.set_color_modulation(128, 128, 128, 1);
    d.set_draw_area(0, 0, 1023, 511);
    d.wide_configure(426, 53);
    d.wide_set_target(0);
    d.wide_clear(0, 0, 512, 0);
    // Stripes 3 pixels wide in changing colours over the whole wide picture.
    for (int i = 0; i < 142; i++)
        d.draw_flat_rect(-53 + 3 * i, 0, 3, 240, u16((i * 7 % 31 + 1) | (i * 3 % 32) << 5 | (i % 5) << 10));
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    const u32 wide_args[4] = {0, 0, 240, 0};
    const FgFrameRect r = fg_present_rect(32, wide_args, 426, 53);
    for (int frame = 0; frame < 2; frame++) {
        fg_present_buffers(&s_fg_frames, r);
        // Two triangles over the whole wide picture, at depth 1024 (captured, not drawn).
        replayed(9, {u32(-53), 0, 373, 0, u32(-53), 240, 0x7FFF});
        replayed(9, {373, 0, 373, 240, u32(-53), 240, 0x7FFF});
        // A small textured object in the 4:3 part, moving on its own (not in the picture).
        replayed(11, {150, 100, 0, 0, 180, 100, 10, 0, 150, 120, 0, 10, 0, 0, 0x10A});
        fg_present_finish(&s_fg_frames, 32, wide_args, r);
    }
    s_fg_flips++;
    const int li = s_fg_frames.newer;
    FgFrameList* l = &s_fg_frames.l[li];
    ASSERT_EQ(l->wide_present, 1);
    ASSERT_EQ(l->prims.count, 3u);
    ASSERT_EQ(rp_capture_wide_layer(li, -1), 1);
    const int slot = s_rp_ls_li[0] == li ? 0 : 1;
    ASSERT_EQ(s_rp_ls_w[slot], 426);
    const std::vector<u16> in = fbo_words(s_rp_ls_fbo[slot], 426, 240, 1);
    fit_one_view(1024); // at phase 0.5 the camera is 512 nearer
    s_fg_verts.assign(9, FgVertexMark{});
    for (u32 i = 0; i < 3; i++) {
        FgPrim& p = l->prims.items[i];
        for (int k = 0; k < 3; k++) {
            place_vertex(p, k, 1024);
            FgVertexMark& m = s_fg_verts[3 * i + k];
            m.view = 0;
            if (i < 2) {
                p.source_id[k] = 1 + 3 * i + u32(k);
                m.kind = FG_MARK_CAMERA;
            } else { // the object was 20 px to the right in the other frame
                m.kind = FG_MARK_OBJECT;
                m.partner[0] = p.pos[k][0] + 80;
                m.partner[1] = p.pos[k][1];
                m.partner[2] = 1024;
            }
        }
    }
    ASSERT_TRUE(fg_surfaces_ensure(1));
    ASSERT_EQ(fg_reproject(l, nullptr, 0.5, s_fg_w_fbo, 0, 0, 426, 240, 53, 1), 1);
    const std::vector<u16> out = fbo_words(s_fg_w_fbo, 426, 240, 1);
    size_t wrong = 0, first = 0;
    for (int y = 30; y < 210; y++)
        for (int x = 10; x < 416; x++) {
            const int sx = int(std::floor(213 + (x + 0.5 - 213) / 2)), sy = int(std::floor(120 + (y + 0.5 - 120) / 2));
            // The object keeps the real frame's pixels, and nothing is warped from them.
            auto on_object = [](int ox, int oy) { return ox >= 201 && ox <= 235 && oy >= 98 && oy <= 122; };
            if (on_object(x, y) || on_object(sx, sy))
                continue;
            if ((out[size_t(y) * 426 + x] & 0x7FFF) != (in[size_t(sy) * 426 + sx] & 0x7FFF) && !wrong++)
                first = size_t(y) * 426 + x;
        }
    EXPECT_EQ(wrong, 0u) << "first at " << first % 426 << "," << first / 426;
    // A generated frame of the pair is reprojected as a wide frame, not given up.
    s_fg_reproject = 1;
    s_fg_frames.pa = s_fg_frames.older;
    s_fg_frames.pb = li;
    const u64 frames = s_rp_frames, fallback = s_rp_fallback;
    ASSERT_EQ(fg_draw_generated(0.5), 1);
    EXPECT_EQ(s_rp_frames, frames + 1);
    EXPECT_EQ(s_rp_fallback, fallback);
    // The moved object is drawn into the warped wide picture, 10 px from its place (wide x 53
    // further right), though it lies in the 4:3 part.
    const std::vector<u16> gen = fbo_words(s_fg_w_fbo, 426, 240, 1);
    EXPECT_EQ(gen[size_t(101) * 426 + 53 + 185] & 0x7FFF, 0x7C00);
    d.wide_configure(0, 0);
}

} // namespace
