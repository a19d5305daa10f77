// Both-story bosses: with the option, a pair fights the stage-11 boss of its story and then,
// after the area reloads, the other story's boss in the same place. Activation, the stage
// resets, the snapshot part, readiness and digest step.
#pragma once

#include <cstdint>

#include "game/coop/coop_walk.h"

// The four hooks' state (32-bit each); one set per process.
struct VelkCoopBosses {
    uint32_t both_stories, second_round, defeated, reloading;
};
extern VelkCoopBosses g_velk_coop_bosses;

// Registers the story transition, the 13 story lookups and the two defeat stores under
// "velk.coop" (1 when all 16 were taken).
extern "C" int velk_register_coop_bosses(void);
void velk_coop_bosses_activate(void);
int velk_coop_bosses_snapshot(VelkSnapshotWalk* walk);
int velk_coop_bosses_ready(void);
uint32_t velk_coop_bosses_digest(uint32_t hash);
// A full stage load or a stage selection: clears the encounter unless it is the reload of
// stage 11 section 0 for the second one.
void velk_coop_bosses_new_stage(void);
// The stage initialisation: the reload starts at the boss encounter.
void velk_coop_bosses_stage_initialization(void);
