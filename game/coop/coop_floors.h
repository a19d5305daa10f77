// What the lifecycle answers other modules while they draw or run the game's objects: the
// partner's private copies of the stage's floor objects, the capsule text rule, the assessment
// actor's protection and the portal whose contact the scene logic runs for the partner
// (coop_floors.cpp, which also answers the pause menu queries of coop_menus.h).
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"

// The partner's floor objects, run from its tick while it is in the records.
void velk_coop_lifecycle_surface(CPUState* cpu);
// 1 while a capsule of the first hero should show the counterpart's text.
int velk_coop_lifecycle_corrick_capsule_text(void);
// 1 when the assessment actor's bounds check is skipped for the partner (v0 = 0).
int velk_coop_lifecycle_assessment_bounds(CPUState* cpu);
// 1 while the scene logic runs the portal solid at address for the partner.
int velk_coop_lifecycle_defer_portal_solid(uint32_t address);
// Filter on the game's floor-object routine: the partner in the records runs no floor object
// but its own copies.
int velk_coop_floor_controller(CPUState* cpu, uint32_t address);
