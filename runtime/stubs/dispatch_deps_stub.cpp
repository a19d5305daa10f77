// Stand-in for what the dispatcher and translated code call in subsystems not built yet:
// function tracing, mods, code integrity, the changed-RAM dispatcher, slicing and
// dispatch diagnostics (declared in
// runtime/dispatch/dispatch_deps.h).
// Each owner deletes its entries here when its real code lands. Plain and without effect,
// except that the changed-RAM dispatcher runs intact game translations.
#include "runtime/dispatch/dispatch_deps.h"
#include "runtime/dispatch/psx_bios_backend.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"

// Function-entry trace.
void fntrace_record(CPUState*, u32) {}

// Mod runtime.
u32 g_psx_mod_guest_functions;
int psx_mod_dispatch_guest_function(CPUState*, u32) { return 0; }
int psx_mod_function_entry(CPUState*, u32) { return 0; }
void psx_mod_instruction(CPUState*, u32, u32) {}

// Code integrity: nothing is tracked, so all code counts as intact.
int dirty_ram_text_native_ok(u32) { return 1; }
int dirty_ram_is_dirty(u32) { return 0; }
int dirty_ram_text_native_ok_ranges_from(const PsxCodeRange*, u32 count) { return count != 0; }
int dirty_ram_text_native_ok_ranges(const PsxCodeRange*, u32 count) { return count != 0; }
int psx_kernel_bless_dispatchable(u32) { return 1; }

// Changed-RAM dispatcher: only its first route, the intact game translation.
int dirty_ram_dispatch(CPUState* cpu, u32 pc, u32) { return psx_dispatch_game_compiled(cpu, pc); }

// Vsync-query HLE, precise slicing, diagnostics.
int psx_vsync_query_hle_try(CPUState*, u32) { return 0; }
s32 g_psx_precise_slice;
int psx_slice_block_impl(CPUState*, u32, u32, int) { return 0; }
void debug_server_trace_dispatch(u32) {}
void psx_segment_miss_record_kind(u32, u32, u32, u32, u64, int) {}
