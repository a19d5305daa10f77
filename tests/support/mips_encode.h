// The tests' MIPS R3000A encoder: register numbers, the opcode and function fields, the two
// word forms and one function per instruction the tests write by hand. Tests of the
// interpreter and the dispatcher assemble their guest sequences with it.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

namespace mips {

// Builds 32-bit instruction words, usable in constant expressions. The wrappers take their
// operands in assembler order and hand them to r_type, i_type or j_type, which shift them into the
// fields; a few special words are put together directly. Register numbers are not masked, so one
// above 31 spills into the neighbouring field.
constexpr u32 zero = 0, at = 1, v0 = 2, a0 = 4, a1 = 5, t0 = 8, t1 = 9, t2 = 10, t3 = 11, s0 = 16, k0 = 26,
              k1 = 27, sp = 29, ra = 31;

// The primary opcode (bits 31..26).
enum : u32 {
    O_SPECIAL = 0, O_REGIMM = 1, O_J = 2, O_JAL = 3, O_BEQ = 4, O_BNE = 5, O_BLEZ = 6, O_BGTZ = 7, O_ADDI = 8,
    O_ADDIU = 9, O_SLTI = 10, O_SLTIU = 11, O_ANDI = 12, O_ORI = 13, O_XORI = 14, O_LUI = 15, O_COP0 = 16,
    O_BEQL = 0x14, O_LB = 0x20, O_LH = 0x21, O_LWL = 0x22, O_LW = 0x23, O_LBU = 0x24, O_LHU = 0x25, O_LWR = 0x26,
    O_SB = 0x28, O_SH = 0x29, O_SW = 0x2B, O_COP2 = 0x12, O_LWC2 = 0x32, O_SWC2 = 0x3A,
};
// The function field (bits 5..0) of O_SPECIAL.
enum : u32 {
    F_SLL = 0, F_SRL = 2, F_SRA = 3, F_SLLV = 4, F_SRLV = 6, F_SRAV = 7, F_JR = 8, F_JALR = 9, F_SYSCALL = 0xC,
    F_MFHI = 0x10, F_MTHI = 0x11, F_MFLO = 0x12, F_MTLO = 0x13, F_MULT = 0x18, F_MULTU = 0x19, F_DIV = 0x1A,
    F_DIVU = 0x1B, F_ADD = 0x20, F_ADDU = 0x21, F_SUB = 0x22, F_SUBU = 0x23, F_AND = 0x24, F_OR = 0x25,
    F_XOR = 0x26, F_NOR = 0x27, F_SLT = 0x2A, F_SLTU = 0x2B,
};
// The rt field of O_REGIMM.
enum : u32 { RT_BLTZ = 0, RT_BGEZ = 1, RT_BLTZAL = 16, RT_BGEZAL = 17 };

// The opcode bits stay 0, which is O_SPECIAL. Nothing is masked: an sa of 32 would set the lowest
// bit of rd. addu(v0, a0, a1) gives 0x00851021.
constexpr u32 r_type(u32 rs, u32 rt, u32 rd, u32 sa, u32 fn) { return rs << 21 | rt << 16 | rd << 11 | sa << 6 | fn; }
// The mask keeps the sign bits of a negative immediate out of the register and opcode fields:
// addiu(sp, sp, -8) keeps 0xFFF8 and gives 0x27BDFFF8. Wider values are cut without notice.
constexpr u32 i_type(u32 op, u32 rs, u32 rt, u32 imm) { return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF); }
// The field holds a word address, and the top four bits of target are dropped because the CPU
// takes them from the delay slot's address. jal(0x80010000) gives 0x0C004000, which reaches
// 0x80010000 only from code in the same 256 MiB region.
constexpr u32 j_type(u32 op, u32 target) { return op << 26 | ((target >> 2) & 0x03FFFFFF); }

// Zero decodes as sll zero, zero, 0, whose result goes to the fixed zero register.
constexpr u32 nop() { return 0; }
constexpr u32 addiu(u32 rt, u32 rs, s32 imm) { return i_type(O_ADDIU, rs, rt, u32(imm)); }
// Unlike addiu, this raises an exception on signed overflow; add and sub differ from addu and subu
// in the same way.
constexpr u32 addi(u32 rt, u32 rs, s32 imm) { return i_type(O_ADDI, rs, rt, u32(imm)); }
constexpr u32 lui(u32 rt, u32 imm) { return i_type(O_LUI, 0, rt, imm); }
constexpr u32 ori(u32 rt, u32 rs, u32 imm) { return i_type(O_ORI, rs, rt, imm); }
constexpr u32 addu(u32 rd, u32 rs, u32 rt) { return r_type(rs, rt, rd, 0, F_ADDU); }
// or, xor and and are reserved operator words in C++, hence the underscores.
constexpr u32 or_(u32 rd, u32 rs, u32 rt) { return r_type(rs, rt, rd, 0, F_OR); }
constexpr u32 xor_(u32 rd, u32 rs, u32 rt) { return r_type(rs, rt, rd, 0, F_XOR); }
// The CPU sign-extends the immediate and then compares unsigned, so -1 compares with 0xFFFFFFFF.
constexpr u32 sltiu(u32 rt, u32 rs, s32 imm) { return i_type(O_SLTIU, rs, rt, u32(imm)); }
constexpr u32 sll(u32 rd, u32 rt, u32 sa) { return r_type(0, rt, rd, sa, F_SLL); }
constexpr u32 add(u32 rd, u32 rs, u32 rt) { return r_type(rs, rt, rd, 0, F_ADD); }
constexpr u32 sub(u32 rd, u32 rs, u32 rt) { return r_type(rs, rt, rd, 0, F_SUB); }
constexpr u32 subu(u32 rd, u32 rs, u32 rt) { return r_type(rs, rt, rd, 0, F_SUBU); }
// There is no rd: the quotient goes to LO and the remainder to HI, read with mflo and mfhi.
constexpr u32 div_(u32 rs, u32 rt) { return r_type(rs, rt, 0, 0, F_DIV); }
constexpr u32 divu(u32 rs, u32 rt) { return r_type(rs, rt, 0, 0, F_DIVU); }
constexpr u32 mfhi(u32 rd) { return r_type(0, 0, rd, 0, F_MFHI); }
constexpr u32 mflo(u32 rd) { return r_type(0, 0, rd, 0, F_MFLO); }
constexpr u32 jr(u32 rs) { return r_type(rs, 0, 0, 0, F_JR); }
constexpr u32 jalr(u32 rd, u32 rs) { return r_type(rs, 0, rd, 0, F_JALR); }
constexpr u32 syscall() { return F_SYSCALL; }
// off counts instructions from the delay slot, not bytes from the branch: -1 branches to itself, 1
// to the instruction after the delay slot.
constexpr u32 beq(u32 rs, u32 rt, s32 off) { return i_type(O_BEQ, rs, rt, u32(off)); }
constexpr u32 bne(u32 rs, u32 rt, s32 off) { return i_type(O_BNE, rs, rt, u32(off)); }
// Branch-likely belongs to MIPS II, not to the R3000A's own instruction set.
constexpr u32 beql(u32 rs, u32 rt, s32 off) { return i_type(O_BEQL, rs, rt, u32(off)); }
// The rt field holds the condition code here, so rs is the one register operand; ra is written
// implicitly.
constexpr u32 bltzal(u32 rs, s32 off) { return i_type(O_REGIMM, rs, RT_BLTZAL, u32(off)); }
constexpr u32 j(u32 target) { return j_type(O_J, target); }
constexpr u32 jal(u32 target) { return j_type(O_JAL, target); }
// off is a signed byte offset: lw(t0, 4, sp) gives 0x8FA80004.
constexpr u32 lw(u32 rt, s32 off, u32 base) { return i_type(O_LW, base, rt, u32(off)); }
constexpr u32 lh(u32 rt, s32 off, u32 base) { return i_type(O_LH, base, rt, u32(off)); }
// Pairs with lwr for an unaligned word: on a little-endian machine lwl takes the address plus 3
// and lwr the address itself.
constexpr u32 lwl(u32 rt, s32 off, u32 base) { return i_type(O_LWL, base, rt, u32(off)); }
constexpr u32 lwr(u32 rt, s32 off, u32 base) { return i_type(O_LWR, base, rt, u32(off)); }
constexpr u32 sw(u32 rt, s32 off, u32 base) { return i_type(O_SW, base, rt, u32(off)); }
constexpr u32 mfc0(u32 rt, u32 rd) { return O_COP0 << 26 | rt << 16 | rd << 11; }
// This is O_COP0 with bit 25 set and function 0x10. It restores the status register's mode bits
// but does not jump.
constexpr u32 rfe() { return 0x42000010u; }
constexpr u32 srl(u32 rd, u32 rt, u32 sa) { return r_type(0, rt, rd, sa, F_SRL); }
constexpr u32 sra(u32 rd, u32 rt, u32 sa) { return r_type(0, rt, rd, sa, F_SRA); }
constexpr u32 mult(u32 rs, u32 rt) { return r_type(rs, rt, 0, 0, F_MULT); }
constexpr u32 multu(u32 rs, u32 rt) { return r_type(rs, rt, 0, 0, F_MULTU); }
constexpr u32 lhu(u32 rt, s32 off, u32 base) { return i_type(O_LHU, base, rt, u32(off)); }
constexpr u32 sh(u32 rt, s32 off, u32 base) { return i_type(O_SH, base, rt, u32(off)); }
constexpr u32 sb(u32 rt, s32 off, u32 base) { return i_type(O_SB, base, rt, u32(off)); }
constexpr u32 lb(u32 rt, s32 off, u32 base) { return i_type(O_LB, base, rt, u32(off)); }
constexpr u32 lbu(u32 rt, s32 off, u32 base) { return i_type(O_LBU, base, rt, u32(off)); }
constexpr u32 and_(u32 rd, u32 rs, u32 rt) { return r_type(rs, rt, rd, 0, F_AND); }
constexpr u32 nor_(u32 rd, u32 rs, u32 rt) { return r_type(rs, rt, rd, 0, F_NOR); }
constexpr u32 slt(u32 rd, u32 rs, u32 rt) { return r_type(rs, rt, rd, 0, F_SLT); }
constexpr u32 sltu(u32 rd, u32 rs, u32 rt) { return r_type(rs, rt, rd, 0, F_SLTU); }
// The shift amount is in rs, written last; the CPU uses its low five bits.
constexpr u32 srav(u32 rd, u32 rt, u32 rs) { return r_type(rs, rt, rd, 0, F_SRAV); }
// The CPU zero-extends this immediate, as for ori, whereas slti sign-extends its own.
constexpr u32 andi(u32 rt, u32 rs, u32 imm) { return i_type(O_ANDI, rs, rt, imm); }
constexpr u32 slti(u32 rt, u32 rs, s32 imm) { return i_type(O_SLTI, rs, rt, u32(imm)); }
constexpr u32 mthi(u32 rs) { return r_type(rs, 0, 0, 0, F_MTHI); }
constexpr u32 mtlo(u32 rs) { return r_type(rs, 0, 0, 0, F_MTLO); }
// GTE moves (rd: the GTE register) and commands (the 25-bit command field).
constexpr u32 mfc2(u32 rt, u32 rd) { return O_COP2 << 26 | 0u << 21 | rt << 16 | rd << 11; }
// Bits 25..21 choose the move: 0 and 4 read and write data registers, 2 and 6 control registers.
constexpr u32 cfc2(u32 rt, u32 rd) { return O_COP2 << 26 | 2u << 21 | rt << 16 | rd << 11; }
constexpr u32 mtc2(u32 rt, u32 rd) { return O_COP2 << 26 | 4u << 21 | rt << 16 | rd << 11; }
constexpr u32 ctc2(u32 rt, u32 rd) { return O_COP2 << 26 | 6u << 21 | rt << 16 | rd << 11; }
// Bit 25 tells a command from a move, and the mask limits command to the bits below it.
constexpr u32 cop2(u32 command) { return O_COP2 << 26 | 1u << 25 | (command & 0x1FFFFFFu); }
// rt names a GTE data register here, while base is a CPU register.
constexpr u32 lwc2(u32 rt, s32 off, u32 base) { return i_type(O_LWC2, base, rt, u32(off)); }
constexpr u32 swc2(u32 rt, s32 off, u32 base) { return i_type(O_SWC2, base, rt, u32(off)); }

} // namespace mips
