// The GLSL sources of the renderer (see gl_shader_sources.h). Coordinates are VRAM pixels in
// the vertex stages (x over 1024, y over 512, VRAM row 0 at surface row 0); colour channels
// of uploaded VRAM words are the 5-bit value shifted left by 3, alpha is the mask bit.
// The present and blend stages are plain sampling, and the drawing stages (geo, tex) carry
// the vertex layouts and uniforms the drawing code fills; their full rules come with it.
#include "render/gl/gl_shader_sources.h"

const char* const k_gl_fullscreen_quad_vert = R"(#version 330
// Full-screen quad (triangle strip of gl_VertexID 0..3); u_uv_rect = (u0, v0, u1, v1).
uniform vec4 u_uv_rect;
out vec2 v_uv;
void main()
{
    vec2 p = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    v_uv = mix(u_uv_rect.xy, u_uv_rect.zw, p);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const k_gl_fullscreen_triangle_vert = R"(#version 330
// One triangle covering the whole target, from gl_VertexID 0..2.
void main()
{
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const k_gl_present_frag = R"(#version 330
uniform sampler2D u_tex;
in vec2 v_uv;
out vec4 o_color;
void main()
{
    o_color = vec4(texture(u_tex, v_uv).rgb, 1.0);
}
)";

const char* const k_gl_interp_frag = R"(#version 330
uniform sampler2D u_prev;
uniform sampler2D u_curr;
uniform float u_alpha;
in vec2 v_uv;
out vec4 o_color;
void main()
{
    o_color = vec4(mix(texture(u_prev, v_uv).rgb, texture(u_curr, v_uv).rgb, u_alpha), 1.0);
}
)";

// The placement uniforms of both drawing programs' vertex stages (canonical or wide).
#define GL_DRAW_PLACEMENT_UNIFORMS                                                                      \
    "uniform float u_shift;\n"                                                                        \
    "uniform float u_xoff;\n"                                                                         \
    "uniform float u_xhalf;\n"                                                                        \
    "uniform float u_xscale;\n"                                                                       \
    "uniform float u_xcenter;\n"                                                                      \
    "uniform float u_zbias;\n"

const char* const k_gl_geo_vert = R"(#version 330
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec4 a_col; // r, g, b, code word (bit 0: mask bit)
)" GL_DRAW_PLACEMENT_UNIFORMS R"(out vec4 v_col;
void main()
{
    float x = (a_pos.x - u_xcenter) * u_xscale + u_xcenter;
    gl_Position = vec4((x + u_shift + u_xoff) / u_xhalf - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, u_zbias, 1.0);
    v_col = a_col;
}
)";

const char* const k_gl_geo_frag = R"(#version 330
in vec4 v_col;
out vec4 o_color;
void main()
{
    o_color = vec4(v_col.rgb, mod(abs(v_col.a), 2.0) >= 1.0 ? 1.0 : 0.0);
}
)";

const char* const k_gl_tex_vert = R"(#version 330
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_col;
layout(location = 3) in vec2 a_tpage;
layout(location = 4) in vec2 a_clut;
layout(location = 5) in float a_depth;
layout(location = 6) in float a_raw;
layout(location = 7) in vec4 a_limits;
layout(location = 8) in float a_semi;
layout(location = 9) in float a_q;
layout(location = 10) in float a_twin;
layout(location = 11) in vec4 a_hd_source;
layout(location = 12) in float a_hd_mode;
layout(location = 13) in float a_filter;
)" GL_DRAW_PLACEMENT_UNIFORMS R"(out vec2 v_uv;
out vec4 v_col;
flat out ivec2 v_tpage;
flat out ivec2 v_clut;
flat out int v_depth;
flat out int v_raw;
void main()
{
    float x = (a_pos.x - u_xcenter) * u_xscale + u_xcenter;
    gl_Position = vec4((x + u_shift + u_xoff) / u_xhalf - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, u_zbias, 1.0);
    v_uv = a_uv;
    v_col = a_col;
    v_tpage = ivec2(a_tpage);
    v_clut = ivec2(a_clut);
    v_depth = int(a_depth);
    v_raw = int(a_raw);
}
)";

const char* const k_gl_tex_frag = R"(#version 330
uniform usampler2D u_vram;
uniform usampler2D u_palette;
uniform sampler2D u_hd_texture;
uniform int u_semipass;
uniform int u_semimode;
uniform int u_maskset;
uniform float u_aniso;
uniform int u_accurate;
in vec2 v_uv;
in vec4 v_col;
flat in ivec2 v_tpage;
flat in ivec2 v_clut;
flat in int v_depth;
flat in int v_raw;
out vec4 frag;
out vec4 blend_factor;
uint vram_word(ivec2 p)
{
    return texelFetch(u_vram, ivec2(p.x & 1023, p.y & 511), 0).r;
}
void main()
{
    ivec2 t = ivec2(floor(v_uv)) & 255;
    uint word;
    if (v_depth == 0) {
        uint w = vram_word(v_tpage + ivec2(t.x >> 2, t.y));
        word = texelFetch(u_palette, v_clut + ivec2(int((w >> uint((t.x & 3) * 4)) & 15u), 0), 0).r;
    } else if (v_depth == 1) {
        uint w = vram_word(v_tpage + ivec2(t.x >> 1, t.y));
        word = texelFetch(u_palette, v_clut + ivec2(int((w >> uint((t.x & 1) * 8)) & 255u), 0), 0).r;
    } else {
        word = vram_word(v_tpage + t);
    }
    if (word == 0u)
        discard;
    vec3 c = vec3(uvec3(word, word >> 5u, word >> 10u) & 31u);
    c = u_accurate != 0 ? c * 8.0 / 255.0 : c / 31.0;
    if (v_raw == 0)
        c = min(c * v_col.rgb * 2.0, vec3(1.0));
    bool stp = (word & 0x8000u) != 0u;
    frag = vec4(c, (stp || u_maskset != 0) ? 1.0 : 0.0);
    blend_factor = vec4(u_semimode == 3 ? 0.25 : 0.5);
}
)";

const char* const k_gl_blit_vert = R"(#version 330
layout(location = 0) in vec2 a_pos; // native VRAM pixels
uniform float u_shift;
void main()
{
    gl_Position = vec4((a_pos.x + u_shift) / 512.0 - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);
}
)";

const char* const k_gl_blit_hi_vert = R"(#version 330
layout(location = 0) in vec2 a_pos; // native VRAM pixels
uniform float u_shift;
uniform float u_xoff;
uniform float u_xhalf;
void main()
{
    gl_Position = vec4((a_pos.x + u_shift + u_xoff) / u_xhalf - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);
}
)";

const char* const k_gl_blit_frag = R"(#version 330
// Exact copy with a mask pass: u_stp_pass 1 keeps texels without the mask bit, 2 those with
// it; u_src_div is the target's scale over the source's.
uniform sampler2D u_src;
uniform int u_stp_pass;
uniform int u_maskset;
uniform int u_src_div;
uniform ivec2 u_src_off;
out vec4 o_color;
void main()
{
    vec4 c = texelFetch(u_src, ivec2(gl_FragCoord.xy) / u_src_div + u_src_off, 0);
    bool mask = c.a >= 0.5;
    if ((u_stp_pass == 1 && mask) || (u_stp_pass == 2 && !mask))
        discard;
    o_color = vec4(c.rgb, (mask || u_maskset != 0) ? 1.0 : 0.0);
}
)";

const char* const k_gl_pack_frag = R"(#version 330
// Raw pixel (x, y) from the scaled texel (x * u_scale, y * u_scale): each channel to the
// nearest 8-bit value, its top 5 bits; bit 15 from alpha.
uniform sampler2D u_hr;
uniform int u_scale;
out uint o_word;
void main()
{
    vec4 c = texelFetch(u_hr, ivec2(gl_FragCoord.xy) * u_scale, 0);
    uvec3 k = uvec3(round(c.rgb * 255.0)) >> 3u;
    o_word = k.r | (k.g << 5u) | (k.b << 10u) | (c.a >= 0.5 ? 0x8000u : 0u);
}
)";

const char* const k_gl_stencil_frag = R"(#version 330
// Keeps the fragments whose source texel has the mask bit (alpha 0.5 or more).
uniform sampler2D u_src;
uniform ivec2 u_off;
out vec4 o_color;
void main()
{
    if (texelFetch(u_src, ivec2(gl_FragCoord.xy) + u_off, 0).a < 0.5)
        discard;
    o_color = vec4(0.0);
}
)";

const GlShaderSource* gl_shader_sources(int* count)
{
    static const GlShaderSource k_all[] = {
        {"fullscreen_quad.vert", k_gl_fullscreen_quad_vert},
        {"fullscreen_triangle.vert", k_gl_fullscreen_triangle_vert},
        {"present.frag", k_gl_present_frag},
        {"interp.frag", k_gl_interp_frag},
        {"geo.vert", k_gl_geo_vert},
        {"geo.frag", k_gl_geo_frag},
        {"tex.vert", k_gl_tex_vert},
        {"tex.frag", k_gl_tex_frag},
        {"blit.vert", k_gl_blit_vert},
        {"blit_hi.vert", k_gl_blit_hi_vert},
        {"blit.frag", k_gl_blit_frag},
        {"pack.frag", k_gl_pack_frag},
        {"stencil.frag", k_gl_stencil_frag},
    };
    *count = int(sizeof k_all / sizeof k_all[0]);
    return k_all;
}
