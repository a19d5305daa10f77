// Combat routing and actor ownership: what the co-op core and the other co-op modules call of
// them.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"
#include "game/coop/coop_walk.h"

// A function filter: nonzero when it handled the call (v0 set).
typedef int (*VelkCombatHandler)(CPUState* cpu, uint32_t address);

// Registers every combat, actor-update and allocation hook under "velk.coop" (from a static
// initialiser; 1 when every registration was taken).
extern "C" int velk_register_coop_combat(void);

void velk_coop_combat_reset(void);
// Leaving the partner seat: the partner's vehicle copy at guest address vehicle.
void velk_coop_combat_project_end(uint32_t vehicle);
void velk_coop_combat_clear_current_effects(void);
int velk_coop_combat_snapshot(VelkSnapshotWalk* walk);
int velk_coop_combat_ready(void);
uint32_t velk_coop_combat_digest(uint32_t hash);
// Takes the seat off its ride armour before a warp moves it.
void velk_coop_armor_dismount(CPUState* cpu, int seat);
// Runs handler for the hooked routine at address with the first player in the record, also
// from inside an update the partner owns; nonzero when handled (v0 holds the result).
int velk_coop_combat_canonical_call(CPUState* cpu, uint32_t address, VelkCombatHandler handler);
// A seat's contact byte +114 of a solid actor (the partner's private copy for seat 1).
uint8_t velk_coop_solid_contact_bits(uint32_t actor, int seat);
// 1 while a piece of the partner's or an update for the player in the record runs.
int velk_coop_combat_actor_context(void);
// 1 when the player in the record rides the world's mech.
int velk_coop_armor_mounted(void);
// Who recorded a secondary actor (0 none, 1 seat 0, 2 seat 1); the owner of a vehicle effect
// (0 world, 1 first player's mech, 2 partner); a stored-charge particle's owner (-1 none).
uint8_t velk_coop_secondary_allocation_owner(uint32_t address);
int velk_coop_vehicle_effect_owner(uint32_t address);
int velk_coop_stored_charge_owner(uint32_t address);

// The ownership module's hooks, registered in the combat table's order.
void velk_register_coop_ownership_filters(int* ok);
void velk_register_coop_ownership_updates(int* ok);
