// Stand-in for the partner's floor surfaces and scene filters until they are built: nothing
// done, no portal deferred. Its owner deletes this file.
#include "game/coop/coop_floors.h"

void velk_coop_lifecycle_surface(CPUState*) {}
int velk_coop_lifecycle_defer_portal_solid(uint32_t) { return 0; }
