// The partner's lifecycle step (departure, rejoin, warps and arrivals) run from its tick, the
// placement every return uses, and the warp and script queries other co-op modules ask.
#pragma once

#include "game/coop/coop_core.h"

void velk_coop_lifecycle_tick(CPUState* cpu);
// Steps of the tick (coop_handover.cpp): the presence and health trace lines, the paired
// door's watchdog and the hand-over of a script whose owner is out.
void velk_coop_lifecycle_traces(void);
void velk_coop_lifecycle_door_watchdog(CPUState* cpu);
void velk_coop_lifecycle_script_handover(CPUState* cpu);
// 1 when the partner's own update runs this frame.
int velk_coop_lifecycle_can_tick(void);
// 1 while a warp moves a seat, or a stage script runs.
int velk_coop_lifecycle_warp_in_progress(void);
int velk_coop_lifecycle_script_running(void);
// Phase 2 and seat is the moved seat; `initial_arrival`; the script's owner or -1.
int velk_coop_lifecycle_arriving(int seat);
int velk_coop_lifecycle_initial_arrival(void);
int velk_coop_lifecycle_script_owner(void);
// The first hero's special stance in the record or the other seat's body.
int velk_coop_lifecycle_sunder_active(void);
// A player entered a new room: the other seat follows by a warp.
void velk_coop_lifecycle_room_entry(int seat);
// Starts the seat's arrival animation (phase 2) or its outgoing one (phase 3).
void velk_coop_start_arrival(CPUState* cpu, int seat);
void velk_coop_start_outgoing(CPUState* cpu, int seat);
// Advances a warp one frame (its start included).
void velk_coop_warp_tick(CPUState* cpu);
// Places a seat at (x, y) with its active and visible bytes and its vehicle's; ground is the
// ground record whose height the seat keeps, or 0.
void velk_coop_position_return(CPUState* cpu, int seat, int32_t x, int32_t y, uint8_t active, uint8_t visible,
                               uint8_t vehicle_active, uint8_t vehicle_visible, uint32_t ground);
