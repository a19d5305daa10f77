// Run-time lookup of the renderer's OpenGL entry points (see gl_procs.h). The pointers stay
// valid for every context of the driver; each context start looks them up again, and the
// framebuffer-binding redirect is put in place over the raw entry point every time, never
// over itself.
#include "render/gl/gl_procs.h"

#include <cstdio>
#include <cstring>

#include "platform/sdl/plat_sdl_gl.h"
#include "render/gl/gl_fg_internal.h"
#include "render/gl/gl_rt_internal.h"

#define GL_PROC_DEFINE(type, name) type p_##name;
GL_REQUIRED_PROCS(GL_PROC_DEFINE)
GL_OPTIONAL_PROCS(GL_PROC_DEFINE)
#undef GL_PROC_DEFINE

PFNGLBINDFRAMEBUFFERPROC p_glBindFramebuffer_raw;
const char* g_gl_test_missing_proc;

// Framebuffer 0 is the present target: the window's back buffer, or the present thread's
// current slot while that runs.
void APIENTRY gl_bind_fb_redirect(GLenum target, GLuint framebuffer)
{
    if (framebuffer == 0 && s_fg_capture_real)
        framebuffer = s_fg_real_fbo;
    else if (framebuffer == 0 && s_pt_on)
        framebuffer = pt_target_fbo();
    p_glBindFramebuffer_raw(target, framebuffer);
}

namespace {

void* lookup(const char* name)
{
    if (g_gl_test_missing_proc && std::strcmp(g_gl_test_missing_proc, name) == 0)
        return nullptr;
    return plat_sdl_gl_get_proc_address(name);
}

} // namespace

int gl_procs_load(void)
{
    int ok = 1;
#define GL_PROC_REQUIRE(type, name)                                                                     \
    p_##name = reinterpret_cast<type>(lookup(#name));                                                   \
    if (!p_##name) {                                                                                    \
        std::printf("corvane: GL entry point %s missing\n", #name);                                    \
        ok = 0;                                                                                         \
    }
#define GL_PROC_OPTIONAL(type, name) p_##name = reinterpret_cast<type>(lookup(#name));
    GL_REQUIRED_PROCS(GL_PROC_REQUIRE)
    GL_OPTIONAL_PROCS(GL_PROC_OPTIONAL)
#undef GL_PROC_REQUIRE
#undef GL_PROC_OPTIONAL
    p_glBindFramebuffer_raw = p_glBindFramebuffer;
    if (p_glBindFramebuffer)
        p_glBindFramebuffer = gl_bind_fb_redirect;
    return ok;
}
