// The texture sampling settings of the textured program: level-of-detail sampling with its
// anisotropy and the accurate-blending colour basis (a 5-bit channel k drawn as k*8/255).
// Pending batches are drawn first, so primitives already queued keep the settings of their
// time. Called by start-up and the debug server; the values survive context re-creation.
#include "render/gl/gl_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_wide.h"

int s_tex_lod;

namespace {

// Sets one uniform of the textured program, keeping the current program.
template <class F> void with_tex_program(F set)
{
    if (!s_tex_prog)
        return;
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    p_glUseProgram(s_tex_prog);
    set();
    p_glUseProgram(GLuint(previous));
}

void flush_for_setting(void)
{
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    hiw_flush_queue();
}

} // namespace

void gl_renderer_set_texture_lod(int on, int anisotropy)
{
    gl_rth_acquire("texture_lod");
    const int aniso = anisotropy < 2 ? 1 : anisotropy > 16 ? 16 : anisotropy;
    if (!s_ctx) {
        s_tex_lod = on != 0;
        s_tex_aniso = aniso;
        return;
    }
    flush_for_setting();
    s_tex_lod = on != 0;
    s_tex_aniso = aniso;
    with_tex_program([] { p_glUniform1f(s_uAniso, float(s_tex_aniso)); });
}

int gl_renderer_texture_lod(void) { return s_tex_lod; }
int gl_renderer_anisotropy(void) { return s_tex_aniso; }

void gl_renderer_set_accurate_blending(int on)
{
    gl_rth_acquire("accurate_blending");
    if (!s_ctx) {
        s_accurate_blend = on != 0;
        return;
    }
    flush_for_setting();
    s_accurate_blend = on != 0;
    with_tex_program([] { p_glUniform1i(s_uAccurate, s_accurate_blend); });
}

int gl_renderer_accurate_blending(void) { return s_accurate_blend; }
