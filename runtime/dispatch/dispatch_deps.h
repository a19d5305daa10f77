// What the dispatcher loop, the game accessors and generated code call in neighbouring
// subsystems (function tracing, changed-RAM routing, kernel integrity, interrupts and
// escapes, traps, mods, slicing, diagnostics). Declared here so the loop and the
// translations compile against one list; each owner defines its entries.
#pragma once

#include "runtime/core/core_imports.h" // s_frame_count, fntrace_is_game_started
#include "runtime/core/irq/psx_irq_gate.h"  // psx_check_interrupts_at, inline
#include "runtime/gte/gte.h"
#include "runtime/dispatch/psx_dispatch_tables.h"

// Function-entry trace and game-start marker.

// Mod runtime.
extern u32 g_psx_mod_guest_functions;
int psx_mod_dispatch_guest_function(CPUState* cpu, u32 target);
int psx_mod_function_entry(CPUState* cpu, u32 entry);
void psx_mod_instruction(CPUState* cpu, u32 addr, u32 word);

// Code integrity of guest RAM and the changed-RAM dispatcher.

// Interrupts and escapes.

// Traps and the last-resort dispatch.
void psx_break(CPUState* cpu, u32 code, u32 pc);
void psx_arith_overflow(CPUState* cpu);
void psx_unaligned_access(CPUState* cpu, u32 addr, u32 pc);
int psx_syscall(CPUState* cpu, u32 unused);
void psx_unknown_dispatch(CPUState* cpu, u32 addr, u32 phys);

// Vsync-query HLE, precise slicing, diagnostics.
int psx_vsync_query_hle_try(CPUState* cpu, u32 pc);
extern s32 g_psx_precise_slice;
int psx_slice_block_impl(CPUState* cpu, u32 block_pc, u32 count, int force);
void debug_server_trace_dispatch(u32 key);

// Geometry coprocessor: commands and moves come from runtime/gte/gte.h.

// Landed modules declare their own entry points.
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_draw_clamp.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/gte/gte_services.h"
