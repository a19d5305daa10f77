// Stand-in for what the interpreter and changed-RAM dispatcher need of subsystems not built
// yet (declared in runtime/dispatch/interp_deps.h and psx_code_integrity.h): no mod hooks,
// no overlay modules, nothing waiting on the game start. Each owner
// deletes its entries here when its real code lands.
#include "runtime/dispatch/interp_deps.h"
#include "runtime/dispatch/psx_dispatch_tables.h"

// Exception delivery.
u32 g_async_rfe_resume_pc;

// Mod runtime.
u32 g_psx_mod_instruction_hooks;
u32 g_psx_mod_function_entry_hooks;
void mod_runtime_on_dispatch(u32) {}
void text_xlate_on_dispatch(CPUState*, u32) {}

// Native overlay modules.
int overlay_fp_enabled(void) { return 0; }
int overlay_loader_is_candidate(u32) { return 0; }
int overlay_loader_dispatch(CPUState*, u32) { return 0; }
int overlay_loader_call_native(CPUState*, u32) { return 0; }
void overlay_regs_snap(OverlayRegsSnap*, const CPUState*) {}
void overlay_fp_log(u32, const OverlayRegsSnap*, const CPUState*, int) {}
void overlay_loader_note_code_write(void) {}
void overlay_loader_active_write_check(u32, u32) {}
void overlay_loader_resync_validation_after_restore(void) {}

// Debug server.
void debug_server_wait_if_paused(void) {}

// Game-start consumers.
void cdrom_notify_game_started(void) {}
void boot_state_trigger_capture(CPUState*) {}
