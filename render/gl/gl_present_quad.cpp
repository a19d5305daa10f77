// The present program's draw step and the post anti-aliasing pass. present_target_quad draws
// one texture rectangle into a window rectangle, choosing area resolve when the picture
// shrinks by more than 1.25, the filtering, gamma, scanlines (VRAM-oriented sources only)
// and the half-texel inset; every presenter, the hold and frame generation draw through it.
// The anti-aliasing pass copies the presented window area and draws it back filtered; its
// program is built on first use and never retried after a failed build.
#include <cmath>
#include <string>

#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_shader_sources.h"

// Draws textures to the present target through small compiled variants of one shader, with a
// general program as the fallback. present_lookup_uniforms has to run once both linked programs
// exist, because the fallback needs the locations it stores. For each draw, present_use_program
// makes a program current and publishes its locations in s_present_u, and the drawing function
// then fills in the uniforms. present_post_aa reads the framebuffer back, so it must come after
// the picture is drawn and before the swap. When the context goes away, present_forget_uniforms
// and present_post_aa_shutdown clear the cached names, so that nothing from the old context is
// used in the next one.
GlPresentUniforms s_present_u = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
static const GlPresentUniforms k_no_present_u = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// Nonzero makes present_use_program skip the variants and draw with the general program, so both
// paths can be compared.
int g_gl_test_present_general;
GlInterpUniforms s_interp_u = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

// 0 is off, 1 runs the pass, and 2 runs it with u_quality set to 1.
int s_post_aa;
GLuint s_paa_prog;
int s_paa_failed;
GLint s_paa_u_tex = -1, s_paa_u_rcp = -1, s_paa_u_uv_rect = -1, s_paa_u_quality = -1;
GLuint s_paa_tex;
// Size of the storage s_paa_tex now has; 0 by 0 forces an allocation on the next pass.
int s_paa_w, s_paa_h;
u64 s_paa_passes;

// The setters act on the current program, so the matching p_glUseProgram must come first. A
// location of -1 means the program has no such uniform, which is normal for variants with features
// compiled out, and the call is skipped.
void set_i(GLint loc, int v)
{
    if (loc >= 0)
        p_glUniform1i(loc, v);
}
void set_f(GLint loc, float v)
{
    if (loc >= 0)
        p_glUniform1f(loc, v);
}
void set_2f(GLint loc, float a, float b)
{
    if (loc >= 0)
        p_glUniform2f(loc, a, b);
}
void set_4f(GLint loc, float a, float b, float c, float d)
{
    if (loc >= 0)
        p_glUniform4f(loc, a, b, c, d);
}

// Changes the texture bound to the active unit, and the setting stays with that texture after the
// draw.
void texture_filter(GLenum filter)
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
}

// The present program with one sampling, chroma and finish setting compiled in, for the area
// resolve also the bounds of its tap counts (built on first use; 0 with failed set when it did
// not build, the general program drawing instead). Rows: samplings 0..2, then area resolve
// with 1..8 columns by 1..8 rows.
struct PresentVariant {
    // Zero in both prog and failed means not tried yet. The locations in u mean something only
    // once prog is nonzero, since untouched entries hold zeros there rather than -1.
    GLuint prog;
    int failed;
    GlPresentUniforms u;
};
enum { k_first_area_row = 3 };
// Indexed by row, chroma and plain. The 67 rows are 3 fixed samplings plus 8 by 8 tap counts.
PresentVariant s_present_variants[k_first_area_row + 64][2][2];
GlPresentUniforms s_present_general_u = k_no_present_u;

GlPresentUniforms present_uniforms_of(GLuint p)
{
    return {p_glGetUniformLocation(p, "u_tex"),         p_glGetUniformLocation(p, "u_uv_rect"),
            p_glGetUniformLocation(p, "u_tex_size"),    p_glGetUniformLocation(p, "u_sharp_scale"),
            p_glGetUniformLocation(p, "u_sharp"),       p_glGetUniformLocation(p, "u_gamma"),
            p_glGetUniformLocation(p, "u_chroma"),      p_glGetUniformLocation(p, "u_scanline"),
            p_glGetUniformLocation(p, "u_scanline_strength"), p_glGetUniformLocation(p, "u_scanline_lines"),
            p_glGetUniformLocation(p, "u_scanline_scale")};
}

// Returns the cached entry, building it on the first request. A failed build is remembered too, so
// a broken variant costs one compile and not one per frame. chroma and plain must be 0 or 1, and
// for sampling 3 cols and rows must be 1 to 8, because they index the table directly.
PresentVariant& present_variant(int sampling, int chroma, int plain, int cols, int rows)
{
    // For example, 2 columns by 3 rows gives 3 + 8 * 2 + 2 - 1 = 20, and 8 by 8 gives 66, the last
    // row.
    const int row = sampling < 3 ? sampling : k_first_area_row + 8 * (rows - 1) + cols - 1;
    PresentVariant& v = s_present_variants[row][chroma][plain];
    if (v.prog || v.failed)
        return v;
    // GLSL wants the version directive first, and the defines must precede the body that tests
    // them.
    std::string source = "#version 330\n#define PRESENT_SAMPLING " + std::to_string(sampling)
                         + "\n#define PRESENT_CHROMA " + std::to_string(chroma) + "\n";
    if (plain)
        source += "#define PRESENT_PLAIN\n";
    if (sampling == 3)
        source += "#define PRESENT_AREA_COLS " + std::to_string(cols) + "\n#define PRESENT_AREA_ROWS "
                  + std::to_string(rows) + "\n";
    source += k_gl_present_frag_body;
    // Setting the sampler uniform needs the new program current, so the caller's program is
    // remembered and put back afterwards.
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    v.prog = build_program_ex(k_gl_present_vert, source.c_str(), 0);
    v.failed = !v.prog;
    if (v.prog) {
        v.u = present_uniforms_of(v.prog);
        p_glUseProgram(v.prog);
        set_i(v.u.tex, 0);
        p_glUseProgram(GLuint(previous));
    }
    return v;
}

// At least the area resolve's tap count along an axis of the output-to-source ratio (the
// shader's clamp(ceil(0.5 / max(ratio, 1e-6)), 1, 8)), with room for the shader's rounding.
int area_taps_bound(float ratio)
{
    const float fp = 1.0f / (ratio > 1e-6f ? ratio : 1e-6f);
    const float taps = std::ceil(fp * 0.5f * 1.001f);
    return taps < 1.0f ? 1 : (taps > 8.0f ? 8 : int(taps));
}

} // namespace

// Returns a reference to the shared s_present_u, so the next call overwrites what an earlier
// caller still holds. The ratios are output size over source size and matter only for sampling 3.
// An out-of-range sampling falls back to 0, which also keeps the table index in bounds.
const GlPresentUniforms& present_use_program(int sampling, int chroma, int plain, float ratio_x, float ratio_y)
{
    sampling = sampling >= 0 && sampling <= 3 ? sampling : 0;
    const int cols = sampling == 3 ? area_taps_bound(ratio_x) : 0;
    const int rows = sampling == 3 ? area_taps_bound(ratio_y) : 0;
    // Its zero prog sends the test hook down the same path as a failed build.
    static const PresentVariant k_none = {0, 1, k_no_present_u};
    const PresentVariant& v =
        g_gl_test_present_general ? k_none : present_variant(sampling, chroma != 0, plain != 0, cols, rows);
    if (v.prog) {
        p_glUseProgram(v.prog);
        s_present_u = v.u;
        return s_present_u;
    }
    // The general program picks sampling and chroma at run time, so both are set on each use; an
    // earlier draw may have left other values in it.
    p_glUseProgram(s_present_prog);
    s_present_u = s_present_general_u;
    set_i(s_present_u.sharp, sampling);
    set_i(s_present_u.chroma, chroma != 0);
    return s_present_u;
}

void present_lookup_uniforms(void)
{
    const GLuint p = s_present_prog;
    s_present_general_u = s_present_u = present_uniforms_of(p);
    const GLuint q = s_interp_prog;
    s_interp_u = {p_glGetUniformLocation(q, "u_prev"),      p_glGetUniformLocation(q, "u_curr"),
                  p_glGetUniformLocation(q, "u_alpha"),     p_glGetUniformLocation(q, "u_blend_mode"),
                  p_glGetUniformLocation(q, "u_gamma"),     p_glGetUniformLocation(q, "u_uv_rect"),
                  p_glGetUniformLocation(q, "u_scanline"),  p_glGetUniformLocation(q, "u_scanline_strength"),
                  p_glGetUniformLocation(q, "u_scanline_lines"), p_glGetUniformLocation(q, "u_scanline_scale")};
    // Uniform values are stored in the program object, so the sampler units need setting only once
    // per program.
    p_glUseProgram(p);
    set_i(s_present_u.tex, 0);
    set_i(s_present_u.chroma, 0);
    p_glUseProgram(q);
    set_i(s_interp_u.prev, 0);
    set_i(s_interp_u.curr, 1);
    p_glUseProgram(0);
}

// Clearing the failed flags as well lets each variant be tried again in the next context.
void present_forget_uniforms(void)
{
    s_present_u = s_present_general_u = k_no_present_u;
    for (auto& by_chroma : s_present_variants) // the context takes the programs with it
        for (auto& by_plain : by_chroma)
            for (PresentVariant& v : by_plain)
                v = PresentVariant{0, 0, k_no_present_u};
    s_interp_u = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
}

void present_plain_state(void)
{
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
}

void present_draw_plain(GLuint tex, int x, int y, int w, int h)
{
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    present_plain_state();
    glViewport(x, y, w, h);
    p_glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    // The whole texture is drawn unscanned at gamma 1, which is what the plain variant requires.
    const GlPresentUniforms& u = present_use_program(0, 0, 1);
    set_f(u.gamma, 1.0f);
    set_i(u.scanline, 0);
    set_4f(u.uv_rect, 0.0f, 0.0f, 1.0f, 1.0f);
    p_glBindVertexArray(s_present_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The source rectangle and extents are in unscaled units, while the texture holds scale times as
// many texels per axis. The destination is in window pixels with OpenGL's bottom-left origin.
void present_target_quad(GLuint tex, float extent_x, float extent_y, int sx, int sy, int sw, int sh, int filter,
                         int dx, int dy, int dw, int dh, int vram_oriented, int apply_gamma, int scale)
{
    // One axis over the limit is enough. With sh 240, scale 4 and dh 720, 960 / 720 is 1.33, so
    // area resolve is used with ratio_y 0.75. The size tests come first to keep zero out of the
    // divisions.
    const int area = scale >= 2 && sw > 0 && sh > 0 && dw > 0 && dh > 0
                     && (float(sh) * float(scale) / float(dh) > 1.25f || float(sw) * float(scale) / float(dw) > 1.25f);
    const int scan = vram_oriented && s_scanline_on && dh > 0 && sh > 0;
    const float gamma = apply_gamma ? s_present_gamma : 1.0f;
    const float ratio_x = area ? float(dw) / (float(sw) * float(scale)) : 1.0f;
    const float ratio_y = area ? float(dh) / (float(sh) * float(scale)) : 1.0f;
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    present_plain_state();
    glViewport(dx, dy, dw, dh);
    p_glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Plain is allowed only when neither scanlines nor gamma would change the picture.
    const GlPresentUniforms& u = present_use_program(area ? 3 : 0, 0, !scan && gamma == 1.0f, ratio_x, ratio_y);
    if (area) {
        set_2f(u.tex_size, extent_x * float(scale), extent_y * float(scale));
        set_2f(u.sharp_scale, ratio_x, ratio_y);
    }
    texture_filter(filter || area ? GL_LINEAR : GL_NEAREST);
    set_f(u.gamma, gamma);
    set_i(u.scanline, scan);
    if (scan) {
        set_f(u.scanline_strength, s_scanline_strength);
        set_f(u.scanline_lines, extent_y);
        set_f(u.scanline_scale, float(dh) / float(sh));
    }
    // Half a texel of the scaled texture, in unscaled units: 0.125 at scale 4. Insetting both ends
    // keeps linear filtering from blending in texels outside the source rectangle.
    const float k = scale < 2 ? 0.5f : 0.5f / float(scale);
    float top = (float(sy) + k) / extent_y, bottom = (float(sy + sh) - k) / extent_y;
    // Sources that are not VRAM-oriented store their rows the other way up, so the vertical ends
    // trade places.
    if (!vram_oriented) {
        const float t = top;
        top = bottom;
        bottom = t;
    }
    set_4f(u.uv_rect, (float(sx) + k) / extent_x, top, (float(sx + sw) - k) / extent_x, bottom);
    p_glBindVertexArray(s_present_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void present_post_aa(int dx, int dy, int dw, int dh)
{
    if (!s_post_aa || !s_ctx || s_paa_failed)
        return;
    int W = 0, H = 0;
    if (!present_window_size(&W, &H))
        return;
    // Clips the area to the window, since pixels read from outside it are undefined. The size
    // shrinks before the origin moves: dx -10 with dw 100 becomes dx 0 with dw 90.
    if (dx < 0) {
        dw += dx;
        dx = 0;
    }
    if (dy < 0) {
        dh += dy;
        dy = 0;
    }
    dw = dw < W - dx ? dw : W - dx;
    dh = dh < H - dy ? dh : H - dy;
    // Also catches areas wholly outside the window, whose clipped size is zero or negative.
    if (dw <= 2 || dh <= 2)
        return;
    if (!s_paa_prog) {
        s_paa_prog = build_program_ex(k_gl_present_vert, k_gl_post_aa_frag, 0);
        if (!s_paa_prog) {
            s_paa_failed = 1;
            return;
        }
        s_paa_u_tex = p_glGetUniformLocation(s_paa_prog, "u_tex");
        s_paa_u_rcp = p_glGetUniformLocation(s_paa_prog, "u_rcp");
        s_paa_u_uv_rect = p_glGetUniformLocation(s_paa_prog, "u_uv_rect");
        s_paa_u_quality = p_glGetUniformLocation(s_paa_prog, "u_quality");
    }
    p_glActiveTexture(GL_TEXTURE0);
    if (!s_paa_tex) {
        glGenTextures(1, &s_paa_tex);
        glBindTexture(GL_TEXTURE_2D, s_paa_tex);
        // The default minifying filter expects mipmaps, and without them the texture would be
        // incomplete.
        texture_filter(GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, s_paa_tex);
    // Storage is reallocated only when the size changes; otherwise the copy below overwrites it in
    // place.
    if (dw != s_paa_w || dh != s_paa_h) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, dw, dh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        s_paa_w = dw;
        s_paa_h = dh;
    }
    // The copy reads from the bound framebuffer, so the present target must be bound before it,
    // not just before the draw.
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    present_plain_state();
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, dx, dy, dw, dh);
    glViewport(dx, dy, dw, dh);
    p_glUseProgram(s_paa_prog);
    set_i(s_paa_u_tex, 0);
    set_2f(s_paa_u_rcp, 1.0f / float(dw), 1.0f / float(dh));
    set_i(s_paa_u_quality, s_post_aa == 2);
    // The copy's first row is the bottom of the window, so v runs from 1 down to 0, as for the
    // sources in present_target_quad that are not VRAM-oriented.
    set_4f(s_paa_u_uv_rect, 0.0f, 1.0f, 1.0f, 0.0f);
    p_glBindVertexArray(s_present_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    s_paa_passes++;
}

void present_post_aa_shutdown(void)
{
    // The context takes the objects with it; a failed build stays failed for the run.
    s_paa_prog = 0;
    s_paa_tex = 0;
    // Without this reset, a new texture of the same size would get no storage and the copy would
    // fail.
    s_paa_w = s_paa_h = 0;
    s_paa_u_tex = s_paa_u_rcp = s_paa_u_uv_rect = s_paa_u_quality = -1;
}

int gl_renderer_set_post_aa(int mode)
{
    gl_rth_acquire("post_aa");
    // The unsigned cast turns negative modes into large numbers, so they become 0 like modes above
    // 2. The result is 1 even then.
    s_post_aa = unsigned(mode) < 3 ? mode : 0;
    return 1;
}

int gl_renderer_post_aa(void)
{
    gl_rth_acquire("post_aa");
    return s_post_aa;
}

u64 gl_renderer_post_aa_passes(void)
{
    gl_rth_acquire("post_aa_stats");
    return s_paa_passes;
}

u64 gl_renderer_post_aa_gpu_us(void) { return 0; }
