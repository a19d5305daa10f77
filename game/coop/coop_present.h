// The local-view filter after the frame is drawn: one view per machine under netplay or a
// side-by-side pair locally, and the per-view adjustments made before a seat's world is drawn.
#pragma once

#include "game/coop/coop_core.h"

int velk_coop_present_local_view(CPUState* cpu, uint32_t address);
// Inside a local view: a distant explosion's red flash taken off this view (camera: the seat's
// 252-byte camera record); the intro boss's sprites placed by their owners' cameras.
void velk_coop_split_local_explosion_palette(CPUState* cpu, const uint8_t* camera);
void velk_coop_split_project_intro_boss(void);
