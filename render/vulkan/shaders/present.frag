// The present pass: the source rectangle (left, top, right, bottom in texture coordinates)
// stretched over the viewport, opaque.
#version 450

layout(push_constant) uniform Present {
    vec4 rect;
} pc;

layout(set = 0, binding = 0) uniform sampler2D src;
layout(location = 0) in vec2 v_t;
layout(location = 0) out vec4 o_colour;

void main()
{
    o_colour = vec4(texture(src, mix(pc.rect.xy, pc.rect.zw, v_t)).rgb, 1.0);
}
