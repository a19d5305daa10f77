// Untextured primitives: VRAM positions to clip space (the x offset and half width place a
// widescreen surface's columns), colour with the mask bit in alpha, not perspective-corrected.
#version 450

layout(push_constant) uniform Geo {
    float shift;
    float x_offset;
    float half_width;
} pc;

layout(location = 0) in vec2 in_pos;
layout(location = 1) in vec4 in_colour;
layout(location = 0) noperspective out vec4 v_colour;

void main()
{
    gl_Position = vec4((in_pos.x + pc.shift + pc.x_offset) / pc.half_width - 1.0, (in_pos.y + pc.shift) / 256.0 - 1.0,
                       0.0, 1.0);
    v_colour = in_colour;
}
