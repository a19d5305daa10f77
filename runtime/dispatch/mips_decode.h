// R3000A instruction decoder: turns a 32-bit instruction word into its operation and
// fields, with the register mask the cycle step takes and the branch shape. The
// translator (tools/recomp) and the interpreter both use it, so there is one decoder.
// Pure functions over the word; no state.
#pragma once

#include <cstdint>

enum MipsOp : uint8_t {
    MIPS_INVALID = 0,
    // SPECIAL
    MIPS_SLL, MIPS_SRL, MIPS_SRA, MIPS_SLLV, MIPS_SRLV, MIPS_SRAV,
    MIPS_JR, MIPS_JALR, MIPS_SYSCALL, MIPS_BREAK,
    MIPS_MFHI, MIPS_MTHI, MIPS_MFLO, MIPS_MTLO,
    MIPS_MULT, MIPS_MULTU, MIPS_DIV, MIPS_DIVU,
    MIPS_ADD, MIPS_ADDU, MIPS_SUB, MIPS_SUBU,
    MIPS_AND, MIPS_OR, MIPS_XOR, MIPS_NOR, MIPS_SLT, MIPS_SLTU,
    // REGIMM
    MIPS_BLTZ, MIPS_BGEZ, MIPS_BLTZAL, MIPS_BGEZAL,
    // jumps and branches
    MIPS_J, MIPS_JAL, MIPS_BEQ, MIPS_BNE, MIPS_BLEZ, MIPS_BGTZ,
    // immediate arithmetic
    MIPS_ADDI, MIPS_ADDIU, MIPS_SLTI, MIPS_SLTIU, MIPS_ANDI, MIPS_ORI, MIPS_XORI, MIPS_LUI,
    // coprocessor 0 (CFC0/CTC0 move the same registers as MFC0/MTC0; COP0 is any other
    // coprocessor command, which the R3000A ignores)
    MIPS_MFC0, MIPS_CFC0, MIPS_MTC0, MIPS_CTC0, MIPS_RFE, MIPS_COP0,
    // coprocessor 2 (GTE)
    MIPS_MFC2, MIPS_CFC2, MIPS_MTC2, MIPS_CTC2, MIPS_COP2,
    // loads and stores
    MIPS_LB, MIPS_LH, MIPS_LWL, MIPS_LW, MIPS_LBU, MIPS_LHU, MIPS_LWR,
    MIPS_SB, MIPS_SH, MIPS_SWL, MIPS_SW, MIPS_SWR, MIPS_LWC2, MIPS_SWC2,
    MIPS_OP_COUNT
};

enum MipsKind : uint8_t {
    MIPS_KIND_PLAIN,   // register arithmetic, moves, coprocessor moves
    MIPS_KIND_BRANCH,  // conditional branch with a delay slot
    MIPS_KIND_JUMP,    // j / jal: fixed target
    MIPS_KIND_JUMP_REG,// jr / jalr: register target
    MIPS_KIND_LOAD,
    MIPS_KIND_STORE,
    MIPS_KIND_TRAP,    // syscall, break
    MIPS_KIND_INVALID,
};

struct MipsInsn {
    uint32_t word;
    MipsOp op;
    MipsKind kind;
    uint8_t rs, rt, rd, sa;
    uint16_t imm;   // low 16 bits
    int32_t simm;   // sign-extended low 16 bits
    uint32_t index; // 26-bit jump target field
    uint32_t code;  // syscall/break code field (bits 6-25)
    uint32_t reg_mask; // registers the instruction names (loads: the base only)
};

// Decodes one word; unknown encodings give op MIPS_INVALID and kind MIPS_KIND_INVALID.
MipsInsn mips_decode(uint32_t word);

// Name of the operation in lower case ("addiu"), for listings and diagnostics.
const char* mips_op_name(MipsOp op);

// Fixed target of a conditional branch or j/jal at guest address pc.
uint32_t mips_branch_target(const MipsInsn& in, uint32_t pc);

// True for instructions followed by a delay slot (branches and jumps).
static inline bool mips_has_delay_slot(const MipsInsn& in)
{
    return in.kind == MIPS_KIND_BRANCH || in.kind == MIPS_KIND_JUMP || in.kind == MIPS_KIND_JUMP_REG;
}

// True for jumps and branches that write a return address.
static inline bool mips_is_link(const MipsInsn& in)
{
    return in.op == MIPS_JAL || in.op == MIPS_JALR || in.op == MIPS_BLTZAL || in.op == MIPS_BGEZAL;
}

// True for MTC0 or CTC0 into SR (12) or CAUSE (13): a write that can make a software
// interrupt deliverable at once.
static inline bool mips_writes_sr_or_cause(uint32_t word)
{
    return (word & 0xFFA0F000u) == 0x40806000u;
}

// Reads the instruction word at a guest address for mips_state_restore_site; false when
// there is none.
typedef bool (*MipsWordReader)(const void* ctx, uint32_t addr, uint32_t* word);

// True when the jr ra at pc ends a register-state restore, the guest longjmp of the BIOS:
// the instructions just before it load ra, sp, fp, s0-s7 and gp from one base register,
// and v0 takes a1 among them or in the jump's delay slot. Code that leaves an exception
// handler this way ends the delivery there.
bool mips_state_restore_site(uint32_t pc, MipsWordReader read, const void* ctx);
