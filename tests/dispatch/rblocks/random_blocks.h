// Random straight-line blocks for the translator's differential test: loads of every width
// (among them partial words, loads of $zero and of the register still in flight), register
// operations that read the register just loaded and ones that do not, multiply, divide and
// the reads of hi and lo, and stores, each block ending in jr ra with a random delay slot.
// One image, the same every time: the build translates it (random_blocks_gen writes it for
// recomp) and tests/dispatch/test_random_blocks.cpp places the same words in RAM and runs
// each block translated and interpreted from random entry states.
#pragma once

#include <vector>

#include "tests/support/mips_encode.h"

namespace rblocks {

constexpr u32 k_base = 0x80010000u; // where the image runs
constexpr u32 k_data = 0x80100000u; // the bytes the blocks load and store: s0 + [0, 256)
constexpr u32 k_data_bytes = 256;
constexpr u32 k_blocks = 160;

struct Image {
    std::vector<u32> words; // from k_base
    std::vector<u32> starts; // each block's address
};

// A small deterministic generator (xorshift), so both users see the same image.
struct Rng {
    u32 s;
    u32 next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    u32 below(u32 n) { return next() % n; }
};

// The registers the blocks write and read: v0-t7 and s1-t9; s0 holds the data's address,
// sp and ra are left alone.
inline u32 pick_reg(Rng& r)
{
    static const u32 k_regs[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 24, 25};
    return k_regs[r.below(sizeof k_regs / sizeof k_regs[0])];
}

// A register for an operand, other than the one a load just before is still bringing in:
// the instruction in a load's delay slot sees the old value there, which no compiler for
// this processor leaves a program to read.
inline u32 pick_operand(Rng& r, u32 in_flight)
{
    for (;;)
        if (const u32 reg = pick_reg(r); reg != in_flight)
            return reg;
}

// One instruction that is no branch; last is the register loaded last (0: none yet),
// in_flight the one the instruction just before loads (0: it is no load).
inline u32 random_insn(Rng& r, u32& last, u32& in_flight)
{
    using namespace mips;
    const u32 rd = r.below(16) == 0 ? 0 : pick_reg(r);
    // Half the register operations read the register loaded last, while there is one and
    // its load is past its delay slot.
    const u32 rs = last && last != in_flight && r.below(2) ? last : pick_operand(r, in_flight);
    const u32 rt = pick_operand(r, in_flight);
    const u32 off = r.below(k_data_bytes);
    in_flight = 0;
    const auto loaded = [&](u32 word) {
        last = in_flight = rd;
        return word;
    };
    switch (r.below(20)) {
    case 0: case 1: case 2: return loaded(lw(rd, s32(off & ~3u), s0));
    case 3: return loaded(lh(rd, s32(off & ~1u), s0));
    case 4: return loaded(lhu(rd, s32(off & ~1u), s0));
    case 5: return loaded(lb(rd, s32(off), s0));
    case 6: return loaded(lbu(rd, s32(off), s0));
    case 7: return loaded(r.below(2) ? lwl(rd, s32(off), s0) : lwr(rd, s32(off), s0));
    case 8: return addu(rd, rs, rt);
    case 9: return r.below(2) || rs == rt ? xor_(rd, rs, rt) : sltu(rd, rs, rt);
    case 10: return addiu(rd, rs, s32(r.next() & 0xFFFF) - 0x8000);
    case 11: return r.below(2) ? sll(rd, rs, r.below(32)) : srav(rd, rs, rt);
    case 12: return r.below(2) ? lui(rd, r.next() & 0xFFFF) : andi(rd, rs, r.next() & 0xFFFF);
    case 13: {
        const u32 k = r.below(4);
        return k == 0 ? mult(rs, rt) : k == 1 ? multu(rs, rt) : k == 2 ? div_(rs, rt) : divu(rs, rt);
    }
    case 14: return r.below(2) ? mflo(rd) : mfhi(rd);
    case 15: return r.below(4) == 0 ? mtlo(rs) : nop();
    case 16: return sw(rs, s32(off & ~3u), s0);
    case 17: return sh(rs, s32(off & ~1u), s0);
    case 18: return sb(rs, s32(off), s0);
    default: return or_(rd, rs, r.below(2) ? zero : rt);
    }
}

// The register the calls load just before they call (k_call_load): each block's entry
// then has a version keyed by the state that leaves.
constexpr u32 k_call_load = 25; // t9
constexpr u8 k_call_credit = 3;

// The image: a first function that calls every block (so that recomp, which is given only
// the image's entry, finds each block as a function of its own), each call after a load
// whose credit the call and its delay slot leave, then the blocks.
inline Image random_block_image()
{
    using namespace mips;
    Rng r{0x2545F491u};
    Image img;
    const u32 blocks_at = k_base + (4 * k_blocks + 2) * 4;
    std::vector<u32> bodies;
    for (u32 b = 0; b < k_blocks; b++) {
        img.starts.push_back(blocks_at + u32(bodies.size()) * 4);
        u32 last = 0, in_flight = 0;
        const u32 n = 2 + r.below(22);
        for (u32 i = 0; i < n; i++)
            bodies.push_back(random_insn(r, last, in_flight));
        bodies.push_back(jr(ra));
        in_flight = 0; // the jump reads ra only
        bodies.push_back(random_insn(r, last, in_flight));
    }
    for (u32 start : img.starts) {
        img.words.push_back(lw(k_call_load, 0, s0));
        img.words.push_back(nop());
        img.words.push_back(jal(start));
        img.words.push_back(nop());
    }
    img.words.push_back(jr(ra));
    img.words.push_back(nop());
    img.words.insert(img.words.end(), bodies.begin(), bodies.end());
    return img;
}

} // namespace rblocks
