// Everything a translation unit made by tools/recomp includes: the contract's runtime
// calls, and the small routines every unit carries as private inline copies (the cycle
// step, fast loads and charges come from the core's inline header; the partial-word
// loads and stores, the function epilogue and division are here). Only generated code
// and tests of its routines include this file.
#pragma once

#include "mods/runtime/mod_runtime.h"
#include "runtime/core/cpu/cpu_timing_inline.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/precise_slice.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_precision.h"

// Cycle charging inside a translation. While the fast state holds (deferral count above
// 0, no scale, replay, conservative stepping, device service or accumulator) a batched
// charge only adds to the batch, so a run of plain instructions collects its cycles in a
// local count and adds them to the batch in one go before anything that can observe or
// change the clock (a call out of the translation, a flush, an exit). Outside the fast
// state every step charges through psx_cyc_charge as it goes.
__attribute__((always_inline)) static inline bool psx_unit_fast(void)
{
    return g_psx_cyc_bb_defer > 0 && g_psx_gcs_recip_q16 == 0x10000u && !g_ls_replay_active &&
           !g_event_step_conservative && !psx_in_device_service && !g_psx_cyc_local_acc;
}

__attribute__((always_inline)) static inline void psx_unit_commit(u32& local)
{
    if (local) {
        const u32 s = g_psx_cyc_batch + local;
        if (s >= local)
            g_psx_cyc_batch = s;
        else
            psx_cyc_charge(local);
        local = 0;
    }
}

// The unit's copy of psx_cyc_batch_flush, inline for the common case without an
// attached accumulator.
__attribute__((always_inline)) static inline void psx_unit_flush(void)
{
    if (__builtin_expect(g_psx_cyc_local_acc != nullptr, 0)) {
        psx_cyc_batch_flush_inl();
        return;
    }
    const u32 b = g_psx_cyc_batch;
    if (b) {
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
        psx_charge_now_inl(b);
    }
}

// The quiet scoreboard: no load pending or just promoted and no credit left anywhere. An
// instruction step then only charges its issue cycle and writes back what is already
// there, so a run of plain instructions costs its length in cycles and nothing else. The
// local flag q caches "fast state and quiet"; it is read again after anything that may
// have called out of the translation (psx_unit_resync).
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the quiet test reads the scoreboard as words");
__attribute__((always_inline)) static inline bool psx_unit_quiet(const CPUState* cpu)
{
    u64 c[4];
    u32 t; // load_sink, load_active, load_last, load_pending
    std::memcpy(c, cpu->load_credits, sizeof c);
    std::memcpy(&t, &cpu->load_sink, sizeof t);
    return ((c[0] | c[1] | c[2] | c[3]) == 0) &
           ((t & 0xFFFFE0FFu) == ((u32(PSX_LOAD_NONE) << 24) | (u32(PSX_LOAD_NONE) << 16) | (cpu->load_latency & 0xFFu)));
}

// The local q: 0 not quiet, 1 quiet; with the quiet bit set, the bits above it name the
// path the last interrupt check settled on (PSX_IRQ_GATE_*) while nothing since has called
// out or written SR or CAUSE. Every read of the state (resync) forgets that path, so does
// anything that clears q.
typedef u8 PsxUnitQ;

__attribute__((always_inline)) static inline void psx_unit_resync(const CPUState* cpu, bool& fast, PsxUnitQ& q)
{
    fast = psx_unit_fast();
    q = fast && psx_unit_quiet(cpu);
}

// Commit and flush in the fast state, where the flush is the clock add and the deadline
// test. Returns true when it called out (devices serviced, or the rare batch overflow).
__attribute__((always_inline)) static inline bool psx_unit_flush_q(u32& local)
{
    const u32 b = g_psx_cyc_batch, s = b + local;
    if (__builtin_expect(s < b, 0)) {
        psx_unit_commit(local);
        psx_unit_flush();
        return true;
    }
    local = 0;
    if (!s)
        return false;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    psx_cycle_count += s;
    if (psx_next_service_cycle == 0 || psx_cycle_count >= psx_next_service_cycle) {
        psx_devices_service_to_now();
        return true;
    }
    return false;
}

// Block exits and starts keep q across the edge: nothing but a call out can change the
// fast state or the scoreboard, so every step below that calls out clears q, and a block
// start reads the state again only when q is clear.

// The flush before a block exit's interrupt check.
__attribute__((always_inline)) static inline void psx_unit_exit_flush(u32& local, PsxUnitQ& q)
{
    if (q) {
        if (psx_unit_flush_q(local))
            q = false;
        return;
    }
    psx_unit_commit(local);
    psx_unit_flush();
}

// The interrupt check at a block exit; from the quiet state it remembers how it settled,
// so that the next exit, if nothing has called out meanwhile, checks only the batch.
__attribute__((always_inline)) static inline void psx_unit_exit_check(CPUState* cpu, u32 target, PsxUnitQ& q)
{
    const int path = q > 1 ? psx_check_interrupts_again(cpu, target, q >> 1) : psx_check_interrupts_at_r(cpu, target);
    q = q && path != PSX_IRQ_GATE_OUT ? u8(1 | path << 1) : 0;
}

// SR or CAUSE written: the next exit check reads them again.
__attribute__((always_inline)) static inline void psx_unit_sr_written(PsxUnitQ& q) { q &= 1; }

// A block start's commit: only the rare batch overflow calls out.
__attribute__((always_inline)) static inline void psx_unit_commit_q(u32& local, PsxUnitQ& q)
{
    if (local) {
        const u32 s = g_psx_cyc_batch + local;
        if (s >= local) {
            g_psx_cyc_batch = s;
        } else {
            psx_cyc_charge(local);
            q = false;
        }
        local = 0;
    }
}

// The precise-slice hook at a block start (taken only while g_psx_precise_slice is set).
__attribute__((always_inline)) static inline int psx_unit_slice(CPUState* cpu, u32 pc, u32 n, PsxUnitQ& q)
{
    q = false;
    return psx_slice_block_impl(cpu, pc, n, 0);
}

// A block start's fetch: its local count is already committed.
__attribute__((always_inline)) static inline void psx_unit_block_fetch(CPUState* cpu, u32 pc, PsxUnitQ& q)
{
    if (g_psx_icache_tv[(pc & 0xFFCu) >> 2] != pc) {
        psx_icache_fetch_miss(cpu, pc);
        q = false;
    }
}

// A block start's state: read again unless q still holds from before the edge.
__attribute__((always_inline)) static inline void psx_unit_block_state(const CPUState* cpu, bool& fast, PsxUnitQ& q)
{
    if (!q)
        psx_unit_resync(cpu, fast, q);
}

// One batched charge of n cycles: into the local count in the fast state, else now.
__attribute__((always_inline)) static inline void psx_unit_charge(u32 n, u32& local, bool fast)
{
    if (fast)
        local += n;
    else
        psx_cyc_charge(n);
}

// Promotes the pending load into credit index p (32: the sink).
__attribute__((always_inline)) static inline void psx_unit_promote(CPUState* cpu, u8 a, u8 p)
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

// Issue cycle and register naming, common to the step and timed loads. Returns the
// active register (always below 32).
template <u32 Mask> __attribute__((always_inline)) static inline u8 psx_unit_issue(CPUState* cpu, u32& local, bool fast)
{
    const u8 a = cpu->load_active;
    if (cpu->load_credits[a])
        cpu->load_credits[a]--;
    else
        psx_unit_charge(1, local, fast);
    for (u32 m = Mask & ~1u; m; m &= m - 1)
        cpu->load_credits[__builtin_ctz(m)] = 0;
    return a;
}

// The unit's copy of the instruction step, with the register mask fixed at compile time
// so that naming registers becomes plain stores. Credits are addressed through their
// fields (index 32 is the sink) so the compiler can keep guest registers in host ones.
template <u32 Mask> __attribute__((always_inline)) static inline void psx_cyc_step_k(CPUState* cpu, u32& local, bool fast)
{
    const u8 a = psx_unit_issue<Mask>(cpu, local, fast);
    psx_unit_promote(cpu, a, cpu->load_pending);
}

// The step of an instruction that is not part of a run.
template <u32 Mask> __attribute__((always_inline)) static inline void psx_cyc_step_q(CPUState* cpu, u32& local, bool& fast, bool q)
{
    if (q)
        local++;
    else
        psx_cyc_step_k<Mask>(cpu, local, fast);
}

// The unit's copies of the fast word and halfword loads: RAM timing inline (latency 2
// plus 3 wait states), anything else through the runtime's slow path. From the quiet
// state the issue, the promotion and the credit clear change nothing, so the timing is 8
// cycles (issue plus 2 + 3 + 2) and the new pending load; the state is no longer quiet.
template <u32 Mask, u32 Size>
__attribute__((always_inline)) static inline u32 psx_cyc_load_k(CPUState* cpu, u32 addr, u32 rt, u32& local, bool& fast, PsxUnitQ& q)
{
    const u32 phys = addr & 0x1FFFFFFFu;
    if (g_ls_mode != 0 || g_ds_recording || phys >= 0x800000u) {
        psx_unit_commit(local);
        const u32 v = Size == 4 ? psx_cyc_load_word_slow(cpu, addr, rt, Mask) : psx_cyc_load_half_slow(cpu, addr, rt, Mask);
        psx_unit_resync(cpu, fast, q);
        return v;
    }
    if (g_psx_load_delay < 0)
        psx_load_delay_enabled();
    if (g_psx_load_delay && q) {
        local += 8;
        cpu->load_active = 0;
        cpu->load_latency = 5;
        cpu->load_pending = u8(rt);
        q = false;
    } else if (g_psx_load_delay) {
        const u8 a = psx_unit_issue<Mask>(cpu, local, fast);
        const u8 p = cpu->load_pending;
        psx_unit_promote(cpu, a, p == rt ? 0 : p);
        cpu->load_credits[cpu->load_active] = 0;
        cpu->load_active = 0;
        cpu->load_latency = 5;
        psx_unit_charge(cpu->load_last == PSX_LOAD_NONE ? 7 : 5, local, fast);
        cpu->load_pending = u8(rt);
    }
    if (Size == 4) {
        u32 v;
        std::memcpy(&v, g_psx_ram + (phys & g_psx_ram_mask), 4);
        return v;
    }
    u16 v;
    std::memcpy(&v, g_psx_ram + (phys & g_psx_ram_mask), 2);
    return v;
}

// After a load the state turns quiet again once the loaded register was read or its
// credits ran out; runs a little later test for that.
__attribute__((always_inline)) static inline void psx_unit_requalify(const CPUState* cpu, bool fast, PsxUnitQ& q)
{
    if (!q)
        q = fast && psx_unit_quiet(cpu);
}

// Instruction fetch on a line boundary: a miss charges, so the local count goes first.
__attribute__((always_inline)) static inline void psx_icache_fetch_k(CPUState* cpu, u32 pc, u32& local, bool& fast, PsxUnitQ& q)
{
    if (g_psx_icache_tv[(pc & 0xFFCu) >> 2] != pc) {
        psx_unit_commit(local);
        psx_icache_fetch_miss(cpu, pc);
        psx_unit_resync(cpu, fast, q);
    }
}

template <u32 Mask> static inline u32 psx_lwl(CPUState* cpu, u32 a, u32 old, u32 rt, u32& local, bool& fast, PsxUnitQ& q)
{
    const u32 w = psx_cyc_load_k<Mask, 4>(cpu, a & ~3u, rt, local, fast, q);
    switch (a & 3) {
    case 0: return (w << 24) | (old & 0x00FFFFFFu);
    case 1: return (w << 16) | (old & 0x0000FFFFu);
    case 2: return (w << 8) | (old & 0x000000FFu);
    default: return w;
    }
}

template <u32 Mask> static inline u32 psx_lwr(CPUState* cpu, u32 a, u32 old, u32 rt, u32& local, bool& fast, PsxUnitQ& q)
{
    const u32 w = psx_cyc_load_k<Mask, 4>(cpu, a & ~3u, rt, local, fast, q);
    switch (a & 3) {
    case 0: return w;
    case 1: return (w >> 8) | (old & 0xFF000000u);
    case 2: return (w >> 16) | (old & 0xFFFF0000u);
    default: return (w >> 24) | (old & 0xFFFFFF00u);
    }
}

// The merge reads the word straight through the bus pointer; it is not charged.
static inline void psx_swl(CPUState* cpu, u32 a, u32 v)
{
    const u32 m = cpu->read_word(a & ~3u);
    u32 r;
    switch (a & 3) {
    case 0: r = (m & 0xFFFFFF00u) | (v >> 24); break;
    case 1: r = (m & 0xFFFF0000u) | (v >> 16); break;
    case 2: r = (m & 0xFF000000u) | (v >> 8); break;
    default: r = v; break;
    }
    cpu->write_word(a & ~3u, r);
}

static inline void psx_swr(CPUState* cpu, u32 a, u32 v)
{
    const u32 m = cpu->read_word(a & ~3u);
    u32 r;
    switch (a & 3) {
    case 0: r = v; break;
    case 1: r = (m & 0x000000FFu) | (v << 8); break;
    case 2: r = (m & 0x0000FFFFu) | (v << 16); break;
    default: r = (m & 0x00FFFFFFu) | (v << 24); break;
    }
    cpu->write_word(a & ~3u, r);
}

// Unit copies of the multiply/divide timing (same as psx_mult_latency_s/_u,
// psx_muldiv_set and psx_muldiv_stall), inline because arithmetic loops issue them often.
// The table's three steps (7 below 2^11, 10 below 2^20, else 14) as two compares, which
// keep the table load off the multiply's path.
static inline u32 psx_mult_latency_u_k(u32 rs) { return 7 + 3 * u32(rs >= 0x800u) + 4 * u32(rs >= 0x100000u); }
static inline u32 psx_mult_latency_s_k(u32 rs) { return psx_mult_latency_u_k(rs ^ u32(s32(rs) >> 31)); }

static inline void psx_muldiv_set_k(CPUState* cpu, u32 n)
{
    psx_unit_flush();
    cpu->muldiv_ready = psx_cycle_count + (g_psx_gcs_recip_q16 == 0x10000u ? n : psx_gcs_scale_inl(n));
}

static inline void psx_muldiv_stall_k(CPUState* cpu)
{
    psx_unit_flush();
    if (cpu->muldiv_ready <= psx_cycle_count)
        return;
    const u64 d = cpu->muldiv_ready - psx_cycle_count;
    if (d == 1) {
        cpu->muldiv_ready -= 1;
        return;
    }
    u8* credits = psx_load_credit_table(cpu);
    u8& c = credits[cpu->load_active];
    c = d >= c ? 0 : u8(c - d);
    psx_advance_cycles_inl(u32(d));
}

// Out of line: the general multiply/divide timing and the states read again after it.
// The local count comes in by value, the two flags go back as bits 0 and 1.
[[gnu::noinline, maybe_unused]] static unsigned psx_muldiv_set_slow(CPUState* cpu, u32 n, u32 local)
{
    psx_unit_commit(local);
    psx_muldiv_set_k(cpu, n);
    bool fast;
    PsxUnitQ q;
    psx_unit_resync(cpu, fast, q);
    return unsigned(fast) | unsigned(q) << 1;
}

[[gnu::noinline, maybe_unused]] static unsigned psx_muldiv_stall_slow(CPUState* cpu, u32 local)
{
    psx_unit_commit(local);
    psx_muldiv_stall_k(cpu);
    bool fast;
    PsxUnitQ q;
    psx_unit_resync(cpu, fast, q);
    return unsigned(fast) | unsigned(q) << 1;
}

__attribute__((always_inline)) static inline void psx_unit_states(unsigned st, u32& local, bool& fast, PsxUnitQ& q)
{
    local = 0;
    fast = st & 1;
    q = st >> 1;
}

// The multiply/divide issue in a translation: the busy time after the flush, with the
// flush inline in the quiet fast state (the scale is 1 there).
__attribute__((always_inline)) static inline void psx_muldiv_set_q(CPUState* cpu, u32 n, u32& local, bool& fast, PsxUnitQ& q)
{
    if (q && !psx_unit_flush_q(local)) {
        cpu->muldiv_ready = psx_cycle_count + n;
        return;
    }
    psx_unit_states(psx_muldiv_set_slow(cpu, n, local), local, fast, q);
}

// The mfhi/mflo interlock in a translation. In the quiet state every credit is 0, so the
// overlap credit has nothing to give back, and the wait is an immediate charge.
__attribute__((always_inline)) static inline void psx_muldiv_stall_q(CPUState* cpu, u32& local, bool& fast, PsxUnitQ& q)
{
    if (q && !psx_unit_flush_q(local)) {
        if (cpu->muldiv_ready <= psx_cycle_count)
            return;
        const u64 d = cpu->muldiv_ready - psx_cycle_count;
        if (d == 1) {
            cpu->muldiv_ready -= 1;
            return;
        }
        psx_cycle_count += u32(d);
        if (u32(d) && (psx_next_service_cycle == 0 || psx_cycle_count >= psx_next_service_cycle)) {
            psx_devices_service_to_now();
            psx_unit_resync(cpu, fast, q);
        }
        return;
    }
    psx_unit_states(psx_muldiv_stall_slow(cpu, local), local, fast, q);
}

// A multiply or divide whose result the very next instruction reads (mflo/mfhi), from the
// quiet fast state, with n its busy time. Done one after the other, the two steps flush at
// the issue, flush again at the read and then wait out the busy time, testing the service
// deadline after each; the clock only grows, so when the last of those points is short of
// the deadline no test fires and the pair is the clock update alone. Returns false, with
// nothing changed, when it cannot say so (not quiet, batch overflow, deadline in reach);
// the caller then takes the two steps.
__attribute__((always_inline)) static inline bool psx_muldiv_pair_q(CPUState* cpu, u32 n, u32& local, bool q)
{
    if (!q)
        return false;
    const u32 b = g_psx_cyc_batch, s = b + (local + 1);
    if (__builtin_expect(s < b, 0))
        return false;
    const u64 issued = psx_cycle_count + s;
    // The read issues one cycle later; a busy time of 2 leaves one cycle, which the read's
    // interlock forgives; a longer one is waited out to its end.
    const u64 done = issued + (n > 2 ? n : 1);
    if (__builtin_expect(done >= psx_next_service_cycle, 0))
        return false;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    psx_cycle_count = done;
    cpu->muldiv_ready = n == 2 ? issued + 1 : issued + n;
    local = 0;
    return true;
}

// Division never traps: a zero divisor and the most negative dividend over -1 give the
// R3000A's defined results.
static inline void psx_div_result(CPUState* cpu, u32 rs, u32 rt)
{
    const s32 n = s32(rs), d = s32(rt);
    if (d == 0) {
        cpu->lo = n >= 0 ? 0xFFFFFFFFu : 1u;
        cpu->hi = rs;
    } else if (rs == 0x80000000u && d == -1) {
        cpu->lo = 0x80000000u;
        cpu->hi = 0;
    } else {
        cpu->lo = u32(n / d);
        cpu->hi = u32(n % d);
    }
}

static inline void psx_divu_result(CPUState* cpu, u32 rs, u32 rt)
{
    if (rt == 0) {
        cpu->lo = 0xFFFFFFFFu;
        cpu->hi = rs;
    } else {
        cpu->lo = rs / rt;
        cpu->hi = rs % rt;
    }
}

static inline void psx_mult_result(CPUState* cpu, u32 rs, u32 rt)
{
    const u64 p = u64(s64(s32(rs)) * s64(s32(rt)));
    cpu->lo = u32(p);
    cpu->hi = u32(p >> 32);
}

static inline void psx_multu_result(CPUState* cpu, u32 rs, u32 rt)
{
    const u64 p = u64(rs) * u64(rt);
    cpu->lo = u32(p);
    cpu->hi = u32(p >> 32);
}

// Results and busy time, outside a translation's local state.
static inline void psx_div(CPUState* cpu, u32 rs, u32 rt) { psx_div_result(cpu, rs, rt), psx_muldiv_set_k(cpu, 37); }
static inline void psx_divu(CPUState* cpu, u32 rs, u32 rt) { psx_divu_result(cpu, rs, rt), psx_muldiv_set_k(cpu, 37); }
static inline void psx_mult(CPUState* cpu, u32 rs, u32 rt) { psx_mult_result(cpu, rs, rt), psx_muldiv_set_k(cpu, psx_mult_latency_s_k(rs)); }
static inline void psx_multu(CPUState* cpu, u32 rs, u32 rt) { psx_multu_result(cpu, rs, rt), psx_muldiv_set_k(cpu, psx_mult_latency_u_k(rs)); }

// Pops the status register's mode and interrupt-enable stack (bits 4-5 keep their value).
static inline void psx_rfe(CPUState* cpu)
{
    u32& sr = cpu->cop0[PSX_COP0_SR];
    sr = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
}

// Function epilogue: the outermost translated activation flushes the cycle batch.
static inline void psx_fn_epilogue(void)
{
    const int d = g_psx_cyc_bb_defer;
    if (d > 0)
        g_psx_cyc_bb_defer = d - 1;
    if (d <= 1)
        psx_unit_flush();
}
