// Snare contacts for the other hero: the first hero's snare (a player shot) resolved also for
// the second hero's body through a player-sized mirror in mod memory. Activation (1 on
// success), reset, snapshot part, readiness, digest, and what combat routing asks of them.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"
#include "game/coop/coop_walk.h"

inline constexpr uint32_t VELK_SNARE_SETS = 2;
inline constexpr uint32_t VELK_SNARE_MIRROR_BYTES = 228;

// Set 0 is used while the first player is in the record, set 1 while the partner is; each
// entry is the contact flags (shot +114) and the shot's +118, one entry per shot slot.
struct VelkCoopSnare {
    uint32_t busy;
    uint32_t mirror;
    uint8_t contacts[VELK_SNARE_SETS][16][2];
};
extern VelkCoopSnare g_velk_coop_snare;

// Registers the opened snare's update filter under "velk.coop".
extern "C" int velk_register_coop_snare(void);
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
