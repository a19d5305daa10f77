// exec_one_fetched: one R3000A instruction on CPUState, as the console runs it: branch
// delay slots executed here, the load delay slot of every load, address-error,
// overflow and reserved-instruction exceptions raised into the guest, cycles charged as
// translated code charges them. Operations come from the shared decoder, cached per pc
// and checked against the word, so a decode costs one table probe. Calls decide between a
// native callee and in-place interpretation. Drivers: dirty_ram_dispatch, slicing, lockstep.
#include <cassert>
#include <cstring>

#include "mods/runtime/mod_runtime.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/cpu/cpu_insn_inline.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/dispatch_diag.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/interp/interp_block.h"
#include "runtime/dispatch/interp/interp_exec_state.h"
#include "runtime/dispatch/interp/interp_pgxp.h"
#include "runtime/dispatch/interp/interp_ws_hooks.h"
#include "runtime/dispatch/mips_decode.h"
#include "runtime/dispatch/precise_slice.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_draw_clamp.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/pgxp.h"
#include "runtime/overlay/overlay.h"


using namespace interp_internal;

namespace interp_internal {
Predecoded g_pre[1u << k_pre_bits];
Block g_blocks[1u << k_block_bits];
int g_ld_pend_armed;
int g_ld_pend_age;
u32 g_ld_pend_rt;
u32 g_ld_pend_val;
bool g_exception_raised;
} // namespace interp_internal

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

// The per-instruction step, its cycle charged at once rather than batched (and not at all
// in a lockstep replay, whose clock is the recorded one).
inline __attribute__((always_inline)) void cycle_step(CPUState* cpu, const Predecoded& pre)
{
    psx_cyc_step_with(cpu, named_slots(pre), []() PSX_INLINE_LAMBDA {
        if (g_ls_replay_active)
            return;
        if (g_psx_gcs_recip_q16 != 0x10000u)
            psx_cpu_charge(1);
        else
            psx_advance_cycles_inl(1);
    });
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

int raise_at(CPUState* cpu, u32 pc, u32 code)
{
    dirty_ram_ld_delay_flush(cpu->gpr);
    u32& cause = cpu->cop0[PSX_COP0_CAUSE];
    u32& sr = cpu->cop0[PSX_COP0_SR];
    cause = (cause & 0x7FFFFF83u) | (code << 2);
    sr = (sr & ~0x3Fu) | ((sr & 0xFu) << 2);
    cpu->cop0[PSX_COP0_EPC] = pc;
    cpu->pc = vector_of(cpu);
    g_exception_raised = true;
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
int exec_one_pgxp(CPUState* cpu, u32 pc, u32 word, Predecoded& pre, u32* next);
void exec_plain(CPUState* cpu, u32 pc, Predecoded& pre);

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
    g_exception_raised = false;
    Predecoded& pre = predecode(dpc, w);
    if (pre.plain && !(psx_mod_instruction_page(dpc) | g_psx_draw_distance_clamp_live | g_pgxp_active)) {
        exec_plain(cpu, dpc, pre);
        g_dirty_ram_insns_run++;
        return g_unsupported_seen && g_unsupported_pc == dpc;
    }
    const int moved = __builtin_expect(g_pgxp_active, 0) ? exec_one_pgxp(cpu, dpc, w, pre, &dnext)
                                                         : exec_one_inl(cpu, dpc, w, pre, &dnext);
    g_dirty_ram_insns_run++;
    if (g_unsupported_seen && g_unsupported_pc == dpc)
        return 1; // a reserved word: the branch does not complete, the driver raises it
    if (moved && g_exception_raised) {
        g_exception_raised = false;
        cpu->cop0[PSX_COP0_EPC] = branch_pc;
        cpu->cop0[PSX_COP0_CAUSE] |= 0x80000000u;
        return 1;
    }
    return 0;
}

inline u32 ws_loaded(bool ws, u32 pc, MipsOp op, u32 value) { return ws ? ws_load(pc, op, value) : value; }

inline u32 reg_for_merge(CPUState* cpu, u32 rt)
{
    return (g_ld_pend_armed && g_ld_pend_rt == rt) ? g_ld_pend_val : cpu->gpr[rt];
}

// interp_call_policy as exec_one returns it: 0 at *next, else at cpu->pc.
inline int call_policy(CPUState* cpu, u32 pc, u32 target, u32* next, bool is_jalr, u32 rd)
{
    return interp_call_policy(cpu, pc, target, next, is_jalr, rd) != 0;
}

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

bool interp_internal::restore_site(u32 pc)
{
    const MipsWordReader read = [](const void*, u32 addr, u32* w) {
        const u32 p = addr & 0x1FFFFFFFu;
        if (p >= g_psx_ram_size && (p & 0x1FF80000u) != 0x1FC00000u)
            return false; // device registers are never read for this
        *w = fetch_word(addr);
        return true;
    };
    return mips_state_restore_site(pc, read, nullptr);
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
        *rec = {g_ld_pend_rt, g_ld_pend_val, u32(g_ld_pend_age), u32(g_ld_pend_armed)};
}

void dirty_ram_ld_delay_restore(const DirtyRamLdDelay* rec)
{
    if (!rec)
        return;
    g_ld_pend_rt = rec->rt & 31;
    g_ld_pend_val = rec->value;
    g_ld_pend_age = int(rec->age);
    g_ld_pend_armed = int(rec->armed);
}

void dirty_ram_ld_delay_flush(u32* gpr) { ld_flush(gpr); }

void dirty_ram_ld_delay_discard(void)
{
    g_ld_pend_armed = g_ld_pend_age = 0;
    g_ld_pend_rt = g_ld_pend_val = 0;
}

int dirty_ram_ld_pending(void) { return g_ld_pend_armed; }

void exec_delay_slot(CPUState* cpu, u32 delay_pc) { run_delay_slot(cpu, delay_pc - 4); }

namespace {

// The executed-pc note and the instruction fetch through the cache, the first steps of
// every instruction after its pending load and hooks.
inline __attribute__((always_inline)) void note_and_fetch(CPUState* cpu, u32 pc, Predecoded& pre)
{
    note_exec(pre, pc, g_dirty_ram_exec_pc_gen);
    if (g_psx_icache_active != 0 && !g_ls_replay_active) {
        if (g_psx_icache_active < 0)
            psx_icache_fetch(cpu, pc);
        else
            psx_icache_fetch_inl(cpu, pc);
    }
}

// A plain register operation after its pending load: note, fetch, cycle step, result.
// The entry's fields are read before the calls, which may reuse its slot.
inline __attribute__((always_inline)) void exec_plain_rest(CPUState* cpu, u32 pc, Predecoded& pre)
{
    u32* const r = cpu->gpr;
    const MipsOp op = pre.op;
    const u32 rs = pre.rs, rt = pre.rt, dst = pre.dst, imm = pre.imm;
    note_and_fetch(cpu, pc, pre);
    cycle_step(cpu, pre);
    r[dst] = plain_value(op, r[rs], r[rt], imm);
    r[0] = 0;
    ld_overwritten(dst);
}

// Plain register operations without instruction hooks or the draw clamp (the caller
// checked): the pending load, which is never an LWL/LWR merge here, then the rest.
inline __attribute__((always_inline)) void exec_plain(CPUState* cpu, u32 pc, Predecoded& pre)
{
    ld_age(cpu->gpr);
    exec_plain_rest(cpu, pc, pre);
}

inline __attribute__((always_inline)) int exec_one_inl(CPUState* cpu, u32 pc, u32 word, Predecoded& pre_in, u32* next)
{
    u32* const r = cpu->gpr;
    Predecoded* entry = &pre_in;
    const u32 hooked = psx_mod_instruction_page(pc); // only a hook's page asks the hooks
    if (__builtin_expect(g_ld_pend_armed | hooked | g_psx_draw_distance_clamp_live, 0)) {
        if (g_ld_pend_armed) {
            if (g_ld_pend_age)
                ld_commit(r);
            else if ((word & 0xEC000000u) == 0x88000000u && ((word >> 16) & 31) == g_ld_pend_rt)
                ld_commit(r); // LWL/LWR merge with the value in flight
            else
                g_ld_pend_age = 1;
        }
        if (hooked | g_psx_draw_distance_clamp_live) {
            if (hooked)
                psx_mod_instruction(cpu, pc, word);
            if (g_psx_draw_distance_clamp_live && psx_game_address_in_text(pc))
                psx_draw_distance_clamp_apply(cpu, pc, word);
            entry = &predecode(pc, word); // a hook may have reused the slot
        }
    }
    Predecoded& pre = *entry;
    *next = pc + 4;
    if (pre.plain) {
        exec_plain_rest(cpu, pc, pre);
        return 0;
    }
    const MipsOp op = pre.op;
    const u32 rs = pre.rs, rt = pre.rt, rd = pre.rd;
    const bool is_load = pre.is_load, ws = pre.ws;
    if (__builtin_expect(ws, 0) && is_plain(op)) {
        // A plain operation at a widescreen site: its own result through the site's hook.
        const u32 dst = pre.dst, imm = pre.imm, vs = r[rs], vt = r[rt];
        note_and_fetch(cpu, pc, pre);
        cycle_step(cpu, pre);
        const u32 v = ws_alu(cpu, pc, word, op, vs, vt, plain_value(op, vs, vt, imm));
        r[dst] = v;
        r[0] = 0;
        return 0;
    }
    note_and_fetch(cpu, pc, pre);
    const u32 mfc0_value = op == MIPS_MFC0 || op == MIPS_CFC0 ? cpu->cop0[rd] : 0;
    if (!is_load)
        cycle_step(cpu, pre);

    const u32 vs = r[rs], vt = r[rt];
    const u32 simm = u32(s32(s16(word & 0xFFFF)));
    const u32 addr = vs + simm;
    const u32 lmask = 1u << rs;
    auto set = [r](u32 reg, u32 v) {
        r[reg] = v;
        r[0] = 0;
        ld_overwritten(reg);
    };

    switch (op) {
    case MIPS_JR: {
        if (vs & 3)
            return address_error(cpu, pc, vs, EXC_ADEL);
        const bool restore = pre.restore;
        if (run_delay_slot(cpu, pc))
            return 1;
        cpu->pc = vs;
        if (restore) {
            // A guest longjmp: leaving an exception handler this way ends the delivery.
            ld_flush(r);
            psx_restore_state_escape();
        }
        return 1;
    }
    case MIPS_JALR:
        if (vs & 3)
            return address_error(cpu, pc, vs, EXC_ADEL);
        if (rd != 0)
            set(rd, pc + 8);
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
    case MIPS_MULT: psx_mult_result(cpu, vs, vt); psx_muldiv_set(cpu, psx_mult_latency_s_inl(vs)); return 0;
    case MIPS_MULTU: psx_multu_result(cpu, vs, vt); psx_muldiv_set(cpu, psx_mult_latency_u_inl(vs)); return 0;
    case MIPS_DIV: psx_div_result(cpu, vs, vt); psx_muldiv_set(cpu, PSX_DIV_LATENCY); return 0;
    case MIPS_DIVU: psx_divu_result(cpu, vs, vt); psx_muldiv_set(cpu, PSX_DIV_LATENCY); return 0;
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
        set(rd, ws ? ws_alu(cpu, pc, word, op, vs, vt, u32(res)) : u32(res));
        return 0;
    }

    case MIPS_BLTZ: case MIPS_BGEZ: case MIPS_BLTZAL: case MIPS_BGEZAL:
    case MIPS_BEQ: case MIPS_BNE: case MIPS_BLEZ: case MIPS_BGTZ: {
        bool taken = branch_taken(op, vs, vt);
        if (ws)
            taken = ws_branch(pc, word, op, vs, taken);
        if (op == MIPS_BLTZAL || op == MIPS_BGEZAL)
            set(k_reg_ra, pc + 8);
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
        set(k_reg_ra, pc + 8);
        if (run_delay_slot(cpu, pc))
            return 1;
        const u32 target = ((pc + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
        return call_policy(cpu, pc, target, next, false, k_reg_ra);
    }

    case MIPS_ADDI: {
        s32 res;
        if (__builtin_add_overflow(s32(vs), s32(simm), &res))
            return raise_at(cpu, pc, EXC_OV);
        set(rt, ws ? ws_alu(cpu, pc, word, op, vs, vt, u32(res)) : u32(res));
        return 0;
    }

    case MIPS_MFC0:
    case MIPS_CFC0:
        set(rt, mfc0_value);
        cpu->load_pending = u8(rt);
        cpu->load_latency = 0;
        return 0;
    case MIPS_MTC0:
    case MIPS_CTC0: return exec_mtc0(cpu, pc, rd, vt);
    case MIPS_RFE:
        psx_rfe(cpu);
        psx_rfe_mark_escape();
        return 0;
    case MIPS_COP0: return 0;
    case MIPS_MFC2: gte_cop2_mfc2(cpu, rt, rd); r[0] = 0; ld_overwritten(rt); return 0;
    case MIPS_CFC2: gte_cop2_cfc2(cpu, rt, rd); r[0] = 0; ld_overwritten(rt); return 0;
    case MIPS_MTC2: gte_cop2_mtc2(cpu, rt, rd); return 0;
    case MIPS_CTC2: gte_cop2_ctc2(cpu, rt, rd); return 0;
    case MIPS_COP2: gte_execute(cpu, word & 0x1FFFFFFu, 0); return 0;

    case MIPS_LB: load_result(cpu, rt, u32(s32(s8(psx_cyc_load_byte(cpu, addr, rt, lmask))))); return 0;
    case MIPS_LBU: load_result(cpu, rt, psx_cyc_load_byte(cpu, addr, rt, lmask)); return 0;
    case MIPS_LH:
        if (addr & 1)
            return address_error(cpu, pc, addr, EXC_ADEL);
        load_result(cpu, rt, ws_loaded(ws, pc, op, u32(s32(s16(psx_cyc_load_half_inl(cpu, addr, rt, lmask))))));
        return 0;
    case MIPS_LHU:
        if (addr & 1)
            return address_error(cpu, pc, addr, EXC_ADEL);
        load_result(cpu, rt, ws_loaded(ws, pc, op, psx_cyc_load_half_inl(cpu, addr, rt, lmask)));
        return 0;
    case MIPS_LW:
        if (addr & 3)
            return address_error(cpu, pc, addr, EXC_ADEL);
        load_result(cpu, rt, ws_loaded(ws, pc, op, psx_cyc_load_word_inl(cpu, addr, rt, lmask)));
        return 0;
    case MIPS_LWL:
    case MIPS_LWR: {
        const u32 w = psx_cyc_load_word_inl(cpu, addr & ~3u, rt, lmask);
        const u32 old = reg_for_merge(cpu, rt);
        load_result(cpu, rt, op == MIPS_LWL ? psx_lwl_merge(w, old, addr) : psx_lwr_merge(w, old, addr));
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
        cpu->write_half(addr, (ws ? ws_store_half(pc, vt) : vt) & 0xFFFF);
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

// With PGXP active: the instruction, then its notification with the values it used and
// made; an instruction that raised an exception or is reserved notifies nothing.
__attribute__((noinline)) int exec_one_pgxp(CPUState* cpu, u32 pc, u32 word, Predecoded& pre, u32* next)
{
    const PgxpOperands in = pgxp_operands(cpu, word);
    const MipsOp op = pre.op;
    const bool raised_before = g_exception_raised;
    g_exception_raised = false;
    const int moved = exec_one_inl(cpu, pc, word, pre, next);
    const bool raised = g_exception_raised;
    g_exception_raised = raised_before || raised;
    if (!raised && !(g_unsupported_seen && g_unsupported_pc == pc))
        pgxp_notify(cpu, word, op, in);
    return moved;
}

} // namespace

// The decode cache and the blocks remember which instructions are widescreen sites; when
// a site table changes they are decoded afresh. The empty caches match the first
// generation, so the first run does not write every page of them.
static u32 s_ws_decoded_gen = k_ws_site_gen_first;

void interp_ws_sites_sync(void)
{
    if (__builtin_expect(s_ws_decoded_gen == g_ws_site_gen, 1))
        return;
    s_ws_decoded_gen = g_ws_site_gen;
    for (Predecoded& e : g_pre)
        e.key = 0;
    for (Block& b : g_blocks)
        b.key = 0;
}

__attribute__((noinline)) int exec_one_fetched(CPUState* cpu, u32 pc, u32 word, u32* next)
{
    interp_ws_sites_sync();
    Predecoded& pre = predecode(pc, word);
    if (__builtin_expect(g_pgxp_active, 0))
        return exec_one_pgxp(cpu, pc, word, pre, next);
    return exec_one_inl(cpu, pc, word, pre, next);
}

namespace {

// The call policy below; *code is the path it took, as the call/return watch records it
// (1 and 14 in place; 2-5 a translated callee, 7-10 an overlay module: bail, moved, contract
// broken, returned (+256 when the return check moved control); else the non-local call's).
int call_policy_coded(CPUState* cpu, u32 pc, u32 target, u32* next, bool is_jalr, u32 rd, int* code)
{
    const u32 phys = pc & 0x1FFFFFFFu;
    const bool here = g_ls_replay_active || g_precise_mode || dirty_ram_pc_in_span(phys);
    if (here || (is_jalr && rd != k_reg_ra)) {
        *code = here ? 1 : 14;
        cpu->pc = target;
        return 2;
    }
    dirty_ram_ld_delay_flush(cpu->gpr);
    const u32 entry_sp = cpu->gpr[29];
    cpu->pc = 0;
    int base = 2;
    int ran = interp_enter_compiled(cpu, target);
    if (!ran) {
        cpu->pc = 0;
        base = 7;
        ran = overlay_loader_call_native(cpu, target);
    }
    if (ran) {
        *code = g_psx_call_bail ? base : cpu->pc != 0 ? base + 1 : base + 2;
        if (g_psx_call_bail || cpu->pc != 0 || psx_call_contract(cpu, pc + 8, entry_sp))
            return 1;
        const int moved = dirty_ram_finish_call_return(cpu, pc + 8, next);
        *code = base + 3 + 256 * moved;
        return moved;
    }
    if (is_local_dirty_target(target) && (is_jalr || dirty_ram_word_looks_decodable(fetch_word(target)))) {
        *code = 14;
        cpu->pc = target;
        return 2;
    }
    const int moved = dispatch_nonlocal_call(cpu, target, pc + 8, next);
    *code = g_nl_exit_code + (g_nl_exit_code == 13 && moved == 1 ? 256 : 0);
    return moved;
}

} // namespace

// JAL and JALR after the link and the delay slot: run the callee natively when it has a
// translation, interpret local changed code in place, else call through the dispatcher. A
// JALR inside the watched window goes into the call/return ring with its exit code.
int interp_internal::interp_call_policy(CPUState* cpu, u32 pc, u32 target, u32* next, bool is_jalr, u32 rd)
{
    const int slot = is_jalr && callret_armed() ? callret_begin(cpu->gpr, pc, target) : -1;
    int code = 0;
    const int how = call_policy_coded(cpu, pc, target, next, is_jalr, rd, &code);
    callret_end(slot, cpu, code);
    return how;
}
