// Stand-in for the CD-ROM drive's recorders until they are built: nothing is recorded, no
// timing record is kept and the debug record reads all zeros.
#include "runtime/media/cdrom/cdrom_diag.h"

void trace_cdrom(u8, u32, u32, u32) {}
void record_command_history(u8, u8, const u8*, int) {}
void record_sector_history(int, int, int, const u8*) {}
void cd_bisect_cmd_log(const char*, u8, const u8*, int) {}
void cd_bisect_read_arm(u32) {}
u64 cdrom_timing_begin(u64, s32) { return ~0ull; }
void cdrom_timing_flag(u64, u8) {}
void cdrom_timing_arm(u64) {}
void cdrom_timing_mark_intc(void) {}
void cdrom_burst_note_sector(void) {}
void cdrom_probe_note(int, u32) {}
void cdrom_debug_snapshot(CdromDebugState* out) { *out = CdromDebugState {}; }
int cdrom_load_in_progress(void) { return 0; }
