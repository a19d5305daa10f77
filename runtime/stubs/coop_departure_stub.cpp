// Stand-in for the partner's departure, rejoin and warps until they are built: no step, the
// partner's update always runs, no warp or script is ever running and no arrival starts. Its
// owner deletes this file.
#include "game/coop/coop_departure.h"

void velk_coop_lifecycle_tick(CPUState*) {}
int velk_coop_lifecycle_can_tick(void) { return 1; }
int velk_coop_lifecycle_warp_in_progress(void) { return 0; }
int velk_coop_lifecycle_script_running(void) { return 0; }
void velk_coop_start_arrival(CPUState*, int) {}
