// The GLSL sources of the renderer's programs ("#version 330"), one named stage each, and
// which stages make which program. gl_programs.cpp builds them; the shader test dumps every
// one of them to a file for glslangValidator.
#pragma once

struct GlShaderSource {
    const char* name;  // the stage's name, e.g. "blit.frag"
    const char* text;
};

// Every stage of every program, in a fixed order; *count gets the number.
const GlShaderSource* gl_shader_sources(int* count);

// The stages of the programs built here.
extern const char* const k_gl_fullscreen_triangle_vert; // pack and stencil (gl_VertexID triangle)
// The presentation stages (gl_shader_present.cpp): the present vertex stage every window
// draw shares, the present and blend programs' fragments and the post anti-aliasing pass.
extern const char* const k_gl_present_vert;
extern const char* const k_gl_present_frag;
extern const char* const k_gl_present_frag_body; // the same without its version line
extern const char* const k_gl_interp_frag;
extern const char* const k_gl_post_aa_frag;
extern const char* const k_gl_geo_vert;
extern const char* const k_gl_geo_frag;
extern const char* const k_gl_tex_vert;
extern const char* const k_gl_tex_frag;
extern const char* const k_gl_blit_vert;
extern const char* const k_gl_blit_hi_vert;
extern const char* const k_gl_blit_frag;
extern const char* const k_gl_pack_frag;
extern const char* const k_gl_stencil_frag;
extern const char* const k_gl_dyn_pick_frag;    // dynamic resolution: 1x down-pick,
extern const char* const k_gl_dyn_rescale_frag; // rectangle rescale,
extern const char* const k_gl_dyn_seed_vert;    // whole-ratio rescale (vertex
extern const char* const k_gl_dyn_seed_frag;    // and fragment stages)
