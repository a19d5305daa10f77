// Both-story bosses: activation, snapshot part, readiness and digest step.
#pragma once

#include <cstdint>

#include "game/coop/coop_walk.h"

void velk_coop_bosses_activate(void);
int velk_coop_bosses_snapshot(VelkSnapshotWalk* walk);
int velk_coop_bosses_ready(void);
uint32_t velk_coop_bosses_digest(uint32_t hash);
// A new stage and a stage's initialisation reset the bosses' shared story.
void velk_coop_bosses_new_stage(void);
void velk_coop_bosses_stage_initialization(void);
