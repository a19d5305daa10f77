// The per-stage background and placement hooks of the split hook table: the game's background
// actor routines, its placement reset (entry), scan and allocation (filters) and its store
// marking a placement spawned (instruction hook).
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"

int velk_coop_moving_background(CPUState* cpu, uint32_t address);
int velk_coop_train_foreground(CPUState* cpu, uint32_t address);
int velk_coop_jungle_background(CPUState* cpu, uint32_t address);
int velk_coop_rimeth_snow_background(CPUState* cpu, uint32_t address);
int velk_coop_fortress_background(CPUState* cpu, uint32_t address);
void velk_coop_reset_placements(CPUState* cpu, uint32_t address);
int velk_coop_scan_players(CPUState* cpu, uint32_t address);
int velk_coop_placement_allocate(CPUState* cpu, uint32_t address);
void velk_coop_placement_spawned(CPUState* cpu, uint32_t address);

// The panorama wrap of one camera layer (guest address of its 84 bytes).
void velk_coop_train_panorama_wrap(uint32_t layer);
// The placement table of the stage and section (0 when it is not a usable table).
uint32_t velk_coop_placement_table(uint32_t stage, uint32_t section);

// Registers the background and placement hooks under "velk.coop" in the split table's order
// (until the split table registers them itself).
int velk_register_coop_split_backgrounds(void);

// 1 while no hook here is inside game code and no scratch value is held; clear drops them all
// (the split block's reset and activation). The placement hooks' part of both.
int velk_coop_stage_backgrounds_idle(void);
void velk_coop_stage_backgrounds_clear(void);
int velk_coop_placement_idle(void);
void velk_coop_placement_clear(void);
