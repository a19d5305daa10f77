// The head-mounted display's entry points on the OpenGL side: what mod code and the debug
// server call (each checks the renderer's state and refuses while a render pass is open, then
// forwards to the host layer of render/pipeline/openxr_host.h), and the helpers that put the
// shown stereo pair or the picture on screen into a headset swapchain texture.
#pragma once

#include "render/pipeline/openxr_host.h"

int psx_mod_openxr_enable(int on);
u64 psx_mod_openxr_recenter(void);
int psx_mod_openxr_quad(void);
int psx_mod_openxr_native_surface(double distance_m, double width_m, double units);
int psx_mod_openxr_begin(u32 width, u32 height, double predicted_time);
int psx_mod_openxr_view(void);
int psx_mod_openxr_input(PSXOpenXRInput* io);
int psx_mod_openxr_hands(PSXOpenXRHands* io);
int psx_mod_openxr_end(int submit);

// Eye i of the shown stereo pair into the texture (1 copied).
int openxr_copy_eye(int eye, u32 texture, s32 width, s32 height);
// The source texture drawn into the bound draw framebuffer's (0, 0, width, height) through a
// full-screen triangle: flip 0 turns a picture whose row 0 is its top upright, gamma raises
// the colour to 1 / gamma, linear converts from sRGB to linear. 1 drawn.
int openxr_color_draw(u32 source, s32 width, s32 height, int flip, float gamma, int linear);
// The picture on screen into the texture (a copy callback; 1 when no GL error followed).
int openxr_copy_native(void* context, u32 texture, s32 width, s32 height);

// Test hook: the status record the entry points read (null: the host layer's).
extern void (*g_gl_test_openxr_stats)(PSXOpenXRStats* out);
