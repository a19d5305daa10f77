// What the dispatcher loop, the game accessors and generated code call in neighbouring
// subsystems (function tracing, changed-RAM routing, kernel integrity, interrupts and
// escapes, traps, mods, slicing, diagnostics). Declared here so the loop and the
// translations compile against one list; each owner defines its entries.
#pragma once

#include "runtime/core/core_imports.h" // s_frame_count, fntrace_is_game_started
#include "runtime/core/psx_irq_gate.h"  // psx_check_interrupts_at, inline
#include "runtime/gte/gte.h"
#include "runtime/dispatch/psx_dispatch_tables.h"

// Function-entry trace and game-start marker.
void fntrace_record(CPUState* cpu, u32 target);
int fntrace_is_game_started(void);

// Mod runtime.
extern u32 g_psx_mod_guest_functions;
int psx_mod_dispatch_guest_function(CPUState* cpu, u32 target);
int psx_mod_function_entry(CPUState* cpu, u32 entry);
void psx_mod_instruction(CPUState* cpu, u32 addr, u32 word);

// Code integrity of guest RAM and the changed-RAM dispatcher.
int dirty_ram_text_native_ok(u32 phys);
int dirty_ram_is_dirty(u32 phys);
int dirty_ram_text_native_ok_ranges_from(const PsxCodeRange* ranges, u32 count);
int dirty_ram_text_native_ok_ranges(const PsxCodeRange* ranges, u32 count);
int dirty_ram_dispatch(CPUState* cpu, u32 pc, u32 ret_pc);
int psx_kernel_bless_dispatchable(u32 key);

// Interrupts and escapes.
void psx_check_interrupts(CPUState* cpu);
void psx_check_interrupts_dispatch_entry(CPUState* cpu, u32 pc);
void psx_rfe_escape_check(CPUState* cpu);
void psx_rfe_mark_escape(void);
void psx_restore_state_escape(void);

// Traps and the last-resort dispatch.
int psx_syscall(CPUState* cpu, u32 unused);
void psx_break(CPUState* cpu, u32 code, u32 pc);
void psx_arith_overflow(CPUState* cpu);
void psx_unaligned_access(CPUState* cpu, u32 addr, u32 pc);
void psx_unknown_dispatch(CPUState* cpu, u32 addr, u32 phys);

// Vsync-query HLE, precise slicing, diagnostics.
int psx_vsync_query_hle_try(CPUState* cpu, u32 pc);
extern s32 g_psx_precise_slice;
int psx_slice_block_impl(CPUState* cpu, u32 block_pc, u32 count, int force);
void debug_server_trace_dispatch(u32 key);
void psx_segment_miss_record_kind(u32 target, u32 canonical, u32 ra, u32 sp, u64 frame, int kind);

// Geometry coprocessor: commands and moves come from runtime/gte/gte.h.
void gte_precision_store_word(u32 addr, u32 reg);
