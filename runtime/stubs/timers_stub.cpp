// Stand-in for the root counters until it is built: registers read as 0, writes ignored.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"

u32 timers_read(u32 addr) { return 0; }
void timers_write(u32 addr, u32 value) {}
void timers_advance(u32 cycles) {}
