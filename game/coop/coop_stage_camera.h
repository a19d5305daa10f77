// Per-stage camera fixes: the split view's culling of actors outside both views.
#pragma once

#include <cstdint>

// 1 when the actor record lies outside the split views and is not drawn.
int velk_coop_split_sprite_outside(uint32_t actor);
