// The camera update filter and the unified camera's target filters.
#pragma once

#include "game/coop/coop_core.h"

int velk_coop_camera_update(CPUState* cpu, uint32_t address);
int velk_coop_camera_target(CPUState* cpu, uint32_t address);
