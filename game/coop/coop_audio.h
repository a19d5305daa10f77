// Private partner audio: activation (1 on success), a hero's sound banks prepared from its
// character archive (and, with load, bound and their headers copied), snapshot part,
// readiness (which also binds its sample banks).
#pragma once

#include <cstdint>

#include "game/coop/coop_walk.h"

int velk_coop_audio_activate(void);
int velk_coop_audio_prepare(uint32_t hero, const uint8_t* archive, uint32_t size, int load);
int velk_coop_audio_load(uint32_t hero, const uint8_t* archive, uint32_t size);
int velk_coop_audio_snapshot(VelkSnapshotWalk* walk);
int velk_coop_audio_ready(void);
