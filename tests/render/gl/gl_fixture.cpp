// The OpenGL test fixture (see gl_fixture.h). The debug callback is installed by the
// renderer's context hook, so it sees every call from the first one on.
#include "tests/render/gl/gl_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

namespace {

// The count covers the whole process and is not cleared between tests, so after one error the
// teardown check fails for that test and for those that follow it in the same process.
int s_debug_errors;

void APIENTRY on_debug(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message, const void*)
{
    if (type == GL_DEBUG_TYPE_ERROR) {
        s_debug_errors++;
        std::fprintf(stderr, "GL debug error: %s\n", message);
    }
}

void install_debug_output(void)
{
    auto callback = reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKPROC>(
        plat_sdl_gl_get_proc_address("glDebugMessageCallback"));
    // The entry point is newer than the OpenGL 3.3 context asked for, so it is looked up at run
    // time. Where it is absent no callback is installed and the error count stays as it is.
    if (!callback)
        return;
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output runs the callback inside the GL call that caused the message, on the same
    // thread, so a plain int is enough for the count.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    callback(on_debug, nullptr);
}

} // namespace

int gl_test_debug_errors(void) { return s_debug_errors; }

void GlTest::SetUpTestSuite()
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    static bool logged;
    if (!logged) {
        logged = true;
        const ProcessRun info = run_process({"glxinfo", "-B"});
        std::printf("%s", info.out.c_str());
    }
}

void GlTest::SetUp()
{
    ASSERT_TRUE(plat_sdl_video_init()) << plat_sdl_error();
    // Context version and framebuffer format are requested before the window is created, because
    // SDL applies these attributes at window creation. The context itself is only made later, by
    // start(), which is why the hook can still be set at the end of this method.
    ASSERT_TRUE(plat_sdl_gl_request_context(3, 3, PLAT_SDL_GL_CORE | PLAT_SDL_GL_DEBUG)) << plat_sdl_error();
    ASSERT_TRUE(plat_sdl_gl_request_framebuffer(1, 8)) << plat_sdl_error();
    window_ = plat_sdl_window_create("gl test", 320, 240, PLAT_SDL_WINDOW_HIDDEN | PLAT_SDL_WINDOW_OPENGL);
    ASSERT_NE(window_, nullptr) << plat_sdl_error();
    psx_switches_reset_for_tests();
    gpu_init();
    vram_ = gpu_get_vram();
    glb_init(vram_);
    g_gl_test_on_context = install_debug_output;
}

void GlTest::TearDown()
{
    gl_renderer_shutdown();
    EXPECT_EQ(s_ctx, nullptr);
    EXPECT_EQ(s_raster_ok, 0);
    // These globals outlive the fixture, so a failure or hook that one test set up must be cleared
    // here or it would act on the next test.
    g_gl_test_on_context = nullptr;
    g_gl_test_fail_hr_scale = 0;
    g_gl_test_missing_proc = nullptr;
    gl_renderer_set_cpu_auth_dual(0);
    plat_sdl_window_destroy(window_);
    plat_sdl_video_quit();
    EXPECT_EQ(s_debug_errors, 0) << "the GL debug output reported errors";
}

int GlTest::start(int scale, std::string* lines)
{
    glb_set_scale(scale);
    if (lines)
        testing::internal::CaptureStdout();
    const int ok = gl_renderer_init_context(window_);
    if (lines) {
        // The flush pushes out lines still held in the stdio buffer, so that the capture ends with
        // the renderer's last message.
        std::fflush(stdout);
        *lines = testing::internal::GetCapturedStdout();
    }
    return ok;
}

int GlTest::start_drawing(int scale)
{
    if (!start(scale))
        return 0;
    const GpuBackend& gl = *gl_backend_get();
    gl.set_draw_area(0, 0, 1023, 511);
    gl.set_mask_bits(0, 0);
    gl.set_semi_transparency(0, 0);
    gl.set_texture_window(0);
    gl.set_color_modulation(128, 128, 128, 0);
    return 1;
}

void GlTest::set_switch(const char* name, const char* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
    psx_switches_reset_for_tests();
}

void GlTest::draw_on_gpu(int x0, int y0, int x1, int y1, float r, float g, float b, float a)
{
    const int s = s_hr_scale;
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    glEnable(GL_SCISSOR_TEST);
    // The rectangle's ends are inclusive, hence the + 1: x 10 to 19 at scale 4 gives a scissor
    // starting at 40 and 40 wide. The scissor is what limits glClear, which ignores the viewport.
    glScissor(x0 * s, y0 * s, (x1 - x0 + 1) * s, (y1 - y0 + 1) * s);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    rect_add(&s_pack_dirty, x0, y0, x1, y1);
    rect_add(&s_cpu_dirty, x0, y0, x1, y1);
    s_gpu_dirty = 1;
}

long GlTest::vram_differences(void)
{
    u32 count = 0;
    return gl_renderer_vram_diff(&count, nullptr, nullptr, nullptr) >= 1 ? long(count) : -1;
}

std::vector<u16> GlTest::fbo_words(GLuint fbo, int w, int h, int step)
{
    std::vector<u8> px(size_t(w) * size_t(h) * 4);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    std::vector<u16> out;
    for (int y = 0; y < h; y += step)
        for (int x = 0; x < w; x += step) {
            const u8* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // Each 8-bit channel keeps its top five bits, with red lowest. The pixel 255, 0, 8
            // with alpha 255 gives 31, 0 and 1 << 10 plus the mask bit, which is 0x841F.
            out.push_back(u16(p[0] >> 3 | (p[1] >> 3) << 5 | (p[2] >> 3) << 10 | (p[3] >= 128 ? 0x8000 : 0)));
        }
    return out;
}

std::vector<u8> GlTest::fbo_stencil(GLuint fbo, int w, int h)
{
    std::vector<u8> out(size_t(w) * size_t(h));
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // Stencil rows are one byte a pixel. With GL's default alignment of 4 a width of 5 would be
    // written as 8 bytes a row and overrun the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, out.data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return out;
}

void gl_wide_scene_begin(const GpuBackend& b, const std::vector<u16>& texels, int w, int h, u16 fill)
{
    b.set_draw_area(0, 0, 1023, 511);
    b.set_draw_offset(0, 0);
    b.set_mask_bits(0, 0);
    b.set_semi_transparency(0, 0);
    b.set_texture_window(0);
    b.set_color_modulation(128, 128, 128, 0);
    b.vram_transfer_in(640, 0, w, h, texels.data());
    b.wide_configure(426, 53);
    b.wide_set_target(0);
    b.fill_rect(0, 0, 320, 512, fill);
    b.wide_clear(0, 0, 512, fill);
}

// Red comes from bits 19 to 23 and ends up lowest: 0x00FF8008 gives 31, 16 << 5 and 1 << 10, which
// is 0x061F.
u16 gl_pixel_rgb15(u32 p) { return u16((p >> 19 & 31) | (p >> 11 & 31) << 5 | (p >> 3 & 31) << 10); }

long gl_wide_differences(const std::vector<u32>& got, const std::vector<u32>& want, std::string* first,
                         const std::vector<int>& skip_rows)
{
    const auto rgb15 = gl_pixel_rgb15;
    long bad = 0;
    // Only indexes that both vectors have are compared, so a difference in size is not counted and
    // is for the caller to check.
    for (size_t i = 0; i < want.size() && i < got.size(); i++) {
        if (rgb15(got[i]) == rgb15(want[i]))
            continue;
        bool skipped = false;
        // Surfaces are 426 pixels wide, so index 1000 is row 2, column 148.
        for (int r : skip_rows)
            skipped = skipped || size_t(r) == i / 426;
        if (skipped)
            continue;
        if (!bad++) {
            char b[96];
            std::snprintf(b, sizeof b, "first at (%zu, %zu): got %04x, want %04x", i % 426, i / 426, rgb15(got[i]),
                          rgb15(want[i]));
            *first = b;
        }
    }
    return bad;
}
