// Snare contacts for the other hero: activation (1 on success), snapshot part, readiness, and
// what combat routing asks of them.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"
#include "game/coop/coop_walk.h"

int velk_coop_snare_activate(void);
int velk_coop_snare_snapshot(VelkSnapshotWalk* walk);
int velk_coop_snare_ready(void);
// From the combat reset (not while projected).
void velk_coop_snare_reset(void);
// A shot slot allocated again for set 0 or 1.
void velk_coop_snare_forget(uint32_t address, uint32_t set);
int velk_coop_snare_busy(void);
// 1 when it handled the solid contact at routine.
int velk_coop_snare_contact(CPUState* cpu, uint32_t routine);
uint32_t velk_coop_snare_digest(uint32_t hash);
