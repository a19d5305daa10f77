// The interrupt check at block exits, inline in the caller: translated code and the
// dispatcher make it at every exit, and almost always there is nothing to deliver, so the
// two common cases (nothing pending; lines pending while SR disables them) are settled
// here on plain globals and everything else goes to the out-of-line check. Owns nothing;
// the fast-path state below belongs to psx_irq_check.cpp.
#pragma once

#include <cstdint>

#include "netplay/session/netplay.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/dispatch/lockstep.h"

// The controller state the gate reads (declared with the rest in psx_irq.h, which includes
// this header first).
extern u32 i_stat;
extern u32 i_mask;
extern u8 in_exception;

enum { PSX_IRQ_HOST_POLL_PERIOD = 16384 };

// Counters and latches the fast path touches. The fast-path check count (s_fast_maintenance,
// read through psx_irq_fast_maintenance) is kept as the count at the last host poll, a
// multiple of the period, and the checks left until the next one, so that a check only
// decrements and tests one word.
struct PsxIrqFastState {
    u64 s_irq_path_entry; // checks past the entry tests, fast or full
    u64 s_irq_path_fast[2];       // settled fast, by PSX_IRQ_FAST_*
    u32 s_fast_maintenance_polled; // fast-path checks up to the last host poll
    u32 s_fast_poll_countdown;     // fast-path checks until the next host poll, 1 to the period
    int s_present_flush_done;      // set at the start of every check: the present needs no flush
    u32 s_defer_switch_pending;    // a thread switch waits for the next block exit (0 or 1)
};
extern PsxIrqFastState g_irq_fast;

// The fast-path check count, and setting it (the countdown follows).
inline s32 psx_irq_fast_maintenance(const PsxIrqFastState& f)
{
    return s32(f.s_fast_maintenance_polled + (PSX_IRQ_HOST_POLL_PERIOD - f.s_fast_poll_countdown));
}

inline void psx_irq_fast_maintenance_set(PsxIrqFastState& f, s32 count)
{
    const u32 into = u32(count) % PSX_IRQ_HOST_POLL_PERIOD;
    f.s_fast_maintenance_polled = u32(count) - into;
    f.s_fast_poll_countdown = PSX_IRQ_HOST_POLL_PERIOD - into;
}

// n more fast-path checks, counted in bulk by a caller that knows whether any of them polls.
inline void psx_irq_fast_maintenance_add(PsxIrqFastState& f, u32 n)
{
    psx_irq_fast_maintenance_set(f, s32(u32(psx_irq_fast_maintenance(f)) + n));
}

// The guest address of the block entered last: every exit check names the block it goes on
// to, and the dispatcher and the interpreter note the blocks they enter themselves. Read by
// the guest cycle profile's samples.
extern u32 g_psx_last_block;

enum { PSX_IRQ_FAST_SR = 0, PSX_IRQ_FAST_NONE = 1 }; // lines pending but disabled by SR; none pending

// The out-of-line check at a block exit whose next guest pc is `target`: the same fast
// path for the cases the gate below leaves to it, else the full check.
void psx_check_interrupts_at_slow(CPUState* cpu, u32 target);

// The fast-path check that ends a host poll period (its countdown just reached 0): the
// count moves on by a period, the countdown starts again, and the host is polled.
void psx_irq_fast_period_end(CPUState* cpu, u32 target);

// One fast-path check counted: false when it was the period's last and polled the host.
__attribute__((always_inline)) inline bool psx_irq_fast_counted(CPUState* cpu, u32 target)
{
    if (__builtin_expect(--g_irq_fast.s_fast_poll_countdown == 0, 0))
        return psx_irq_fast_period_end(cpu, target), false;
    return true;
}

// What the inline check did: called out of line (the full check or the host polls), or
// settled the exit on one of the two fast paths, changing nothing but its counters.
enum { PSX_IRQ_GATE_OUT = 0, PSX_IRQ_GATE_SR = 1, PSX_IRQ_GATE_NONE = 2 };

// The bookkeeping every inline settlement ends with, after its path's counter. A repeat
// (Again) follows a settlement that set the present's flag, with nothing since that could
// clear it (only the out-of-line check does), so it leaves the flag as it is.
template <bool Again = false> __attribute__((always_inline)) inline int psx_irq_gate_settled(CPUState* cpu, u32 target, int path)
{
    PsxIrqFastState& f = g_irq_fast;
    f.s_irq_path_entry++;
    if (!Again)
        f.s_present_flush_done = 1;
    return psx_irq_fast_counted(cpu, target) ? path : PSX_IRQ_GATE_OUT;
}

// The check at a block exit whose next guest pc is `target`. One combined test settles the
// common case inline: outside an exception, with no deferred switch, netplay, frozen time,
// batch, accumulator, idle detector, software interrupt or lockstep record pending, and
// with either nothing pending or SR disabling what is. Anything else takes the out-of-line
// path, which does exactly what the check always did.
__attribute__((always_inline)) inline int psx_check_interrupts_at_r(CPUState* cpu, u32 target)
{
    g_psx_last_block = target;
    PsxIrqFastState& f = g_irq_fast;
    const u32 sr = cpu->cop0[PSX_COP0_SR];
    const u64 other = u64(u32(g_psx_guest_time_frozen) | g_psx_cyc_batch | in_exception | f.s_defer_switch_pending |
                          u32(g_psx_netplay_on) | u32(g_idle_skip_enabled) | u32(g_ls_suppress_record) |
                          (cpu->cop0[PSX_COP0_CAUSE] & sr & 0x300)) |
                      u64(uintptr_t(g_psx_cyc_local_acc));
    if (__builtin_expect(other != 0, 0))
        return psx_check_interrupts_at_slow(cpu, target), PSX_IRQ_GATE_OUT;
    // Fixed addresses (a branch, not an index) keep the counters' increments independent.
    if (i_stat & i_mask) {
        if (__builtin_expect((sr & 0x401) == 0x401, 0))
            return psx_check_interrupts_at_slow(cpu, target), PSX_IRQ_GATE_OUT;
        ++f.s_irq_path_fast[PSX_IRQ_FAST_SR];
        return psx_irq_gate_settled(cpu, target, PSX_IRQ_GATE_SR);
    }
    ++f.s_irq_path_fast[PSX_IRQ_FAST_NONE];
    return psx_irq_gate_settled(cpu, target, PSX_IRQ_GATE_NONE);
}

// The check again where an earlier one settled inline on `path` and nothing since has
// called out or written SR or CAUSE: of everything the check reads only the batch can
// have changed, so with the batch empty it settles on the same path.
__attribute__((always_inline)) inline int psx_check_interrupts_again_empty(CPUState* cpu, u32 target, int path);

__attribute__((always_inline)) inline int psx_check_interrupts_again(CPUState* cpu, u32 target, int path)
{
    g_psx_last_block = target;
    if (__builtin_expect(g_psx_cyc_batch != 0, 0))
        return psx_check_interrupts_at_r(cpu, target);
    return psx_check_interrupts_again_empty(cpu, target, path);
}

// The same where the caller knows the batch is empty, after g_psx_last_block is set, with
// the fast path named by its counter (PSX_IRQ_FAST_*): false when it called out for the
// host polls. The path stays what it was, so a caller that keeps it needs no new one.
__attribute__((always_inline)) inline bool psx_check_interrupts_again_fast(CPUState* cpu, u32 target, u32 fast)
{
    PsxIrqFastState& f = g_irq_fast;
    ++f.s_irq_path_fast[fast];
    f.s_irq_path_entry++;
    return psx_irq_fast_counted(cpu, target);
}

__attribute__((always_inline)) inline int psx_check_interrupts_again_empty(CPUState* cpu, u32 target, int path)
{
    const u32 fast = path == PSX_IRQ_GATE_SR ? PSX_IRQ_FAST_SR : PSX_IRQ_FAST_NONE;
    return psx_check_interrupts_again_fast(cpu, target, fast) ? path : PSX_IRQ_GATE_OUT;
}

__attribute__((always_inline)) inline void psx_check_interrupts_at(CPUState* cpu, u32 target)
{
    (void)psx_check_interrupts_at_r(cpu, target);
}
