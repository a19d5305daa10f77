// The local-view filter after the frame is drawn: one view per machine under netplay or a
// side-by-side pair locally.
#pragma once

#include "game/coop/coop_core.h"

int velk_coop_present_local_view(CPUState* cpu, uint32_t address);
