// What the interpreter's files share: its words (below), the per-pc decode cache, the
// pending load of the load delay slot, the executed-pc note, the results of plain
// operations and branch conditions, and the delay-slot exception flag. Internal to the
// interpreter (runtime/dispatch/interp/).
//
// The interpreter's words:
// - run: interp_exec_run's stretch of instructions for the driver (dirty_ram_dispatch),
//   which ends at the first instruction the driver must see; the others are quiet, and a
//   run may take at most the driver's budget of them.
// - common state: no instruction hooks, no draw clamp, PGXP inactive, the cycle charges'
//   common state (psx_cyc_common_state_inl) and the cache switch read. There a run keeps
//   the clock, the batch and its counters in locals and takes its instructions by its own
//   short steps.
// - call out: anything the run hands its state to (the one-instruction executor, a call,
//   a device service, a cache miss, a store through the bus); whatever only a call out
//   can change is read again after one.
// - quiet scoreboard (q): no credit left and no load in flight (psx_scoreboard_quiet_inl):
//   a step then charges its issue cycle and nothing else. Calm: q and no pending load of
//   the load delay slot either, so an instruction costs one cycle and its effect.
// - note: the executed-pc note of a RAM word (the code-integrity pages), made once per
//   generation (g_dirty_ram_exec_pc_gen, moved on whenever the notes are forgotten); an
//   entry or a block remembers the generation it was noted in.
// - epoch: the instruction-cache epoch (g_psx_icache_epoch, moved on by every tag change);
//   a block's tags are the epoch in which all its words were found cached.
// - block (interp_block.h): the straight-line ops from a pc, decoded once; its lead (or
//   leading run) is its first plain operations and stores, up to its next other op.
// - timed block: one run from its timing record, the cycle steps its ops make from one
//   entry scoreboard recorded once and then applied whole; a bail leaves one of its ops
//   to the general steps.
// - chain (interp_chain.cpp): blocks one after another, each op's step going straight on
//   to the next op's through a table of labels, for calm blocks and timed ones.
// - pump: the driver's interrupt check after a taken transfer, made inside the run when
//   it has a quiet outcome; a loop-back whose pump repeats one made since the last call
//   out (the chain tag) is made again without its tests.
// - gates: the short paths' tests that only a call out can change, made once after each.
#pragma once

#include <cassert>

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/dispatch/mips_decode.h"
#include "runtime/gpu/ws/gpu_ws.h"

namespace interp_internal {

// Register roles for the cycle step: bit 0 rs, 1 rt, 2 rd, 3 r31.
constexpr u8 k_op_roles[64] = {
    0, 1, 0, 8, 3, 3, 1, 1, 3, 3, 3, 3, 3, 3, 3, 2, //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    1, 1, 1, 1, 1, 1, 1, 0, 3, 3, 3, 3, 0, 0, 3, 0, //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
constexpr u8 k_special_roles[64] = {
    6, 0, 6, 6, 7, 0, 7, 7, 5, 5, 0, 0, 0, 0, 0, 0, //
    4, 1, 4, 1, 0, 0, 0, 0, 3, 3, 3, 3, 0, 0, 0, 0, //
    7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 7, 7, 0, 0, 0, 0, //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

inline u32 cycle_mask(u32 word)
{
    const u32 op = word >> 26;
    u32 roles = op == 0 ? k_special_roles[word & 0x3F] : k_op_roles[op];
    const u32 rs = (word >> 21) & 31, rt = (word >> 16) & 31, rd = (word >> 11) & 31;
    if (op == 1 && (rt == 16 || rt == 17))
        roles |= 8;
    return ((roles & 1u) << rs) | (((roles >> 1) & 1u) << rt) | (((roles >> 2) & 1u) << rd) | ((roles & 8u) << 28);
}

// The registers an instruction names for the cycle step (psx_cyc_step_with), as a decoded
// instruction gives them: up to three scoreboard slots, the last one repeated to fill.
struct NamedSlots {
    u8 n, r0, r1, r2;
    PSX_FORCE_INLINE void clear(CPUState* cpu) const
    {
        if (n) {
            cpu->load_credits[r0] = 0;
            cpu->load_credits[r1] = 0;
            cpu->load_credits[r2] = 0;
        }
    }
};

// The one register a timed load names, its base (register 0 names none).
struct NamedBase {
    u8 rs;
    PSX_FORCE_INLINE void clear(CPUState* cpu) const
    {
        if (rs)
            cpu->load_credits[rs] = 0;
    }
};

// The slots of a decode-cache entry or a block's op, read before any store into the credits.
template <class Decoded> inline NamedSlots named_slots(const Decoded& d)
{
    return {d.nregs, d.regs[0], d.regs[1], d.regs[2]};
}

// The decoder's verdict, the fields and the cycle-step registers per instruction, cached
// by pc and checked against the word in one compare, so changed code is decoded afresh
// (the key holds pc | 1, never 0).
struct Predecoded {
    u64 key;     // word << 32 | pc | 1
    MipsOp op;
    u8 nregs;    // registers named (register 0 aside), at most three
    u8 regs[3];  // their scoreboard slots, the last one repeated to fill
    u8 rs, rt, rd;
    u8 is_load;  // LB..LWR: the load charges its own step
    u8 ends_run; // MTC0 or CTC0 to SR or CAUSE: the straight-line run stops after it
    u8 plain;    // register arithmetic without traps or calls: the run's short path takes it
    u8 dst;      // a plain operation's destination (rd for SPECIAL, else rt)
    u8 ws;       // a possible widescreen site: the one-instruction path asks its hook (never plain)
    u8 restore;  // the jr ra ending a register-state restore: the one-instruction path escapes there
    u32 noted_gen; // executed-pc generation in which this pc was noted (0: not yet)
    u32 imm;     // a plain operation's second operand: shift amount, extended immediate, LUI's value
    u32 plain_gen; // noted_gen for a plain operation, else 0 (no generation is 0)
};

// Records that the entry's pc was noted in generation gen.
inline void note_gen(Predecoded& e, u32 gen)
{
    e.noted_gen = gen;
    e.plain_gen = e.plain ? gen : 0;
}
constexpr bool is_plain(MipsOp op)
{
    switch (op) {
    case MIPS_SLL: case MIPS_SRL: case MIPS_SRA: case MIPS_SLLV: case MIPS_SRLV: case MIPS_SRAV:
    case MIPS_ADDU: case MIPS_SUBU: case MIPS_AND: case MIPS_OR: case MIPS_XOR: case MIPS_NOR:
    case MIPS_SLT: case MIPS_SLTU: case MIPS_ADDIU: case MIPS_SLTI: case MIPS_SLTIU: case MIPS_ANDI:
    case MIPS_ORI: case MIPS_XORI: case MIPS_LUI:
        return true;
    default:
        return false;
    }
}

constexpr u32 plain_imm(MipsOp op, u32 word)
{
    switch (op) {
    case MIPS_SLL: case MIPS_SRL: case MIPS_SRA: return (word >> 6) & 31;
    case MIPS_ADDIU: case MIPS_SLTI: case MIPS_SLTIU: return u32(s32(s16(word & 0xFFFF)));
    case MIPS_ANDI: case MIPS_ORI: case MIPS_XORI: return word & 0xFFFF;
    case MIPS_LUI: return (word & 0xFFFF) << 16;
    default: return 0;
    }
}

// Whether the jr ra at pc ends a register-state restore (mips_state_restore_site over the
// RAM and ROM words before it).
bool restore_site(u32 pc);

constexpr u32 k_pre_bits = 16;
extern Predecoded g_pre[1u << k_pre_bits];

inline __attribute__((always_inline)) Predecoded& predecode(u32 pc, u32 word)
{
    Predecoded& e = g_pre[(pc >> 2) & ((1u << k_pre_bits) - 1)];
    const u64 key = (u64(word) << 32) | (pc | 1u);
    if (__builtin_expect(e.key != key, 0)) {
        const u32 primary = word >> 26;
        e = {key, mips_decode(word).op, 0, {0, 0, 0}, u8((word >> 21) & 31), u8((word >> 16) & 31),
             u8((word >> 11) & 31), u8(primary >= 32 && primary <= 38), u8(mips_writes_sr_or_cause(word)), 0,
             u8(primary == 0 ? (word >> 11) & 31 : (word >> 16) & 31), 0, 0, 0, 0, 0};
        e.ws = u8(psx_ws_maybe_site(pc, word));
        e.restore = u8(word == 0x03E00008u && restore_site(pc));
        e.plain = is_plain(e.op) && !e.ws;
        e.imm = plain_imm(e.op, word);
        u32 m = cycle_mask(word) & ~1u;
        while (m && e.nregs < 3) {
            e.regs[e.nregs++] = u8(__builtin_ctz(m));
            m &= m - 1;
        }
        assert(m == 0);
        for (u32 i = e.nregs; i > 0 && i < 3; i++)
            e.regs[i] = e.regs[i - 1];
    }
    return e;
}


// JAL and JALR after the link and the delay slot: 0 when a native callee came back and
// the caller goes on at *next; 1 at cpu->pc after code outside the interpreter ran (or a
// call bail); 2 at cpu->pc = target with nothing run but the pending load's flush.
int interp_call_policy(CPUState* cpu, u32 pc, u32 target, u32* next, bool is_jalr, u32 rd);

// Pending load of the load delay slot.
extern int g_ld_pend_armed;
extern int g_ld_pend_age;
extern u32 g_ld_pend_rt;
extern u32 g_ld_pend_val;

inline void ld_commit(u32* gpr)
{
    g_ld_pend_armed = 0;
    g_ld_pend_age = 0;
    if (g_ld_pend_rt != 0)
        gpr[g_ld_pend_rt] = g_ld_pend_val;
    gpr[0] = 0;
}


// The pending load lands now, as before a transfer the driver takes.
inline __attribute__((always_inline)) void ld_flush(u32* gpr)
{
    if (g_ld_pend_armed)
        ld_commit(gpr);
    gpr[0] = 0;
}

// A write to the register of the load in flight, which only the load's delay-slot
// instruction can make (the load lands before the next one): that write stands, as on the
// console (MIPS I forbids only reading the register there), so the load is dropped.
inline __attribute__((always_inline)) void ld_overwritten(u32 reg)
{
    if (g_ld_pend_armed && g_ld_pend_rt == reg)
        g_ld_pend_armed = g_ld_pend_age = 0;
}

// Loads keep the old register value visible to the next instruction (load delay slot).
inline void load_result(CPUState* cpu, u32 rt, u32 value)
{
    if (rt == 0)
        return;
    if (g_ld_pend_armed && g_ld_pend_rt != rt)
        ld_commit(cpu->gpr);
    g_ld_pend_armed = 1;
    g_ld_pend_age = 0;
    g_ld_pend_rt = rt;
    g_ld_pend_val = value;
}

// The pending load's age step for an instruction that is no LWL/LWR merging with it: a
// load one instruction old lands now, a new one ages.
inline void ld_age(u32* gpr)
{
    if (g_ld_pend_armed) {
        if (g_ld_pend_age)
            ld_commit(gpr);
        else
            g_ld_pend_age = 1;
    }
}

// Notes pc as executed when it is a RAM word; false when it is none.
inline bool note_pc(u32 pc)
{
    const u32 phys = pc & 0x1FFFFFFFu;
    if (phys >= g_psx_ram_size || (phys & 3) != 0)
        return false;
    if (!dirty_ram_exec_pc_known(phys))
        dirty_ram_note_exec_pc(phys);
    return true;
}

// The executed-pc note of pc when its entry was not noted in generation gen; returns the
// generation after it.
inline __attribute__((always_inline)) u32 note_exec(Predecoded& pre, u32 pc, u32 gen)
{
    if (__builtin_expect(pre.noted_gen != gen, 0) && note_pc(pc)) {
        gen = g_dirty_ram_exec_pc_gen;
        note_gen(pre, gen);
    }
    return gen;
}

// A plain operation's result from its registers and the decoded second operand.
inline __attribute__((always_inline)) u32 plain_value(MipsOp op, u32 a, u32 b, u32 imm)
{
    switch (op) {
    case MIPS_SLL: return b << imm;
    case MIPS_SRL: return b >> imm;
    case MIPS_SRA: return u32(s32(b) >> imm);
    case MIPS_SLLV: return b << (a & 31);
    case MIPS_SRLV: return b >> (a & 31);
    case MIPS_SRAV: return u32(s32(b) >> (a & 31));
    case MIPS_ADDU: return a + b;
    case MIPS_SUBU: return a - b;
    case MIPS_AND: return a & b;
    case MIPS_OR: return a | b;
    case MIPS_XOR: return a ^ b;
    case MIPS_NOR: return ~(a | b);
    case MIPS_SLT: return s32(a) < s32(b);
    case MIPS_SLTU: return a < b;
    case MIPS_ADDIU: return a + imm;
    case MIPS_SLTI: return s32(a) < s32(imm);
    case MIPS_SLTIU: return a < imm;
    case MIPS_ANDI: return a & imm;
    case MIPS_ORI: return a | imm;
    case MIPS_XORI: return a ^ imm;
    case MIPS_LUI: return imm;
    default: __builtin_unreachable();
    }
}

// A plain operation's effect: its result in its destination (register 0 stays 0).
template <class Decoded> inline __attribute__((always_inline)) void plain_exec(u32* r, const Decoded& d)
{
    r[d.dst] = plain_value(d.op, r[d.rs], r[d.rt], d.imm);
    r[0] = 0;
}

// A load's or store's address from its base register's value and its word.
inline __attribute__((always_inline)) u32 addr_of(u32 base, u32 word) { return base + u32(s32(s16(word & 0xFFFF))); }

// Whether a conditional branch is taken, from its operands.
inline __attribute__((always_inline)) bool branch_taken(MipsOp op, u32 vs, u32 vt)
{
    switch (op) {
    case MIPS_BLTZ: case MIPS_BLTZAL: return s32(vs) < 0;
    case MIPS_BGEZ: case MIPS_BGEZAL: return s32(vs) >= 0;
    case MIPS_BEQ: return vs == vt;
    case MIPS_BNE: return vs != vt;
    case MIPS_BLEZ: return s32(vs) <= 0;
    default: return s32(vs) > 0;
    }
}

// A delay slot that raised an exception: the console reports the branch as EPC, BD set.
extern bool g_exception_raised;

} // namespace interp_internal
