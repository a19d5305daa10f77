// The interrupt check's quiet outcomes inline, for the interpreter's runs, which make a
// check at almost every taken branch: whether a check was already made at this cycle and
// pc, and psx_check_interrupts_quick's common case. Owns nothing.
#pragma once

#include <cstdint>

#include "netplay/session/netplay.h"
#include "runtime/core/irq/psx_irq_internal.h"
#include "runtime/dispatch/lockstep.h"

// Whether the last full check was made at cycle now and at pc.
__attribute__((always_inline)) inline bool psx_irq_checked_at_cycle_inl(u64 now, u32 pc)
{
    const PsxIrqLatches& l = g_irq_latches;
    return l.s_last_interrupt_check_cycle == now && ((l.s_last_interrupt_check_pc ^ pc) & 0x1FFFFFFFu) == 0;
}

// psx_interrupts_checked_at_current_cycle.
__attribute__((always_inline)) inline bool psx_irq_checked_at_inl(u32 pc)
{
    u64 now = psx_cycle_count + g_psx_cyc_batch;
    if (g_psx_cyc_local_acc)
        now += *g_psx_cyc_local_acc;
    return psx_irq_checked_at_cycle_inl(now, pc);
}

// The effects of n of psx_check_interrupts_quick's quiet outcomes once their tests have
// passed, with pending = i_stat & i_mask the same for all of them. Short: the caller knows
// that they stop short of the host poll's check, so the countdown only moves down.
template <bool Short = false> __attribute__((always_inline)) inline void psx_irq_quick_effects_n_inl(u32 pending, u32 n)
{
    PsxIrqFastState& f = g_irq_fast;
    f.s_present_flush_done = 1;
    f.s_irq_path_entry += n;
    f.s_irq_path_fast[pending ? PSX_IRQ_FAST_SR : PSX_IRQ_FAST_NONE] += n;
    if (Short || __builtin_expect(n < f.s_fast_poll_countdown, 1))
        f.s_fast_poll_countdown -= n;
    else
        psx_irq_fast_maintenance_add(f, n);
}

// Whether the quiet check after n more of them is the host poll's, which takes the full
// path.
__attribute__((always_inline)) inline bool psx_irq_quick_polls_after_inl(u32 n)
{
    return (g_irq_fast.s_fast_poll_countdown - n - 1) % PSX_IRQ_HOST_POLL_PERIOD == 0;
}

// psx_check_interrupts_quick with nothing batched, no accumulator and no lockstep record
// pending: 1 when the check was made (its effects exactly), 0 with nothing done.
__attribute__((always_inline)) inline int psx_check_interrupts_quick_inl(CPUState* cpu)
{
    const PsxIrqFastState& f = g_irq_fast;
    const u32 sr = cpu->cop0[PSX_COP0_SR];
    const u32 pending = i_stat & i_mask;
    const u32 blocked = pending ? u32((sr & 0x401) == 0x401)
                                : u32(g_idle_skip_enabled) | (cpu->cop0[PSX_COP0_CAUSE] & sr & 0x300);
    const u64 other = u64(u32(g_psx_guest_time_frozen) | g_psx_cyc_batch | in_exception | f.s_defer_switch_pending |
                          u32(g_psx_netplay_on) | u32(g_ls_suppress_record) | blocked) |
                      u64(uintptr_t(g_psx_cyc_local_acc));
    if (other != 0 || psx_irq_quick_polls_after_inl(0))
        return 0;
    psx_irq_quick_effects_n_inl<true>(pending, 1);
    return 1;
}
