/*
 * Builds the game's character-to-cell map and composes thirty accented characters into spare font
 * cells, so translated text can draw them. native_character_map has to come first, because
 * compose_accent_cells looks up the base letters in the same map it then extends. k_accented,
 * k_bases and accent_mark share one index, so an entry moved in one must move in the others.
 * check_reserved_cells uses neither map nor atlas: it refuses messages that would draw from the
 * cells taken over.
 */
#include "game/features/velk_glyphs.h"

#include <stdexcept>
#include <string>

namespace velk_localization {

namespace {

// Entry order fixes the cells: 0xE0 + i for the first 16, 0xC0 + i after.
constexpr uint32_t k_accented[k_velk_accent_cells] = {
    0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xFC, 0xF1, 0xC1, 0xC9, 0xCD, 0xD3, 0xDA, 0xDC, 0xD1, 0xBF,
    0xA1, 0xE0, 0xE2, 0xEA, 0xF4, 0xE3, 0xF5, 0xE7, 0xC0, 0xC2, 0xCA, 0xD4, 0xC3, 0xD5, 0xC7,
};
constexpr char k_bases[] = "aeiouunAEIOUUN?!aaeoaocAAEOAOC";

uint32_t accent_mark(uint32_t entry)
{
    using namespace CorvaneV4;
    if (entry >= 16) {
        constexpr uint32_t group[7] = {NATIVE_MARK_GRAVE,      NATIVE_MARK_CIRCUMFLEX, NATIVE_MARK_CIRCUMFLEX,
                                       NATIVE_MARK_CIRCUMFLEX, NATIVE_MARK_TILDE,      NATIVE_MARK_TILDE,
                                       NATIVE_MARK_CEDILLA};
        // Lower and upper case repeat the same seven marks: entries 20 and 27 both give index 4, a
        // tilde.
        return group[(entry - 16) % 7];
    }
    if (entry == 14 || entry == 15)
        return NATIVE_MARK_INVERTED;
    if (entry == 6 || entry == 13)
        return NATIVE_MARK_TILDE;
    if (entry == 5 || entry == 12)
        return NATIVE_MARK_DIAERESIS;
    return NATIVE_MARK_ACUTE;
}

} // namespace

std::map<uint32_t, uint16_t> native_character_map()
{
    std::map<uint32_t, uint16_t> map;
    for (uint32_t k = 0; k < 10; k++)
        map['0' + k] = uint16_t(0x40 + k);
    for (uint32_t k = 0; k < 26; k++) {
        map['A' + k] = uint16_t(0x4A + k);
        map['a' + k] = uint16_t(0x64 + k);
    }
    // The quotation mark stands twice, so it ends on 0x8A and 0x89 stays unassigned.
    constexpr uint32_t symbols[] = {0x2F, 0x2193, 0x2191, 0x2190, 0x2192, 0x2B, 0x2D,
                                    0x2C, 0x2E,   0x21,   0x3F,   0x22,   0x22, 0x27};
    // These cells follow z at 0x7D: the slash gets 0x7E and the apostrophe, entry 13, gets 0x8B.
    for (uint32_t k = 0; k < sizeof symbols / sizeof symbols[0]; k++)
        map[symbols[k]] = uint16_t(0x7E + k);
    return map;
}

CorvaneV4::NativeFontAtlas native_font_atlas(const std::vector<uint8_t>& pixels)
{
    CorvaneV4::NativeFontAtlas atlas;
    atlas.width = atlas.height = 256;
    atlas.cell_width = atlas.cell_height = 16;
    atlas.pixels = pixels;
    return atlas;
}

void compose_accent_cells(CorvaneV4::NativeFontAtlas& atlas, std::map<uint32_t, uint16_t>& map)
{
    for (uint32_t i = 0; i < k_velk_accent_cells; i++) {
        // Entries 16 to 29 land on 0xD0 to 0xDD, below the first block.
        const uint16_t cell = uint16_t(i < 16 ? 0xE0 + i : 0xC0 + i);
        const uint16_t base = map.at(uint32_t(uint8_t(k_bases[i])));
        std::string error;
        // The dot of the i gives way to the acute.
        if (!CorvaneV4::native_font_compose(atlas, base, cell, accent_mark(i), error, i == 2 ? 6 : 0))
            throw std::runtime_error(error);
        map[k_accented[i]] = cell;
    }
}

void check_reserved_cells(const std::vector<std::vector<uint8_t>>& messages)
{
    for (const std::vector<uint8_t>& m : messages)
        for (size_t k = 0; k + 1 < m.size(); k += 2) {
            // Glyph numbers have nine bits: bytes E1 00 give 0xE1 and are refused, E1 01 give
            // 0x1E1 and pass.
            const uint32_t glyph = m[k] | uint32_t(m[k + 1] & 1) << 8;
            if (glyph >= 0xD0 && glyph <= 0xEF)
                throw std::runtime_error("Native message uses a reserved accent cell");
        }
}

} // namespace velk_localization
