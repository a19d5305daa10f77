// The widescreen engine's native-wide primitive adjustments: the projective path for textured
// polygons, tagged radial screen masks and full-screen rectangles widened by the margins.
// Called by GP0 execution. Not built yet: runtime/stubs/ws_native_wide_stub.cpp stands in,
// leaving every primitive unchanged.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

int native_wide_projective_draw(void); // non-zero: the textured polygon was drawn
int ws_nw_radial_mask_transform(s32* xs, s32* ys);
void ws_expand_fullscreen_rect(s32* x, s32 y, s32* w, s32 h);
