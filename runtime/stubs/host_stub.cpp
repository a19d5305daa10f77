// Stand-in for the host shell's frame counter until it is built: no frames are presented yet.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"
#include "runtime/core/irq_imports.h"


u64 s_frame_count;
u32 g_psx_hblank_cycles = 2146;
u32 g_psx_lines_per_frame = 263;

void event_ring_record(u16 kind, u8 arg) {}
void event_ring_record_aux(u16 kind, u8 aux, u32 value) {}
void psx_crash_trace_dump(const char* reason, void* unused) {}
