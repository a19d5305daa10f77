// The OpenGL renderer's presenters and present settings as the host's present stage calls
// them: a black frame, a VRAM rectangle of the scaled surfaces, the native-wide surface, a
// CPU picture, the held last picture, and the settings that shape a present (interpolation
// hold, movie filter, 24-bit note, scanlines, display aspect). Not built yet:
// runtime/stubs/gl_present_stub.cpp stands in with no context (nothing presented, every
// presenter answers 0), so the host falls back to its software present path.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

void gl_renderer_present_blank(void);
// letterbox 1: keep 4:3 inside the logical width.
void gl_renderer_present_vram(int x, int y, int w, int h, int filter, int letterbox);
int gl_renderer_present_wide_fbo(int x, int y, int h, int filter); // non-zero when presented
void gl_renderer_present(const u32* pixels, int w, int h, int filter, int letterbox, int reserved);
int gl_renderer_present_hold_last(void); // non-zero when the held picture was shown
void gl_renderer_set_interpolation_suspended(int on);
void gl_renderer_set_fmv_filter(int mode);
void gl_renderer_note_present_depth24(int on);
void gl_renderer_set_scanlines(int on, float strength);
void gl_renderer_set_display_aspect(int num, int den);
