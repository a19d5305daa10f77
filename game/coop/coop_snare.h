// Snare contacts for the other hero: activation (1 on success), snapshot part, readiness.
#pragma once

#include "game/coop/coop_walk.h"

int velk_coop_snare_activate(void);
int velk_coop_snare_snapshot(VelkSnapshotWalk* walk);
int velk_coop_snare_ready(void);
