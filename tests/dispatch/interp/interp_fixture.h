// Shared set-up for the interpreter tests: the dispatcher test machine, a tiny assembler
// for hand-written R3000A sequences, and a runner that places a sequence in RAM above
// the text (so the changed-RAM dispatcher admits it) and interprets it until it reaches
// the stop address or an exception vector.
#pragma once

#include <cstring>
#include <initializer_list>

#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/interp/interp_block.h"
#include "tests/dispatch/dispatch_fixture.h"

namespace mips {

constexpr u32 zero = 0, at = 1, v0 = 2, a0 = 4, a1 = 5, t0 = 8, t1 = 9, t2 = 10, t3 = 11, s0 = 16, k0 = 26,
              k1 = 27, sp = 29, ra = 31;

constexpr u32 r_type(u32 rs, u32 rt, u32 rd, u32 sa, u32 fn) { return rs << 21 | rt << 16 | rd << 11 | sa << 6 | fn; }
constexpr u32 i_type(u32 op, u32 rs, u32 rt, u32 imm) { return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF); }

constexpr u32 nop() { return 0; }
constexpr u32 addiu(u32 rt, u32 rs, s32 imm) { return i_type(9, rs, rt, u32(imm)); }
constexpr u32 addi(u32 rt, u32 rs, s32 imm) { return i_type(8, rs, rt, u32(imm)); }
constexpr u32 lui(u32 rt, u32 imm) { return i_type(15, 0, rt, imm); }
constexpr u32 ori(u32 rt, u32 rs, u32 imm) { return i_type(13, rs, rt, imm); }
constexpr u32 addu(u32 rd, u32 rs, u32 rt) { return r_type(rs, rt, rd, 0, 0x21); }
constexpr u32 xor_(u32 rd, u32 rs, u32 rt) { return r_type(rs, rt, rd, 0, 0x26); }
constexpr u32 sltiu(u32 rt, u32 rs, s32 imm) { return i_type(11, rs, rt, u32(imm)); }
constexpr u32 sll(u32 rd, u32 rt, u32 sa) { return r_type(0, rt, rd, sa, 0); }
constexpr u32 add(u32 rd, u32 rs, u32 rt) { return r_type(rs, rt, rd, 0, 0x20); }
constexpr u32 sub(u32 rd, u32 rs, u32 rt) { return r_type(rs, rt, rd, 0, 0x22); }
constexpr u32 subu(u32 rd, u32 rs, u32 rt) { return r_type(rs, rt, rd, 0, 0x23); }
constexpr u32 div_(u32 rs, u32 rt) { return r_type(rs, rt, 0, 0, 0x1A); }
constexpr u32 divu(u32 rs, u32 rt) { return r_type(rs, rt, 0, 0, 0x1B); }
constexpr u32 mfhi(u32 rd) { return r_type(0, 0, rd, 0, 0x10); }
constexpr u32 mflo(u32 rd) { return r_type(0, 0, rd, 0, 0x12); }
constexpr u32 jr(u32 rs) { return r_type(rs, 0, 0, 0, 8); }
constexpr u32 jalr(u32 rd, u32 rs) { return r_type(rs, 0, rd, 0, 9); }
constexpr u32 syscall() { return 0xC; }
constexpr u32 beq(u32 rs, u32 rt, s32 off) { return i_type(4, rs, rt, u32(off)); }
constexpr u32 bne(u32 rs, u32 rt, s32 off) { return i_type(5, rs, rt, u32(off)); }
constexpr u32 beql(u32 rs, u32 rt, s32 off) { return i_type(0x14, rs, rt, u32(off)); }
constexpr u32 bltzal(u32 rs, s32 off) { return i_type(1, rs, 16, u32(off)); }
constexpr u32 j(u32 target) { return 2u << 26 | ((target >> 2) & 0x03FFFFFF); }
constexpr u32 jal(u32 target) { return 3u << 26 | ((target >> 2) & 0x03FFFFFF); }
constexpr u32 lw(u32 rt, s32 off, u32 base) { return i_type(0x23, base, rt, u32(off)); }
constexpr u32 lh(u32 rt, s32 off, u32 base) { return i_type(0x21, base, rt, u32(off)); }
constexpr u32 lwl(u32 rt, s32 off, u32 base) { return i_type(0x22, base, rt, u32(off)); }
constexpr u32 lwr(u32 rt, s32 off, u32 base) { return i_type(0x26, base, rt, u32(off)); }
constexpr u32 sw(u32 rt, s32 off, u32 base) { return i_type(0x2B, base, rt, u32(off)); }
constexpr u32 mfc0(u32 rt, u32 rd) { return 0x40000000u | rt << 16 | rd << 11; }
constexpr u32 rfe() { return 0x42000010u; }

} // namespace mips

class InterpTest : public DispatchTest {
protected:
    static constexpr u32 CODE = 0x80100000u;  // above the default overlay floor
    static constexpr u32 DATA = 0x80180000u;
    static constexpr u32 VECTOR = 0x80000080u;

    void SetUp() override
    {
        DispatchTest::SetUp();
        // Decoded words and blocks of an earlier test at the same addresses would send the
        // first pass down the per-pc path; start from none, as a started program does.
        std::memset(interp_internal::g_pre, 0, sizeof interp_internal::g_pre);
        std::memset(interp_internal::g_blocks, 0, sizeof interp_internal::g_blocks);
        psx_write_word(VECTOR, 0x3C1A0000u); // something is installed at the vector
        cpu.cop0[PSX_COP0_SR] = 0;
        g_unsupported_seen = 0;
    }

    u32 place(std::initializer_list<u32> words, u32 at = CODE)
    {
        u32 a = at;
        for (u32 w : words) {
            psx_write_word(a, w);
            a += 4;
        }
        return a; // the stop address: the word after the sequence
    }

    // Interprets from start until stop, an exception vector or pc 0; returns the last pc.
    u32 run(u32 start, u32 stop, int max_stretches = 64)
    {
        u32 pc = start;
        for (int i = 0; i < max_stretches && pc != stop && pc != VECTOR && pc != 0xBFC00180u && pc != 0; i++) {
            if (!dirty_ram_dispatch(&cpu, pc, stop))
                return pc;
            pc = cpu.pc;
        }
        return pc;
    }

    u32 cause_code() const { return (cpu.cop0[PSX_COP0_CAUSE] >> 2) & 31; }
};
