// The widescreen engine's native-wide primitive adjustments: interface elements shifted into
// the margins, full-width backdrops stretched over them, tagged radial screen masks scaled,
// full-screen rectangles widened, screen-mask bands carried into the margins, and the
// projective path for textured polygons whose vertices the 11-bit screen range clamped.
// Called by GP0 execution for each packet; every one does nothing unless native wide is
// active (mode 2, not presented as 4:3).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// The x shift (-M, 0, +M) of an interface element spanning x to x + w.
s32 ws_nw_hud_shift(s32 x, s32 w);
void ws_nw_hud_shift_vertices(s32* xs, int n); // n 2, 3 or 4
void ws_nw_backdrop_stretch_quad(s32* xs, s32* ys);
int ws_nw_radial_mask_transform(s32* xs, s32* ys); // 1: a tagged radial mask, handled
void ws_expand_fullscreen_rect(s32* x, s32 y, s32* w, s32 h);
int native_wide_projective_draw(void); // 1: the textured polygon was drawn
// A split screen shows its local half: native wide, not 4:3, local viewports in a split.
int ws_nw_split_divider_active(void);
// The variable textured rectangle being executed is tagged for clearing the margins of the
// rows it covers (native wide, not 4:3, a word-aligned source inside guest RAM).
int ws_nw_reveal_clear_tagged(void);
// The flat quad being executed is a tagged screen mask (native wide, not 4:3, a word-aligned
// source inside guest RAM, its five words unchanged since tagging).
int ws_nw_screen_mask_tagged(void);
// The margin pieces a screen-mask band gets (quad coordinates, before the drawing offset):
// up to two spans [x, x + w) over the quad's rows; their number. A band is an axis-aligned
// quad across the whole 4:3 width touching the top or bottom edge (both margins), or one of
// full height touching the left or right edge (that side's margin).
int ws_nw_screen_mask_pieces(const s32* xs, const s32* ys, s32* piece_x, s32* piece_w);
// The period (1..4096) at which the variable textured rectangle being executed repeats into
// the margins: a fresh matching repeat tag, a margin, a word-aligned source inside guest RAM
// and a drawing area exactly as wide as the view; else 0.
s32 ws_nw_repeat_period(void);
