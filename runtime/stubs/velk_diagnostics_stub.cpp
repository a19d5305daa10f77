// Stand-in for the diagnostics plugin until it is built: reset does nothing, input passes
// unchanged, always ready. Its owner deletes this file.
#include "game/features/velk_diagnostics.h"

void velk_diagnostics_reset(void) {}
int velk_diagnostics_resolve_input(int, uint16_t*) { return 0; }
int velk_diagnostics_snapshot_ready(void) { return 1; }
