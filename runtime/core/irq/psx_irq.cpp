// Interrupt controller state: I_STAT, I_MASK and the CAUSE IP2 mirror, the exception and
// resume-latch state of the check, boot and restore resets, the delivery classification
// used by the overlay wrappers, and the escapes that end a running exception handler.
// Owns every piece of interrupt state; the check itself is psx_irq_check.cpp.
#include <cstring>

#include "debug/debug_server.h"
#include "host/diag/event_ring.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_irq_internal.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/core/util/psx_host.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/gpu/gpu.h"
#include "runtime/overlay/overlay.h"
#include "runtime/snapshot/savestate.h"

// Latches raised lines, tells callers whether a delivery is due and gives a running handler its
// ways out. Code here that changes the lines refreshes CAUSE afterwards, so the guest's view
// follows. Both resets share clear_exception_state, but init zeroes the controller registers while
// the restore reset keeps the values it finds. The escapes jump to exception_jmpbuf, which the
// check arms for each delivery, so they need a live handler and must jump on the fiber recorded as
// its owner.
u32 i_stat;
u32 i_mask;
u32* s_cause_ptr;

u8 in_exception;
s32 exception_nest_depth;
s32 dispatch_count;
s32 g_rfe_escape_pending;
s32 g_exc_escape_reason;
u32 g_exception_real_epc;
std::jmp_buf exception_jmpbuf;
u64 g_exc_setjmp_epoch;
void* g_exception_owner_fiber;
s32 g_pending_exception_longjmp;
u32 g_dirty_safe_resume_pc;
u32 g_cosim_dirty_pump_site;
u32 g_async_rfe_resume_pc;

PsxIrqCounters g_irq_counters;
PsxIrqFastState g_irq_fast = {.s_fast_poll_countdown = PSX_IRQ_HOST_POLL_PERIOD};
u32 g_psx_last_block;
PsxIrqLatches g_irq_latches;

void psx_irq_refresh_cause_ip2(void)
{
    if (!s_cause_ptr)
        return;
    // Only the eleven low lines count. With i_stat 0x5 and i_mask 0x4 the result is 0x4 and the
    // bit is set; with i_mask 0x2 it is zero and the bit is cleared.
    if (i_stat & i_mask & 0x7FF)
        *s_cause_ptr |= 0x400;
    else
        *s_cause_ptr &= ~0x400u;
}

void psx_irq_set_cause_ptr(u32* cause)
{
    s_cause_ptr = cause;
    psx_irq_refresh_cause_ip2();
}

void psx_irq_raise(u32 line, u32 source)
{
    // The line number wraps at 32, which keeps the shift defined. The bit is only ever set here,
    // so raising a line that is already pending changes nothing in i_stat.
    i_stat |= 1u << (line & 31);
    psx_irq_refresh_cause_ip2();
    device_trace_note(line, source);
}

// Leaves i_stat, i_mask and the owner fiber alone; the callers decide about those.
static void clear_exception_state(void)
{
    in_exception = 0;
    exception_nest_depth = 0;
    g_rfe_escape_pending = 0;
    g_exc_escape_reason = 0;
    g_exception_real_epc = 0;
    g_pending_exception_longjmp = 0;
    g_irq_fast.s_defer_switch_pending = 0;
    g_irq_latches.s_defer_switch_from = 0;
    g_irq_latches.s_defer_switch_target = 0;
    g_irq_latches.post_exception_cooldown_until = 0;
    g_dirty_safe_resume_pc = 0;
    psx_irq_clear_resume_latches();
}

void interrupts_init(void)
{
    i_stat = 0;
    i_mask = 0;
    clear_exception_state();
    psx_guest_threads_reset();
    g_exception_owner_fiber = nullptr; // the fiber may be gone with the threads
    g_psx_dispatch_depth = 0;
    std::memset(&g_irq_counters, 0, sizeof g_irq_counters);
    g_irq_fast.s_irq_path_entry = 0;
    g_irq_fast.s_irq_path_fast[PSX_IRQ_FAST_SR] = g_irq_fast.s_irq_path_fast[PSX_IRQ_FAST_NONE] = 0;
    psx_irq_fast_maintenance_set(g_irq_fast, 0);
    dispatch_count = 0;
    g_irq_latches.last_full_path_i_stat = 0;
    g_irq_latches.outcome_last = 0;
    cycles_since_vblank = 0;
    g_vblank_raise_count = 0;
    interrupts_reset_card_progress_origin();
    psx_irq_refresh_cause_ip2();
}

// Does not touch i_stat or i_mask, which must already hold the restored values because CAUSE is
// recomputed from them at the end. Zeroing total_checks also restarts the phase of the periodic
// host polls, which run on multiples of that count.
void interrupts_resync_after_restore(void)
{
    clear_exception_state();
    dispatch_count = 0;
    psx_irq_fast_maintenance_set(g_irq_fast, 0);
    g_irq_counters.total_checks = 0;
    g_ls_suppress_record = 0;
    interrupts_reset_card_progress_origin();
    gpu_vblank_clear_deferred_present();
    psx_irq_refresh_cause_ip2();
}

void psx_irq_clear_resume_latches(void)
{
    g_irq_latches.s_compiled_interrupt_resume_pc = 0;
    g_irq_latches.s_last_interrupt_check_pc = 0;
    // All ones is a cycle that the counter does not reach in practice, so no pc looks as if it had
    // just been checked. Zero would match at cycle 0.
    g_irq_latches.s_last_interrupt_check_cycle = ~0ull;
}

void psx_irq_arm_compiled_resume_pc(u32 pc)
{
    // A zero or misaligned pc is ignored and leaves the earlier latch in force.
    if (pc == 0 || (pc & 3))
        return;
    g_irq_latches.s_compiled_interrupt_resume_pc = pc;
    g_irq_latches.s_last_interrupt_check_pc = pc;
}

void psx_irq_event_outcome(u16 outcome)
{
    // Only a change of outcome is recorded, by its low byte: 0x203 goes in as 3. Idle (0) and
    // delivery (0x100) are not recorded but still update the last outcome, so a 0x203 after a
    // delivery is recorded again.
    if (outcome != g_irq_latches.outcome_last && outcome != 0 && outcome != 0x100)
        event_ring_record(2, (u8)(outcome & 0xFF));
    g_irq_latches.outcome_last = outcome;
}

int defer_switch_enabled(void) { return psx_switch_on("PSX_DEFER_SWITCH"); }

int psx_irq_exc_clear_resume_latch(void) { return psx_switch_int("PSX_EXC_CLEAR_RESUME_LATCH") != 0; }

// A negative value leaves the choice of mode to same_thread_decision.
int psx_irq_same_thread_mode(void) { return int(psx_switch_int("PSX_SAME_THREAD_RESTORE")); }

// Changes nothing but the counters. The tests run in order and the first that applies decides
// which counter moves; a parked thread switch counts as work even with no line pending.
int psx_interrupt_delivery_needed(CPUState* cpu)
{
    PsxIrqCounters& c = g_irq_counters;
    if (g_psx_guest_time_frozen)
        return 0;
    if (g_irq_fast.s_defer_switch_pending) {
        c.s_need_defer++;
        return 1;
    }
    if ((i_stat & i_mask) == 0) {
        c.s_skip_none++;
        return 0;
    }
    // Both the global enable (bit 0) and the mask bit for IP2 (bit 10) must be set.
    if ((cpu->cop0[PSX_COP0_SR] & 0x401) != 0x401) {
        c.s_skip_sr++;
        return 0;
    }
    u64 cool = g_irq_latches.post_exception_cooldown_until;
    if (cool && psx_cycle_count < cool) {
        c.s_skip_cooldown++;
        return 0;
    }
    if (in_exception && (exception_nest_depth > 1 || g_rfe_escape_pending || g_exc_escape_reason)) {
        c.s_skip_nested++;
        return 0;
    }
    c.s_need_irq++;
    return 1;
}

// Only marks the return; the jump waits for psx_rfe_escape_check. The sentinel reason is kept
// because the delivery restores the interrupted registers on it.
void psx_rfe_mark_escape(void)
{
    if (in_exception != 1)
        return;
    g_rfe_escape_pending = 1;
    if (g_exc_escape_reason != PSX_EXC_END_SENTINEL)
        g_exc_escape_reason = PSX_EXC_END_RFE;
}

void psx_rfe_escape_check(CPUState* cpu)
{
    if (!g_rfe_escape_pending || in_exception != 1 || cpu->pc == PSX_EXC_SENTINEL)
        return;
    // A longjmp is valid only on the stack that called setjmp. On another fiber the mark stays set
    // until the owner gets here.
    if (psx_fiber_current() != g_exception_owner_fiber)
        return;
    g_rfe_escape_pending = 0;
    if (g_exc_escape_reason == PSX_EXC_END_SENTINEL)
        g_exc_escape_reason = PSX_EXC_END_RFE;
    overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
    std::longjmp(exception_jmpbuf, 1);
}

// Ends the running delivery with the given escape value. An escape asked for on a fiber
// other than the one that took the exception is parked and taken by the owner fiber.
[[noreturn]] static void escape_to_delivery(int restore_kind, int value)
{
    CPUState* dbg = debug_cpu_ptr;
    debug_server_log_restore_event(restore_kind, dbg ? dbg->pc : 0, (u32)value);
    overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
    void* owner = g_exception_owner_fiber;
    if (owner && owner != psx_fiber_current()) {
        g_pending_exception_longjmp = value;
        psx_fiber_switch(owner);
    }
    std::longjmp(exception_jmpbuf, value);
}

void psx_exception_longjmp(void)
{
    escape_to_delivery(2, 1);
}

// Value 2 tells run_handler that the guest restored its own context, so it goes on at cpu->pc
// instead of treating the handler as finished. Outside an exception this returns to the caller.
void psx_restore_state_escape(void)
{
    if (in_exception != 1)
        return;
    escape_to_delivery(1, 2);
}

int psx_get_in_exception(void) { return in_exception; }
u64 psx_exception_setjmp_epoch(void) { return g_exc_setjmp_epoch; }
u32 psx_last_irq_check_pc(void) { return g_irq_latches.s_last_interrupt_check_pc; }
u32 psx_compiled_irq_resume_pc(void) { return g_irq_latches.s_compiled_interrupt_resume_pc; }
u64 psx_last_irq_check_cycle(void) { return g_irq_latches.s_last_interrupt_check_cycle; }
u64 psx_interrupt_total_checks(void) { return g_irq_counters.total_checks; }
s32 psx_interrupt_fast_maintenance(void) { return psx_irq_fast_maintenance(g_irq_fast); }
