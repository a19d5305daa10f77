// Colour emoji for the launcher's text: finding emoji sequences in UTF-8 text, rendering one
// sequence into a straight-alpha RGBA bitmap of a chosen pixel height (a country flag from the
// flag sheet when it holds it, anything else through FreeType with the system's colour emoji
// font, shaped by HarfBuzz), and the flag sheet itself. Called from the launcher's interface
// thread only; the module state is unlocked. Nothing here prints.
//
// Words: an element is one emoji (a keycap, a flag pair or lone regional indicator, or a
// pictograph with its presentation selector, skin tone and tag run); a sequence is elements
// joined by U+200D. Texts, offsets and lengths are bytes.
#pragma once

#include <cstdint>

// The result of a render: width x height pixels of R, G, B, A (straight alpha), rows from the
// top. The caller owns pixels after a successful render and releases them with
// skiff_emoji_free; a failed render leaves the record zeroed.
struct EmojiBitmap {
    int32_t width;
    int32_t height;
    uint8_t* pixels;
};

// 1 and the byte offset and length of the first sequence at or after start; 0 when there is
// none or text or an output is null.
int skiff_emoji_scan(const char* text, uint64_t len, uint64_t start, uint64_t* out_start, uint64_t* out_len);
// 1 and a bitmap size pixels high in out; 0 on any failure (null text or out, len 0, size 0 or
// less, no usable back end).
int skiff_emoji_render(const char* text, uint64_t len, int32_t size, EmojiBitmap* out);
// Frees the pixels and zeroes the record; null is ignored.
void skiff_emoji_free(EmojiBitmap* bitmap);
// "freetype" when the back end renders U+1F600, else "none"; probed once per process.
const char* skiff_emoji_backend_name(void);
int skiff_emoji_backend_available(void);
// The colour-font rasteriser alone: the text in white with the colour emoji font at
// size / 1.33, in a box of 1 to 1024 pixels each way; 1 or 0.
int skiff_emoji_render_freetype(const char* text, uint64_t len, int32_t size, EmojiBitmap* out);
const char* skiff_emoji_freetype_name(void);

// The flag sheet: a PNG of 26 x 26 equal cells, row = first letter, column = second letter; a
// cell holds a flag when any of its pixels has non-zero alpha. A failed load keeps the old one.
int skiff_emoji_flags_load(const char* path);
int skiff_emoji_flags_available(void);
int skiff_emoji_flags_has(char first, char second);
// 1 when text is exactly one pair of regional indicators; its letters go to the outputs given.
int skiff_emoji_flags_code(const char* text, uint64_t len, char* out_first, char* out_second);
int skiff_emoji_flags_render(char first, char second, int32_t size, EmojiBitmap* out);
