// The head-mounted display's entry points and swapchain helpers on the OpenGL side. In this
// build the host layer never opens a session, so enabling reports "not_compiled" and every
// frame begin answers 0; the checks still run as they would with a runtime behind them.
#include "render/gl/gl_openxr.h"

#include <cmath>

#include "render/gl/gl_pass_internal.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_render_thread.h"

// Each psx_mod_openxr function calls gl_rth_acquire before it looks at any state, then checks what
// it needs and forwards to the host layer. psx_mod_openxr_begin notes which stereo pair is on
// show, and psx_mod_openxr_end compares against it and hands over the callback that leads to
// openxr_copy_eye. The two copy functions wrap the swapchain texture in a temporary framebuffer,
// fill it by blit or through openxr_color_draw, and put the caller's framebuffer bindings back.
// The shader program and the scratch texture are made on first use and kept until
// gl_openxr_forget.
void (*g_gl_test_openxr_stats)(PSXOpenXRStats* out);

namespace {

int s_native_surface_enabled, s_native_surface_pending;
double s_native_surface_distance, s_native_surface_width, s_native_surface_units;
// Id of the stereo pair on show when the frame began, or 0 when there was none.
u64 s_xr_begin_pair;

GLuint s_xr_prog, s_xr_native_tex;
int s_xr_native_w, s_xr_native_h;
GLint s_xr_u_tex, s_xr_u_linear, s_xr_u_gamma, s_xr_u_uv_rect;

// Builds one triangle from the vertex number, with no vertex buffer. Vertices 0, 1 and 2 give p as
// (0,0), (2,0) and (0,2), so the corners land at (-1,-1), (3,-1) and (-1,3) and the triangle
// covers the whole viewport. Inside the viewport p stays between 0 and 1, which maps exactly onto
// the rectangle.
const char* const k_xr_vs = R"(#version 330
uniform vec4 u_uv_rect;
out vec2 v_uv;
void main()
{
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = mix(u_uv_rect.xy, u_uv_rect.zw, p);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Gamma is applied first, then the optional sRGB decoding to linear light. Both decoding formulas
// are computed and the comparison picks one per channel: 0.5 takes the power curve and becomes
// about 0.214, while 0.04 is just divided by 12.92.
const char* const k_xr_fs = R"(#version 330
uniform sampler2D u_tex;
uniform int u_linear;
uniform float u_gamma;
in vec2 v_uv;
out vec4 o_colour;
void main()
{
    vec4 c = texture(u_tex, v_uv);
    if (u_gamma != 1.0)
        c.rgb = pow(c.rgb, vec3(1.0 / u_gamma));
    if (u_linear != 0)
        c.rgb = mix(pow((c.rgb + 0.055) / 1.055, vec3(2.4)), c.rgb / 12.92, vec3(lessThanEqual(c.rgb, vec3(0.04045))));
    o_colour = c;
}
)";

PSXOpenXRStats stats(void)
{
    // Not initialised here, so a test hook has to fill at least the fields the callers read:
    // frame_open, compiled and swapchain_format.
    PSXOpenXRStats s;
    if (g_gl_test_openxr_stats)
        g_gl_test_openxr_stats(&s);
    else
        psx_openxr_stats(&s);
    return s;
}

int copy_eye_cb(void* context, u32 texture, s32 width, s32 height)
{
    // The eye number travels as the pointer's value. It is never dereferenced, and a null context
    // means eye 0.
    return openxr_copy_eye(int(reinterpret_cast<intptr_t>(context)), texture, width, height);
}

// What the copies change: scissor and sRGB writes, the read and draw framebuffers.
struct XrBindings {
    GLboolean scissor, srgb;
    GLint read_fbo, draw_fbo, read_buffer;
    void save()
    {
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
        glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    }
    void restore() const
    {
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fbo));
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_fbo));
        // The read buffer is a setting of the bound framebuffer, so it goes back after the rebind,
        // and only for the window's framebuffer, the one whose read buffer openxr_copy_native
        // changes.
        if (read_fbo == 0)
            glReadBuffer(GLenum(read_buffer));
        (scissor ? glEnable : glDisable)(GL_SCISSOR_TEST);
        (srgb ? glEnable : glDisable)(GL_FRAMEBUFFER_SRGB);
    }
};

// A framebuffer drawing into the texture, bound as the draw target; 0 when incomplete.
GLuint target_fbo(u32 texture)
{
    // On success the caller owns the framebuffer and has to delete it. On failure it is deleted
    // here, which also drops the draw binding to 0 until the caller restores it.
    GLuint fbo = 0;
    p_glGenFramebuffers(1, &fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    p_glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (p_glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        p_glDeleteFramebuffers(1, &fbo);
        return 0;
    }
    return fbo;
}

} // namespace

int psx_mod_openxr_enable(int on)
{
    gl_rth_acquire("openxr_enable");
    // Switching is refused in the middle of a render pass or while a headset frame is open.
    if (s_pass_active || stats().frame_open)
        return 0;
    return psx_openxr_enable(on);
}

u64 psx_mod_openxr_recenter(void)
{
    gl_rth_acquire("openxr_recenter");
    return psx_openxr_recenter();
}

int psx_mod_openxr_quad(void)
{
    gl_rth_acquire("openxr_quad");
    return s_pass_active ? 0 : psx_openxr_quad();
}

int psx_mod_openxr_native_surface(double d, double w, double u)
{
    gl_rth_acquire("openxr_native_surface");
    const PSXOpenXRStats st = stats();
    // The finite checks come first and apply even when switching off, so a distance of 0 with an
    // infinite width is refused. A refusal leaves the earlier settings as they were.
    if (s_pass_active || st.frame_open || !st.compiled || !std::isfinite(d) || !std::isfinite(w) ||
        !std::isfinite(u))
        return 0;
    // A distance of 0 turns the surface off and skips the ranges. Distance 2, width 1.5 and units
    // 256 pass; a distance of 0.1 or a negative one does not.
    if (d != 0 && !(d >= 0.25 && d <= 20 && w > 0 && w <= 10 && u >= 1 && u <= 65536))
        return 0;
    s_native_surface_enabled = d != 0;
    s_native_surface_pending = 0;
    s_native_surface_distance = d;
    s_native_surface_width = w;
    s_native_surface_units = u;
    return 1;
}

int psx_mod_openxr_begin(u32 width, u32 height, double predicted_time)
{
    gl_rth_acquire("openxr_begin");
    // Stereo frames and the native surface exclude each other, so this refuses while the surface
    // is on. The size limit is that of the console's video memory, 1024 by 512.
    if (s_native_surface_enabled || s_pass_active || pass_availability(GL_PASS_STEREO) != 0 || width < 1 ||
        width > 1024 || height < 1 || height > 512)
        return 0;
    u64 id = 0, cycle = 0;
    s_xr_begin_pair = stereo_shown_pair(&id, &cycle) ? id : 0;
    return psx_openxr_begin(width, height, predicted_time);
}

int psx_mod_openxr_view(void)
{
    gl_rth_acquire("openxr_view");
    return psx_openxr_view();
}

int psx_mod_openxr_input(PSXOpenXRInput* io)
{
    gl_rth_acquire("openxr_input");
    return s_pass_active ? 0 : psx_openxr_input(io);
}

int psx_mod_openxr_hands(PSXOpenXRHands* io)
{
    gl_rth_acquire("openxr_hands");
    return psx_openxr_hands(io);
}

int psx_mod_openxr_end(int submit)
{
    gl_rth_acquire("openxr_end");
    u64 id = 0, cycle = 0;
    // Metadata is sent only for a pair that appeared after the frame began; an unchanged id means
    // the same pair is still on show.
    if (submit && !s_pass_active && stereo_shown_pair(&id, &cycle) && id != s_xr_begin_pair)
        psx_openxr_pair_metadata(id, cycle);
    return psx_openxr_end(nullptr, copy_eye_cb);
}

// Draws into whatever draw framebuffer the caller has bound, over a viewport of the given size,
// and returns 0 before touching the drawing state if the program or the vertex array is missing.
int openxr_color_draw(u32 source, s32 width, s32 height, int flip, float gamma, int linear)
{
    // A failed build leaves the name at 0, so the next call tries again.
    if (!s_xr_prog) {
        s_xr_prog = build_program_ex(k_xr_vs, k_xr_fs, 0);
        if (!s_xr_prog)
            return 0;
        s_xr_u_tex = p_glGetUniformLocation(s_xr_prog, "u_tex");
        s_xr_u_linear = p_glGetUniformLocation(s_xr_prog, "u_linear");
        s_xr_u_gamma = p_glGetUniformLocation(s_xr_prog, "u_gamma");
        s_xr_u_uv_rect = p_glGetUniformLocation(s_xr_prog, "u_uv_rect");
    }
    if (!s_present_vao)
        return 0;
    GLint prog = 0, vao = 0, viewport[4], unit = 0, tex0 = 0, min_filter = 0, mag_filter = 0;
    GLboolean mask[4];
    glGetIntegerv(GL_CURRENT_PROGRAM, &prog);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // The active unit was read just before this. The texture binding belongs to a unit, so unit 0
    // has to be selected before its binding is read.
    p_glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex0);
    glBindTexture(GL_TEXTURE_2D, source);
    // Filters are stored in the source texture, which others may sample too, so the old ones are
    // kept for later.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_filter);
    // Any of these tests could drop or alter pixels of the full-viewport triangle.
    const GLenum tests[4] = {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE};
    GLboolean was[4];
    for (int i = 0; i < 4; i++) {
        was[i] = glIsEnabled(tests[i]);
        glDisable(tests[i]);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, width, height);
    p_glUseProgram(s_xr_prog);
    p_glUniform1i(s_xr_u_tex, 0);
    p_glUniform1i(s_xr_u_linear, linear != 0);
    p_glUniform1f(s_xr_u_gamma, gamma);
    p_glUniform4f(s_xr_u_uv_rect, 0.0f, 1.0f - float(flip != 0), 1.0f, float(flip != 0));
    p_glBindVertexArray(s_present_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Everything saved goes back (the source's filters before its binding is undone).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
    glBindTexture(GL_TEXTURE_2D, GLuint(tex0));
    p_glActiveTexture(GLenum(unit));
    p_glBindVertexArray(GLuint(vao));
    p_glUseProgram(GLuint(prog));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    for (int i = 0; i < 4; i++)
        if (was[i])
            glEnable(tests[i]);
    return 1;
}

int openxr_copy_eye(int eye, u32 texture, s32 width, s32 height)
{
    XrBindings saved;
    saved.save();
    const PSXOpenXRStats st = stats();
    GLuint eye_fbo = 0, eye_tex = 0;
    int ew = 0, eh = 0;
    // The framebuffer is made only when the eye has a picture, so both failures share the exit
    // below with nothing left to delete.
    const GLuint fbo = stereo_shown_eye(eye, &eye_fbo, &eye_tex, &ew, &eh) ? target_fbo(texture) : 0;
    if (!fbo) {
        saved.restore();
        return 0;
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, eye_fbo);
    // A blit cannot change colour values, so it serves only the sRGB format with a gamma of
    // exactly 1; other cases go through the shader.
    if (st.swapchain_format != GL_SRGB8_ALPHA8 || s_present_gamma != 1.0f)
        openxr_color_draw(eye_tex, width, height, 0, s_present_gamma, st.swapchain_format == GL_SRGB8_ALPHA8);
    else
        p_glBlitFramebuffer(0, eh, ew, 0, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glFlush();
    saved.restore();
    // The old draw binding is already back, so deleting this does not disturb it.
    p_glDeleteFramebuffers(1, &fbo);
    return 1;
}

int openxr_copy_native(void*, u32 texture, s32 width, s32 height)
{
    XrBindings saved;
    saved.save();
    const PSXOpenXRStats st = stats();
    const GLuint fbo = target_fbo(texture);
    int ok = 0;
    if (fbo) {
        glDisable(GL_SCISSOR_TEST);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        // With sRGB writes off, the blit stores the window's already encoded values without
        // encoding them a second time.
        glDisable(GL_FRAMEBUFFER_SRGB);
        // Errors left from earlier calls are cleared, so the glGetError check below speaks for
        // this copy alone.
        gl_discard_errors();
        const int x = s_last_dx, y = s_last_dy, w = s_last_dw, h = s_last_dh;
        if (st.swapchain_format == GL_SRGB8_ALPHA8) {
            p_glBlitFramebuffer(x, y, x + w, y + h, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        } else if (w > 0 && h > 0) {
            // The shader can only sample a texture, so the window's pixels are copied into one
            // first. It is kept between calls and remade when the rectangle changes size.
            if (!s_xr_native_tex || s_xr_native_w != w || s_xr_native_h != h) {
                if (s_xr_native_tex)
                    glDeleteTextures(1, &s_xr_native_tex);
                s_xr_native_tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
                s_xr_native_w = w;
                s_xr_native_h = h;
            }
            glBindTexture(GL_TEXTURE_2D, s_xr_native_tex);
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, w, h);
            glBindTexture(GL_TEXTURE_2D, 0);
            // Gamma 1 skips the shader's gamma step, and the last argument asks for linear values.
            openxr_color_draw(s_xr_native_tex, width, height, 0, 1.0f, 1);
        }
        glFlush();
        ok = glGetError() == GL_NO_ERROR;
        p_glDeleteFramebuffers(1, &fbo);
    }
    saved.restore();
    return ok;
}

// Names are dropped without deletion. The next draw builds the program again and looks up its
// uniforms, and the next native copy makes a new texture.
void gl_openxr_forget(void)
{
    s_xr_prog = 0;
    s_xr_native_tex = 0;
    s_xr_native_w = s_xr_native_h = 0;
}
