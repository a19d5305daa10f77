// The OpenGL renderer's life: the context start (context and entry points, present and blend
// programs, the GPU's limits and the internal scale, the drawing programs, the VRAM surfaces
// with their retry, the coherence state with all of VRAM queued), its failure exit (nothing
// left behind, the caller falls back to the software renderer), shutdown (the CPU image made
// current first) and the swap interval. Runs on the main thread before the render thread
// starts and after it stops.
#include <cstdio>
#include <cstdlib>

#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "render/gl/gl_fg_internal.h"
#include "render/gl/gl_openxr.h"
#include "render/gl/gl_pass_internal.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"
#include "runtime/core/util/psx_switches.h"

SDL_Window* s_win;
void* s_ctx;
int s_raster_ok;
int s_swap_interval = 1;
u32 s_last_fbo_status;
void (*g_gl_test_on_context)(void);

namespace {

// SDL may refuse an adaptive (negative) interval; vsync stands in for it.
void apply_swap_interval(void)
{
    if (!plat_sdl_gl_set_swap_interval(s_swap_interval) && s_swap_interval < 0) {
        plat_sdl_gl_set_swap_interval(1);
        s_swap_interval = 1;
    }
}

// Everything the context start made: the context takes its GL objects with it.
void release(void)
{
    plat_sdl_gl_destroy_context(s_ctx);
    s_ctx = nullptr;
    s_raster_ok = 0;
    std::free(s_conv);
    s_conv = nullptr;
    gl_surfaces_forget();
    fg_gl_forget();
    gl_programs_forget();
    gl_present_forget();
    gl_pass_forget();
    pass_gen_forget();
    stereo_forget();
    gl_openxr_forget();
}

int fail_exit(void)
{
    std::printf("corvane: GL pipeline init failed \u2014 falling back to software renderer\n");
    release();
    return 0;
}

void choose_scale(void)
{
    GLint max_texture = 0, max_renderbuffer = 0, max_viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_viewport);
    gl_discard_errors();
    s_gl_max_dim = gl_scale_limit(max_texture, max_renderbuffer, max_viewport[0], max_viewport[1],
                                  int(psx_switch_int("PSX_GL_MAX_DIM")));
    s_vram_budget = gl_scale_budget(psx_switch_text("PSX_GL_VRAM_BUDGET_MB"));
    const GlScaleInput in = {s_req_scale, s_gl_max_dim, s_vram_budget,
                             gl_scale_hiw_policy(psx_switch_text("PSX_GL_HIRES_WINDOW"))};
    GlScaleChoice c;
    gl_choose_scale(in, &c);
    if (c.message[0])
        std::printf("%s\n", c.message);
    s_scale_clamp_reason = c.reasons;
    s_hr_scale = c.hr_scale;
    s_out_scale = c.out_scale;
    s_hiw = c.hiw;
}

} // namespace

int gl_renderer_init_context(SDL_Window* window)
{
    if (s_ctx)
        gl_renderer_shutdown();
    s_win = window;
    plat_sdl_gl_request_framebuffer(1, 8);
    s_ctx = plat_sdl_gl_create_context(window);
    if (!s_ctx) {
        std::printf("corvane: GL context creation failed (%s)\n", plat_sdl_error());
        return 0;
    }
    if (!plat_sdl_gl_make_current(window, s_ctx)) {
        std::printf("corvane: MakeCurrent failed (%s)\n", plat_sdl_error());
        plat_sdl_gl_destroy_context(s_ctx);
        s_ctx = nullptr;
        return 0;
    }
    if (g_gl_test_on_context)
        g_gl_test_on_context();
    apply_swap_interval();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    std::printf("corvane: OpenGL context created (%s)\n", version ? version : "?");
    if (!gl_procs_load())
        return fail_exit();
    gl_surfaces_make_present();
    if (!gl_programs_build_present())
        return fail_exit();
    choose_scale();
    hiw_reset();
    s_scale_alloc_retries = 0;
    if (!gl_programs_build_drawing())
        return fail_exit();
    s_conv = static_cast<u8*>(std::malloc(1024 * 512 * 4));
    if (!s_conv)
        return fail_exit();
    gl_surfaces_make_native();
    if (!gl_surfaces_alloc_scaled() || !gl_surfaces_make_raw_fbo())
        return fail_exit();
    gl_programs_set_uniforms();
    gl_surfaces_make_vertex_arrays();
    gl_surfaces_clear_scaled();
    s_stencil_valid = 1;
    gl_coherence_reset();
    gl_present_reset();
    gl_wide_reset();
    gl_dynres_reset();
    s_raster_ok = 1;
    gl_dynres_after_init();
    const char* windowed = s_hiw ? " windowed" : "";
    if (s_cpu_auth_dual)
        std::printf("corvane: GL GPU pipeline ready (dual-raster, internal scale %dx%s, SW@1x authority, no FBO "
                    "readback)\n",
                    s_out_scale, windowed);
    else
        std::printf("corvane: GL GPU pipeline ready (internal scale %dx%s, mask-bit stencil, texture window, GPU "
                    "copy/upload)\n",
                    s_out_scale, windowed);
    std::printf("corvane: GL textured batching = %s\n", gl_batch_policy_name());
    return 1;
}

void gl_renderer_shutdown(void)
{
    gl_renderer_render_thread_stop();
    if (s_ctx) {
        ensure_cpu(); // GPU-only drawing must not go with the context
        gl_banks_shutdown();
    }
    release();
    psx_openxr_shutdown();
    hiw_reset();
    s_d24_skip_fb.valid = 0;
    s_depth24_skip_up = 0;
}

void gl_renderer_set_swap_interval(int n)
{
    gl_rth_acquire("set_swap_interval");
    s_swap_interval = n;
    s_pt_interval_gen.fetch_add(1, std::memory_order_release);
    if (s_ctx)
        apply_swap_interval();
}

int gl_renderer_get_swap_interval(void)
{
    gl_rth_acquire("get_swap_interval");
    int interval = 0;
    if (s_ctx && s_pt_on)
        return s_swap_interval; // the present thread's context holds the window's interval
    if (!s_ctx || !plat_sdl_gl_get_swap_interval(&interval))
        return -2;
    return interval;
}
