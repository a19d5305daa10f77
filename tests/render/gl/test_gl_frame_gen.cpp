// Frame generation's control on the OpenGL renderer: holds (0 s lasts 0.1 s, a longer one is
// never shortened, the limits under depth reprojection), the rates, forced generation planning
// while the breaker blocks, the tick ending a plan when a newer real frame is queued, switching
// off forgetting the captured frames and freeing the surfaces, the breaker set up for the
// method, duplicate presents, every real frame's picture kept for reprojection also without a
// plan, the status text (Python's json; 0 when it does not fit); the
// generation surfaces, the colour copy, the state snapshot and the held real frame's show; the
// geometry replay against the same commands drawn directly (recorded, moved and not-a-number
// positions), a native-wide frame replayed onto the wide generation surface and composed as the
// wide picture, a generated frame at phase 0.5 showing the midpoint pose; and on the render
// thread the capture of a test-made stream whose triangles carry their geometry sources (command 38), generated frames before each held real frame on a
// 144 Hz display, a borrow in the middle of a plan, and allocation failures that never cost a
// real frame.
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "render/gl/gl_fg_internal.h"
#include "tests/render/gl/fg_capture_record.h"
#include "render/pipeline/fg_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/render_thread.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/render/gl/gl_present_fixture.h"
#include "tests/support/process_run.h"

namespace {

// Every counter and controller of frame generation back to its start.
void reset_frame_gen(void)
{
    gl_renderer_set_frame_generation(0);
    gl_renderer_set_frame_generation_method(0);
    s_fg_pending = 0;
    s_fg_n = s_fg_k = s_fg_last_n = 0;
    s_fg_hold_until = 0;
    s_fg_hold_reason = nullptr;
    s_fg_brk_init = 0;
    s_fg_cost_init = s_fg_ceil_init = 0;
    s_fg_end_ahead = s_fg_end_bp = s_fg_end_phase = s_fg_flushed = 0;
    s_fg_np_brk = s_fg_np_stale = s_fg_np_held = s_fg_np_room = s_fg_skipped_plan = 0;
    s_fg_trip_late = s_fg_trip_bp = 0;
    s_fg_dups = 0;
    s_fg_bp_seen = s_fg_bp_ns_seen = 0;
    s_fg_last_gen_ns = 0;
    s_fg_late = 0;
    s_fg_flips = 0;
    s_fg_frames.src_seen = 0;
    s_fg_frames.nbuf = 0; // frame buffers outlive a history reset
    s_fg_fit = FgCamFit{};
    s_fg_real_ema = s_fg_real_gpu_ema = 0;
}

class GlFrameGenTest : public GlPresentTest {
protected:
    void SetUp() override
    {
        GlPresentTest::SetUp();
        reset_frame_gen();
    }
    void TearDown() override
    {
        gl_renderer_render_thread_stop();
        reset_frame_gen();
        set_switch("PSX_FRAME_GEN_FORCE", nullptr);
        gr_set_backend(0);
        GlPresentTest::TearDown();
    }

    static void replayed(int id, const std::vector<u32>& w) { fg_test_replayed(id, w); }
    // A real frame through the recording table into buffer frame % 2 (0, 0 or 0, 256): a
    // clear, then count triangles 20 wide and h high spaced by spacing and moved by step pixels
    // per frame, each after its geometry source (view space 4 units per pixel at depth z).
    static void source_frame(const GpuBackend* b, int frame, int count, int spacing, int step, int h, int z)
    {
        const int dy = 256 * (frame % 2);
        b->set_draw_area(0, dy, 319, dy + 239);
        b->fill_rect(0, dy, 320, 240, 0);
        for (int i = 0; i < count; i++) {
            const int x = 10 + spacing * i + step * frame, y = dy + 50 + 10 * (i % 3);
            const u32 ids[3] = {u32(1 + 3 * i), u32(2 + 3 * i), u32(3 + 3 * i)};
            const s32 vx = (x - 160) * 4, vy = (y - dy - 120) * 4;
            const s32 pos[9] = {vx, vy, z, vx + 80, vy, z, vx, vy + 4 * h, z};
            const s32 proj[3] = {256, 256, 256};
            const s32 xs[3] = {x, x + 20, x}, ys[3] = {y, y, y + h};
            gl_renderer_fg_source(ids, pos, proj, xs, ys);
            b->draw_flat_triangle(x, y, x + 20, y, x, y + h, 0x7FFF);
        }
        gl_renderer_present_vram(0, dy, 320, 240, 0, 0);
        gl_renderer_render_thread_frame_boundary();
    }
    // A fresh GPU core and renderer at scale 1 in a 320 x 240 window drawing through the render
    // thread with frame generation on; the recording table.
    const GpuBackend* start_threaded(void)
    {
        gr_set_backend(1);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        if (!open(320, 240, 1) || gl_renderer_render_thread_start(2) != 1)
            return nullptr;
        gl_renderer_set_frame_generation(1);
        return gl_backend_get();
    }

    // A real frame drawn with 40 3D triangles moved a little per frame, each with its geometry
    // source, into one of two buffers in turn (0, 0 and 0, 256); its present step with the
    // ring's readings given. The capture learns a buffer from its first present, so the fourth
    // frame is the first with a pair of lists.
    static int real_frame(int frame, int step = 1)
    {
        const int dy = 256 * (frame % 2);
        replayed(20, {0, u32(dy), 319, u32(dy + 239)});
        for (int i = 0; i < 40; i++) {
            const int x = 20 + (i % 8) * 35 + step * frame, y = dy + 20 + (i / 8) * 40;
            const s32 xy[6] = {x, y, x + 30, y, x, y + 30};
            std::vector<u32> src(21);
            for (int k = 0; k < 3; k++) {
                src[k] = u32(1000 + 3 * i + k);
                src[3 + 2 * k] = u32(xy[2 * k]);
                src[4 + 2 * k] = u32(xy[2 * k + 1]);
                src[9 + 3 * k] = u32((xy[2 * k] - 160) * 4);
                src[10 + 3 * k] = u32((xy[2 * k + 1] - dy - 120) * 4);
                src[11 + 3 * k] = 1024;
                src[18 + k] = 256;
            }
            replayed(38, src);
            replayed(9, {u32(xy[0]), u32(xy[1]), u32(xy[2]), u32(xy[3]), u32(xy[4]), u32(xy[5]), 0x1234});
        }
        const u32 args[6] = {0, u32(dy), 320, 240, 0, 0};
        return fg_real_frame_with(31, args, 0, rt_now_ns(), 0, 0);
    }
};

TEST_F(GlFrameGenTest, HoldsAndRates)
{
    gl_renderer_frame_gen_hold(0, 1.0);
    EXPECT_EQ(s_fg_hold_until.load(), 0u) << "no hold while frame generation is off";
    gl_renderer_set_frame_generation(1);
    struct Case {
        int method, kind;
        double seconds;
        double lasts_min, lasts_max; // seconds from now the hold runs to
        const char* reason;
    } cases[] = {
        {0, 0, 0.0, 0.09, 0.1, "dynres stepped down"},
        {0, 1, -1.0, 0.09, 0.1, "dynres over budget"},
        {0, 0, 2.0, 1.9, 2.0, "dynres stepped down"},
        {1, 1, 1.0, -1, -1, nullptr},  // reprojection ignores "over budget"
        {1, 0, 1.0, 0.04, 0.05, "dynres stepped down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        gl_renderer_set_frame_generation_method(c.method);
        s_fg_hold_until = 0;
        s_fg_hold_reason = nullptr;
        gl_renderer_frame_gen_hold(c.kind, c.seconds);
        const u64 now = rt_now_ns(), until = s_fg_hold_until.load();
        if (!c.reason) {
            EXPECT_EQ(until, 0u);
            EXPECT_EQ(s_fg_hold_reason.load(), nullptr);
            continue;
        }
        EXPECT_STREQ(s_fg_hold_reason.load(), c.reason);
        EXPECT_GT(double(until - now) * 1e-9, c.lasts_min);
        EXPECT_LE(double(until - now) * 1e-9, c.lasts_max);
    }
    // A shorter hold never cuts a running one.
    gl_renderer_set_frame_generation_method(0);
    gl_renderer_frame_gen_hold(0, 3.0);
    const u64 long_hold = s_fg_hold_until.load();
    gl_renderer_frame_gen_hold(0, 0.5);
    EXPECT_EQ(s_fg_hold_until.load(), long_hold);

    gl_renderer_frame_gen_configure(120, 50);
    gl_renderer_frame_gen_configure(144, 0);
    EXPECT_EQ(s_fg_refresh_hz.load(), 144);
    EXPECT_EQ(s_fg_guest_hz.load(), 50);
    EXPECT_EQ(fg_guest_hz(), 50);
    gl_renderer_frame_gen_configure(144, 59.94);
}

TEST_F(GlFrameGenTest, ForcedGenerationPlansWhileTheBreakerBlocks)
{
    ASSERT_TRUE(open(320, 240, 1));
    gl_renderer_frame_gen_configure(144, 60);
    for (int forced = 0; forced < 2; forced++) {
        SCOPED_TRACE(forced);
        set_switch("PSX_FRAME_GEN_FORCE", forced ? "1" : nullptr);
        reset_frame_gen();
        gl_renderer_set_frame_generation(1);
        EXPECT_EQ(s_fg_force, forced);
        fg_trip("guest late");
        EXPECT_FALSE(fg_breaker_open(&s_fg_brk, fg_now_s(rt_now_ns())));
        for (int frame = 0; frame < 3; frame++)
            EXPECT_EQ(real_frame(frame), 0);
        EXPECT_EQ(real_frame(3), forced ? 2 : 0) << "2: drawn into the kept real frame and held";
        EXPECT_STREQ(s_fg_frames.noplan_why, "");
        EXPECT_EQ(s_fg_last_slots, 3);
        EXPECT_EQ(s_fg_last_n, forced ? 2 : 0);
        EXPECT_EQ(s_fg_np_brk, forced ? 0u : 1u);
        EXPECT_EQ(s_fg_frames.l[s_fg_frames.newer].prims.count, 40u);
        EXPECT_EQ(s_fg_frames.l[s_fg_frames.newer].prims.items[39].source_id[2], 1000u + 3 * 39 + 2);
    }
}

TEST_F(GlFrameGenTest, TickEndsAPlanWhenANewerFrameIsQueued)
{
    gl_renderer_set_frame_generation(1);
    struct Case {
        int ahead;
        u64 bp;
        int k;            // next generated frame (n = 2)
        u64 end_ahead, end_bp, flushed;
    } cases[] = {
        {1, 0, 1, 1, 0, 1}, // a newer real frame is queued
        {0, 5, 2, 0, 1, 1}, // the emulation thread had to wait meanwhile
        {1, 0, 3, 0, 0, 0}, // every planned frame was shown: nothing cut short
    };
    for (const Case& c : cases) {
        s_fg_end_ahead = s_fg_end_bp = s_fg_flushed = 0;
        s_fg_bp_seen = 0;
        s_fg_pending = 1;
        s_fg_n = 2;
        s_fg_k = c.k;
        s_fg_due = rt_now_ns() + 1000000000;
        EXPECT_EQ(fg_tick_with(rt_now_ns(), c.ahead, c.bp), 0u);
        EXPECT_EQ(s_fg_pending, 0);
        EXPECT_EQ(s_fg_end_ahead, c.end_ahead);
        EXPECT_EQ(s_fg_end_bp, c.end_bp);
        EXPECT_EQ(s_fg_flushed, c.flushed);
        EXPECT_EQ(s_fg_bp_seen, c.bp);
    }
    // Nothing queued: wait for the due time; a picture past 98.5 % of the period ends the plan.
    const u64 now = rt_now_ns();
    s_fg_pending = 1;
    s_fg_k = 1;
    s_fg_t0 = now;
    s_fg_flip_ns = 16666667;
    s_fg_step_ns = 6944444;
    s_fg_due = now + 1000;
    EXPECT_EQ(fg_tick_with(now, 0, 0), now + 1000);
    EXPECT_EQ(fg_tick_with(now + 10000000, 0, 0), 0u);
    EXPECT_EQ(s_fg_end_phase, 1u);
    EXPECT_EQ(s_fg_pending, 0);
    EXPECT_EQ(fg_tick_with(now, 1, 0), 0u) << "nothing pending";
}

TEST_F(GlFrameGenTest, SwitchingOffForgetsTheFramesAndTheBreakerFollowsTheMethod)
{
    gl_renderer_set_frame_generation(1);
    for (int frame = 0; frame < 3; frame++)
        real_frame(frame);
    ASSERT_TRUE(s_fg_frames.l[s_fg_frames.newer].valid);
    gl_renderer_set_frame_generation(0);
    for (const FgFrameList& l : s_fg_frames.l)
        EXPECT_FALSE(l.valid);
    EXPECT_EQ(s_fg_frames.cur_buf, -1);
    EXPECT_EQ(s_fg_frames.have_last, 0);
    EXPECT_EQ(gl_renderer_frame_generation(), 0);

    struct Case {
        int method;
        double base, max;
    } cases[] = {{1, 0.1, 1.0}, {0, 0.5, 8.0}};
    for (const Case& c : cases) {
        gl_renderer_set_frame_generation_method(c.method);
        EXPECT_EQ(gl_renderer_frame_generation_method(), c.method);
        EXPECT_DOUBLE_EQ(fg_trip("queue backed up"), c.base);
        EXPECT_DOUBLE_EQ(s_fg_brk.max, c.max);
    }
    EXPECT_EQ(s_fg_trip_bp, 2u);
    gl_renderer_set_frame_generation_method(7);
    EXPECT_EQ(gl_renderer_frame_generation_method(), 0);
}

// A single-buffered game presents the same display start every frame: each present is a
// duplicate, and the list drawn into the shown buffer is still finished at it.
TEST_F(GlFrameGenTest, DuplicatePresentsStillFinishTheList)
{
    gl_renderer_set_frame_generation(1);
    for (int frame = 0; frame < 6; frame += 2)
        real_frame(frame);
    EXPECT_EQ(s_fg_dups, 2u);
    EXPECT_EQ(s_fg_last_n, 0);
    EXPECT_TRUE(s_fg_frames.l[s_fg_frames.newer].valid);
    EXPECT_EQ(s_fg_frames.l[s_fg_frames.newer].prims.count, 40u);
    EXPECT_EQ(s_fg_frames.l[s_fg_frames.cur].count, 0u) << "nothing piles up";
}

// Under depth reprojection every real frame's picture is kept, also when it starts no plan,
// so the next pair finds its older frame's picture; geometry replay keeps none.
TEST_F(GlFrameGenTest, UnplannedRealFramesKeepTheirPicturesForReprojection)
{
    ASSERT_TRUE(open(320, 240, 1));
    gl_renderer_frame_gen_configure(144, 60);
    for (int method = 0; method < 2; method++) {
        SCOPED_TRACE(method);
        reset_frame_gen();
        rp_free();
        gl_renderer_set_frame_generation(1);
        gl_renderer_set_frame_generation_method(method);
        fg_trip("guest late"); // the breaker blocks every plan
        for (int frame = 0; frame < 5; frame++) {
            const int dy = 256 * (frame % 2);
            const float grey = float(4 * frame) / 31.0f;
            draw_on_gpu(0, dy, 319, dy + 239, grey, grey, grey, 1);
            EXPECT_EQ(real_frame(frame), 0);
            fg_real_frame_shown();
        }
        if (!method) {
            EXPECT_EQ(s_rp_ls_li[0], -1);
            EXPECT_EQ(s_rp_ls_li[1], -1);
            continue;
        }
        // Frames 3 (older) and 4 (newer) of the last pair, each in a slot of its own.
        const int layers[2] = {s_fg_frames.older, s_fg_frames.newer};
        for (int k = 0; k < 2; k++) {
            const int slot = s_rp_ls_li[0] == layers[k] ? 0 : s_rp_ls_li[1] == layers[k] ? 1 : -1;
            ASSERT_GE(slot, 0) << "frame " << 3 + k << " kept";
            ASSERT_EQ(s_rp_ls_w[slot], 320);
            const u16 v = u16(4 * (3 + k));
            EXPECT_EQ(fbo_words(s_rp_ls_fbo[slot], 320, 240, 1)[size_t(120) * 320 + 160] & 0x7FFF,
                      v | v << 5 | v << 10) << "frame " << 3 + k;
        }
    }
}

TEST_F(GlFrameGenTest, StatusTextParsesAndIsRefusedWhenCut)
{
    s_rp_t_z = s_rp_t_w = 0; // the last reprojection's times, which earlier tests of the binary set
    gl_renderer_set_frame_generation(1);
    real_frame(0);
    char buf[8192];
    const int n = gl_renderer_frame_gen_json(buf, sizeof buf);
    ASSERT_GT(n, 0);
    const ProcessRun r = run_process(
        {"python3", "-c",
         "import json,sys; d=json.loads('{'+sys.argv[1]+'}'); print(len(d), d['enabled'], d['views'], "
         "d['verdict_ok'], d['src_triangles'], d['noplan_why'], d['np'], d['rp_ms'])",
         std::string(buf, size_t(n))});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "62 1 0 0 40 older list invalid [0, 0, 0, 0] [0.0, 0.0, 0.0]\n");
    EXPECT_EQ(gl_renderer_frame_gen_json(buf, n), 0) << "one byte short of the text";
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(gl_renderer_frame_gen_json(buf, n + 1), n);
}

GLint texture_width(GLuint tex)
{
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glBindTexture(GL_TEXTURE_2D, 0);
    return w;
}

u32 read_pixel(GLuint fbo, int x, int y)
{
    u32 px = 0;
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return px;
}

TEST_F(GlFrameGenTest, GenerationSurfacesCopiesAndState)
{
    ASSERT_TRUE(open(320, 240, 1));
    gl_renderer_set_frame_generation(1);
    ASSERT_EQ(fg_surfaces_ensure(0), 1);
    EXPECT_EQ(s_fg_hr_S, 1);
    EXPECT_EQ(texture_width(s_fg_hr_tex), 1024);
    EXPECT_EQ(s_fg_cost.cold, 2) << "a new surface's first samples are cold";
    const GLuint first = s_fg_hr_fbo;
    ASSERT_EQ(fg_surfaces_ensure(0), 1);
    EXPECT_EQ(s_fg_hr_fbo, first) << "kept while the scale stays";

    // A colour copy between the scaled surface and the generation surface.
    draw_on_gpu(0, 0, 9, 9, 1, 0, 0, 1);
    fg_blit2(s_hr_fbo, s_fg_hr_fbo, 0, 0, 20, 0, 10, 10);
    EXPECT_EQ(read_pixel(s_fg_hr_fbo, 25, 5), 0xFF0000FFu);
    EXPECT_EQ(read_pixel(s_fg_hr_fbo, 5, 5), 0u) << "a new surface is cleared";

    // Another scale makes it again; a failed allocation is refused and nothing is kept.
    s_hr_scale = 2;
    ASSERT_EQ(fg_surfaces_ensure(0), 1);
    EXPECT_EQ(s_fg_hr_S, 2);
    EXPECT_EQ(texture_width(s_fg_hr_tex), 2048);
    s_hr_scale = 1;
    g_gl_test_fail_fg_surface = 1;
    EXPECT_EQ(fg_surfaces_ensure(0), 0);
    EXPECT_EQ(s_fg_hr_S, 0);
    EXPECT_EQ(s_fg_hr_fbo, 0u);
    ASSERT_EQ(fg_surfaces_ensure(0), 1);

    // The held real frame's show without a held frame only ends the plan.
    s_fg_pending = 1;
    const u64 shown = s_fg_real_presents.load();
    const u64 swaps = s_swaps_total;
    fg_present_real();
    EXPECT_EQ(s_fg_pending, 0);
    EXPECT_EQ(s_fg_real_presents.load(), shown);
    EXPECT_EQ(s_swaps_total, swaps);

    // A list's state snapshot made live, the per-triangle extras cleared.
    int32_t before[FG_STATE_WORDS] = {s_semi_en, s_semi_mode, s_mask_set, s_mask_check, s_tw_mask_x, s_tw_mask_y,
                                      s_tw_off_x, s_tw_off_y, s_mod_r, s_mod_g, s_mod_b, s_mod_raw,
                                      s_draw_area.x1, s_draw_area.y1, s_draw_area.x2, s_draw_area.y2, s_off_x,
                                      s_off_y};
    int32_t st[FG_STATE_WORDS] = {1, 2, 1, 0, 3, 4, 5, 6, 100, 110, 120, 1, 8, 9, 300, 200, 7, -7};
    s_pc_valid = s_pz_valid = 1;
    fg_state_apply(st, 0);
    EXPECT_EQ(s_semi_mode, 2);
    EXPECT_EQ(s_tw_off_y, 6);
    EXPECT_EQ(s_mod_b, 120);
    EXPECT_EQ(s_draw_area.x2, 300);
    EXPECT_EQ(s_off_y, -7);
    EXPECT_EQ(s_pc_valid, 0);
    EXPECT_EQ(s_pz_valid, 0);
    fg_state_apply(before, 0);

    // Switching off frees what generation owns.
    gl_renderer_set_frame_generation(0);
    EXPECT_EQ(s_fg_hr_fbo, 0u);
    EXPECT_EQ(s_fg_hr_S, 0);
}

// The GPU core's part by hand: every triangle preceded by its source, through the recording
// table into the ring; the render thread captures both into its frame lists.
TEST_F(GlFrameGenTest, RenderThreadCapturesTrianglesWithTheirSources)
{
    const GpuBackend* b = start_threaded();
    ASSERT_TRUE(b);
    ASSERT_EQ(b, gl_rt_backend());
    const u32 none[3] = {0, 0, 0};
    const s32 zero[9] = {};
    const s32 nxs[3] = {}, nys[3] = {};
    gl_renderer_fg_source(none, zero, zero, nxs, nys); // borrowed: not recorded
    // Switching on borrowed the context: the first frame is drawn directly, nothing recorded.
    // Then buffers 0, 0 and 0, 256 in turn; the capture learns each from its first present.
    for (int frame = 0; frame < 5; frame++)
        source_frame(b, frame, 10, 30, 1, 20, 500);
    rt_drain();
    const FgFrameList& l = s_fg_frames.l[s_fg_frames.newer];
    ASSERT_TRUE(l.valid);
    EXPECT_EQ(l.y, 0);
    ASSERT_EQ(l.prims.count, 10u);
    EXPECT_EQ(l.prims.items[9].source_id[0], 28u);
    EXPECT_FLOAT_EQ(l.prims.items[9].sx[1], 10 + 270 + 4 + 20);
    EXPECT_FLOAT_EQ(l.prims.items[9].sy[2], 70);
    EXPECT_FLOAT_EQ(l.prims.items[9].pos[2][2], 500);
    const FgFrameList& o = s_fg_frames.l[s_fg_frames.older];
    EXPECT_TRUE(o.valid);
    EXPECT_EQ(o.y, 256);
    EXPECT_FLOAT_EQ(o.prims.items[0].sy[0], 50) << "relative to the frame's origin";
    EXPECT_EQ(s_fg_frames.src_seen, 40u);
    EXPECT_EQ(s_fg_flips, 4u);
    EXPECT_STREQ(s_fg_frames.noplan_why, "");

    gl_renderer_set_frame_generation(0);
    gl_renderer_fg_source(none, zero, zero, nxs, nys); // off: nothing recorded
    rt_drain();
    EXPECT_EQ(s_fg_frames.src_seen, 40u);
}

} // namespace

namespace {

// A replay against the same commands drawn directly: one scene, captured while it is drawn.
class GlFrameGenReplayTest : public GlFrameGenTest {
protected:
    // Captures and draws one command through the direct table.
    void both(int id, const std::vector<u32>& w)
    {
        replayed(id, w);
        const GpuBackend& d = *gl_backend_direct();
        auto I = [&](int i) { return int(w[size_t(i)]); };
        auto H = [&](int i) { return u16(w[size_t(i)]); };
        switch (id) {
        case 1: d.set_semi_transparency(I(0), I(1)); break;
        case 4: d.set_color_modulation(I(0), I(1), I(2), I(3)); break;
        case 7: d.fill_rect(I(0), I(1), I(2), I(3), H(4)); break;
        case 9: d.draw_flat_triangle(I(0) + dx_, I(1), I(2) + dx_, I(3), I(4) + dx_, I(5), H(6)); break;
        case 10:
            d.draw_gouraud_triangle(I(0) + dx_, I(1), H(2), I(3) + dx_, I(4), H(5), I(6) + dx_, I(7), H(8));
            break;
        case 13: d.draw_flat_rect(I(0), I(1), I(2), I(3), H(4)); break;
        case 16: d.draw_line(I(0), I(1), I(2), I(3), H(4)); break;
        case 20: d.set_draw_area(I(0), I(1), I(2), I(3)); break;
        case 24: d.wide_set_target(I(0)); break;
        case 26: d.wide_clear(I(0), I(1), I(2), H(3)); break;
        case 39: d.set_depth_triangle(I(0), 1.0f, 1.0f, 1.0f); break;
        default: break;
        }
    }
    // The scene: triangles (flat, shaded), a fill after the first, a rectangle and a line, with
    // draw-area, modulation and semi-transparency changes; triangles drawn dx_ to the right.
    void scene(void)
    {
        const u32 one = 0x3F800000; // 1.0f
        both(9, {20, 20, 80, 20, 20, 80, 0x001F});
        both(7, {200, 10, 30, 30, 0x03E0});
        both(4, {128, 64, 128, 0});
        if (depth_)
            both(39, {1, one, one, one});
        both(10, {100, 30, 0x7C00, 160, 40, 0x03E0, 110, 100, 0x001F});
        both(20, {0, 0, 150, 239});
        both(13, {120, 120, 60, 40, 0x7FFF}); // clipped by the draw area
        both(1, {1, 0});
        both(16, {10, 200, 300, 220, 0x7C1F});
        both(20, {0, 0, 319, 239});
    }
    std::vector<u16> display(void)
    {
        gl_renderer_sync_cpu();
        std::vector<u16> out;
        for (int y = 0; y < 240; y++)
            out.insert(out.end(), s_vram + y * 1024, s_vram + y * 1024 + 320);
        return out;
    }
    void clear_display(void)
    {
        const GpuBackend& d = *gl_backend_direct();
        d.set_semi_transparency(0, 0);
        d.set_color_modulation(128, 128, 128, 0);
        d.fill_rect(0, 0, 320, 240, 0);
    }
    // The scene captured into a finished list (0, 0, 320 x 240); its display as drawn.
    const FgFrameList* capture(std::vector<u16>* drawn)
    {
        clear_display(); // the list starts from this state
        gl_renderer_set_frame_generation(1);
        const FgFrameRect r{0, 0, 320, 240};
        const u32 args[6] = {0, 0, 320, 240, 0, 0};
        fg_present_buffers(&s_fg_frames, r);
        scene();
        *drawn = display();
        fg_present_finish(&s_fg_frames, 31, args, r);
        return &s_fg_frames.l[s_fg_frames.newer];
    }
    int dx_ = 0;
    bool depth_ = false; // a depth triangle before the second triangle
};

// Differing pixels of two displays and the first of them, for the failure message.
std::string differences(const std::vector<u16>& a, const std::vector<u16>& b)
{
    size_t n = 0, first = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i] != b[i] && !n++)
            first = i;
    if (!n)
        return "";
    return std::to_string(n) + " pixels differ, first at " + std::to_string(first % 320) + "," +
           std::to_string(first / 320) + ": " + std::to_string(a[first]) + " vs " + std::to_string(b[first]);
}

TEST_F(GlFrameGenReplayTest, RecordedPositionsRedrawTheFrame)
{
    ASSERT_TRUE(start_drawing(1));
    std::vector<u16> drawn;
    const FgFrameList* l = capture(&drawn);
    ASSERT_TRUE(l->valid);
    ASSERT_EQ(l->prims.count, 2u);
    clear_display();
    fg_replay_at(l, nullptr, nullptr);
    EXPECT_EQ(differences(display(), drawn), "");
    s_fg_verts.clear();
    clear_display();
    fg_replay(nullptr, l, 0.5, 0); // no marks: recorded positions
    EXPECT_EQ(differences(display(), drawn), "");
}

TEST_F(GlFrameGenReplayTest, MovedPositionsAndPositionsThatAreNoNumber)
{
    ASSERT_TRUE(start_drawing(1));
    std::vector<u16> unused;
    const FgFrameList* l = capture(&unused);
    ASSERT_EQ(l->prims.count, 2u);
    // The triangles drawn 7 pixels to the right give the picture of positions moved by 7.
    clear_display();
    dx_ = 7;
    scene();
    const std::vector<u16> moved = display();
    std::vector<float> px(6), py(6);
    for (int p = 0; p < 2; p++)
        for (int k = 0; k < 3; k++) {
            px[3 * p + k] = l->prims.items[p].sx[k] + 7;
            py[3 * p + k] = l->prims.items[p].sy[k];
        }
    clear_display();
    fg_replay_at(l, px.data(), py.data());
    EXPECT_EQ(differences(display(), moved), "");

    // The second triangle (after a depth triangle) has a position that is no number: not drawn,
    // and no precise or depth state is left for what follows.
    depth_ = true;
    dx_ = 0;
    l = capture(&unused);
    ASSERT_EQ(l->prims.count, 2u);
    px[3] = std::nanf("");
    clear_display();
    fg_replay_at(l, px.data(), py.data());
    const std::vector<u16> skipped = display();
    EXPECT_EQ(skipped[40 * 320 + 40], 0x001F) << "first triangle drawn";
    EXPECT_EQ(skipped[60 * 320 + 130], 0) << "second triangle skipped";
    EXPECT_EQ(s_pc_valid, 0);
    EXPECT_EQ(s_pz_valid, 0);
}

// The widescreen composite words a list starts with are made live by its replay, a command 33
// in it replaces them, and a generated frame puts the render thread's own back; each replayed
// command's header flags are its class while it runs, the classified bit cleared at the end.
TEST_F(GlFrameGenReplayTest, CompositeWordsAndClassFlagsFollowTheList)
{
    ASSERT_TRUE(start_drawing(1));
    struct Case {
        bool command;
        int want[3];
    } cases[] = {{false, {1, 0, 1}}, {true, {0, 5, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        gl_rth_set_composite(1, 0, 1);
        clear_display();
        gl_renderer_set_frame_generation(1);
        const FgFrameRect r{0, 0, 320, 240};
        const u32 args[6] = {0, 0, 320, 240, 0, 0};
        for (int frame = 0; frame < 2; frame++) {
            fg_present_buffers(&s_fg_frames, r);
            fg_test_replayed(9, {20, 20, 80, 20, 20, 80, 0x001F}, 0x0B);
            if (c.command)
                replayed(33, {0, 5, 0});
            fg_test_replayed(13, {120, 120, 60, 40, 0x7FFF}, 0x0D);
            fg_present_finish(&s_fg_frames, 31, args, r);
        }
        const FgFrameList* l = &s_fg_frames.l[s_fg_frames.newer];
        EXPECT_EQ(l->state[FG_ST_FLAT_BACKDROP], 1);
        EXPECT_EQ(l->state[FG_ST_BG_FULL_COMPOSITE], 1);
        gl_rth_set_composite(7, 7, 7);
        fg_replay_at(l, nullptr, nullptr);
        EXPECT_EQ((std::vector<int>{s_rths_flat_bd, s_rths_vp_w, s_rths_bg_full}),
                  (std::vector<int>(c.want, c.want + 3)));
        EXPECT_EQ(s_rthx_prim, 0);
        EXPECT_EQ(s_rthx_tagged, 0);
        EXPECT_EQ(s_rthx_backdrop, 3) << "the rectangle's phase";
        gl_rth_set_composite(7, 7, 7);
        s_fg_frames.pa = s_fg_frames.older;
        s_fg_frames.pb = s_fg_frames.newer;
        ASSERT_EQ(fg_draw_generated(0.5), 1);
        EXPECT_EQ((std::vector<int>{s_rths_flat_bd, s_rths_vp_w, s_rths_bg_full}), (std::vector<int>{7, 7, 7}));
    }
    gl_rth_set_composite(0, 0, 0);
}

// A frame whose picture is already on the target (the generated frame's copy of the real one):
// with only some triangles moved, drawing again just where they were and go gives the picture
// of drawing the whole list again. The scene: a static background triangle, a moving triangle
// over it, a static semi-transparent triangle and a rectangle over its path, a fill after the
// first triangle, a second moving triangle in another band and a static line across both.
TEST_F(GlFrameGenReplayTest, MovedPartsAloneRedrawnGiveTheWholeRedraw)
{
    ASSERT_TRUE(start_drawing(1));
    clear_display();
    gl_renderer_set_frame_generation(1);
    const FgFrameRect r{0, 0, 320, 240};
    const u32 args[6] = {0, 0, 320, 240, 0, 0};
    fg_present_buffers(&s_fg_frames, r);
    both(9, {0, 0, 300, 0, 0, 230, 0x0210});
    both(9, {40, 40, 100, 40, 40, 100, 0x001F});
    both(7, {150, 150, 40, 40, 0x03E0});
    both(1, {1, 0});
    both(10, {60, 50, 0x7C00, 140, 50, 0x03E0, 60, 120, 0x001F});
    both(1, {0, 0});
    both(13, {90, 60, 30, 20, 0x7FFF});
    both(9, {220, 180, 260, 180, 220, 220, 0x7C00});
    both(16, {0, 110, 319, 200, 0x7C1F});
    fg_present_finish(&s_fg_frames, 31, args, r);
    const FgFrameList* l = &s_fg_frames.l[s_fg_frames.newer];
    ASSERT_EQ(l->prims.count, 4u);
    struct Case {
        const char* what;
        float dx1, dy1, dx3; // moves of the second and the fourth triangle
        bool nan1;           // the second triangle's position is no number
    };
    const Case cases[] = {
        {"one triangle moved right", 7, 0, 0, false},
        {"one moved down, a sub-pixel move in another band", 0, 5, 0.5f, false},
        {"two moved", -6, 3, -9, false},
        {"one not drawn (no number)", 0, 0, 4, true},
    };
    const float nan = std::nanf("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> px(12), py(12);
        for (int p = 0; p < 4; p++)
            for (int k = 0; k < 3; k++) {
                px[3 * p + k] = l->prims.items[p].sx[k] + (p == 1 ? c.dx1 : p == 3 ? c.dx3 : 0);
                py[3 * p + k] = l->prims.items[p].sy[k] + (p == 1 ? c.dy1 : 0);
            }
        if (c.nan1)
            px[3] = nan;
        // The target holds the frame's own picture each time.
        auto redraw = [&](int reuse, u16 mark) {
            clear_display();
            fg_replay_at(l, nullptr, nullptr);
            if (mark) // a static part of the kept picture changed: kept when reused
                gl_backend_direct()->fill_rect(10, 200, 4, 4, mark);
            s_fg_replay_reuse = u8(reuse);
            fg_replay_at(l, px.data(), py.data());
            s_fg_replay_reuse = 0;
            return display();
        };
        const std::vector<u16> whole = redraw(0, 0);
        EXPECT_EQ(differences(redraw(1, 0), whole), "");
        EXPECT_EQ(redraw(1, 0x7FFF)[202 * 320 + 12], 0x7FFF) << "the static part is not drawn again";
    }
}

// After its present the newest frame's picture stays its own until something is written on its
// display (320 x 240 at the origin; drawing goes to the buffer below); finishing the next frame
// makes it whole again.
TEST_F(GlFrameGenTest, WritesOnTheNewestDisplayAfterItsPresentEndTheReuseOfItsPicture)
{
    ASSERT_TRUE(start_drawing(1));
    gl_renderer_set_frame_generation(1);
    struct Case {
        const char* what;
        int id;
        std::vector<u32> w;
        int intact;
    };
    const Case cases[] = {
        {"fill over its corner", 7, {300, 230, 40, 40, 0}, 0},
        {"fill beside it", 7, {320, 0, 64, 64, 0}, 1},
        {"fill wrapping round", 7, {1000, 0, 100, 8, 0}, 0},
        {"copy onto it", 8, {512, 0, 100, 100, 8, 8}, 0},
        {"copy out of it", 8, {0, 0, 512, 0, 100, 100}, 1},
        {"upload into it", 19, {16, 16, 1, 1, 0}, 0},
        {"pixel below it", 18, {5, 300, 0}, 1},
        {"triangle drawn below it", 9, {10, 10, 50, 10, 10, 50, 0x1234}, 1},
    };
    const FgFrameRect r{0, 0, 320, 240};
    const u32 args[6] = {0, 0, 320, 240, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fg_present_buffers(&s_fg_frames, r);
        replayed(20, {0, 0, 319, 239});
        replayed(9, {10, 10, 50, 10, 10, 50, 0x1234}); // the frame drawn on its display
        fg_present_finish(&s_fg_frames, 31, args, r);
        replayed(20, {0, 256, 319, 495});
        EXPECT_EQ(fg_base_intact(), 1);
        replayed(c.id, c.w);
        EXPECT_EQ(fg_base_intact(), c.intact);
    }
    replayed(20, {0, 0, 319, 239});
    replayed(9, {10, 10, 50, 10, 10, 50, 0x1234});
    EXPECT_EQ(fg_base_intact(), 0) << "triangle drawn on it";
}

// A native-wide frame (426 wide, margins of 53) whose triangles reach into the left margin,
// its wide target taken from the state the list starts with or from a command in it: replayed
// onto the wide generation surface standing in for the base's slot, it gives the wide picture
// drawn directly, and the real slot keeps what it had.
TEST_F(GlFrameGenReplayTest, WideFrameReplaysOntoTheWideGenerationSurface)
{
    ASSERT_TRUE(start_drawing(1));
    const GpuBackend& d = *gl_backend_direct();
    d.wide_configure(426, 53);
    std::vector<u32> rows(426 * 240);
    auto wide_picture = [&] {
        EXPECT_EQ(glb_render_wide_display(rows.data(), 426 * 4, 0, 0, 240), 426 * 240);
        return rows;
    };
    const u32 wide_args[4] = {0, 0, 240, 0};
    const FgFrameRect r = fg_present_rect(32, wide_args, 426, 53);
    ASSERT_EQ(r.w, 320);
    for (int by_command = 0; by_command < 2; by_command++) {
        SCOPED_TRACE(by_command);
        gl_renderer_set_frame_generation(0);
        clear_display();
        if (by_command)
            d.wide_disable_target();
        else
            d.wide_set_target(0);
        d.wide_clear(0, 0, 512, 0);
        gl_renderer_set_frame_generation(1);
        fg_present_buffers(&s_fg_frames, r);
        if (by_command) { // the list starts at the fill, before the target is chosen
            both(7, {0, 0, 320, 240, 0});
            both(24, {0});
        }
        both(9, {u32(-40), 20, 60, 20, u32(-40), 80, 0x001F});
        both(10, {100, 30, 0x7C00, 160, 40, 0x03E0, 110, 100, 0x001F});
        fg_present_finish(&s_fg_frames, 32, wide_args, r);
        const FgFrameList* l = &s_fg_frames.l[s_fg_frames.newer];
        ASSERT_TRUE(l->valid);
        ASSERT_EQ(l->wide_present, 1);
        EXPECT_EQ(l->state[FG_ST_WIDE_ACTIVE], by_command ? 0 : 1);
        const std::vector<u32> drawn = wide_picture();
        ASSERT_NE(drawn[30 * 426 + 20] & 0xFFFFFF, 0u) << "the first triangle reaches the margin";

        d.wide_clear(0, 0, 512, 0x7FFF); // the real slot, white
        const u32 white = wide_picture()[30 * 426 + 20];
        ASSERT_TRUE(fg_surfaces_ensure(1));
        const int slot = fg_wide_redirect(0);
        ASSERT_GE(slot, 0);
        d.wide_clear(0, 0, 512, 0);
        clear_display();
        d.wide_disable_target();
        fg_replay(nullptr, l, 0.5, s_wide_fbo[slot]);
        EXPECT_EQ(wide_picture(), drawn);
        fg_wide_redirect(0);
        clear_display();
        EXPECT_EQ(wide_picture()[30 * 426 + 20], white) << "the real slot's margin untouched";
    }

    // A generated frame between two such frames, composed as the wide picture filling a window
    // of its aspect: the triangle in the left margin shows, the right margin stays black, and
    // the real slot is its own again afterwards.
    ASSERT_TRUE(open(426, 240, 1)); // a new renderer
    s_aspect_num = 426;
    s_aspect_den = 240;
    gl_renderer_set_frame_generation(0);
    d.wide_configure(426, 53);
    d.wide_set_target(0);
    d.wide_clear(0, 0, 512, 0);
    clear_display();
    gl_renderer_set_frame_generation(1);
    for (int frame = 0; frame < 2; frame++) {
        fg_present_buffers(&s_fg_frames, r);
        both(9, {u32(-40), 20, 60, 20, u32(-40), 80, 0x001F});
        fg_present_finish(&s_fg_frames, 32, wide_args, r);
    }
    s_fg_frames.pa = s_fg_frames.older;
    s_fg_frames.pb = s_fg_frames.newer;
    const GLuint real_slot = s_wide_fbo[0];
    ASSERT_EQ(fg_draw_generated(0.5), 1);
    EXPECT_EQ(s_wide_fbo[0], real_slot);
    std::vector<u32> win(426 * 240);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(0, 0, 426, 240, GL_RGBA, GL_UNSIGNED_BYTE, win.data());
    EXPECT_NE(win[size_t(239 - 30) * 426 + 80] & 0xFFFFFF, 0u) << "27 pixels into the picture, not 60";
    EXPECT_EQ(win[size_t(239 - 30) * 426 + 410] & 0xFFFFFF, 0u);
    d.wide_configure(0, 0);
}

} // namespace

namespace {

// Real frames paced at 60 per second on a 144 Hz display, forced: each is held back, up to two
// generated frames go before it, and it is shown last (its own swap).
TEST_F(GlFrameGenTest, GeneratedFramesGoBeforeEachHeldRealFrame)
{
    set_switch("PSX_FRAME_GEN_FORCE", "1");
    gl_renderer_frame_gen_configure(144, 60);
    const GpuBackend* b = start_threaded();
    ASSERT_TRUE(b);
    EXPECT_EQ(s_fg_force, 1);
    for (int frame = 0; frame < 8; frame++) {
        source_frame(b, frame, 12, 25, 4, 40, 1024);
        std::this_thread::sleep_for(std::chrono::milliseconds(17));
    }
    // A borrow shows a held real frame at once and ends its plan.
    b->vram_read(0, 0);
    EXPECT_EQ(s_fg_pending, 0);
    EXPECT_EQ(s_fg_real_kept, 0);
    gl_renderer_render_thread_frame_boundary();
    for (int frame = 8; frame < 12; frame++) {
        source_frame(b, frame, 12, 25, 4, 40, 1024);
        std::this_thread::sleep_for(std::chrono::milliseconds(17));
    }
    rt_drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    rt_drain();
    u64 generated = 0, real = 0;
    gl_renderer_frame_gen_counts(&generated, &real);
    // The first pair of lists exists at the fourth real frame (the first one is drawn while
    // switching on borrowed the context); a render thread that falls behind ends plans early,
    // so only the order is certain: every plan shows its generated frames, then its held frame.
    EXPECT_GE(generated, 1u);
    EXPECT_GE(real, 1u);
    EXPECT_LE(generated, 2 * real);
    EXPECT_EQ(s_fg_pending, 0);
    EXPECT_EQ(s_fg_real_kept, 0) << "every held real frame was shown";
    char buf[8192];
    ASSERT_GT(gl_renderer_frame_gen_json(buf, sizeof buf), 0);
    EXPECT_NE(std::string(buf).find("\"slots\":3"), std::string::npos) << buf;
    EXPECT_NE(std::string(buf).find("\"verdict_ok\":1"), std::string::npos) << buf;
    // The real frames' cost and the generated frames' timings reach the controllers.
    EXPECT_GT(s_fg_real_ema, 0);
    EXPECT_GT(s_fg_cost.samples + s_fg_cost.skipped, 0) << buf;
}

} // namespace

namespace {

// Allocation failures of a frame list and of the kept real frame or a generation surface
// never cost a real frame: every replayed present reaches the window, held or not.
TEST_F(GlFrameGenTest, AllocationFailuresStillShowEveryRealFrame)
{
    set_switch("PSX_FRAME_GEN_FORCE", "1");
    gl_renderer_frame_gen_configure(144, 60);
    const GpuBackend* b = start_threaded();
    ASSERT_TRUE(b);
    struct Case {
        const char* what;
        int surface; // the next surface allocation fails
        int list;    // the next allocation of the capture fails
    } cases[] = {{"surface", 1, 0}, {"list", 0, 1}};
    int frame = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt_drain(); // the render thread is idle while the hooks are armed
        g_gl_test_fail_fg_surface = c.surface;
        if (c.list) {
            fg_free(s_fg_frames.raw); // the raw records must grow again
            s_fg_frames.raw = nullptr;
            s_fg_frames.raw_capacity = s_fg_frames.nraw = 0;
            fg_alloc_fail_nth(0);
        }
        const u64 swaps = s_swaps_total, presents = s_rth_presents, stale = s_rth_presents_stale;
        const u64 held = s_fg_real_presents.load();
        for (int i = 0; i < 6; i++, frame++) {
            source_frame(b, frame, 12, 25, 4, 40, 1024);
            std::this_thread::sleep_for(std::chrono::milliseconds(17));
        }
        rt_drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        rt_drain();
        const u64 real_shown = (s_rth_presents - presents) - (s_rth_presents_stale - stale);
        const u64 generated_and_real = s_swaps_total - swaps;
        EXPECT_GE(generated_and_real, real_shown);
        EXPECT_EQ(s_fg_real_kept, 0);
        EXPECT_EQ(g_gl_test_fail_fg_surface, 0) << "the failure was met";
        EXPECT_GE(s_fg_real_presents.load(), held);
    }
    fg_alloc_fail_nth(-1);
}

} // namespace

namespace {

// A generated frame at phase 0.5 between two real frames whose triangles moved 8 pixels to the
// right (the camera moved): in the window, each triangle's left edge lies halfway.
TEST_F(GlFrameGenTest, GeneratedFrameAtHalfPhaseShowsTheMidpointPose)
{
    set_switch("PSX_FRAME_GEN_FORCE", "1");
    ASSERT_TRUE(start_drawing(1));
    ASSERT_TRUE(open(320, 240, 1));
    gl_renderer_frame_gen_configure(144, 60);
    gl_renderer_set_frame_generation(1);
    for (int frame = 0; frame < 3; frame++)
        real_frame(frame, 8);
    ASSERT_EQ(real_frame(3, 8), 2);
    EXPECT_EQ(s_fg_fit.ok, 1) << s_fg_frames.noplan_why;
    s_fg_frames.pa = s_fg_frames.older;
    s_fg_frames.pb = s_fg_frames.newer;
    ASSERT_EQ(fg_draw_generated(0.5), 1);
    std::vector<u32> win(320 * 240);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(0, 0, 320, 240, GL_RGBA, GL_UNSIGNED_BYTE, win.data());
    auto lit = [&](int x, int y) { return (win[size_t(239 - y) * 320 + size_t(x)] & 0xFFFFFF) != 0; };
    // Triangle 9 (second row, second column, rows 60 to 90 of the frame): its left edge at
    // x = 55 + 8 x frame, so 71 in the older frame, 79 in the newer and 75 halfway.
    for (int y = 65; y <= 85; y += 10) {
        SCOPED_TRACE(y);
        EXPECT_FALSE(lit(73, y)) << "left of the midpoint edge (covered in the older frame)";
        EXPECT_TRUE(lit(77, y)) << "right of the midpoint edge (empty in the newer frame)";
    }
}

// While high-resolution window tiles are active the planned generated frames are skipped: each
// counts as shown and nothing is presented for it; the held real frame still ends the plan.
TEST_F(GlFrameGenTest, WindowTilesSkipGeneratedFramesButTheRealFrameIsShown)
{
    set_switch("PSX_FRAME_GEN_FORCE", "1");
    ASSERT_TRUE(start_drawing(1));
    ASSERT_TRUE(open(320, 240, 1));
    for (int tiles = 0; tiles < 2; tiles++) {
        SCOPED_TRACE(tiles);
        reset_frame_gen();
        gl_renderer_frame_gen_configure(144, 60);
        gl_renderer_set_frame_generation(1);
        for (int frame = 0; frame < 3; frame++)
            real_frame(frame, 8);
        ASSERT_EQ(real_frame(3, 8), 2);
        // A new picture each time (an unchanged one is not presented again), presented into the
        // held real frame.
        gl_backend_direct()->fill_rect(0, 256, 320, 240, u16(0x1F << (5 * tiles)));
        s_fg_capture_real = 1;
        gl_renderer_present_vram(0, 256, 320, 240, 0, 0);
        s_fg_capture_real = 0;
        ASSERT_EQ(s_fg_real_kept, 1);
        s_hiw = tiles;
        const u64 swaps = s_swaps_total, generated = s_fg_generated.load(), real = s_fg_real_presents.load();
        s_fg_due = 0;
        fg_plan_begin(rt_now_ns()); // its first frame is due at once
        const int n = s_fg_n;
        ASSERT_GE(n, 1);
        for (int i = 0; i < 8 && s_fg_pending; i++)
            fg_tick_with(s_fg_due, 0, s_fg_bp_seen);
        s_hiw = 0;
        EXPECT_EQ(s_fg_pending, 0);
        EXPECT_EQ(s_fg_k, n + 1) << "every planned frame counted as shown";
        EXPECT_EQ(s_fg_generated.load() - generated, tiles ? 0u : u64(n));
        EXPECT_EQ(s_fg_real_presents.load() - real, 1u);
        EXPECT_EQ(s_swaps_total - swaps, (tiles ? 0u : u64(n)) + 1);
    }
}

} // namespace
