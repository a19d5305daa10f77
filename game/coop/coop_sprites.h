// The three formats the co-op layer reads from the game's own files: the archive container
// ("ARC/*.ARC"), the compressed sprite frames in the character data and the texture atlas a
// decoded frame is rearranged into for one sprite texture bank. Pure host computations over
// caller buffers; nothing here touches guest memory, and nothing is written past a given size.
#pragma once

#include <cstddef>
#include <cstdint>

// Sizes of the decoded forms: a frame of t tiles is t x 128 bytes (4 bits per pixel), the sheet
// 256 x 256 u16 pixels, the largest atlas page 15 x 15 tiles.
constexpr uint32_t k_velk_sprite_tile_bytes = 128;
constexpr uint32_t k_velk_sprite_frame_max_bytes = 256 * k_velk_sprite_tile_bytes;
constexpr uint32_t k_velk_sprite_sheet_pixels = 256 * 256;
constexpr uint32_t k_velk_sprite_atlas_max_pixels = 240 * 240;
constexpr uint16_t k_velk_sprite_empty_page = 8;

struct VelkArcEntry {
    const uint8_t* data;
    uint32_t length;
    uint32_t kind;
};

// 1 and *out = entry `index` when the archive is well formed (every size and start checked) and
// index is below its entry count; else 0 and *out untouched.
int velk_coop_arc_asset(const uint8_t* archive, size_t size, uint32_t index, VelkArcEntry* out);
// Decodes one compressed sprite stream into dst (capacity bytes). 1 with *out_len the bytes
// written when the stream's terminator is reached inside the input; 0 (and *out_len 0) on any
// truncated, overlong or backward-reaching stream.
int velk_coop_decode_sprite(const uint8_t* src, size_t src_len, uint8_t* dst, size_t capacity, size_t* out_len);
// Lays out a decoded frame of tile_count tiles (tile_count x 128 bytes) as a 256 x 256 sheet
// (cleared first), each 4-bit index coloured through colours[16]. 0 on a count outside 1-256.
int velk_coop_sprite_sheet(const uint8_t* frame, uint32_t tile_count, const uint16_t* colours, uint16_t* sheet);
// Builds atlas page `page` (0-8) of a sheet: width_out x height_out pixels, row by row, at most
// k_velk_sprite_atlas_max_pixels. 0 on a null pointer, a page above 8, a count outside 1-256 or
// a page whose half starts at or beyond the tile count.
int velk_coop_sprite_atlas_pixels(const uint16_t* sheet, uint32_t tile_count, uint32_t page, uint16_t* atlas,
                                  int* width_out, int* height_out);
// The atlas page and UV offset ((v << 8) | u) holding the tile a sprite's tile code names; a tile
// outside the frame maps to the empty page 8 at UV 0. 0 on a count outside 1-256 or a null output.
int velk_coop_sprite_atlas_tile(uint32_t tile_count, uint16_t tile_code, uint16_t* page_out, uint16_t* uv_out);
// Copies the 16 x 16 tile a tile code names (mirrored as its bits 0 and 1 say) into out[256].
void velk_coop_sprite_tile_pixels(const uint16_t* sheet, uint16_t tile_code, uint16_t* out);
