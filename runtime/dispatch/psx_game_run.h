// The dispatcher's single look-up of a game row: find the row whose translation may run
// and run it, with no second search between the verdict and the call. The changed-RAM
// dispatcher and the interpreter's hand-off enter game translations through these; the
// game table accessors (psx_game_tables.h) own the tables and the kept verdicts.
#pragma once

#include "runtime/dispatch/psx_dispatch_tables.h"

// The row of a when its translation may run now (psx_game_text_native_ok's verdict), else null.
const PsxGameDispatchRow* psx_game_native_row(u32 a);
// Runs row, found for a by psx_game_native_row, as psx_dispatch_game_compiled would: the
// interrupt check at the entry, pc set to the row's resume point, the native entry counted.
void psx_game_run_row(CPUState* cpu, u32 a, const PsxGameDispatchRow* row);
