// The hot timing rules, each written once here and inlined wherever it runs: the charging
// routines over a clock record, the common-state test, the per-instruction step and the
// timed loads' issue and access, busy times, the scoreboard's quiet test and the RAM fast
// loads. The out-of-line entry points of the same names without the _inl suffix
// (psx_clock.cpp, cpu_timing.cpp) wrap these; translations (through
// runtime/dispatch/recomp_support.h) and the interpreter's runs instantiate the same
// templates over their own local state, so every path behaves the same.
#pragma once

#include <cstring>

#include "debug/debug_server.h"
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

// The common state of the batched charges: no guest cycle scale, no lockstep replay, no
// conservative stepping, outside the device service, no accumulator attached. There a
// charge is plain arithmetic on the clock and the batch; the fast paths of translations
// and of the interpreter's runs test this once and then charge in locals.
static PSX_FORCE_INLINE bool psx_cyc_common_state_inl(void)
{
    return g_psx_gcs_recip_q16 == 0x10000u && !g_ls_replay_active && !g_event_step_conservative &&
           !psx_in_device_service && !g_psx_cyc_local_acc;
}

// The clock as the charging routines see it. Each routine is written once over a clock
// record C: now (the cycle counter), batch and limit (the cycle batch and its limit),
// deadline (the next service cycle; 0, service at the next check, is always reached),
// due() (a service is due at now), service() (the device service, the record's view of the
// clock brought up to date around it) and common (the caller knows the common state holds,
// so no charge takes the exact path and no scale applies). PsxClock is the clock globals
// themselves; the interpreter's runs pass a record holding them in locals.
template <bool Common> struct PsxClock {
    static constexpr bool common = Common;
    u64& now = psx_cycle_count;
    u32& batch = g_psx_cyc_batch;
    u32& limit = g_psx_cyc_batch_limit;
    const u64& deadline = psx_next_service_cycle;
    bool serviced = false; // service() was called

    PSX_FORCE_INLINE bool due() const { return (Common || !psx_in_device_service) && now >= deadline; }
    PSX_FORCE_INLINE void service()
    {
        psx_devices_service_to_now();
        serviced = true;
    }
};
typedef PsxClock<false> PsxLiveClock;   // any state
typedef PsxClock<true> PsxCommonClock;  // the common state known to hold

// The last step of every charge: n cycles reach the clock, and the devices are served
// when the deadline is reached.
template <class C> static PSX_FORCE_INLINE void psx_clock_add_in(C& c, u32 n)
{
    c.now += n;
    if (__builtin_expect(c.due(), 0))
        c.service();
}

// A charge made now; outside the common state a lockstep replay or conservative stepping
// takes the exact path instead.
template <class C> static PSX_FORCE_INLINE void psx_charge_now_in(C& c, u32 n)
{
    if constexpr (!C::common) {
        if (g_ls_replay_active || g_event_step_conservative) {
            psx_advance_cycles_slow(n);
            return;
        }
    }
    psx_clock_add_in(c, n);
}

// Folds the pending batch into n (a sum that overflows charges the batch on its own);
// false when nothing is left to charge.
template <class C> static PSX_FORCE_INLINE bool psx_fold_batch_in(C& c, u32& n)
{
    const u32 b = c.batch;
    if (b) {
        c.batch = 0;
        c.limit = 0;
        const u32 s = n + b;
        if (__builtin_expect(s < b, 0))
            psx_clock_add_in(c, b);
        else
            n = s;
    }
    return n != 0;
}

// An immediate unscaled charge: the batch and n reach the clock together.
template <class C> static PSX_FORCE_INLINE void psx_advance_cycles_in(C& c, u32 n)
{
    if (psx_fold_batch_in(c, n))
        psx_charge_now_in(c, n);
}

// The batched charge once the scale, a replay, conservative stepping, the device service
// and an accumulator are out of the way (as in the common state): n joins the batch while
// translated functions defer every charge to it, or while the batch stays short of its
// limit (set as a batch begins: the cycles to the deadline, at most 64, at least 1);
// otherwise the batch and n reach the clock together.
template <class C> static PSX_FORCE_INLINE void psx_cyc_charge_batched_in(C& c, u32 n)
{
    const u32 b = c.batch, s = b + n;
    const bool overflow = s < b;
    if (__builtin_expect(!overflow, 1)) {
        if (g_psx_cyc_bb_defer > 0) {
            c.batch = s;
            return;
        }
        if (b == 0) {
            const u64 now = c.now, deadline = c.deadline;
            c.limit = deadline > now ? (deadline - now < 64 ? u32(deadline - now) : 64) : 1;
        }
        if (s < c.limit) {
            c.batch = s;
            return;
        }
    }
    c.batch = 0;
    c.limit = 0;
    if (overflow) {
        psx_clock_add_in(c, b);
    } else {
        n = s;
        if (n == 0)
            return;
    }
    psx_charge_now_in(c, n);
}

// The batch reaches the clock.
template <class C> static PSX_FORCE_INLINE void psx_cyc_batch_flush_in(C& c)
{
    const u32 b = c.batch;
    if (b) {
        c.batch = 0;
        c.limit = 0;
        psx_charge_now_in(c, b);
    }
}

// Adds n to the clock now: the exact path while replaying or stepping conservatively.
static PSX_FORCE_INLINE void psx_charge_now_inl(u32 n)
{
    PsxLiveClock c;
    psx_charge_now_in(c, n);
}

// Applies the live guest cycle scale; the carry keeps the fraction between charges.
static inline u32 psx_gcs_scale_inl(u32 n)
{
    u64 t = (u64)n * g_psx_gcs_recip_q16 + (g_psx_gcs_frac & 0xFFFFu);
    g_psx_gcs_frac = (u32)(t & 0xFFFFu);
    return (u32)(t >> 16);
}

// Busy times (multiply/divide, GTE) are guest CPU cycles, so they shrink with the scale.
static PSX_FORCE_INLINE u32 psx_busy_time_inl(u32 n)
{
    return g_psx_gcs_recip_q16 == 0x10000u ? n : psx_gcs_scale_inl(n);
}

static inline void psx_advance_cycles_inl(u32 n)
{
    PsxLiveClock c;
    psx_advance_cycles_in(c, n);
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
            psx_advance_cycles_inl(v);
            g_psx_cyc_local_acc = acc;
            *acc = n;
        } else {
            *acc = v + n;
        }
        return;
    }
    PsxLiveClock c;
    psx_cyc_charge_batched_in(c, n);
}

static PSX_FORCE_INLINE void psx_cyc_charge_inl(u32 n)
{
    if (__builtin_expect(psx_cyc_common_state_inl(), 1)) {
        // psx_cyc_charge_batched_in's cases that only add to the batch.
        u32 b = g_psx_cyc_batch;
        u32 s = b + n;
        if (s >= b && (g_psx_cyc_bb_defer > 0 || (b != 0 && s < g_psx_cyc_batch_limit))) {
            g_psx_cyc_batch = s;
            return;
        }
    }
    psx_cyc_charge_full_inl(n);
}

// The accumulator's part of the batch flush (nothing attaches one today).
static inline void psx_cyc_flush_acc_inl(u32* acc)
{
    if (*acc) {
        g_psx_cyc_local_acc = nullptr;
        u32 v = *acc;
        *acc = 0;
        psx_advance_cycles_inl(v);
        g_psx_cyc_local_acc = acc;
    }
}

static PSX_FORCE_INLINE void psx_cyc_batch_flush_inl(void)
{
    if (u32* acc = g_psx_cyc_local_acc; __builtin_expect(acc != nullptr, 0))
        psx_cyc_flush_acc_inl(acc);
    PsxLiveClock c;
    psx_cyc_batch_flush_in(c);
}

// psx_gte_stall: wait until the coprocessor is free.
static inline void psx_gte_stall_inl(CPUState* cpu)
{
    psx_cyc_batch_flush_inl();
    if (cpu->gte_ready > psx_cycle_count)
        psx_advance_cycles_inl((u32)(cpu->gte_ready - psx_cycle_count));
}

// psx_gte_set: wait until the coprocessor is free, then mark it busy for `latency` cycles.
static inline void psx_gte_set_inl(CPUState* cpu, u32 latency)
{
    psx_gte_stall_inl(cpu);
    cpu->gte_ready = psx_cycle_count + psx_busy_time_inl(latency);
}

// The per-instruction step, made before each instruction's effect: the issue cycle is
// paid by the credit of the active load while one is left, else charged; each register
// the instruction names ends the overlap of that register's load (its credit goes to 0);
// the pending load is promoted into its register's credit (the sink's, index 32, when it
// has none). A timed load's issue is the same step, except that a pending load of its own
// destination is overwritten: that load's latency goes to index 0. Every path makes it
// through these routines; they differ only in how a cycle is charged (batched, into a
// translation's local count, at once) and in how the named registers are given (Names:
// a mask, fixed at compile time in translations so the naming becomes plain stores, or
// the interpreter's decoded slots). Credits are addressed through their fields (the sink
// apart), so the compiler keeps guest registers in host ones around them.

// Registers named by a mask (bit r for register r; register 0 is ignored).
struct PsxNamedMask {
    u32 mask;
    PSX_FORCE_INLINE void clear(CPUState* cpu) const
    {
        for (u32 m = mask & ~1u; m; m &= m - 1)
            cpu->load_credits[__builtin_ctz(m)] = 0;
    }
};

// The issue cycle and the naming; returns the active register (always below 32).
template <class Names, class Charge>
static PSX_FORCE_INLINE u8 psx_issue_with(CPUState* cpu, const Names& names, Charge&& charge)
{
    const u8 a = cpu->load_active;
    if (cpu->load_credits[a])
        cpu->load_credits[a]--;
    else
        charge();
    names.clear(cpu);
    return a;
}

// Moves the pending load's latency into credit index p (32: the sink); a is the active
// register as the issue found it.
static PSX_FORCE_INLINE void psx_promote_inl(CPUState* cpu, u8 a, u8 p)
{
    const u8 lat = u8(cpu->load_latency);
    if (p < 32)
        cpu->load_credits[p] = lat;
    else
        cpu->load_sink = lat;
    cpu->load_last = p;
    cpu->load_active = u8(a | (p & 0x1F));
    cpu->load_pending = PSX_LOAD_NONE;
}

template <class Names, class Charge>
static PSX_FORCE_INLINE void psx_cyc_step_with(CPUState* cpu, const Names& names, Charge&& charge)
{
    const u8 a = psx_issue_with(cpu, names, charge);
    psx_promote_inl(cpu, a, cpu->load_pending);
}

// A timed load's issue: the step, with a pending load of rt overwritten.
template <class Names, class Charge>
static PSX_FORCE_INLINE void psx_load_issue_with(CPUState* cpu, u32 rt, const Names& names, Charge&& charge)
{
    const u8 a = psx_issue_with(cpu, names, charge);
    const u8 p = cpu->load_pending;
    psx_promote_inl(cpu, a, p == rt ? 0 : p);
}

// A timed load's access after its issue: the active load's overlap ends; the new load
// has the given latency (2 plus the region's wait states for a data load), its access is
// charged, with 2 cycles more when no load was in flight before it (the issue promoted
// none), and it becomes the pending load of rt.
template <class Charge>
static PSX_FORCE_INLINE void psx_load_access_with(CPUState* cpu, u32 rt, u32 latency, Charge&& charge)
{
    cpu->load_credits[cpu->load_active] = 0;
    cpu->load_active = 0;
    cpu->load_latency = latency;
    charge(cpu->load_last == PSX_LOAD_NONE ? latency + 2 : latency);
    cpu->load_pending = u8(rt);
}

// The latency of a RAM word or halfword load: 2 plus 3 wait states.
constexpr u32 PSX_RAM_LOAD_LATENCY = 5;

static PSX_FORCE_INLINE void psx_cyc_step_inl(CPUState* cpu, u32 reg_mask)
{
    psx_cyc_step_with(cpu, PsxNamedMask{reg_mask}, []() PSX_INLINE_LAMBDA { psx_cyc_charge_inl(1); });
}

// Whole timing of a RAM word or halfword load, batched.
static PSX_FORCE_INLINE void psx_ram_load_timing_inl(CPUState* cpu, u32 rt, u32 reg_mask)
{
    psx_load_issue_with(cpu, rt, PsxNamedMask{reg_mask}, []() PSX_INLINE_LAMBDA { psx_cyc_charge_inl(1); });
    psx_load_access_with(cpu, rt, PSX_RAM_LOAD_LATENCY, [](u32 n) PSX_INLINE_LAMBDA { psx_cyc_charge_inl(n); });
}

// The quiet scoreboard: no load pending or just promoted and no credit left anywhere. An
// instruction step then only charges its issue cycle and writes back what is already
// there, so a run of plain instructions costs its length in cycles and nothing else.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the quiet test reads the scoreboard as words");
static PSX_FORCE_INLINE bool psx_scoreboard_quiet_inl(const CPUState* cpu)
{
    // Four word loads ORed in place: read as one array, the compiler copies the credits
    // through the stack first.
    u64 c0, c1, c2, c3;
    u32 t; // load_sink, load_active, load_last, load_pending
    std::memcpy(&c0, cpu->load_credits, 8);
    std::memcpy(&c1, cpu->load_credits + 8, 8);
    std::memcpy(&c2, cpu->load_credits + 16, 8);
    std::memcpy(&c3, cpu->load_credits + 24, 8);
    std::memcpy(&t, &cpu->load_sink, sizeof t);
    return ((c0 | c1 | c2 | c3) == 0) &
           ((t & 0xFFFFE0FFu) == ((u32(PSX_LOAD_NONE) << 24) | (u32(PSX_LOAD_NONE) << 16) | (cpu->load_latency & 0xFFu)));
}

// Word and halfword loads of generated code: RAM directly, anything else (or any
// lockstep, capture or read-watch mode) through the timed slow path of the bus.
template <typename T, T (*Slow)(CPUState*, u32, u32, u32)>
static PSX_FORCE_INLINE T psx_cyc_fast_load_inl(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask)
{
    u32 phys = addr & 0x1FFFFFFFu;
    if (g_ls_mode != 0 || g_ds_recording || g_ram_read_watch_active || phys >= 0x800000u)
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
