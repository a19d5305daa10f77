// interp_exec_run: the interpreter's straight-line runs. In the common state plain
// operations, RAM loads and stores, branches and jumps, and calls through the call policy
// run with the clock, the cycle batch and the counters in locals, from blocks decoded once
// where the code allows (interp_block.h), chains of them in run_chain (interp_chain.cpp),
// and a taken transfer the driver would chain goes on here after the same interrupt pump
// (shortened when it repeats one with nothing called out since); everything else runs
// through exec_one_fetched. Either way every instruction has exactly the effects
// exec_one_fetched gives it. Owns the blocks' timing records and the loop-back tags.
#include <cstring>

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
#include "runtime/dispatch/interp/interp_run.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_draw_clamp.h"
#include "runtime/gte/pgxp.h"
#include "runtime/overlay/overlay.h"

using namespace interp_internal;

namespace interp_internal {
u64 g_chained[1u << k_chain_bits];
BlockTime g_block_times[1u << k_block_bits][2];
} // namespace interp_internal

namespace {

// The common state at pc: no instruction hook on its page, no draw clamp, PGXP inactive,
// exact unscaled charging outside the device service, the cache switch read. A run leaves
// its page only by a transfer, which tests the target's page (branch_continue), so a page
// with a hook runs on the one-instruction path and the others keep the fast runs.
inline bool fast_state_ok(u32 pc)
{
    return !(psx_mod_instruction_page(pc) | g_psx_draw_distance_clamp_live | g_pgxp_active) &&
           psx_cyc_common_state_inl() &&
           g_psx_icache_active >= 0;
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
            resync |= !fast_state_ok(target);
        }
        if (!psx_check_interrupts_quick_inl(cpu))
            return false;
        ld_flush(cpu->gpr);
        g_dirty_ram_last_pump_insns = ++g_dirty_ram_insns_run;
        pumped = 1;
    } else {
        g_dirty_ram_insns_run++;
    }
    resync |= psx_mod_instruction_page(target); // the run may not take a hooked page's words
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

// The chain epoch of the loop-back tags in g_chained.
u32 s_chain_epoch;

inline u64 chain_fresh_tag()
{
    if (++s_chain_epoch == 0) { // wrapped: old tags could match again
        std::memset(g_chained, 0, sizeof g_chained);
        s_chain_epoch = 1;
    }
    return u64(s_chain_epoch) << 32;
}

constexpr u32 k_limit_unset = ~0u; // no batch limit is this large
constexpr u32 k_timed_bails = 8;

// Runs the run from f.pc in the common state. Done: *out is filled. Again: f.pc is the
// next instruction, not yet run, and the common state must be tested anew.
enum class SegEnd { Again, Done };

// The run's state and steps in one object: every step is inlined into run() and run()
// into run_segment, so the compiler keeps the members as locals (steps written as
// lambdas capturing each other left the clock and the batch in memory). The hot state is
// the base (RunState), which a chain of blocks takes and hands back whole. Held as locals
// once run() is inlined (the object's address never escapes), so the byte stores into the
// scoreboard cannot make the compiler reload them. It is the charging routines' clock
// record too (psx_cyc_charge_batched_in and the rest, over now, batch, limit, deadline).
struct SegRun : RunState {
    FastSeg& f;
    InterpStep* const out;
    const InterpRunCtx* const ctx;
    const bool byte_extra = psx_poll_proof_cycles() != 0; // byte loads then take the bus's own timing
    u32 line_ok = 1; // the cache line whose tags were last tested (1: none): later words of it hit
    u32 dirty_page = ~0u; // a RAM page found changed, with no service or general step since
    u32 resync = 0; // words, not bools: no narrow spill and wide reload
    u32 calm = 0; // q and no pending load: recomputed after every instruction that may change either
    u32 ev = 0; // a service or a store may have changed resync or gen since a block's op last looked
    // The current block's words all hit in the instruction cache, known from its epoch
    // (tag_epoch, read as the block began) until a call out, a service or a bus store.
    u32 tags = 0;
    u32 stop;

    static constexpr bool common = true; // the clock record's common state holds throughout a run

    SegRun(FastSeg& seg, InterpStep* o)
        : RunState{.r = seg.cpu->gpr,
                   .cpu = seg.cpu,
                   .credits = psx_load_credit_table(seg.cpu),
                   .host = g_psx_ram + ((seg.pc & 0x1FFFFFFFu) & g_psx_ram_mask & ~0xFFFu),
                   .pc = seg.pc,
                   .page_end = seg.page_end,
                   .ret_pc = seg.ctx->ret_pc,
                   .icache_on = g_psx_icache_active != 0,
                   .q = psx_scoreboard_quiet_inl(seg.cpu),
                   .quiet = seg.quiet,
                   .budget = seg.ctx->budget,
                   .count_base = seg.ctx->count_base,
                   .chain_tag = chain_fresh_tag()},
          f(seg), out(o), ctx(seg.ctx), stop(stop_of(seg.pc, seg.page_end, seg.ctx->ret_pc))
    {
    }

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
        gates = (!g_ls_mode && !g_ds_recording && !g_ram_read_watch_active && g_psx_load_delay >= 0 ? u32(k_gate_load) : 0u) |
                (!byte_extra && !g_ram_read_watch_active && g_dma_exec_depth <= 0 ? u32(k_gate_byte) : 0u) |
                (!(cpu->cop0[PSX_COP0_SR] & 0x10000u) ? u32(k_gate_store) : 0u) |
                (cpu->write_word == psx_write_word && cpu->write_half == psx_write_half &&
                         cpu->write_byte == psx_write_byte && psx_ram_store_quick_open()
                     ? u32(k_gate_quick)
                     : 0u) |
                (g_psx_cyc_bb_defer == 0 && g_psx_load_delay > 0 ? u32(k_gate_timed) : 0u);
    }
    [[gnu::always_inline]] void chain_reset() { chain_tag = chain_fresh_tag(); }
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
        resync |= !fast_state_ok(pc);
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
        resync |= !fast_state_ok(pc);
        line_ok = 1;
        dirty_page = ~0u;
        chain_reset();
    }
    [[gnu::always_inline]] bool due() const { return now >= deadline; }
    // The charges on the run's clock: psx_advance_cycles_inl(1) and (n), psx_cyc_charge_inl(n).
    [[gnu::always_inline]] void charge1() { psx_advance_cycles_in(*this, 1); }
    [[gnu::always_inline]] void charge_now(u32 n) { psx_advance_cycles_in(*this, n); }
    [[gnu::always_inline]] void charge_batched(u32 n) { psx_cyc_charge_batched_in(*this, n); }
    // cycle_step, for a decode-cache entry or a block's op; from the quiet scoreboard only
    // its cycle, and a step that charged its cycle may have left the scoreboard quiet.
    [[gnu::always_inline]] void step(const auto& pre)
    {
        if (q) {
            charge1();
            return;
        }
        u32 charged = 0;
        psx_cyc_step_with(cpu, named_slots(pre), [&] {
            charge1();
            charged = 1;
        });
        if (charged)
            q = psx_scoreboard_quiet_inl(cpu);
    }
    // The fetch through the cache.
    [[gnu::always_inline]] void fetch(u32 at)
    {
        if (icache_on && (at & ~0xFu) != line_ok) {
            if (!fetch_hits(at)) {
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
        plain_exec(r, d);
        ld_overwritten(d.dst);
    }
    // A plain operation on the per-pc path: its first steps, its cycle step, its result.
    [[gnu::always_inline]] void plain(u32 at, Predecoded& pre)
    {
        prologue(at, pre);
        step(pre);
        exec_plain(pre);
    }
    [[gnu::always_inline]] bool rs_stable(u32 rs) { return !(g_ld_pend_armed && g_ld_pend_rt == rs); }
    // The short paths' address tests under the run's gates (interp_run.h).
    [[gnu::always_inline]] bool load_addr_ok(MipsOp op, u32 addr) { return interp_internal::load_addr_ok(op, addr, gates); }
    [[gnu::always_inline]] bool load_ok(MipsOp op, u32 rs, u32 addr) { return rs_stable(rs) && load_addr_ok(op, addr); }
    [[gnu::always_inline]] bool store_addr_ok(MipsOp op, u32 addr) { return interp_internal::store_addr_ok(op, addr, gates); }
    [[gnu::always_inline]] bool store_ok(MipsOp op, u32 rs, u32 addr) { return rs_stable(rs) && store_addr_ok(op, addr); }
    // psx_cyc_load_*_inl or psx_cyc_load_byte after the first steps: the RAM timing
    // (latency 2 plus 3 wait states, batched, or for a byte load charged at once), then
    // the value.
    [[gnu::always_inline]] void load(const auto& d, u32 addr)
    {
        load_timing(d);
        load_result(cpu, d.rt, load_value(d.op, addr));
    }
    // The charges are left to the compiler to inline or not (forced inline, the batched
    // charge's rarer paths crowd the run's registers: measured slower).
    [[gnu::always_inline]] void load_timing(const auto& d)
    {
        if (g_psx_load_delay) {
            const bool byte = d.op == MIPS_LB || d.op == MIPS_LBU;
            psx_load_issue_with(cpu, d.rt, NamedBase{d.rs}, [&] { charge_batched(1); });
            psx_load_access_with(cpu, d.rt, PSX_RAM_LOAD_LATENCY, [&](u32 n) {
                if (byte)
                    charge_now(n);
                else
                    charge_batched(n);
            });
            q = 0;
        }
    }
    [[gnu::always_inline]] bool store_inline(u32 at, const auto& d, u32 addr, u32 vt)
    {
        return interp_internal::store_inline(at, d, addr, vt, gates);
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
        resync |= !fast_state_ok(pc);
        chain_reset();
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
    // The driver's step after a transfer to target when an earlier one went on here to
    // target with a quiet interrupt check and nothing has been called out since: none of
    // the tests that only a call out can change are made again, and the check's quiet
    // outcome repeats (its inputs too change only in call outs). Nor is the driver's
    // already-checked test: only a full check, which is a call out, records a cycle, and
    // the clock has moved on since the step that found none recorded at its own. False
    // with nothing done: the full step.
    [[gnu::always_inline]] bool repeat_step(u32 target)
    {
        if (!chain_known(target) || ((count_base + quiet + 1) & 0xFFF) == 0 || now + batch >= deadline ||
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
            const bool go_on = may && branch_continue(cpu, target, ctx, count_base + quiet + 1, dirty_page,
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
        g_psx_last_block = target;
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
        const u32 addr = addr_of(r[d.rs], w);
        return (link == 0 || d.rs != link) && now + batch + 1 < deadline &&
               (tags || !icache_on || ((at ^ (at - 4)) & ~0xFu) == 0 || fetch_hits(at)) &&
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
        const u32 dw = host_word(host, next);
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
        if (link) {
            r[link] = pc + 8;
            ld_overwritten(link);
        }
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
            const u32 addr = addr_of(r[d.rs], dw);
            if (d.kind == BLK_LOAD)
                load(d, addr);
            else
                store(next, d, addr);
        }
        insns++;
        cpu->pc = target;
        if (gen == gen0)
            b.gen = gen;
        keep_tags(b, fetch_hits(next));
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
        const u32 w = host_word(host, pc), dw = host_word(host, next);
        if ((w != o.word) | (dw != d.word) | (o.op == MIPS_JR && (r[o.rs] & 3)))
            return -1;
        const bool slot_hit = fetch_hits(next);
        if (!tags && (!fetch_hits(pc) || !slot_hit))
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
            w = host_word(host, at);
            const u32 dw = host_word(host, next);
            slot_hit = fetch_hits(next);
            if ((w != o.word) | (dw != d.word) |
                ((o.op == MIPS_JR || o.op == MIPS_JALR) && (ld.peek(r, o.rs) & 3)) | // its address error
                (!tags && (!fetch_hits(at) || !slot_hit)))
                goto bail;
            target = timed_transfer(o, d, at, w, r, noted, ld, link);
        }
        ld.put();
        if (hit) {
            apply_record(*rec, credits, now, batch, limit, q);
        } else {
            const u32 way = b.time_next;
            BlockTime& bt = g_block_times[&b - g_blocks][way];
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
    [[gnu::always_inline]] int run_block(Block& b, const ChainEnd* resume)
    {
        const u32 gen0 = resume ? resume->bail_gen0 : gen, n = b.n, pc0 = pc; // pc0: not read when resuming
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
                if (!op_ready(p, host, at, tags, w))
                    break;
                if (__builtin_expect(p.kind == BLK_PLAIN, 1)) {
                    exec_plain(p);
                    continue;
                }
                if (!lead_store(at, p, addr_of(r[p.rs], w)))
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
            const u32 w = host_word(host, pc);
            if (__builtin_expect(w != o.word, 0)) {
                b.key = 0;
                return 3;
            }
            if (!tags && !fetch_hits(pc))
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
                const u32 addr = addr_of(r[o.rs], w);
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
            ChainEnd end; // filled by run_chain
            if (u32(batch == 0) & u32(!resync)) {
                const Block& c = block_slot(pc);
                if (c.key == (pc | 1u) && quiet + c.n <= budget && stop - pc > 4 * c.n && !g_unsupported_seen &&
                    ((calm && (c.lead_xfer | c.lead_call) && !c.loads && c.gen == gen) ||
                     (c.timed == BLOCK_TIME_ON && (gates & k_gate_timed)))) {
                    tag_epoch = g_psx_icache_epoch; // the chain's blocks compare their tags with it
                    RunState io = *this;
                    chained = run_chain(io, end);
                    static_cast<RunState&>(*this) = io;
                    stop = stop_of(pc, page_end, ret_pc);
                    if (end.moved)
                        line_ok = 1;
                    calm = q & u32(!g_ld_pend_armed);
                    if (chained == CHAIN_MOVED || chained == CHAIN_CALL) {
                        const int e = chained == CHAIN_MOVED ? moved_on(pc, end.w, false)
                                                             : called(pc, end.w, end.target, end.jalr, end.link);
                        if (e == 0)
                            continue;
                        if (e == 1)
                            return leave(SegEnd::Done, pc);
                        return leave(SegEnd::Again, pc);
                    }
                    if (chained == CHAIN_BAIL)
                        timed_bail(*end.bail, end.bail_op);
                }
            }
            if (chained != CHAIN_STEP) {
                Block& b = chained == CHAIN_BAIL ? *end.bail : block_slot(pc);
                if (b.key != (pc | 1u) && chained != CHAIN_BAIL)
                    block_build(b, pc, host, page_end);
                if (b.n) {
                    const int e = run_block(b, chained == CHAIN_BAIL ? &end : nullptr);
                    if (e == 0)
                        continue;
                    if (e == 1)
                        return leave(SegEnd::Done, pc);
                    if (e == 2)
                        return leave(SegEnd::Again, pc);
                }
            }
            const u32 word = host_word(host, pc);
            Predecoded& pre = predecode(pc, word);
            const u32 next = pc + 4;
            if (__builtin_expect((pre.plain_gen == gen) & calm &
                                     (!icache_on | fetch_hits(pc)),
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
                const u32 addr = addr_of(r[rs], word);
                const int kind = pre_block_kind(pre); // the same kinds the short paths take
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
                        dword = host_word(host, next);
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
    interp_ws_sites_sync();
    for (;;) {
        dirty_page = ~0u;
        if (!low_page && (pc & 0x1FFFFFFFu) < 0x800000u && fast_state_ok(pc)) {
            FastSeg f = {cpu, ctx, pc, page_end, quiet};
            if (run_segment(f, out) == SegEnd::Done)
                return;
            pc = f.pc;
            page_end = f.page_end;
            quiet = f.quiet;
            low_page = false;
            if (fast_state_ok(pc))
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
