// The renderer's shader programs: compiling and linking (build_program_ex, with the
// dual-source outputs of the textured program bound), the present and blend programs of the
// context start's step 5, the drawing, blit, pack and stencil programs of step 10, and their
// uniform locations with the values fixed at start (canonical wide uniforms, the vertex
// shift, the texture settings). Sources: gl_shader_sources.cpp.
#include <cstdio>

#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_shader_sources.h"

// Turns pairs of shader sources into linked GL programs and keeps their names and uniform
// locations in globals shared with the renderer. The build functions come first and store the
// program names, with zero marking a failed build. gl_programs_set_uniforms then looks up
// locations and writes the starting values, so it needs linked programs and the scale settings
// already in place. gl_programs_forget puts names and locations back to their unset state, after
// which both steps have to run again.
GLuint s_present_prog, s_interp_prog, s_geo_prog, s_tex_prog, s_blit_prog, s_blit_hi_prog;
GLuint s_pack_prog, s_stencil_prog;
GlBlitUniforms s_blit_u, s_blit_hi_u;
GlDrawUniforms s_geo_u, s_tex_u;
GlTexPassUniforms s_tex_pass_u = {-1, -1, -1};
GLint s_pack_u_hr = -1, s_pack_u_scale = -1, s_stencil_u_src = -1, s_stencil_u_off = -1;
GLint s_uAniso = -1, s_uAccurate = -1;

namespace {

enum { k_log_bytes = 1024 };

// Prints the line with up to k_log_bytes of the shader's or program's log.
void print_log(const char* line, void(APIENTRY* get_log)(GLuint, GLsizei, GLsizei*, GLchar*), GLuint object)
{
    // The buffer starts zeroed, so the text stays a valid empty string if GL writes nothing. The
    // line itself is the printf format and must contain exactly one %s.
    char log[k_log_bytes] = {0};
    get_log(object, k_log_bytes, nullptr, log);
    std::printf(line, log);
}

GLuint compile(GLenum stage, const char* source)
{
    // GL never uses 0 as a shader name, so 0 can stand for failure. A shader that fails is deleted
    // here, and the caller owns one that is returned.
    const GLuint sh = p_glCreateShader(stage);
    p_glShaderSource(sh, 1, &source, nullptr);
    p_glCompileShader(sh);
    GLint ok = GL_FALSE;
    p_glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return sh;
    print_log("corvane: GL shader compile failed: %s\n", p_glGetShaderInfoLog, sh);
    p_glDeleteShader(sh);
    return 0;
}

GlDrawUniforms draw_uniforms(GLuint prog)
{
    // The initialisers are positional and must follow the member order of GlDrawUniforms. A name
    // the linked program does not use yields -1, which glUniform calls silently ignore.
    return {p_glGetUniformLocation(prog, "u_shift"), p_glGetUniformLocation(prog, "u_xoff"),
            p_glGetUniformLocation(prog, "u_xhalf"), p_glGetUniformLocation(prog, "u_xscale"),
            p_glGetUniformLocation(prog, "u_xcenter"), p_glGetUniformLocation(prog, "u_zbias")};
}

GlBlitUniforms blit_uniforms(GLuint prog)
{
    return {p_glGetUniformLocation(prog, "u_src"),     p_glGetUniformLocation(prog, "u_stp_pass"),
            p_glGetUniformLocation(prog, "u_maskset"), p_glGetUniformLocation(prog, "u_src_div"),
            p_glGetUniformLocation(prog, "u_src_off"), p_glGetUniformLocation(prog, "u_shift"),
            p_glGetUniformLocation(prog, "u_xoff"),    p_glGetUniformLocation(prog, "u_xhalf")};
}

// The canonical (not wide) placement and the vertex shift of a drawing program.
void set_draw_uniforms(GLuint prog, const GlDrawUniforms& u)
{
    // glUniform calls write to the current program, so it is bound first; it is still bound on
    // return.
    p_glUseProgram(prog);
    p_glUniform1f(u.xscale, 1.0f);
    p_glUniform1f(u.xcenter, 0.0f);
    p_glUniform1f(u.xoff, 0.0f);
    p_glUniform1f(u.xhalf, 512.0f);
    p_glUniform1f(u.shift, s_shift_hr);
}

} // namespace

GLuint build_program_ex(const char* vertex_source, const char* fragment_source, int dual)
{
    // Both stages are compiled before either is checked, so one run prints the logs of both when
    // both are broken.
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex_source);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_source);
    if (!vs || !fs) {
        if (vs)
            p_glDeleteShader(vs);
        if (fs)
            p_glDeleteShader(fs);
        return 0;
    }
    const GLuint prog = p_glCreateProgram();
    p_glAttachShader(prog, vs);
    p_glAttachShader(prog, fs);
    if (dual) {
        // Both outputs go to colour number 0, at index 0 and index 1. The bindings take effect at
        // link time, so they have to precede glLinkProgram.
        p_glBindFragDataLocationIndexed(prog, 0, 0, "frag");
        p_glBindFragDataLocationIndexed(prog, 0, 1, "blend_factor");
    }
    p_glLinkProgram(prog);
    // An attached shader is only flagged for deletion here and goes away with the program, so this
    // is right for both link results.
    p_glDeleteShader(vs);
    p_glDeleteShader(fs);
    GLint ok = GL_FALSE;
    p_glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE)
        return prog;
    print_log("corvane: GL program link failed: %s\n", p_glGetProgramInfoLog, prog);
    if (p_glDeleteProgram)
        p_glDeleteProgram(prog);
    return 0;
}

int gl_programs_build_present(void)
{
    s_present_prog = build_program_ex(k_gl_present_vert, k_gl_present_frag, 0);
    s_interp_prog = build_program_ex(k_gl_present_vert, k_gl_interp_frag, 0);
    if (!s_present_prog || !s_interp_prog)
        return 0;
    present_lookup_uniforms();
    return 1;
}

int gl_programs_build_drawing(void)
{
    // All six are built before the result is tested, so each broken program gets its own log line.
    // Only the textured program asks for the dual outputs.
    s_geo_prog = build_program_ex(k_gl_geo_vert, k_gl_geo_frag, 0);
    s_tex_prog = build_program_ex(k_gl_tex_vert, k_gl_tex_frag, 1);
    s_blit_prog = build_program_ex(k_gl_blit_vert, k_gl_blit_frag, 0);
    s_blit_hi_prog = build_program_ex(k_gl_blit_hi_vert, k_gl_blit_frag, 0);
    s_pack_prog = build_program_ex(k_gl_fullscreen_triangle_vert, k_gl_pack_frag, 0);
    s_stencil_prog = build_program_ex(k_gl_fullscreen_triangle_vert, k_gl_stencil_frag, 0);
    return s_geo_prog && s_tex_prog && s_blit_prog && s_blit_hi_prog && s_pack_prog && s_stencil_prog;
}

void gl_programs_set_uniforms(void)
{
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    s_geo_u = draw_uniforms(s_geo_prog);
    s_tex_u = draw_uniforms(s_tex_prog);
    s_blit_u = blit_uniforms(s_blit_prog);
    s_blit_hi_u = blit_uniforms(s_blit_hi_prog);
    s_pack_u_hr = p_glGetUniformLocation(s_pack_prog, "u_hr");
    s_pack_u_scale = p_glGetUniformLocation(s_pack_prog, "u_scale");
    s_stencil_u_src = p_glGetUniformLocation(s_stencil_prog, "u_src");
    s_stencil_u_off = p_glGetUniformLocation(s_stencil_prog, "u_off");
    s_uAniso = p_glGetUniformLocation(s_tex_prog, "u_aniso");
    s_uAccurate = p_glGetUniformLocation(s_tex_prog, "u_accurate");
    s_tex_pass_u = {p_glGetUniformLocation(s_tex_prog, "u_semipass"), p_glGetUniformLocation(s_tex_prog, "u_semimode"),
                    p_glGetUniformLocation(s_tex_prog, "u_maskset")};
    p_glUseProgram(s_tex_prog);
    // Sampler uniforms hold texture unit numbers, so drawing with this program expects VRAM on
    // unit 0, the palette on 1 and the replacement texture on 2.
    p_glUniform1i(p_glGetUniformLocation(s_tex_prog, "u_vram"), 0);
    p_glUniform1i(p_glGetUniformLocation(s_tex_prog, "u_palette"), 1);
    p_glUniform1i(p_glGetUniformLocation(s_tex_prog, "u_hd_texture"), 2);
    p_glUniform1f(s_uAniso, float(s_tex_aniso));
    p_glUniform1i(s_uAccurate, s_accurate_blend);
    p_glUseProgram(GLuint(previous));
    // Half a scaled pixel less 1/64: a scale of 1 gives 0.484375 and a scale of 4 gives 0.109375.
    // The scales must be nonzero, and this must run before set_draw_uniforms, which uploads
    // s_shift_hr.
    s_shift_hr = 0.5f / float(s_hr_scale) - 1.0f / 64.0f;
    s_shift_hi = 0.5f / float(s_out_scale) - 1.0f / 64.0f;
    set_draw_uniforms(s_geo_prog, s_geo_u);
    set_draw_uniforms(s_tex_prog, s_tex_u);
    p_glUseProgram(s_blit_prog);
    p_glUniform1f(s_blit_u.shift, s_shift_hr);
    p_glUseProgram(0);
}

void gl_programs_forget(void)
{
    // The names are zeroed without deleting the programs. Locations become -1 because 0 is a valid
    // location.
    s_present_prog = s_interp_prog = s_geo_prog = s_tex_prog = s_blit_prog = s_blit_hi_prog = 0;
    s_pack_prog = s_stencil_prog = 0;
    s_blit_u = s_blit_hi_u = {-1, -1, -1, -1, -1, -1, -1, -1};
    s_geo_u = s_tex_u = {-1, -1, -1, -1, -1, -1};
    s_tex_pass_u = {-1, -1, -1};
    s_pack_u_hr = s_pack_u_scale = s_stencil_u_src = s_stencil_u_off = -1;
    present_forget_uniforms();
    s_uAniso = s_uAccurate = -1;
}
