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
