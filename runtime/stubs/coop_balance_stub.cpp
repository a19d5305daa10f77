// Stand-in for boss balance until it is built. Its owner deletes this file.
#include "game/coop/coop_balance.h"

void velk_coop_balance_activate(void) {}
int velk_coop_balance_snapshot(VelkSnapshotWalk*) { return 1; }
int velk_coop_balance_ready(void) { return 1; }
uint32_t velk_coop_balance_digest(uint32_t hash) { return hash; }
