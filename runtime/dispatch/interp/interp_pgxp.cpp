// The interpreter's PGXP notifications: which hook an instruction calls and with which
// values (its result, its operands, the loaded or stored value, the address), made after
// the instruction's effect by exec_one_fetched's PGXP path. Translated game code makes the same
// calls with the same values (tools/recomp emits them), so shadows travel through either.
#include "runtime/dispatch/interp/interp_pgxp.h"

#include "runtime/dispatch/interp/interp_exec_state.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/pgxp.h"

namespace interp_internal {

PgxpOperands pgxp_operands(const CPUState* cpu, u32 word)
{
    const u32 rs = (word >> 21) & 31, rt = (word >> 16) & 31;
    // A load whose delay slot has passed lands before this instruction reads.
    auto read = [cpu](u32 reg) {
        return (g_ld_pend_armed && g_ld_pend_age && g_ld_pend_rt == reg && reg != 0) ? g_ld_pend_val : cpu->gpr[reg];
    };
    return {read(rs), read(rt)};
}

void pgxp_notify(CPUState* cpu, u32 word, MipsOp op, const PgxpOperands& in)
{
    const u32* r = cpu->gpr;
    const u32 rt = (word >> 16) & 31, rd = (word >> 11) & 31, sa = (word >> 6) & 31;
    const u32 simm = u32(s32(s16(word & 0xFFFF))), zimm = word & 0xFFFF;
    const u32 addr = in.rs + simm;
    switch (op) {
    case MIPS_SLL: case MIPS_SRL: case MIPS_SRA:
        psx_pgxp_alu(cpu, word, r[rd], in.rt, sa);
        return;
    case MIPS_SLLV: case MIPS_SRLV: case MIPS_SRAV:
        psx_pgxp_alu(cpu, word, r[rd], in.rt, in.rs);
        return;
    case MIPS_ADD: case MIPS_ADDU: case MIPS_SUB: case MIPS_SUBU: case MIPS_AND: case MIPS_OR:
    case MIPS_XOR: case MIPS_NOR:
        psx_pgxp_alu(cpu, word, r[rd], in.rs, in.rt);
        return;
    case MIPS_SLT: case MIPS_SLTU:
        psx_pgxp_alu(cpu, word, r[rd], 0, 0);
        return;
    case MIPS_MFHI: case MIPS_MFLO:
        psx_pgxp_alu(cpu, word, r[rd], r[rd], 0);
        return;
    case MIPS_MTHI: case MIPS_MTLO:
        psx_pgxp_alu(cpu, word, in.rs, in.rs, 0);
        return;
    case MIPS_ADDI: case MIPS_ADDIU:
        psx_pgxp_alu(cpu, word, r[rt], in.rs, simm);
        return;
    case MIPS_ANDI: case MIPS_ORI: case MIPS_XORI:
        psx_pgxp_alu(cpu, word, r[rt], in.rs, zimm);
        return;
    case MIPS_SLTI: case MIPS_SLTIU: case MIPS_LUI:
        psx_pgxp_alu(cpu, word, r[rt], 0, 0);
        return;
    case MIPS_MULT: case MIPS_MULTU: case MIPS_DIV: case MIPS_DIVU:
        psx_pgxp_muldiv(cpu, word, cpu->hi, cpu->lo, in.rs, in.rt);
        return;
    case MIPS_LB: case MIPS_LBU: case MIPS_LH: case MIPS_LHU: case MIPS_LW: case MIPS_LWL: case MIPS_LWR:
        psx_pgxp_load(cpu, word, addr, (g_ld_pend_armed && g_ld_pend_rt == rt) ? g_ld_pend_val : r[rt]);
        return;
    case MIPS_SB: case MIPS_SH: case MIPS_SW: case MIPS_SWL: case MIPS_SWR:
        psx_pgxp_store(cpu, word, addr, in.rt);
        return;
    case MIPS_MFC2: case MIPS_CFC2:
        psx_pgxp_cop2(cpu, word, r[rt], 0);
        return;
    case MIPS_MTC2: case MIPS_CTC2:
        psx_pgxp_cop2(cpu, word, in.rt, 0);
        return;
    case MIPS_LWC2: case MIPS_SWC2:
        psx_pgxp_cop2(cpu, word, gte_read_data(cpu, rt), addr);
        return;
    default:
        return;
    }
}

} // namespace interp_internal
