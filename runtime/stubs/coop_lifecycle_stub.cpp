// Stand-in for the partner lifecycle until it is built: nothing carried, nothing hidden, the
// partner's update always runs, an empty snapshot part, the digest unchanged. Its owner
// deletes this file.
#include "game/coop/coop_lifecycle.h"

void velk_coop_lifecycle_activate(void) {}
void velk_coop_lifecycle_reset(void) {}
void velk_coop_lifecycle_follow_progress(VelkCoopBody*, uint32_t) {}
void velk_coop_lifecycle_project(void) {}
void velk_coop_lifecycle_restore(void) {}
void velk_coop_lifecycle_tick(CPUState*) {}
int velk_coop_lifecycle_can_tick(void) { return 1; }
void velk_coop_lifecycle_surface(CPUState*) {}
int velk_coop_lifecycle_hidden(int) { return 0; }
int velk_coop_lifecycle_snapshot(VelkSnapshotWalk*) { return 1; }
int velk_coop_lifecycle_ready(void) { return 1; }
uint32_t velk_coop_lifecycle_digest(uint32_t hash) { return hash; }
