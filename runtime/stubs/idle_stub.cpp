// Stand-in for idle skip until it is built: nothing is skipped.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"

void psx_idle_skip_resync_after_restore(void) {}
