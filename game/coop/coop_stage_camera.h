// Per-stage camera fixes: the split views' culling of actors too far from the game camera.
#pragma once

#include <cstdint>

// The game camera record: three plane layers of 84 bytes, integer x at +10 and y at +14.
inline constexpr uint32_t VELK_GAME_CAMERA = 0x801419B0u;

// 1 when the actor record lies outside the split views and is not drawn.
int velk_coop_split_sprite_outside(uint32_t actor);
