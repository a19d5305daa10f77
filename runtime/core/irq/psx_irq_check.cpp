// The interrupt check and exception delivery. Translated guest functions are host
// functions, so an exception cannot be taken by changing the pc: the check saves the
// interrupted state, arms an escape point and runs the handler in a nested dispatch,
// which ends either by a jump back to the escape point (RFE, sentinel, ChangeThread, a
// guest longjmp out of the handler) or by returning. Everything on the escaping paths is
// plain C++ without owning objects.
#include <cstring>

#include "debug/debug_server.h"
#include "host/diag/event_ring.h"
#include "mods/runtime/mod_runtime.h"
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_rb.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/core/irq/psx_irq_internal.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/core/util/psx_host.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/gpu/gpu.h"
#include "runtime/overlay/overlay.h"
#include "runtime/snapshot/savestate.h"

// Decides at block exits whether the guest must take an interrupt, and carries out the delivery.
// The slow entry first tries check_fast, which settles idle and masked exits; the rest go through
// psx_check_interrupts, which picks a path, runs host polls and due events, and hands over to
// decide and then deliver. Deliveries can nest, so the single global escape point and its
// companions are saved before each handler and put back after it. A thread switch either escapes
// to the scheduler at once or is parked for a later check, so callers cannot count on control
// coming back.
enum { HOST_POLL_PERIOD = PSX_IRQ_HOST_POLL_PERIOD };
// FINISH has nothing to deliver. FULL also services scheduled events and parked switches. DELIVERY
// goes almost straight to decide because a line is already pending outside an exception.
enum Path { PATH_FINISH, PATH_FULL, PATH_DELIVERY };


// The changed-RAM latch wins over the compiled one. Zero means that no resume point is known, and
// choose_epc then has to find another.
static inline u32 resume_hint(void)
{
    return g_dirty_safe_resume_pc ? g_dirty_safe_resume_pc : g_irq_latches.s_compiled_interrupt_resume_pc;
}

static void host_polls(CPUState* cpu, u32 hint)
{
    savestate_poll(cpu, hint);
    psx_netplay_poll_snap(cpu, hint);
    psx_selfcheck_poll(cpu, hint);
    psx_rewind_poll(cpu, hint);
}

static inline void present_flush_if_due(void)
{
    // The done flag is set when a check starts and cleared only when netplay finds a delivery due,
    // so that the present follows the handler. A parked switch holds it back further.
    if (!g_irq_fast.s_present_flush_done && !g_irq_fast.s_defer_switch_pending)
        gpu_vblank_flush_present();
}

static inline void finish(void)
{
    present_flush_if_due();
    // Several paths finish before the check has raised this count; the test keeps them from taking
    // it below zero.
    if (g_ls_suppress_record > 0)
        g_ls_suppress_record--;
}

// Masking the segment bits makes 0x80010000 and 0xA0010000 the same physical address, 0x00010000.
// The BIOS test accepts 0x1FC00000 to 0x1FC7FFFF in the same way.
static inline int ram_resident(u32 pc) { return (pc & 0x1FFFFFFF) <= g_psx_ram_mask; }
static inline int bios_resident(u32 pc) { return (pc & 0x1FF80000) == 0x1FC00000; }

// Returns 1 when the check must finish at once (the overlay layer refused the switch).
static int complete_deferred_switch(CPUState* cpu)
{
    PsxIrqLatches& l = g_irq_latches;
    if (!psx_hle_scheduler_enabled())
        return 0;
    u32 from = l.s_defer_switch_from, target = l.s_defer_switch_target, pc = l.s_last_interrupt_check_pc;
    // The request is stale once the guest has made another thread current. Saving the context now
    // would write one thread's registers into another's block, so the request is dropped.
    if (!from || !target || psx_sched_current_tcb(cpu) != from) {
        g_irq_fast.s_defer_switch_pending = 0;
        l.s_defer_switch_from = l.s_defer_switch_target = 0;
        debug_server_log_thread_event(33, cpu, from, target, pc);
        return 0;
    }
    // Without a pc at which the thread can be resumed the request stays parked, and a later check
    // tries again.
    if (g_cosim_dirty_pump_site || !pc || (pc & 3) || !psx_is_dispatchable(pc))
        return 0;
    if (overlay_loader_shadow_native_thread_switch_bail())
        return 1;
    // The escape does not come back, so the request is cleared first. The old context is saved
    // under its own block before the current thread changes.
    g_irq_fast.s_defer_switch_pending = 0;
    l.s_defer_switch_from = l.s_defer_switch_target = 0;
    psx_sched_save_context(cpu, from, pc);
    psx_sched_set_current_tcb(cpu, target);
    debug_server_log_thread_event(32, cpu, from, target, pc);
    g_dirty_interp_active = 0;
    l.s_compiled_interrupt_resume_pc = 0;
    psx_scheduler_escape(PSX_SCHED_THREAD_SWITCH, target, 0);
}

// The handler runs here; the escape point lives in this frame. Value 2 (a guest longjmp
// inside the handler) re-dispatches at the restored pc, as often as it happens, unless the
// longjmp may leave the delivery (can_leave: the run loop can go on at the restored pc and
// the interrupted code can be resumed later at its EPC): then it returns 1 and the delivery
// ends without the interrupted registers, as a longjmp out of a handler does on the console.
// An escape abandons the frames of the translated functions it jumps over, and with them
// their share of the cycle-batch nesting count, which is put back as the handler found it.
static int run_handler(CPUState* cpu, u32 handler, PsxIrqCtxRecord* rec, const u8* mod_ctx, s32 host_depth,
                       bool can_leave)
{
    // Changed between setjmp and longjmp, so it must be volatile; an ordinary local could hold an
    // indeterminate value after the jump.
    volatile u32 target = handler;
    const s32 bb_defer = g_psx_cyc_bb_defer;
    for (;;) {
        // Armed again on each turn, so a further guest longjmp from the dispatch started below
        // lands here too.
        int v = setjmp(exception_jmpbuf);
        if (v == 0) {
            psx_dispatch(cpu, target);
            return 0;
        }
        g_psx_cyc_bb_defer = bb_defer;
        mod_runtime_function_entry_context_restore(mod_ctx);
        psx_snapshot_host_call_restore(host_depth);
        // The abandoned dispatches never lowered their depth, so it goes back to the zero that
        // save_host_context set.
        g_psx_dispatch_depth = 0;
        if (v != 2) {
            debug_server_log_restore_event(4, cpu->pc, 0);
            return 0;
        }
        rec->longjmp_restores++;
        debug_server_log_restore_event(3, cpu->pc, 0);
        if (can_leave && psx_is_dispatchable(cpu->pc) && !(cpu->pc & 3))
            return 1;
        target = cpu->pc;
    }
}

// Works out the handler address from the two instruction words at the vector instead of running
// them. The second half is sign-extended: halves 0x8001 and 0x9000 give 0x80010000 - 0x7000 =
// 0x80009000.
static u32 decode_handler(CPUState* cpu, u32 sr_entry)
{
    if (sr_entry & (1u << 22))
        return PSX_EXC_VECTOR_BEV;
    u32 w0 = cpu->read_word(PSX_EXC_VECTOR);
    u32 w1 = cpu->read_word(PSX_EXC_VECTOR + 4);
    u32 handler = (w0 << 16) + (u32)(s32)(s16)(w1 & 0xFFFF);
    u32 rt = (w1 >> 16) & 31;
    // The skipped instructions would have left the address in this register, so it is written
    // here. Register 0 must stay zero.
    if (rt)
        cpu->gpr[rt] = handler;
    return handler;
}

static u32 choose_epc(CPUState* cpu, u32 hint, u32* candidate_out)
{
    // The hint comes first. The live cpu->pc is used only while a top-level resume is active, and
    // only if it is aligned and lies in RAM or BIOS.
    u32 cand = hint;
    if (!cand && psx_scheduler_top_level_resume_active()) {
        u32 pc = cpu->pc;
        if (pc && !(pc & 3) && (((pc & 0x1FFFFFFC) <= g_psx_ram_mask) || bios_resident(pc)))
            cand = pc;
    }
    *candidate_out = cand;
    // A RAM address is accepted by its range alone, while a BIOS address must also be
    // dispatchable. A rejected candidate is still reported to the diagnostics record.
    if (cand && !(cand & 3) && (ram_resident(cand) || (bios_resident(cand) && psx_is_dispatchable(cand)))) {
        g_exc_escape_reason = PSX_EXC_END_NONE;
        return cand;
    }
    psx_host_write_word(PSX_EXC_SENTINEL, 0);
    // No usable EPC was found. This reason makes deliver put the interrupted registers back when
    // the handler ends on it.
    g_exc_escape_reason = PSX_EXC_END_SENTINEL;
    return PSX_EXC_SENTINEL;
}

// Returns 1 when the handler came back to the thread it interrupted, so that deliver restores the
// registers saved at entry. Mode 3 looks at the thread only, mode 1 at the pc only, mode 2 at
// both; other modes leave just the sentinel case below.
static int same_thread_decision(CPUState* cpu, u32 before, u32 after, u32 real_epc)
{
    int m = psx_irq_same_thread_mode();
    if (m < 0)
        m = (psx_netplay_active() || psx_selfcheck_enabled()) ? 3 : 1;
    s32 reason = g_exc_escape_reason;
    // Compares physical addresses, so a return through another segment still counts as the same
    // place.
    int same_pc = real_epc && ((cpu->pc ^ real_epc) & 0x1FFFFFFF) == 0;
    int d = 0;
    switch (m) {
    case 3:
        d = (reason == 1 || reason == 2) && before && after == before;
        break;
    case 2:
        d = reason != 3 && same_pc && before && after == before;
        break;
    case 1:
        d = reason != 3 && same_pc;
        break;
    default:
        break;
    }
    // Applies in every mode. The sentinel is not where the guest was, so cpu->pc moves to the
    // latched resume pc under a top-level resume, or becomes 0 otherwise.
    if (before && after == before && real_epc == PSX_EXC_SENTINEL && (reason == 1 || reason == 2)) {
        const PsxIrqLatches& l = g_irq_latches;
        if (psx_scheduler_top_level_resume_active()) {
            u32 pc = l.s_compiled_interrupt_resume_pc ? l.s_compiled_interrupt_resume_pc : l.s_last_interrupt_check_pc;
            if (pc)
                cpu->pc = pc;
        } else {
            cpu->pc = 0;
        }
        d = 1;
    }
    return d;
}

// Saved host escape context of one delivery (step 8 of the delivery).
struct DeliveryHostContext {
    void* owner_fiber;
    s32 pending_longjmp;
    s32 interp_active;
    u32 dirty_safe_resume_pc;
    s32 exec_phase;
    s32 dispatch_depth;
    // The enclosing delivery's escape point. exception_jmpbuf is one global, and a nested
    // run_handler overwrites it.
    std::jmp_buf escape_point;
    u8 mod_ctx[32];
    s32 host_call_depth;
};

static void save_host_context(DeliveryHostContext* h)
{
    h->owner_fiber = g_exception_owner_fiber;
    g_exception_owner_fiber = psx_fiber_current();
    h->pending_longjmp = g_pending_exception_longjmp;
    // A value parked for the enclosing delivery must not end this one; it comes back in
    // restore_host_context.
    g_pending_exception_longjmp = 0;
    if (g_psx_call_bail) {
        g_irq_counters.call_bail_anomalies++;
        g_psx_call_bail = 0;
    }
    h->interp_active = g_dirty_interp_active;
    g_dirty_interp_active = 0;
    h->dirty_safe_resume_pc = g_dirty_safe_resume_pc;
    if (psx_irq_exc_clear_resume_latch())
        g_dirty_safe_resume_pc = 0;
    h->exec_phase = g_exec_phase;
    g_exec_phase = 3;
    h->dispatch_depth = g_psx_dispatch_depth;
    g_psx_dispatch_depth = 0;
    std::memcpy(h->escape_point, exception_jmpbuf, sizeof(std::jmp_buf));
    mod_runtime_function_entry_context_save(h->mod_ctx);
    h->host_call_depth = psx_snapshot_host_call_depth();
    // Not put back afterwards, so the number keeps growing and a later delivery does not reuse
    // that of an earlier one.
    g_exc_setjmp_epoch++;
}

// The mod context and the host call depth are absent here because run_handler resets them itself
// when an escape lands.
static void restore_host_context(const DeliveryHostContext* h)
{
    g_exception_owner_fiber = h->owner_fiber;
    g_pending_exception_longjmp = h->pending_longjmp;
    g_dirty_interp_active = h->interp_active;
    std::memcpy(exception_jmpbuf, h->escape_point, sizeof(std::jmp_buf));
    if (psx_irq_exc_clear_resume_latch())
        g_dirty_safe_resume_pc = h->dirty_safe_resume_pc;
    g_exec_phase = h->exec_phase;
    g_psx_dispatch_depth = h->dispatch_depth;
}

static void count_exit(const PsxIrqCtxRecord* rec, u32 lines)
{
    PsxIrqCounters& c = g_irq_counters;
    u64 spent = psx_cycle_count - rec->cycle_entry;
    c.g_exc_cycles_total += spent;
    c.g_exc_exits_total++;
    lines &= 0x7FF;
    if (!lines) {
        c.g_exc_src_deliveries[11]++;
        c.g_exc_src_cycles[11] += spent;
    }
    for (int n = 0; n < 11; n++)
        if (lines & (1u << n)) {
            c.g_exc_src_deliveries[n]++;
            c.g_exc_src_cycles[n] += spent;
        }
}

// Thread switch after the outermost handler (step 18). Returns 1 when the check ends here.
static int switch_after_handler(CPUState* cpu, u32 before, u32 after, u32 real_epc, const u32* gpr, u32 hi, u32 lo,
                                u32 sr_entry)
{
    if (!psx_hle_scheduler_enabled() || !before || !after || before == after)
        return 0;
    if (cpu->read_word(after) != PSX_TCB_IN_USE)
        return 0;
    if (overlay_loader_shadow_native_thread_switch_bail()) {
        finish();
        return 1;
    }
    PsxIrqLatches& l = g_irq_latches;
    // Nonzero depths mean that translated functions are still on the host stack. An immediate
    // escape would abandon their frames, so the switch is parked if the EPC allows the code to go
    // on.
    int nested = g_call_unit_depth != 0 || g_psx_dispatch_depth != 0;
    if (defer_switch_enabled() && (real_epc & 0x1FFF0000) && nested && real_epc && real_epc != PSX_EXC_SENTINEL &&
        !(real_epc & 3) && psx_is_dispatchable(real_epc)) {
        // The interrupted thread continues as if the handler had returned to it. It must also be
        // current again, because complete_deferred_switch drops a request whose origin is no
        // longer current.
        std::memcpy(cpu->gpr, gpr, sizeof cpu->gpr);
        cpu->hi = hi;
        cpu->lo = lo;
        cpu->cop0[PSX_COP0_SR] = sr_entry;
        cpu->pc = real_epc;
        psx_sched_set_current_tcb(cpu, before);
        l.s_defer_switch_from = before;
        l.s_defer_switch_target = after;
        g_irq_fast.s_defer_switch_pending = 1;
        l.s_compiled_interrupt_resume_pc = 0;
        debug_server_log_thread_event(31, cpu, before, after, real_epc);
        return 1;
    }
    debug_server_log_thread_event(30, cpu, before, after, real_epc);
    l.s_compiled_interrupt_resume_pc = 0;
    g_dirty_interp_active = 0;
    psx_scheduler_escape(PSX_SCHED_THREAD_SWITCH, after, 0);
}

// The guest goes on where its longjmp out of a handler led: an enclosing delivery is left
// by the same longjmp (each ends in its own frame), the outermost goes on from the run loop.
// The interrupted code's frames are abandoned with the handler's.
[[noreturn]] static void continue_after_longjmp(CPUState* cpu, u8 enclosing)
{
    // The enclosing delivery's escape point and in_exception are already back in place, so this
    // jump lands in its run_handler with value 2 and does not return.
    if (enclosing)
        psx_restore_state_escape();
    present_flush_if_due();
    g_dirty_interp_active = 0;
    g_irq_latches.s_compiled_interrupt_resume_pc = 0;
    psx_scheduler_escape(PSX_SCHED_RESUME_AT, 0, cpu->pc);
}

static void deliver(CPUState* cpu, u32 hint, u32 pending)
{
    PsxIrqCounters& c = g_irq_counters;
    psx_irq_event_outcome(0x100);
    event_ring_record_aux(1, 0, hint);
    c.g_irq_deliver_count++;
    if (pending & 1)
        c.g_vblank_deliver_count++;
    if (pending & 4)
        c.g_cdrom_deliver_count++;

    PsxIrqCtxRecord* rec = psx_irqctx_begin(cpu);
    ls_note_exception_entry();

    u8 prev_in_exception = in_exception;
    exception_nest_depth++;
    in_exception = 1;
    c.exception_entries_total++;
    // Taken before the handler runs; the cooldown below compares it with what is left to see which
    // lines were acknowledged.
    u32 istat_entry = i_stat;
    u32 lines_entry = i_stat & i_mask;

    u32 sr_entry = cpu->cop0[PSX_COP0_SR];
    // Clears the exception code field, and code 0 means interrupt.
    cpu->cop0[PSX_COP0_CAUSE] &= ~0x7Cu;
    psx_irq_refresh_cause_ip2();
    // Pushes the three enable and mode pairs one level: 0x401 becomes 0x404, which leaves
    // interrupts off in the handler and the old enable one level up.
    cpu->cop0[PSX_COP0_SR] = (sr_entry & ~0x3Fu) | ((sr_entry & 0xF) << 2);
    g_rfe_escape_pending = 0;

    u32 candidate = 0;
    u32 epc = choose_epc(cpu, hint, &candidate);
    cpu->cop0[PSX_COP0_EPC] = epc;
    g_exception_real_epc = epc;
    rec->candidate_pc = candidate;
    rec->epc = epc;
    rec->sp_entry = cpu->gpr[29];
    rec->pump_site = g_cosim_dirty_pump_site;

    // Must come before decode_handler, which may write a register that the interrupted code still
    // needs.
    u32 saved_gpr[32];
    std::memcpy(saved_gpr, cpu->gpr, sizeof saved_gpr);
    u32 saved_hi = cpu->hi, saved_lo = cpu->lo;
    u32 before = psx_sched_current_tcb(cpu);

    u32 handler = decode_handler(cpu, sr_entry);

    DeliveryHostContext host;
    save_host_context(&host);
    // The handler's own paths switch as it runs; an escape back here skips their returns.
    const u8 path = g_psx_exec_path;
    const int left = run_handler(cpu, handler, rec, host.mod_ctx, host.host_call_depth,
                                 g_in_scheduler_run && epc != PSX_EXC_SENTINEL);
    psx_exec_switch(path);
    restore_host_context(&host);

    // A guest longjmp that left the handler keeps the registers it restored and the status
    // register as the handler had it (the guest enables interrupts again itself).
    u32 after = psx_sched_current_tcb(cpu);
    // A handler that left by longjmp set its own registers, so neither the same-thread test nor
    // the restore may touch them.
    int d = left ? 0 : same_thread_decision(cpu, before, after, epc);
    int restore = !left && (d || g_exc_escape_reason == PSX_EXC_END_SENTINEL);
    psx_irqctx_end(rec, cpu, (u32)g_exc_escape_reason, (u32)d, (u32)restore, saved_gpr);
    count_exit(rec, lines_entry);

    if (restore) {
        std::memcpy(cpu->gpr, saved_gpr, sizeof saved_gpr);
        cpu->hi = saved_hi;
        cpu->lo = saved_lo;
    }
    g_rfe_escape_pending = 0;
    g_exc_escape_reason = PSX_EXC_END_NONE;
    u32 sr = cpu->cop0[PSX_COP0_SR];
    // Pops the status register if the handler did not. Delivery requires the enable bit at entry,
    // so finding it set means the pop has been done and a second would lose a level. Here 0x404
    // becomes 0x401.
    if (!left && !(sr & 1))
        cpu->cop0[PSX_COP0_SR] = (sr & ~0x3Fu) | ((sr >> 2) & 0xF);
    in_exception = prev_in_exception;
    if (exception_nest_depth > 0)
        exception_nest_depth--;

    u64 now = psx_cycle_count;
    u32 pending_now = i_stat & i_mask;
    u32 acked = istat_entry & ~i_stat;
    if (pending_now && i_stat == istat_entry)
        g_irq_latches.post_exception_cooldown_until = now + 8192;
    else if ((pending_now | acked) & 0x80)
        g_irq_latches.post_exception_cooldown_until = 0;
    else
        g_irq_latches.post_exception_cooldown_until = now + 128;

    // Balances the increment in psx_check_interrupts, and does so before the exits below that
    // never return.
    if (g_ls_suppress_record > 0)
        g_ls_suppress_record--;

    if (left)
        continue_after_longjmp(cpu, prev_in_exception);
    // Only the outermost delivery may switch threads; a nested one returns into the handler it
    // interrupted.
    if (!prev_in_exception &&
        switch_after_handler(cpu, before, after, epc, saved_gpr, saved_hi, saved_lo, sr_entry))
        return;
    present_flush_if_due();
}

// Allows one further level, and only when the running handler has turned interrupts on again and
// is not already on its way out. The first reason that applies is the one counted.
static int nested_delivery_blocked(u32 sr)
{
    PsxIrqCounters& c = g_irq_counters;
    if (exception_nest_depth >= 2)
        c.g_nestgate_depth++;
    else if (g_rfe_escape_pending)
        c.g_nestgate_rfepend++;
    else if (g_exc_escape_reason)
        c.g_nestgate_escreason++;
    else if (!(sr & 1))
        c.g_nestgate_iec++;
    else
        return 0;
    return 1;
}

static void decide(CPUState* cpu)
{
    g_irq_counters.s_irq_path_eval++;
    u32 sr = cpu->cop0[PSX_COP0_SR];
    u32 pending = i_stat & i_mask;
    u32 soft = cpu->cop0[PSX_COP0_CAUSE] & sr & 0x300;
    if (!pending && !soft) {
        g_irq_latches.outcome_last = 0;
        finish();
        return;
    }
    if (in_exception && nested_delivery_blocked(sr)) {
        g_irq_counters.exception_reentry_blocks++;
        psx_irq_event_outcome(0x201);
        finish();
        return;
    }
    // The wait also holds back software interrupts. Once it has run out it is zeroed, so later
    // checks skip the comparison.
    u64& cool = g_irq_latches.post_exception_cooldown_until;
    if (cool) {
        if (psx_cycle_count < cool) {
            psx_irq_event_outcome(0x202);
            finish();
            return;
        }
        cool = 0;
    }
    if (!(sr & 1)) {
        psx_irq_event_outcome(0x203);
        finish();
        return;
    }
    // Hardware lines still need mask bit 10 here, while soft was already masked with SR when it
    // was computed.
    if ((pending && (sr & 0x400)) || soft) {
        deliver(cpu, resume_hint(), pending);
        return;
    }
    psx_irq_event_outcome(0x204);
    finish();
}

// The countdown's end moves the polled count on by a period and starts it again.
static void next_fast_period(PsxIrqFastState& f)
{
    f.s_fast_maintenance_polled += HOST_POLL_PERIOD;
    f.s_fast_poll_countdown = HOST_POLL_PERIOD;
}

static bool fast_period_ends(PsxIrqFastState& f)
{
    // The check that brings the countdown from 1 to 0 ends the period, so a fresh countdown fires
    // on exactly its HOST_POLL_PERIOD-th check.
    if (--f.s_fast_poll_countdown != 0)
        return false;
    next_fast_period(f);
    return true;
}

static void fast_maintenance(CPUState* cpu)
{
    if (fast_period_ends(g_irq_fast)) {
        host_polls(cpu, g_irq_latches.s_compiled_interrupt_resume_pc);
        debug_server_poll();
    }
}

static inline Path choose_path(u32 pending, u32 soft, u32 sr)
{
    if (in_exception)
        return (sr & 1) ? PATH_FULL : PATH_FINISH;
    // A parked switch takes the full path even with lines pending, because only that path
    // completes it. A software interrupt alone goes there too.
    if (pending || soft || g_irq_fast.s_defer_switch_pending)
        return (g_irq_fast.s_defer_switch_pending || !pending) ? PATH_FULL : PATH_DELIVERY;
    return PATH_FINISH;
}

void psx_check_interrupts(CPUState* cpu)
{
    if (g_psx_guest_time_frozen)
        return;
    // Cycles still held in the batch must reach the global count first, since the cooldown and the
    // check latch read it.
    if (g_psx_cyc_batch || (g_psx_cyc_local_acc && *g_psx_cyc_local_acc))
        psx_cyc_batch_flush();

    PsxIrqLatches& l = g_irq_latches;
    PsxIrqCounters& c = g_irq_counters;
    g_irq_fast.s_present_flush_done = 1;
    u32 hint = resume_hint();
    int netplay = psx_netplay_active();
    if (netplay) {
        if (hint)
            l.s_last_interrupt_check_pc = hint;
        if (!in_exception && !g_irq_fast.s_defer_switch_pending) {
            gpu_vblank_flush_present();
            // Leaves the flag clear when a handler is about to run, so the present is flushed
            // again after it.
            if (!g_psx_guest_time_frozen && psx_interrupt_delivery_needed(cpu))
                g_irq_fast.s_present_flush_done = 0;
        }
    }
    u32 pending = i_stat & i_mask;
    if (netplay && !in_exception && pending == 1 &&
        (l.s_last_interrupt_check_pc == 0x8006CD54 || l.s_last_interrupt_check_pc == 0x800768C8)) {
        finish();
        return;
    }
    g_irq_fast.s_irq_path_entry++;
    u32 sr = cpu->cop0[PSX_COP0_SR];
    if (!in_exception && !g_irq_fast.s_defer_switch_pending && pending && (sr & 0x401) != 0x401) {
        g_irq_fast.s_irq_path_fast[PSX_IRQ_FAST_SR]++;
        fast_maintenance(cpu);
        finish();
        return;
    }
    if (g_idle_skip_enabled < 0)
        psx_idle_skip_decide();

    u32 soft = cpu->cop0[PSX_COP0_CAUSE] & sr & 0x300;
    Path path = choose_path(pending, soft, sr);
    if (path == PATH_FINISH && in_exception) {
        finish();
        return;
    }
    if (path == PATH_FINISH) {
        if (g_idle_skip_enabled > 0) {
            l.s_last_interrupt_check_pc = hint;
            l.s_last_interrupt_check_cycle = psx_cycle_count;
            psx_idle_note_check(cpu, hint);
            // Noting the idle check can raise lines, so the path is chosen again before the exit
            // is treated as idle.
            pending = i_stat & i_mask;
            path = choose_path(pending, soft, sr);
        }
        if (path == PATH_FINISH) {
            g_irq_fast.s_irq_path_fast[PSX_IRQ_FAST_NONE]++;
            fast_maintenance(cpu);
            finish();
            return;
        }
    }

    l.s_last_interrupt_check_pc = hint;
    // From here each way out must lower the count once, through finish or in deliver.
    g_ls_suppress_record++;
    l.s_last_interrupt_check_cycle = psx_cycle_count;
    u64 total = ++c.total_checks;
    if (path == PATH_DELIVERY) {
        if (total % HOST_POLL_PERIOD == 0) {
            host_polls(cpu, hint);
            debug_server_poll();
        }
    } else {
        if (total % HOST_POLL_PERIOD == 0)
            debug_server_poll();
        // May raise lines, which is why decide reads i_stat again instead of using the pending
        // value from above.
        interrupts_service_scheduled_events();
        if ((i_stat & i_mask) == 0)
            psx_idle_note_check(cpu, l.s_last_interrupt_check_pc);
        if (!in_exception) {
            host_polls(cpu, l.s_last_interrupt_check_pc);
            if (g_irq_fast.s_defer_switch_pending && complete_deferred_switch(cpu)) {
                finish();
                return;
            }
            dispatch_count++;
        }
        if (i_stat != l.last_full_path_i_stat) {
            l.last_full_path_i_stat = i_stat;
            event_ring_record(4, 0);
        }
    }
    decide(cpu);
}

// Host polls of every HOST_POLL_PERIOD-th fast check, with the block exit as the resume point.
static void psx_irq_fast_polls(CPUState* cpu, u32 target)
{
    // The latch holds the block exit only while the polls run, then gets its former value back.
    u32 saved = g_irq_latches.s_compiled_interrupt_resume_pc;
    g_irq_latches.s_compiled_interrupt_resume_pc = target;
    host_polls(cpu, target);
    debug_server_poll();
    g_irq_latches.s_compiled_interrupt_resume_pc = saved;
}

// Does not count down itself, so the caller must already have used up the period.
void psx_irq_fast_period_end(CPUState* cpu, u32 target)
{
    next_fast_period(g_irq_fast);
    psx_irq_fast_polls(cpu, target);
}

// The two common block exits, handled without the general path: nothing pending (and no
// idle detector), or lines pending while SR disables them. Outside an exception, with no
// deferred switch and no netplay, this does exactly what the full check does then. The
// inline gate settles most of these itself and sends the rest here.
static int check_fast(CPUState* cpu, u32 target)
{
    PsxIrqFastState& f = g_irq_fast;
    // The flags are joined with bitwise OR to make one test. Each return of 0 comes before any
    // state is changed, so the full check can start afresh.
    if (g_psx_guest_time_frozen | g_psx_cyc_batch | in_exception | f.s_defer_switch_pending | g_psx_netplay_on)
        return 0;
    if (g_psx_cyc_local_acc && *g_psx_cyc_local_acc)
        return 0;
    u32 sr = cpu->cop0[PSX_COP0_SR];
    u64* path;
    if (i_stat & i_mask) {
        if ((sr & 0x401) == 0x401)
            return 0;
        path = &f.s_irq_path_fast[PSX_IRQ_FAST_SR];
    } else {
        // A negative, still undecided idle setting is nonzero as well, so it goes to the full
        // check, which settles it.
        if (g_idle_skip_enabled | (int)(cpu->cop0[PSX_COP0_CAUSE] & sr & 0x300))
            return 0;
        path = &f.s_irq_path_fast[PSX_IRQ_FAST_NONE];
    }
    f.s_irq_path_entry++;
    ++*path;
    f.s_present_flush_done = 1;
    if (fast_period_ends(f))
        psx_irq_fast_polls(cpu, target);
    if (g_ls_suppress_record > 0)
        g_ls_suppress_record--;
    return 1;
}

void psx_check_interrupts_at_slow(CPUState* cpu, u32 target)
{
    if (check_fast(cpu, target))
        return;
    // Lost if the check escapes, as nothing below the call runs then. The thread switch and resume
    // escapes therefore clear the latch themselves.
    u32 saved = g_irq_latches.s_compiled_interrupt_resume_pc;
    g_irq_latches.s_compiled_interrupt_resume_pc = target;
    psx_check_interrupts(cpu);
    g_irq_latches.s_compiled_interrupt_resume_pc = saved;
}

int psx_interrupts_checked_at_current_cycle(u32 pc)
{
    // The fast exits in check_fast do not update these latches, so they never count as a check at
    // this cycle.
    const PsxIrqLatches& l = g_irq_latches;
    return l.s_last_interrupt_check_cycle == psx_get_cycle_count() &&
           ((l.s_last_interrupt_check_pc ^ pc) & 0x1FFFFFFF) == 0;
}

void psx_check_interrupts_dispatch_entry(CPUState* cpu, u32 pc)
{
    // A block exit and the function entry it leads to can share pc and cycle; this avoids a second
    // full check for the same point.
    if (psx_interrupts_checked_at_current_cycle(pc))
        return;
    psx_check_interrupts_at(cpu, pc);
}
