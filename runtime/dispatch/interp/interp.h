// The MIPS interpreter and the changed-RAM dispatcher that drives it: guest code with no
// usable translation (changed in RAM, outside the translated text, loaded later) runs
// here instruction by instruction and hands back to translations through CPUState.pc.
// Callers: the dispatcher loop (dirty_ram_dispatch), precise slicing and lockstep
// (exec_one_fetched), mods and render passes (dirty_ram_run_span).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Unsupported-instruction report, set by exec_one_fetched and read by its drivers.
extern u8 g_unsupported_seen;
extern u32 g_unsupported_pc;
extern u32 g_unsupported_insn;
extern const char* g_unsupported_reason;
extern const char* const k_delay_transfer; // the reason text of a jump or branch in a delay slot

// Interpreter state flags and counters.
extern int g_dirty_interp_active;
extern int g_exec_phase;
extern u64 g_dirty_ram_insns_run;
extern u64 g_dirty_ram_blocks_run;
extern u64 g_dirty_ram_native_handoffs;
extern u64 g_dirty_ram_last_pump_insns; // g_dirty_ram_insns_run at the last interrupt pump
extern u64 g_dirty_ram_aborts;
extern u64 g_dirty_ram_guard_yields;
extern u64 g_dirty_ram_unsupported_midblock;
extern u64 g_dirty_ram_reserved_exceptions;
extern u64 g_dirty_window_dispatches;
extern u64 g_dirty_pump_count;
extern u64 g_dirty_pump_max_gap_insns;
extern u64 g_async_rfe_fire_count;
extern u64 g_pczero_count;
// The dispatcher's sentinel reaches (changed-RAM code, traps, the last asynchronous one) and
// the last jump to address 0: its source, ra, whether in an exception, the two resume pcs.
extern u64 g_sentinel_reach_dirty, g_sentinel_reach_traps;
extern u32 g_sentinel_reach_async;
extern u32 g_pczero_entry_pc, g_pczero_entry_ra, g_pczero_in_exception, g_pczero_async_pc, g_pczero_resume_pc;
extern u32 g_dirty_interp_chain_target;
extern u32 g_dirty_ram_last_unsupported_entry;
extern u32 g_dirty_ram_last_unsupported_entry_ra;
extern u32 g_dirty_ram_last_unsupported_entry_sp;
extern u64 g_dirty_ram_last_unsupported_insns;
extern u32 g_dirty_ram_last_unsupported_pc;
extern u32 g_dirty_ram_last_unsupported_insn;
extern const char* g_dirty_ram_last_unsupported_reason;
extern int g_mixed_depth;
extern int g_nl_exit_code;

// One instruction: 0 = continue at *next, non-zero = continue at cpu->pc.
int exec_one_fetched(CPUState* cpu, u32 pc, u32 word, u32* next);
void exec_delay_slot(CPUState* cpu, u32 delay_pc);

// Runs instructions from pc as long as each one goes on at the next word of the same
// page (above the kernel pages) and is no MTC0, no unsupported word and not the return
// address, or moves control somewhere the driver would simply go on interpreting
// (the driver's own step, made there); those "quiet" ones are counted in g_dirty_ram_insns_run.
// The first other one has run too and is described in *out, uncounted, for the driver.
struct InterpStep {
    u32 pc;
    u32 word;
    u32 next;
    int moved;
    u64 quiet;
};
struct InterpRunCtx {
    u32 ret_pc;
    int may_chain;  // a taken transfer may go on in the run (not in a span, not from kernel pages)
    u64 budget;     // quiet instructions allowed before the driver's instruction guard
    u64 count_base; // the driver's stretch count when the run began
};
void interp_exec_run(CPUState* cpu, u32 pc, const InterpRunCtx* ctx, InterpStep* out);
u32 fetch_word(u32 pc);
// Forgets every decode when the widescreen site tables changed since the last decode.
void interp_ws_sites_sync(void);

// Raises the guest's exception with this cause code at pc (EPC = pc) and leaves the
// vector in cpu->pc. Returns 0 when no handler is installed at the vector.
int interp_raise_exception(CPUState* cpu, u32 pc, u32 code);

// Pending load of kernel and BIOS code (one load-delay slot).
struct DirtyRamLdDelay {
    u32 rt;
    u32 value;
    u32 age;
    u32 armed;
};
void dirty_ram_ld_delay_save(DirtyRamLdDelay* rec);
void dirty_ram_ld_delay_restore(const DirtyRamLdDelay* rec);
void dirty_ram_ld_delay_flush(u32* gpr);
void dirty_ram_ld_delay_discard(void);
int dirty_ram_ld_pending(void);

// Changed-RAM dispatch.
int dirty_ram_dispatch(CPUState* cpu, u32 pc, u32 ret_pc);
int dirty_ram_word_looks_decodable(u32 word);
int dirty_ram_pump_boundary(CPUState* cpu, u32 pc, u32 site);
void dirty_ram_irq_ambient_resync_after_restore(void);
int dirty_ram_interp_is_active(void);
int psx_exec_phase(void);
u32 dirty_ram_recursion_limit(void);

// Calls between interpreted and translated code, and guest spans.
struct DirtyRamSpanFailure {
    u32 reason;
    u32 pc;
    u32 start;
    u32 end;
    u32 ra;
    u32 returned_pc;
    u64 insns;
};
int interp_enter_compiled(CPUState* cpu, u32 pc);
int psx_call_contract(CPUState* cpu, u32 ret_pc, u32 entry_sp);
int dirty_ram_finish_call_return(CPUState* cpu, u32 ret_pc, u32* out_next);
int dispatch_nonlocal_call(CPUState* cpu, u32 target, u32 ret_pc, u32* out_next);
int is_local_dirty_target(u32 pc);
int dirty_ram_run_span(CPUState* cpu, u32 start, u32 end, u64 budget);
void dirty_ram_span_get(u32* out_lo, u32* out_hi);
void dirty_ram_span_set(u32 lo, u32 hi);
void dirty_ram_span_last_failure(DirtyRamSpanFailure* out);
int dirty_ram_pc_in_span(u32 phys);
// The span's physical bounds [lo, hi) (both 0 when no span runs) and dirty_ram_pc_in_span
// inline, for the changed-RAM dispatcher's test on every entry.
extern u32 g_dirty_ram_span_lo, g_dirty_ram_span_hi;
inline int dirty_ram_pc_in_span_inl(u32 phys) { return phys >= g_dirty_ram_span_lo && phys < g_dirty_ram_span_hi; }
u32 interp_mixed_stack_limit_kb(void);
// Host stack in KiB used by the nested interpreter/compiled frames (0 outside them).
u32 interp_mixed_stack_used_kb(void);
// Interrupt check at a return point (site 5); 1 when control went elsewhere.
int dirty_ram_return_point_check(CPUState* cpu, u32 ret_pc);
