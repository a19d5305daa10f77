// What the interpreter's straight-line runs (interp_run.cpp) and their chains of blocks
// (interp_chain.cpp) share: the hot state of a run in one record, the tests and steps
// both make the same way (RAM loads and stores on their short paths, a block's timed ops
// and its transfer), the blocks' timing records, the pending load in locals and the
// repeatable loop-backs. The words used here are defined at the top of
// interp_exec_state.h. Internal to those two files.
#pragma once

#include <cstring>

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory_quick.h"
#include "runtime/core/cpu/cpu_timing_inline.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/dispatch/interp/interp_block.h"
#include "runtime/dispatch/interp/interp_exec_state.h"

namespace interp_internal {

// The hot state of a run. The run's steps (interp_run.cpp's SegRun, built on it) keep it
// in registers; a chain of blocks takes it by reference, works on locals of its own and
// hands it back.
struct RunState {
    u32* r = nullptr;         // the guest registers
    CPUState* cpu = nullptr;
    u8* credits = nullptr;    // the scoreboard's credit table (psx_load_credit_table)
    const u8* host = nullptr; // the host bytes of pc's page
    u32 pc = 0;               // the next instruction
    u32 page_end = 0;         // the first pc past its page
    u32 ret_pc = 0;           // the driver's return address: a run stops before it
    u32 gen = 0;              // the executed-pc generation as last read
    u32 gates = 0;            // k_gate_* bits: the short paths' tests only a call out can change
    u32 icache_on = 0;        // the instruction cache is on
    u32 pumps = 0;            // repeated quiet interrupt checks not yet counted
    u32 batch = 0, limit = 0; // the cycle batch and its limit
    u32 q = 0;                // the scoreboard's quiet test
    u64 now = 0;              // the clock
    u64 deadline = 0;         // the next service cycle
    u64 quiet = 0;            // quiet instructions so far
    u64 budget = 0;           // how many the driver allows
    u64 insns = 0;            // instructions run and not yet counted in g_dirty_ram_insns_run
    u64 pump_insns = 0;       // insns as the last of the pumps was made
    u64 count_base = 0;       // the driver's stretch count when the run began
    u64 chain_tag = 0;        // the tag of this run's loop-backs in g_chained since the last call out
    u64 tag_epoch = 0;        // the instruction-cache epoch a block's tags are compared with
};

// The gates.
constexpr u32 k_gate_load = 1;   // timed RAM loads take their short path (no lockstep, no capture, switch read)
constexpr u32 k_gate_byte = 2;   // byte loads too (no poll-proof charge, no read watch, no DMA under way)
constexpr u32 k_gate_store = 4;  // the cache is not isolated
constexpr u32 k_gate_quick = 8;  // stores may go inline (no bus wrapper, no observer but the code pages)
constexpr u32 k_gate_timed = 16; // load delay on and no batch deferral: timing records hold

// The first instruction after pc on pc's page that a sequential run must stop after.
inline u32 stop_of(u32 pc, u32 page_end, u32 ret_pc) { return ret_pc > pc && ret_pc < page_end ? ret_pc : page_end; }

// The guest word at pc on the page whose host bytes are host.
inline __attribute__((always_inline)) u32 host_word(const u8* host, u32 pc)
{
    u32 w;
    std::memcpy(&w, host + (pc & 0xFFFu), 4);
    return w;
}

// Whether the fetch of pc hits in the instruction cache.
inline __attribute__((always_inline)) bool fetch_hits(u32 pc) { return g_psx_icache_tv[(pc & 0xFFCu) >> 2] == pc; }

// Whether block op p at pc can be taken as decoded: its word (read into w) unchanged and
// its fetch a hit (tags: every word of the block is known cached).
inline __attribute__((always_inline)) bool op_ready(const BlockOp& p, const u8* host, u32 at, u32 tags, u32& w)
{
    w = host_word(host, at);
    return w == p.word && (tags || fetch_hits(at));
}

// Loop-backs that went on inside a run with a quiet interrupt check, by target: an entry
// holds the tag of the run state it was made in (the chain epoch, moved on by every call
// out, which forgets them all at once) with target | 1.
constexpr u32 k_chain_bits = 8;
extern u64 g_chained[1u << k_chain_bits];
inline u64& chain_slot(u32 target) { return g_chained[(target >> 2) & ((1u << k_chain_bits) - 1)]; }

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
extern BlockTime g_block_times[1u << k_block_bits][2]; // a block entered from two states keeps both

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
    const BlockTime* rec = g_block_times[&b - g_blocks];
    for (u32 w = 0; w < 2; w++, rec++)
        if ((b.time_ways >> w & 1) && ((sb[0] ^ rec->key[0]) | (sb[1] ^ rec->key[1]) | (sb[2] ^ rec->key[2]) |
                                       (sb[3] ^ rec->key[3]) | (sb[4] ^ rec->key[4])) == 0)
            return rec;
    return nullptr;
}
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
    // ld_overwritten
    [[gnu::always_inline]] void overwritten(u32 reg)
    {
        if (st && rt == reg)
            st = 0;
    }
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

// LW, LH, LHU, LB or LBU of RAM in the common load timing (a byte load reads RAM
// itself only outside kseg2, with no read watch and no DMA under way).
inline __attribute__((always_inline)) bool load_addr_ok(MipsOp op, u32 addr, u32 gates)
{
    const bool byte = op == MIPS_LB || op == MIPS_LBU;
    return (addr & 0x1FFFFFFFu) < 0x800000u && (addr & (op == MIPS_LW ? 3u : byte ? 0u : 1u)) == 0 &&
           (gates & k_gate_load) && (!byte || (addr < 0xC0000000u && (gates & k_gate_byte)));
}
// A RAM store with the cache not isolated; with its base register's value known.
inline __attribute__((always_inline)) bool store_addr_ok(MipsOp op, u32 addr, u32 gates)
{
    return (addr & 0x1FFFFFFFu) < 0x800000u && (addr & (op == MIPS_SW ? 3u : op == MIPS_SH ? 1u : 0u)) == 0 &&
           (gates & k_gate_store);
}
inline __attribute__((always_inline)) u32 load_value(MipsOp op, u32 addr)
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
// A store's width, and its register's value narrowed to it.
inline __attribute__((always_inline)) u32 store_size(MipsOp op) { return op == MIPS_SW ? 4 : op == MIPS_SH ? 2 : 1; }
inline __attribute__((always_inline)) u32 store_value(MipsOp op, u32 v)
{
    return op == MIPS_SW ? v : op == MIPS_SH ? v & 0xFFFF : v & 0xFF;
}

// The write of store d at at of vt (its register's value), inline when it is a plain RAM
// store no observer but the executed-code pages needs; false with nothing done but the
// last store's pc noted.
inline __attribute__((always_inline)) bool store_inline(u32 at, const auto& d, u32 addr, u32 vt, u32 gates)
{
    g_debug_last_store_pc = at; // the store filter reads it
    return (gates & k_gate_quick) && psx_ram_store_quick_at(addr, store_value(d.op, vt), store_size(d.op));
}

// A transfer's step done: its target.
inline __attribute__((always_inline)) u32 target_of(MipsOp op, u32 at, u32 word, u32 vs, u32 vt)
{
    const u32 next = at + 4;
    return op == MIPS_J || op == MIPS_JAL    ? (next & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2)
           : op == MIPS_JR || op == MIPS_JALR ? vs
           : branch_taken(op, vs, vt) ? next + (u32(s32(s16(word & 0xFFFF))) << 2)
                                      : at + 8;
}
// Ops 0 .. t-1 of block b from pc0 as timed_run takes them, the pending load in ld:
// how many were done, fewer than t when the next must take the general steps (a
// changed word, a cache miss, a load or store the short paths cannot make). A store
// that forgets notes leaves the ops after it to note themselves (noted 0).
inline __attribute__((always_inline)) u32 timed_ops(const Block& b, u32 t, u32 pc0, const u8* host, u32* r, u32 tags,
                                            u32 gates, u32& noted, u32& gen, PendLoad& ld)
{
    u32 j = 0;
    for (; j < t; j++) {
        const BlockOp& p = b.ops[j];
        const u32 at = pc0 + 4 * j;
        u32 w;
        if (!op_ready(p, host, at, tags, w))
            break;
        if (p.kind == BLK_PLAIN) {
            ld.age_step(r);
            if (!noted)
                note_pc(at);
            plain_exec(r, p);
            ld.overwritten(p.dst);
            continue;
        }
        const u32 addr = addr_of(ld.peek(r, p.rs), w);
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
inline __attribute__((always_inline)) void unland(PendLoad& ld, u32* r, const BlockOp* lp, u32 old, const BlockOp* at)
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
inline __attribute__((always_inline)) u32 timed_transfer(const BlockOp& o, const BlockOp& d, u32 at, u32 w, u32* r,
                                                 u32 noted, PendLoad& ld, u32& link)
{
    ld.age_step(r);
    if (!noted)
        note_pc(at);
    const u32 target = target_of(o.op, at, w, r[o.rs], r[o.rt]);
    link = link_of(o);
    if (link) {
        r[link] = at + 8;
        ld.overwritten(link);
    }
    g_exception_raised = false;
    ld.age_step(r);
    if (!noted)
        note_pc(at + 4);
    plain_exec(r, d);
    ld.overwritten(d.dst);
    return target;
}

// How a chain of blocks ended (run_chain): whether a transfer went on in it; the word at
// the run's pc (a transfer or call the chain ended after, which the caller takes on);
// the call's target and link; the timed block and op the general steps take on.
struct ChainEnd {
    u32 moved, w, target, link, jalr;
    Block* bail;
    u32 bail_op, bail_gen0, bail_noted;
};
enum { CHAIN_BLOCK, CHAIN_STEP, CHAIN_MOVED, CHAIN_CALL, CHAIN_BAIL };

// The chain of blocks from s.pc (interp_chain.cpp); s as the chain leaves it.
int run_chain(RunState& s, ChainEnd& end);

} // namespace interp_internal
