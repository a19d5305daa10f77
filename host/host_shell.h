// What the runtime calls of the host shell: the host frame counter, the device event ring,
// the GPU timeline and the crash trace report. Not built yet: runtime/stubs/host_shell_stub.cpp
// stands in with no frame presented and every ring off.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Advanced once per guest frame by the host frame hook; diagnostic records copy its low 32
// bits and BIOS modules receive its address.
extern u64 s_frame_count;

// Device event ring (interrupt delivery, I_STAT changes, DMA kicks and completions).
void event_ring_record(u16 kind, u8 arg);
void event_ring_record_aux(u16 kind, u8 aux, u32 value);
// GPU timeline ring (diagnostics only).
void gpu_timeline_note(u8 kind, u32 a, u32 b);
// Writes the crash trace report for reason (the run report a fail-fast message names).
void psx_crash_trace_dump(const char* reason, void* unused);
