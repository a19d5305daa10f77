// The partner's lifecycle step (departure, rejoin, warps and arrivals) run from its tick.
#pragma once

#include "game/coop/coop_core.h"

void velk_coop_lifecycle_tick(CPUState* cpu);
// 1 when the partner's own update runs this frame.
int velk_coop_lifecycle_can_tick(void);
