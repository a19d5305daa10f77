// Stand-in for the snare contacts until they are built. Its owner deletes this file.
#include "game/coop/coop_snare.h"

int velk_coop_snare_activate(void) { return 1; }
int velk_coop_snare_snapshot(VelkSnapshotWalk*) { return 1; }
int velk_coop_snare_ready(void) { return 1; }
