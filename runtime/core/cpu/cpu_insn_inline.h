// The instruction rules every executor shares, written once: the multiply/divide unit's
// results, busy times and mfhi/mflo interlock, the partial-word merges and RFE. The
// interpreter inlines them, translations carry them as private copies through
// runtime/dispatch/recomp_support.h, and cpu_timing.cpp wraps the out-of-line entry points
// (psx_mult_latency_s, psx_muldiv_set, psx_muldiv_stall, ...). Owns nothing.
#pragma once

#include "runtime/core/cpu/cpu_timing_inline.h"

// Multiply busy time by the operand's magnitude: 7 cycles below 2^11, 10 below 2^20, else
// 14, which is PSX_MULT_TAB24 at the leading-zero count of rs | 0x400, as two compares
// that keep the table load off the multiply's path.
static PSX_FORCE_INLINE u32 psx_mult_latency_u_inl(u32 rs)
{
    return 7 + 3 * u32(rs >= 0x800u) + 4 * u32(rs >= 0x100000u);
}
static PSX_FORCE_INLINE u32 psx_mult_latency_s_inl(u32 rs) { return psx_mult_latency_u_inl(rs ^ u32(s32(rs) >> 31)); }

// DIV and DIVU keep the unit busy this long whatever their operands.
constexpr u32 PSX_DIV_LATENCY = 37;

// Results go to hi and lo at once. Division never traps: a zero divisor and the most
// negative dividend over -1 give the R3000A's defined results.
static PSX_FORCE_INLINE void psx_mult_result(CPUState* cpu, u32 rs, u32 rt)
{
    const u64 p = u64(s64(s32(rs)) * s64(s32(rt)));
    cpu->lo = u32(p);
    cpu->hi = u32(p >> 32);
}

static PSX_FORCE_INLINE void psx_multu_result(CPUState* cpu, u32 rs, u32 rt)
{
    const u64 p = u64(rs) * u64(rt);
    cpu->lo = u32(p);
    cpu->hi = u32(p >> 32);
}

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

// The unit's busy time n from the clock, after the batch flush (psx_muldiv_set's rule).
template <class C> static PSX_FORCE_INLINE void psx_muldiv_issue_in(CPUState* cpu, C& c, u32 n)
{
    cpu->muldiv_ready = c.now + (C::common ? n : psx_busy_time_inl(n)); // the common state has no scale
}

// The mfhi/mflo interlock after the batch flush (psx_muldiv_stall's rule): nothing when the
// unit is done; one cycle short is forgiven, the ready time moved back by it; otherwise
// the wait d is charged at once, unscaled, and the active load's credit shrinks by d. The
// flush has left the batch empty, so the wait goes straight to the clock.
template <class C> static PSX_FORCE_INLINE void psx_muldiv_wait_in(CPUState* cpu, C& c)
{
    if (cpu->muldiv_ready <= c.now)
        return;
    const u64 d = cpu->muldiv_ready - c.now;
    if (d == 1) {
        cpu->muldiv_ready -= 1;
        return;
    }
    u8& credit = cpu->load_credits[cpu->load_active];
    credit = d >= credit ? 0 : u8(credit - d);
    if (const u32 n = u32(d))
        psx_charge_now_in(c, n);
}

static inline void psx_muldiv_set_inl(CPUState* cpu, u32 n)
{
    psx_cyc_batch_flush_inl();
    PsxLiveClock c;
    psx_muldiv_issue_in(cpu, c, n);
}

static inline void psx_muldiv_stall_inl(CPUState* cpu)
{
    psx_cyc_batch_flush_inl();
    PsxLiveClock c;
    psx_muldiv_wait_in(cpu, c);
}

// LWL and LWR: the memory word w of the aligned address merged into the register's old
// value by the address's low bits.
static PSX_FORCE_INLINE u32 psx_lwl_merge(u32 w, u32 old, u32 a)
{
    switch (a & 3) {
    case 0: return (w << 24) | (old & 0x00FFFFFFu);
    case 1: return (w << 16) | (old & 0x0000FFFFu);
    case 2: return (w << 8) | (old & 0x000000FFu);
    default: return w;
    }
}

static PSX_FORCE_INLINE u32 psx_lwr_merge(u32 w, u32 old, u32 a)
{
    switch (a & 3) {
    case 0: return w;
    case 1: return (w >> 8) | (old & 0xFF000000u);
    case 2: return (w >> 16) | (old & 0xFFFF0000u);
    default: return (w >> 24) | (old & 0xFFFFFF00u);
    }
}

// SWL and SWR. The merge reads the word straight through the bus pointer; it is not charged.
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

// RFE: pops the status register's mode and interrupt-enable stack (bits 4-5 keep their value).
static inline void psx_rfe(CPUState* cpu)
{
    u32& sr = cpu->cop0[PSX_COP0_SR];
    sr = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
}
