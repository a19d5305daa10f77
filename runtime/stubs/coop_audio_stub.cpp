// Stand-in for private partner audio until it is built: every hero's banks count as prepared
// and loaded. Its owner deletes this file.
#include "game/coop/coop_audio.h"

int velk_coop_audio_activate(void) { return 1; }
int velk_coop_audio_prepare(uint32_t, const uint8_t*, uint32_t, int) { return 1; }
int velk_coop_audio_load(uint32_t, const uint8_t*, uint32_t) { return 1; }
int velk_coop_audio_snapshot(VelkSnapshotWalk*) { return 1; }
int velk_coop_audio_ready(void) { return 1; }
