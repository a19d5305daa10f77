// The interrupt controller (I_STAT, I_MASK, the CAUSE IP2 mirror) and the interrupt check
// that turns pending lines into guest exceptions. Devices raise lines; translated code,
// the dispatcher and the interpreter call the check at block exits and function entries.
// The check is also the host's safe point for save states, rewind, netplay and debugging.
#pragma once

#include <csetjmp>

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/core/irq/psx_irq_gate.h" // psx_check_interrupts_at, inline

enum {
    PSX_EXC_SENTINEL = 0x80000048u, // EPC given when the interrupted pc cannot be dispatched
    PSX_EXC_VECTOR = 0x80000080u,
    PSX_EXC_VECTOR_BEV = 0xBFC00180u,
};

// Escape reasons of the running exception.
enum {
    PSX_EXC_END_NONE = 0,
    PSX_EXC_END_RFE = 1,
    PSX_EXC_END_CHANGE_THREAD = 2,
    PSX_EXC_END_SENTINEL = 3,
};

// Controller registers.
extern u32 i_stat;
extern u32 i_mask;

// Exception state shared with the vblank service, guest threads and diagnostics.
extern u8 in_exception;
extern s32 exception_nest_depth;
extern s32 dispatch_count;
extern s32 g_rfe_escape_pending;
extern s32 g_exc_escape_reason;
extern u32 g_exception_real_epc;
extern std::jmp_buf exception_jmpbuf;
extern u64 g_exc_setjmp_epoch;
extern void* g_exception_owner_fiber;
extern s32 g_pending_exception_longjmp;
extern u32 g_dirty_safe_resume_pc;
extern u32 g_cosim_dirty_pump_site;
// The resume pc of an asynchronous exception return (0: none); the changed-RAM dispatcher
// continues there when it reaches the exception-return sentinel outside an exception.
extern u32 g_async_rfe_resume_pc;

void psx_irq_raise(u32 line, u32 source);
void psx_irq_refresh_cause_ip2(void);
void psx_irq_set_cause_ptr(u32* cause);
void interrupts_init(void);
void interrupts_resync_after_restore(void);
void psx_irq_clear_resume_latches(void);
void psx_irq_arm_compiled_resume_pc(u32 pc);

// The check. May not return when a thread switch escapes to the run loop.
void psx_check_interrupts(CPUState* cpu);
void psx_check_interrupts_dispatch_entry(CPUState* cpu, u32 pc);
int psx_interrupts_checked_at_current_cycle(u32 pc);
int psx_interrupt_delivery_needed(CPUState* cpu);
int defer_switch_enabled(void);

// Escapes, called while a handler runs.
void psx_rfe_mark_escape(void);
void psx_rfe_escape_check(CPUState* cpu);
[[noreturn]] void psx_exception_longjmp(void);
void psx_restore_state_escape(void);

// Queries.
int psx_get_in_exception(void);
u64 psx_exception_setjmp_epoch(void);
u32 psx_last_irq_check_pc(void);
u32 psx_compiled_irq_resume_pc(void);
u64 psx_last_irq_check_cycle(void);
u64 psx_interrupt_total_checks(void);
s32 psx_interrupt_fast_maintenance(void);
