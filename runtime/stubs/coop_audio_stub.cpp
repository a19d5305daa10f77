// Stand-in for private partner audio until it is built. Its owner deletes this file.
#include "game/coop/coop_audio.h"

int velk_coop_audio_activate(void) { return 1; }
int velk_coop_audio_snapshot(VelkSnapshotWalk*) { return 1; }
int velk_coop_audio_ready(void) { return 1; }
