// Stand-in for PGXP value shadows until it is built: there are no shadows to drop.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"

void pgxp_invalidate_word(u32 addr) {}
