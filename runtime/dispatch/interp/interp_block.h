// Straight-line blocks for the interpreter's runs: from a pc, the instructions of its page
// the runs take without the one-instruction executor (plain operations, RAM loads and
// stores, and a branch, jump or call with its delay slot, which ends the block), decoded
// once. A block is keyed by its first pc and carries its words, so changed code is seen at
// the instruction that changed; it also records the executed-pc generation and the
// instruction-cache epoch in which a run went through all of it, so its pcs are noted once
// per generation and its cache tags tested once per epoch rather than once per
// instruction. Internal to interp_run.cpp.
#pragma once

#include <cstring>

#include "runtime/dispatch/interp/interp_exec_state.h"

namespace interp_internal {

enum BlockKind : u8 {
    BLK_PLAIN,
    BLK_LOAD,  // LW, LH, LHU, LB, LBU
    BLK_STORE, // SW, SH, SB
    BLK_XFER,  // BEQ, BNE, BLEZ, BGTZ, BLTZ, BGEZ, J, JR with a plain delay slot (the next op)
    BLK_CALL,  // JAL, JALR, or a transfer whose delay slot (the next op) is a load or store
};

// How a block's leading run takes an op in a chain of blocks (interp_run.cpp's run_chain):
// a plain operation by its own step (one that writes r0 is none), a store, a load (in a
// block whose loads may land at once, lead_timed), a branch or plain jump with a plain
// slot by its own step, or the run's end (any other transfer, and the op past the last).
enum LeadStep : u8 {
    LEAD_END, LEAD_NONE, LEAD_STORE, LEAD_LOAD,
    LEAD_SLL, LEAD_SRL, LEAD_SRA, LEAD_SLLV, LEAD_SRLV, LEAD_SRAV, LEAD_ADDU, LEAD_SUBU, LEAD_AND, LEAD_OR,
    LEAD_XOR, LEAD_NOR, LEAD_SLT, LEAD_SLTU, LEAD_ADDIU, LEAD_SLTI, LEAD_SLTIU, LEAD_ANDI, LEAD_ORI, LEAD_XORI,
    LEAD_LUI, LEAD_BEQ, LEAD_BNE, LEAD_BLEZ, LEAD_BGTZ, LEAD_BLTZ, LEAD_BGEZ, LEAD_J, LEAD_STEPS
};

// One decoded instruction, with the fields the runs' steps read under the names the
// decode cache uses.
struct BlockOp {
    u32 word;
    u32 imm; // a plain operation's second operand
    MipsOp op;
    u8 kind;
    u8 rs, rt, dst;
    u8 nregs;
    u8 regs[3];
    u8 lead_run; // plain operations and stores from this one on before the block's next other op
    u8 lead;     // LeadStep
    u8 pad;
};
static_assert(sizeof(BlockOp) == 20);

constexpr u32 k_block_max = 23; // a transfer and its slot always fit
constexpr u32 k_block_bits = 12;

// A block's timing records (interp_run.cpp): none yet, some that hold, or none to keep
// (its run cannot take the timed path).
enum BlockTimed : u8 { BLOCK_TIME_NONE, BLOCK_TIME_ON, BLOCK_TIME_OFF };

struct Block {
    u32 key;       // first pc | 1 (0: empty)
    u32 gen;       // executed-pc generation in which every pc of the block was noted (0: none yet)
    u32 n;         // instructions, a transfer's delay slot included (0: none can start here)
    u32 lead_xfer; // the first op's leading run reaches the block's branch or plain jump (plain slot)
    u64 tags;      // instruction-cache epoch in which every word of the block was found cached (0: none)
    BlockOp ops[k_block_max + 1]; // and one past the last whose lead is LEAD_END
    u8 loads;      // loads among the ops
    u8 timed;      // BLOCK_TIME_*: whether any of the block's timing records holds
    u8 bails;      // runs on the timed path that left an op to the general steps
    u8 lead_call;  // as lead_xfer, for a call or a transfer whose slot loads or stores
    u8 time_ways;  // which of the slot's two timing records hold (bit per record)
    u8 time_next;  // the record a new one replaces
    u8 lead_timed; // ends with a transfer and plain slot, and each load may land as it is made (load_lands)
    u8 pad;
};
static_assert(sizeof(Block) == 512); // a slot's address is a shift of its index

extern Block g_blocks[1u << k_block_bits];

inline Block& block_slot(u32 pc) { return g_blocks[(pc >> 2) & ((1u << k_block_bits) - 1)]; }

inline int block_kind(MipsOp op)
{
    switch (op) {
    case MIPS_LW: case MIPS_LH: case MIPS_LHU: case MIPS_LB: case MIPS_LBU:
        return BLK_LOAD;
    case MIPS_SW: case MIPS_SH: case MIPS_SB:
        return BLK_STORE;
    case MIPS_BEQ: case MIPS_BNE: case MIPS_BLEZ: case MIPS_BGTZ: case MIPS_BLTZ: case MIPS_BGEZ:
    case MIPS_J: case MIPS_JR:
        return BLK_XFER;
    case MIPS_JAL: case MIPS_JALR:
        return BLK_CALL;
    default:
        return is_plain(op) ? BLK_PLAIN : -1;
    }
}

// A widescreen site is no block op: its hook runs on the one-instruction path, as does the
// escape at the end of a register-state restore.
inline int pre_block_kind(const Predecoded& pre) { return pre.ws | pre.restore ? -1 : block_kind(pre.op); }

inline u8 lead_step(MipsOp op, u8 kind, u8 dst)
{
    if (kind == BLK_STORE)
        return LEAD_STORE;
    if (kind == BLK_LOAD)
        return LEAD_LOAD;
    if (kind == BLK_XFER) {
        switch (op) {
        case MIPS_BEQ: return LEAD_BEQ;
        case MIPS_BNE: return LEAD_BNE;
        case MIPS_BLEZ: return LEAD_BLEZ;
        case MIPS_BGTZ: return LEAD_BGTZ;
        case MIPS_BLTZ: return LEAD_BLTZ;
        case MIPS_BGEZ: return LEAD_BGEZ;
        case MIPS_J: return LEAD_J;
        default: return LEAD_END;
        }
    }
    if (kind != BLK_PLAIN)
        return LEAD_END;
    if (dst == 0)
        return LEAD_NONE;
    switch (op) {
    case MIPS_SLL: return LEAD_SLL;
    case MIPS_SRL: return LEAD_SRL;
    case MIPS_SRA: return LEAD_SRA;
    case MIPS_SLLV: return LEAD_SLLV;
    case MIPS_SRLV: return LEAD_SRLV;
    case MIPS_SRAV: return LEAD_SRAV;
    case MIPS_ADDU: return LEAD_ADDU;
    case MIPS_SUBU: return LEAD_SUBU;
    case MIPS_AND: return LEAD_AND;
    case MIPS_OR: return LEAD_OR;
    case MIPS_XOR: return LEAD_XOR;
    case MIPS_NOR: return LEAD_NOR;
    case MIPS_SLT: return LEAD_SLT;
    case MIPS_SLTU: return LEAD_SLTU;
    case MIPS_ADDIU: return LEAD_ADDIU;
    case MIPS_SLTI: return LEAD_SLTI;
    case MIPS_SLTIU: return LEAD_SLTIU;
    case MIPS_ANDI: return LEAD_ANDI;
    case MIPS_ORI: return LEAD_ORI;
    case MIPS_XORI: return LEAD_XORI;
    case MIPS_LUI: return LEAD_LUI;
    default: return LEAD_END;
    }
}

inline BlockOp block_op(const Predecoded& pre, u32 word, u8 kind)
{
    return {word, pre.imm, pre.op, kind, pre.rs, pre.rt, pre.dst, pre.nregs, {pre.regs[0], pre.regs[1], pre.regs[2]},
            0, lead_step(pre.op, kind, pre.dst), 0};
}

// The register a transfer links (0: none).
inline u32 link_of(const BlockOp& o) { return o.op == MIPS_JAL ? 31 : o.op == MIPS_JALR ? o.dst : 0; }

// Whether load op i of b may write its register as it is made rather than as the op after
// next begins, with nothing seen to differ while the block runs: the next op (in the block)
// neither reads the register nor writes it (a load, a result or a link), and the op after
// it, which would have seen the delayed write land, is in the block too.
inline bool load_lands(const Block& b, u32 i)
{
    const BlockOp& l = b.ops[i];
    if (l.rt == 0)
        return true;
    if (i + 2 >= b.n)
        return false;
    const BlockOp& x = b.ops[i + 1];
    const u32 writes = x.kind == BLK_PLAIN ? x.dst : x.kind == BLK_LOAD ? x.rt : x.kind >= BLK_XFER ? link_of(x) : 0;
    return x.rs != l.rt && x.rt != l.rt && writes != l.rt; // the fields read, taken as read whatever the op
}

// The leading-run lengths, counted back from the end (a transfer's slot is its own), and
// whether the first op's reaches the branch or plain jump that ends the block.
inline void block_count_runs(Block& b)
{
    u8 run = 0;
    b.loads = 0;
    for (u32 i = b.n; i-- > 0;) {
        b.loads += b.ops[i].kind == BLK_LOAD;
        const bool slot = i > 0 && b.ops[i - 1].kind >= BLK_XFER;
        run = (b.ops[i].kind == BLK_PLAIN || b.ops[i].kind == BLK_STORE) && !slot ? u8(run + 1) : 0;
        b.ops[i].lead_run = run;
    }
    b.lead_xfer = b.n >= 2 && b.ops[0].lead_run == b.n - 2 && b.ops[b.n - 2].kind == BLK_XFER;
    b.lead_call = b.n >= 2 && b.ops[0].lead_run == b.n - 2 && b.ops[b.n - 2].kind == BLK_CALL;
    b.lead_timed = b.n >= 2 && b.ops[b.n - 2].kind >= BLK_XFER && b.ops[b.n - 1].kind == BLK_PLAIN;
    for (u32 i = 0; b.lead_timed && i + 2 < b.n; i++)
        b.lead_timed = b.ops[i].kind != BLK_LOAD || load_lands(b, i);
}

// The ops from pc up to the first one a block cannot take, the page's end or the size limit.
inline void block_decode(Block& b, u32 pc, const u8* page, u32 page_end)
{
    for (u32 at = pc; at != page_end && b.n < k_block_max; at += 4) {
        u32 w;
        std::memcpy(&w, page + (at & 0xFFFu), 4);
        const Predecoded& pre = predecode(at, w);
        const int kind = pre_block_kind(pre);
        if (kind < 0)
            return;
        if (kind >= BLK_XFER) {
            if (at + 4 == page_end || b.n + 2 > k_block_max)
                return;
            u32 sw;
            std::memcpy(&sw, page + ((at + 4) & 0xFFFu), 4);
            const Predecoded& slot = predecode(at + 4, sw);
            const int slot_kind = pre_block_kind(slot);
            if (slot_kind < 0 || slot_kind >= BLK_XFER)
                return;
            const u8 k = kind == BLK_XFER && slot_kind != BLK_PLAIN ? u8(BLK_CALL) : u8(kind);
            b.ops[b.n++] = block_op(pre, w, k); // adjacent pcs never share a decode entry
            b.ops[b.n++] = block_op(slot, sw, u8(slot_kind));
            return;
        }
        b.ops[b.n++] = block_op(pre, w, u8(kind));
    }
}

// Decodes the block at pc from its page's host bytes; page_end is the first pc past it.
inline void block_build(Block& b, u32 pc, const u8* page, u32 page_end)
{
    b.key = pc | 1u;
    b.gen = 0;
    b.n = 0;
    b.tags = 0;
    b.timed = BLOCK_TIME_NONE;
    b.time_ways = 0;
    b.time_next = 0;
    b.bails = 0;
    block_decode(b, pc, page, page_end);
    block_count_runs(b);
    b.ops[b.n].lead = LEAD_END;
}

} // namespace interp_internal
