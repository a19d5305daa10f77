// Split cameras: activation (1 on success), the reset at a player reset, the partner's camera
// record and its scroll results, snapshot part, readiness and digest step.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"
#include "game/coop/coop_views.h"
#include "game/coop/coop_walk.h"

inline constexpr uint32_t VELK_CAMERA_RECORD_BYTES = 252;

int velk_coop_split_activate(void);
void velk_coop_split_reset(void);
// 1 with the seat's 252-byte camera record copied into out.
int velk_coop_split_camera_copy(int seat, uint8_t* out);
// The seat's three layer scroll bytes after its update.
void velk_coop_split_camera_scroll(int seat, const uint8_t* bytes);
// The scene camera around an actor the seat owns: 1 with the game camera record saved into
// saved (VELK_CAMERA_RECORD_BYTES) and the seat's record in its place; end stores it back.
int velk_coop_split_scene_camera_begin(int seat, uint8_t* saved);
void velk_coop_split_scene_camera_end(int seat, const uint8_t* saved, int commit);
// A paired door's four camera limits (maximum x, minimum x, maximum y, minimum y) into both
// limit sets of the seats in the mask (bit 0 seat 0, bit 1 seat 1).
void velk_coop_split_door_camera_bounds(uint32_t seats, const int16_t* bounds);
// A scene command hands the game camera to the seat's camera for good.
void velk_coop_split_commit_scene_camera(int seat);
// The world flip mirrors both seats' cameras; the seat a local view shows (2 or more: seat 0).
void velk_coop_split_flip_cameras(void);
int velk_coop_split_view_seat(int seat);
// The block's guest address (0 before activation); the owner entry of enemy pool record index
// (0 none, 1 seat 0, 2 seat 1).
uint32_t velk_coop_split_block(void);
uint32_t velk_coop_split_enemy_owner(uint32_t index);
// The guest address of the seat's camera record in the block (0 without a block).
uint32_t velk_coop_split_seat_record(int seat);
// Camera releases after a boss drops in and after the updates of two bosses.
void velk_coop_split_vortane_drop_release(uint32_t actor);
void velk_coop_split_pyrewing_camera_release(uint32_t actor);
void velk_coop_split_vortane_victory_release(uint32_t actor);
int velk_coop_split_snapshot(VelkSnapshotWalk* walk);
int velk_coop_split_ready(void);
uint32_t velk_coop_split_digest(uint32_t hash);
// Around the camera update of seat: before it (the seat's record in the game's) and after it.
void velk_coop_split_camera_prepare(int seat);
void velk_coop_split_camera(CPUState* cpu, int seat);
// The paired door's minimum x for both seats' cameras.
void velk_coop_split_commit_door_minimum(int16_t x);

// For the per-stage background and placement hooks: the split gate, the seat records' first
// copy from the game camera, and the projected seat (0 none, seat + 1).
int velk_coop_split_gate(void);
void velk_coop_split_initialize(void);
uint32_t velk_coop_split_projected_seat(void);
// Both players' integer positions and aliveness.
void velk_coop_split_actors(VelkSplitActors* out);
// The spatial stage actor runs its object with the partner in the records (the gate lets it).
void velk_coop_split_set_spatial_call(uint32_t on);
