// Everything a translation unit made by tools/recomp includes: the contract's runtime
// calls, and the small routines every unit carries as private inline copies (the cycle
// step, fast loads and charges come from the core's inline header; the partial-word
// loads and stores, the function epilogue and division are here). Only generated code
// and tests of its routines include this file.
#pragma once

#include "runtime/core/cpu_timing_inline.h"
#include "runtime/core/psx_icache.h"
#include "runtime/dispatch/dispatch_deps.h"
#include "runtime/dispatch/psx_game_tables.h"

static inline u32 psx_lwl(CPUState* cpu, u32 a, u32 old, u32 rt, u32 mask)
{
    const u32 w = psx_cyc_load_word_inl(cpu, a & ~3u, rt, mask);
    switch (a & 3) {
    case 0: return (w << 24) | (old & 0x00FFFFFFu);
    case 1: return (w << 16) | (old & 0x0000FFFFu);
    case 2: return (w << 8) | (old & 0x000000FFu);
    default: return w;
    }
}

static inline u32 psx_lwr(CPUState* cpu, u32 a, u32 old, u32 rt, u32 mask)
{
    const u32 w = psx_cyc_load_word_inl(cpu, a & ~3u, rt, mask);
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

// Division never traps: a zero divisor and the most negative dividend over -1 give the
// R3000A's defined results.
static inline void psx_div(CPUState* cpu, u32 rs, u32 rt)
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
    psx_muldiv_set(cpu, 37);
}

static inline void psx_divu(CPUState* cpu, u32 rs, u32 rt)
{
    if (rt == 0) {
        cpu->lo = 0xFFFFFFFFu;
        cpu->hi = rs;
    } else {
        cpu->lo = rs / rt;
        cpu->hi = rs % rt;
    }
    psx_muldiv_set(cpu, 37);
}

static inline void psx_mult(CPUState* cpu, u32 rs, u32 rt)
{
    const u64 p = u64(s64(s32(rs)) * s64(s32(rt)));
    cpu->lo = u32(p);
    cpu->hi = u32(p >> 32);
    psx_muldiv_set(cpu, psx_mult_latency_s(rs));
}

static inline void psx_multu(CPUState* cpu, u32 rs, u32 rt)
{
    const u64 p = u64(rs) * u64(rt);
    cpu->lo = u32(p);
    cpu->hi = u32(p >> 32);
    psx_muldiv_set(cpu, psx_mult_latency_u(rs));
}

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
        psx_cyc_batch_flush_inl();
}
