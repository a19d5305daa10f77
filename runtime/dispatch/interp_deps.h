// What the interpreter and the changed-RAM dispatcher call in neighbouring subsystems
// beyond dispatch_deps.h and the machine core's headers: mod hooks, the overlay loader,
// the game-start consumers, the debug server's pause and the BIOS registry's kernel
// tables. Owners define these; runtime/stubs/interp_deps_stub.cpp stands in until they land.
#pragma once

#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/irq_imports.h"
#include "runtime/dispatch/dispatch_deps.h"

// Exception delivery: the resume pc of an asynchronous return (0 = none).
extern u32 g_async_rfe_resume_pc;

// Mod runtime hooks.
extern u32 g_psx_mod_instruction_hooks;
extern u32 g_psx_mod_function_entry_hooks;
void mod_runtime_on_dispatch(u32 pc);
void text_xlate_on_dispatch(CPUState* cpu, u32 pc);

// Native overlay modules.
int overlay_fp_enabled(void);
int overlay_loader_is_candidate(u32 phys);
int overlay_loader_dispatch(CPUState* cpu, u32 pc);
int overlay_loader_call_native(CPUState* cpu, u32 target);
struct OverlayRegsSnap {
    u32 gpr[32];
    u32 hi, lo;
};
void overlay_regs_snap(OverlayRegsSnap* snap, const CPUState* cpu);
void overlay_fp_log(u32 pc, const OverlayRegsSnap* snap, const CPUState* cpu, int ran);
void overlay_loader_note_code_write(void);
void overlay_loader_active_write_check(u32 ram_offset, u32 width);
void overlay_loader_resync_validation_after_restore(void);

// Debug server.
void debug_server_wait_if_paused(void);

// Game-start consumers.
void cdrom_notify_game_started(void);
void boot_state_trigger_capture(CPUState* cpu);
