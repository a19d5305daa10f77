// exec_one_fetched: one R3000A instruction on CPUState, as the console runs it: branch
// delay slots executed here, the load delay slot of every load, address-error,
// overflow and reserved-instruction exceptions raised into the guest, cycles charged as
// translated code charges them. Operations come from the shared decoder, cached per pc
// and checked against the word, so a decode costs one table probe. Calls decide between a
// native callee and in-place interpretation. Drivers: dirty_ram_dispatch, slicing, lockstep.
#include <cassert>
#include <cstring>

#include "runtime/core/cpu_timing_inline.h"
#include "runtime/core/psx_code_integrity.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/psx_irq_quick.h"
#include "runtime/dispatch/interp.h"
#include "runtime/dispatch/interp_deps.h"
#include "runtime/dispatch/mips_decode.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_draw_clamp.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/dispatch/recomp_support.h" // the partial-word routines translations use
#include "runtime/gte/gte.h"


const char* const k_delay_transfer = "control-transfer in delay slot";
u8 g_unsupported_seen;
u32 g_unsupported_pc;
u32 g_unsupported_insn;
const char* g_unsupported_reason;
u64 g_dirty_ram_aborts;
u64 g_dirty_ram_insns_run;

namespace {

enum : u32 {
    EXC_ADEL = 4,
    EXC_ADES = 5,
    EXC_SYS = 8,
    EXC_RI = 10,
    EXC_OV = 12,
};

constexpr u32 k_reg_ra = 31;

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
    u8 ends_run; // MTC0 to SR or CAUSE: the straight-line run stops after it
    u8 plain;    // register arithmetic without traps or calls: the run's short path takes it
    u8 dst;      // a plain operation's destination (rd for SPECIAL, else rt)
    u32 noted_gen; // executed-pc generation in which this pc was noted (0: not yet)
    u32 imm;     // a plain operation's second operand: shift amount, extended immediate, LUI's value
};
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

constexpr u32 k_pre_bits = 16;
Predecoded s_pre[1u << k_pre_bits];

inline __attribute__((always_inline)) Predecoded& predecode(u32 pc, u32 word)
{
    Predecoded& e = s_pre[(pc >> 2) & ((1u << k_pre_bits) - 1)];
    const u64 key = (u64(word) << 32) | (pc | 1u);
    if (__builtin_expect(e.key != key, 0)) {
        const u32 primary = word >> 26;
        e = {key, mips_decode(word).op, 0, {0, 0, 0}, u8((word >> 21) & 31), u8((word >> 16) & 31),
             u8((word >> 11) & 31), u8(primary >= 32 && primary <= 38), u8((word & 0xFFE0F000u) == 0x40806000u), 0,
             u8(primary == 0 ? (word >> 11) & 31 : (word >> 16) & 31), 0, 0};
        e.plain = is_plain(e.op);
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

// The per-instruction step of translated code, charged at once rather than batched. The
// entry's fields are read before the byte stores into the credit table, which may alias.
inline __attribute__((always_inline)) void cycle_step(CPUState* cpu, const Predecoded& pre)
{
    u8* credits = psx_load_credit_table(cpu);
    const u8 n = pre.nregs, r0 = pre.regs[0], r1 = pre.regs[1], r2 = pre.regs[2];
    const u8 a = cpu->load_active;
    if (credits[a]) {
        credits[a]--;
    } else if (!g_ls_replay_active) {
        if (g_psx_gcs_recip_q16 != 0x10000u)
            psx_cpu_charge(1);
        else
            psx_advance_cycles_inl(1);
    }
    if (n) {
        credits[r0] = 0;
        credits[r1] = 0;
        credits[r2] = 0;
    }
    psx_promote_inl(cpu, credits, cpu->load_pending);
}

// Pending load of the load delay slot.
int s_ld_pend_armed;
int s_ld_pend_age;
u32 s_ld_pend_rt;
u32 s_ld_pend_val;

inline void ld_commit(u32* gpr)
{
    s_ld_pend_armed = 0;
    s_ld_pend_age = 0;
    if (s_ld_pend_rt != 0)
        gpr[s_ld_pend_rt] = s_ld_pend_val;
    gpr[0] = 0;
}

void report_unsupported(u32 pc, u32 word, const char* reason)
{
    g_dirty_ram_aborts++;
    g_unsupported_seen = 1;
    g_unsupported_pc = pc;
    g_unsupported_insn = word;
    g_unsupported_reason = reason;
}

bool is_control_transfer(u32 w)
{
    const u32 op = w >> 26;
    return (op >= 1 && op <= 7) || (op == 0 && ((w & 0x3F) == 8 || (w & 0x3F) == 9));
}

u32 vector_of(const CPUState* cpu)
{
    return (cpu->cop0[PSX_COP0_SR] & (1u << 22)) ? 0xBFC00180u : 0x80000080u;
}

// A delay slot that raised an exception: the console reports the branch as EPC, BD set.
bool s_exception_raised;

int raise_at(CPUState* cpu, u32 pc, u32 code)
{
    dirty_ram_ld_delay_flush(cpu->gpr);
    u32& cause = cpu->cop0[PSX_COP0_CAUSE];
    u32& sr = cpu->cop0[PSX_COP0_SR];
    cause = (cause & 0x7FFFFF83u) | (code << 2);
    sr = (sr & ~0x3Fu) | ((sr & 0xFu) << 2);
    cpu->cop0[PSX_COP0_EPC] = pc;
    cpu->pc = vector_of(cpu);
    s_exception_raised = true;
    return 1;
}

int address_error(CPUState* cpu, u32 pc, u32 addr, u32 code)
{
    cpu->cop0[8] = addr;
    return raise_at(cpu, pc, code);
}

void deliver_sw_interrupt_if_enabled(CPUState* cpu, u32 resume)
{
    const u32 sr = cpu->cop0[PSX_COP0_SR];
    if ((sr & cpu->cop0[PSX_COP0_CAUSE] & 0x300u) == 0 || (sr & 1u) == 0)
        return;
    dirty_ram_ld_delay_flush(cpu->gpr);
    g_dirty_safe_resume_pc = resume;
    cpu->pc = resume;
    psx_check_interrupts(cpu);
    g_dirty_safe_resume_pc = 0;
}

int exec_mtc0(CPUState* cpu, u32 pc, u32 rd, u32 value)
{
    if (rd == PSX_COP0_CAUSE)
        cpu->cop0[13] = (cpu->cop0[13] & ~0x300u) | (value & 0x300u);
    else
        cpu->cop0[rd] = value;
    if (rd != PSX_COP0_CAUSE && rd != PSX_COP0_SR)
        return 0;
    const u32 resume = pc + 4;
    cpu->pc = resume;
    deliver_sw_interrupt_if_enabled(cpu, resume);
    return cpu->pc != resume;
}

int exec_one_inl(CPUState* cpu, u32 pc, u32 word, Predecoded& pre, u32* next);
void exec_plain(CPUState* cpu, u32 pc, u32 word, Predecoded& pre);

// Runs the delay slot at pc + 4 of a branch or jump at pc. Returns 1 when the slot raised
// an exception (cpu->pc holds the vector, EPC the branch) or is reserved, so the branch
// must not complete.
int run_delay_slot(CPUState* cpu, u32 branch_pc)
{
    const u32 dpc = branch_pc + 4;
    const u32 w = fetch_word(dpc);
    if (is_control_transfer(w)) {
        report_unsupported(dpc, w, k_delay_transfer);
        return 0;
    }
    u32 dnext;
    s_exception_raised = false;
    Predecoded& pre = predecode(dpc, w);
    if (pre.plain && !(g_psx_mod_instruction_hooks | g_psx_draw_distance_clamp_live)) {
        exec_plain(cpu, dpc, w, pre);
        g_dirty_ram_insns_run++;
        return g_unsupported_seen && g_unsupported_pc == dpc;
    }
    const int moved = exec_one_inl(cpu, dpc, w, pre, &dnext);
    g_dirty_ram_insns_run++;
    if (g_unsupported_seen && g_unsupported_pc == dpc)
        return 1; // a reserved word: the branch does not complete, the driver raises it
    if (moved && s_exception_raised) {
        s_exception_raised = false;
        cpu->cop0[PSX_COP0_EPC] = branch_pc;
        cpu->cop0[PSX_COP0_CAUSE] |= 0x80000000u;
        return 1;
    }
    return 0;
}

// Loads keep the old register value visible to the next instruction (load delay slot).
inline void load_result(CPUState* cpu, u32 rt, u32 value)
{
    if (rt == 0)
        return;
    if (s_ld_pend_armed && s_ld_pend_rt != rt)
        ld_commit(cpu->gpr);
    s_ld_pend_armed = 1;
    s_ld_pend_age = 0;
    s_ld_pend_rt = rt;
    s_ld_pend_val = value;
}

inline u32 reg_for_merge(CPUState* cpu, u32 rt)
{
    return (s_ld_pend_armed && s_ld_pend_rt == rt) ? s_ld_pend_val : cpu->gpr[rt];
}

int call_policy(CPUState* cpu, u32 pc, u32 target, u32* next, bool is_jalr, u32 rd);

} // namespace

u32 fetch_word(u32 pc)
{
    const u32 p = pc & 0x1FFFFFFFu;
    u32 w;
    if (p < 0x800000u) {
        std::memcpy(&w, g_psx_ram + (p & g_psx_ram_mask), 4);
        return w;
    }
    if ((p & 0x1FF80000u) == 0x1FC00000u) {
        std::memcpy(&w, g_psx_bios_rom + (p & 0x7FFFCu), 4);
        return w;
    }
    return psx_read_word(pc);
}

int interp_raise_exception(CPUState* cpu, u32 pc, u32 code)
{
    const u32 vec = vector_of(cpu);
    if (fetch_word(vec) == 0)
        return 0;
    raise_at(cpu, pc, code);
    return 1;
}

void dirty_ram_ld_delay_save(DirtyRamLdDelay* rec)
{
    if (rec)
        *rec = {s_ld_pend_rt, s_ld_pend_val, u32(s_ld_pend_age), u32(s_ld_pend_armed)};
}

void dirty_ram_ld_delay_restore(const DirtyRamLdDelay* rec)
{
    if (!rec)
        return;
    s_ld_pend_rt = rec->rt & 31;
    s_ld_pend_val = rec->value;
    s_ld_pend_age = int(rec->age);
    s_ld_pend_armed = int(rec->armed);
}

void dirty_ram_ld_delay_flush(u32* gpr)
{
    if (s_ld_pend_armed)
        ld_commit(gpr);
    gpr[0] = 0;
}

void dirty_ram_ld_delay_discard(void)
{
    s_ld_pend_armed = s_ld_pend_age = 0;
    s_ld_pend_rt = s_ld_pend_val = 0;
}

int dirty_ram_ld_pending(void) { return s_ld_pend_armed; }

void exec_delay_slot(CPUState* cpu, u32 delay_pc) { run_delay_slot(cpu, delay_pc - 4); }

namespace {

// The executed-pc note and the instruction fetch through the cache, the first steps of
// every instruction after its pending load and hooks.
inline __attribute__((always_inline)) void note_and_fetch(CPUState* cpu, u32 pc, Predecoded& pre)
{
    if (__builtin_expect(pre.noted_gen != g_dirty_ram_exec_pc_gen, 0)) {
        const u32 phys = pc & 0x1FFFFFFFu;
        if (phys < g_psx_ram_size && (phys & 3) == 0) {
            if (!dirty_ram_exec_pc_known(phys))
                dirty_ram_note_exec_pc(phys);
            pre.noted_gen = g_dirty_ram_exec_pc_gen;
        }
    }
    if (g_psx_icache_active != 0 && !g_ls_replay_active) {
        if (g_psx_icache_active < 0)
            psx_icache_fetch(cpu, pc);
        else
            psx_icache_fetch_inl(cpu, pc);
    }
}

// A plain register operation after its pending load: note, fetch, cycle step, result.
// The entry's fields are read before the calls, which may reuse its slot.
inline __attribute__((always_inline)) void exec_plain_rest(CPUState* cpu, u32 pc, u32 word, Predecoded& pre)
{
    u32* const r = cpu->gpr;
    const MipsOp op = pre.op;
    const u32 rs = pre.rs, rt = pre.rt, rd = pre.rd;
    note_and_fetch(cpu, pc, pre);
    cycle_step(cpu, pre);
    const u32 a = r[rs], b = r[rt];
    const u32 simm = u32(s32(s16(word & 0xFFFF))), uimm = word & 0xFFFF, sa = (word >> 6) & 31;
    u32 v, dst = rd;
    switch (op) {
    case MIPS_SLL: v = b << sa; break;
    case MIPS_SRL: v = b >> sa; break;
    case MIPS_SRA: v = u32(s32(b) >> sa); break;
    case MIPS_SLLV: v = b << (a & 31); break;
    case MIPS_SRLV: v = b >> (a & 31); break;
    case MIPS_SRAV: v = u32(s32(b) >> (a & 31)); break;
    case MIPS_ADDU: v = a + b; break;
    case MIPS_SUBU: v = a - b; break;
    case MIPS_AND: v = a & b; break;
    case MIPS_OR: v = a | b; break;
    case MIPS_XOR: v = a ^ b; break;
    case MIPS_NOR: v = ~(a | b); break;
    case MIPS_SLT: v = s32(a) < s32(b); break;
    case MIPS_SLTU: v = a < b; break;
    case MIPS_ADDIU: v = a + simm; dst = rt; break;
    case MIPS_SLTI: v = s32(a) < s32(simm); dst = rt; break;
    case MIPS_SLTIU: v = a < simm; dst = rt; break;
    case MIPS_ANDI: v = a & uimm; dst = rt; break;
    case MIPS_ORI: v = a | uimm; dst = rt; break;
    case MIPS_XORI: v = a ^ uimm; dst = rt; break;
    case MIPS_LUI: v = uimm << 16; dst = rt; break;
    default: __builtin_unreachable();
    }
    r[dst] = v;
    r[0] = 0;
}

// Plain register operations without instruction hooks or the draw clamp (the caller
// checked): the pending load, which is never an LWL/LWR merge here, then the rest.
inline __attribute__((always_inline)) void exec_plain(CPUState* cpu, u32 pc, u32 word, Predecoded& pre)
{
    if (s_ld_pend_armed) {
        if (s_ld_pend_age)
            ld_commit(cpu->gpr);
        else
            s_ld_pend_age = 1;
    }
    exec_plain_rest(cpu, pc, word, pre);
}

inline __attribute__((always_inline)) int exec_one_inl(CPUState* cpu, u32 pc, u32 word, Predecoded& pre_in, u32* next)
{
    u32* const r = cpu->gpr;
    Predecoded* entry = &pre_in;
    if (__builtin_expect(s_ld_pend_armed | g_psx_mod_instruction_hooks | g_psx_draw_distance_clamp_live, 0)) {
        if (s_ld_pend_armed) {
            if (s_ld_pend_age)
                ld_commit(r);
            else if ((word & 0xEC000000u) == 0x88000000u && ((word >> 16) & 31) == s_ld_pend_rt)
                ld_commit(r); // LWL/LWR merge with the value in flight
            else
                s_ld_pend_age = 1;
        }
        if (g_psx_mod_instruction_hooks | g_psx_draw_distance_clamp_live) {
            if (g_psx_mod_instruction_hooks)
                psx_mod_instruction(cpu, pc, word);
            if (g_psx_draw_distance_clamp_live && psx_game_address_in_text(pc))
                psx_draw_distance_clamp_apply(cpu, pc, word);
            entry = &predecode(pc, word); // a hook may have reused the slot
        }
    }
    Predecoded& pre = *entry;
    *next = pc + 4;
    if (pre.plain) {
        exec_plain_rest(cpu, pc, word, pre);
        return 0;
    }
    const MipsOp op = pre.op;
    const u32 rs = pre.rs, rt = pre.rt, rd = pre.rd;
    const bool is_load = pre.is_load;
    note_and_fetch(cpu, pc, pre);
    const u32 mfc0_value = op == MIPS_MFC0 ? cpu->cop0[rd] : 0;
    if (!is_load)
        cycle_step(cpu, pre);

    const u32 vs = r[rs], vt = r[rt];
    const u32 simm = u32(s32(s16(word & 0xFFFF)));
    const u32 addr = vs + simm;
    const u32 lmask = 1u << rs;
    auto set = [r](u32 reg, u32 v) {
        r[reg] = v;
        r[0] = 0;
    };

    switch (op) {
    case MIPS_JR:
        if (vs & 3)
            return address_error(cpu, pc, vs, EXC_ADEL);
        if (run_delay_slot(cpu, pc))
            return 1;
        cpu->pc = vs;
        return 1;
    case MIPS_JALR:
        if (vs & 3)
            return address_error(cpu, pc, vs, EXC_ADEL);
        if (rd != 0)
            r[rd] = pc + 8;
        if (run_delay_slot(cpu, pc))
            return 1;
        return call_policy(cpu, pc, vs, next, true, rd);
    case MIPS_SYSCALL: {
        dirty_ram_ld_delay_flush(r);
        cpu->pc = pc;
        psx_syscall(cpu);
        return cpu->pc != 0;
    }
    case MIPS_BREAK:
        dirty_ram_ld_delay_flush(r);
        cpu->pc = 0;
        psx_break(cpu, (word >> 6) & 0xFFFFF, pc);
        return 1;
    case MIPS_MFHI: psx_muldiv_stall(cpu); set(rd, cpu->hi); return 0;
    case MIPS_MFLO: psx_muldiv_stall(cpu); set(rd, cpu->lo); return 0;
    case MIPS_MTHI: cpu->hi = vs; return 0;
    case MIPS_MTLO: cpu->lo = vs; return 0;
    case MIPS_MULT: {
        const u64 p = u64(s64(s32(vs)) * s64(s32(vt)));
        cpu->hi = u32(p >> 32);
        cpu->lo = u32(p);
        psx_muldiv_set(cpu, psx_mult_latency_s(vs));
        return 0;
    }
    case MIPS_MULTU: {
        const u64 p = u64(vs) * u64(vt);
        cpu->hi = u32(p >> 32);
        cpu->lo = u32(p);
        psx_muldiv_set(cpu, psx_mult_latency_u(vs));
        return 0;
    }
    case MIPS_DIV:
        if (vt == 0) {
            cpu->lo = s32(vs) >= 0 ? 0xFFFFFFFFu : 1u;
            cpu->hi = vs;
        } else if (vs == 0x80000000u && vt == 0xFFFFFFFFu) {
            cpu->lo = 0x80000000u;
            cpu->hi = 0;
        } else {
            cpu->lo = u32(s32(vs) / s32(vt));
            cpu->hi = u32(s32(vs) % s32(vt));
        }
        psx_muldiv_set(cpu, 37);
        return 0;
    case MIPS_DIVU:
        if (vt == 0) {
            cpu->lo = 0xFFFFFFFFu;
            cpu->hi = vs;
        } else {
            cpu->lo = vs / vt;
            cpu->hi = vs % vt;
        }
        psx_muldiv_set(cpu, 37);
        return 0;
    case MIPS_ADD: {
        s32 res;
        if (__builtin_add_overflow(s32(vs), s32(vt), &res))
            return raise_at(cpu, pc, EXC_OV);
        set(rd, u32(res));
        return 0;
    }
    case MIPS_SUB: {
        s32 res;
        if (__builtin_sub_overflow(s32(vs), s32(vt), &res))
            return raise_at(cpu, pc, EXC_OV);
        set(rd, u32(res));
        return 0;
    }

    case MIPS_BLTZ: case MIPS_BGEZ: case MIPS_BLTZAL: case MIPS_BGEZAL:
    case MIPS_BEQ: case MIPS_BNE: case MIPS_BLEZ: case MIPS_BGTZ: {
        bool taken;
        switch (op) {
        case MIPS_BLTZ: case MIPS_BLTZAL: taken = s32(vs) < 0; break;
        case MIPS_BGEZ: case MIPS_BGEZAL: taken = s32(vs) >= 0; break;
        case MIPS_BEQ: taken = vs == vt; break;
        case MIPS_BNE: taken = vs != vt; break;
        case MIPS_BLEZ: taken = s32(vs) <= 0; break;
        default: taken = s32(vs) > 0; break;
        }
        if (op == MIPS_BLTZAL || op == MIPS_BGEZAL)
            r[k_reg_ra] = pc + 8;
        if (run_delay_slot(cpu, pc))
            return 1;
        cpu->pc = taken ? pc + 4 + (simm << 2) : pc + 8;
        return 1;
    }
    case MIPS_J:
        if (run_delay_slot(cpu, pc))
            return 1;
        cpu->pc = ((pc + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
        return 1;
    case MIPS_JAL: {
        r[k_reg_ra] = pc + 8;
        if (run_delay_slot(cpu, pc))
            return 1;
        const u32 target = ((pc + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
        return call_policy(cpu, pc, target, next, false, k_reg_ra);
    }

    case MIPS_ADDI: {
        s32 res;
        if (__builtin_add_overflow(s32(vs), s32(simm), &res))
            return raise_at(cpu, pc, EXC_OV);
        set(rt, u32(res));
        return 0;
    }

    case MIPS_MFC0:
        set(rt, mfc0_value);
        cpu->load_pending = u8(rt);
        cpu->load_latency = 0;
        return 0;
    case MIPS_MTC0: return exec_mtc0(cpu, pc, rd, vt);
    case MIPS_RFE: {
        u32& sr = cpu->cop0[PSX_COP0_SR];
        sr = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
        psx_rfe_mark_escape();
        return 0;
    }
    case MIPS_MFC2: gte_cop2_mfc2(cpu, rt, rd); r[0] = 0; return 0;
    case MIPS_CFC2: gte_cop2_cfc2(cpu, rt, rd); r[0] = 0; return 0;
    case MIPS_MTC2: gte_cop2_mtc2(cpu, rt, rd); return 0;
    case MIPS_CTC2: gte_cop2_ctc2(cpu, rt, rd); return 0;
    case MIPS_COP2: gte_execute(cpu, word & 0x1FFFFFFu, 0); return 0;

    case MIPS_LB: load_result(cpu, rt, u32(s32(s8(psx_cyc_load_byte(cpu, addr, rt, lmask))))); return 0;
    case MIPS_LBU: load_result(cpu, rt, psx_cyc_load_byte(cpu, addr, rt, lmask)); return 0;
    case MIPS_LH:
        if (addr & 1)
            return address_error(cpu, pc, addr, EXC_ADEL);
        load_result(cpu, rt, u32(s32(s16(psx_cyc_load_half_inl(cpu, addr, rt, lmask)))));
        return 0;
    case MIPS_LHU:
        if (addr & 1)
            return address_error(cpu, pc, addr, EXC_ADEL);
        load_result(cpu, rt, psx_cyc_load_half_inl(cpu, addr, rt, lmask));
        return 0;
    case MIPS_LW:
        if (addr & 3)
            return address_error(cpu, pc, addr, EXC_ADEL);
        load_result(cpu, rt, psx_cyc_load_word_inl(cpu, addr, rt, lmask));
        return 0;
    case MIPS_LWL:
    case MIPS_LWR: {
        const u32 w = psx_cyc_load_word_inl(cpu, addr & ~3u, rt, lmask);
        const u32 old = reg_for_merge(cpu, rt), sh = 8 * (addr & 3);
        const u32 v = op == MIPS_LWL ? (sh == 24 ? w : (w << (24 - sh)) | (old & (0x00FFFFFFu >> sh)))
                                     : (sh == 0 ? w : (w >> sh) | (old & ~(0xFFFFFFFFu >> sh)));
        load_result(cpu, rt, v);
        return 0;
    }
    case MIPS_SB:
        g_debug_last_store_pc = pc;
        cpu->write_byte(addr, vt & 0xFF);
        return 0;
    case MIPS_SH:
        if (addr & 1)
            return address_error(cpu, pc, addr, EXC_ADES);
        g_debug_last_store_pc = pc;
        cpu->write_half(addr, vt & 0xFFFF);
        return 0;
    case MIPS_SW:
        if (addr & 3)
            return address_error(cpu, pc, addr, EXC_ADES);
        g_debug_last_store_pc = pc;
        cpu->write_word(addr, vt);
        return 0;
    case MIPS_SWL:
        g_debug_last_store_pc = pc;
        psx_swl(cpu, addr, vt);
        return 0;
    case MIPS_SWR:
        g_debug_last_store_pc = pc;
        psx_swr(cpu, addr, vt);
        return 0;
    case MIPS_LWC2: gte_cop2_lwc2(cpu, rt, addr); return 0;
    case MIPS_SWC2: gte_cop2_swc2(cpu, rt, addr, pc); return 0;

    case MIPS_SLL: case MIPS_SRL: case MIPS_SRA: case MIPS_SLLV: case MIPS_SRLV: case MIPS_SRAV:
    case MIPS_ADDU: case MIPS_SUBU: case MIPS_AND: case MIPS_OR: case MIPS_XOR: case MIPS_NOR:
    case MIPS_SLT: case MIPS_SLTU: case MIPS_ADDIU: case MIPS_SLTI: case MIPS_SLTIU: case MIPS_ANDI:
    case MIPS_ORI: case MIPS_XORI: case MIPS_LUI:
        assert(!"plain operations run in exec_plain_rest");
        return 0;
    case MIPS_INVALID:
    case MIPS_OP_COUNT:
        break;
    }
    const u32 primary = word >> 26;
    const char* reason = primary == 0    ? "SPECIAL function"
                         : primary == 1  ? "REGIMM rt"
                         : primary == 16 ? "COP0 op"
                         : primary == 18 ? "COP2 op"
                                         : "primary opcode";
    report_unsupported(pc, word, reason);
    return 1;
}

} // namespace

__attribute__((noinline)) int exec_one_fetched(CPUState* cpu, u32 pc, u32 word, u32* next)
{
    return exec_one_inl(cpu, pc, word, predecode(pc, word), next);
}

namespace {

// A run in its common state, with the clock, the cycle batch, the counters and the
// scoreboard's quiet test in locals: plain register operations, RAM word and halfword
// loads, and branches and plain jumps whose delay slot is a plain operation run here;
// anything else runs through exec_one_inl with the locals committed around it. Every
// instruction has exactly the effects exec_one_inl gives it, and the run ends where
// interp_exec_run's own loop ends it.
struct FastSeg {
    CPUState* cpu;
    const InterpRunCtx* ctx;
    u32 pc;       // in: the first instruction; Again: the next one, not yet run
    u32 page_end;
    u64 quiet;
};

// The common state: no instruction hooks, no draw clamp, exact unscaled charging outside
// the device service, the cache switch read.
inline bool fast_state_ok()
{
    return !(g_psx_mod_instruction_hooks | g_psx_draw_distance_clamp_live | g_ls_replay_active |
             g_event_step_conservative | psx_in_device_service) &&
           g_psx_cyc_local_acc == nullptr && g_psx_gcs_recip_q16 == 0x10000u && g_psx_icache_active >= 0;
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

inline bool is_fast_transfer(MipsOp op)
{
    switch (op) {
    case MIPS_BEQ: case MIPS_BNE: case MIPS_BLEZ: case MIPS_BGTZ: case MIPS_BLTZ: case MIPS_BGEZ:
    case MIPS_J: case MIPS_JR:
        return true;
    default:
        return false;
    }
}

inline bool branch_taken(MipsOp op, u32 vs, u32 vt)
{
    switch (op) {
    case MIPS_BLTZ: return s32(vs) < 0;
    case MIPS_BGEZ: return s32(vs) >= 0;
    case MIPS_BEQ: return vs == vt;
    case MIPS_BNE: return vs != vt;
    case MIPS_BLEZ: return s32(vs) <= 0;
    default: return s32(vs) > 0;
    }
}

// The first instruction after pc on pc's page that a sequential run must stop after.
inline u32 stop_of(u32 pc, u32 page_end, u32 ret_pc) { return ret_pc > pc && ret_pc < page_end ? ret_pc : page_end; }

// Runs the run from f.pc in the common state. Done: *out is filled. Again: f.pc is the
// next instruction, not yet run, and the common state must be tested anew.
enum class SegEnd { Again, Done };

SegEnd run_segment(FastSeg& f, InterpStep* out)
{
    CPUState* const cpu = f.cpu;
    u32* const r = cpu->gpr;
    u8* const credits = psx_load_credit_table(cpu);
    const InterpRunCtx* const ctx = f.ctx;
    const u32 ret_pc = ctx->ret_pc;
    const u64 budget = ctx->budget;
    const bool icache_on = g_psx_icache_active != 0;
    // Locals whose address never escapes, so the byte stores into the scoreboard cannot
    // make the compiler reload them.
    u64 now, deadline, quiet = f.quiet, insns = 0;
    u32 batch, limit, gen;
    u32 line_ok = 1; // the cache line whose tags were last tested (1: none): later words of it hit
    u32 dirty_page = ~0u; // a RAM page found changed, with no service or general step since
    u32 q = psx_unit_quiet(cpu), resync = 0; // words, not bools: no narrow spill and wide reload
    u32 pc = f.pc, page_end = f.page_end, stop = stop_of(pc, page_end, ret_pc);
    const u8* host = g_psx_ram + ((pc & 0x1FFFFFFFu) & g_psx_ram_mask & ~0xFFFu);

    auto reload = [&]() __attribute__((always_inline)) {
        now = psx_cycle_count;
        deadline = psx_next_service_cycle;
        batch = g_psx_cyc_batch;
        limit = g_psx_cyc_batch_limit;
        gen = g_dirty_ram_exec_pc_gen;
    };
    auto commit = [&]() __attribute__((always_inline)) {
        psx_cycle_count = now;
        g_psx_cyc_batch = batch;
        g_psx_cyc_batch_limit = limit;
        g_dirty_ram_insns_run += insns;
        insns = 0;
    };
    auto leave = [&](SegEnd e, u32 at) __attribute__((always_inline)) {
        commit();
        f.pc = at;
        f.page_end = page_end;
        f.quiet = quiet;
        return e;
    };
    // The deadline came: the device service, as the charge routines call it.
    auto service = [&]() __attribute__((always_inline)) {
        commit();
        psx_devices_service_to_now();
        reload();
        resync |= !fast_state_ok();
        line_ok = 1;
        dirty_page = ~0u;
    };
    // psx_advance_cycles_inl(1): the batch folded in, the clock moved, the service if due.
    auto charge1 = [&]() __attribute__((always_inline)) {
        if (batch) {
            now += batch;
            batch = 0;
            limit = 0;
        }
        if (__builtin_expect(++now >= deadline, 0))
            service();
    };
    // psx_cyc_charge_inl(n) in the common state.
    auto charge_batched = [&](u32 n) __attribute__((always_inline)) {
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
    };
    // cycle_step.
    auto step = [&](const Predecoded& pre) __attribute__((always_inline)) {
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
    };
    // The pending load's age step, the executed-pc note and the fetch through the cache:
    // the first steps of an instruction that is no LWL/LWR.
    auto prologue = [&](u32 at, Predecoded& pre) __attribute__((always_inline)) {
        if (s_ld_pend_armed) {
            if (s_ld_pend_age)
                ld_commit(r);
            else
                s_ld_pend_age = 1;
        }
        if (__builtin_expect(pre.noted_gen != gen, 0)) {
            const u32 phys = at & 0x1FFFFFFFu;
            if (phys < g_psx_ram_size && (phys & 3) == 0) {
                if (!dirty_ram_exec_pc_known(phys))
                    dirty_ram_note_exec_pc(phys);
                gen = g_dirty_ram_exec_pc_gen;
                pre.noted_gen = gen;
            }
        }
        if (icache_on && (at & ~0xFu) != line_ok) {
            if (g_psx_icache_tv[(at & 0xFFCu) >> 2] != at) {
                commit();
                psx_icache_fetch_miss(cpu, at);
                reload();
                dirty_page = ~0u;
                q = 0;
                resync |= !fast_state_ok();
            }
            line_ok = at & ~0xFu;
        }
    };
    // exec_plain.
    auto plain = [&](u32 at, u32 word, Predecoded& pre) __attribute__((always_inline)) {
        const MipsOp op = pre.op;
        const u32 rs = pre.rs, rt = pre.rt, dst = pre.dst, imm = pre.imm;
        (void)word;
        prologue(at, pre);
        step(pre);
        r[dst] = plain_value(op, r[rs], r[rt], imm);
        r[0] = 0;
    };

    // dirty_ram_branch_continue's common case: the same tests, and the interrupt pump
    // when the check has one of its quiet outcomes. False with nothing done otherwise.
    auto chain_quick = [&](u32 target) __attribute__((always_inline)) {
        if (!ctx->may_chain || g_psx_call_bail || g_rfe_escape_pending || target == 0 || target == ret_pc ||
            g_psx_mod_function_entry_hooks || ((ctx->count_base + quiet + 1) & 0xFFF) == 0)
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
            if (!psx_check_interrupts_quick_inl(cpu))
                return false;
            dirty_ram_ld_delay_flush(r);
            g_dirty_ram_last_pump_insns = ++g_dirty_ram_insns_run;
        } else {
            g_dirty_ram_insns_run++;
        }
        cpu->pc = target;
        return true;
    };

    reload();
    for (;;) {
        u32 word;
        std::memcpy(&word, host + (pc & 0xFFFu), 4);
        Predecoded& pre = predecode(pc, word);
        const u32 next = pc + 4;
        if (__builtin_expect(pre.plain & q & !s_ld_pend_armed & (pre.noted_gen == gen) &
                                 (!icache_on | (g_psx_icache_tv[(pc & 0xFFCu) >> 2] == pc)),
                             1)) {
            // The common case of the whole prologue and step: nothing pending, noted,
            // a cache hit, a quiet scoreboard.
            const MipsOp op = pre.op;
            const u32 rs = pre.rs, rt = pre.rt, dst = pre.dst, imm = pre.imm;
            charge1();
            r[dst] = plain_value(op, r[rs], r[rt], imm);
            r[0] = 0;
        } else if (pre.plain) {
            plain(pc, word, pre);
        } else {
            const MipsOp op = pre.op;
            const u32 rs = pre.rs;
            const u32 addr = r[rs] + u32(s32(s16(word & 0xFFFF)));
            const bool rs_stable = !(s_ld_pend_armed && s_ld_pend_rt == rs);
            int moved = 0;
            bool ends = false;
            if ((op == MIPS_LW || op == MIPS_LH || op == MIPS_LHU) && rs_stable &&
                (addr & 0x1FFFFFFFu) < 0x800000u && (addr & (op == MIPS_LW ? 3u : 1u)) == 0 && !g_ls_mode &&
                !g_ds_recording && g_psx_load_delay >= 0) {
                // psx_cyc_load_*_inl: the RAM timing (latency 2 plus 3 wait states), then the value.
                const u32 rt = pre.rt;
                prologue(pc, pre);
                if (g_psx_load_delay) {
                    const u8 a = cpu->load_active;
                    if (credits[a])
                        credits[a]--;
                    else
                        charge_batched(1);
                    if (rs)
                        credits[rs] = 0;
                    const u8 p = cpu->load_pending;
                    psx_promote_inl(cpu, credits, p == rt ? 0 : p);
                    credits[cpu->load_active] = 0;
                    cpu->load_active = 0;
                    cpu->load_latency = 5;
                    charge_batched(cpu->load_last == PSX_LOAD_NONE ? 7 : 5);
                    cpu->load_pending = u8(rt);
                    q = 0;
                }
                const u8* m = g_psx_ram + ((addr & 0x1FFFFFFFu) & g_psx_ram_mask);
                u32 v;
                if (op == MIPS_LW) {
                    std::memcpy(&v, m, 4);
                } else {
                    u16 h;
                    std::memcpy(&h, m, 2);
                    v = op == MIPS_LH ? u32(s32(s16(h))) : h;
                }
                load_result(cpu, rt, v);
            } else if ((op == MIPS_SW || op == MIPS_SH || op == MIPS_SB) && rs_stable &&
                       (addr & 0x1FFFFFFFu) < 0x800000u &&
                       (addr & (op == MIPS_SW ? 3u : op == MIPS_SH ? 1u : 0u)) == 0 &&
                       !(cpu->cop0[PSX_COP0_SR] & 0x10000u)) {
                // A RAM store with the cache not isolated: its steps here, the bus for the
                // write itself (the store observers and the code-integrity notes).
                prologue(pc, pre);
                step(pre);
                const u32 vt = r[pre.rt];
                g_debug_last_store_pc = pc;
                commit();
                if (op == MIPS_SW)
                    cpu->write_word(addr, vt);
                else if (op == MIPS_SH)
                    cpu->write_half(addr, vt & 0xFFFF);
                else
                    cpu->write_byte(addr, vt & 0xFF);
                reload();
                resync |= !fast_state_ok();
            } else {
                u32 dword = 0;
                bool fast_transfer = is_fast_transfer(op) && next != page_end;
                if (fast_transfer) {
                    std::memcpy(&dword, host + (next & 0xFFFu), 4);
                    fast_transfer = predecode(next, dword).plain && !(op == MIPS_JR && (!rs_stable || (r[rs] & 3)));
                }
                if (fast_transfer) {
                    // The transfer's own steps and operands, the delay slot, the target.
                    const u32 rt = pre.rt;
                    prologue(pc, pre);
                    step(pre);
                    const u32 vs = r[rs], vt = r[rt];
                    const u32 target = op == MIPS_J    ? (next & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2)
                                       : op == MIPS_JR ? vs
                                       : branch_taken(op, vs, vt) ? next + (u32(s32(s16(word & 0xFFFF))) << 2)
                                                                  : pc + 8;
                    s_exception_raised = false;
                    plain(next, dword, predecode(next, dword)); // the slot's entry may have been reused
                    insns++;
                    cpu->pc = target;
                    moved = 1;
                } else {
                    ends = pre.ends_run;
                    commit();
                    u32 gnext;
                    moved = exec_one_fetched(cpu, pc, word, &gnext); // out of line: keeps this loop small
                    reload();
                    q = 0;
                    line_ok = 1;
                    dirty_page = ~0u;
                    resync |= !fast_state_ok();
                    if (!moved && (g_unsupported_seen || ends || gnext != next)) {
                        *out = {pc, word, gnext, 0, quiet};
                        return leave(SegEnd::Done, pc);
                    }
                }
            }
            if (moved) {
                commit();
                const bool go_on = !ends && !g_unsupported_seen && quiet < budget &&
                                   (chain_quick(cpu->pc) ||
                                    dirty_ram_branch_continue(cpu, cpu->pc, ctx, ctx->count_base + quiet + 1));
                reload(); // the interrupt check may have flushed the batch or serviced devices
                if (!go_on) {
                    *out = {pc, word, next, 1, quiet};
                    return leave(SegEnd::Done, pc);
                }
                quiet++;
                pc = cpu->pc;
                page_end = (pc | 0xFFFu) + 1;
                stop = stop_of(pc, page_end, ret_pc);
                host = g_psx_ram + ((pc & 0x1FFFFFFFu) & g_psx_ram_mask & ~0xFFFu);
                line_ok = 1;
                if (resync || !fast_state_ok())
                    return leave(SegEnd::Again, pc);
                continue;
            }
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
    for (;;) {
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
        Predecoded& pre = predecode(pc, word);
        if (pre.plain && !(g_psx_mod_instruction_hooks | g_psx_draw_distance_clamp_live)) {
            exec_plain(cpu, pc, word, pre);
            next = pc + 4;
            if (next == page_end || next == ret_pc || quiet >= quiet_budget || g_unsupported_seen) {
                *out = {pc, word, next, 0, quiet};
                return;
            }
        } else {
            const bool ends = pre.ends_run;
            const int moved = exec_one_inl(cpu, pc, word, pre, &next);
            if (moved && !ends && !g_unsupported_seen && quiet < quiet_budget &&
                dirty_ram_branch_continue(cpu, cpu->pc, ctx, ctx->count_base + quiet + 1)) {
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
        }
        quiet++;
        g_dirty_ram_insns_run++;
        pc = next;
    }
}

namespace {

// JAL and JALR after the link and the delay slot: run the callee natively when it has a
// translation, interpret local changed code in place, else call through the dispatcher.
int call_policy(CPUState* cpu, u32 pc, u32 target, u32* next, bool is_jalr, u32 rd)
{
    const u32 phys = pc & 0x1FFFFFFFu;
    if (g_ls_replay_active || g_precise_mode || dirty_ram_pc_in_span(phys) || (is_jalr && rd != k_reg_ra)) {
        cpu->pc = target;
        return 1;
    }
    dirty_ram_ld_delay_flush(cpu->gpr);
    const u32 entry_sp = cpu->gpr[29];
    cpu->pc = 0;
    int ran = interp_enter_compiled(cpu, target);
    if (!ran) {
        cpu->pc = 0;
        ran = overlay_loader_call_native(cpu, target);
    }
    if (ran) {
        if (g_psx_call_bail || cpu->pc != 0 || psx_call_contract(cpu, pc + 8, entry_sp))
            return 1;
        return dirty_ram_finish_call_return(cpu, pc + 8, next);
    }
    if (is_local_dirty_target(target) && (is_jalr || dirty_ram_word_looks_decodable(fetch_word(target)))) {
        cpu->pc = target;
        return 1;
    }
    return dispatch_nonlocal_call(cpu, target, pc + 8, next);
}

} // namespace
