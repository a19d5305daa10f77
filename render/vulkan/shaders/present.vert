// The present pass: one triangle over the whole viewport from the vertex index, its
// coordinate t running 0..1 across the viewport (2 at the far corners).
#version 450

layout(location = 0) out vec2 v_t;

void main()
{
    vec2 t = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    v_t = t;
    gl_Position = vec4(t * 2.0 - 1.0, 0.0, 1.0);
}
