// The GLSL sources of the renderer (see gl_shader_sources.h). Coordinates are VRAM pixels in
// the vertex stages (x over 1024, y over 512, VRAM row 0 at surface row 0); colour channels
// of uploaded VRAM words are the 5-bit value shifted left by 3, alpha is the mask bit.
// The presentation stages are in gl_shader_present.cpp; the drawing stages (geo, tex) carry
// the batch vertex layouts, the depth code and x stretch, and the textured program's fetch,
// filters, replacement modes, mask passes and per-primitive blending.
#include "render/gl/gl_shader_sources.h"

// Draws into VRAM-shaped surfaces, copies and rescales them, and packs them back into 16-bit
// words. In the drawing programs the vertex sources decode depth and perspective from packed
// attributes and place the vertex through shared macro text; the textured fragment source then
// goes from texel to palette colour, filter, replacement, mask pass and blend factor. The copying
// sources mostly find their texel from gl_FragCoord plus offset or scale uniforms. Alpha carries
// the mask bit between them: drawing writes 0 or 1, and later stages test it at 0.5. A table at
// the end lists these sources together with the presentation ones.
const char* const k_gl_fullscreen_triangle_vert = R"(#version 330
// One triangle covering the whole target, from gl_VertexID 0..2.
void main()
{
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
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

// The depth and x-stretch rules both drawing programs' vertex stages share.
#define GL_DRAW_VERTEX_RULES                                                                            \
    "float window_depth(float sz)\n"                                                                  \
    "{\n"                                                                                             \
    "    float b = u_zbias;\n"                                                                        \
    "    return 1.0 - 512.0 / (max(sz * (1.0 - b) - (b > 0.0 ? 48.0 : 0.0), 1.0) + 256.0);\n"          \
    "}\n"                                                                                             \
    "float stretch_x(float x)\n"                                                                      \
    "{\n"                                                                                             \
    "    if (u_xscale >= 0.0)\n"                                                                      \
    "        return (x - u_xcenter) * u_xscale + u_xcenter;\n"                                        \
    "    float s = -u_xscale, h = u_xhalf / s, d = x - u_xcenter;\n"                                   \
    "    return abs(d) <= h ? x : u_xcenter + sign(d) * (h + (abs(d) - h) * s);\n"                     \
    "}\n"                                                                                             \
    "vec4 place(vec2 p, float depth, float w)\n"                                                      \
    "{\n"                                                                                             \
    "    float x = stretch_x(p.x);\n"                                                                 \
    "    return vec4(((x + u_shift + u_xoff) / u_xhalf - 1.0) * w, ((p.y + u_shift) / 256.0 - 1.0) * w,\n" \
    "                (2.0 * depth - 1.0) * w, w);\n"                                                  \
    "}\n"

// A vertex with mask 1, depth 1024 and colour perspective has the code 1 + 2 * (1024 + 65536) =
// 133121: mod 2 gives the mask, halving the rest gives 66560, and taking off 65536 leaves 1024.
// Such codes stay below 2^24, so a float holds them exactly. window_depth then gives 1 - 512 /
// 1280 = 0.6 without bias. place() multiplies x, y and z by w, so the divide restores the position
// and w affects only how the colour is interpolated. Depth 0 means none: 0.5 and w = 1.
const char* const k_gl_geo_vert = R"(#version 330
// a_col.a is the code word: negative for a depth-clear vertex, else mask + 2 * (depth +
// 65536 * colour perspective).
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec4 a_col;
)" GL_DRAW_PLACEMENT_UNIFORMS GL_DRAW_VERTEX_RULES R"(out vec4 v_col;
void main()
{
    float mask = 0.0, depth = 0.5, w = 1.0;
    if (a_col.a < 0.0) {
        depth = 0.9999;
    } else {
        mask = mod(floor(a_col.a), 2.0);
        float code = (a_col.a - mask) * 0.5;
        float cp = code >= 65536.0 ? 1.0 : 0.0;
        float sz = code - 65536.0 * cp;
        if (sz > 0.5) {
            depth = window_depth(sz);
            if (cp > 0.0)
                w = sz / 1024.0;
        }
    }
    gl_Position = place(a_pos, depth, w);
    v_col = vec4(a_col.rgb, mask);
}
)";

// Interpolation can leave a mask of 1 slightly off, so the test at 0.5 turns it back into exactly
// 0 or 1 before it is stored as the mask bit.
const char* const k_gl_geo_frag = R"(#version 330
in vec4 v_col;
out vec4 o_color;
void main()
{
    o_color = vec4(v_col.rgb, v_col.a >= 0.5 ? 1.0 : 0.0);
}
)";

// The depth code sits negated in the colour's alpha and, unlike the untextured layout, has no mask
// in it: -66560 means depth 1024 with perspective, so w = 1. A positive a_q overrides that w with
// 1 / a_q, but depth still comes from the code. The flat outputs come from a single vertex of each
// primitive, so its vertices must agree on page, palette, limits and modes. The texture window
// packs four 5-bit fields, 20 bits in all, which a float attribute holds exactly.
const char* const k_gl_tex_vert = R"(#version 330
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_col; // modulation (0.5 neutral); alpha < 0: -(depth + 65536 * cp)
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
)" GL_DRAW_PLACEMENT_UNIFORMS GL_DRAW_VERTEX_RULES R"(out vec2 v_uv;
out vec3 v_col;
flat out ivec2 v_tpage;
flat out ivec2 v_clut;
flat out int v_depth;
flat out int v_raw;
flat out ivec4 v_limits;
flat out int v_semi;
flat out int v_twin;
flat out vec4 v_hd_src;
flat out int v_hd_mode;
flat out int v_filter;
void main()
{
    float depth = 0.5, w = 1.0, cp = 0.0, sz = 0.0;
    if (a_col.a < 0.0) {
        float code = -a_col.a;
        cp = code >= 65536.0 ? 1.0 : 0.0;
        sz = code - 65536.0 * cp;
        if (sz > 0.5)
            depth = window_depth(sz);
    }
    if (a_q > 0.0)
        w = 1.0 / a_q;
    else if (cp > 0.0 && sz > 0.5)
        w = sz / 1024.0;
    gl_Position = place(a_pos, depth, w);
    v_uv = a_uv;
    v_col = a_col.rgb;
    v_tpage = ivec2(a_tpage);
    v_clut = ivec2(a_clut);
    v_depth = int(a_depth);
    v_raw = int(a_raw);
    v_limits = ivec4(a_limits);
    v_semi = int(a_semi);
    v_twin = int(a_twin);
    v_hd_src = a_hd_source;
    v_hd_mode = int(a_hd_mode);
    v_filter = int(a_filter);
}
)";

// At 4 bits per texel, t.x = 13 reads word 3 of the page row and its nibble 1, shifted down by 4;
// at 8 bits it reads word 6 and its high byte. The value indexes the palette row from v_clut.
// Coordinates wrap at 1024 x 512, and a position outside a smaller texture reads 0, which is
// transparent. A texture window counts as on only if a mask field is set: with mask and offset
// both 8, t = 3 becomes 11. Otherwise the limits clamp the texel.
const char* const k_gl_tex_frag = R"(#version 330
// Texel fetch with wrap, texture window or limit clamp and CLUT lookup; a word 0 is
// transparent, bit 15 is STP. Filters: 0 nearest, 1 bilinear, 2 stable, 3 edge-directed;
// filter bit 4 adds LOD sampling. The nearest texel always decides transparency.
uniform usampler2D u_vram;
uniform usampler2D u_palette;
uniform sampler2D u_hd_texture;
uniform int u_semipass;
uniform int u_semimode;
uniform int u_maskset;
uniform float u_aniso;
uniform int u_accurate;
uniform float u_shift;
in vec2 v_uv;
in vec3 v_col;
flat in ivec2 v_tpage;
flat in ivec2 v_clut;
flat in int v_depth;
flat in int v_raw;
flat in ivec4 v_limits;
flat in int v_semi;
flat in int v_twin;
flat in vec4 v_hd_src;
flat in int v_hd_mode;
flat in int v_filter;
out vec4 frag;
out vec4 blend_factor;

bool window_on() { return (v_twin & 0x3FF) != 0; }

uint raw_word(usampler2D s, ivec2 p)
{
    p = ivec2(p.x & 1023, p.y & 511);
    ivec2 size = textureSize(s, 0);
    if (p.x >= size.x || p.y >= size.y)
        return 0u;
    return texelFetch(s, p, 0).r;
}

// The page texel position after wrap and window (or limit clamp).
ivec2 wrap_texel(ivec2 t)
{
    t &= 255;
    if (window_on()) {
        ivec2 m = ivec2(v_twin & 31, (v_twin >> 5) & 31) * 8;
        ivec2 o = ivec2((v_twin >> 10) & 31, (v_twin >> 15) & 31) * 8;
        return (t & ~m) | (o & m);
    }
    return clamp(t, v_limits.xy, v_limits.zw);
}

uint word_at(ivec2 t)
{
    if (v_depth == 0) {
        uint w = raw_word(u_vram, v_tpage + ivec2(t.x >> 2, t.y));
        return raw_word(u_palette, v_clut + ivec2(int((w >> uint((t.x & 3) * 4)) & 15u), 0));
    }
    if (v_depth == 1) {
        uint w = raw_word(u_vram, v_tpage + ivec2(t.x >> 1, t.y));
        return raw_word(u_palette, v_clut + ivec2(int((w >> uint((t.x & 1) * 8)) & 255u), 0));
    }
    return raw_word(u_vram, v_tpage + t);
}

uint fetch(ivec2 t) { return word_at(wrap_texel(t)); }

// Without a window the position is clamped first, so a footprint never wraps across the page.
uint fetch_stable(ivec2 t)
{
    if (!window_on())
        t = clamp(t, v_limits.xy, v_limits.zw);
    return fetch(t);
}

vec3 colour_of(uint w)
{
    vec3 c = vec3(uvec3(w, w >> 5u, w >> 10u) & 31u);
    return u_accurate != 0 ? c * 8.0 / 255.0 : c / 31.0;
}

bool stp_of(uint w) { return (w & 0x8000u) != 0u; }

vec3 yuv(vec3 c)
{
    return vec3(dot(c, vec3(0.299, 0.587, 0.114)), dot(c, vec3(-0.169, -0.331, 0.5)), dot(c, vec3(0.5, -0.419, -0.081)));
}

float distance_of(uint a, uint b)
{
    vec3 d = abs(yuv(colour_of(a)) - yuv(colour_of(b)));
    return 48.0 * d.x + 7.0 * d.y + 6.0 * d.z + ((a == 0u) != (b == 0u) ? 64.0 : 0.0);
}

void main()
{
    vec2 dx = dFdx(v_uv), dy = dFdy(v_uv);
    int mode = v_filter & 15;
    vec2 uvs = v_uv + vec2(u_shift);
    vec3 c;
    bool stp;
    uint base;
    if (mode == 1) {
        ivec2 i = ivec2(floor(uvs));
        vec2 f = uvs - vec2(i) - 0.5;
        ivec2 s = ivec2(f.x < 0.0 ? -1 : 1, f.y < 0.0 ? -1 : 1);
        f = abs(f);
        base = fetch(i);
        if (base == 0u)
            discard;
        uint t[4] = uint[4](base, fetch(i + ivec2(s.x, 0)), fetch(i + ivec2(0, s.y)), fetch(i + s));
        float w[4] = float[4]((1.0 - f.x) * (1.0 - f.y), f.x * (1.0 - f.y), (1.0 - f.x) * f.y, f.x * f.y);
        vec3 sum = vec3(0.0);
        float total = 0.0, stp_share = 0.0;
        for (int k = 0; k < 4; k++) {
            if (t[k] == 0u)
                continue;
            sum += colour_of(t[k]) * w[k];
            total += w[k];
            stp_share += stp_of(t[k]) ? w[k] : 0.0;
        }
        c = sum / total;
        stp = stp_share >= 0.5 * total;
    } else if (mode == 2) {
        base = fetch_stable(ivec2(floor(uvs)));
        if (base == 0u)
            discard;
        stp = stp_of(base);
        vec2 lx = abs(dx), ly = abs(dy);
        float ldx = length(dx), ldy = length(dy);
        vec2 ddx = dx * min(1.0, 8.0 / max(ldx, 0.001)), ddy = dy * min(1.0, 8.0 / max(ldy, 0.001));
        int nx = clamp(int(ceil(ldx)), 1, 4), ny = clamp(int(ceil(ldy)), 1, 4);
        vec3 sum = vec3(0.0);
        float total = 0.0;
        for (int j = 0; j < ny; j++) {
            for (int i = 0; i < nx; i++) {
                vec2 p = uvs + ddx * ((float(i) + 0.5) / float(nx) - 0.5) + ddy * ((float(j) + 0.5) / float(ny) - 0.5);
                vec2 q = p - 0.5;
                ivec2 b = ivec2(floor(q));
                vec2 f = q - vec2(b);
                for (int k = 0; k < 4; k++) {
                    ivec2 o = ivec2(k & 1, k >> 1);
                    uint t = fetch_stable(b + o);
                    if (t == 0u || stp_of(t) != stp)
                        continue;
                    float w = (o.x == 1 ? f.x : 1.0 - f.x) * (o.y == 1 ? f.y : 1.0 - f.y);
                    sum += colour_of(t) * w;
                    total += w;
                }
            }
        }
        c = total > 0.00001 ? sum / total : colour_of(base);
    } else if (mode == 3) {
        ivec2 e = ivec2(floor(v_uv));
        base = fetch_stable(e);
        if (base == 0u)
            discard;
        stp = stp_of(base);
        c = colour_of(base);
        vec2 fw = abs(dx) + abs(dy);
        if (max(fw.x, fw.y) < 0.5) {
            vec2 f = fract(v_uv);
            ivec2 s = ivec2(f.x < 0.5 ? -1 : 1, f.y < 0.5 ? -1 : 1);
            vec2 l = vec2(f.x < 0.5 ? 1.0 - f.x : f.x, f.y < 0.5 ? 1.0 - f.y : f.y);
            uint F = fetch_stable(e + ivec2(1, 0) * s), H = fetch_stable(e + ivec2(0, 1) * s);
            uint I = fetch_stable(e + ivec2(1, 1) * s), B = fetch_stable(e + ivec2(0, -1) * s);
            uint C = fetch_stable(e + ivec2(1, -1) * s), D = fetch_stable(e + ivec2(-1, 0) * s);
            uint G = fetch_stable(e + ivec2(-1, 1) * s), F4 = fetch_stable(e + ivec2(2, 0) * s);
            uint I4 = fetch_stable(e + ivec2(2, 1) * s), H5 = fetch_stable(e + ivec2(0, 2) * s);
            uint I5 = fetch_stable(e + ivec2(1, 2) * s);
            if (base != F && base != H) {
                float we = distance_of(base, C) + distance_of(base, G) + distance_of(I, H5) + distance_of(I, F4) +
                           4.0 * distance_of(H, F);
                float wi = distance_of(H, D) + distance_of(H, I5) + distance_of(F, I4) + distance_of(F, B) +
                           4.0 * distance_of(base, I);
                if (we < wi) {
                    uint P = distance_of(base, F) <= distance_of(base, H) ? F : H;
                    if (P != 0u) {
                        float k = clamp((l.x + l.y - 1.5) / max(fw.x + fw.y, 0.001) + 0.5, 0.0, 1.0);
                        c = mix(c, colour_of(P), k);
                    }
                }
            }
        }
    } else {
        base = fetch(ivec2(floor(v_uv)));
        if (base == 0u)
            discard;
        stp = stp_of(base);
        c = colour_of(base);
    }
    if ((v_filter & 16) != 0 && v_hd_mode == 0) {
        vec2 lx = vec2(length(dx), length(dy));
        float major = max(lx.x, lx.y), minor = max(min(lx.x, lx.y), 1.0);
        if (major > 1.0) {
            int n = clamp(int(ceil(major / minor)), 1, int(u_aniso));
            float box = max(minor, major / float(n));
            int k = clamp(int(ceil(box)), 1, 8);
            while (k > 1 && n * k * k > 64)
                k--;
            vec2 axis = lx.x >= lx.y ? dx : dy;
            vec2 bx = length(dx) < 0.000001 ? vec2(box, 0.0) : normalize(dx) * box;
            vec2 by = length(dy) < 0.000001 ? vec2(0.0, box) : normalize(dy) * box;
            vec3 sum = vec3(0.0);
            float count = 0.0;
            for (int t = 0; t < n; t++) {
                vec2 centre = v_uv + axis * ((float(t) + 0.5) / float(n) - 0.5);
                for (int j = 0; j < k; j++) {
                    for (int i = 0; i < k; i++) {
                        vec2 p = centre + bx * ((float(i) + 0.5) / float(k) - 0.5) + by * ((float(j) + 0.5) / float(k) - 0.5);
                        uint w = fetch_stable(ivec2(floor(p)));
                        if (w == 0u || stp_of(w) != stp)
                            continue;
                        sum += colour_of(w);
                        count += 1.0;
                    }
                }
            }
            if (count > 0.0)
                c = sum / count;
        }
    }
    if (v_hd_mode != 0) {
        ivec2 t = wrap_texel(ivec2(floor(v_uv)));
        vec2 hd_uv = (vec2(t) + 0.5 - v_hd_src.xy) / max(v_hd_src.zw, vec2(1.0));
        vec4 r = texture(u_hd_texture, hd_uv);
        if (v_hd_mode == 1) {
            if (r.a == 0.0)
                discard;
            stp = stp_of(base);
        } else if (v_hd_mode == 2) {
            if (r.a < 128.0 / 255.0)
                discard;
            stp = false;
        } else if (v_hd_mode == 4) {
            if (r.a == 0.0)
                discard;
            stp = r.a < 1.0;
        } else {
            stp = r.a <= 242.0 / 255.0;
            if (r == vec4(0.0) || (!stp && r.rgb == vec3(0.0)))
                discard;
        }
        c = r.rgb;
    }
    if ((u_semipass == 1 && stp) || (u_semipass == 2 && !stp))
        discard;
    if (v_raw == 0)
        c = clamp(c * v_col * 2.0, 0.0, 1.0);
    float factor = 0.0;
    if (u_semimode == 4 && v_semi != 0 && stp) {
        int m = v_semi - 1;
        if (m == 0) {
            factor = 0.5;
            c *= 0.5;
        } else if (m == 3) {
            factor = 1.0;
            c *= 0.25;
        } else {
            factor = 1.0;
        }
    }
    frag = vec4(c, (stp || u_maskset != 0) ? 1.0 : 0.0);
    blend_factor = vec4(factor);
}
)";

// Column 0 maps to -1, 512 to 0 and 1024 to 1, whatever the surface's scale, because the viewport
// does the scaling. Row 0 goes to -1, the surface's first row, so nothing is flipped. u_shift is
// in native pixels, like the position.
const char* const k_gl_blit_vert = R"(#version 330
layout(location = 0) in vec2 a_pos; // native VRAM pixels
uniform float u_shift;
void main()
{
    gl_Position = vec4((a_pos.x + u_shift) / 512.0 - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);
}
)";

// Here the surface may show another range of columns: u_xhalf is half its width in native pixels
// and u_xoff moves the wanted columns into it. With u_xoff = -320 and u_xhalf = 256, column 320
// lands at the left edge and 832 at the right. An offset of 0 and a half width of 512 give the
// same result as the plain blit. Rows are unaffected, and no stretch is applied.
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

// With u_src_div = 2, target pixel 5 gives 5.5 * 0.5 = 2.75 and so source texel 2. gl_FragCoord
// counts from the target's origin, not the rectangle's corner, so u_src_off has to cover the
// distance between the two, in source texels. Passes 1 and 2 split the texels between them without
// overlap; another value copies both kinds in one go. u_maskset changes only the alpha written,
// never which texels a pass keeps.
const char* const k_gl_blit_frag = R"(#version 330
// Exact copy with a mask pass: u_stp_pass 1 keeps texels without the mask bit, 2 those with
// it; u_src_div is the target's scale over the source's. The source texel is the floor of
// x / u_src_div, taken from the pixel centre x + 0.5 times the reciprocal: the quotient stays
// at least 0.5 / u_src_div from every integer, far beyond the reciprocal's rounding, and a
// float product is far cheaper than an integer division (llvmpipe has none in its vectors).
uniform sampler2D u_src;
uniform int u_stp_pass;
uniform int u_maskset;
uniform int u_src_div;
uniform ivec2 u_src_off;
out vec4 o_color;
void main()
{
    vec4 c = texelFetch(u_src, ivec2(gl_FragCoord.xy * (1.0 / float(u_src_div))) + u_src_off, 0);
    bool mask = c.a >= 0.5;
    if ((u_stp_pass == 1 && mask) || (u_stp_pass == 2 && !mask))
        discard;
    o_color = vec4(c.rgb, (mask || u_maskset != 0) ? 1.0 : 0.0);
}
)";

// A 5-bit 17 is stored as 136 / 255. Rounding brings it back to 136 and the shift to 17, whereas
// truncating a product just under 136 would give 135 and so 16. The output is a uint, so the
// target needs an unsigned integer format. Only the first sub-pixel of each scaled pixel is read;
// detail in the others is lost.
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

// A discarded fragment leaves the stencil untouched, so a draw that writes stencil marks exactly
// the masked pixels. The surviving fragments output zero, which means the target's colours stay
// intact only while colour writes are off. Source and target must have the same scale, as only an
// offset is applied.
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

// Dynamic resolution's resamplings that a nearest blit cannot do (one full-screen triangle each).
const char* const k_gl_dyn_pick_frag = R"(#version 330
// The 1x copy: the first sub-pixel of every scaled pixel.
uniform sampler2D u_hr;
uniform int u_s;
out vec4 o_color;
void main()
{
    o_color = texelFetch(u_hr, ivec2(gl_FragCoord.xy) * u_s, 0);
}
)";

// From scale 2 to 3, target sub-pixel 3 gives (6 + 0.5) / 3 = 2.17 and so 2; without the half, 6
// times a rounded third could fall just under 2 and pick texel 1. u_inv_new has to be 1 / new. The
// target corner u_off is taken off before scaling and u_src_off, in source texels, is added after
// it, so the two rectangles may lie at different places.
const char* const k_gl_dyn_rescale_frag = R"(#version 330
// A rectangle from scale u_old to scale u_new by nearest neighbour: whole VRAM pixels b and
// their sub-pixels r map to the old sub-pixel b * old + (r * old) / new, which is
// floor(d * old / new) for d = b * new + r. In floats with a half bias, so that no integer
// division is needed: (d * old + 0.5) / new stays at least 0.5 / new from every integer,
// far beyond the reciprocal's rounding.
uniform sampler2D u_src;
uniform int u_old;
uniform float u_inv_new;
uniform ivec2 u_off;
uniform ivec2 u_src_off;
out vec4 o_color;
void main()
{
    ivec2 d = ivec2(gl_FragCoord.xy) - u_off;
    vec2 s = floor((vec2(d * u_old) + 0.5) * u_inv_new);
    o_color = texelFetch(u_src, u_src_off + ivec2(s), 0);
}
)";

const char* const k_gl_dyn_seed_vert = R"(#version 330
// A rectangle rescaled by a whole ratio: the full-screen triangle over the target rectangle
// carries the source position, in texels, from u_src_rect's origin (at the rectangle's
// corner) to its far corner, normalised by the source's size. Interpolated, an up-scale's
// target pixel centre lands (r + 0.5) / k texels into its source texel (k = new / old, r its
// sub-pixel), a down-scale's half a texel into it once the caller's origin takes the bias,
// never on an edge, so that nearest sampling picks the texel whole-pixel division would; an
// interpolated coordinate also costs a software rasteriser less than the fragment position.
uniform sampler2D u_src;
uniform vec4 u_src_rect;
out vec2 v_uv;
void main()
{
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = (u_src_rect.xy + p * u_src_rect.zw) / vec2(textureSize(u_src, 0));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// A linear sampler would blend neighbours here, and with them the mask bit in alpha, leaving
// values between 0 and 1.
const char* const k_gl_dyn_seed_frag = R"(#version 330
// Nearest sampling (the caller binds a nearest sampler).
uniform sampler2D u_src;
in vec2 v_uv;
out vec4 o_color;
void main()
{
    o_color = texture(u_src, v_uv);
}
)";

// Gives access to the sources by name, with the stage as the name's suffix. count is written
// unconditionally, so it must not be null. The returned table and its strings are static: they
// stay valid for the whole run and are not to be freed.
const GlShaderSource* gl_shader_sources(int* count)
{
    // A source added above is listed only once it gets an entry here; the count follows by itself
    // from the array's size. The present fragment is entered in full, with its version line,
    // rather than as the body that starts behind it.
    static const GlShaderSource k_all[] = {
        {"present.vert", k_gl_present_vert},
        {"fullscreen_triangle.vert", k_gl_fullscreen_triangle_vert},
        {"present.frag", k_gl_present_frag},
        {"interp.frag", k_gl_interp_frag},
        {"post_aa.frag", k_gl_post_aa_frag},
        {"geo.vert", k_gl_geo_vert},
        {"geo.frag", k_gl_geo_frag},
        {"tex.vert", k_gl_tex_vert},
        {"tex.frag", k_gl_tex_frag},
        {"blit.vert", k_gl_blit_vert},
        {"blit_hi.vert", k_gl_blit_hi_vert},
        {"blit.frag", k_gl_blit_frag},
        {"pack.frag", k_gl_pack_frag},
        {"stencil.frag", k_gl_stencil_frag},
        {"dyn_pick.frag", k_gl_dyn_pick_frag},
        {"dyn_rescale.frag", k_gl_dyn_rescale_frag},
        {"dyn_seed.vert", k_gl_dyn_seed_vert},
        {"dyn_seed.frag", k_gl_dyn_seed_frag},
    };
    *count = int(sizeof k_all / sizeof k_all[0]);
    // The table has no end marker, so a caller has to stop at the count.
    return k_all;
}
