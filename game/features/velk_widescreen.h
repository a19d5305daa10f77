// The widescreen plugin "velk.widescreen": it tells the widescreen engine where the game keeps
// its background layers, camera and view bounds, chooses the display aspect, and hooks the
// game so that what lies in the side margins is drawn and behaves as on screen. The co-op
// layer calls its snapshot readiness, its part at the end of the co-op snapshot record and its
// object state around a per-player view.
#pragma once

#include <cstdint>

struct VelkSnapshotWalk;

extern "C" int velk_register_widescreen_plugin(void);

int velk_widescreen_snapshot_ready(void);
// 0 on failure.
int velk_widescreen_snapshot(VelkSnapshotWalk* walk);
void velk_widescreen_view_save(void);
void velk_widescreen_view_restore(void);
