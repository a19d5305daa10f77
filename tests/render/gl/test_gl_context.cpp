// The OpenGL context start and shutdown: a ready pipeline on llvmpipe with its lines and
// surfaces, every shader source valid for glslangValidator, the failure exit for a context
// below 3.3 and for a missing entry point (nothing left behind), init, shutdown and init
// again, and shutdown making the CPU image current before the context goes.
#include <cstdlib>
#include <filesystem>

#include "render/gl/gl_shader_sources.h"
#include "tests/render/gl/gl_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

TEST(GlShaders, EverySourceValidatesWithGlslang)
{
    ScratchDir dir;
    int count = 0;
    const GlShaderSource* sources = gl_shader_sources(&count);
    ASSERT_GT(count, 10);
    for (int i = 0; i < count; i++) {
        const std::filesystem::path file = dir / sources[i].name;
        write_file(file, std::string(sources[i].text));
        const ProcessRun r = run_process({"glslangValidator", file.string()});
        EXPECT_EQ(r.status, 0) << sources[i].name << ":\n" << r.out << r.err;
    }
}

using GlContext = GlTest;

TEST_F(GlContext, StartsReadyAndShutsDownClean)
{
    for (int round = 0; round < 2; round++) {
        std::string lines;
        ASSERT_EQ(start(1, &lines), 1) << lines;
        EXPECT_NE(lines.find("corvane: OpenGL context created ("), std::string::npos) << lines;
        EXPECT_NE(lines.find("corvane: GL GPU pipeline ready (internal scale 1x, mask-bit stencil, texture window, "
                             "GPU copy/upload)\n"),
                  std::string::npos)
            << lines;
        EXPECT_NE(lines.find("corvane: GL textured batching = "), std::string::npos) << lines;
        EXPECT_EQ(s_raster_ok, 1);
        EXPECT_NE(s_hr_fbo, 0u);
        EXPECT_NE(s_raw_fbo, 0u);
        EXPECT_EQ(s_hr_alloc, 1);
        EXPECT_EQ(s_scratch_w, 1024);
        EXPECT_EQ(s_scratch_h, 512);
        EXPECT_GT(s_gl_max_dim, 0);
        EXPECT_EQ(s_vram_budget, 2048ull << 20);
        // All of VRAM is queued and nothing is dirty.
        ASSERT_EQ(s_up_nrects, 1);
        EXPECT_EQ(s_up_rects[0].x1, 1023);
        EXPECT_EQ(s_up_rects[0].y1, 511);
        EXPECT_FALSE(s_gpu_dirty);
        gl_renderer_shutdown();
        EXPECT_EQ(s_ctx, nullptr);
        EXPECT_EQ(s_conv, nullptr);
        EXPECT_EQ(gl_renderer_get_swap_interval(), -2);
    }
}

TEST_F(GlContext, ShutdownMakesTheCpuImageCurrent)
{
    ASSERT_EQ(start(2), 1);
    gl_renderer_flush_cpu_uploads();
    draw_on_gpu(10, 20, 13, 22, 248 / 255.0f, 0, 8 / 255.0f, 1);
    gl_renderer_shutdown();
    const u16 want = 31 | 1 << 10 | 0x8000;
    for (int y = 20; y <= 22; y++)
        for (int x = 10; x <= 13; x++)
            ASSERT_EQ(vram_[y * 1024 + x], want) << x << "," << y;
    EXPECT_EQ(vram_[20 * 1024 + 14], 0);
}

TEST_F(GlContext, MissingEntryPointFailsWithNothingLeft)
{
    g_gl_test_missing_proc = "glBlitFramebuffer";
    std::string lines;
    EXPECT_EQ(start(1, &lines), 0);
    EXPECT_NE(lines.find("corvane: OpenGL context created ("), std::string::npos) << lines;
    EXPECT_NE(lines.find("corvane: GL pipeline init failed \u2014 falling back to software renderer\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("pipeline ready"), std::string::npos) << lines;
    EXPECT_EQ(s_ctx, nullptr);
    EXPECT_EQ(s_raster_ok, 0);
    EXPECT_EQ(s_conv, nullptr);
    // The slots still keep the CPU image without a renderer.
    glb_vram_write(5, 6, 0x1234);
    EXPECT_EQ(glb_vram_read(5, 6), 0x1234);
    g_gl_test_missing_proc = nullptr;
    ASSERT_EQ(start(1), 1);
}

// Mesa reads its version override when the display's GL screen is made, so the override is
// set before the fixture opens its window.
class GlContextBelow33 : public GlTest {
protected:
    void SetUp() override
    {
        setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1);
        GlTest::SetUp();
    }
    void TearDown() override
    {
        GlTest::TearDown();
        unsetenv("MESA_GL_VERSION_OVERRIDE");
    }
};

TEST_F(GlContextBelow33, CreationFailsWithSdlsReason)
{
    std::string lines;
    EXPECT_EQ(start(1, &lines), 0);
    EXPECT_NE(lines.find("corvane: GL context creation failed ("), std::string::npos) << lines;
    EXPECT_EQ(lines.find("OpenGL context created"), std::string::npos) << lines;
    EXPECT_EQ(s_ctx, nullptr);
    EXPECT_EQ(s_raster_ok, 0);
}

TEST_F(GlContext, SwapIntervalStoredBeforeAndAppliedAfter)
{
    EXPECT_EQ(gl_renderer_get_swap_interval(), -2);
    gl_renderer_set_swap_interval(0);
    EXPECT_EQ(s_swap_interval, 0);
    ASSERT_EQ(start(1), 1);
    EXPECT_EQ(gl_renderer_get_swap_interval(), 0);
    // Xvfb's GLX may not take every interval: what is stored is what was applied.
    gl_renderer_set_swap_interval(-1);
    EXPECT_TRUE(s_swap_interval == -1 || s_swap_interval == 1) << s_swap_interval;
    EXPECT_NE(gl_renderer_get_swap_interval(), -2);
}

} // namespace
