// Private partner audio: activation (1 on success), snapshot part, readiness (which also
// binds its sample banks).
#pragma once

#include "game/coop/coop_walk.h"

int velk_coop_audio_activate(void);
int velk_coop_audio_snapshot(VelkSnapshotWalk* walk);
int velk_coop_audio_ready(void);
