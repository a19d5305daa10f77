// Stand-in for combat routing and actor ownership until they are built: nothing to reset,
// hand back or dismount, an empty snapshot part, the digest unchanged. Its owner deletes this
// file.
#include "game/coop/coop_combat.h"

void velk_coop_combat_reset(void) {}
void velk_coop_combat_project_end(uint32_t) {}
void velk_coop_combat_clear_current_effects(void) {}
int velk_coop_combat_snapshot(VelkSnapshotWalk*) { return 1; }
int velk_coop_combat_ready(void) { return 1; }
uint32_t velk_coop_combat_digest(uint32_t hash) { return hash; }
void velk_coop_armor_dismount(CPUState*, int) {}
