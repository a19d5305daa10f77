// The game's native character map, the 30 accented glyphs the translation composes into font
// cells the game never uses, and the check that keeps the game's own messages off them.
// Errors are std::runtime_error. No state: the map and atlas live for one activation.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "mods/runtime/native_text.h"

namespace velk_localization {

constexpr uint32_t k_velk_font_member = 0x10001;
constexpr uint32_t k_velk_accent_cells = 30;

// Digits, Latin letters and the game's symbols; no space and no accents.
std::map<uint32_t, uint16_t> native_character_map();
// The font member's bytes as the 256x256 atlas of 16x16 cells.
CorvaneV4::NativeFontAtlas native_font_atlas(const std::vector<uint8_t>& pixels);
// Fills the 30 accent cells from their base letters and adds the accented characters to map.
void compose_accent_cells(CorvaneV4::NativeFontAtlas& atlas, std::map<uint32_t, uint16_t>& map);
// Throws when a unit of any message draws a glyph 0xD0..0xEF.
void check_reserved_cells(const std::vector<std::vector<uint8_t>>& messages);

} // namespace velk_localization
