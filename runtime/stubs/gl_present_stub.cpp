// Stand-in for the OpenGL presenters until they are built: no context, nothing presented.
// The OpenGL presentation deletes this file.
#include "render/gl/gl_present.h"

void gl_renderer_present_blank(void) {}
void gl_renderer_present_vram(int x, int y, int w, int h, int smooth, int force_4_3) {}
int gl_renderer_present_wide_fbo(int base_x, int y, int h, int smooth) { return 0; }
void gl_renderer_present(const u32* pixels, int w, int h, int smooth, int force_4_3, int crop_w) {}
int gl_renderer_present_hold_last(void) { return 0; }
void gl_renderer_set_interpolation_suspended(int suspended) {}
void gl_renderer_set_fmv_filter(int filter) {}
int gl_renderer_note_present_depth24(int depth24) { return 0; }
int gl_renderer_set_scanlines(int on, float strength) { return 0; }
int gl_renderer_set_display_aspect(int num, int den) { return 0; }
