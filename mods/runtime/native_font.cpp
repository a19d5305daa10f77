// Accented glyphs for the game's 4-bit font atlas: a base glyph copied into an empty cell with a
// small mark drawn in its most common ink. Works on a scratch cell so a failure changes nothing.
#include "mods/runtime/native_text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace CorvaneV4 {

namespace {

constexpr uint32_t k_max_cell = 64;

bool fail(std::string& error, const char* text)
{
    error = text;
    return false;
}

// Two pixels share a byte, the odd one in the high nibble. With width 8, pixel (3, 1) is index 11:
// byte 5, high nibble.
uint8_t atlas_pixel(const NativeFontAtlas& a, uint32_t x, uint32_t y)
{
    const std::size_t i = static_cast<std::size_t>(y) * a.width + x;
    const uint8_t b = a.pixels[i / 2];
    return (i & 1) ? (b >> 4) : (b & 0x0F);
}

// Rewrites one nibble and keeps its neighbour. The value must be 0 to 15, as a larger one would
// spill into the other pixel for an even index.
void set_atlas_pixel(NativeFontAtlas& a, uint32_t x, uint32_t y, uint8_t v)
{
    const std::size_t i = static_cast<std::size_t>(y) * a.width + x;
    uint8_t& b = a.pixels[i / 2];
    b = (i & 1) ? static_cast<uint8_t>((b & 0x0F) | (v << 4)) : static_cast<uint8_t>((b & 0xF0) | v);
}

using Offset = std::pair<int, int>;

} // namespace

bool native_font_compose(NativeFontAtlas& atlas, uint16_t src, uint16_t dst, uint32_t mark, std::string& error,
                         uint32_t strip_rows)
{
    error.clear();
    const uint32_t cw = atlas.cell_width, ch = atlas.cell_height;
    // The divisibility checks make the atlas a whole number of cells, and the exact size check
    // keeps each later pixel access inside the buffer.
    if (atlas.width == 0 || atlas.height == 0 || cw == 0 || ch == 0 || atlas.width % cw || atlas.height % ch
        || (atlas.width & 1) || cw > k_max_cell || ch > k_max_cell
        || atlas.pixels.size() != static_cast<std::size_t>(atlas.width) * atlas.height / 2)
        return fail(error, "Invalid native font atlas");
    const uint32_t columns = atlas.width / cw;
    const uint32_t cells = columns * (atlas.height / ch);
    // Stripping all the rows would leave no glyph, so strip_rows must stay below the cell height.
    if (src >= cells || dst >= cells || src == dst || strip_rows >= ch)
        return fail(error, "Glyph cell outside native atlas");

    const uint32_t sx = (src % columns) * cw, sy = (src / columns) * ch;
    const uint32_t dx = (dst % columns) * cw, dy = (dst / columns) * ch;
    std::vector<uint8_t> cell(static_cast<std::size_t>(cw) * ch);
    std::array<uint32_t, 16> counts {};
    for (uint32_t y = 0; y < ch; ++y)
        for (uint32_t x = 0; x < cw; ++x) {
            const uint8_t v = atlas_pixel(atlas, sx + x, sy + y);
            cell[y * cw + x] = v;
            // Ink is counted before the strip, so the removed rows still help choose the colour.
            // Pixel value 0 is background and is not counted.
            if (v)
                ++counts[v];
            // One non-zero pixel marks the cell as taken, so composing twice into the same
            // destination fails the second time.
            if (atlas_pixel(atlas, dx + x, dy + y))
                return fail(error, "Destination glyph cell is occupied");
        }
    std::fill(cell.begin(), cell.begin() + static_cast<std::size_t>(strip_rows) * cw, 0);

    int top = -1, bottom = -1;
    // The glyph's first and last inked rows are measured after the strip, because the mark is
    // placed against what remains.
    for (uint32_t y = 0; y < ch; ++y)
        if (std::any_of(cell.begin() + y * cw, cell.begin() + (y + 1) * cw, [](uint8_t v) { return v != 0; })) {
            if (top < 0)
                top = static_cast<int>(y);
            bottom = static_cast<int>(y);
        }
    if (top < 0)
        return fail(error, "Source font glyph is blank");
    uint8_t colour = 1;
    // The strict comparison gives a tie to the lower value: with 10 pixels each of 3 and 7, the
    // mark is drawn in 3.
    for (uint8_t v = 1; v < 16; ++v)
        if (counts[v] > counts[colour])
            colour = v;
    const int cx = static_cast<int>(cw / 2);
    const int w = static_cast<int>(cw), h = static_cast<int>(ch);
    // Offsets are relative to the cell's middle column and row r. Points outside the cell are
    // skipped, since a write there would land in another row or past the buffer.
    auto ink = [&](const Offset* pts, std::size_t n, int r) {
        for (std::size_t k = 0; k < n; ++k) {
            const int x = cx + pts[k].first, y = r + pts[k].second;
            if (x >= 0 && x < w && y >= 0 && y < h)
                cell[static_cast<std::size_t>(y) * cw + x] = colour;
        }
    };

    if (mark == NATIVE_MARK_INVERTED) {
        // Reversing the row-major cell turns it by 180 degrees: (x, y) moves to (cw - 1 - x, ch -
        // 1 - y). No extra room is needed, so there is no minimum size here.
        std::reverse(cell.begin(), cell.end());
    } else if (mark == NATIVE_MARK_CEDILLA) {
        // The cedilla uses the three rows below the glyph. In a 16-row cell a glyph ending at row
        // 12 just fits, and one ending at row 13 is refused.
        if (cw < 8 || ch < 12 || bottom + 3 >= h)
            return fail(error, "No native-font room for cedilla");
        static const Offset k_cedilla[] = { { 0, 1 }, { 1, 2 }, { 0, 3 }, { -1, 3 } };
        ink(k_cedilla, 4, bottom);
    } else {
        if (cw < 8 || ch < 12)
            return fail(error, "Native cell too small for an accent");
        // An accent needs two rows plus a blank one above the glyph. With top at 1 the glyph moves
        // down 2 rows, top becomes 3 and the accent starts at row 0.
        const int shift = top < 3 ? 3 - top : 0;
        if (bottom + shift >= h)
            return fail(error, "No native-font headroom for accent");
        if (shift) {
            std::vector<uint8_t> moved(cell.size(), 0);
            // The rows that fall off the end are blank, because the check above keeps the last
            // inked row inside the cell.
            std::copy(cell.begin(), cell.end() - static_cast<std::ptrdiff_t>(shift) * w,
                      moved.begin() + static_cast<std::ptrdiff_t>(shift) * w);
            cell = std::move(moved);
            top += shift;
        }
        const int r = top - 3;
        static const Offset k_acute[] = { { 0, 0 }, { 1, 0 }, { -1, 1 }, { 0, 1 } };
        static const Offset k_grave[] = { { -2, 0 }, { -1, 0 }, { -1, 1 }, { 0, 1 } };
        static const Offset k_circumflex[] = { { 0, 0 }, { 1, 0 }, { -1, 1 }, { 2, 1 } };
        static const Offset k_tilde[] = { { -2, 1 }, { -1, 0 }, { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 0 } };
        static const Offset k_diaeresis[] = { { -2, 0 }, { -1, 0 }, { 2, 0 }, { 3, 0 } };
        switch (mark) {
        case NATIVE_MARK_ACUTE: ink(k_acute, 4, r); break;
        case NATIVE_MARK_GRAVE: ink(k_grave, 4, r); break;
        case NATIVE_MARK_CIRCUMFLEX: ink(k_circumflex, 4, r); break;
        case NATIVE_MARK_TILDE: ink(k_tilde, 6, r); break;
        // The diaeresis is also what an unknown mark number draws.
        default: ink(k_diaeresis, 4, r); break;
        }
    }

    // The atlas is written only from here on, after the last check that can fail.
    for (uint32_t y = 0; y < ch; ++y)
        for (uint32_t x = 0; x < cw; ++x)
            set_atlas_pixel(atlas, dx + x, dy + y, cell[y * cw + x]);
    return true;
}

} // namespace CorvaneV4
