// The GLSL sources of presentation (see gl_shader_sources.h): the present vertex stage (one
// triangle over the viewport, its texture coordinates from u_uv_rect with y0 at the top
// edge), the present program's fragment (four samplings, movie chroma smoothing, scanlines,
// output gamma), the blend program of temporal blending and the post anti-aliasing pass, an
// edge-searching filter over the presented window area. Built by gl_programs.cpp.
#include "render/gl/gl_shader_sources.h"

// Turns a finished picture into output pixels. The vertex source spans the viewport and hands out
// v_uv, the coordinate the fragment sources sample at. The present source resamples one texture,
// the interp source mixes two, and the anti-aliasing source shifts its sample across detected
// edges. The first two end in the same present_finish text, pasted in as a macro, so scanlines
// come before gamma in both and a change there reaches both; the anti-aliasing source applies
// neither.
const char* const k_gl_present_vert = R"(#version 330
// Three vertices from gl_VertexID cover the viewport; u_uv_rect = (x0, y0, x1, y1), y0 at the
// top edge and y1 at the bottom.
uniform vec4 u_uv_rect;
out vec2 v_uv;
void main()
{
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = vec2(mix(u_uv_rect.x, u_uv_rect.z, p.x), mix(u_uv_rect.y, u_uv_rect.w, 1.0 - p.y));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Scanlines and gamma, shared by the present and blend programs: scanlines fade in between
// 1x and 2x output per source line.
#define GL_PRESENT_FINISH                                                                               \
    "uniform float u_gamma;\n"                                                                        \
    "uniform int u_scanline;\n"                                                                       \
    "uniform float u_scanline_strength;\n"                                                            \
    "uniform float u_scanline_lines;\n"                                                               \
    "uniform float u_scanline_scale;\n"                                                               \
    "vec3 present_finish(vec3 c, float v)\n"                                                          \
    "{\n"                                                                                             \
    "#ifdef PRESENT_PLAIN\n"                                                                         \
    "    return c;\n"                                                                                 \
    "#endif\n"                                                                                        \
    "    if (u_scanline != 0) {\n"                                                                    \
    "        float gate = clamp(u_scanline_scale - 1.0, 0.0, 1.0);\n"                                  \
    "        if (gate > 0.0) {\n"                                                                     \
    "            float beam = sin(3.14159265 * fract(v * u_scanline_lines));\n"                        \
    "            c *= 1.0 - u_scanline_strength * gate * (1.0 - beam);\n"                              \
    "        }\n"                                                                                     \
    "    }\n"                                                                                         \
    "    if (u_gamma > 0.0 && u_gamma != 1.0)\n"                                                      \
    "        c = pow(max(c, vec3(0.0)), vec3(1.0 / u_gamma));\n"                                      \
    "    return c;\n"                                                                                 \
    "}\n"

// PRESENT_SAMPLING and PRESENT_CHROMA, when defined after the version line, fix the sampling
// and the chroma smoothing, PRESENT_PLAIN leaves out gamma and scanlines and
// PRESENT_AREA_COLS/ROWS bound the area resolve's taps: llvmpipe runs every branch of a
// uniform test under a mask, so the general program pays for all its samplings per pixel, and
// a loop of a count it cannot see is far slower there than the same taps unrolled.
#define GL_PRESENT_VERSION "#version 330\n"
// Sharp bilinear keeps most of a texel flat and blends in a band one output pixel wide: at scale 4
// the band is 0.375, so an offset of 0.3 from the centre gives g = 0.5, the texel itself, and
// 0.4375 gives 0.75. At scale 1 the band is 0 and plain bilinear remains. Bicubic merges its
// middle pair by placing one tap at w2 / w12, which works only with linear filtering on u_tex.
// clamp_uv keeps taps inside the presented rectangle, and its min and max let a flipped rectangle
// work too.
const char* const k_gl_present_frag = GL_PRESENT_VERSION
                                      "uniform sampler2D u_tex;\n"
                                      "uniform vec4 u_uv_rect;\n"
                                      "uniform vec2 u_tex_size;\n"
                                      "uniform vec2 u_sharp_scale;\n"
                                      "uniform int u_sharp;\n"
                                      "uniform int u_chroma;\n"
                                      "#ifndef PRESENT_SAMPLING\n"
                                      "#define PRESENT_SAMPLING u_sharp\n"
                                      "#endif\n"
                                      "#ifndef PRESENT_CHROMA\n"
                                      "#define PRESENT_CHROMA u_chroma\n"
                                      "#endif\n" GL_PRESENT_FINISH R"(
in vec2 v_uv;
out vec4 o_color;

vec2 clamp_uv(vec2 uv)
{
    return clamp(uv, min(u_uv_rect.xy, u_uv_rect.zw), max(u_uv_rect.xy, u_uv_rect.zw));
}

vec4 sharp_bilinear(vec2 uv)
{
    vec2 scale = max(u_sharp_scale, vec2(1.0));
    vec2 t = uv * u_tex_size;
    vec2 f = fract(t) - 0.5;
    vec2 band = 0.5 - 0.5 / scale;
    vec2 g = (f - clamp(f, -band, band)) * scale + 0.5;
    return texture(u_tex, clamp_uv((floor(t) + g) / u_tex_size));
}

// Catmull-Rom as nine bilinear taps, the middle pair of each axis merged into one.
vec4 bicubic(vec2 uv)
{
    vec2 t = uv * u_tex_size;
    vec2 tc = floor(t - 0.5) + 0.5;
    vec2 f = t - tc;
    vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
    vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
    vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));
    vec2 w3 = f * f * (-0.5 + 0.5 * f);
    vec2 w12 = w1 + w2;
    vec2 p0 = (tc - 1.0) / u_tex_size;
    vec2 p12 = (tc + w2 / w12) / u_tex_size;
    vec2 p3 = (tc + 2.0) / u_tex_size;
    vec4 c = vec4(0.0);
    c += texture(u_tex, clamp_uv(vec2(p0.x, p0.y))) * w0.x * w0.y;
    c += texture(u_tex, clamp_uv(vec2(p12.x, p0.y))) * w12.x * w0.y;
    c += texture(u_tex, clamp_uv(vec2(p3.x, p0.y))) * w3.x * w0.y;
    c += texture(u_tex, clamp_uv(vec2(p0.x, p12.y))) * w0.x * w12.y;
    c += texture(u_tex, clamp_uv(vec2(p12.x, p12.y))) * w12.x * w12.y;
    c += texture(u_tex, clamp_uv(vec2(p3.x, p12.y))) * w3.x * w12.y;
    c += texture(u_tex, clamp_uv(vec2(p0.x, p3.y))) * w0.x * w3.y;
    c += texture(u_tex, clamp_uv(vec2(p12.x, p3.y))) * w12.x * w3.y;
    c += texture(u_tex, clamp_uv(vec2(p3.x, p3.y))) * w3.x * w3.y;
    return c;
}

// The average of n x n bilinear taps spread over the source texels one output pixel covers.
vec4 area_resolve(vec2 uv)
{
    vec2 fp = 1.0 / max(u_sharp_scale, vec2(1e-6));
    ivec2 n = clamp(ivec2(ceil(fp * 0.5)), ivec2(1), ivec2(8));
    vec2 step = fp / vec2(n);
    vec2 first = -0.5 * fp + 0.5 * step;
    vec4 c = vec4(0.0);
#ifdef PRESENT_AREA_COLS
    // Bounds of the counts fixed: the loops unroll and the test keeps the taps of n.
    for (int j = 0; j < PRESENT_AREA_ROWS; j++)
        for (int i = 0; i < PRESENT_AREA_COLS; i++)
            if (i < n.x && j < n.y)
#else
    for (int j = 0; j < n.y; j++)
        for (int i = 0; i < n.x; i++)
#endif
        {
            vec2 off = (first + vec2(float(i), float(j)) * step) / u_tex_size;
            c += texture(u_tex, clamp_uv(uv + off));
        }
    return c / float(n.x * n.y);
}

vec3 chroma_smooth(vec3 rgb, vec2 uv)
{
    const vec3 kcb = vec3(-0.168736, -0.331264, 0.5);
    const vec3 kcr = vec3(0.5, -0.418688, -0.081312);
    vec2 centre = (floor(uv * u_tex_size) + 0.5) / u_tex_size;
    float cb = 0.0, cr = 0.0;
    for (int j = -1; j <= 1; j++)
        for (int i = -1; i <= 1; i++) {
            float w = float((2 - abs(i)) * (2 - abs(j)));
            vec3 s = texture(u_tex, clamp_uv(centre + vec2(float(i), float(j)) / u_tex_size)).rgb;
            cb += w * dot(kcb, s);
            cr += w * dot(kcr, s);
        }
    cb /= 16.0;
    cr /= 16.0;
    float y = dot(vec3(0.299, 0.587, 0.114), rgb);
    return clamp(vec3(y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb), 0.0, 1.0);
}

void main()
{
    vec4 c;
    if (PRESENT_SAMPLING == 1)
        c = sharp_bilinear(v_uv);
    else if (PRESENT_SAMPLING == 2)
        c = bicubic(v_uv);
    else if (PRESENT_SAMPLING == 3)
        c = area_resolve(v_uv);
    else
        c = texture(u_tex, v_uv);
    vec3 rgb = c.rgb;
    if (PRESENT_CHROMA != 0)
        rgb = chroma_smooth(rgb, v_uv);
    o_color = vec4(present_finish(rgb, v_uv.y), c.a);
}
)";
// Points into the same string just behind its version line, without a copy. sizeof counts the
// closing zero, so the 13 characters of the version line give 14 - 1 = 13. GLSL wants #version
// ahead of everything else, so defines can go only between that line and this body.
// GL_PRESENT_VERSION must stay one literal at the very front of the source, or the offset no
// longer matches.
const char* const k_gl_present_frag_body = k_gl_present_frag + sizeof GL_PRESENT_VERSION - 1;

// In mode 1 the largest channel difference decides how a pixel moves: up to 0.08 it fades by
// u_alpha, from 0.20 it jumps from prev to curr once u_alpha reaches 0.5, and between them the two
// are mixed. With a change of 0.14 and an alpha of 0.3, safe is 0.5 and the weight becomes 0.15.
// Other modes fade everywhere. Both textures are read at the same v_uv, so they must share one
// layout. present_finish runs once, on the mixed colour, and the output alpha is 1.
const char* const k_gl_interp_frag = "#version 330\n"
                                     "uniform sampler2D u_prev;\n"
                                     "uniform sampler2D u_curr;\n"
                                     "uniform float u_alpha;\n"
                                     "uniform int u_blend_mode;\n" GL_PRESENT_FINISH R"(
in vec2 v_uv;
out vec4 o_color;
void main()
{
    vec3 prev = texture(u_prev, v_uv).rgb;
    vec3 curr = texture(u_curr, v_uv).rgb;
    float a = u_alpha;
    if (u_blend_mode == 1) {
        // Where a pixel changes strongly, switch at the half-way weight instead of fading.
        vec3 d = abs(prev - curr);
        float change = max(d.r, max(d.g, d.b));
        float safe = 1.0 - smoothstep(0.08, 0.20, change);
        a = mix(step(0.5, a), a, safe);
    }
    o_color = vec4(present_finish(mix(prev, curr, a), v_uv.y), 1.0);
}
)";

// Flat areas leave early with the centre texel, its alpha included; pixels that go on write alpha
// 1. With a brightest luma of 0.8 the contrast needed is 0.1, while for dark areas the fixed
// threshold holds. This exit also keeps range above zero for the later division. u_rcp must be one
// over the texture size, because the texel position is uv / u_rcp. The second differences eh and
// ev then choose the edge's direction, and the steeper side decides which way across points.
const char* const k_gl_post_aa_frag = R"(#version 330
uniform sampler2D u_tex;
uniform vec2 u_rcp;
uniform int u_quality;
in vec2 v_uv;
out vec4 o_color;

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
float luma_at(vec2 uv) { return luma(textureLod(u_tex, uv, 0.0).rgb); }

// The centre and its eight neighbours sit on texel centres, where filtering gives the texel
// itself: they are fetched unfiltered (far cheaper on llvmpipe), clamped to the edge as the
// sampler would be.
ivec2 texel;
ivec2 texel_max;
float luma_near(int dx, int dy)
{
    return luma(texelFetch(u_tex, clamp(texel + ivec2(dx, dy), ivec2(0), texel_max), 0).rgb);
}

float search_step(int i) { return i < 2 ? 1.0 : (i < 5 ? 1.5 : (i < 8 ? 2.0 : 4.0)); }

void main()
{
    vec2 uv = v_uv;
    texel_max = textureSize(u_tex, 0) - 1;
    texel = clamp(ivec2(uv / u_rcp), ivec2(0), texel_max);
    vec4 centre = texelFetch(u_tex, texel, 0);
    float m = luma(centre.rgb);
    float n = luma_near(0, 1);
    float s = luma_near(0, -1);
    float e = luma_near(1, 0);
    float w = luma_near(-1, 0);
    float lo = min(m, min(min(n, s), min(e, w)));
    float hi = max(m, max(max(n, s), max(e, w)));
    float range = hi - lo;
    float threshold = u_quality != 0 ? 0.0417 : 0.0625;
    if (range < max(threshold, 0.125 * hi)) {
        o_color = centre;
        return;
    }
    float ne = luma_near(1, 1);
    float sw = luma_near(-1, -1);
    float nw = luma_near(-1, 1);
    float se = luma_near(1, -1);
    float eh = abs(nw + ne - 2.0 * n) + 2.0 * abs(w + e - 2.0 * m) + abs(sw + se - 2.0 * s);
    float ev = abs(nw + sw - 2.0 * w) + 2.0 * abs(n + s - 2.0 * m) + abs(ne + se - 2.0 * e);
    bool horizontal = eh >= ev;

    // Across the edge: (S, N) for a horizontal edge, (W, E) for a vertical one.
    float l1 = horizontal ? s : w;
    float l2 = horizontal ? n : e;
    float g1 = abs(l1 - m), g2 = abs(l2 - m);
    bool first = g1 >= g2;
    float grad = 0.25 * max(g1, g2);
    float local = 0.5 * (m + (first ? l1 : l2));
    vec2 across = horizontal ? vec2(0.0, u_rcp.y) : vec2(u_rcp.x, 0.0);
    if (first)
        across = -across;
    vec2 along = horizontal ? vec2(u_rcp.x, 0.0) : vec2(0.0, u_rcp.y);

    // Walk both ways along the edge until each end leaves the edge's luma.
    vec2 start = uv + 0.5 * across;
    int steps = u_quality != 0 ? 12 : 8;
    vec2 p1 = start - along, p2 = start + along;
    // Its first two points lie halfway between two of the neighbours: their mean luma is what
    // the filtered fetch would give.
    float side1 = first ? sw : (horizontal ? nw : se);
    float side2 = first ? (horizontal ? se : nw) : ne;
    float d1l = 0.5 * ((horizontal ? w : s) + side1) - local;
    float d2l = 0.5 * ((horizontal ? e : n) + side2) - local;
    bool done1 = abs(d1l) >= grad, done2 = abs(d2l) >= grad;
    for (int i = 1; i < steps && !(done1 && done2); i++) {
        float k = search_step(i);
        if (!done1) {
            p1 -= along * k;
            d1l = luma_at(p1) - local;
            done1 = abs(d1l) >= grad;
        }
        if (!done2) {
            p2 += along * k;
            d2l = luma_at(p2) - local;
            done2 = abs(d2l) >= grad;
        }
    }
    float d1 = horizontal ? (uv.x - p1.x) / u_rcp.x : (uv.y - p1.y) / u_rcp.y;
    float d2 = horizontal ? (p2.x - uv.x) / u_rcp.x : (p2.y - uv.y) / u_rcp.y;
    bool near1 = d1 < d2;
    float near_diff = near1 ? d1l : d2l;
    bool centre_below = m - local < 0.0;
    float edge = (near_diff < 0.0) != centre_below ? 0.5 - min(d1, d2) / (d1 + d2) : 0.0;

    float avg = (2.0 * (n + s + e + w) + ne + nw + se + sw) / 12.0;
    float sub = clamp(abs(avg - m) / range, 0.0, 1.0);
    sub = (3.0 - 2.0 * sub) * sub * sub;
    sub = 0.75 * sub * sub;

    vec2 unit = horizontal ? vec2(0.0, sign(across.y)) : vec2(sign(across.x), 0.0);
    o_color = vec4(textureLod(u_tex, uv + unit * u_rcp * max(edge, sub), 0.0).rgb, 1.0);
}
)";
