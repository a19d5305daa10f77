// One textured draw as the texture packs see it: the page, the colour depth, the texel box it
// samples (after the texture window) and its palette, with the VRAM image to read. The session
// builds it for every textured draw and hands it to the pack matchers and the dumper.
#pragma once

#include <cstddef>

#include "runtime/core/cpu/cpu_state.h"

struct HdTextureDrawQuery {
    u16 page_x;                 // VRAM pixels, 0-960 in steps of 64
    u16 page_y;                 // 0 or 256
    u8 depth;                   // 0 4-bit, 1 8-bit indexed, 2 15-bit direct
    u8 u_min, u_max, v_min, v_max; // inclusive page texels
    u16 clut_x, clut_y;         // palette position in VRAM pixels
    const u16* vram;            // 1024 x 512 words, rows of 1024
    u64 vram_words;
};

// Texels per VRAM pixel as a shift: 2 for 4-bit, 1 for 8-bit, 0 for 15-bit.
inline u32 hd_texture_depth_shift(u32 depth) { return depth == 0 ? 2 : depth == 1 ? 1 : 0; }
