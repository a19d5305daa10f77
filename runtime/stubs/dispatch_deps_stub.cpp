// Stand-in for what the dispatcher and translated code call in subsystems not built yet:
// mods, slicing and dispatch diagnostics (declared in runtime/dispatch/dispatch_deps.h).
// Each owner deletes its entries here when its real code lands. Plain and without effect.
#include "runtime/dispatch/dispatch_deps.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"

// Mod runtime.
u32 g_psx_mod_guest_functions;
int psx_mod_dispatch_guest_function(CPUState*, u32) { return 0; }
int psx_mod_function_entry(CPUState*, u32) { return 0; }
void psx_mod_instruction(CPUState*, u32, u32) {}

// Vsync-query HLE, precise slicing, diagnostics.
int psx_vsync_query_hle_try(CPUState*, u32) { return 0; }
s32 g_psx_precise_slice;
int psx_slice_block_impl(CPUState*, u32, u32, int) { return 0; }
void debug_server_trace_dispatch(u32) {}
