// The renderer's GL objects other than programs: textures and framebuffers (make_tex,
// make_fbo), the scaled VRAM surface with its depth-stencil renderbuffer and scratch (retried
// one scale lower when it cannot be had), the present and blend textures, the vertex arrays
// of every program, and hr_begin, which makes the scaled surface the drawing target. The
// context start (gl_context.cpp) calls these in its order; names are forgotten at shutdown,
// when the context takes the objects with it.
#include <cstdio>

#include "render/gl/gl_internal.h"

GLuint s_up_tex, s_up_fbo;
GLuint s_raw_tex, s_raw_fbo;
GLuint s_hr_tex, s_hr_rb, s_hr_fbo;
GLuint s_scratch_tex, s_scratch_fbo;
// Must match the texture's real storage: the stencil rebuilds compare against these sizes to
// decide whether the scratch has to grow.
int s_scratch_w, s_scratch_h;
GLuint s_hiw_scratch_tex, s_hiw_scratch_fbo;
int s_hiw_scratch_w, s_hiw_scratch_h;
GLuint s_present_tex;
GLuint s_interp_tex[3];
u8* s_conv;
GLuint s_geo_vao, s_geo_vbo, s_tex_vao, s_tex_vbo, s_blit_vao, s_blit_vbo;
GLuint s_empty_vao, s_present_vao;
// Inclusive corners, so the initial value covers all 1024 x 512 of VRAM.
GlDrawArea s_draw_area = {0, 0, 1023, 511};
// gl_surfaces_alloc_scaled treats this one scale as failed, which exercises its retry at the next
// lower scale.
int g_gl_test_fail_hr_scale;

// Reports no failure itself; callers find it through glGetError or the framebuffer check.
GLuint make_depth_stencil(int w, int h)
{
    GLuint rb = 0;
    p_glGenRenderbuffers(1, &rb);
    p_glBindRenderbuffer(GL_RENDERBUFFER, rb);
    p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    p_glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return rb;
}

// Zero names are skipped, so a half-built surface can be passed. All three names end up zero,
// which makes a second call harmless.
void delete_surface(GLuint* tex, GLuint* rb, GLuint* fbo)
{
    if (*fbo)
        p_glDeleteFramebuffers(1, fbo);
    if (*rb)
        p_glDeleteRenderbuffers(1, rb);
    if (*tex)
        glDeleteTextures(1, tex);
    *tex = *rb = *fbo = 0;
}

namespace {

// One attribute of a vertex array: `floats` floats at byte `offset` of a `stride`-byte vertex.
void attrib(GLuint location, int floats, int stride, int offset)
{
    // Records the array buffer bound at this moment into the bound vertex array, so
    // make_vertex_array has to run first. The offset travels as a pointer because the GL signature
    // asks for one.
    p_glVertexAttribPointer(location, floats, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    p_glEnableVertexAttribArray(location);
}

// Leaves both objects bound on purpose, for the attrib calls that follow.
void make_vertex_array(GLuint* vao, GLuint* vbo)
{
    p_glGenVertexArrays(1, vao);
    p_glGenBuffers(1, vbo);
    p_glBindVertexArray(*vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, *vbo);
}

// A texture name with clamped nearest sampling and no storage (given at first use).
GLuint clamped_texture(void)
{
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

} // namespace

// GL keeps an error until it is read. Emptying them before an allocation makes the next glGetError
// speak for that allocation alone.
void gl_discard_errors(void)
{
    // Bounded: a lost context may report errors for ever.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++) {
    }
}

GLuint make_tex(GLenum internal_format, int width, int height, GLenum format, GLenum type)
{
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // No data is given, so the texels are undefined until something writes them.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal_format), width, height, 0, format, type, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// On failure *fbo still holds the new name, and deleting it is up to the caller. Either way
// framebuffer 0 is bound afterwards.
int make_fbo(GLuint* fbo, GLuint texture, GLuint renderbuffer)
{
    p_glGenFramebuffers(1, fbo);
    p_glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (renderbuffer)
        p_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
    s_last_fbo_status = p_glCheckFramebufferStatus(GL_FRAMEBUFFER);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (s_last_fbo_status != GL_FRAMEBUFFER_COMPLETE) {
        std::printf("corvane: GL FBO incomplete (0x%X)\n", s_last_fbo_status);
        return 0;
    }
    return 1;
}

int hr_clear_depth_stencil(GLuint fbo)
{
    p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // Scissor and stencil mask both limit glClear; these two lines make it reach the whole surface
    // and all eight stencil bits.
    glDisable(GL_SCISSOR_TEST);
    glStencilMask(0xFF);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Read after the clear, so an error raised only when the storage is first used also counts.
    return glGetError() == GL_NO_ERROR;
}

// Builds a complete surface or nothing: on failure the parts are deleted and the three outputs are
// zero.
int hr_alloc_surface(int scale, GLuint* texture, GLuint* renderbuffer, GLuint* fbo)
{
    gl_discard_errors();
    *texture = make_tex(GL_RGBA8, 1024 * scale, 512 * scale, GL_RGBA, GL_UNSIGNED_BYTE);
    *renderbuffer = make_depth_stencil(1024 * scale, 512 * scale);
    *fbo = 0;
    // The error check comes first, so no framebuffer is made from failed storage.
    bool ok = glGetError() == GL_NO_ERROR && make_fbo(fbo, *texture, *renderbuffer);
    ok = ok && hr_clear_depth_stencil(*fbo);
    if (!ok)
        delete_surface(texture, renderbuffer, fbo);
    return ok;
}

// Tries s_hr_scale and steps down by one until everything fits; 0 means that even the lowest scale
// failed. Callers must read the scale again afterwards, as it may have dropped.
int gl_surfaces_alloc_scaled(void)
{
    for (;;) {
        const int s = s_hr_scale;
        gl_discard_errors();
        s_hr_tex = make_tex(GL_RGBA8, 1024 * s, 512 * s, GL_RGBA, GL_UNSIGNED_BYTE);
        // Gives 1024 x 512 at scale 1, 2048 x 1024 at 2, 2048 x 1536 at 3 and 2048 x 2048 from 4
        // on. That already holds the largest piece of a tiled stencil rebuild of this surface.
        s_scratch_w = s < 3 ? 1024 * s : 2048;
        s_scratch_h = s <= 3 ? 512 * s : 2048;
        s_scratch_tex = make_tex(GL_RGBA8, s_scratch_w, s_scratch_h, GL_RGBA, GL_UNSIGNED_BYTE);
        s_hr_rb = make_depth_stencil(1024 * s, 512 * s);
        bool ok = glGetError() == GL_NO_ERROR && s != g_gl_test_fail_hr_scale;
        ok = ok && make_fbo(&s_hr_fbo, s_hr_tex, s_hr_rb) && make_fbo(&s_scratch_fbo, s_scratch_tex, 0);
        ok = ok && glGetError() == GL_NO_ERROR;
        if (ok) {
            s_hr_alloc = s;
            return 1;
        }
        // Everything from this attempt is released before the next, so the smaller one does not
        // compete with it for memory.
        delete_surface(&s_hr_tex, &s_hr_rb, &s_hr_fbo);
        // The scratch has no renderbuffer; this stands in for the name delete_surface expects.
        GLuint no_rb = 0;
        delete_surface(&s_scratch_tex, &no_rb, &s_scratch_fbo);
        s_scratch_w = s_scratch_h = 0;
        s_hr_alloc = 0;
        if (s < 2)
            return 0;
        std::printf("corvane: GL hr surface %dx%d (%dx) failed to allocate; retrying at %dx\n", 1024 * s, 512 * s, s,
                    s - 1);
        // Both scales drop together, because coordinates are multiplied by either one.
        s_hr_scale = s_out_scale = s - 1;
        s_scale_alloc_retries++;
    }
}

void gl_surfaces_make_vertex_arrays(void)
{
    make_vertex_array(&s_geo_vao, &s_geo_vbo);
    // Six floats per vertex: two at byte 0 and four at byte 8, 24 bytes in all.
    attrib(0, 2, 24, 0);
    attrib(1, 4, 24, 8);
    make_vertex_array(&s_tex_vao, &s_tex_vbo);
    // Floats per attribute, in location order. They add up to 27, which is the 108-byte stride
    // below; changing an entry means changing the stride and the vertex writer as well.
    static const int k_floats[14] = {2, 2, 4, 2, 2, 1, 1, 4, 1, 1, 1, 4, 1, 1};
    int offset = 0;
    for (GLuint loc = 0; loc < 14; loc++) {
        attrib(loc, k_floats[loc], 108, offset);
        // Attributes are packed without gaps: locations 0 to 3 start at bytes 0, 8, 16 and 32.
        offset += 4 * k_floats[loc];
    }
    make_vertex_array(&s_blit_vao, &s_blit_vbo);
    attrib(0, 2, 8, 0);
    // Has no attributes: a core profile needs some vertex array bound even when the vertices come
    // from gl_VertexID.
    p_glGenVertexArrays(1, &s_empty_vao);
    p_glBindVertexArray(0);
    p_glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void hr_begin(int clip)
{
    const int s = s_hr_scale;
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    glViewport(0, 0, 1024 * s, 512 * s);
    glEnable(GL_SCISSOR_TEST);
    if (!clip) {
        glScissor(0, 0, 1024 * s, 512 * s);
        return;
    }
    const GlDrawArea& a = s_draw_area;
    // The corners are inclusive: an area from (0, 0) to (319, 239) is 320 x 240, a scissor of 1280
    // x 960 at scale 4.
    const int w = a.x2 - a.x1 + 1, h = a.y2 - a.y1 + 1;
    // An inverted area becomes an empty scissor, which draws nothing. GL rejects negative sizes
    // and would keep the previous rectangle.
    glScissor(a.x1 * s, a.y1 * s, (w > 0 ? w : 0) * s, (h > 0 ? h : 0) * s);
}

// Only the names are dropped; no GL call is made, so it can run without a context.
void gl_surfaces_forget(void)
{
    s_up_tex = s_up_fbo = s_raw_tex = s_raw_fbo = 0;
    s_hr_tex = s_hr_rb = s_hr_fbo = 0;
    s_scratch_tex = s_scratch_fbo = 0;
    // Cleared along with the names, as a leftover size would make the growth checks believe
    // storage exists.
    s_scratch_w = s_scratch_h = 0;
    s_hiw_scratch_tex = s_hiw_scratch_fbo = 0;
    s_hiw_scratch_w = s_hiw_scratch_h = 0;
    s_present_tex = 0;
    s_interp_tex[0] = s_interp_tex[1] = s_interp_tex[2] = 0;
    s_geo_vao = s_geo_vbo = s_tex_vao = s_tex_vbo = s_blit_vao = s_blit_vbo = 0;
    s_empty_vao = s_present_vao = 0;
    s_hr_alloc = 0;
}

void gl_surfaces_make_present(void)
{
    s_present_tex = clamped_texture();
    p_glGenVertexArrays(1, &s_present_vao);
    for (GLuint& t : s_interp_tex)
        t = clamped_texture();
}

void gl_surfaces_make_native(void)
{
    s_up_tex = make_tex(GL_RGBA8, 1024, 512, GL_RGBA, GL_UNSIGNED_BYTE);
    // An integer texture takes the GL_RED_INTEGER upload format and cannot be filtered linearly;
    // make_tex sets nearest.
    s_raw_tex = make_tex(GL_R16UI, 1024, 512, GL_RED_INTEGER, GL_UNSIGNED_SHORT);
    // One texel each, so that storage exists before the first real upload.
    static const u8 k_zero[4] = {0, 0, 0, 0};
    glBindTexture(GL_TEXTURE_2D, s_up_tex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, k_zero);
    glBindTexture(GL_TEXTURE_2D, s_raw_tex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, k_zero);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
}

// Needs s_raw_tex, so gl_surfaces_make_native has to come first. Only a failure of the raw
// framebuffer is reported as 0.
int gl_surfaces_make_raw_fbo(void)
{
    if (!make_fbo(&s_raw_fbo, s_raw_tex, 0))
        return 0;
    if (!s_hiw)
        return 1;
    s_hiw_scratch_tex = make_tex(GL_RGBA8, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE);
    if (make_fbo(&s_hiw_scratch_fbo, s_hiw_scratch_tex, 0)) {
        // Set only on success; otherwise the size remains unset alongside the deleted names.
        s_hiw_scratch_w = s_hiw_scratch_h = 64;
    } else { // the tiles then work without their scratch
        GLuint no_rb = 0;
        delete_surface(&s_hiw_scratch_tex, &no_rb, &s_hiw_scratch_fbo);
    }
    return 1;
}

// Alpha 0 and stencil 0 agree under the mask rule, so the surface starts with the two in step.
// Depth is not touched, and the scissor test is left off.
void gl_surfaces_clear_scaled(void)
{
    p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    glDisable(GL_SCISSOR_TEST);
    glStencilMask(0xFF);
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
