// The lifecycle's part of the co-op snapshot record, its readiness and its digest step.
#pragma once

#include <cstdint>

#include "game/coop/coop_walk.h"

struct VelkCoopInventory;

// Walks the section (1 while the walk is good); a read also drops the local views' copies.
int velk_coop_lifecycle_snapshot(VelkSnapshotWalk* walk);
// One inventory's 21 bytes (its character byte 0 or 1).
int snapshot_inventory(VelkSnapshotWalk* walk, VelkCoopInventory* inventory);
// 0 while a lifecycle hook is inside guest work or the partner's inventory is in the game.
int velk_coop_lifecycle_ready(void);
uint32_t velk_coop_lifecycle_digest(uint32_t hash);
