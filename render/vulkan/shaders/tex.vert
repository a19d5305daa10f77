// Textured primitives: positions as for untextured ones (perspective weights, when given, go
// into w so the perspective-correct coordinates interpolate by them), the texture coordinates
// twice, the colour, and the texture page, CLUT, depth, raw flag and UV limits as flat ints.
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

layout(location = 0) in vec2 in_pos;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_colour;
layout(location = 3) in vec2 in_page;
layout(location = 4) in vec2 in_clut;
layout(location = 5) in float in_depth;
layout(location = 6) in float in_raw;
layout(location = 7) in vec4 in_limits;
layout(location = 8) in float in_w;

layout(location = 0) noperspective out vec2 v_uv_affine;
layout(location = 1) smooth out vec2 v_uv_persp;
layout(location = 2) noperspective out vec4 v_colour;
layout(location = 3) flat out ivec2 v_page;
layout(location = 4) flat out ivec2 v_clut;
layout(location = 5) flat out int v_depth;
layout(location = 6) flat out int v_raw;
layout(location = 7) flat out ivec4 v_limits;
layout(location = 8) flat out int v_persp;

void main()
{
    vec2 p = vec2((in_pos.x + pc.shift + pc.x_offset) / pc.half_width - 1.0, (in_pos.y + pc.shift) / 256.0 - 1.0);
    if (in_w > 0.0) {
        float q = 1.0 / in_w;
        gl_Position = vec4(p * q, 0.0, q);
    } else {
        gl_Position = vec4(p, 0.0, 1.0);
    }
    v_uv_affine = in_uv;
    v_uv_persp = in_uv;
    v_colour = in_colour;
    v_page = ivec2(in_page + 0.5);
    v_clut = ivec2(in_clut + 0.5);
    v_depth = int(in_depth + 0.5);
    v_raw = int(in_raw + 0.5);
    v_limits = ivec4(floor(in_limits + 0.5));
    v_persp = in_w > 0.0 ? 1 : 0;
}
