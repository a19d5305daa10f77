// The partner's lifecycle step (departure, rejoin, warps and arrivals) run from its tick, and
// the warp and script queries and the arrival start enrolment uses.
#pragma once

#include "game/coop/coop_core.h"

void velk_coop_lifecycle_tick(CPUState* cpu);
// 1 when the partner's own update runs this frame.
int velk_coop_lifecycle_can_tick(void);
// 1 while a warp moves a seat, or a stage script runs.
int velk_coop_lifecycle_warp_in_progress(void);
int velk_coop_lifecycle_script_running(void);
// Starts the seat's arrival animation.
void velk_coop_start_arrival(CPUState* cpu, int seat);
