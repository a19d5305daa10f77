// The partner's floor surfaces, run from its tick, and the scene filters' portal deferral.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"

void velk_coop_lifecycle_surface(CPUState* cpu);
// 1 while the scene logic runs the portal solid at address for the partner.
int velk_coop_lifecycle_defer_portal_solid(uint32_t address);
