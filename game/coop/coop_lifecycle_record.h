// The lifecycle's part of the co-op snapshot record, its readiness and its digest step.
#pragma once

#include <cstdint>

#include "game/coop/coop_walk.h"

int velk_coop_lifecycle_snapshot(VelkSnapshotWalk* walk);
int velk_coop_lifecycle_ready(void);
uint32_t velk_coop_lifecycle_digest(uint32_t hash);
