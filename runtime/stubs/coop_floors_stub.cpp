// Stand-in for the partner's floor surfaces until they are built: nothing done. Its owner
// deletes this file.
#include "game/coop/coop_floors.h"

void velk_coop_lifecycle_surface(CPUState*) {}
