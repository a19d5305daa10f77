// The drawing kit behind the slot menu and rewind browser images (see savestate_draw.h);
// glyphs come from the host's 8 x 8 font table.
#include "runtime/snapshot/savestate_draw.h"

#include "host/host_font8x8.h"
#include "runtime/snapshot/savestate.h"

namespace {

// Paints rectangles, text, button signs and thumbnails into a pixel array the caller owns.
// Everything ends in this one clipped write, so shapes may hang over any edge, as the outer
// pictures of the rewind strip do. Pixels are replaced, not blended, so later drawing covers
// earlier drawing and alpha is stored as given.
inline void put(const SsCanvas& c, int x, int y, u32 colour)
{
    if (x >= 0 && y >= 0 && x < c.w && y < c.h)
        c.px[y * c.w + x] = colour;
}

} // namespace

void fill_rect(const SsCanvas& c, int x, int y, int width, int height, u32 colour)
{
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i++)
            put(c, x + i, y + j, colour);
}

void stroke_rect(const SsCanvas& c, int x, int y, int width, int height, u32 colour)
{
    // Without this, a height of 0 would still draw rows at y and y - 1.
    if (width <= 0 || height <= 0)
        return;
    for (int i = 0; i < width; i++) {
        put(c, x + i, y, colour);
        put(c, x + i, y + height - 1, colour);
    }
    for (int j = 0; j < height; j++) {
        put(c, x, y + j, colour);
        put(c, x + width - 1, y + j, colour);
    }
}

void draw_text(const SsCanvas& c, int x, int y, const char* text, u32 colour, int scale)
{
    if (!text)
        return;
    // Any scale other than 2 is drawn as 1.
    scale = scale == 2 ? 2 : 1;
    for (; *text; text++, x += 8 * scale) {
        u8 ch = u8(*text);
        if (ch >= 'a' && ch <= 'z')
            ch = u8(ch - 'a' + 'A');
        // Tested after the change to capitals, so letters pass; '[' and everything above it,
        // including each byte of a UTF-8 character, becomes '?'.
        if (ch >= '[')
            ch = '?';
        const u8* glyph = font8x8_glyph(ch);
        // Bit 0 of a glyph row is its leftmost pixel.
        for (int row = 0; row < 8; row++)
            for (int col = 0; col < 8; col++)
                if (glyph[row] & (1u << col))
                    fill_rect(c, x + col * scale, y + row * scale, scale, scale, colour);
    }
}

void draw_psx_button(const SsCanvas& c, int x, char kind)
{
    // Signs are centred on the canvas's icon row, not on the y of the hint text.
    const int cx = x + 9, cy = c.icon_row;
    switch (kind) {
    case 'd':
        fill_rect(c, cx - 7, cy - 2, 15, 5, 0xFFD7DCE6u);
        fill_rect(c, cx - 2, cy - 7, 5, 15, 0xFFD7DCE6u);
        break;
    case 'x':
        for (int i = 0; i < 12; i++) {
            const int px = cx - 6 + i;
            fill_rect(c, px, cy - 6 + i, 2, 1, 0xFF5FA8FFu);
            fill_rect(c, px, cy + 5 - i, 2, 1, 0xFF5FA8FFu);
        }
        break;
    case 's':
        // Two nested outlines make a line two pixels thick.
        stroke_rect(c, cx - 6, cy - 6, 13, 13, 0xFFFF7EB6u);
        stroke_rect(c, cx - 5, cy - 5, 11, 11, 0xFFFF7EB6u);
        break;
    case 'o':
        for (int dy = -8; dy <= 8; dy++)
            for (int dx = -8; dx <= 8; dx++) {
                const int d2 = dx * dx + dy * dy;
                // Squared distances 25 to 64 form the ring; anything nearer is painted in the band
                // colour, which makes the hole.
                if (d2 <= 64)
                    put(c, cx + dx, cy + dy, d2 >= 25 ? 0xFFFF6B6Bu : c.icon_band);
            }
        break;
    default:
        break;
    }
}

void draw_hints(const SsCanvas& c, int y, const SsHint* hints, int count)
{
    for (int i = 0; i < count; i++) {
        draw_psx_button(c, hints[i].x, hints[i].kind);
        // The circle, the widest sign, ends at x + 17, so a word at x + 24 clears it.
        draw_text(c, hints[i].x + 24, y, hints[i].word, hints[i].colour, 1);
    }
}

void draw_thumb(const SsCanvas& c, int x, int y, int width, int height, const u32* thumb)
{
    // Picks the nearest source pixel, multiplying before dividing: at width 96, column 95 reads
    // source column 126. Alpha is forced on, so samples of 0 show as opaque black.
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i++)
            put(c, x + i, y + j,
                thumb[(j * SAVESTATE_THUMB_H / height) * SAVESTATE_THUMB_W + i * SAVESTATE_THUMB_W / width]
                    | 0xFF000000u);
}
