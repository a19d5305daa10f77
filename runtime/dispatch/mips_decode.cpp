// R3000A instruction decoder (see mips_decode.h). The register mask follows the cycle
// step's rule: one bit per register named in a field the instruction uses, bit 31 for a
// linking branch, and for loads only the base register.
#include "runtime/dispatch/mips_decode.h"

namespace {

// Indexed by the low six bits of a word whose primary opcode is 0, so position is the encoding:
// 0x21 is the second entry of the fifth row, ADDU. Only 48 entries are written out; codes 0x30 to
// 0x3F are zero-filled, which reads as MIPS_INVALID only while that enumerator stays 0.
const MipsOp k_special[64] = {
    MIPS_SLL, MIPS_INVALID, MIPS_SRL, MIPS_SRA, MIPS_SLLV, MIPS_INVALID, MIPS_SRLV, MIPS_SRAV,
    MIPS_JR, MIPS_JALR, MIPS_INVALID, MIPS_INVALID, MIPS_SYSCALL, MIPS_BREAK, MIPS_INVALID, MIPS_INVALID,
    MIPS_MFHI, MIPS_MTHI, MIPS_MFLO, MIPS_MTLO, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID,
    MIPS_MULT, MIPS_MULTU, MIPS_DIV, MIPS_DIVU, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID,
    MIPS_ADD, MIPS_ADDU, MIPS_SUB, MIPS_SUBU, MIPS_AND, MIPS_OR, MIPS_XOR, MIPS_NOR,
    MIPS_INVALID, MIPS_INVALID, MIPS_SLT, MIPS_SLTU, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID,
};

// Indexed by the top six bits. Entries 0, 1, 0x10 and 0x12 are never looked up, because
// mips_decode sends those opcodes to k_special or to a decode function first.
const MipsOp k_primary[64] = {
    MIPS_INVALID, MIPS_INVALID, MIPS_J, MIPS_JAL, MIPS_BEQ, MIPS_BNE, MIPS_BLEZ, MIPS_BGTZ,
    MIPS_ADDI, MIPS_ADDIU, MIPS_SLTI, MIPS_SLTIU, MIPS_ANDI, MIPS_ORI, MIPS_XORI, MIPS_LUI,
    MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID,
    MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID,
    MIPS_LB, MIPS_LH, MIPS_LWL, MIPS_LW, MIPS_LBU, MIPS_LHU, MIPS_LWR, MIPS_INVALID,
    MIPS_SB, MIPS_SH, MIPS_SWL, MIPS_SW, MIPS_INVALID, MIPS_INVALID, MIPS_SWR, MIPS_INVALID,
    MIPS_INVALID, MIPS_INVALID, MIPS_LWC2, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID,
    MIPS_INVALID, MIPS_INVALID, MIPS_SWC2, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID, MIPS_INVALID,
};

// Indexed by MipsOp, so the order must follow the enum exactly. A missing string would still
// compile: later names would shift and the last entry would be null.
const char* const k_names[MIPS_OP_COUNT] = {
    "invalid",
    "sll", "srl", "sra", "sllv", "srlv", "srav",
    "jr", "jalr", "syscall", "break",
    "mfhi", "mthi", "mflo", "mtlo",
    "mult", "multu", "div", "divu",
    "add", "addu", "sub", "subu",
    "and", "or", "xor", "nor", "slt", "sltu",
    "bltz", "bgez", "bltzal", "bgezal",
    "j", "jal", "beq", "bne", "blez", "bgtz",
    "addi", "addiu", "slti", "sltiu", "andi", "ori", "xori", "lui",
    "mfc0", "cfc0", "mtc0", "ctc0", "rfe", "cop0",
    "mfc2", "cfc2", "mtc2", "ctc2", "cop2",
    "lb", "lh", "lwl", "lw", "lbu", "lhu", "lwr",
    "sb", "sh", "swl", "sw", "swr", "lwc2", "swc2",
};

// Register 0 gets a bit like any other, so a field naming the zero register still shows in the
// mask. The argument must be below 32, which the five-bit fields guarantee.
uint32_t bit(unsigned r) { return 1u << r; }

MipsOp decode_regimm(uint32_t rt)
{
    // The R3000A looks only at bit 0 (greater-or-equal) and bits 4-1 == 1000b (link).
    bool ge = rt & 1;
    bool link = (rt & 0x1E) == 0x10;
    if (link)
        return ge ? MIPS_BGEZAL : MIPS_BLTZAL;
    // No rt value is invalid here: 0x11 links and gives BGEZAL, while 0x12 fails the link pattern,
    // has bit 0 clear and gives BLTZ.
    return ge ? MIPS_BGEZ : MIPS_BLTZ;
}

MipsOp decode_cop0(uint32_t w, uint32_t rs)
{
    // With rs bit 4 set the word is a coprocessor command chosen by its function alone;
    // the R3000A has no TLB, so every command but RFE does nothing.
    if (rs & 0x10)
        return (w & 0x3F) == 0x10 ? MIPS_RFE : MIPS_COP0;
    switch (rs) {
    case 0: return MIPS_MFC0;
    case 2: return MIPS_CFC0;
    case 4: return MIPS_MTC0;
    case 6: return MIPS_CTC0;
    default: return MIPS_INVALID;
    }
}

MipsOp decode_cop2(uint32_t w, uint32_t rs)
{
    // The command itself is not decoded further; it stays available in the instruction's word
    // field.
    if (rs & 0x10)
        return MIPS_COP2;
    switch (rs) {
    case 0: return MIPS_MFC2;
    case 2: return MIPS_CFC2;
    case 4: return MIPS_MTC2;
    case 6: return MIPS_CTC2;
    default: return MIPS_INVALID;
    }
}

// Sets kind and reg_mask from op. Cases write only what differs from the defaults mips_decode has
// stored, kind PLAIN and an empty mask, so it must run after op and the register fields are filled
// in.
void classify(MipsInsn& in)
{
    const uint32_t rs = bit(in.rs), rt = bit(in.rt), rd = bit(in.rd);
    switch (in.op) {
    case MIPS_SLL: case MIPS_SRL: case MIPS_SRA:
        in.reg_mask = rd | rt;
        break;
    case MIPS_SLLV: case MIPS_SRLV: case MIPS_SRAV:
    case MIPS_ADD: case MIPS_ADDU: case MIPS_SUB: case MIPS_SUBU:
    case MIPS_AND: case MIPS_OR: case MIPS_XOR: case MIPS_NOR: case MIPS_SLT: case MIPS_SLTU:
        in.reg_mask = rd | rs | rt;
        break;
    // JR shares JALR's mask, so its rd field counts even when it is 0: jr t0 gives bits 8 and 0,
    // 0x101, the value resolve_trampoline in the dispatcher passes for that same instruction.
    case MIPS_JR: case MIPS_JALR:
        in.kind = MIPS_KIND_JUMP_REG;
        in.reg_mask = rs | rd;
        break;
    case MIPS_SYSCALL: case MIPS_BREAK:
        in.kind = MIPS_KIND_TRAP;
        break;
    case MIPS_MFHI: case MIPS_MFLO:
        in.reg_mask = rd;
        break;
    case MIPS_MTHI: case MIPS_MTLO:
        in.reg_mask = rs;
        break;
    case MIPS_MULT: case MIPS_MULTU: case MIPS_DIV: case MIPS_DIVU:
    case MIPS_BEQ: case MIPS_BNE:
    case MIPS_ADDI: case MIPS_ADDIU: case MIPS_SLTI: case MIPS_SLTIU:
    case MIPS_ANDI: case MIPS_ORI: case MIPS_XORI:
        in.reg_mask = rs | rt;
        break;
    case MIPS_BLTZ: case MIPS_BGEZ: case MIPS_BLEZ: case MIPS_BGTZ:
        in.reg_mask = rs;
        break;
    // Bit 31 is in the mask whether or not the branch is taken, since only the word is known here.
    case MIPS_BLTZAL: case MIPS_BGEZAL:
        in.reg_mask = rs | bit(31);
        break;
    case MIPS_J:
        in.kind = MIPS_KIND_JUMP;
        break;
    case MIPS_JAL:
        in.kind = MIPS_KIND_JUMP;
        in.reg_mask = bit(31);
        break;
    // For the coprocessor moves rd selects a coprocessor register, not a general one, so only rt
    // counts.
    case MIPS_LUI: case MIPS_MFC0: case MIPS_CFC0: case MIPS_MTC0: case MIPS_CTC0:
    case MIPS_MFC2: case MIPS_CFC2: case MIPS_MTC2: case MIPS_CTC2:
        in.reg_mask = rt;
        break;
    case MIPS_LB: case MIPS_LH: case MIPS_LWL: case MIPS_LW: case MIPS_LBU: case MIPS_LHU: case MIPS_LWR:
        in.kind = MIPS_KIND_LOAD;
        in.reg_mask = rs;
        break;
    case MIPS_LWC2:
        in.reg_mask = rs;
        break;
    case MIPS_SB: case MIPS_SH: case MIPS_SWL: case MIPS_SW: case MIPS_SWR:
        in.kind = MIPS_KIND_STORE;
        in.reg_mask = rs | rt;
        break;
    // Here rt names a GTE register, so unlike the other stores it stays out of the mask.
    case MIPS_SWC2:
        in.kind = MIPS_KIND_STORE;
        in.reg_mask = rs;
        break;
    case MIPS_RFE: case MIPS_COP0: case MIPS_COP2:
        break;
    case MIPS_INVALID:
    case MIPS_OP_COUNT:
        in.kind = MIPS_KIND_INVALID;
        break;
    }
    // The first switch groups operations by mask, which puts BEQ beside MULT and ADDI; the branch
    // kind therefore needs a pass of its own.
    switch (in.op) {
    case MIPS_BLTZ: case MIPS_BGEZ: case MIPS_BLTZAL: case MIPS_BGEZAL:
    case MIPS_BEQ: case MIPS_BNE: case MIPS_BLEZ: case MIPS_BGTZ:
        in.kind = MIPS_KIND_BRANCH;
        break;
    default:
        break;
    }
}

} // namespace

// Extracts every field whatever the format, then picks op by primary opcode and lets classify
// derive the rest. Fields the operation does not use hold raw bits, so check op or kind before
// reading them.
MipsInsn mips_decode(uint32_t w)
{
    MipsInsn in{};
    in.word = w;
    in.rs = (w >> 21) & 31;
    in.rt = (w >> 16) & 31;
    in.rd = (w >> 11) & 31;
    in.sa = (w >> 6) & 31;
    in.imm = uint16_t(w);
    // The same 16 bits signed: 0xFFFC gives imm 65532 and simm -4.
    in.simm = int16_t(w);
    in.index = w & 0x03FFFFFF;
    in.code = (w >> 6) & 0xFFFFF;
    in.kind = MIPS_KIND_PLAIN;
    const uint32_t primary = w >> 26;
    switch (primary) {
    case 0: in.op = k_special[w & 0x3F]; break;
    case 1: in.op = decode_regimm(in.rt); break;
    case 0x10: in.op = decode_cop0(w, in.rs); break;
    case 0x12: in.op = decode_cop2(w, in.rs); break;
    default: in.op = k_primary[primary]; break;
    }
    classify(in);
    return in;
}

const char* mips_op_name(MipsOp op)
{
    return op < MIPS_OP_COUNT ? k_names[op] : "invalid";
}

// Meaningful only for the kinds BRANCH and JUMP; a register jump would fall through to the branch
// formula.
uint32_t mips_branch_target(const MipsInsn& in, uint32_t pc)
{
    // A jump keeps the top four bits of the delay slot's address, not its own: at 0x8FFFFFFC the
    // target lies in the 0x90000000 region.
    if (in.kind == MIPS_KIND_JUMP)
        return ((pc + 4) & 0xF0000000u) | (in.index << 2);
    // Offsets count words from the delay slot, so simm -1 at 0x80010000 branches to itself. The
    // unsigned cast makes negative offsets wrap correctly.
    return pc + 4 + (uint32_t(in.simm) << 2);
}

namespace {

// ra, sp, fp, s0-s7 and gp: what the BIOS's jump buffer holds.
constexpr uint32_t k_restored_regs = (1u << 31) | (1u << 30) | (1u << 29) | (1u << 28) | (0xFFu << 16);

// Matches the register move in its usual spellings: addu or or with the zero register on either
// side, or addiu with immediate 0.
bool is_v0_from_a1(const MipsInsn& in)
{
    if ((in.op == MIPS_ADDU || in.op == MIPS_OR) && in.rd == 2)
        return (in.rs == 5 && in.rt == 0) || (in.rs == 0 && in.rt == 5);
    return in.op == MIPS_ADDIU && in.rt == 2 && in.rs == 5 && in.imm == 0;
}

} // namespace

// Confirms the jr ra, looks at its delay slot, then walks backwards collecting loads until a word
// does not fit. Load offsets are not checked, only the registers.
bool mips_state_restore_site(uint32_t pc, MipsWordReader read, const void* ctx)
{
    uint32_t w;
    if (!read(ctx, pc, &w) || w != 0x03E00008u) // jr ra
        return false;
    bool v0 = read(ctx, pc + 4, &w) && is_v0_from_a1(mips_decode(w));
    uint32_t loaded = 0;
    int base = -1;
    for (uint32_t a = pc - 4, n = 0; n < 12 && read(ctx, a, &w); a -= 4, n++) {
        const MipsInsn in = mips_decode(w);
        if (!v0 && is_v0_from_a1(in)) {
            v0 = true;
            continue;
        }
        const uint32_t bit = 1u << in.rt;
        // A load of a register outside the set, a repeated one, or one off a second base ends the
        // walk; what was gathered so far is then judged below.
        if (in.op != MIPS_LW || !(k_restored_regs & bit) || (loaded & bit) || (base >= 0 && in.rs != base))
            break;
        base = in.rs;
        loaded |= bit;
    }
    // The base may not be a restored register, as its own load would change it partway: a0 passes,
    // sp does not. The order matters, because base is still -1 when nothing was loaded, and the
    // comparison before it keeps that value out of the shift.
    return v0 && loaded == k_restored_regs && !((k_restored_regs >> base) & 1);
}
