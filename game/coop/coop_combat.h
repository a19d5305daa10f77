// Combat routing and actor ownership: what the co-op core calls of them.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"
#include "game/coop/coop_walk.h"

void velk_coop_combat_reset(void);
// Leaving the partner seat: the partner's vehicle copy at guest address vehicle.
void velk_coop_combat_project_end(uint32_t vehicle);
void velk_coop_combat_clear_current_effects(void);
int velk_coop_combat_snapshot(VelkSnapshotWalk* walk);
int velk_coop_combat_ready(void);
uint32_t velk_coop_combat_digest(uint32_t hash);
// Takes the seat off its ride armour before a warp moves it.
void velk_coop_armor_dismount(CPUState* cpu, int seat);
