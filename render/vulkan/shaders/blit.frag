// Rectangles moved between images with their mask bits: the source texel under the target
// pixel (divided down to a native source, offset for copies); pass 1 moves texels without
// the mask bit, pass 2 those with it, so each pass can write its own stencil reference.
#version 450

layout(push_constant) uniform Blit {
    float shift;
    int pass;
    int mask_set;
    int src_div;
    ivec2 src_off;
    layout(offset = 32) ivec4 rect;
} pc;

layout(set = 0, binding = 0) uniform sampler2D src;
layout(location = 0) out vec4 o_colour;

void main()
{
    vec4 t = texelFetch(src, ivec2(gl_FragCoord.xy) / pc.src_div + pc.src_off, 0);
    bool mask = t.a >= 0.5;
    if ((pc.pass == 1 && mask) || (pc.pass == 2 && !mask))
        discard;
    o_colour = vec4(t.rgb, mask || pc.mask_set != 0 ? 1.0 : 0.0);
}
