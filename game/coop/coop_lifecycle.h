// Partner lifecycle (stage carry-over, shared inventory, departure and rejoin, menus and
// floors): what the co-op core calls of it. Its snapshot part and digest step ride in the
// core's record.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"
#include "game/coop/coop_walk.h"

void velk_coop_lifecycle_activate(void);
// At the game's player reset: what the partner carries into the next enrolment.
void velk_coop_lifecycle_reset(void);
// Seat switch in: the shared progress bytes into the partner's body; the partner's
// inventory into the guest; and back out.
void velk_coop_lifecycle_follow_progress(VelkCoopBody* second, uint32_t counterpart);
void velk_coop_lifecycle_project(void);
void velk_coop_lifecycle_restore(void);
// Partner tick: the lifecycle step, whether the partner's update runs, its floor surface.
void velk_coop_lifecycle_tick(CPUState* cpu);
int velk_coop_lifecycle_can_tick(void);
void velk_coop_lifecycle_surface(CPUState* cpu);
// 1 while the seat is hidden by a warp.
int velk_coop_lifecycle_hidden(int seat);
int velk_coop_lifecycle_snapshot(VelkSnapshotWalk* walk);
int velk_coop_lifecycle_ready(void);
uint32_t velk_coop_lifecycle_digest(uint32_t hash);
