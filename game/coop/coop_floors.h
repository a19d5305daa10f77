// The partner's floor surfaces, run from its tick.
#pragma once

#include "game/coop/coop_core.h"

void velk_coop_lifecycle_surface(CPUState* cpu);
