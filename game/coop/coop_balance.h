// Boss balance: activation, snapshot part, readiness and digest step.
#pragma once

#include <cstdint>

#include "game/coop/coop_walk.h"

void velk_coop_balance_activate(void);
int velk_coop_balance_snapshot(VelkSnapshotWalk* walk);
int velk_coop_balance_ready(void);
uint32_t velk_coop_balance_digest(uint32_t hash);
