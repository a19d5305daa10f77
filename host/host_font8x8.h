// The 8 x 8 bitmap font of the host's overlays: the public-domain font8x8 "basic" set for
// the printable ASCII characters 32 to 126. Each glyph is eight bytes, one per row from the
// top; bit 0 is the leftmost pixel. The on-screen display draws with it; the save-state menu
// and the rewind browser will too.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

#include <cstddef>

extern const u8 FONT8X8[95][8];

// The glyph of byte c: its own for 32..126, "?" for any other byte.
inline const u8* font8x8_glyph(u8 c) { return FONT8X8[(c >= 32 && c <= 126 ? c : '?') - 32]; }

// text (UTF-8) as the font can draw it: "\n" and printable ASCII as they are, every other
// character as its ASCII stand-in (dashes "-", curly quotes ' and ", the ellipsis "...",
// no-break and thin spaces " ", arrows "->", Latin-1 letters their base letter) or one "?"
// when it has none (a control character, a byte of no well-formed sequence, any other
// script). Writes at most cap - 1 bytes and a NUL into out; returns the length. Null text is
// empty.
size_t font8x8_fold_text(const char* text, char* out, size_t cap);
