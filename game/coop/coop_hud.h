// The co-op HUD, the player-owned effects' drawing and the retained texture upload filters.
#pragma once

#include "game/coop/coop_core.h"

int velk_coop_hud(CPUState* cpu, uint32_t address);
int velk_coop_render_owned_effect(CPUState* cpu, uint32_t address);
int velk_coop_retained_upload(CPUState* cpu, uint32_t address);
