// Boss balance: scaled boss damage, per-player (or shortened shared) cooldowns, the hit gate
// and the partner's hit on a boss shielded only by the first player's hit.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"
#include "game/coop/coop_walk.h"

// Registers the balance hooks under "velk.coop" (from a static initialiser).
extern "C" int velk_register_coop_balance(void);

// At co-op activation: reads "boss_scaling" and "boss_cooldowns", clears the rest.
void velk_coop_balance_activate(void);
// Clears everything but the two options.
void velk_coop_balance_reset(void);
// A slot allocated again: its rows cleared (nothing outside the enemy pool).
void velk_coop_balance_forget(uint32_t address);
// Around one actor update.
void velk_coop_balance_begin(uint32_t actor);
void velk_coop_balance_end(void);
// 1 unless the seat's own cooldown on the boss runs.
int velk_coop_balance_hit_allowed(uint32_t boss, uint32_t seat);
// The hit gate, releasing a new saber move's last-hit byte.
int velk_coop_balance_contact_allowed(uint32_t boss, uint32_t attack, uint32_t seat);
// The boss hit test run with the boss's real vulnerability table (filter result).
int velk_coop_balance_project_contact(CPUState* cpu, uint32_t address);
int velk_coop_balance_flash_ticks(uint32_t boss);
int velk_coop_balance_snapshot(VelkSnapshotWalk* walk);
int velk_coop_balance_ready(void);
uint32_t velk_coop_balance_digest(uint32_t hash);
