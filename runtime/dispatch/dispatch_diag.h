// The dispatcher's diagnostics as the crash report reads them: the re-entry site summaries
// of the changed-RAM router, the interpreter/compiled boundary probe and the last
// changed-RAM block dispatch record. Not built yet: runtime/stubs/dispatch_diag_stub.cpp
// stands in with no summaries, no probe and an empty block log.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Writes the three re-entry site members (each a key, an object, a comma and a line feed);
// returns the text length (0: none).
int dirty_ram_re954_json(char* buffer, int size);
// Writes the boundary probe's state as one JSON object; returns its length (0: none).
int dirty_ram_xprobe_json(char* buffer, int size);

// The last changed-RAM block dispatch and the count of records made.
struct DirtyRamBlockLogRecord {
    u64 seq;
    u32 target, ra, a0, a1, frame;
};
extern DirtyRamBlockLogRecord g_dirty_ram_block_log;
extern u64 g_dirty_ram_block_log_seq;
