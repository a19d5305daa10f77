// Partner actor rendering: one actor drawn by the game's own routine, its primitives re-emitted
// as triangles that sample co-op texture banks (a compressed sprite's frame, or a recoloured tile
// of a hero's texture page), and the palette and tile helpers the HUD shares.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"

// Draws the actor record at guest address record for hero with packets from packet_base.
void velk_coop_render_actor(CPUState* cpu, uint32_t record, uint32_t packet_base, uint32_t hero);
// The UI bank id for one tile (0xFFFF: the whole page) of a hero's texture page; 0 on failure.
uint16_t velk_coop_ui_tile(uint32_t hero, uint16_t page, uint16_t clut, uint16_t tile, int lit);
// One bank-textured triangle from vertices i, 1 and j of the 40-byte textured quad at quad (dst may
// overlap it: the quad is read first).
void velk_coop_triangle(uint32_t dst, uint32_t next, uint32_t quad, int i, int j, uint32_t bank);
// The 16 colours of one character CLUT (offset into the palette block) with the flash tint.
void velk_coop_character_palette_colors(uint32_t hero, uint32_t offset, uint16_t* out16);
uint16_t velk_coop_palette_lighting(uint16_t colour, const uint32_t amounts[3], uint32_t directions);
// Byte offset of a CLUT word in a character's palette block, -1 when it is not in it.
int velk_coop_character_palette_offset(uint16_t clut);
// Tile code of a compressed-sprite quad at guest address quad, rewritten as a 16 x 16 square.
uint16_t velk_coop_sprite_quad_tile(uint32_t quad);
