// The interpreter's chains of blocks (run_chain): calm and timed blocks one after another,
// each op's step going straight on to the next op's through a table of label addresses,
// with the run's state in this function's own locals. Called by the runs (interp_run.cpp)
// at a block's start; owns nothing. Its folder builds this file without GCC's
// cross-jumping and global CSE, so each op's step keeps its own indirect jump.
#include <iterator>

#include "runtime/core/irq/psx_irq_quick.h"
#include "runtime/dispatch/interp/interp_run.h"

namespace interp_internal {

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
// and each transfer one whose driver step repeats (repeat_step). The ops of a block not
// noted in this generation, or those after a store that forgot the notes, note their pcs
// first (k_note_steps). Ends with CHAIN_BLOCK at a block the chain cannot take (not
// begun); CHAIN_STEP when the op at pc must take the per-pc path (the ops before it
// done); CHAIN_MOVED after the transfer at pc whose driver step did not repeat, or
// CHAIN_CALL after the call at pc (cpu->pc its target; the caller makes the step or the
// call); or CHAIN_BAIL when op end.bail_op of the timed block end.bail at pc must take
// the general steps (the ops before it done but their cycle steps, as timed_run leaves
// them).
int run_chain(RunState& io, ChainEnd& end)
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
    // The run's state in this function's own locals, where the one big loop's many values
    // cannot crowd it; scalars rather than a copy of the record, which the compiler keeps
    // in memory (a copy, even one bound by name, costs the chains about 0.4% more host
    // instructions). What a chain changes goes back at its end.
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
    end.moved = 0;
    for (;;) {
        g_psx_last_block = pc;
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
        if (!rec || !(gates & k_gate_timed) || batch || deadline <= now + rec->dnow + rec->batch + 64) {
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
            w = host_word(host, at);
            const u32 dw = host_word(host, at + 4);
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
            end.target = target;
            end.link = link;
            end.jalr = b.ops[t].op == MIPS_JALR;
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
    const u32 addr = addr_of(r[o->rs], w);                 \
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
        w = host_word(host, at);
        const u32 dw = host_word(host, at + 4);
        const bool changed = (w != x.word) | (dw != d.word);
        link = link_of(x);
        u32 slot_addr = 0, sv = 0, size = 0;
        bool ok = !changed && !((x.op == MIPS_JR || x.op == MIPS_JALR) && (r[x.rs] & 3));
        if (ok && d.kind == BLK_STORE) {
            // The slot's store (never a timed block's), taken only where the inline
            // store makes it (its base register is no link, which the transfer writes first).
            slot_addr = addr_of(r[d.rs], dw);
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
            plain_exec(r, d);
        }
        if (link || x.op == MIPS_JALR) {
            end.target = target;
            end.link = link;
            end.jalr = x.op == MIPS_JALR;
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
        end.bail = &b;
        end.bail_op = j;
        end.bail_gen0 = gen0;
        end.bail_noted = noted;
        e = CHAIN_BAIL;
        break;
    moved:
        pc = at;
        cpu->pc = target;
        // repeat_step
        if (chain_slot(target) != (chain_tag | target | 1u) ||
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
        end.moved = 1;
    }
    ld.put();
    end.w = host_word(host, pc); // the transfer or call, when the chain ended after one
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

} // namespace interp_internal
