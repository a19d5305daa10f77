// Stand-in for the host shell's services until it is built: no frame presented yet, the
// event ring and GPU timeline record nothing, no crash trace is written. The host shell
// deletes this file.
#include "host/host_shell.h"

u64 s_frame_count;

void event_ring_record(u16 kind, u8 arg) {}
void event_ring_record_aux(u16 kind, u8 aux, u32 value) {}
void gpu_timeline_note(u8, u32, u32) {}
void psx_crash_trace_dump(const char* reason, void* unused) {}
