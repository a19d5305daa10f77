// Generated pass images on the OpenGL renderer: passes at phases appended to a generation in
// phase order, the generation promoted on the next new guest frame, a present between two
// images read from the window (ImageMagick's import) against a numpy blend of the two
// textures, late presents, the plan with its diagnostics, the image cap and the budget share.
#include <gtest/gtest.h>

#include <cmath>

#include "render/gl/gl_pass_internal.h"
#include "tests/render/gl/gl_pass_fixture.h"
#include "tests/render/gl/gl_present_fixture.h"
#include "tests/support/process_run.h"

namespace {

class GlPassImages : public GlPresentTest {
protected:
    void SetUp() override
    {
        GlPresentTest::SetUp();
        ASSERT_TRUE(open(320, 240, 1));
        const GpuBackend& gl = *gl_backend_get();
        gl.set_draw_area(0, 0, 1023, 511);
        gl.set_mask_bits(0, 0);
        gl.fill_rect(0, 0, 320, 240, 0x1084);
        gl_renderer_set_interpolation(1, 240.0, 240.0, 60.0, 0);
        gl_renderer_set_interpolation_source(1);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 0); // the first capture: passes may run
        ASSERT_EQ(gl_renderer_pass_unavailable(), 0);
    }
    void TearDown() override
    {
        set_switch("PSX_RENDER_PASS_BUDGET", nullptr);
        GlPresentTest::TearDown();
    }
    // One pass of the generation: the picture uploaded over the display, kept at the phase.
    static void pass(int open, u32 phase, const std::vector<u16>& picture)
    {
        ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, open, 1, 0), 1);
        gl_backend_get()->vram_transfer_in(0, 0, 320, 240, picture.data());
        gl_renderer_pass_end(phase, 1);
    }
    static std::vector<u16> picture(int seed)
    {
        std::vector<u16> p(320 * 240);
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                p[size_t(y) * 320 + x] = u16(((x * 7 + seed * 5) & 31) | ((y * 3 + seed) & 31) << 5 | ((x + y) & 31) << 10);
        return p;
    }
    static u64 diag(int i)
    {
        u64 d[10];
        gl_renderer_pass_diag(d);
        return d[i];
    }
};

} // namespace

TEST_F(GlPassImages, PhasesAppendInOrderAndAPresentBlendsTheTwoImagesAroundItsTime)
{
    pass(1, 3000, picture(3));
    pass(0, 1000, picture(1));
    pass(0, 2000, picture(2));
    const int slot = s_pgen_write;
    const GlPassGeneration& g = s_pgen[slot];
    ASSERT_EQ(g.count, 4);
    EXPECT_EQ(g.phases[0], 0);
    EXPECT_EQ(g.phases[1], 1000);
    EXPECT_EQ(g.phases[2], 2000);
    EXPECT_EQ(g.phases[3], 3000);
    for (int i = 1; i < 4; i++) {
        const std::vector<u8> t = gl_texture_rgba(s_pgen_tex[slot][i], 320, 240);
        const u16 want = picture(i)[321];
        EXPECT_EQ(u16(t[(320 + 1) * 4] >> 3 | (t[(320 + 1) * 4 + 1] >> 3) << 5 | (t[(320 + 1) * 4 + 2] >> 3) << 10),
                  want)
            << "image " << i << " holds the pass at its phase";
    }
    EXPECT_EQ(glb_vram_read(1, 1), 0x1084) << "the passes left VRAM as it was";

    // A new guest frame promotes the generation; its base image is taken again.
    gl_backend_get()->fill_rect(300, 200, 8, 8, 0x7FFF);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(diag(0), 1u) << "promoted";
    ASSERT_EQ(s_pgen_cur, slot);
    ASSERT_TRUE(g.complete && g.interval > 0);
    EXPECT_EQ(diag(7), 4u);

    // At phase 1250 of the window the present is a quarter of the way from image 1 to image 2.
    const u64 blends = diag(2);
    ASSERT_EQ(pass_gen_present(u64(g.start + 1250.0 / 65536.0 * g.interval)), 1);
    EXPECT_EQ(diag(2), blends + 1);
    const std::string a = scratch_file("a.rgba", gl_texture_rgba(s_pgen_tex[slot][1], 320, 240).data(), 320 * 240 * 4);
    const std::string b = scratch_file("b.rgba", gl_texture_rgba(s_pgen_tex[slot][2], 320, 240).data(), 320 * 240 * 4);
    const std::vector<u8> shown = grab();
    ASSERT_FALSE(shown.empty());
    const std::string w = scratch_file("window.rgb", shown.data(), shown.size());
    const ProcessRun r = run_process({CORVANE_NUMPY_PYTHON, "-c",
                                      "import sys, numpy as np\n"
                                      "a = np.fromfile(sys.argv[1], np.uint8).reshape(240, 320, 4)[:, :, :3]\n"
                                      "b = np.fromfile(sys.argv[2], np.uint8).reshape(240, 320, 4)[:, :, :3]\n"
                                      "w = np.fromfile(sys.argv[3], np.uint8).reshape(240, 320, 3)\n"
                                      "want = a.astype(float) * 0.75 + b.astype(float) * 0.25\n"
                                      "d = np.abs(w.astype(float) - want).max()\n"
                                      "print(d)\n"
                                      "sys.exit(0 if d <= 1.0 else 1)\n",
                                      a, b, w});
    EXPECT_EQ(r.status, 0) << "largest difference " << r.out << r.err;

    // Past the last phase by more than 1/64 of the window counts late; at the window's end not.
    const u64 late = diag(8);
    ASSERT_EQ(pass_gen_present(u64(g.start + g.interval)), 1);
    EXPECT_EQ(diag(8), late);
    ASSERT_EQ(pass_gen_present(u64(g.start + (1.0 + 1.0 / 64 + 0.002) * g.interval)), 1);
    EXPECT_EQ(diag(8), late + 1);
}

TEST_F(GlPassImages, ThePlanFollowsTheScheduleAndTheBudgetShareIsReadOnce)
{
    s32 alphas[16];
    u32 wanted = 0;
    const u32 n = gl_renderer_pass_plan(1, 0, alphas, 16, &wanted);
    RenderPassPlanDiag d;
    gl_renderer_pass_plan_diag(&d);
    EXPECT_EQ(d.plans, 1u);
    EXPECT_EQ(d.phases, s32(n));
    EXPECT_NEAR(d.window_ms, 1000.0 / 60.0, 0.01) << "one source frame";
    EXPECT_GE(wanted, n);
    EXPECT_GE(wanted, 2u) << "four presents per source frame at 240 Hz";
    for (u32 i = 1; i < n; i++)
        EXPECT_LT(alphas[i - 1], alphas[i]);
    EXPECT_EQ(gl_renderer_pass_plan(1, 0, alphas, 16, &wanted), 0u) << "no interval began since";
    gl_renderer_pass_plan_diag(&d);
    EXPECT_EQ(d.plans, 1u);
    EXPECT_EQ(gl_renderer_pass_plan(1, 0, alphas, 0, &wanted), 0u);

    EXPECT_EQ(pass_gen_image_cap(1920, 1080), 10);
    EXPECT_EQ(pass_gen_image_cap(320, 240), 17);
    EXPECT_EQ(pass_gen_image_cap(0, 0), 17);
    EXPECT_EQ(pass_gen_image_cap(4096, 4096), 1);
    struct Case {
        const char* value;
        int share;
    } cases[] = {{"4", 80}, {"101", 80}, {"5", 5}, {"100", 100}, {nullptr, 80}, {"x", 80}};
    for (const Case& c : cases) {
        set_switch("PSX_RENDER_PASS_BUDGET", c.value);
        pass_gen_forget();
        EXPECT_EQ(pass_gen_budget_pct(), c.share) << (c.value ? c.value : "unset");
        set_switch("PSX_RENDER_PASS_BUDGET", "50");
        EXPECT_EQ(pass_gen_budget_pct(), c.share) << "read once";
    }
}

TEST_F(GlPassImages, GenerationsTakeFreeSlotsThenTheOldestAndHoldAtMostSeventeenImages)
{
    // The shown slot is 0: new generations (each a base image and one phase) go to 1, then 2,
    // then the older of the two.
    const std::vector<u16> p = picture(1);
    int slots[3];
    for (int& slot : slots) {
        pass(1, 500, p);
        slot = s_pgen_write;
    }
    EXPECT_EQ(slots[0], 1);
    EXPECT_EQ(slots[1], 2);
    EXPECT_EQ(slots[2], 1);
    for (u32 i = 1; i <= 17; i++)
        pass(0, 500 + 1000 * i, p);
    const GlPassGeneration& g = s_pgen[s_pgen_write];
    EXPECT_EQ(g.count, 17) << "image 0 and sixteen phases";
    EXPECT_EQ(g.phases[16], 500 + 1000 * 15);
    u64 bytes = 0;
    EXPECT_EQ(gl_renderer_pass_image_textures(&bytes), 17u + 2u) << "slot 2 keeps its two";
    EXPECT_EQ(bytes, 19ull * 320 * 240 * 4);
}
