// Stand-in for the per-stage background and placement hooks until they are built: every hook
// leaves the call to the game. Their owner deletes this file.
#include "game/coop/coop_split_backgrounds.h"

int velk_coop_moving_background(CPUState*, uint32_t) { return 0; }
int velk_coop_train_foreground(CPUState*, uint32_t) { return 0; }
int velk_coop_jungle_background(CPUState*, uint32_t) { return 0; }
int velk_coop_rimeth_snow_background(CPUState*, uint32_t) { return 0; }
int velk_coop_fortress_background(CPUState*, uint32_t) { return 0; }
void velk_coop_reset_placements(CPUState*, uint32_t) { }
int velk_coop_scan_players(CPUState*, uint32_t) { return 0; }
int velk_coop_placement_allocate(CPUState*, uint32_t) { return 0; }
void velk_coop_placement_spawned(CPUState*, uint32_t) { }
