// Guest-pc-specific filters and the watch on word stores to RAM (called by the bus).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// 1 when the word store of value to RAM offset off must be dropped.
int psx_store_filter_drops(u32 off, u32 value);
// Records a word store to the watched word before it lands.
void psx_store_watch_note(u32 off, u32 value);
