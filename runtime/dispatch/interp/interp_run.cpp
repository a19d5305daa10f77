// interp_exec_run: the interpreter's straight-line runs. In the common state (no hooks,
// exact charging) plain operations, RAM loads and stores, branches and jumps, and calls
// through the call policy run with the clock, the cycle batch and the counters in locals,
// from blocks decoded once where the code allows (interp_block.h), and a taken transfer
// the driver would chain goes on here after the same interrupt pump (shortened when it
// repeats one with nothing called out since); everything else runs through
// exec_one_fetched. Either way every instruction has exactly the effects exec_one_fetched
// gives it.
#include <cstring>
#include <iterator>

#include "debug/debug_server.h"
#include "mods/runtime/mod_runtime.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory_quick.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/cpu_timing_inline.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_irq_quick.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/interp/interp_block.h"
#include "runtime/dispatch/interp/interp_exec_state.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_draw_clamp.h"
#include "runtime/dispatch/recomp_support.h" // the scoreboard's quiet test
#include "runtime/overlay/overlay.h"

using namespace interp_internal;

namespace {

// The common state: no instruction hooks, no draw clamp, exact unscaled charging outside
// the device service, the cache switch read.
inline bool fast_state_ok()
{
    return !(g_psx_mod_instruction_hooks | g_psx_draw_distance_clamp_live | g_ls_replay_active |
             g_event_step_conservative | psx_in_device_service) &&
           g_psx_cyc_local_acc == nullptr && g_psx_gcs_recip_q16 == 0x10000u && g_psx_icache_active >= 0;
}

// The driver's step after a taken transfer to target, made inside a run when the driver
// would simply go on interpreting there: its tests that end or divert the stretch, then
// its count and its interrupt pump when the check has one of its quiet outcomes. False
// with nothing done but the cycle-batch flush the check begins with, and the driver takes
// the transfer. dirty_page caches a page found changed (pages only turn clean through a
// device service or a general step, after which the caller resets it); resync takes the
// common state's test after the flush, which may service devices (serviced is then set);
// pumped is set when the quiet interrupt check was made.
inline __attribute__((always_inline)) bool branch_continue(CPUState* cpu, u32 target, const InterpRunCtx* ctx,
                                                           u64 count_after, u32& dirty_page, u32& resync,
                                                           u32& pumped, u32& serviced)
{
    if (!ctx->may_chain || g_psx_call_bail || g_rfe_escape_pending || target == 0 || target == ctx->ret_pc ||
        g_psx_mod_function_entry_hooks || (count_after & 0xFFF) == 0)
        return false;
    u32 tphys = target & 0x1FFFFFFFu;
    if (tphys < 0x800000u)
        tphys &= g_psx_ram_mask;
    if (tphys < 0x10000u)
        return false;
    if ((tphys >> 12) != dirty_page) {
        if (!dirty_ram_is_dirty(target))
            return false;
        dirty_page = tphys >> 12;
    }
    if (overlay_loader_is_candidate(tphys))
        return false;
    if (!psx_irq_checked_at_inl(target)) {
        if (g_psx_cyc_batch || (g_psx_cyc_local_acc && *g_psx_cyc_local_acc)) {
            serviced |= g_psx_cyc_local_acc || psx_cycle_count + g_psx_cyc_batch >= psx_next_service_cycle;
            psx_cyc_batch_flush(); // may service devices
            resync |= !fast_state_ok();
        }
        if (!psx_check_interrupts_quick_inl(cpu))
            return false;
        ld_flush(cpu->gpr);
        g_dirty_ram_last_pump_insns = ++g_dirty_ram_insns_run;
        pumped = 1;
    } else {
        g_dirty_ram_insns_run++;
    }
    cpu->pc = target;
    return true;
}

// A run in its common state, with the clock, the cycle batch, the counters and the
// scoreboard's quiet test in locals: plain register operations, RAM loads and stores
// (inline when no bus observer but the executed-code pages needs them), branches, jumps
// and calls whose delay slot is one of those run here; anything else runs through
// exec_one_fetched with the locals committed around it. Every instruction has exactly the
// effects exec_one_fetched gives it, and the run ends where interp_exec_run's own loop
// ends it.
struct FastSeg {
    CPUState* cpu;
    const InterpRunCtx* ctx;
    u32 pc;       // in: the first instruction; Again: the next one, not yet run
    u32 page_end;
    u64 quiet;
};

// Transfers that went on inside a run with a quiet interrupt check, by target: an entry
// holds the tag of the run state it was made in (the epoch, moved on by every call out,
// which forgets them all at once) with target | 1.
constexpr u32 k_chain_bits = 8;
u64 s_chained[1u << k_chain_bits];
u32 s_chain_epoch;

inline u64 chain_fresh_tag()
{
    if (++s_chain_epoch == 0) { // wrapped: old tags could match again
        std::memset(s_chained, 0, sizeof s_chained);
        s_chain_epoch = 1;
    }
    return u64(s_chain_epoch) << 32;
}

// The first instruction after pc on pc's page that a sequential run must stop after.
inline u32 stop_of(u32 pc, u32 page_end, u32 ret_pc) { return ret_pc > pc && ret_pc < page_end ? ret_pc : page_end; }

// A block's cycle steps from one entry scoreboard. With the load delay on and no batch
// deferral (k_gate_timed) they read nothing but the scoreboard, the batch (empty as the
// block begins) and the deadline (far enough that no service and no short batch limit
// falls inside), so a run entered with the same scoreboard moves the clock, leaves the
// batch and its limit and the scoreboard as the one that made the record did. Two by
// block slot; Block::timed says whether any holds, Block::time_ways which.
constexpr u32 k_scoreboard_words = (offsetof(CPUState, load_latency) + 4 - offsetof(CPUState, load_credits)) / 8;
static_assert(k_scoreboard_words == 5);
struct BlockTime {
    u64 key[k_scoreboard_words]; // the scoreboard as the block began (load_credits .. load_latency)
    u64 fin[k_scoreboard_words]; // and as its steps left it
    u16 dnow;   // cycles the clock moved
    u8 batch, limit;
    u8 keep_limit; // no charge set the batch limit: it stays as it was
    u8 q;          // the scoreboard's quiet test as the steps left it
    u8 pad[2];
};
BlockTime s_block_times[1u << k_block_bits][2]; // a block entered from two states keeps both

// What record rec's steps leave: the scoreboard, the clock, the batch and its limit, the
// quiet test.
inline __attribute__((always_inline)) void apply_record(const BlockTime& rec, u8* credits, u64& now, u32& batch,
                                                        u32& limit, u32& q)
{
    for (u32 k = 0; k < k_scoreboard_words; k++) // word by word: a string copy starts slowly
        std::memcpy(credits + 8 * k, &rec.fin[k], 8);
    now += rec.dnow;
    batch = rec.batch;
    if (!rec.keep_limit)
        limit = rec.limit;
    q = rec.q;
}

// Block b's timing record for the scoreboard sb it begins with, or none.
inline const BlockTime* time_record(const Block& b, const u64* sb)
{
    if (b.timed != BLOCK_TIME_ON)
        return nullptr;
    const BlockTime* rec = s_block_times[&b - g_blocks];
    for (u32 w = 0; w < 2; w++, rec++)
        if ((b.time_ways >> w & 1) && ((sb[0] ^ rec->key[0]) | (sb[1] ^ rec->key[1]) | (sb[2] ^ rec->key[2]) |
                                       (sb[3] ^ rec->key[3]) | (sb[4] ^ rec->key[4])) == 0)
            return rec;
    return nullptr;
}
constexpr u32 k_limit_unset = ~0u; // no batch limit is this large
constexpr u32 k_timed_bails = 8;

// The load delay slot's pending load (g_ld_pend_*) in locals, with the same steps: st is
// 0 with none, 1 armed, 2 armed and one instruction old. Its register and value are read
// and written back only when there is one or a load made one (no wide copy of the four
// globals, which the narrow reads after it could not take from the store buffer).
struct PendLoad {
    u32 st = g_ld_pend_armed ? 1u + (g_ld_pend_age != 0) : 0u;
    u32 rt = st ? g_ld_pend_rt : 0u, val = st ? g_ld_pend_val : 0u;
    u32 loaded = 0;

    [[gnu::always_inline]] void put() const
    {
        g_ld_pend_armed = st != 0;
        g_ld_pend_age = st == 2;
        if (loaded) {
            g_ld_pend_rt = rt;
            g_ld_pend_val = val;
        }
    }
    [[gnu::always_inline]] void commit(u32* r)
    {
        st = 0;
        if (rt)
            r[rt] = val;
        r[0] = 0;
    }
    // ld_age
    [[gnu::always_inline]] void age_step(u32* r)
    {
        if (st) {
            if (st == 2)
                commit(r);
            else
                st = 2;
        }
    }
    // Register reg as the next age step leaves it.
    [[gnu::always_inline]] u32 peek(const u32* r, u32 reg) const { return st == 2 && rt == reg && reg ? val : r[reg]; }
    // load_result
    [[gnu::always_inline]] void result(u32* r, u32 t, u32 v)
    {
        if (!t)
            return;
        if (st && rt != t)
            commit(r);
        st = 1;
        rt = t;
        val = v;
        loaded = 1;
    }
};

// What a chain of blocks (SegRun::run_chain) reads of the run's state and leaves.
struct ChainIo {
    u32* r;
    CPUState* cpu;
    const u8* host;
    u8* credits;
    u32 pc, page_end, ret_pc, gen, gates, icache_on, pumps, batch, limit, q;
    u64 now, deadline, quiet, budget, insns, pump_insns, count_base, chain_tag, tag_epoch;
    // How it ended: whether a transfer went on; the transfer or call at at (word w) the
    // caller takes on; the timed block and op the general steps take on.
    u32 moved, at, w, target, link, jalr;
    Block* bail;
    u32 bail_op, bail_gen0, bail_noted;
};

// Runs the run from f.pc in the common state. Done: *out is filled. Again: f.pc is the
// next instruction, not yet run, and the common state must be tested anew.
enum class SegEnd { Again, Done };

// The run's state and steps in one object: every step is inlined into run() and run()
// into run_segment, so the compiler keeps the members as locals (steps written as
// lambdas capturing each other left the clock and the batch in memory).
struct SegRun {
    FastSeg& f;
    InterpStep* const out;
    CPUState* const cpu = f.cpu;
    u32* const r = cpu->gpr;
    u8* const credits = psx_load_credit_table(cpu);
    const InterpRunCtx* const ctx = f.ctx;
    const u32 ret_pc = ctx->ret_pc;
    const u64 budget = ctx->budget;
    const bool icache_on = g_psx_icache_active != 0;
    const bool byte_extra = psx_poll_proof_cycles() != 0; // byte loads then take the bus's own timing
    // Held as locals once run() is inlined (the object's address never escapes), so the
    // byte stores into the scoreboard cannot make the compiler reload them.
    u64 now = 0, deadline = 0, quiet = f.quiet, insns = 0;
    u32 batch = 0, limit = 0, gen = 0;
    u32 line_ok = 1; // the cache line whose tags were last tested (1: none): later words of it hit
    u32 dirty_page = ~0u; // a RAM page found changed, with no service or general step since
    u32 q = psx_unit_quiet(cpu), resync = 0; // words, not bools: no narrow spill and wide reload
    u32 calm = 0; // q and no pending load: recomputed after every instruction that may change either
    u64 chain_tag = chain_fresh_tag(); // this run's transfers in s_chained since the last call out
    u32 ev = 0; // a service or a store may have changed resync or gen since a block's op last looked
    // The current block's words all hit in the instruction cache, known from its epoch
    // (tag_epoch, read as the block began) until a call out, a service or a bus store.
    u32 tags = 0;
    u64 tag_epoch = 0;
    // Repeated quiet interrupt checks not yet counted where the check keeps its counts
    // (their pending lines cannot change before a call out, which commits them first), and
    // insns as the last of them was made.
    u32 pumps = 0;
    u64 pump_insns = 0;
    // The tests of the loads' and stores' short paths that only a call out can change,
    // made again after each one (regate).
    u32 gates = 0;
    enum : u32 { k_gate_load = 1, k_gate_byte = 2, k_gate_store = 4, k_gate_quick = 8, k_gate_timed = 16 };
    u32 pc = f.pc, page_end = f.page_end, stop = stop_of(pc, page_end, ret_pc);
    const u8* host = g_psx_ram + ((pc & 0x1FFFFFFFu) & g_psx_ram_mask & ~0xFFFu);

    [[gnu::always_inline]] void reload()
    {
        now = psx_cycle_count;
        deadline = psx_next_service_cycle;
        batch = g_psx_cyc_batch;
        limit = g_psx_cyc_batch_limit;
        gen = g_dirty_ram_exec_pc_gen;
    }
    [[gnu::always_inline]] void regate()
    {
        gates = (!g_ls_mode && !g_ds_recording && g_psx_load_delay >= 0 ? u32(k_gate_load) : 0u) |
                (!byte_extra && !g_ram_read_watch_active && g_dma_exec_depth <= 0 ? u32(k_gate_byte) : 0u) |
                (!(cpu->cop0[PSX_COP0_SR] & 0x10000u) ? u32(k_gate_store) : 0u) |
                (cpu->write_word == psx_write_word && cpu->write_half == psx_write_half &&
                         cpu->write_byte == psx_write_byte && psx_ram_store_quick_open()
                     ? u32(k_gate_quick)
                     : 0u) |
                (g_psx_cyc_bb_defer == 0 && g_psx_load_delay > 0 ? u32(k_gate_timed) : 0u);
    }
    [[gnu::always_inline]] void chain_reset() { chain_tag = chain_fresh_tag(); }
    [[gnu::always_inline]] u64& chain_slot(u32 target) { return s_chained[(target >> 2) & ((1u << k_chain_bits) - 1)]; }
    [[gnu::always_inline]] bool chain_known(u32 target) { return chain_slot(target) == (chain_tag | target | 1u); }
    // After a general call out (the one-instruction executor, a call that ran code, a cache
    // miss): what it may have changed, the gates, the scoreboard's quiet test, the cache
    // lines, the changed pages, the repeatable loop-backs and the common state, is taken as
    // unknown.
    [[gnu::always_inline]] void after_call_out()
    {
        regate();
        q = 0;
        tags = 0;
        line_ok = 1;
        dirty_page = ~0u;
        chain_reset();
        resync |= !fast_state_ok();
    }
    [[gnu::always_inline]] void commit()
    {
        if (pumps) {
            psx_irq_quick_effects_n_inl(i_stat & i_mask, pumps);
            g_dirty_ram_last_pump_insns = g_dirty_ram_insns_run + pump_insns;
            pumps = 0;
        }
        psx_cycle_count = now;
        g_psx_cyc_batch = batch;
        g_psx_cyc_batch_limit = limit;
        g_dirty_ram_insns_run += insns;
        insns = 0;
    }
    [[gnu::always_inline]] SegEnd leave(SegEnd e, u32 at)
    {
        commit();
        f.pc = at;
        f.page_end = page_end;
        f.quiet = quiet;
        return e;
    }
    // The deadline came: the device service, as the charge routines call it.
    [[gnu::always_inline]] void service()
    {
        commit();
        psx_devices_service_to_now();
        reload();
        regate();
        ev = 1;
        tags = 0;
        resync |= !fast_state_ok();
        line_ok = 1;
        dirty_page = ~0u;
        chain_reset();
    }
    // psx_advance_cycles_inl(1): the batch folded in, the clock moved, the service if due.
    [[gnu::always_inline]] void charge1()
    {
        if (batch) {
            now += batch;
            batch = 0;
            limit = 0;
        }
        if (__builtin_expect(++now >= deadline, 0))
            service();
    }
    // psx_cyc_charge_inl(n) in the common state.
    [[gnu::always_inline]] void charge_batched(u32 n)
    {
        const u32 b = batch, sum = b + n;
        if (__builtin_expect(sum < b, 0)) {
            batch = limit = 0;
            now += b;
            if (now >= deadline)
                service();
            now += n;
        } else {
            if (g_psx_cyc_bb_defer > 0) {
                batch = sum;
                return;
            }
            if (b == 0)
                limit = deadline > now ? (deadline - now < 64 ? u32(deadline - now) : 64) : 1;
            if (sum < limit) {
                batch = sum;
                return;
            }
            batch = limit = 0;
            now += sum;
        }
        if (now >= deadline)
            service();
    }
    // cycle_step, for a decode-cache entry or a block's op.
    [[gnu::always_inline]] void step(const auto& pre)
    {
        if (q) {
            charge1();
            return;
        }
        const u8 n = pre.nregs, r0 = pre.regs[0], r1 = pre.regs[1], r2 = pre.regs[2];
        const u8 a = cpu->load_active;
        const u8 c = credits[a];
        if (c)
            credits[a] = u8(c - 1);
        else
            charge1();
        if (n) {
            credits[r0] = 0;
            credits[r1] = 0;
            credits[r2] = 0;
        }
        psx_promote_inl(cpu, credits, cpu->load_pending);
        if (!c)
            q = psx_unit_quiet(cpu);
    }
    // The fetch through the cache.
    [[gnu::always_inline]] void fetch(u32 at)
    {
        if (icache_on && (at & ~0xFu) != line_ok) {
            if (g_psx_icache_tv[(at & 0xFFCu) >> 2] != at) {
                commit();
                psx_icache_fetch_miss(cpu, at);
                reload();
                after_call_out();
            }
            line_ok = at & ~0xFu;
        }
    }
    // The pending load's age step, the executed-pc note and the fetch: the first steps of
    // an instruction that is no LWL/LWR.
    [[gnu::always_inline]] void prologue(u32 at, Predecoded& pre)
    {
        ld_age(r);
        gen = note_exec(pre, at, gen);
        fetch(at);
    }
    [[gnu::always_inline]] void exec_plain(const auto& d)
    {
        r[d.dst] = plain_value(d.op, r[d.rs], r[d.rt], d.imm);
        r[0] = 0;
    }
    // A plain operation on the per-pc path: its first steps, its cycle step, its result.
    [[gnu::always_inline]] void plain(u32 at, Predecoded& pre)
    {
        prologue(at, pre);
        step(pre);
        exec_plain(pre);
    }
    [[gnu::always_inline]] bool rs_stable(u32 rs) { return !(g_ld_pend_armed && g_ld_pend_rt == rs); }
    // LW, LH, LHU, LB or LBU of RAM in the common load timing (a byte load reads RAM
    // itself only outside kseg2, with no read watch and no DMA under way).
    [[gnu::always_inline]] static bool load_addr_ok(MipsOp op, u32 addr, u32 gates)
    {
        const bool byte = op == MIPS_LB || op == MIPS_LBU;
        return (addr & 0x1FFFFFFFu) < 0x800000u && (addr & (op == MIPS_LW ? 3u : byte ? 0u : 1u)) == 0 &&
               (gates & k_gate_load) && (!byte || (addr < 0xC0000000u && (gates & k_gate_byte)));
    }
    [[gnu::always_inline]] bool load_addr_ok(MipsOp op, u32 addr) { return load_addr_ok(op, addr, gates); }
    [[gnu::always_inline]] bool load_ok(MipsOp op, u32 rs, u32 addr) { return rs_stable(rs) && load_addr_ok(op, addr); }
    // A RAM store with the cache not isolated; with its base register's value known.
    [[gnu::always_inline]] static bool store_addr_ok(MipsOp op, u32 addr, u32 gates)
    {
        return (addr & 0x1FFFFFFFu) < 0x800000u && (addr & (op == MIPS_SW ? 3u : op == MIPS_SH ? 1u : 0u)) == 0 &&
               (gates & k_gate_store);
    }
    [[gnu::always_inline]] bool store_addr_ok(MipsOp op, u32 addr) { return store_addr_ok(op, addr, gates); }
    [[gnu::always_inline]] bool store_ok(MipsOp op, u32 rs, u32 addr) { return rs_stable(rs) && store_addr_ok(op, addr); }
    // psx_advance_cycles_inl(n): the batch folded in, the clock moved, the service if due.
    [[gnu::always_inline]] void charge_now(u32 n)
    {
        if (batch) {
            const u32 b = batch, sum = b + n;
            batch = limit = 0;
            if (sum < b) {
                now += b;
                if (now >= deadline)
                    service();
            } else {
                n = sum;
            }
        }
        now += n;
        if (now >= deadline)
            service();
    }
    // psx_cyc_load_*_inl or psx_cyc_load_byte after the first steps: the RAM timing
    // (latency 2 plus 3 wait states, batched, or for a byte load charged at once), then
    // the value.
    [[gnu::always_inline]] void load(const auto& d, u32 addr)
    {
        load_timing(d);
        load_result(cpu, d.rt, load_value(d.op, addr));
    }
    [[gnu::always_inline]] void load_timing(const auto& d)
    {
        const u32 rt = d.rt;
        if (g_psx_load_delay) {
            const u8 a = cpu->load_active;
            if (credits[a])
                credits[a]--;
            else
                charge_batched(1);
            if (d.rs)
                credits[d.rs] = 0;
            const u8 p = cpu->load_pending;
            psx_promote_inl(cpu, credits, p == rt ? 0 : p);
            credits[cpu->load_active] = 0;
            cpu->load_active = 0;
            cpu->load_latency = 5;
            const u32 n = cpu->load_last == PSX_LOAD_NONE ? 7 : 5;
            if (d.op == MIPS_LB || d.op == MIPS_LBU)
                charge_now(n);
            else
                charge_batched(n);
            cpu->load_pending = u8(rt);
            q = 0;
        }
    }
    [[gnu::always_inline]] static u32 load_value(MipsOp op, u32 addr)
    {
        const u8* m = g_psx_ram + ((addr & 0x1FFFFFFFu) & g_psx_ram_mask);
        u32 v;
        if (op == MIPS_LW) {
            std::memcpy(&v, m, 4);
        } else if (op == MIPS_LB || op == MIPS_LBU) {
            v = op == MIPS_LB ? u32(s32(s8(*m))) : *m;
        } else {
            u16 h;
            std::memcpy(&h, m, 2);
            v = op == MIPS_LH ? u32(s32(s16(h))) : h;
        }
        return v;
    }
    // The write of store d at at of vt (its register's value), inline when it is a plain
    // RAM store no observer but the executed-code pages needs; false with nothing done but
    // the last store's pc noted.
    [[gnu::always_inline]] bool store_inline(u32 at, const auto& d, u32 addr, u32 vt) { return store_inline(at, d, addr, vt, gates); }
    [[gnu::always_inline]] static bool store_inline(u32 at, const auto& d, u32 addr, u32 vt, u32 gates)
    {
        g_debug_last_store_pc = at; // the store filter reads it
        return (gates & k_gate_quick) && psx_ram_store_quick_at(addr, store_value(d.op, vt), store_size(d.op));
    }
    // A store's width, and its register's value narrowed to it.
    [[gnu::always_inline]] static u32 store_size(MipsOp op) { return op == MIPS_SW ? 4 : op == MIPS_SH ? 2 : 1; }
    [[gnu::always_inline]] static u32 store_value(MipsOp op, u32 v)
    {
        return op == MIPS_SW ? v : op == MIPS_SH ? v & 0xFFFF : v & 0xFF;
    }
    // A store after the first steps: its step here, then the write itself, inline where
    // store_inline takes it (the executed-code notes may then be forgotten: gen is read
    // again), else through the bus.
    [[gnu::always_inline]] void store(u32 at, const auto& d, u32 addr)
    {
        step(d);
        if (store_inline(at, d, addr, r[d.rt])) {
            const u32 g = g_dirty_ram_exec_pc_gen;
            ev |= g != gen;
            gen = g;
            return;
        }
        commit();
        const u32 vt = r[d.rt];
        if (d.op == MIPS_SW)
            cpu->write_word(addr, vt);
        else if (d.op == MIPS_SH)
            cpu->write_half(addr, vt & 0xFFFF);
        else
            cpu->write_byte(addr, vt & 0xFF);
        reload();
        regate();
        ev = 1;
        tags = 0;
        resync |= !fast_state_ok();
        chain_reset();
    }
    // Ops 0 .. t-1 of block b from pc0 as timed_run takes them, the pending load in ld:
    // how many were done, fewer than t when the next must take the general steps (a
    // changed word, a cache miss, a load or store the short paths cannot make). A store
    // that forgets notes leaves the ops after it to note themselves (noted 0).
    [[gnu::always_inline]] static u32 timed_ops(const Block& b, u32 t, u32 pc0, const u8* host, u32* r, u32 tags,
                                                u32 gates, u32& noted, u32& gen, PendLoad& ld)
    {
        u32 j = 0;
        for (; j < t; j++) {
            const BlockOp& p = b.ops[j];
            const u32 at = pc0 + 4 * j;
            u32 w;
            std::memcpy(&w, host + (at & 0xFFFu), 4);
            if (w != p.word || (!tags && g_psx_icache_tv[(at & 0xFFCu) >> 2] != at))
                break;
            if (p.kind == BLK_PLAIN) {
                ld.age_step(r);
                if (!noted)
                    note_pc(at);
                r[p.dst] = plain_value(p.op, r[p.rs], r[p.rt], p.imm);
                r[0] = 0;
                continue;
            }
            const u32 addr = ld.peek(r, p.rs) + u32(s32(s16(w & 0xFFFF)));
            if (p.kind == BLK_LOAD) {
                if (!load_addr_ok(p.op, addr, gates))
                    break;
                ld.age_step(r);
                if (!noted)
                    note_pc(at);
                ld.result(r, p.rt, load_value(p.op, addr));
                continue;
            }
            if (!store_addr_ok(p.op, addr, gates))
                break;
            if (!noted)
                note_pc(at);
            if (!store_inline(at, p, addr, ld.peek(r, p.rt), gates))
                break;
            ld.age_step(r);
            const u32 g = g_dirty_ram_exec_pc_gen;
            if (g != gen) { // the store forgot notes: the rest notes itself
                gen = g;
                noted = 0;
            }
        }
        return j;
    }

    // The pending load as the general steps would leave it before op at of a block whose
    // loads landed as they were made (lead_timed): lp, the last of them, still in flight
    // when at is the op after it or the next, its register holding old until it lands.
    [[gnu::always_inline]] static void unland(PendLoad& ld, u32* r, const BlockOp* lp, u32 old, const BlockOp* at)
    {
        if (lp && at - lp <= 2) {
            ld.st = at - lp == 1 ? 1u : 2u;
            ld.rt = lp->rt;
            ld.val = r[lp->rt];
            ld.loaded = 1;
            r[lp->rt] = old;
        }
    }

    // The transfer o at at (word w) and its plain slot d as timed_run takes them, their
    // words and the transfer's address checked: its target, with the register it links.
    [[gnu::always_inline]] static u32 timed_transfer(const BlockOp& o, const BlockOp& d, u32 at, u32 w, u32* r,
                                                     u32 noted, PendLoad& ld, u32& link)
    {
        ld.age_step(r);
        if (!noted)
            note_pc(at);
        const u32 target = target_of(o.op, at, w, r[o.rs], r[o.rt]);
        link = link_of(o);
        if (link)
            r[link] = at + 8;
        g_exception_raised = false;
        ld.age_step(r);
        if (!noted)
            note_pc(at + 4);
        r[d.dst] = plain_value(d.op, r[d.rs], r[d.rt], d.imm);
        r[0] = 0;
        return target;
    }

    // A chain of blocks from pc, each with its words cached and room before the end of the
    // run, that either
    // - is calm (no pending load, a quiet scoreboard), with no loads, and a leading run of
    //   plain operations and stores that reaches its transfer (its slot plain, or a store
    //   the inline path makes): its steps as the lead loop and calm_transfer or
    //   transfer<true> make them, each op's step going on to the next op's (LeadStep) with
    //   no loop test between them (a branch or plain jump with a plain slot too); or
    // - has a timing record that holds for the scoreboard it begins with: its steps as
    //   timed_run makes them from the record (and when it begins with no load in flight
    //   and ends with a plain slot, each of its loads one that may land as it is made
    //   (lead_timed), its ops by the calm block's steps, each load writing its register
    //   at once);
    // and each transfer one whose driver step repeats (repeat_step). The run's state is
    // held in this function's own locals, where the one big loop's many values cannot
    // crowd it. The ops of a block not noted in this generation, or those after a store
    // that forgot the notes, note their pcs first (k_note_steps). Ends with CHAIN_BLOCK at a block the chain cannot take (not begun);
    // CHAIN_STEP when the op at pc must take the per-pc path (the ops before it done);
    // CHAIN_MOVED after the transfer at io.at whose driver step did not repeat, or
    // CHAIN_CALL after the call at io.at (cpu->pc its target; the caller makes the step or
    // the call); or CHAIN_BAIL when op io.bail_op of the timed block io.bail at pc must
    // take the general steps (the ops before it done but their cycle steps, as timed_run
    // leaves them).
    enum { CHAIN_BLOCK, CHAIN_STEP, CHAIN_MOVED, CHAIN_CALL, CHAIN_BAIL };
    [[gnu::noinline, gnu::noclone]] static int run_chain(ChainIo& io)
    {
        static const void* const k_steps[] = {
            &&lead_end, &&none, &&store, &&load, &&sll, &&srl, &&sra, &&sllv, &&srlv, &&srav, &&addu, &&subu, &&and_, &&or_,
            &&xor_, &&nor, &&slt, &&sltu, &&addiu, &&slti, &&sltiu, &&andi, &&ori, &&xori, &&lui, &&beq, &&bne,
            &&blez, &&bgtz, &&bltz, &&bgez, &&j};
        // The same steps for a block not noted in this generation: each op's pc is noted too.
        static const void* const k_note_steps[] = {
            &&lead_end, &&note_none, &&note_store, &&note_load, &&note_sll, &&note_srl, &&note_sra, &&note_sllv,
            &&note_srlv, &&note_srav, &&note_addu, &&note_subu, &&note_and_, &&note_or_, &&note_xor_, &&note_nor,
            &&note_slt, &&note_sltu, &&note_addiu, &&note_slti, &&note_sltiu, &&note_andi, &&note_ori, &&note_xori,
            &&note_lui, &&note_beq, &&note_bne, &&note_blez, &&note_bgtz, &&note_bltz, &&note_bgez, &&note_j};
        static_assert(std::size(k_steps) == LEAD_STEPS && std::size(k_note_steps) == LEAD_STEPS); // one per LeadStep
        u32* const r = io.r;
        CPUState* const cpu = io.cpu;
        u8* const credits = io.credits;
        const u8* host = io.host;
        u32 pc = io.pc, page_end = io.page_end, pumps = io.pumps, gen = io.gen, batch = io.batch, limit = io.limit,
            q = io.q;
        const u32 ret_pc = io.ret_pc, gates = io.gates, icache_on = io.icache_on;
        u64 now = io.now, quiet = io.quiet, insns = io.insns, pump_insns = io.pump_insns;
        const u64 deadline = io.deadline, budget = io.budget, count_base = io.count_base, chain_tag = io.chain_tag,
                  tag_epoch = io.tag_epoch;
        PendLoad ld;
        int e;
        for (;;) {
            Block& b = block_slot(pc);
            const u32 n = b.n;
            if (b.key != (pc | 1u) || (icache_on && b.tags != tag_epoch) || quiet + n > budget ||
                stop_of(pc, page_end, ret_pc) - pc <= 4 * n) {
                e = CHAIN_BLOCK;
                break;
            }
            u32 at = 0, w = 0, target = 0, link = 0, j = 0, t = n, call = 0;
            const u32 gen0 = gen;
            u32 noted = b.gen == gen;
            const BlockTime* rec = nullptr; // set: the block's cycle steps are its record's
            const BlockOp* o = b.ops;
            const u8* wp = host + (pc & 0xFFFu);
            const BlockOp* lp = nullptr; // the last load whose value landed at once, and the value it replaced
            u32 lp_old = 0;
            const void* const* const steps = noted ? k_steps : k_note_steps; // for the first op
            if (!b.loads && q && !ld.st) {
                if (!(b.lead_xfer | b.lead_call) || now + n >= deadline) {
                    e = CHAIN_BLOCK;
                    break;
                }
                goto* steps[o->lead];
            }
            {
                // As timed_run takes a block whose record holds.
                u64 sb[k_scoreboard_words];
                std::memcpy(sb, credits, sizeof sb);
                rec = time_record(b, sb);
            }
            if (!rec || !(gates & SegRun::k_gate_timed) || batch || deadline <= now + rec->dnow + rec->batch + 64) {
                e = CHAIN_BLOCK;
                break;
            }
            if (b.lead_timed & u32(!ld.st))
                goto* steps[o->lead]; // each op by its own step, each load landing as it is made
            t = n >= 2 && b.ops[n - 2].kind >= BLK_XFER ? n - 2 : n; // the transfer, if any
            j = timed_ops(b, t, pc, host, r, 1, gates, noted, gen, ld);
            if (j < t)
                goto bail;
            if (t < n) {
                const BlockOp& x = b.ops[t];
                const BlockOp& d = b.ops[t + 1];
                at = pc + 4 * t;
                u32 dw;
                std::memcpy(&w, host + (at & 0xFFFu), 4);
                std::memcpy(&dw, host + ((at + 4) & 0xFFFu), 4);
                if ((w != x.word) | (dw != d.word) |
                    ((x.op == MIPS_JR || x.op == MIPS_JALR) && (ld.peek(r, x.rs) & 3))) // its address error
                    goto bail;
                target = timed_transfer(x, d, at, w, r, noted, ld, link);
            }
            apply_record(*rec, credits, now, batch, limit, q);
            if (gen == gen0)
                b.gen = gen;
            if (t == n) {
                quiet += n;
                insns += n;
                pc += 4 * n;
                continue;
            }
            quiet += t;
            insns += t + 1;
            if (b.ops[t].op == MIPS_JAL || b.ops[t].op == MIPS_JALR) {
                pc = at;
                cpu->pc = target;
                io.target = target;
                io.link = link;
                io.jalr = b.ops[t].op == MIPS_JALR;
                e = CHAIN_CALL;
                break;
            }
            goto moved;
#define LEAD_WORD_OK()                     \
    std::memcpy(&w, wp, 4);                \
    if (__builtin_expect(w != o->word, 0)) \
    goto changed
#define LEAD_AT() ((pc & ~0xFFFu) | u32(wp - host)) // the op's pc: wp is on pc's page
#define LEAD_GO(table) \
    o++;               \
    wp += 4;           \
    goto* table[o->lead]
// Each step twice: as it stands, and noting its pc once its word is checked (note_*,
// through k_note_steps).
#define LEAD_TWICE(label, body)                 \
    label : {                                   \
        LEAD_WORD_OK();                         \
        body;                                   \
        LEAD_GO(k_steps);                       \
    }                                           \
    note_##label : {                            \
        LEAD_WORD_OK();                         \
        note_pc(LEAD_AT());                     \
        body;                                   \
        LEAD_GO(k_note_steps);                  \
    }
#define LEAD_PLAIN(label, value) LEAD_TWICE(label, r[o->dst] = (value))
            LEAD_PLAIN(sll, r[o->rt] << o->imm)
            LEAD_PLAIN(srl, r[o->rt] >> o->imm)
            LEAD_PLAIN(sra, u32(s32(r[o->rt]) >> o->imm))
            LEAD_PLAIN(sllv, r[o->rt] << (r[o->rs] & 31))
            LEAD_PLAIN(srlv, r[o->rt] >> (r[o->rs] & 31))
            LEAD_PLAIN(srav, u32(s32(r[o->rt]) >> (r[o->rs] & 31)))
            LEAD_PLAIN(addu, r[o->rs] + r[o->rt])
            LEAD_PLAIN(subu, r[o->rs] - r[o->rt])
            LEAD_PLAIN(and_, r[o->rs] & r[o->rt])
            LEAD_PLAIN(or_, r[o->rs] | r[o->rt])
            LEAD_PLAIN(xor_, r[o->rs] ^ r[o->rt])
            LEAD_PLAIN(nor, ~(r[o->rs] | r[o->rt]))
            LEAD_PLAIN(slt, u32(s32(r[o->rs]) < s32(r[o->rt])))
            LEAD_PLAIN(sltu, u32(r[o->rs] < r[o->rt]))
            LEAD_PLAIN(addiu, r[o->rs] + o->imm)
            LEAD_PLAIN(slti, u32(s32(r[o->rs]) < s32(o->imm)))
            LEAD_PLAIN(sltiu, u32(r[o->rs] < o->imm))
            LEAD_PLAIN(andi, r[o->rs] & o->imm)
            LEAD_PLAIN(ori, r[o->rs] | o->imm)
            LEAD_PLAIN(xori, r[o->rs] ^ o->imm)
            LEAD_PLAIN(lui, o->imm)
            LEAD_TWICE(none, (void)0)
// A load's or store's word and address (addr), or the general steps when ok refuses it.
#define LEAD_ADDR_OK(ok)                                   \
    LEAD_WORD_OK();                                        \
    const u32 addr = r[o->rs] + u32(s32(s16(w & 0xFFFF))); \
    if (!ok(o->op, addr, gates))                           \
    goto stepped
// A load, only a timed block's (lead_timed): no op before the one after next reads its
// register, so its value lands now; unland puts it back in flight if the block leaves the
// op after it or the next to the general steps.
#define LEAD_LOAD(label, note, table)                            \
    label : {                                                    \
        LEAD_ADDR_OK(load_addr_ok);                              \
        note;                                                    \
        if (o->rt) {                                             \
            lp = o;                                              \
            lp_old = r[o->rt];                                   \
            r[o->rt] = load_value(o->op, addr);                  \
        }                                                        \
        LEAD_GO(table);                                          \
    }
            LEAD_LOAD(load, (void)0, k_steps)
            LEAD_LOAD(note_load, note_pc(LEAD_AT()), k_note_steps)
// A store the inline path makes; one that forgot the notes leaves the ops after it to
// note themselves.
#define LEAD_STORE(label, note, table)                                                \
    label : {                                                                         \
        LEAD_ADDR_OK(store_addr_ok);                                                  \
        note;                                                                         \
        if (!store_inline(LEAD_AT(), *o, addr, r[o->rt], gates))                      \
            goto stepped;                                                             \
        if (g_dirty_ram_exec_pc_gen != gen) {                                         \
            gen = g_dirty_ram_exec_pc_gen;                                            \
            noted = 0;                                                                \
            LEAD_GO(k_note_steps);                                                    \
        }                                                                             \
        LEAD_GO(table);                                                               \
    }
            LEAD_STORE(store, (void)0, k_steps)
            LEAD_STORE(note_store, note_pc(LEAD_AT()), k_note_steps)
// A branch or plain jump whose slot is plain: its target, then the slot by its own step,
// whose next (the op past the last) ends the block at lead_end. Both words are checked
// first; a changed one leaves them to the general transfer below (xfer).
#define LEAD_XFER(label, note, table, to)                                \
    label : {                                                            \
        u32 dw;                                                          \
        std::memcpy(&w, wp, 4);                                          \
        std::memcpy(&dw, wp + 4, 4);                                     \
        if (__builtin_expect((w != o->word) | (dw != o[1].word), 0))     \
            goto xfer;                                                   \
        at = LEAD_AT();                                                  \
        note;                                                            \
        target = (to);                                                   \
        g_exception_raised = false;                                      \
        LEAD_GO(table);                                                  \
    }
#define LEAD_XFER_TWICE(label, to) \
    LEAD_XFER(label, (void)0, k_steps, to) LEAD_XFER(note_##label, note_pc(at), k_note_steps, to)
#define LEAD_BRANCH(label, taken) \
    LEAD_XFER_TWICE(label, (taken) ? at + 4 + (u32(s32(s16(w & 0xFFFF))) << 2) : at + 8)
            LEAD_BRANCH(beq, r[o->rs] == r[o->rt])
            LEAD_BRANCH(bne, r[o->rs] != r[o->rt])
            LEAD_BRANCH(blez, s32(r[o->rs]) <= 0)
            LEAD_BRANCH(bgtz, s32(r[o->rs]) > 0)
            LEAD_BRANCH(bltz, s32(r[o->rs]) < 0)
            LEAD_BRANCH(bgez, s32(r[o->rs]) >= 0)
            LEAD_XFER_TWICE(j, ((at + 4) & 0xF0000000u) | ((w & 0x03FFFFFFu) << 2))
#undef LEAD_BRANCH
#undef LEAD_XFER_TWICE
#undef LEAD_XFER
#undef LEAD_STORE
#undef LEAD_LOAD
#undef LEAD_ADDR_OK
#undef LEAD_PLAIN
#undef LEAD_TWICE
#undef LEAD_GO
#undef LEAD_AT
#undef LEAD_WORD_OK
        changed:
            if (!rec)
                b.key = 0; // decoded again when next entered (a timed block's general steps see it)
        stepped : {
            j = u32(o - b.ops);
            if (rec) {
                unland(ld, r, lp, lp_old, o);
                goto bail;
            }
            now += j;
            quiet += j;
            insns += j;
            pc += 4 * j;
            e = CHAIN_STEP;
            break;
        }
        lead_end:
            if (o != b.ops + n - 2)
                goto slot_done;
        xfer : {
            // The transfer and its slot, as calm_transfer or transfer<true> makes them, or
            // as timed_run does.
            const u32 i = n - 2;
            at = pc + 4 * i;
            const BlockOp& x = b.ops[i];
            const BlockOp& d = b.ops[i + 1];
            u32 dw;
            std::memcpy(&w, host + (at & 0xFFFu), 4);
            std::memcpy(&dw, host + ((at + 4) & 0xFFFu), 4);
            const bool changed = (w != x.word) | (dw != d.word);
            link = link_of(x);
            u32 slot_addr = 0, sv = 0, size = 0;
            bool ok = !changed && !((x.op == MIPS_JR || x.op == MIPS_JALR) && (r[x.rs] & 3));
            if (ok && d.kind == BLK_STORE) {
                // The slot's store (never a timed block's), taken only where the inline
                // store makes it (its base register is no link, which the transfer writes first).
                slot_addr = r[d.rs] + u32(s32(s16(dw & 0xFFFF)));
                sv = store_value(d.op, link && d.rt == link ? at + 8 : r[d.rt]);
                size = store_size(d.op);
                g_debug_last_store_pc = at + 4; // the store filter reads it
                ok = !(link && d.rs == link) && store_addr_ok(d.op, slot_addr, gates) && (gates & k_gate_quick) &&
                     psx_ram_store_quick_ok(slot_addr, sv, size);
            }
            if (!ok) {
                if (rec) {
                    j = i;
                    unland(ld, r, lp, lp_old, &x);
                    goto bail;
                }
                if (changed)
                    b.key = 0;
                now += i;
                quiet += i;
                insns += i;
                pc = at;
                e = CHAIN_STEP;
                break;
            }
            if (!noted) {
                note_pc(at);
                note_pc(at + 4);
            }
            target = target_of(x.op, at, w, r[x.rs], r[x.rt]);
            if (link)
                r[link] = at + 8;
            g_exception_raised = false;
            if (d.kind == BLK_STORE) {
                psx_ram_store_quick_at(slot_addr, sv, size);
                gen = g_dirty_ram_exec_pc_gen;
            } else {
                r[d.dst] = plain_value(d.op, r[d.rs], r[d.rt], d.imm);
                r[0] = 0;
            }
            if (link || x.op == MIPS_JALR) {
                io.target = target;
                io.link = link;
                io.jalr = x.op == MIPS_JALR;
                call = 1;
            }
        }
        slot_done:
            // The transfer and its slot done (a branch or plain jump and its slot by their
            // own steps, or the above).
            if (rec)
                apply_record(*rec, credits, now, batch, limit, q);
            else
                now += n;
            if (gen == gen0)
                b.gen = gen;
            quiet += n - 2;
            insns += n - 1;
            if (call) {
                pc = at;
                cpu->pc = target;
                e = CHAIN_CALL;
                break;
            }
            goto moved;
        bail:
            io.bail = &b;
            io.bail_op = j;
            io.bail_gen0 = gen0;
            io.bail_noted = noted;
            e = CHAIN_BAIL;
            break;
        moved:
            pc = at;
            cpu->pc = target;
            // repeat_step
            if (s_chained[(target >> 2) & ((1u << k_chain_bits) - 1)] != (chain_tag | target | 1u) ||
                ((count_base + quiet + 1) & 0xFFF) == 0 || now + batch >= deadline ||
                psx_irq_quick_polls_after_inl(pumps)) {
                e = CHAIN_MOVED;
                break;
            }
            if (batch) {
                now += batch;
                batch = limit = 0;
            }
            pumps++; // the slot's age step has landed any pending load: ld_flush has nothing to do
            pump_insns = ++insns;
            quiet++;
            if ((target ^ pc) & ~0xFFFu) {
                page_end = (target | 0xFFFu) + 1;
                host = g_psx_ram + ((target & 0x1FFFFFFFu) & g_psx_ram_mask & ~0xFFFu);
            }
            pc = target;
            io.moved = 1;
        }
        ld.put();
        io.at = pc; // the transfer or call, when the chain ended after one, and its word
        std::memcpy(&io.w, host + (pc & 0xFFFu), 4);
        io.host = host;
        io.pc = pc;
        io.page_end = page_end;
        io.pumps = pumps;
        io.gen = gen;
        io.batch = batch;
        io.limit = limit;
        io.q = q;
        io.now = now;
        io.quiet = quiet;
        io.insns = insns;
        io.pump_insns = pump_insns;
        return e;
    }

    // A store in a block's leading run (calm, its cycle counted with the run's): the
    // write itself when the inline path takes it; false with nothing done otherwise but
    // what the per-pc path does again.
    [[gnu::always_inline]] bool lead_store(u32 at, const BlockOp& d, u32 addr)
    {
        if (!store_addr_ok(d.op, addr) || !store_inline(at, d, addr, r[d.rt])) // calm: no load pending
            return false;
        gen = g_dirty_ram_exec_pc_gen;
        return true;
    }
    // At the end of a run through block b: its words were each found cached, or known to
    // be from its epoch, and the epoch has not moved since the block began, so it is
    // recorded (slot_hit: the last word, a delay slot whose fetch test a line may skip,
    // is cached too).
    [[gnu::always_inline]] void keep_tags(Block& b, bool slot_hit)
    {
        if (b.tags != tag_epoch && icache_on && g_psx_icache_epoch == tag_epoch && slot_hit)
            b.tags = tag_epoch;
    }
    // A transfer's step done: its target.
    [[gnu::always_inline]] static u32 target_of(MipsOp op, u32 at, u32 word, u32 vs, u32 vt)
    {
        const u32 next = at + 4;
        return op == MIPS_J || op == MIPS_JAL    ? (next & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2)
               : op == MIPS_JR || op == MIPS_JALR ? vs
               : branch_taken(op, vs, vt) ? next + (u32(s32(s16(word & 0xFFFF))) << 2)
                                          : at + 8;
    }
    // The driver's step after a transfer to target when an earlier one went on here to
    // target with a quiet interrupt check and nothing has been called out since: none of
    // the tests that only a call out can change are made again, and the check's quiet
    // outcome repeats (its inputs too change only in call outs). Nor is the driver's
    // already-checked test: only a full check, which is a call out, records a cycle, and
    // the clock has moved on since the step that found none recorded at its own. False
    // with nothing done: the full step.
    [[gnu::always_inline]] bool repeat_step(u32 target)
    {
        if (!chain_known(target) || ((ctx->count_base + quiet + 1) & 0xFFF) == 0 || now + batch >= deadline ||
            psx_irq_quick_polls_after_inl(pumps))
            return false;
        if (batch) {
            now += batch;
            batch = limit = 0;
        }
        pumps++;
        ld_flush(r);
        pump_insns = ++insns;
        return true;
    }
    // After a transfer at at: the driver's step inside the run, or the run's end. 0: go
    // on at pc; 1: done (*out filled); 2: the common state must be tested anew at pc.
    [[gnu::always_inline]] int moved_on(u32 at, u32 word, bool ends)
    {
        const u32 target = cpu->pc;
        const bool may = !ends && !g_unsupported_seen && quiet < budget;
        if (!(may && repeat_step(target))) {
            commit();
            u32 pumped = 0, serviced = 0;
            const bool go_on = may && branch_continue(cpu, target, ctx, ctx->count_base + quiet + 1, dirty_page,
                                                      resync, pumped, serviced);
            reload(); // the interrupt check may have flushed the batch or serviced devices
            if (serviced)
                regate();
            if (serviced || resync)
                chain_reset();
            else if (go_on && pumped)
                chain_slot(target) = chain_tag | target | 1u;
            if (!go_on) {
                *out = {at, word, at + 4, 1, quiet};
                return 1;
            }
        }
        quiet++;
        if ((target ^ pc) & ~0xFFFu) {
            page_end = (target | 0xFFFu) + 1;
            host = g_psx_ram + ((target & 0x1FFFFFFFu) & g_psx_ram_mask & ~0xFFFu);
        }
        pc = target;
        stop = stop_of(pc, page_end, ret_pc);
        line_ok = 1;
        calm = q & u32(!g_ld_pend_armed);
        return resync ? 2 : 0; // only a call out changes the common state, and each one tested it
    }
    // Whether a load or store in the delay slot at at (word w) of a transfer at at - 4
    // whose link register is link (0: none) takes the short path, decided before the
    // transfer runs: its base register neither in flight nor the link, so it holds its
    // value now; no service before it (the transfer's one cycle stays short of the
    // deadline); its fetch a hit.
    [[gnu::always_inline]] bool slot_ok(const BlockOp& d, u32 w, u32 at, u32 link)
    {
        const u32 addr = r[d.rs] + u32(s32(s16(w & 0xFFFF)));
        return (link == 0 || d.rs != link) && now + batch + 1 < deadline &&
               (tags || !icache_on || ((at ^ (at - 4)) & ~0xFu) == 0 || g_psx_icache_tv[(at & 0xFFCu) >> 2] == at) &&
               (d.kind == BLK_LOAD ? load_ok(d.op, d.rs, addr) : store_ok(d.op, d.rs, addr));
    }
    // After a call at at, its link and its slot: the call policy, a call out unless it
    // only moved to target; then as moved_on, or done when a native callee came back.
    [[gnu::always_inline]] int called(u32 at, u32 word, u32 target, bool is_jalr, u32 rd)
    {
        commit();
        u32 gnext = 0;
        const int how = interp_call_policy(cpu, at, target, &gnext, is_jalr, rd);
        reload();
        if (how != 2)
            after_call_out();
        if (how == 0) {
            *out = {at, word, gnext, 0, quiet};
            return 1;
        }
        return moved_on(at, word, false);
    }

    // The transfer at pc (op i of b, word w) and its delay slot, then the driver's step
    // (moved_on) or, for a call, the call policy first; 3 when the per-pc path must take
    // it. general: a call, or a slot that loads or stores (BLK_CALL); otherwise a branch
    // or plain jump with a plain slot, kept to its own short copy.
    template <bool general>
    [[gnu::always_inline]] int transfer(Block& b, u32 i, u32 w, u32 gen0, u32 noted)
    {
        const BlockOp& o = b.ops[i];
        const u32 next = pc + 4;
        const BlockOp& d = b.ops[i + 1];
        u32 dw;
        std::memcpy(&dw, host + (next & 0xFFFu), 4);
        if (dw != d.word) {
            b.key = 0;
            return 3;
        }
        if ((o.op == MIPS_JR || (general && o.op == MIPS_JALR)) && (!rs_stable(o.rs) || (r[o.rs] & 3)))
            return 3;
        const u32 link = general ? link_of(o) : 0;
        if (general && d.kind != BLK_PLAIN && !slot_ok(d, dw, next, link))
            return 3;
        ld_age(r);
        if (!noted)
            note_pc(pc);
        step(o);
        const u32 target = target_of(o.op, pc, w, r[o.rs], r[o.rt]);
        if (link)
            r[link] = pc + 8;
        g_exception_raised = false;
        // The slot: its first steps as the per-pc path makes them (a service in the
        // transfer's step may have forgotten the notes or the cache lines).
        ld_age(r);
        if (!noted || gen != gen0)
            note_pc(next);
        if (!tags)
            fetch(next);
        if (!general || d.kind == BLK_PLAIN) {
            step(d);
            exec_plain(d);
        } else {
            const u32 addr = r[d.rs] + u32(s32(s16(dw & 0xFFFF)));
            if (d.kind == BLK_LOAD)
                load(d, addr);
            else
                store(next, d, addr);
        }
        insns++;
        cpu->pc = target;
        if (gen == gen0)
            b.gen = gen;
        keep_tags(b, g_psx_icache_tv[(next & 0xFFCu) >> 2] == next);
        if (general && (o.op == MIPS_JAL || o.op == MIPS_JALR))
            return called(pc, w, target, o.op == MIPS_JALR, link);
        return moved_on(pc, w, false);
    }

    // The transfer at pc (op i of b) and its plain delay slot ending a leading run that
    // left the state calm, the block noted and room for both cycles before the deadline:
    // transfer<false> with the steps that state makes empty left out. -1 with nothing done
    // when a word changed, a fetch would miss or a JR's target is misaligned, and the
    // general steps take it.
    [[gnu::always_inline]] int calm_transfer(Block& b, u32 i)
    {
        const BlockOp& o = b.ops[i];
        const BlockOp& d = b.ops[i + 1];
        const u32 next = pc + 4;
        u32 w, dw;
        std::memcpy(&w, host + (pc & 0xFFFu), 4);
        std::memcpy(&dw, host + (next & 0xFFFu), 4);
        if ((w != o.word) | (dw != d.word) | (o.op == MIPS_JR && (r[o.rs] & 3)))
            return -1;
        const bool slot_hit = g_psx_icache_tv[(next & 0xFFCu) >> 2] == next;
        if (!tags && (g_psx_icache_tv[(pc & 0xFFCu) >> 2] != pc || !slot_hit))
            return -1;
        now += 2;
        const u32 target = target_of(o.op, pc, w, r[o.rs], r[o.rt]);
        g_exception_raised = false;
        exec_plain(d);
        insns++;
        cpu->pc = target;
        keep_tags(b, slot_hit);
        return moved_on(pc, w, false);
    }

    // The cycle steps of block b's first m ops, as the general steps below make them.
    [[gnu::always_inline]] void replay(const Block& b, u32 m)
    {
        for (u32 k = 0; k < m; k++) {
            const BlockOp& o = b.ops[k];
            if (o.kind == BLK_LOAD)
                load_timing(o);
            else
                step(o);
        }
    }

    // The block from pc with its cycle steps taken from its timing record (BlockTime), or
    // made and recorded once the ops are done when the record does not match: every
    // other effect as the general steps below give it, the pending load in locals. Ends
    // as run_block, or -1 with nothing done (no room before the deadline, or a block
    // whose transfer's slot loads or stores), or -2 when op i must take the general steps:
    // everything before it is done and the state is as they would have left it. A block
    // that keeps leaving ops to them (a load of I/O, say, rather than a cold cache line)
    // leaves the timed path.
    [[gnu::always_inline]] int timed_run(Block& b, u32 gen0, u32& noted, u32& i)
    {
        const u32 n = b.n, pc0 = pc;
        const u32 t = n >= 2 && b.ops[n - 2].kind >= BLK_XFER ? n - 2 : n; // the transfer, if any
        u64 sb[k_scoreboard_words];
        std::memcpy(sb, credits, sizeof sb);
        const BlockTime* const rec = time_record(b, sb);
        const bool hit = rec != nullptr;
        if (!hit && t < n && b.ops[t + 1].kind != BLK_PLAIN) {
            b.timed = BLOCK_TIME_OFF;
            return -1;
        }
        const u64 span = hit ? u64(rec->dnow) + rec->batch : 8u * n; // a load's steps charge at most 8
        if (deadline <= now + span + 64)
            return -1;
        PendLoad ld;
        u32 j = 0, w = 0, target = 0, link = 0;
        bool slot_hit = true;
        j = timed_ops(b, t, pc0, host, r, tags, gates, noted, gen, ld);
        if (j < t)
            goto bail;
        if (t < n) {
            const BlockOp& o = b.ops[t];
            const BlockOp& d = b.ops[t + 1];
            const u32 at = pc0 + 4 * t, next = at + 4;
            u32 dw;
            std::memcpy(&w, host + (at & 0xFFFu), 4);
            std::memcpy(&dw, host + (next & 0xFFFu), 4);
            slot_hit = g_psx_icache_tv[(next & 0xFFCu) >> 2] == next;
            if ((w != o.word) | (dw != d.word) |
                ((o.op == MIPS_JR || o.op == MIPS_JALR) && (ld.peek(r, o.rs) & 3)) | // its address error
                (!tags && (g_psx_icache_tv[(at & 0xFFCu) >> 2] != at || !slot_hit)))
                goto bail;
            target = timed_transfer(o, d, at, w, r, noted, ld, link);
        }
        ld.put();
        if (hit) {
            apply_record(*rec, credits, now, batch, limit, q);
        } else {
            const u32 way = b.time_next;
            BlockTime& bt = s_block_times[&b - g_blocks][way];
            const u64 now0 = now;
            const u32 limit0 = limit;
            limit = k_limit_unset; // with the batch empty, only a charge that sets it reads it
            replay(b, n);
            std::memcpy(bt.key, sb, sizeof sb);
            std::memcpy(bt.fin, credits, sizeof bt.fin);
            bt.dnow = u16(now - now0);
            bt.batch = u8(batch);
            bt.keep_limit = limit == k_limit_unset;
            bt.limit = u8(limit);
            bt.q = u8(q);
            if (bt.keep_limit)
                limit = limit0;
            b.timed = BLOCK_TIME_ON;
            b.time_ways |= u8(1u << way);
            b.time_next = u8(way ^ 1);
        }
        if (gen == gen0)
            b.gen = gen;
        if (t < n) {
            const MipsOp op = b.ops[t].op;
            quiet += t;
            insns += t + 1;
            pc = pc0 + 4 * t;
            cpu->pc = target;
            keep_tags(b, slot_hit);
            if (op == MIPS_JAL || op == MIPS_JALR)
                return called(pc, w, target, op == MIPS_JALR, link);
            return moved_on(pc, w, false);
        }
        quiet += n;
        insns += n;
        pc = pc0 + 4 * n;
        calm = q & u32(!g_ld_pend_armed);
        keep_tags(b, true);
        return 0;
    bail:
        ld.put();
        timed_bail(b, j);
        i = j;
        return -2;
    }

    // Timed block b (from pc) leaves op j to the general steps: the cycle steps of the ops
    // before it, the bail counted (a block that keeps leaving ops leaves the timed path),
    // the state at op j.
    [[gnu::always_inline]] void timed_bail(Block& b, u32 j)
    {
        replay(b, j);
        if (++b.bails == k_timed_bails)
            b.timed = BLOCK_TIME_OFF;
        quiet += j;
        insns += j;
        pc += 4 * j;
        calm = q & u32(!g_ld_pend_armed);
    }

    // The block from pc, for as long as each of its instructions is one the block's
    // steps take as they stand (the word unchanged, a cache hit, the operands the short
    // paths need). Every instruction has the effects the per-pc path below gives it,
    // without its decode and with the executed-pc notes made only when the block was not
    // gone through in this generation. Returns 0 to go on at pc, 1 done (*out filled), 2
    // to test the common state anew at pc, 3 when the instruction at pc must take the
    // per-pc path.
    [[gnu::always_inline]] int run_block(Block& b, const ChainIo* resume)
    {
        const u32 gen0 = resume ? resume->bail_gen0 : gen, n = b.n, pc0 = resume ? resume->pc : pc;
        u32 noted = resume ? resume->bail_noted : b.gen == gen;
        tag_epoch = g_psx_icache_epoch;
        tags = !icache_on || b.tags == tag_epoch;
        // Ops before the first whose end-of-run test (next == stop, quiet >= budget) could
        // hold: the leading loop runs only those, and only the ops from it on make the test.
        u32 safe = n; // a timed block the chain left to these steps began with room for all
        if (__builtin_expect(!resume && (quiet + n > budget || stop - pc0 <= 4 * n), 0)) {
            safe = budget > quiet ? (budget - quiet < n ? u32(budget - quiet) : n) : 0;
            if (stop > pc0 && stop - pc0 <= 4 * safe && (stop & 3) == 0)
                safe = (stop - pc0) / 4 - 1;
        }
        u32 i = resume ? resume->bail_op : 0;
        int timed = resume ? -2 : -1;
        if (!resume && (b.loads || !(calm & noted)) && b.timed != BLOCK_TIME_OFF && batch == 0 && safe == n &&
            (gates & k_gate_timed)) {
            timed = timed_run(b, gen0, noted, i);
            if (timed >= 0)
                return timed;
        }
        if (timed == -1 && (calm & noted & u32(batch == 0) & u32(safe != 0))) {
            // Leading plain operations and stores in the calm state: one cycle each,
            // nothing else to step. A changed word, a cache miss, the deadline or a store
            // the inline path cannot make leaves the op to the general steps below; a
            // store that forgot notes leaves the ops after it to them.
            u32 m = b.ops[0].lead_run < safe ? b.ops[0].lead_run : safe;
            const u64 room = deadline > now + 1 ? deadline - now - 1 : 0; // charges short of the deadline
            if (room < m)
                m = u32(room);
            for (; i < m; i++) {
                const BlockOp& p = b.ops[i];
                const u32 at = pc0 + 4 * i;
                u32 w;
                std::memcpy(&w, host + (at & 0xFFFu), 4);
                if (w != p.word || (!tags && g_psx_icache_tv[(at & 0xFFCu) >> 2] != at))
                    break;
                if (__builtin_expect(p.kind == BLK_PLAIN, 1)) {
                    exec_plain(p);
                    continue;
                }
                if (!lead_store(at, p, r[p.rs] + u32(s32(s16(w & 0xFFFF)))))
                    break;
                if (gen != gen0) {
                    i++;
                    noted = 0;
                    break;
                }
            }
            now += i;
            pc += 4 * i;
            quiet += i;
            insns += i;
            if (i == n)
                return 0; // noted: the block's generation is already this one, or nothing is left to note
            if (i + 2 == n && b.lead_xfer && noted && room >= n) {
                const int e = calm_transfer(b, i);
                if (e >= 0)
                    return e;
            }
        }
        for (;; i++) {
            const BlockOp& o = b.ops[i];
            u32 w;
            std::memcpy(&w, host + (pc & 0xFFFu), 4);
            if (__builtin_expect(w != o.word, 0)) {
                b.key = 0;
                return 3;
            }
            if (!tags && g_psx_icache_tv[(pc & 0xFFCu) >> 2] != pc)
                return 3;
            const u32 next = pc + 4;
            switch (o.kind) {
            case BLK_PLAIN:
                if (!noted)
                    note_pc(pc);
                if (calm) {
                    charge1();
                } else {
                    ld_age(r);
                    step(o);
                    calm = q & u32(!g_ld_pend_armed);
                }
                exec_plain(o);
                break;
            case BLK_LOAD:
            case BLK_STORE: {
                const u32 addr = r[o.rs] + u32(s32(s16(w & 0xFFFF)));
                const bool is_load = o.kind == BLK_LOAD;
                if (!(is_load ? load_ok(o.op, o.rs, addr) : store_ok(o.op, o.rs, addr)))
                    return 3;
                ld_age(r);
                if (!noted)
                    note_pc(pc);
                if (is_load)
                    load(o, addr);
                else
                    store(pc, o, addr);
                calm = q & u32(!g_ld_pend_armed);
                break;
            }
            case BLK_XFER:
                return transfer<false>(b, i, w, gen0, noted);
            default: // BLK_CALL
                return transfer<true>(b, i, w, gen0, noted);
            }
            if (i >= safe && (next == stop || quiet >= budget)) {
                *out = {pc, w, next, 0, quiet};
                return 1;
            }
            quiet++;
            insns++;
            pc = next;
            if (__builtin_expect(ev, 0)) {
                ev = 0;
                if (resync)
                    return 2;
                if (gen != gen0)
                    noted = 0; // a store or a service forgot notes: the rest notes itself
            }
            if (i + 1 == n) {
                if (gen == gen0)
                    b.gen = gen;
                keep_tags(b, true);
                return 0;
            }
        }
    }

    [[gnu::always_inline]] SegEnd run()
    {
        reload();
        regate();
        calm = q & u32(!g_ld_pend_armed);
        for (;;) {
            // A chain of blocks the calm or timed steps take (run_chain), with the state it
            // reads and leaves moved in and out.
            int chained = CHAIN_BLOCK;
            ChainIo io;
            if (u32(batch == 0) & u32(!resync)) {
                const Block& c = block_slot(pc);
                if (c.key == (pc | 1u) && quiet + c.n <= budget && stop - pc > 4 * c.n && !g_unsupported_seen &&
                    ((calm && (c.lead_xfer | c.lead_call) && !c.loads && c.gen == gen) ||
                     (c.timed == BLOCK_TIME_ON && (gates & k_gate_timed)))) {
                    io = {r,     cpu,   host,     credits, pc,        page_end,        ret_pc,    gen,        gates,
                          icache_on, pumps, batch, limit,   q,        now,             deadline,  quiet,      budget,
                          insns, pump_insns, ctx->count_base, chain_tag, g_psx_icache_epoch, 0, 0, 0, 0, 0, 0,
                          nullptr, 0, 0, 0};
                    chained = run_chain(io);
                    host = io.host;
                    pc = io.pc;
                    page_end = io.page_end;
                    pumps = io.pumps;
                    gen = io.gen;
                    batch = io.batch;
                    limit = io.limit;
                    q = io.q;
                    now = io.now;
                    quiet = io.quiet;
                    insns = io.insns;
                    pump_insns = io.pump_insns;
                    stop = stop_of(pc, page_end, ret_pc);
                    if (io.moved)
                        line_ok = 1;
                    calm = q & u32(!g_ld_pend_armed);
                    if (chained == CHAIN_MOVED || chained == CHAIN_CALL) {
                        const int e = chained == CHAIN_MOVED ? moved_on(io.at, io.w, false)
                                                             : called(io.at, io.w, io.target, io.jalr, io.link);
                        if (e == 0)
                            continue;
                        if (e == 1)
                            return leave(SegEnd::Done, pc);
                        return leave(SegEnd::Again, pc);
                    }
                    if (chained == CHAIN_BAIL)
                        timed_bail(*io.bail, io.bail_op);
                }
            }
            if (chained != CHAIN_STEP) {
                Block& b = chained == CHAIN_BAIL ? *io.bail : block_slot(pc);
                if (b.key != (pc | 1u) && chained != CHAIN_BAIL)
                    block_build(b, pc, host, page_end);
                if (b.n) {
                    const int e = run_block(b, chained == CHAIN_BAIL ? &io : nullptr);
                    if (e == 0)
                        continue;
                    if (e == 1)
                        return leave(SegEnd::Done, pc);
                    if (e == 2)
                        return leave(SegEnd::Again, pc);
                }
            }
            u32 word;
            std::memcpy(&word, host + (pc & 0xFFFu), 4);
            Predecoded& pre = predecode(pc, word);
            const u32 next = pc + 4;
            if (__builtin_expect((pre.plain_gen == gen) & calm &
                                     (!icache_on | (g_psx_icache_tv[(pc & 0xFFCu) >> 2] == pc)),
                                 1)) {
                // The common case of the whole prologue and step: nothing pending, noted,
                // a cache hit, a quiet scoreboard.
                charge1();
                exec_plain(pre);
            } else if (pre.plain) {
                plain(pc, pre);
                calm = q & u32(!g_ld_pend_armed);
            } else {
                const MipsOp op = pre.op;
                const u32 rs = pre.rs;
                const u32 addr = r[rs] + u32(s32(s16(word & 0xFFFF)));
                const int kind = block_kind(op); // the same kinds the short paths take
                int moved = 0;
                bool ends = false;
                if (kind == BLK_LOAD && load_ok(op, rs, addr)) {
                    prologue(pc, pre);
                    load(pre, addr);
                } else if (kind == BLK_STORE && store_ok(op, rs, addr)) {
                    prologue(pc, pre);
                    store(pc, pre, addr);
                } else {
                    u32 dword = 0;
                    bool fast_transfer = kind == BLK_XFER && next != page_end;
                    if (fast_transfer) {
                        std::memcpy(&dword, host + (next & 0xFFFu), 4);
                        fast_transfer = predecode(next, dword).plain && !(op == MIPS_JR && (!rs_stable(rs) || (r[rs] & 3)));
                    }
                    if (fast_transfer) {
                        // The transfer's own steps and operands, the delay slot, the target.
                        prologue(pc, pre);
                        step(pre);
                        const u32 target = target_of(op, pc, word, r[rs], r[pre.rt]);
                        g_exception_raised = false;
                        plain(next, predecode(next, dword)); // the slot's entry may have been reused
                        insns++;
                        cpu->pc = target;
                        moved = 1;
                    } else {
                        ends = pre.ends_run;
                        commit();
                        u32 gnext;
                        moved = exec_one_fetched(cpu, pc, word, &gnext); // out of line: keeps this loop small
                        reload();
                        after_call_out();
                        if (!moved && (g_unsupported_seen || ends || gnext != next)) {
                            *out = {pc, word, gnext, 0, quiet};
                            return leave(SegEnd::Done, pc);
                        }
                    }
                }
                if (moved) {
                    const int e = moved_on(pc, word, ends);
                    if (e == 1)
                        return leave(SegEnd::Done, pc);
                    if (e == 2)
                        return leave(SegEnd::Again, pc);
                    continue;
                }
                calm = q & u32(!g_ld_pend_armed);
            }
            if (next == stop || quiet >= budget) {
                *out = {pc, word, next, 0, quiet};
                return leave(SegEnd::Done, pc);
            }
            quiet++;
            insns++;
            pc = next;
            if (__builtin_expect(resync, 0))
                return leave(SegEnd::Again, pc);
        }
    }
};

SegEnd run_segment(FastSeg& f, InterpStep* out)
{
    SegRun s{f, out};
    return s.run();
}

} // namespace

void interp_exec_run(CPUState* cpu, u32 pc, const InterpRunCtx* ctx, InterpStep* out)
{
    const u32 ret_pc = ctx->ret_pc;
    const u64 quiet_budget = ctx->budget;
    u64 quiet = 0;
    // Within one page the kernel-page test of the next pc is the test of the first, and a
    // plain operation goes on at pc + 4, which leaves the page only at its end.
    bool low_page = (pc & 0x1FFFFFFFu) < 0x10000u;
    u32 page_end = low_page ? pc + 4 : (pc | 0xFFFu) + 1;
    u32 dirty_page = ~0u; // not carried across instructions of the general path
    for (;;) {
        dirty_page = ~0u;
        if (!low_page && (pc & 0x1FFFFFFFu) < 0x800000u && fast_state_ok()) {
            FastSeg f = {cpu, ctx, pc, page_end, quiet};
            if (run_segment(f, out) == SegEnd::Done)
                return;
            pc = f.pc;
            page_end = f.page_end;
            quiet = f.quiet;
            low_page = false;
            if (fast_state_ok())
                continue;
        }
        const u32 word = fetch_word(pc);
        u32 next;
        const bool ends = predecode(pc, word).ends_run;
        const int moved = exec_one_fetched(cpu, pc, word, &next);
        u32 resync = 0, pumped = 0, serviced = 0; // the loop's top tests the common state anyway
        if (moved && !ends && !g_unsupported_seen && quiet < quiet_budget &&
            branch_continue(cpu, cpu->pc, ctx, ctx->count_base + quiet + 1, dirty_page, resync, pumped, serviced)) {
            quiet++;
            pc = cpu->pc;
            low_page = false; // the driver goes on only above the kernel pages
            page_end = (pc | 0xFFFu) + 1;
            continue;
        }
        if (moved || g_unsupported_seen || ends || quiet >= quiet_budget || next == ret_pc ||
            ((next ^ pc) & ~0xFFFu) != 0 || low_page) {
            *out = {pc, word, next, moved, quiet};
            return;
        }
        quiet++;
        g_dirty_ram_insns_run++;
        pc = next;
    }
}
