// The render-pass fixture of the OpenGL renderer (see gl_pass_fixture.h).
#include "tests/render/gl/gl_pass_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "host/host_video_timing.h"
#include "mods/runtime/psx_mod_host.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/support/xvfb_display.h"

GlVramForms gl_read_vram_forms(void)
{
    // The three copies are read as they stand, with no upload or readback beforehand, so a caller
    // sees any difference between them. The raw surface holds integers and needs GL_RED_INTEGER,
    // while the scaled one is four bytes a pixel: at scale 2 that makes 2048 x 1024 x 4 bytes.
    GlVramForms f;
    const int S = s_hr_scale;
    f.cpu.assign(s_vram, s_vram + 1024 * 512);
    f.raw.resize(1024 * 512);
    f.scaled.resize(size_t(1024) * S * 512 * S * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_raw_fbo);
    glReadPixels(0, 0, 1024, 512, GL_RED_INTEGER, GL_UNSIGNED_SHORT, f.raw.data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
    glReadPixels(0, 0, 1024 * S, 512 * S, GL_RGBA, GL_UNSIGNED_BYTE, f.scaled.data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return f;
}

std::string gl_vram_forms_diff(const GlVramForms& a, const GlVramForms& b)
{
    for (size_t i = 0; i < a.cpu.size(); i++)
        if (a.cpu[i] != b.cpu[i])
            return "CPU image at " + std::to_string(i % 1024) + "," + std::to_string(i / 1024);
    for (size_t i = 0; i < a.raw.size(); i++)
        if (a.raw[i] != b.raw[i])
            return "raw surface at " + std::to_string(i % 1024) + "," + std::to_string(i / 1024);
    // Only the scaled copy changes size with the scale, so it needs this check before the bytes
    // are compared by index.
    if (a.scaled.size() != b.scaled.size())
        return "scaled surface size";
    for (size_t i = 0; i < a.scaled.size(); i++)
        if (a.scaled[i] != b.scaled[i])
            return "scaled surface at byte " + std::to_string(i);
    return "";
}

std::vector<u8> gl_texture_rgba(GLuint tex, int w, int h)
{
    std::vector<u8> px(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, tex);
    // glGetTexImage takes no size and writes the whole of level 0, so w and h must be the
    // texture's real dimensions or the buffer would be overrun.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return px;
}

void GlPassMachine::SetUp()
{
    setenv("PSX_FORCE_INTERP", "1", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    DispatchTest::SetUp();
    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    ASSERT_NE(load_exe(std::string(CORVANE_GUEST_DIR) + "/render_pass.exe"), 0u);
    rect_fn = guest_symbol("render_pass", "rp_rect");
    fill_fn = guest_symbol("render_pass", "rp_fill");
    ret = guest_symbol("render_pass", "main");
    // Register 29 is the MIPS stack pointer. It is placed 256 bytes below the end of the 2 MB main
    // RAM, so guest functions called directly have a stack to grow down from.
    cpu.gpr[29] = 0x801FFF00u;
    g_psx_vblank_cycles = 564480; // a pair's budget is frames of it
    render_pass_test_forget_switches();
    render_pass_reset_session();
}

void GlPassMachine::start(int scale, int w, int h)
{
    ASSERT_TRUE(plat_sdl_video_init()) << plat_sdl_error();
    ASSERT_TRUE(plat_sdl_gl_request_context(3, 3, PLAT_SDL_GL_CORE)) << plat_sdl_error();
    ASSERT_TRUE(plat_sdl_gl_request_framebuffer(1, 8)) << plat_sdl_error();
    window = plat_sdl_window_create("gl passes", w, h, PLAT_SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << plat_sdl_error();
    psx_switches_reset_for_tests();
    glb_init(gpu_get_vram());
    glb_set_scale(scale);
    ASSERT_EQ(gl_renderer_init_context(window), 1);
    gr_set_backend(1);
    gpu_init();
}

void GlPassMachine::stop()
{
    // A test may stop the renderer itself; the null window then makes the call from TearDown do
    // nothing.
    if (!window)
        return;
    // The steps of start() are undone with the backend first: the GPU core goes back to backend 0
    // while the GL context still exists, and only then are the renderer and its window taken down.
    gr_set_backend(0);
    gpu_init();
    gl_renderer_set_cpu_auth_dual(0);
    gl_renderer_shutdown();
    plat_sdl_window_destroy(window);
    plat_sdl_video_quit();
    window = nullptr;
}

void GlPassMachine::TearDown()
{
    stop();
    g_gl_test_pass_journal_fail = 0;
    unsetenv("PSX_RENDER_PASS_VERIFY");
    unsetenv("PSX_RENDER_PASS_REFUSE");
    // The variables are unset before the cached switches are forgotten, otherwise the next lookup
    // could pick up this test's values again.
    psx_switches_reset_for_tests();
    render_pass_test_forget_switches();
    render_pass_reset_session();
    DispatchTest::TearDown();
    unsetenv("PSX_FORCE_INTERP");
}

namespace {

struct DrawList {
    const std::vector<GlPassMachine::Draw>* draws;
    u32 ret;
};

int draw_cb(CPUState* ctx, void* user, u32)
{
    const DrawList* d = static_cast<const DrawList*>(user);
    // Guest arguments pack two 16-bit values in a word, the vertical one on top: x 600 and y 300
    // become 0x012C0258. Each call gets the address of the guest's main as its return address.
    for (const GlPassMachine::Draw& g : *d->draws)
        psx_mod_call_guest(ctx, g.fn, d->ret, u32(g.y) << 16 | u32(g.x), u32(g.h) << 16 | u32(g.w), g.colour, 0);
    return 1;
}

} // namespace

int GlPassMachine::run(int (*entry)(CPUState*, const ZUDIvaRenderRect*, RenderPassCallback, void*), int x, int y,
                       int w, int h, const std::vector<Draw>& draws, u32 word)
{
    const ZUDIvaRenderRect r = {16, word, u16(x), u16(y), u16(w), u16(h)};
    // The list lives on this stack frame and only points at the caller's draws, so the callback
    // may use it only while entry is running.
    DrawList list = {&draws, ret};
    testing::internal::CaptureStderr();
    const int result = entry(&cpu, &r, draw_cb, &list);
    stderr_text = testing::internal::GetCapturedStderr();
    return result;
}

void GlPassMachine::seed_vram()
{
    const GpuBackend& gl = *gl_backend_get();
    std::vector<u16> pattern(256 * 128);
    // The multiplication scatters neighbouring indexes over the 16 bits and gives the same words
    // on each run: entry 0 is 0 and entry 1 is 0x4F1B.
    for (size_t i = 0; i < pattern.size(); i++)
        pattern[i] = u16(i * 2654435761u >> 17);
    gl.vram_transfer_in(32, 16, 256, 128, pattern.data());
    gl.vram_transfer_in(512, 256, 256, 128, pattern.data());
    gl.set_draw_area(0, 0, 1023, 511);
    // The filled rectangle lies inside the second copy of the pattern, which covers 512 to 767
    // across and 256 to 383 down, so its pixels replace known words.
    gl.fill_rect(600, 300, 64, 32, 0x7C1F); // GPU-only until read back
    gl_renderer_flush_cpu_uploads();
}
