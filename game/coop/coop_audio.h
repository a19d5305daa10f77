// Private partner audio: each hero's two character sound banks held as private sample banks
// of the host sound processor, and six filters on the game's sound driver that play the
// partner's sounds on private voices, leaving the guest's voices to the first player.
// Activation (1 on success), a hero's banks prepared from its character archive (and, with
// load, bound and their headers copied), the snapshot part and its readiness (which also
// binds the sample banks).
#pragma once

#include <cstdint>

#include "game/coop/coop_walk.h"

// Registers the six filters under "velk.coop" (static initialiser; tests call it again).
extern "C" int velk_register_coop_audio(void);
int velk_coop_audio_activate(void);
void velk_coop_audio_reset(void);
int velk_coop_audio_prepare(uint32_t hero, const uint8_t* archive, uint32_t size, int load);
int velk_coop_audio_load(uint32_t hero, const uint8_t* archive, uint32_t size);
int velk_coop_audio_snapshot(VelkSnapshotWalk* walk);
int velk_coop_audio_snapshot_ready(void);
