// The OpenGL renderer's presenters and present settings as the host's present stage calls
// them: a black frame, a VRAM rectangle of the scaled surfaces, the native-wide surface, a
// CPU picture, the held last picture, and the settings that shape a present (interpolation
// hold, movie filter, 24-bit note, scanlines, display aspect). Not built yet:
// runtime/stubs/gl_present_stub.cpp stands in with no context (nothing presented, every
// presenter answers 0), so the host falls back to its software present path.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

void gl_renderer_present_blank(void);
// force_4_3 1: keep 4:3 inside the logical width.
void gl_renderer_present_vram(int x, int y, int w, int h, int smooth, int force_4_3);
int gl_renderer_present_wide_fbo(int base_x, int y, int h, int smooth); // non-zero when presented
void gl_renderer_present(const u32* pixels, int w, int h, int smooth, int force_4_3, int crop_w);
int gl_renderer_present_hold_last(void); // non-zero when the held picture was shown
void gl_renderer_set_interpolation_suspended(int suspended);
void gl_renderer_set_fmv_filter(int filter);
int gl_renderer_note_present_depth24(int depth24);
int gl_renderer_set_scanlines(int on, float strength);
int gl_renderer_set_display_aspect(int num, int den);
