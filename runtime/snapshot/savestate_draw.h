// The small software drawing kit of the save-state menu and the rewind browser: an 8 x 8
// bitmap font at scale 1 or 2, filled rectangles, 1-pixel outlines and the pad-button hint
// icons, each drawing into one canvas (its own ARGB buffer) and clipping to its size. Pure
// pixel writes; no state of its own.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct SsCanvas {
    u32* px;
    int w, h;
    int icon_row;  // the row the hint icons centre on
    u32 icon_band; // the band colour behind the icons (the circle's inside)
};

void fill_rect(const SsCanvas& c, int x, int y, int width, int height, u32 colour);
void stroke_rect(const SsCanvas& c, int x, int y, int width, int height, u32 colour);
// Lower case is drawn as upper case and every character from "[" upward as "?".
void draw_text(const SsCanvas& c, int x, int y, const char* text, u32 colour, int scale);
// kind 'd' d-pad, 'x' cross, 's' square, 'o' circle, centred on column x + 9.
void draw_psx_button(const SsCanvas& c, int x, char kind);
// A row of hints: each icon at its x with its word 24 pixels right of it on text row y.
struct SsHint {
    int x;
    char kind;
    const char* word;
    u32 colour;
};
void draw_hints(const SsCanvas& c, int y, const SsHint* hints, int count);
// The 128 x 96 thumbnail scaled by nearest neighbour into the box, alpha forced to 0xFF.
void draw_thumb(const SsCanvas& c, int x, int y, int width, int height, const u32* thumb);
