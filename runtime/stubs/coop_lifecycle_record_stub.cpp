// Stand-in for the lifecycle's snapshot section until it is built: an empty part, always
// ready, the digest unchanged. Its owner deletes this file.
#include "game/coop/coop_lifecycle_record.h"

int velk_coop_lifecycle_snapshot(VelkSnapshotWalk*) { return 1; }
int velk_coop_lifecycle_ready(void) { return 1; }
uint32_t velk_coop_lifecycle_digest(uint32_t hash) { return hash; }
