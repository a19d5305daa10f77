// The co-op HUD, the player-owned effects' drawing and the retained texture upload filters.
#pragma once

#include "game/coop/coop_core.h"

int velk_coop_hud(CPUState* cpu, uint32_t address);
int velk_coop_render_owned_effect(CPUState* cpu, uint32_t address);
int velk_coop_retained_upload(CPUState* cpu, uint32_t address);
// The partner's copy of an assessment actor (96 bytes into out): 1 when it has one.
int velk_coop_assessment_copy(uint32_t actor, uint8_t* out96);
// What the HUD and the owned effects draw under: stage play (or a paused world with its menu
// still opening) with the partner not in the records, enrolled and no failure.
int velk_coop_hud_gate(void);
// Inside a local view of split views (the HUD and the effects show one seat there).
int velk_coop_hud_local_view(void);
