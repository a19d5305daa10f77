// Stand-in for the camera filters until they are built: the game's camera runs. Its owner
// deletes this file.
#include "game/coop/coop_camera.h"

int velk_coop_camera_update(CPUState*, uint32_t) { return 0; }
int velk_coop_camera_target(CPUState*, uint32_t) { return 0; }
