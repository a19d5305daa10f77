// Stand-in for the snare contacts until they are built: never busy, no contact handled, the
// digest unchanged. Its owner deletes this file.
#include "game/coop/coop_snare.h"

int velk_coop_snare_activate(void) { return 1; }
int velk_coop_snare_snapshot(VelkSnapshotWalk*) { return 1; }
int velk_coop_snare_ready(void) { return 1; }
void velk_coop_snare_reset(void) {}
void velk_coop_snare_forget(uint32_t, uint32_t) {}
int velk_coop_snare_busy(void) { return 0; }
int velk_coop_snare_contact(CPUState*, uint32_t) { return 0; }
uint32_t velk_coop_snare_digest(uint32_t hash) { return hash; }
