// Rectangles moved between images: six corners of the rectangle (native VRAM pixels, the end
// exclusive) generated from the vertex index, placed in the scaled target.
#version 450

layout(push_constant) uniform Blit {
    float shift;
    int pass;
    int mask_set;
    int src_div;
    ivec2 src_off;
    layout(offset = 32) ivec4 rect;
} pc;

const vec2 k_corners[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(0, 1), vec2(1, 1));

void main()
{
    vec2 c = k_corners[gl_VertexIndex];
    vec2 p = vec2(pc.rect.xy) + c * vec2(pc.rect.zw - pc.rect.xy);
    gl_Position = vec4((p.x + pc.shift) / 512.0 - 1.0, (p.y + pc.shift) / 256.0 - 1.0, 0.0, 1.0);
}
