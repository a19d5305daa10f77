// Partner actor rendering: one record of the partner drawn into the world packet arena.
#pragma once

#include "game/coop/coop_core.h"

// Draws the actor record at guest address record for hero with packets from packet_base.
void velk_coop_render_actor(CPUState* cpu, uint32_t record, uint32_t packet_base, uint32_t hero);
