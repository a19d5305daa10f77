// Stand-in for the widescreen plugin until it is built: always ready, no fields in the co-op
// record, no view anchors. Its owner deletes this file.
#include "game/features/velk_widescreen.h"

int velk_widescreen_snapshot_ready(void) { return 1; }
int velk_widescreen_snapshot(VelkSnapshotWalk*) { return 1; }
void velk_widescreen_view_save(void) {}
void velk_widescreen_view_restore(void) {}
