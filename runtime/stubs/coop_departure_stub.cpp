// Stand-in for the partner's departure, rejoin and warps until they are built: no step, the
// partner's update always runs. Its owner deletes this file.
#include "game/coop/coop_departure.h"

void velk_coop_lifecycle_tick(CPUState*) {}
int velk_coop_lifecycle_can_tick(void) { return 1; }
