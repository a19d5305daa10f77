// The widescreen engine's native-wide primitive adjustments: interface elements shifted into
// the margins, full-width backdrops stretched over them, tagged radial screen masks scaled,
// full-screen rectangles widened, and the projective path for textured polygons whose
// vertices the 11-bit screen range clamped. Called by GP0 execution for each packet; every
// one does nothing unless native wide is active (mode 2, not presented as 4:3).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// The x shift (-M, 0, +M) of an interface element spanning x to x + w.
s32 ws_nw_hud_shift(s32 x, s32 w);
void ws_nw_hud_shift_vertices(s32* xs, int n); // n 2, 3 or 4
void ws_nw_backdrop_stretch_quad(s32* xs, s32* ys);
int ws_nw_radial_mask_transform(s32* xs, s32* ys); // 1: a tagged radial mask, handled
void ws_expand_fullscreen_rect(s32* x, s32 y, s32* w, s32 h);
int native_wide_projective_draw(void); // 1: the textured polygon was drawn
