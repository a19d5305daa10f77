// Dynamic resolution on the OpenGL renderer: a 4 -> 2 -> 4 step over a surface of distinct
// sub-pixels checked against dynres_model.py's numpy resample (displayed and drawing areas
// carried at full detail, the rest, a page drawn at 4x included, back as the nearest up-scale
// of the 1x copy, whatever filter the sources were left with); the steps' edge cases (same level, clamps, a render pass deferring to the
// next present, a surface that cannot be allocated, high-resolution windows); the mask
// stencil rebuilt over all of VRAM after a step; a step back taking the surface the step
// before replaced, its depth and stencil clear; native-wide surfaces resampled with the step
// (the margins only on the fast path), in place or dropped when no new one can be had; and
// with the render thread running, steps travelling as command 36 with the recorded level
// reported.
#include <cstdlib>
#include <random>
#include <vector>

#include "render/gl/gl_dynres.h"
#include "render/gl/gl_pass.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/render_thread.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/render/gl/gl_present_fixture.h"
#include "tests/support/process_run.h"

namespace {

// A framebuffer's w x h pixels as RGBA bytes, row 0 first.
std::vector<u8> read_fbo(GLuint fbo, int w, int h)
{
    std::vector<u8> px(size_t(w) * h * 4);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return px;
}
std::vector<u8> read_surface(void) { return read_fbo(s_hr_fbo, 1024 * s_hr_scale, 512 * s_hr_scale); }

// Every sub-pixel of a texture different from its neighbours.
void fill_with_noise(GLuint tex, int w, int h, int seed)
{
    std::vector<u8> px(size_t(w) * h * 4);
    std::mt19937 rng(seed);
    for (u8& b : px)
        b = u8(rng());
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}
void fill_surface_with_noise(int seed)
{
    gl_renderer_flush_cpu_uploads();
    fill_with_noise(s_hr_tex, 1024 * s_hr_scale, 512 * s_hr_scale, seed);
}

// The display at (64, 16), 320 x 240.
void show_display(void)
{
    gpu_write_gp1(0x03000000);
    gpu_write_gp1(0x05000000 | 16u << 10 | 64u);
    gpu_write_gp1(0x08000001);
}

class GlDynres : public GlPresentTest {
protected:
    void SetUp() override
    {
        GlPresentTest::SetUp();
        gr_set_backend(1);
        gpu_set_power_on_video_mode(0);
        gpu_init();
    }
    void TearDown() override
    {
        gl_renderer_render_thread_stop();
        g_gl_test_rt_record = nullptr;
        g_gl_test_fail_hr_scale = 0;
        g_gl_test_fail_wide_scale = 0;
        gl_renderer_set_wide_fast(1);
        gl_renderer_set_dynamic_resolution(0);
        gr_set_backend(0);
        set_switch("PSX_GL_HIRES_WINDOW", nullptr);
        GlPresentTest::TearDown();
    }
    int open_dynamic(int scale)
    {
        gl_renderer_set_dynamic_resolution(1);
        if (!open(320, 240, scale))
            return 0;
        const GpuBackend& gl = *gl_backend_get();
        gl.set_draw_area(0, 0, 1023, 511);
        return gl_renderer_dynamic_resolution_ceiling();
    }
    // A texture left filtering bilinearly, as a smoothed present leaves the one it shows: the
    // steps resample by nearest neighbour whatever its filter.
    static void filter_linear(GLuint tex)
    {
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // No sampler object is left bound: later passes sample with their textures' own filters.
    static void expect_no_sampler_bound(void)
    {
        p_glActiveTexture(GL_TEXTURE0);
        GLint sampler = -1;
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        EXPECT_EQ(sampler, 0);
    }
    // The model's verdict on a surface before and after a step; flags and carried rectangles
    // ("x,y,w,h") as dynres_model.py takes them.
    void expect_model(const std::vector<u8>& before, int from, const std::vector<u8>& after, int to,
                      std::vector<std::string> rects)
    {
        std::vector<std::string> args = {CORVANE_NUMPY_PYTHON, CORVANE_SOURCE_DIR "/tests/render/gl/dynres_model.py",
                                         scratch_file("before.raw", before.data(), before.size()),
                                         std::to_string(from),
                                         scratch_file("after.raw", after.data(), after.size()), std::to_string(to)};
        args.insert(args.end(), rects.begin(), rects.end());
        const ProcessRun r = run_process(args, 120000);
        EXPECT_EQ(r.status, 0) << from << " -> " << to << ": " << r.out << r.err;
    }
    // The step from the current scale to `to` compared with the model.
    void step_matches_model(int to, const std::vector<std::string>& rects)
    {
        const int from = s_hr_scale;
        const std::vector<u8> before = read_surface();
        filter_linear(s_scratch_tex);
        ASSERT_EQ(gl_renderer_step_internal_scale_now(to), 1);
        ASSERT_EQ(s_hr_scale, to);
        expect_no_sampler_bound();
        expect_model(before, from, read_surface(), to, rects);
    }
};

TEST_F(GlDynres, StepsCarryTheDisplayedAndDrawingAreasAndRebuildTheRestFrom1x)
{
    ASSERT_EQ(open_dynamic(4), 4);
    GlDynresStats st0;
    gl_renderer_dynres_stats(&st0);
    show_display();
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    ASSERT_EQ(info.vram_x, 64);
    ASSERT_EQ(info.vram_y, 16);
    ASSERT_EQ(info.width, 320);
    ASSERT_EQ(info.height, 240);
    gl_backend_get()->set_draw_area(600, 300, 855, 427); // outside the display: carried as well
    fill_surface_with_noise(1);
    const std::vector<u8> original = read_surface();
    const std::vector<std::string> rects = {"64,16,320,240", "600,300,256,128"};
    step_matches_model(2, rects);
    step_matches_model(4, rects);

    // A page drawn at 4x elsewhere comes back with 1x detail: every 4 x 4 block its first
    // sub-pixel from before the steps.
    const std::vector<u8> now = read_surface();
    const int W = 4096;
    long wrong = 0;
    for (int y = 100 * 4; y < 164 * 4; y++)
        for (int x = 900 * 4; x < 964 * 4; x++)
            for (int c = 0; c < 4; c++)
                wrong += now[(size_t(y) * W + x) * 4 + c] != original[(size_t(y / 4 * 4) * W + x / 4 * 4) * 4 + c];
    EXPECT_EQ(wrong, 0);

    GlDynresStats st;
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.steps - st0.steps, 2u);
    EXPECT_EQ(st.last_from, 2);
    EXPECT_EQ(st.last_to, 4);
    EXPECT_EQ(st.rects, 2);
    EXPECT_EQ(st.hr_reallocs - st0.hr_reallocs, 2u);
    EXPECT_EQ(st.level, 4);
    EXPECT_EQ(gl_test_debug_errors(), 0);

    // The drawing area inside the display is carried once; a display turned off leaves the
    // drawing area alone.
    gl_backend_get()->set_draw_area(100, 50, 199, 99);
    fill_surface_with_noise(2);
    step_matches_model(3, {"64,16,320,240"});
    gpu_write_gp1(0x03000001);
    fill_surface_with_noise(3);
    step_matches_model(1, {"100,50,100,50"});

    // A display running past the right edge of VRAM is carried up to the edge, its last
    // column too (from 2x, where carried and rebuilt pixels differ).
    gpu_write_gp1(0x03000000);
    gpu_write_gp1(0x05000000 | 16u << 10 | 900u);
    fill_surface_with_noise(4);
    step_matches_model(2, {"900,16,124,240", "100,50,100,50"});
    fill_surface_with_noise(5);
    step_matches_model(3, {"900,16,124,240", "100,50,100,50"});
    EXPECT_EQ(gl_test_debug_errors(), 0);
}

// The new surface's stencil starts clear, so a step leaves the whole of VRAM to be rebuilt:
// once mask checking is on (at once when it already was), stencil bit 0 follows every
// sub-pixel's mask bit (alpha 128 and up), to the last column and row.
TEST_F(GlDynres, AStepRebuildsTheMaskStencilOverAllOfVram)
{
    ASSERT_EQ(open_dynamic(4), 4);
    show_display();
    const GpuBackend& b = *gl_backend_get();
    const struct {
        int check_during_step, to;
    } cases[] = {{0, 2}, {1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        b.set_mask_bits(0, c.check_during_step);
        fill_surface_with_noise(10 + c.to);
        ASSERT_EQ(gl_renderer_step_internal_scale_now(c.to), 1);
        if (!c.check_during_step) {
            EXPECT_EQ(s_stencil_valid, 0);
            b.set_mask_bits(0, 1);
        }
        const int W = 1024 * c.to, H = 512 * c.to;
        const std::vector<u8> px = read_surface(), stencil = fbo_stencil(s_hr_fbo, W, H);
        long wrong = 0, set = 0;
        for (size_t k = 0; k < stencil.size(); k++) {
            const int mask = px[k * 4 + 3] >= 128;
            wrong += (stencil[k] & 1) != mask;
            set += mask;
        }
        EXPECT_GT(set, 0);
        EXPECT_EQ(wrong, 0);
        for (const size_t corner : {size_t(0), size_t(W - 1), size_t(W) * (H - 1), size_t(W) * H - 1})
            EXPECT_EQ(stencil[corner] & 1, px[corner * 4 + 3] >= 128 ? 1 : 0) << "sub-pixel " << corner;
        b.set_mask_bits(0, 0);
    }
    EXPECT_EQ(gl_test_debug_errors(), 0);
}

// A step back to the scale the previous step left takes the surface that step replaced
// instead of a new one, its depth and stencil cleared as a new surface's are; switching
// dynamic resolution off lets the kept surface go.
TEST_F(GlDynres, AStepBackReusesTheReplacedSurfaceWithClearDepthAndStencil)
{
    ASSERT_EQ(open_dynamic(4), 4);
    show_display();
    const GLuint at4 = s_hr_tex;
    const int W = 4096, H = 2048;
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    glDisable(GL_SCISSOR_TEST);
    glStencilMask(0xFF);
    glClearStencil(0x5A);
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearStencil(0);
    glClearDepth(1.0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ASSERT_EQ(gl_renderer_step_internal_scale_now(2), 1);
    const GLuint at2 = s_hr_tex;
    EXPECT_NE(at2, at4);
    ASSERT_EQ(gl_renderer_step_internal_scale_now(4), 1);
    EXPECT_EQ(s_hr_tex, at4) << "the 4x surface came back";
    EXPECT_EQ(s_hr_alloc, 4);
    const std::vector<u8> stencil = fbo_stencil(s_hr_fbo, W, H);
    long dirty = 0;
    for (const u8 v : stencil)
        dirty += v != 0;
    EXPECT_EQ(dirty, 0) << "stencil left from before the steps";
    std::vector<float> depth(size_t(W) * H);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
    glReadPixels(0, 0, W, H, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    long near = 0;
    for (const float d : depth)
        near += d != 1.0f;
    EXPECT_EQ(near, 0) << "depth left from before the steps";
    ASSERT_EQ(gl_renderer_step_internal_scale_now(2), 1);
    EXPECT_EQ(s_hr_tex, at2) << "and the 2x one again";

    // Off: the step back to the ceiling keeps nothing, so a later step allocates anew.
    EXPECT_EQ(gl_renderer_set_dynamic_resolution(0), 4);
    gl_renderer_present_vram(64, 16, 320, 240, 0, 0);
    EXPECT_EQ(s_hr_scale, 4);
    EXPECT_EQ(glIsTexture(at2), GL_FALSE);
    EXPECT_EQ(gl_test_debug_errors(), 0);
}

// Native-wide surfaces when a new one cannot be had at the new level: below the level the
// surface was allocated at, it is resampled in place, in strips of 64 rows taken in the order
// that never overwrites rows still to be read (down: from the top; up: from the bottom);
// above it, the surface is dropped and the current target with it.
TEST_F(GlDynres, WideSurfacesThatCannotBeReallocated)
{
    ASSERT_EQ(open_dynamic(4), 4);
    const GpuBackend& b = *gl_backend_get();
    b.wide_configure(426, 53);
    gl_renderer_set_wide_fast(0);
    b.wide_set_target(0);
    const int slot = wide_slot_of(glw::g_wide_cur);
    ASSERT_GE(slot, 0);
    const GLuint fbo = s_wide_fbo[slot];
    const struct {
        int to;
    } in_place[] = {{2}, {4}};
    for (const auto& c : in_place) {
        SCOPED_TRACE(c.to);
        const int from = s_hr_scale;
        fill_with_noise(s_wide_tex[slot], 426 * from, 512 * from, 20 + c.to);
        const std::vector<u8> before = read_fbo(fbo, 426 * from, 512 * from);
        GlDynresStats st0, st;
        gl_renderer_dynres_stats(&st0);
        g_gl_test_fail_wide_scale = c.to;
        ASSERT_EQ(gl_renderer_step_internal_scale_now(c.to), 1);
        g_gl_test_fail_wide_scale = 0;
        gl_renderer_dynres_stats(&st);
        EXPECT_EQ(st.wide_reallocs, st0.wide_reallocs);
        EXPECT_EQ(s_wide_fbo[slot], fbo) << "the same surface";
        EXPECT_EQ(s_wide_as[slot], 4);
        EXPECT_EQ(glw::g_wide_cur, fbo);
        EXPECT_EQ(s_wst_x1[slot], 426) << "stencil stale everywhere";
        EXPECT_EQ(s_wst_y1[slot], 512);
        expect_model(before, from, read_fbo(fbo, 426 * c.to, 512 * c.to), c.to, {"--width=426", "0,0,426,512"});
    }

    // Reallocated at 2, then a step up to 3 that cannot have its surface: dropped.
    ASSERT_EQ(gl_renderer_step_internal_scale_now(2), 1);
    ASSERT_EQ(s_wide_as[slot], 2);
    g_gl_test_fail_wide_scale = 3;
    EXPECT_EQ(gl_renderer_step_internal_scale_now(3), 1);
    g_gl_test_fail_wide_scale = 0;
    EXPECT_EQ(s_hr_scale, 3);
    EXPECT_EQ(s_wide_fbo[slot], 0u);
    EXPECT_EQ(s_wide_base[slot], -1);
    EXPECT_EQ(s_wide_as[slot], 0);
    EXPECT_EQ(glw::g_wide_cur, 0u);
    gl_renderer_set_wide_fast(1);
    EXPECT_EQ(gl_test_debug_errors(), 0);
}

TEST_F(GlDynres, EdgeCasesOfTheStep)
{
    ASSERT_EQ(open_dynamic(4), 4);
    show_display();
    GlDynresStats st, st0;
    gl_renderer_dynres_stats(&st0);
    u64 ledger0[6];
    gl_renderer_host_ledger(ledger0);
    struct Case {
        const char* what;
        int level, answer, scale;
    } cases[] = {
        {"the current level", 4, 1, 4},
        {"above the ceiling", 9, 1, 4},
        {"zero becomes 1", 0, 1, 1},
        {"back to 2", 2, 1, 2},
    };
    u64 steps = st0.steps;
    for (const Case& c : cases) {
        const int before = s_hr_scale;
        EXPECT_EQ(gl_renderer_step_internal_scale_now(c.level), c.answer) << c.what;
        EXPECT_EQ(s_hr_scale, c.scale) << c.what;
        EXPECT_EQ(s_out_scale, c.scale) << c.what;
        gl_renderer_dynres_stats(&st);
        steps += before != c.scale;
        EXPECT_EQ(st.steps, steps) << c.what;
    }
    EXPECT_FLOAT_EQ(s_shift_hr, 0.5f / 2 - 1.0f / 64);

    // A render pass defers the step to after the next present.
    ASSERT_EQ(gl_renderer_local_pair_begin(0, 0, 64, 64, 0), 1);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(3), 0);
    EXPECT_EQ(s_hr_scale, 2);
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.deferred - st0.deferred, 1u);
    EXPECT_EQ(st.pending, 3);
    EXPECT_EQ(gl_renderer_stereo_end(0, 0), 1);
    gl_renderer_present_vram(64, 16, 320, 240, 0, 0);
    EXPECT_EQ(s_hr_scale, 3);

    // A request waits for the next present.
    EXPECT_EQ(gl_renderer_request_internal_scale(1), 1);
    EXPECT_EQ(s_hr_scale, 3);
    gl_renderer_present_vram(64, 16, 320, 240, 0, 0);
    EXPECT_EQ(s_hr_scale, 1);
    u64 ledger[6];
    gl_renderer_host_ledger(ledger);
    EXPECT_EQ(ledger[4] - ledger0[4], 2u) << "presents";
    EXPECT_EQ(ledger[5] - ledger0[5], 2u) << "swaps";
    EXPECT_GT(ledger[3], ledger0[3]) << "swap time";

    // A larger surface that cannot be had refuses the step; a smaller one keeps the larger.
    g_gl_test_fail_hr_scale = 4;
    testing::internal::CaptureStdout();
    EXPECT_EQ(gl_renderer_step_internal_scale_now(4), 0);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("corvane: dynamic resolution 1x -> 4x refused (the surface could not be allocated)"),
              std::string::npos)
        << said;
    EXPECT_EQ(s_hr_scale, 1);
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.refused - st0.refused, 1u);
    g_gl_test_fail_hr_scale = 0;
    ASSERT_EQ(gl_renderer_step_internal_scale_now(4), 1);
    g_gl_test_fail_hr_scale = 2;
    EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 1);
    EXPECT_EQ(s_hr_scale, 2);
    EXPECT_EQ(s_hr_alloc, 4);
    gl_renderer_present_vram(64, 16, 320, 240, 0, 0); // presents from the corner of the larger surface
    EXPECT_EQ(gl_test_debug_errors(), 0);

    // Switching off steps back to the ceiling at the next present.
    g_gl_test_fail_hr_scale = 0;
    EXPECT_EQ(gl_renderer_set_dynamic_resolution(0), 4);
    EXPECT_EQ(gl_renderer_dynamic_resolution_ceiling(), 0);
    gl_renderer_present_vram(64, 16, 320, 240, 0, 0);
    EXPECT_EQ(s_hr_scale, 4);
}

TEST_F(GlDynres, HighResolutionWindowsRefuseEveryStep)
{
    set_switch("PSX_GL_HIRES_WINDOW", "1");
    gl_renderer_set_dynamic_resolution(1);
    ASSERT_EQ(open(320, 240, 4), 1);
    ASSERT_EQ(s_hiw, 1);
    EXPECT_EQ(gl_renderer_dynamic_resolution_ceiling(), 0);
    EXPECT_EQ(gl_renderer_set_dynamic_resolution(1), 0);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 0);
    EXPECT_EQ(gl_renderer_request_internal_scale(2), 0);
    EXPECT_EQ(s_hr_scale, 1);
}

// Command 36's payloads: level, display off, display x, y, width, height.
TEST_F(GlDynres, WideSurfacesFollowTheStep)
{
    ASSERT_EQ(open_dynamic(4), 4);
    const GpuBackend& b = *gl_backend_get();
    b.wide_configure(426, 53);
    struct Case {
        int fast, to;
        std::vector<std::string> rects; // the carried columns, all 512 rows
    } cases[] = {
        {1, 2, {"--width=426", "--rects-only", "0,0,53,512", "373,0,53,512"}},
        {0, 3, {"--width=426", "0,0,426,512"}},
        {0, 1, {"--width=426", "0,0,426,512"}},
        {1, 2, {"--width=426", "--rects-only", "0,0,53,512", "373,0,53,512"}}, // whole up-scales
        {0, 4, {"--width=426", "0,0,426,512"}},
    };
    for (const Case& c : cases) {
        gl_renderer_set_wide_fast(c.fast);
        b.wide_set_target(0);
        const int slot = wide_slot_of(glw::g_wide_cur);
        ASSERT_GE(slot, 0);
        const int from = s_hr_scale;
        fill_with_noise(s_wide_tex[slot], 426 * from, 512 * from, c.to);
        filter_linear(s_wide_tex[slot]);
        const std::vector<u8> before = read_fbo(s_wide_fbo[slot], 426 * from, 512 * from);
        GlDynresStats st0, st;
        gl_renderer_dynres_stats(&st0);
        ASSERT_EQ(gl_renderer_step_internal_scale_now(c.to), 1);
        gl_renderer_dynres_stats(&st);
        EXPECT_EQ(st.wide_reallocs - st0.wide_reallocs, 1u);
        EXPECT_EQ(s_wide_as[slot], c.to);
        EXPECT_EQ(glw::g_wide_cur, s_wide_fbo[slot]) << "still the current target";
        EXPECT_EQ(s_wst_x1[slot], 426) << "stencil stale everywhere";
        EXPECT_EQ(s_wst_y1[slot], 512);
        expect_model(before, from, read_fbo(s_wide_fbo[slot], 426 * c.to, 512 * c.to), c.to, c.rects);
    }
    gl_renderer_set_wide_fast(1);
    EXPECT_EQ(gl_test_debug_errors(), 0);
}

std::vector<std::vector<int>> s_steps_seen;
void note_step(const RtRecord* rec, const void* payload)
{
    if (rec->id != 36)
        return;
    EXPECT_EQ(rec->payload_bytes, 24u);
    const int* w = static_cast<const int*>(payload);
    s_steps_seen.push_back(std::vector<int>(w, w + 6));
}

TEST_F(GlDynres, RenderThreadStepsTravelAsCommand36)
{
    ASSERT_EQ(open_dynamic(4), 4);
    show_display();
    s_steps_seen.clear();
    g_gl_test_rt_record = note_step;
    GlDynresStats st0;
    gl_renderer_dynres_stats(&st0);
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    const GpuBackend& b = *gl_backend_get();
    b.fill_rect(64, 16, 32, 32, 0x7C00);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 1);
    EXPECT_EQ(rt_held(), 0) << "recorded, not borrowed";
    GlDynresStats st;
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.level, 2) << "the recorded level";
    EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 1) << "already recorded: nothing more";
    EXPECT_EQ(gl_renderer_request_internal_scale(3), 1);
    gl_renderer_render_thread_frame_boundary();
    gl_renderer_sync_cpu(); // borrows: the ring has run
    const std::vector<std::vector<int>> recorded = {{2, 0, 64, 16, 320, 240}, {3, 0, 64, 16, 320, 240}};
    EXPECT_EQ(s_steps_seen, recorded);
    EXPECT_EQ(s_hr_scale, 3);
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.steps - st0.steps, 2u);
    EXPECT_EQ(st.level, 3);
    EXPECT_EQ(s_vram[20 * 1024 + 70], 0x7C00);
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(rt_held(), 0);

    // A 24-bit display: borrowed ("depth24") and stepped directly.
    gpu_write_gp1(0x08000011);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(1), 1);
    EXPECT_EQ(rt_held(), 1);
    RtAcquireEvent ev[1];
    ASSERT_EQ(rt_acquire_events(ev, 1), 1);
    EXPECT_STREQ(ev[0].reason, "depth24");
    EXPECT_EQ(s_hr_scale, 1);
    EXPECT_EQ(s_steps_seen.size(), 2u);
}

} // namespace
