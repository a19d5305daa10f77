// Per-stage camera fixes: the hooks that make a stage object act for the player whose view it
// is in (camera locks per seat, shakes for the seat that sees them, projectiles from the right
// view, view tests over both views), registered in one table by `velk_register_coop_split`,
// and what their files share.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"
#include "game/coop/coop_views.h"

// Registers the split hook table under "velk.coop" (1 when every row was taken).
extern "C" int velk_register_coop_split(void);

// Host statics of the fixes (not in snapshots): one re-entrancy flag per hook that runs guest
// code, the explosion and fireball flags and the shakes published while they run (bit c seat 0
// channel c, bit 2 + c seat 1).
struct VelkSplitFixFlags {
    uint32_t chaser, intro_boss, volcano, fireball, shake, explosions, rimeth, brindle, destructible, lift, spatial,
        bounds;
    uint32_t published;
};
extern VelkSplitFixFlags g_velk_split_fixes;
// Cleared with the split block; 1 when no flag or published shake is set.
void velk_coop_split_fixes_reset(void);
int velk_coop_split_fixes_idle(void);

// Camera fixes: filters answer 1 with v0 set when they handled the call.
int velk_coop_chaser_camera(CPUState* cpu, uint32_t address);
void velk_coop_intro_projectile_origin(CPUState* cpu, uint32_t address);
int velk_coop_volcano_controller(CPUState* cpu, uint32_t address);
int velk_coop_volcano_fireball(CPUState* cpu, uint32_t address);
int velk_coop_intro_boss_camera(CPUState* cpu, uint32_t address);
void velk_coop_cannon_laser_origin(CPUState* cpu, uint32_t address);
int velk_coop_intro_shake(CPUState* cpu, uint32_t address);
int velk_coop_intro_explosions(CPUState* cpu, uint32_t address);
int velk_coop_rimeth_stage_camera(CPUState* cpu, uint32_t address);
void velk_coop_rimeth_shaft_camera_expand(CPUState* cpu, uint32_t address);
int velk_coop_rimeth_ice_range(CPUState* cpu, uint32_t address);
int velk_coop_draw_armor(CPUState* cpu, uint32_t address);
int velk_coop_brindle_stage_camera(CPUState* cpu, uint32_t address);
int velk_coop_destructible_camera_unlock(CPUState* cpu, uint32_t address);
int velk_coop_brindle_lift_camera(CPUState* cpu, uint32_t address);
int velk_coop_spatial_stage_actor(CPUState* cpu, uint32_t address);
void velk_coop_brindle_midboss_camera_unlock(CPUState* cpu, uint32_t address);
void velk_coop_kestrin_midboss_camera_unlock(CPUState* cpu, uint32_t address);
int velk_coop_actor_bounds(CPUState* cpu, uint32_t address);

// Camera areas: u16 maximum x, minimum x, maximum y, minimum y, then up to 32 setting ids.
// 1 when the seat is alive and its position lies inside the area (inclusive).
int velk_coop_in_camera_area(uint32_t area, int seat);
// The area's settings written into a camera record (the scroll byte +71 set to 2 first).
void velk_coop_apply_camera_area(uint32_t area, uint32_t camera);

namespace velk_split {

inline constexpr uint32_t k_camera = 0x801419B0u;
inline constexpr uint32_t k_camera_bytes = 252;
inline constexpr uint32_t k_floors = 0x80142F98u, k_floor_bytes = 48, k_floor_count = 32;
inline constexpr uint32_t k_doors = 0x80165A30u, k_door_bytes = 140, k_door_count = 32;
inline constexpr uint32_t k_enemies = 0x8013BED0u, k_enemy_bytes = 156, k_enemy_count = 48;
inline constexpr uint32_t k_actors = 0x8013F328u, k_actor_bytes = 156, k_actor_count = 32;
inline constexpr uint32_t k_scene_hold = 0x801721D0u, k_ride_hold = 0x801721DCu;

uint32_t rb(uint32_t a);
int16_t rh(uint32_t a);
uint32_t rw(uint32_t a);
void wb(uint32_t a, uint32_t v);
void wh(uint32_t a, int32_t v);
bool at(uint32_t stage, uint32_t section);
bool stage_is(uint32_t stage);
bool in_view();
// The record index of a in a table (-1 when a is not the start of one of its records).
int record_of(uint32_t a, uint32_t base, uint32_t bytes, uint32_t count);
// a starts an active record of the table, of kind (below 0: any kind).
bool active_in(uint32_t a, uint32_t base, uint32_t bytes, uint32_t count, int kind);
// Both players' positions and aliveness, and the nearest seat to (x, y).
VelkSplitActors actors();
int nearest(int16_t x, int16_t y);
// The seat's camera record in the split block, and the guest copy of a whole record.
uint32_t seat_camera(int seat);
void copy_camera(uint32_t dst, uint32_t src);
// Split views, co-op ready, stage play, no local view.
bool split_play();
// Co-op ready, partner not projected, stage play, no local view.
bool solo_play();
// The hooked routine with flag set during the call.
uint32_t run_flagged(CPUState* cpu, uint32_t& flag, uint32_t address, uint32_t a0, uint32_t a1);

// A saved game camera record, put back by restore.
struct SavedCamera {
    uint8_t bytes[k_camera_bytes];
    void save();
    void restore() const;
};

// Shake channel c (0 or 1) of a camera record: its flag bit in +52 and five command bytes.
uint32_t shake_flag(uint32_t c);
void copy_shake_command(uint32_t dst, uint32_t src, uint32_t c);
// The published shakes of the projected seat, copied from its record into the game camera.
void apply_published_shakes();

} // namespace velk_split
