// The widescreen plugin's side the co-op layer calls: its snapshot readiness, its part at the
// end of the co-op snapshot record and its view-anchor state around a per-player view.
#pragma once

struct VelkSnapshotWalk;

int velk_widescreen_snapshot_ready(void);
// 0 on failure.
int velk_widescreen_snapshot(VelkSnapshotWalk* walk);
void velk_widescreen_view_save(void);
void velk_widescreen_view_restore(void);
