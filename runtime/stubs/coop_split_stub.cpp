// Stand-in for the split cameras until they are built: no camera record of the partner, so
// the partner tick swaps nothing, a split camera update adds nothing, no door minimum is kept
// and no scene camera ever begins. Its owner deletes this file.
#include "game/coop/coop_split.h"

int velk_coop_split_activate(void) { return 1; }
void velk_coop_split_reset(void) {}
int velk_coop_split_camera_copy(int, uint8_t*) { return 0; }
void velk_coop_split_camera_scroll(int, const uint8_t*) {}
int velk_coop_split_snapshot(VelkSnapshotWalk*) { return 1; }
int velk_coop_split_ready(void) { return 1; }
uint32_t velk_coop_split_digest(uint32_t hash) { return hash; }
void velk_coop_split_camera_prepare(int) {}
void velk_coop_split_camera(CPUState*, int) {}
void velk_coop_split_commit_door_minimum(int16_t) {}
int velk_coop_split_scene_camera_begin(int, uint8_t*) { return 0; }
void velk_coop_split_scene_camera_end(int, const uint8_t*, int) {}
void velk_coop_split_pyrewing_camera_release(uint32_t) {}
void velk_coop_split_vortane_victory_release(uint32_t) {}
