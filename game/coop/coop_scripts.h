// Stage scripts for two players: the script runner and dialogue run for the partner when it is
// the one playing, the scene commands that track who owns the running script and send the
// other player after it, the paired victory pose and the camera branches of a paired door
// (coop_scripts.cpp).
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"

// Runs a guest routine for the partner with the first player's campaign view (the partner's
// pad as the game's pad); its result.
uint32_t velk_coop_call_story_as_second(CPUState* cpu, uint32_t routine, uint32_t a0, uint32_t a1);
// Asks for the other seat to be warped to owner while a script runs.
void velk_coop_request_script_departure(int owner);

// Filters (1: handled, v0 set) on the script runner, the script command begin and end, the
// dialogue step and initialisation and the partner's victory pose.
int velk_coop_stage_scripts(CPUState* cpu, uint32_t address);
int velk_coop_script_command(CPUState* cpu, uint32_t address);
int velk_coop_script_text(CPUState* cpu, uint32_t address);
int velk_coop_shared_text_init(CPUState* cpu, uint32_t address);
int velk_coop_partner_victory_pose(CPUState* cpu, uint32_t address);
// Instruction hooks on the camera branches of the two paired-door scenes.
void velk_coop_paired_intro_camera(CPUState* cpu, uint32_t address);
void velk_coop_paired_marren_camera(CPUState* cpu, uint32_t address);
