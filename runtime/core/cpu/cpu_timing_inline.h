// Inline copies of the hot timing routines: the instruction step, the batched and
// immediate charges, the batch flush and the RAM fast loads. Generated code and the
// runtime's hot paths include this file; the out-of-line entry points of the same names
// without the _inl suffix (psx_clock.cpp, cpu_timing.cpp) are thin wrappers over these,
// so every copy behaves the same.
#pragma once

#include <cstring>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/overlay/overlay.h"

// The 33-entry credit table: load_credits[0..31] and load_sink as index 32.
static PSX_FORCE_INLINE u8* psx_load_credit_table(CPUState* cpu)
{
    return reinterpret_cast<u8*>(cpu) + offsetof(CPUState, load_credits);
}

static inline void psx_service_if_due_inl(void)
{
    if (!psx_in_device_service &&
        (psx_next_service_cycle == 0 || psx_cycle_count >= psx_next_service_cycle))
        psx_devices_service_to_now();
}

// Adds n to the clock now: the exact path while replaying or stepping conservatively.
static inline void psx_charge_now_inl(u32 n)
{
    if (g_ls_replay_active || g_event_step_conservative) {
        psx_advance_cycles_slow(n);
        return;
    }
    psx_cycle_count += n;
    psx_service_if_due_inl();
}

// Folds the pending batch into *n; returns 0 when nothing is left to charge.
static inline int psx_fold_batch_inl(u32* n)
{
    u32 b = g_psx_cyc_batch;
    if (b) {
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
        u32 s = *n + b;
        if (s < b) {
            psx_cycle_count += b;
            psx_service_if_due_inl();
        } else {
            *n = s;
        }
    }
    return *n != 0;
}

// Applies the live guest cycle scale; the carry keeps the fraction between charges.
static inline u32 psx_gcs_scale_inl(u32 n)
{
    u64 t = (u64)n * g_psx_gcs_recip_q16 + (g_psx_gcs_frac & 0xFFFFu);
    g_psx_gcs_frac = (u32)(t & 0xFFFFu);
    return (u32)(t >> 16);
}

static inline void psx_advance_cycles_inl(u32 n)
{
    if (psx_fold_batch_inl(&n))
        psx_charge_now_inl(n);
}

static inline void psx_cpu_charge_inl(u32 n)
{
    if (g_psx_gcs_recip_q16 != 0x10000u) {
        n = psx_gcs_scale_inl(n);
        if (n == 0)
            return;
    }
    psx_advance_cycles_inl(n);
}

// The whole batched charge; psx_cyc_charge_inl below takes the common cases inline.
static inline void psx_cyc_charge_full_inl(u32 n)
{
    if (g_psx_gcs_recip_q16 != 0x10000u) {
        if (!g_psx_gcs_batch) {
            psx_cpu_charge_inl(n);
            return;
        }
        n = psx_gcs_scale_inl(n);
        if (n == 0)
            return;
    }
    if (g_ls_replay_active || g_event_step_conservative) {
        psx_advance_cycles_inl(n);
        return;
    }
    if (psx_in_device_service) {
        psx_cycle_count += n;
        return;
    }
    if (u32* acc = g_psx_cyc_local_acc) {
        u32 v = *acc;
        if (v + n < v || v + n > 0x0FFFFFFFu) {
            g_psx_cyc_local_acc = nullptr;
            if (psx_fold_batch_inl(&v))
                psx_charge_now_inl(v);
            g_psx_cyc_local_acc = acc;
            *acc = n;
        } else {
            *acc = v + n;
        }
        return;
    }
    u32 b = g_psx_cyc_batch;
    u32 s = b + n;
    bool overflow = s < b;
    if (!overflow) {
        if (g_psx_cyc_bb_defer > 0) {
            g_psx_cyc_batch = s;
            return;
        }
        if (b == 0) {
            u64 now = psx_cycle_count, deadline = psx_next_service_cycle;
            u32 limit = 1;
            if (deadline > now)
                limit = deadline - now < 64 ? (u32)(deadline - now) : 64;
            g_psx_cyc_batch_limit = limit;
        }
        if (s < g_psx_cyc_batch_limit) {
            g_psx_cyc_batch = s;
            return;
        }
    }
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    if (overflow) {
        psx_cycle_count += b;
        psx_service_if_due_inl();
    } else {
        n = s;
        if (n == 0)
            return;
    }
    psx_charge_now_inl(n);
}

static PSX_FORCE_INLINE void psx_cyc_charge_inl(u32 n)
{
    if (__builtin_expect(g_psx_gcs_recip_q16 == 0x10000u && !g_ls_replay_active && !g_event_step_conservative &&
                             !psx_in_device_service && !g_psx_cyc_local_acc,
                         1)) {
        u32 b = g_psx_cyc_batch;
        u32 s = b + n;
        if (s >= b && (g_psx_cyc_bb_defer > 0 || (b != 0 && s < g_psx_cyc_batch_limit))) {
            g_psx_cyc_batch = s;
            return;
        }
    }
    psx_cyc_charge_full_inl(n);
}

static inline void psx_cyc_batch_flush_inl(void)
{
    if (u32* acc = g_psx_cyc_local_acc) {
        if (*acc) {
            g_psx_cyc_local_acc = nullptr;
            u32 v = *acc;
            *acc = 0;
            if (psx_fold_batch_inl(&v))
                psx_charge_now_inl(v);
            g_psx_cyc_local_acc = acc;
        }
    }
    u32 b = g_psx_cyc_batch;
    if (b) {
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
        psx_charge_now_inl(b);
    }
}

// psx_gte_set: wait until the coprocessor is free, then mark it busy for `latency` cycles.
static inline void psx_gte_set_inl(CPUState* cpu, u32 latency)
{
    psx_cyc_batch_flush_inl();
    if (cpu->gte_ready > psx_cycle_count)
        psx_advance_cycles_inl((u32)(cpu->gte_ready - psx_cycle_count));
    cpu->gte_ready = psx_cycle_count + (g_psx_gcs_recip_q16 == 0x10000u ? latency : psx_gcs_scale_inl(latency));
}

// Issue cycle of an instruction: a credit of the active load pays for it when one is left.
static PSX_FORCE_INLINE void psx_consume_issue_inl(CPUState* cpu, u8* credits)
{
    u8 a = cpu->load_active;
    if (credits[a])
        credits[a]--;
    else
        psx_cyc_charge_inl(1);
}

// Naming a register ends the overlap of that register's load.
static PSX_FORCE_INLINE void psx_clear_named_credits_inl(u8* credits, u32 reg_mask)
{
    reg_mask &= ~1u;
    while (reg_mask) {
        credits[__builtin_ctz(reg_mask)] = 0;
        reg_mask &= reg_mask - 1;
    }
}

// Moves the pending load's latency into credit index p (32: the sink).
static PSX_FORCE_INLINE void psx_promote_inl(CPUState* cpu, u8* credits, u8 p)
{
    credits[p] = (u8)cpu->load_latency;
    cpu->load_last = p;
    cpu->load_active |= p & 0x1F;
    cpu->load_pending = PSX_LOAD_NONE;
}

static PSX_FORCE_INLINE void psx_cyc_step_inl(CPUState* cpu, u32 reg_mask)
{
    u8* credits = psx_load_credit_table(cpu);
    psx_consume_issue_inl(cpu, credits);
    psx_clear_named_credits_inl(credits, reg_mask);
    psx_promote_inl(cpu, credits, cpu->load_pending);
}

// Issue, register naming and promotion of a timed load; a pending load of the same
// destination is overwritten, so its credits go to index 0.
static PSX_FORCE_INLINE void psx_load_issue_inl(CPUState* cpu, u8* credits, u32 rt, u32 reg_mask)
{
    psx_consume_issue_inl(cpu, credits);
    psx_clear_named_credits_inl(credits, reg_mask);
    u8 p = cpu->load_pending;
    psx_promote_inl(cpu, credits, p == rt ? 0 : p);
}

// Whole timing of a RAM word or halfword load (latency 2 + 3 wait states), batched.
static PSX_FORCE_INLINE void psx_ram_load_timing_inl(CPUState* cpu, u32 rt, u32 reg_mask)
{
    u8* credits = psx_load_credit_table(cpu);
    psx_load_issue_inl(cpu, credits, rt, reg_mask);
    credits[cpu->load_active] = 0;
    cpu->load_active = 0;
    cpu->load_latency = 5;
    psx_cyc_charge_inl(cpu->load_last == PSX_LOAD_NONE ? 7 : 5);
    cpu->load_pending = (u8)rt;
}

// Word and halfword loads of generated code: RAM directly, anything else (or any
// lockstep or capture mode) through the timed slow path of the bus.
template <typename T, T (*Slow)(CPUState*, u32, u32, u32)>
static PSX_FORCE_INLINE T psx_cyc_fast_load_inl(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask)
{
    u32 phys = addr & 0x1FFFFFFFu;
    if (g_ls_mode != 0 || g_ds_recording || phys >= 0x800000u)
        return Slow(cpu, addr, rt, reg_mask);
    if (g_psx_load_delay < 0)
        psx_load_delay_enabled();
    if (g_psx_load_delay)
        psx_ram_load_timing_inl(cpu, rt, reg_mask);
    T v;
    std::memcpy(&v, g_psx_ram + (phys & g_psx_ram_mask), sizeof v);
    return v;
}

static PSX_FORCE_INLINE u32 psx_cyc_load_word_inl(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask)
{
    return psx_cyc_fast_load_inl<u32, psx_cyc_load_word_slow>(cpu, addr, rt, reg_mask);
}

static PSX_FORCE_INLINE u16 psx_cyc_load_half_inl(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask)
{
    return psx_cyc_fast_load_inl<u16, psx_cyc_load_half_slow>(cpu, addr, rt, reg_mask);
}
