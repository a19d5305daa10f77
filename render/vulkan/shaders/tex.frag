// The console's texture unit over the raw 16-bit mirror: texture window or UV limits, 4-bit
// and 8-bit texels through their CLUT, 15-bit texels directly; texel 0 is transparent and
// bit 15 marks a semi-transparent texel. Semi pass 1 draws only texels without bit 15, pass
// 2 only those with it; the colour is modulated by twice the vertex colour unless raw. With
// the filter on, four texels are blended bilinearly, transparent ones carrying no weight.
#version 450

layout(push_constant) uniform Tex {
    float shift;
    float x_offset;
    float half_width;
    int semi_pass;
    int mask_set;
    int filter_on;
    layout(offset = 32) ivec4 window;
} pc;

layout(set = 0, binding = 0) uniform usampler2D raw_vram;

layout(location = 0) noperspective in vec2 v_uv_affine;
layout(location = 1) smooth in vec2 v_uv_persp;
layout(location = 2) noperspective in vec4 v_colour;
layout(location = 3) flat in ivec2 v_page;
layout(location = 4) flat in ivec2 v_clut;
layout(location = 5) flat in int v_depth;
layout(location = 6) flat in int v_raw;
layout(location = 7) flat in ivec4 v_limits;
layout(location = 8) flat in int v_persp;

layout(location = 0) out vec4 o_colour;

uint word_at(int x, int y) { return texelFetch(raw_vram, ivec2(x & 1023, y & 511), 0).r; }

// The texel at texture coordinates (u, v) after the window or the limits.
uint texel(int u, int v)
{
    if (pc.window.x != 0 || pc.window.y != 0) {
        u &= 255;
        v &= 255;
        u = (u & ~(pc.window.x * 8)) | ((pc.window.z & pc.window.x) * 8);
        v = (v & ~(pc.window.y * 8)) | ((pc.window.w & pc.window.y) * 8);
    } else {
        u = clamp(u, v_limits.x, v_limits.z);
        v = clamp(v, v_limits.y, v_limits.w);
    }
    if (v_depth == 0) {
        uint index = (word_at(v_page.x + (u >> 2), v_page.y + v) >> ((u & 3) * 4)) & 15u;
        return word_at(v_clut.x + int(index), v_clut.y);
    }
    if (v_depth == 1) {
        uint index = (word_at(v_page.x + (u >> 1), v_page.y + v) >> ((u & 1) * 8)) & 255u;
        return word_at(v_clut.x + int(index), v_clut.y);
    }
    return word_at(v_page.x + u, v_page.y + v);
}

// A 5-bit channel k is 8k in the 8-bit surface, as uploads put it there: blends of such
// values land on the console's 5-bit results.
vec3 colour_of(uint t) { return vec3(float(t & 31u), float((t >> 5) & 31u), float((t >> 10) & 31u)) * (8.0 / 255.0); }

void main()
{
    vec2 uv = v_persp != 0 ? v_uv_persp : v_uv_affine;
    vec3 colour;
    bool semi;
    if (pc.filter_on == 0) {
        uint t = texel(int(floor(uv.x)) & 255, int(floor(uv.y)) & 255);
        if (t == 0u)
            discard;
        colour = colour_of(t);
        semi = (t & 0x8000u) != 0u;
    } else {
        uv += vec2(pc.shift);
        int x0 = int(floor(uv.x)), y0 = int(floor(uv.y));
        float fx = uv.x - float(x0) - 0.5, fy = uv.y - float(y0) - 0.5;
        int sx = fx < 0.0 ? -1 : 1, sy = fy < 0.0 ? -1 : 1;
        float ax = abs(fx), ay = abs(fy);
        uint t1 = texel(x0, y0), t2 = texel(x0 + sx, y0), t3 = texel(x0, y0 + sy), t4 = texel(x0 + sx, y0 + sy);
        if (t1 == 0u)
            discard;
        float w1 = (1.0 - ax) * (1.0 - ay);
        float w2 = t2 == 0u ? 0.0 : ax * (1.0 - ay);
        float w3 = t3 == 0u ? 0.0 : (1.0 - ax) * ay;
        float w4 = t4 == 0u ? 0.0 : ax * ay;
        float sum = w1 + w2 + w3 + w4;
        colour = (colour_of(t1) * w1 + colour_of(t2) * w2 + colour_of(t3) * w3 + colour_of(t4) * w4) / sum;
        float bit15 = (float(t1 >> 15) * w1 + float(t2 >> 15) * w2 + float(t3 >> 15) * w3 + float(t4 >> 15) * w4) / sum;
        semi = bit15 >= 0.5;
    }
    if ((pc.semi_pass == 1 && semi) || (pc.semi_pass == 2 && !semi))
        discard;
    if (v_raw == 0)
        colour = clamp(colour * 2.0 * v_colour.rgb, 0.0, 1.0);
    o_colour = vec4(colour, semi || pc.mask_set == 1 ? 1.0 : 0.0);
}
