// Stand-in for the local split view presentation until it is built: the game presents its
// one picture. Its owner deletes this file.
#include "game/coop/coop_present.h"

int velk_coop_present_local_view(CPUState*, uint32_t) { return 0; }
