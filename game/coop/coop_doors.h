// Doors for two players: the paired ("both") door that walks both players through together,
// the door queries that make a door wait, the forced dismount before a door, and the controls
// and terrain of a seat a warp or a script holds (coop_doors.cpp, coop_controls.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/coop/coop_core.h"

// The paired door's record as it lies in the lifecycle state's 28 bytes.
struct VelkCoopBothDoor {
    uint32_t door;   // the door actor's guest address
    uint32_t serial; // the script serial at the opening
    int16_t saved_min_x, door_min_x, edge_x;
    uint8_t phase, owner, stage, section;
    int16_t limits[4]; // the camera's maximum x, minimum x, maximum y, minimum y
    uint16_t trailing;
};
static_assert(sizeof(VelkCoopBothDoor) == 28 && offsetof(VelkCoopBothDoor, phase) == 14 &&
              offsetof(VelkCoopBothDoor, limits) == 18);
VelkCoopBothDoor velk_coop_both_door(void);
void velk_coop_set_both_door(const VelkCoopBothDoor& pair);

inline constexpr uint32_t VELK_DOOR_ACTORS = 0x80165A30u;
inline constexpr uint32_t VELK_DOOR_ACTOR_BYTES = 140;
inline constexpr uint32_t VELK_DOOR_ACTOR_COUNT = 32;
// 1 when address starts an entry of the door actor table.
int velk_coop_door_actor_entry(uint32_t address);

// Filters on the game's door query, refight portal query, door walk-through step and the
// boss entrances (1: handled, v0 set).
int velk_coop_waiting_door_query(CPUState* cpu, uint32_t address);
int velk_coop_refight_portal_query(CPUState* cpu, uint32_t address);
int velk_coop_both_door_traversal(CPUState* cpu, uint32_t address);
int velk_coop_paired_boss_admission(CPUState* cpu, uint32_t address);
// Releases both players from the door; ends a pending pair; writes a seat's +0xC4.
void velk_coop_both_door_release(CPUState* cpu);
void velk_coop_both_door_abort(CPUState* cpu);
void velk_coop_both_door_gate(int seat, uint8_t value);
// Takes the seat off its mech when it stands mounted at the door.
void velk_coop_dismount_at_door(CPUState* cpu, int seat, uint32_t door);
// The pair of this stage and section runs for the current script (phase 1..3).
int velk_coop_lifecycle_paired_door(void);
// Raises the pair's maximum-y camera limit to value when it runs and value is greater.
void velk_coop_lifecycle_expand_door_floor(int16_t value);

// Filters on the player's control routine and the terrain routine.
int velk_coop_nonowner_controls(CPUState* cpu, uint32_t address);
int velk_coop_hidden_terrain(CPUState* cpu, uint32_t address);

// Registers the lifecycle's hooks under "velk.coop" in the table's order (1 when every
// registration was taken).
extern "C" int velk_register_coop_lifecycle(void);
