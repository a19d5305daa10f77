// Stand-in for the per-stage camera fixes until they are built: no actor is ever outside the
// split views. Its owner deletes this file.
#include "game/coop/coop_stage_camera.h"

int velk_coop_split_sprite_outside(uint32_t) { return 0; }
