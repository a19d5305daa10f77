// Per-stage fixes so the stage gimmicks react to the partner too, the floor limit of a paired
// door's camera and the view margins under netplay (coop_stage_fixes.cpp): the filters and
// instruction hooks of the lifecycle table.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"

// Margins out = {left, right, shift, rest_a, rest_b} of a view margin wide around camera_x
// within [low, high]; the shift.
int32_t velk_coop_ws_view_anchor(int32_t* out, int32_t margin, int32_t camera_x, int32_t low, int32_t high);

int velk_coop_volcano_platform_start(CPUState* cpu, uint32_t address);
void velk_coop_rimeth_ice_activation(CPUState* cpu, uint32_t address);
void velk_coop_rimeth_path_activation(CPUState* cpu, uint32_t address);
int velk_coop_rimeth_path_contact(CPUState* cpu, uint32_t address);
void velk_coop_galesk_survivor_exit(CPUState* cpu, uint32_t address);
void velk_coop_completed_survivor_exit(CPUState* cpu, uint32_t address);
void velk_coop_intro_platform_activation(CPUState* cpu, uint32_t address);
void velk_coop_intro_survivor_crusher(CPUState* cpu, uint32_t address);
int velk_coop_fan_latch(CPUState* cpu, uint32_t address);
int velk_coop_shared_ride_ready(CPUState* cpu, uint32_t address);
int velk_coop_plumet_assessment(CPUState* cpu, uint32_t address);
int velk_coop_plumet_flip_query(CPUState* cpu, uint32_t address);
int velk_coop_plumet_flip_world(CPUState* cpu, uint32_t address);
void velk_coop_authored_floor_limit(CPUState* cpu, uint32_t address);
