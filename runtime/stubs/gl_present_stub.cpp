// Stand-in for the OpenGL presenters until they are built: no context, nothing presented.
// The OpenGL presentation deletes this file.
#include "render/gl/gl_present.h"

void gl_renderer_present_blank(void) {}
void gl_renderer_present_vram(int x, int y, int w, int h, int filter, int letterbox) {}
int gl_renderer_present_wide_fbo(int x, int y, int h, int filter) { return 0; }
void gl_renderer_present(const u32* pixels, int w, int h, int filter, int letterbox, int reserved) {}
int gl_renderer_present_hold_last(void) { return 0; }
void gl_renderer_set_interpolation_suspended(int on) {}
void gl_renderer_set_fmv_filter(int mode) {}
void gl_renderer_note_present_depth24(int on) {}
void gl_renderer_set_scanlines(int on, float strength) {}
void gl_renderer_set_display_aspect(int num, int den) {}
