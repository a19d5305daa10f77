// Scene actors, pickups, rewards and capsules for two players (coop_scenes.cpp,
// coop_pickups.cpp): the filters of the lifecycle table and what other modules call of them.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"

struct VelkCoopScene;

// The actor's scene record; with create, the first free one taken (owner 0); else null.
VelkCoopScene* velk_coop_scene_record(uint32_t actor, int create);
// The scene-actor handler for the canonical call (1: handled, v0 set).
int velk_coop_scene_actor_canonical(CPUState* cpu, uint32_t routine);
// Filters on the scene routines, the train mid-boss, and the calls of the moving-background and
// lift fixes.
int velk_coop_scene_actor(CPUState* cpu, uint32_t address);
int velk_coop_train_midboss(CPUState* cpu, uint32_t address);
int velk_coop_lifecycle_train(CPUState* cpu, uint32_t address);
int velk_coop_lifecycle_lift_start(CPUState* cpu, uint32_t address);
// Filters on the pickup routines, the stage reward and the first hero's capsules.
int velk_coop_pickup_init(CPUState* cpu, uint32_t address);
int velk_coop_pickup_collect(CPUState* cpu, uint32_t address);
int velk_coop_pickup_update(CPUState* cpu, uint32_t address);
int velk_coop_reward(CPUState* cpu, uint32_t address);
int velk_coop_corrick_capsule(CPUState* cpu, uint32_t address);
