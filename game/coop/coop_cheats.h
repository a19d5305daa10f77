// Character variant cheats (the first hero's final armour, the second hero's umber colour)
// as standalone plugins and as co-op choices, and the damage multiplier plugin.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"

// Co-op activation hands over its two choices.
void velk_cheats_configure_coop(uint32_t paragon, uint32_t umber);
// 1 when hero 0 or 1 plays its variant in the running plan.
int velk_cheats_character_enabled(uint32_t hero);
// Sets the variant byte for the campaign hero whose variant is on (never clears it).
void velk_cheats_enforce_current(void);
void velk_cheats_restore(void);
int velk_cheats_snapshot_ready(void);

extern "C" int velk_register_cheats(void);
extern "C" int velk_register_damage_multiplier_plugin(void);
// The multiplier the last activation chose (1-255).
uint32_t velk_damage_multiplier(void);
// The option text's multiplier: 1-255, or 1 when it does not parse.
uint32_t velk_damage_multiplier_parse(const char* text);
