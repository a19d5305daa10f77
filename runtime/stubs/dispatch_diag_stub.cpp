// Stand-in for the dispatcher's diagnostics until they are built: no re-entry summaries, no
// boundary probe, nothing in the block log. The diagnostics delete this file.
#include "runtime/dispatch/dispatch_diag.h"

int dirty_ram_re954_json(char* buffer, int size) { return 0; }
int dirty_ram_xprobe_json(char* buffer, int size) { return 0; }

DirtyRamBlockLogRecord g_dirty_ram_block_log;
u64 g_dirty_ram_block_log_seq;
