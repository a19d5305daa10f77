// Stand-in for the both-story bosses until they are built. Its owner deletes this file.
#include "game/coop/coop_bosses.h"

void velk_coop_bosses_activate(void) {}
int velk_coop_bosses_snapshot(VelkSnapshotWalk*) { return 1; }
int velk_coop_bosses_ready(void) { return 1; }
uint32_t velk_coop_bosses_digest(uint32_t hash) { return hash; }
void velk_coop_bosses_new_stage(void) {}
void velk_coop_bosses_stage_initialization(void) {}
