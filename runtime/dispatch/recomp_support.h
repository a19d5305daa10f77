// Everything a translation unit made by tools/recomp includes: the contract's runtime
// calls, and the small routines every unit carries as private inline copies. The rules
// themselves (the step, the charges, the loads' timing, multiply/divide, the partial-word
// merges, RFE) come from the core's inline headers; what is here holds them in the unit's
// local state (the local cycle count, the fast and quiet flags) and derives the shortcuts
// that state allows. Only generated code and tests of its routines include this file.
#pragma once

#include "debug/debug_server.h"
#include "mods/runtime/mod_runtime.h"
#include "runtime/core/bus/psx_memory_quick.h"
#include "runtime/core/cpu/cpu_insn_inline.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/dispatch/precise_slice.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

// Cycle charging inside a translation. While the fast state holds (deferral count above
// 0, no scale, replay, conservative stepping, device service or accumulator) a batched
// charge only adds to the batch, so a run of plain instructions collects its cycles in a
// local count and adds them to the batch in one go before anything that can observe or
// change the clock (a call out of the translation, a flush, an exit). Outside the fast
// state every step charges through psx_cyc_charge as it goes.
__attribute__((always_inline)) static inline bool psx_unit_fast(void)
{
    return g_psx_cyc_bb_defer > 0 && psx_cyc_common_state_inl();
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

// The local flag q caches "fast state and a quiet scoreboard" (psx_scoreboard_quiet_inl);
// it is read again after anything that may have called out of the translation
// (psx_unit_resync). q is 0 not quiet, 1 quiet; with the quiet bit set, the bits above it
// name the path the last interrupt check settled on (PSX_IRQ_GATE_*) while nothing since
// has called out or written SR or CAUSE. Every read of the state (resync) forgets that
// path, so does anything that clears q.
typedef u8 PsxUnitQ;
static_assert((1 | PSX_IRQ_GATE_SR << 1) >> 2 == PSX_IRQ_FAST_SR && (1 | PSX_IRQ_GATE_NONE << 1) >> 2 == PSX_IRQ_FAST_NONE,
              "q >> 2 names the fast path's counter");

// The local flag fast caches psx_unit_fast() in bit 0. Bit 1 (PSX_UNIT_STORE_OPEN) says
// that a store since then found the bus's store-wide tests open (psx_ram_store_quick_open,
// the plain store routines): those change only with the bus's set-up, which nothing but a
// call out can change, and every call out reads fast again, so the stores after it skip
// the tests. An SR write (the cache isolation) or a partial-word store, which go through
// the bus without reading the state again, clear it.
typedef u8 PsxUnitFast;
constexpr PsxUnitFast PSX_UNIT_STORE_OPEN = 2;

__attribute__((always_inline)) static inline void psx_unit_resync(const CPUState* cpu, PsxUnitFast& fast, PsxUnitQ& q)
{
    fast = psx_unit_fast();
    q = fast && psx_scoreboard_quiet_inl(cpu);
}

// The scoreboard exactly as a block's keyed version expects it (the state its predecessor's
// end mostly leaves): the 32 credits as four words, then sink, active, last and pending as
// one, and the latency.
template <u64 C0, u64 C1, u64 C2, u64 C3, u32 T>
__attribute__((always_inline)) static inline bool psx_scoreboard_is_inl(const CPUState* cpu)
{
    u64 c0, c1, c2, c3;
    u32 t;
    std::memcpy(&c0, cpu->load_credits, 8);
    std::memcpy(&c1, cpu->load_credits + 8, 8);
    std::memcpy(&c2, cpu->load_credits + 16, 8);
    std::memcpy(&c3, cpu->load_credits + 24, 8);
    std::memcpy(&t, &cpu->load_sink, sizeof t);
    return ((c0 ^ C0) | (c1 ^ C1) | (c2 ^ C2) | (c3 ^ C3) | (t ^ T) | (cpu->load_latency ^ PSX_RAM_LOAD_LATENCY)) == 0;
}

// Commit and flush in the fast state, where the flush is the clock add and the deadline
// test. Returns true when it called out (devices serviced, or the rare batch overflow).
__attribute__((always_inline)) static inline bool psx_unit_flush_q(u32& local)
{
    const u32 b = g_psx_cyc_batch, s = b + local;
    if (__builtin_expect(s < b, 0)) {
        psx_unit_commit(local);
        psx_cyc_batch_flush_inl();
        return true;
    }
    local = 0;
    g_psx_cyc_batch = s; // the local count joins the batch, and the batch reaches the clock
    PsxCommonClock c;
    psx_cyc_batch_flush_in(c);
    return c.serviced;
}

// Block exits and starts keep q across the edge: nothing but a call out can change the
// fast state or the scoreboard, so every step below that calls out clears q, and a block
// start reads the state again only when q is clear.

// A block exit: the flush, then the interrupt check. From the quiet state the check
// remembers how it settled, so that the next exit, if nothing has called out meanwhile,
// settles the same way: where that holds (q above 1) and the flush serves no device, the
// flush has left the batch empty and the check has nothing left to read.
__attribute__((always_inline)) static inline void psx_unit_exit(CPUState* cpu, u32 target, u32& local, PsxUnitQ& q)
{
    if (q) {
        if (__builtin_expect(psx_unit_flush_q(local), 0)) {
            q = 0;
        } else if (__builtin_expect(q > 1, 1)) {
            // The path repeats, so q stays; its bits above the quiet bit name the counter.
            g_psx_last_block = target;
            if (__builtin_expect(!psx_check_interrupts_again_fast(cpu, target, q >> 2), 0))
                q = 0;
            return;
        }
    } else {
        psx_unit_commit(local);
        psx_cyc_batch_flush_inl();
    }
    const int path = psx_check_interrupts_at_r(cpu, target);
    q = q && path != PSX_IRQ_GATE_OUT ? u8(1 | path << 1) : 0;
}

// SR or CAUSE written: the next exit check reads them again.
__attribute__((always_inline)) static inline void psx_unit_sr_written(PsxUnitQ& q, PsxUnitFast& fast)
{
    q &= 1;
    fast &= 1;
}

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
    if (__builtin_expect(g_psx_icache_tv[(pc & 0xFFCu) >> 2] != pc, 0)) { // hits are the rule
        psx_icache_fetch_miss(cpu, pc);
        q = false;
    }
}

// A block start's state: read again unless q still holds from before the edge.
__attribute__((always_inline)) static inline void psx_unit_block_state(const CPUState* cpu, PsxUnitFast& fast, PsxUnitQ& q)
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

// The unit's copy of the instruction step, with the register mask fixed at compile time
// so that naming registers becomes plain stores, and the cycle charged into the local count.
template <u32 Mask> __attribute__((always_inline)) static inline void psx_cyc_step_k(CPUState* cpu, u32& local, bool fast)
{
    psx_cyc_step_with(cpu, PsxNamedMask{Mask}, [&]() PSX_INLINE_LAMBDA { psx_unit_charge(1, local, fast); });
}

// A step of a run after its first, in the run's step-by-step branch. The step before left
// no load pending, and in the fast state nothing since has called out, so this step's
// promotion only moves the latency into the sink and the last load to none; from the third
// step on (After above 1) it writes what is already there and is left out.
template <u32 Mask, u32 After> __attribute__((always_inline)) static inline void psx_cyc_step_k_next(CPUState* cpu, u32& local, bool fast)
{
    if (!fast) {
        psx_cyc_step_k<Mask>(cpu, local, fast);
        return;
    }
    psx_issue_with(cpu, PsxNamedMask{Mask}, [&]() PSX_INLINE_LAMBDA { local++; });
    if (After == 1) {
        cpu->load_sink = u8(cpu->load_latency);
        cpu->load_last = PSX_LOAD_NONE;
    }
}

// The step of an instruction that is not part of a run.
template <u32 Mask> __attribute__((always_inline)) static inline void psx_cyc_step_q(CPUState* cpu, u32& local, PsxUnitFast& fast, bool q)
{
    if (q)
        local++;
    else
        psx_cyc_step_k<Mask>(cpu, local, fast);
}

// The unit's copies of the fast word and halfword loads: RAM timing inline (latency 2
// plus 3 wait states), anything else through the runtime's slow path. From the quiet
// state the issue, the promotion and the credit clear change nothing, so the timing is 8
// cycles (the issue, then the latency and 2 with no load in flight) and the new pending
// load; the state is no longer quiet.
// psx_cyc_load_kl also says in ld whether it took that quiet path, after which the state
// is known to the translator: what the next instructions' steps and loads do follows from
// their register masks alone, and it emits their charges and the state they leave as
// constants for as long as ld holds (psx_cyc_load_kn, psx_unit_store_l, the runs).
constexpr u32 PSX_UNIT_QUIET_LOAD = 1 + PSX_RAM_LOAD_LATENCY + 2;

template <u32 Size> __attribute__((always_inline)) static inline u32 psx_unit_ram_read(u32 phys)
{
    if (Size == 4) {
        u32 v;
        std::memcpy(&v, g_psx_ram + (phys & g_psx_ram_mask), 4);
        return v;
    }
    u16 v;
    std::memcpy(&v, g_psx_ram + (phys & g_psx_ram_mask), 2);
    return v;
}

template <u32 Mask, u32 Size>
__attribute__((always_inline)) static inline u32 psx_cyc_load_kl(CPUState* cpu, u32 addr, u32 rt, u32& local, PsxUnitFast& fast,
                                                                PsxUnitQ& q, bool& ld)
{
    ld = false;
    const u32 phys = addr & 0x1FFFFFFFu;
    if (g_ls_mode != 0 || g_ds_recording || g_ram_read_watch_active || phys >= 0x800000u) {
        psx_unit_commit(local);
        const u32 v = Size == 4 ? psx_cyc_load_word_slow(cpu, addr, rt, Mask) : psx_cyc_load_half_slow(cpu, addr, rt, Mask);
        psx_unit_resync(cpu, fast, q);
        return v;
    }
    if (g_psx_load_delay < 0)
        psx_load_delay_enabled();
    if (g_psx_load_delay && q) {
        local += PSX_UNIT_QUIET_LOAD;
        cpu->load_active = 0;
        cpu->load_latency = PSX_RAM_LOAD_LATENCY;
        cpu->load_pending = u8(rt);
        q = false;
        ld = true;
    } else if (g_psx_load_delay) {
        psx_load_issue_with(cpu, rt, PsxNamedMask{Mask}, [&]() PSX_INLINE_LAMBDA { psx_unit_charge(1, local, fast); });
        psx_load_access_with(cpu, rt, PSX_RAM_LOAD_LATENCY, [&](u32 n) PSX_INLINE_LAMBDA { psx_unit_charge(n, local, fast); });
    }
    return psx_unit_ram_read<Size>(phys);
}

template <u32 Mask, u32 Size>
__attribute__((always_inline)) static inline u32 psx_cyc_load_k(CPUState* cpu, u32 addr, u32 rt, u32& local, PsxUnitFast& fast, PsxUnitQ& q)
{
    bool ld;
    return psx_cyc_load_kl<Mask, Size>(cpu, addr, rt, local, fast, q, ld);
}

// A word or halfword load that a translation may time itself (its scoreboard known): RAM,
// with nothing recording or watching reads and the load delay on.
__attribute__((always_inline)) static inline bool psx_unit_ram_load_open(u32 addr)
{
    const u32 phys = addr & 0x1FFFFFFFu;
    return !(g_ls_mode != 0 || g_ds_recording || g_ram_read_watch_active || phys >= 0x800000u) && g_psx_load_delay > 0;
}

// A word or halfword load from the state the translator followed (ld): a RAM load charges
// Cost and leaves the state known() writes, as psx_cyc_load_kl's general path would; any
// other load takes that path and ends the followed state.
template <u32 Mask, u32 Size, u32 Cost, class Known>
__attribute__((always_inline)) static inline u32 psx_cyc_load_kn(CPUState* cpu, u32 addr, u32 rt, u32& local, PsxUnitFast& fast,
                                                                PsxUnitQ& q, bool& ld, Known&& known)
{
    if (__builtin_expect(!ld || !psx_unit_ram_load_open(addr), 0)) {
        ld = false;
        return psx_cyc_load_k<Mask, Size>(cpu, addr, rt, local, fast, q);
    }
    local += Cost;
    known();
    return psx_unit_ram_read<Size>(addr & 0x1FFFFFFFu);
}

// No poll-proof delay set: PSX_POLL_PROOF read from its cached slot on every load, as
// psx_switch_int reads it (a reset of the switches empties the slot and the next load
// reads the environment again), kept inline in the byte load's quick test.
__attribute__((always_inline)) static inline bool psx_poll_proof_off(void)
{
    constexpr unsigned row = PsxSwitchName<PSX_SWITCH_KIND_INT>("PSX_POLL_PROOF").index;
    const int64_t v = g_psx_switch_slots[row].value.load(std::memory_order_acquire);
    return __builtin_expect(v != k_psx_switch_unread, 1) ? v < 1 : psx_switch_read(row) < 1;
}

// The unit's byte load. From the fast state, while nothing records or watches reads, no
// device transfer runs and no poll-proof delay is set, a RAM byte is read directly with
// the runtime's timing inline: the issue cycle batched, the access (latency 2 plus 3 wait
// states) charged at once as the runtime charges it, so the devices may be served right
// there. From the quiet state that is the quiet word load's state and 8 cycles, and ld
// says so unless the devices were served. Anything else goes through the runtime.
__attribute__((always_inline)) static inline bool psx_byte_load_quick_open(u32 addr, u32 batch, u32 local)
{
    const u32 phys = addr & 0x1FFFFFFFu;
    return addr < 0xC0000000u && phys < 0x800000u && g_psx_load_delay > 0 && !g_ls_mode && !g_ds_recording &&
           !g_ram_read_watch_active && g_dma_exec_depth <= 0 && psx_poll_proof_off() &&
           u64(batch) + local + PSX_UNIT_QUIET_LOAD <= 0xFFFFFFFFu; // no sum of the charges overflows
}

// The byte load's access after its issue: the local count joins the batch and the access
// reaches the clock; a device service there (served) reads the states again.
__attribute__((always_inline)) static inline u32 psx_unit_byte_access(CPUState* cpu, u32 addr, u32 access, u32& local, PsxUnitFast& fast,
                                                                      PsxUnitQ& q, bool& served)
{
    g_psx_cyc_batch += local;
    local = 0;
    PsxCommonClock c;
    psx_advance_cycles_in(c, access);
    served = c.serviced;
    if (__builtin_expect(served, 0)) {
        psx_unit_resync(cpu, fast, q);
        return psx_cyc_byte_value(addr);
    }
    return g_psx_ram[(addr & 0x1FFFFFFFu) & g_psx_ram_mask];
}

__attribute__((always_inline)) static inline u32 psx_byte_load_access(CPUState* cpu, u32 addr, u32 access, u32& local, PsxUnitFast& fast,
                                                                      PsxUnitQ& q, bool& ld)
{
    bool served;
    const u32 v = psx_unit_byte_access(cpu, addr, access, local, fast, q, served);
    if (served)
        ld = false;
    else
        q = false; // a load is pending
    return v;
}

template <u32 Mask>
__attribute__((always_inline)) static inline u32 psx_cyc_load_bl(CPUState* cpu, u32 addr, u32 rt, u32& local, PsxUnitFast& fast,
                                                                PsxUnitQ& q, bool& ld)
{
    ld = false;
    if (__builtin_expect(!fast || !psx_byte_load_quick_open(addr, g_psx_cyc_batch, local), 0)) {
        psx_unit_commit(local);
        const u32 v = psx_cyc_load_byte(cpu, addr, rt, Mask);
        psx_unit_resync(cpu, fast, q);
        return v;
    }
    u32 access = 0;
    if (q) {
        local++;
        cpu->load_active = 0;
        cpu->load_latency = PSX_RAM_LOAD_LATENCY;
        cpu->load_pending = u8(rt);
        access = PSX_RAM_LOAD_LATENCY + 2;
        ld = true;
    } else {
        psx_load_issue_with(cpu, rt, PsxNamedMask{Mask}, [&]() PSX_INLINE_LAMBDA { local++; });
        psx_load_access_with(cpu, rt, PSX_RAM_LOAD_LATENCY, [&](u32 n) PSX_INLINE_LAMBDA { access = n; });
    }
    return psx_byte_load_access(cpu, addr, access, local, fast, q, ld);
}

// The byte load from the state the translator followed (ld): a RAM byte load charges Issue
// into the local count and Access at once, as psx_cyc_load_bl's general path does, and
// leaves the state known() writes; a device service in the access, or any other load,
// ends the followed state.
template <u32 Mask, u32 Issue, u32 Access, class Known>
__attribute__((always_inline)) static inline u32 psx_cyc_load_bn(CPUState* cpu, u32 addr, u32 rt, u32& local, PsxUnitFast& fast,
                                                                PsxUnitQ& q, bool& ld, Known&& known)
{
    if (__builtin_expect(!ld || !psx_byte_load_quick_open(addr, g_psx_cyc_batch, local), 0)) {
        bool reported;
        ld = false;
        return psx_cyc_load_bl<Mask>(cpu, addr, rt, local, fast, q, reported);
    }
    known();
    local += Issue;
    return psx_byte_load_access(cpu, addr, Access, local, fast, q, ld);
}

// After a load the state turns quiet again once the loaded register was read or its
// credits ran out; runs a little later test for that.
__attribute__((always_inline)) static inline void psx_unit_requalify(const CPUState* cpu, bool fast, PsxUnitQ& q)
{
    if (!q)
        q = fast && psx_scoreboard_quiet_inl(cpu);
}

// Instruction fetch on a line boundary: a miss charges, so the local count goes first.
__attribute__((always_inline)) static inline void psx_icache_fetch_k(CPUState* cpu, u32 pc, u32& local, PsxUnitFast& fast, PsxUnitQ& q)
{
    if (__builtin_expect(g_psx_icache_tv[(pc & 0xFFCu) >> 2] != pc, 0)) { // hits are the rule
        psx_unit_commit(local);
        psx_icache_fetch_miss(cpu, pc);
        psx_unit_resync(cpu, fast, q);
    }
}

// The same fetch right after a load that reported its quiet path in ld: a miss reads the
// state again, so the state after the load is no longer known.
__attribute__((always_inline)) static inline void psx_icache_fetch_kl(CPUState* cpu, u32 pc, u32& local, PsxUnitFast& fast, PsxUnitQ& q,
                                                                      bool& ld)
{
    if (__builtin_expect(g_psx_icache_tv[(pc & 0xFFCu) >> 2] != pc, 0)) { // hits are the rule
        psx_icache_fetch_k(cpu, pc, local, fast, q);
        ld = false;
    }
}

// The back edge of a block that only waits (a load, register instructions, the branch back;
// the translator proves that no pass changes what the next one reads), after a pass that
// took the quiet paths from the load on and whose exit check settled inline (q above 1),
// so that it left the batch empty, the state quiet and the same as the pass before it.
// Until the devices are next due, and short of the interrupt check that polls the host,
// every further pass would do exactly what this one did: charge Cycles and settle its
// check the same way, with nothing else read or written. Those passes are taken here at
// once: the clock and the checks' counters move as they would have.
template <u32 Cycles> __attribute__((always_inline)) static inline void psx_unit_spin_skip(CPUState* cpu, PsxUnitQ q)
{
    (void)cpu;
    if (q <= 1)
        return;
    const u64 now = psx_cycle_count, deadline = psx_next_service_cycle;
    if (deadline <= now + Cycles)
        return;
    u64 n = (deadline - now - 1) / Cycles; // every pass's flush stays short of the deadline
    PsxIrqFastState& f = g_irq_fast;
    const u32 polls_in = f.s_fast_poll_countdown;
    if (n > polls_in - 1)
        n = polls_in - 1;
    if (n == 0)
        return;
    psx_cycle_count = now + n * Cycles;
    f.s_irq_path_entry += n;
    f.s_irq_path_fast[q >> 2] += n;
    f.s_fast_poll_countdown -= u32(n); // short of the poll
}

// A one-block loop's passes held (the translator's copy of the loop at L_..._held). It runs a
// loop this way only when its pass is register instructions, plain stores and line fetches (no
// load, multiply, hook or PGXP note), no slicing runs, and the pass before and its exit called
// nothing out (q above 1 from the exit's start to its end). Then every further pass whose
// fetches hit and whose stores take the inline path would, at its exit, only add its cycles to
// the clock (the batch empty), settle its check on the same fast path, count it and name the
// loop's start as the last block: while that leaves the clock short of the device service and
// the countdown short of the host poll, nothing reads any of it, so the passes' cycles and
// checks are summed in registers and reach the clock and the counters together
// (psx_unit_held_commit) before anything else could read them: at the exit that leaves, or
// would serve or poll, and before a fetch that misses or a store the bus must take.
__attribute__((always_inline)) static inline bool psx_unit_held_pass(u64& cycles, u32& checks, u32& local, u64 room, u32 room_checks,
                                                                     bool taken)
{
    if (taken && cycles + local <= room && checks < room_checks) {
        cycles += local;
        local = 0;
        checks++;
        return true;
    }
    return false;
}

// The held passes' exits as they would have left the clock and the check counters.
__attribute__((always_inline)) static inline void psx_unit_held_commit(u64 cycles, u32 checks, u32 path, u32 start)
{
    if (checks == 0)
        return;
    psx_cycle_count += cycles;
    PsxIrqFastState& f = g_irq_fast;
    f.s_irq_path_fast[path] += checks;
    f.s_irq_path_entry += checks;
    f.s_fast_poll_countdown -= checks;
    g_psx_last_block = start;
}

// The partial-word loads: the word's timed load, then the merge (psx_lwl_merge, psx_lwr_merge);
// psx_swl and psx_swr come from the core as they are.
template <u32 Mask> static inline u32 psx_lwl(CPUState* cpu, u32 a, u32 old, u32 rt, u32& local, PsxUnitFast& fast, PsxUnitQ& q)
{
    return psx_lwl_merge(psx_cyc_load_k<Mask, 4>(cpu, a & ~3u, rt, local, fast, q), old, a);
}

template <u32 Mask> static inline u32 psx_lwr(CPUState* cpu, u32 a, u32 old, u32 rt, u32& local, PsxUnitFast& fast, PsxUnitQ& q)
{
    return psx_lwr_merge(psx_cyc_load_k<Mask, 4>(cpu, a & ~3u, rt, local, fast, q), old, a);
}

// A word, halfword or byte store after its step: a plain RAM store (the watched text's
// compare included) inline while the bus is as set up for play, which neither reads nor
// changes the clock or the scoreboard; anything else through the CPU's store routine as
// a call out, which ends a state the translator followed (ld). The value is already
// narrowed to the width.
// The store's inline path alone: true when it took the store, false (nothing done) when the
// bus must.
template <u32 Size>
__attribute__((always_inline)) static inline bool psx_unit_store_quick(CPUState* cpu, u32 a, u32 v, PsxUnitFast& fast)
{
    // The CPU's store routine is read only where it is needed: while the store-wide tests
    // are known open, the quick store is all there is.
    const psx_write_fn bus = Size == 4 ? cpu->write_word : Size == 2 ? cpu->write_half : cpu->write_byte;
    const psx_write_fn plain = Size == 4 ? psx_write_word : Size == 2 ? psx_write_half : psx_write_byte;
    if (__builtin_expect(((fast & PSX_UNIT_STORE_OPEN) || (bus == plain && psx_ram_store_quick_open())) &&
                             psx_ram_store_quick_text_at(a, v, Size),
                         1)) {
        fast |= PsxUnitFast((fast & 1) << 1); // only the fast state keeps it until the next call out
        return true;
    }
    return false;
}

template <u32 Size>
__attribute__((always_inline)) static inline void psx_unit_store_l(CPUState* cpu, u32 a, u32 v, u32& local, PsxUnitFast& fast, PsxUnitQ& q,
                                                                   bool& ld)
{
    if (__builtin_expect(psx_unit_store_quick<Size>(cpu, a, v, fast), 1))
        return;
    ld = false;
    const psx_write_fn w = Size == 4 ? cpu->write_word : Size == 2 ? cpu->write_half : cpu->write_byte;
    psx_unit_commit(local);
    w(a, v);
    psx_unit_resync(cpu, fast, q);
}

template <u32 Size>
__attribute__((always_inline)) static inline void psx_unit_store(CPUState* cpu, u32 a, u32 v, u32& local, PsxUnitFast& fast, PsxUnitQ& q)
{
    bool ld = false;
    psx_unit_store_l<Size>(cpu, a, v, local, fast, q, ld);
}

// Out of line: the general multiply/divide timing and the states read again after it.
// The local count comes in by value, the two flags go back as bits 0 and 1.
[[gnu::noinline, maybe_unused]] static unsigned psx_muldiv_set_slow(CPUState* cpu, u32 n, u32 local)
{
    psx_unit_commit(local);
    psx_muldiv_set_inl(cpu, n);
    PsxUnitFast fast;
    PsxUnitQ q;
    psx_unit_resync(cpu, fast, q);
    return unsigned(fast) | unsigned(q) << 1;
}

[[gnu::noinline, maybe_unused]] static unsigned psx_muldiv_stall_slow(CPUState* cpu, u32 local)
{
    psx_unit_commit(local);
    psx_muldiv_stall_inl(cpu);
    PsxUnitFast fast;
    PsxUnitQ q;
    psx_unit_resync(cpu, fast, q);
    return unsigned(fast) | unsigned(q) << 1;
}

__attribute__((always_inline)) static inline void psx_unit_states(unsigned st, u32& local, PsxUnitFast& fast, PsxUnitQ& q)
{
    local = 0;
    fast = st & 1;
    q = st >> 1;
}

// The multiply/divide issue in a translation: the busy time after the flush, with the
// flush inline in the fast state. A pending load changes neither; after it, with nothing
// called out, the fast state still holds and only the scoreboard is read again, as the
// out-of-line path's resync would read it.
__attribute__((always_inline)) static inline void psx_muldiv_set_q(CPUState* cpu, u32 n, u32& local, PsxUnitFast& fast, PsxUnitQ& q)
{
    if (q && !psx_unit_flush_q(local)) {
        PsxCommonClock c;
        psx_muldiv_issue_in(cpu, c, n);
        return;
    }
    if (!q && (fast & 1) && !psx_unit_flush_q(local)) {
        PsxCommonClock c;
        psx_muldiv_issue_in(cpu, c, n);
        q = psx_scoreboard_quiet_inl(cpu);
        return;
    }
    psx_unit_states(psx_muldiv_set_slow(cpu, n, local), local, fast, q);
}

// The mfhi/mflo interlock in a translation, with the flush inline in the fast state; the
// wait shrinks the active load's credit the same way whether or not one is pending. A
// device service in the wait reads the states again.
__attribute__((always_inline)) static inline void psx_muldiv_stall_q(CPUState* cpu, u32& local, PsxUnitFast& fast, PsxUnitQ& q)
{
    if (q && !psx_unit_flush_q(local)) {
        PsxCommonClock c;
        psx_muldiv_wait_in(cpu, c);
        if (c.serviced)
            psx_unit_resync(cpu, fast, q);
        return;
    }
    if (!q && (fast & 1) && !psx_unit_flush_q(local)) {
        PsxCommonClock c;
        psx_muldiv_wait_in(cpu, c);
        if (c.serviced)
            psx_unit_resync(cpu, fast, q);
        else
            q = psx_scoreboard_quiet_inl(cpu);
        return;
    }
    psx_unit_states(psx_muldiv_stall_slow(cpu, local), local, fast, q);
}

// The mfhi/mflo wait in a block's quiet version, after its flush (Free: the active load has
// no credit the wait could shrink): false, with the states read again, when the wait served
// the devices or changed the scoreboard.
template <bool Free> __attribute__((always_inline)) static inline bool psx_muldiv_wait_known(CPUState* cpu, PsxUnitFast& fast, PsxUnitQ& q)
{
    PsxCommonClock c;
    const bool changes = !Free && cpu->muldiv_ready > c.now + 1;
    psx_muldiv_wait_in(cpu, c);
    if (__builtin_expect(c.serviced || changes, 0)) {
        psx_unit_resync(cpu, fast, q);
        return false;
    }
    return true;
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

// Function epilogue: the outermost translated activation flushes the cycle batch.
static inline void psx_fn_epilogue(void)
{
    const int d = g_psx_cyc_bb_defer;
    if (d > 0)
        g_psx_cyc_bb_defer = d - 1;
    if (d <= 1)
        psx_cyc_batch_flush_inl();
}
