// The native side of the run report: the fault of a crash signal ("seh": the signal, the
// registers, the faulting module and a scan of the stack for code addresses) and the walk of
// the native stack for return addresses into the executable's ".text", as offsets from its
// base (no symbol lookups: addr2line names them afterwards). Memory is judged from one
// snapshot of the process's map, taken when the report starts; safe in a signal handler.
#pragma once

#include <cstddef>

#include "platform/plat_memmap.h"
#include "runtime/core/cpu/cpu_state.h"

struct PlatCrashContext;

typedef PlatMemMap CrashMapView;

// Snapshots the memory map (an empty map when it cannot be read).
void crash_map_snapshot(CrashMapView* map);
// Appends the "seh" member (and its trailing comma).
void crash_append_exception(
    char* buffer, size_t capacity, size_t* length, const CrashMapView* map, const PlatCrashContext* ctx);
// Appends the "native_stack" member (and its trailing comma), walking from start_sp to the
// end of the stack mapping that holds it.
void crash_append_native_stack(char* buffer, size_t capacity, size_t* length, const CrashMapView* map, u64 start_sp);
