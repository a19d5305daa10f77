// Register moves and the canonical backing form.
#include <gtest/gtest.h>

#include <random>

#include "runtime/gte/gte_state.h"
#include "tests/gte/gte_test_util.h"

using namespace Corvane::GTE;

TEST(GteRegs, DataWritesReadBackInCanonicalForm) {
    struct Case {
        u32 index, value, read;
    } cases[] = {
        {1, 0x12348000, 0xFFFF8000}, {7, 0xABCD1234, 0x1234},   {8, 0x0001FFFF, 0xFFFFFFFF},
        {17, 0xFFFF8001, 0x8001},    {30, 0x80000000, 0x80000000}, {40, 5, 0},
    };
    // Each case gets a fresh register file, so no write can disturb a later one. Register 1
    // sign-extends its low half (0x8000 reads 0xFFFF8000), 7 and 17 zero-extend theirs, 30 keeps
    // the full word, and index 40, past the last register, reads 0.
    for (const Case& k : cases) {
        GteCpu g;
        g.d(k.index, k.value);
        EXPECT_EQ(g.d(k.index), k.read) << "register " << k.index;
    }
}

TEST(GteRegs, ScreenFifoAndMirrors) {
    GteCpu g;
    g.d(12, 0xA);
    g.d(13, 0xB);
    g.d(14, 0xC);
    EXPECT_EQ(g.d(15), 0xCu);
    // Unlike the write to 14 above, a write to 15 pushes: 13 moves to 12, 14 to 13, and the new
    // word lands in 14, dropping 0xA.
    g.d(15, 0xD);
    EXPECT_EQ(g.d(12), 0xBu);
    EXPECT_EQ(g.d(13), 0xCu);
    EXPECT_EQ(g.d(14), 0xDu);
    EXPECT_EQ(g.d(15), 0xDu);
}

TEST(GteRegs, PackedColourAndLeadingCount) {
    GteCpu g;
    // Bit 15 is dropped, and each 5-bit field is widened by 0x80: 0x1F becomes 0xF80.
    g.d(28, 0xFFFF);
    EXPECT_EQ(g.ir(1), 0xF80);
    EXPECT_EQ(g.ir(3), 0xF80);
    EXPECT_EQ(g.d(28), 0x7FFFu);
    EXPECT_EQ(g.d(29), 0x7FFFu);
    g.d(9, u32(-5));
    g.d(10, 0xF7F);
    // The negative IR1 clamps to 0, and 0xF7F >> 7 gives 0x1E in the second field. The mask leaves
    // out the third field, still full from the write to 28.
    EXPECT_EQ(g.d(29) & 0x3FF, 0x1Eu << 5);
    g.d(29, 0); // read-only
    EXPECT_EQ(g.d(29) & 0x3FF, 0x1Eu << 5);

    for (auto [lzcs, lzcr] : {std::pair<u32, u32>{0, 32}, {0xFFFFFFFF, 32}, {1, 31}, {0x80000000, 1}, {0x00FF0000, 8}}) {
        g.d(30, lzcs);
        // The 7 must be lost: the count comes from register 30 alone, and counts leading ones when
        // its top bit is set.
        g.d(31, 7);
        EXPECT_EQ(g.d(31), lzcr) << std::hex << lzcs;
    }
}

TEST(GteRegs, ControlWrites) {
    GteCpu g;
    struct Case {
        u32 index, value, read;
    } cases[] = {
        {31, 0xFFFFFFFF, 0xFFFFF000}, {31, 0x00001000, 0x00001000}, {31, 0x00400000, 0x00400000},
        {31, 0x00002000, 0x80002000}, {26, 0x0000FFFF, 0xFFFFFFFF}, {4, 0x12348000, 0xFFFF8000},
        {5, 0x12348000, 0x12348000},  {33, 1, 0},
    };
    // Bit 31 of register 31 is derived: bit 13 (0x2000) raises it, while bits 12 and 22 do not.
    // The low 12 bits read 0.
    for (const Case& k : cases) {
        g.c(k.index, k.value);
        EXPECT_EQ(g.c(k.index), k.read) << "register " << k.index << " value " << std::hex << k.value;
    }
}

// Unpacking and writing back a canonical register file changes nothing, and the bare moves
// on the unpacked record agree with the CPU-side reads. FLAG is the exception: a command
// starts from its bits 12-30 and always recomputes bit 31.
TEST(GteRegs, UnpackWriteBackIsExactOnCanonicalWords) {
    std::mt19937 rng(8);
    for (int round = 0; round < 200; round++) {
        GteCpu g;
        for (u32 i = 0; i < 32; i++) {
            g.d(i, rng());
            g.c(i, rng());
        }
        // Leaves only bits 12 and 19-22, none of which raises bit 31, so the FLAG word too can
        // survive the round trip unchanged.
        g.c(31, rng() & 0x7FFFF000 & ~0x7F87E000u);
        CPUState before = g.cpu;
        GTEState s;
        gte_state_unpack(&g.cpu, &s);
        for (u32 i = 0; i < 32; i++) {
            EXPECT_EQ(gte_mfc2(&s, i), gte_read_data(&g.cpu, i)) << "data " << i;
            EXPECT_EQ(gte_cfc2(&s, i), gte_read_ctrl(&g.cpu, i)) << "ctrl " << i;
        }
        gte_state_write_back(&g.cpu, &s);
        ASSERT_EQ(memcmp(before.gte_data, g.cpu.gte_data, sizeof before.gte_data), 0);
        ASSERT_EQ(memcmp(before.gte_ctrl, g.cpu.gte_ctrl, sizeof before.gte_ctrl), 0);
    }
}

TEST(GteRegs, CanonicalizeRepairsRawWords) {
    GteCpu g;
    g.cpu.gte_data[1] = 0x00018000;  // VZ0 not sign-extended
    g.cpu.gte_data[7] = 0xFFFF0001;  // OTZ with a high half
    g.cpu.gte_data[14] = 0x00050006; // SXYP stale
    g.cpu.gte_data[9] = 0x100;       // IRGB stale
    g.cpu.gte_data[30] = 1;          // LZCR stale
    g.cpu.gte_ctrl[26] = 0x8000;     // H not sign-extended
    // The writes above bypassed the register moves, so the mirrors are rebuilt here from their
    // sources: 15 from 14, 28 and 29 from IR1 (0x100 >> 7 = 2), 31 from 30.
    gte_cpu_canonicalize_backing(&g.cpu);
    EXPECT_EQ(g.cpu.gte_data[1], 0xFFFF8000u);
    EXPECT_EQ(g.cpu.gte_data[7], 1u);
    EXPECT_EQ(g.cpu.gte_data[15], 0x00050006u);
    EXPECT_EQ(g.cpu.gte_data[28], 2u);
    EXPECT_EQ(g.cpu.gte_data[29], 2u);
    EXPECT_EQ(g.cpu.gte_data[31], 31u);
    EXPECT_EQ(g.cpu.gte_ctrl[26], 0xFFFF8000u);
}

// A command writes every register back canonically, not only those it computed.
TEST(GteRegs, CommandsLeaveRawWordsCanonical) {
    GteCpu g;
    g.cpu.gte_data[1] = 0x00018000;
    g.cpu.gte_data[30] = 1;
    g.cpu.gte_ctrl[26] = 0x8000;
    g.cpu.gte_ctrl[4] = 0x00017FFF;
    // Copied before the command runs, so that both start from the same raw words.
    CPUState want = g.cpu;
    gte_cpu_canonicalize_backing(&want);
    g.run(0x28); // SQR of zero IR: results are all zero
    EXPECT_EQ(memcmp(want.gte_data, g.cpu.gte_data, sizeof want.gte_data), 0);
    EXPECT_EQ(memcmp(want.gte_ctrl, g.cpu.gte_ctrl, sizeof want.gte_ctrl), 0);
}

TEST(GteRegs, BareMovesDifferWhereTheRecordHasNoMirror) {
    GTEState s{};
    gte_mtc2(&s, 28, 0x7FFF);
    EXPECT_EQ(s.ir[1], 0xF80);
    gte_mtc2(&s, 14, 0x1234);
    // The record holds no separate word for 15, so the read returns entry 14.
    EXPECT_EQ(gte_mfc2(&s, 15), 0x1234u);
    gte_mtc2(&s, 31, 5); // ignored
    gte_mtc2(&s, 30, 1);
    EXPECT_EQ(gte_mfc2(&s, 31), 31u);
    gte_ctc2(&s, 26, 0xFFFF);
    // H is stored unsigned, and the sign extension appears only when it is read back through the
    // move.
    EXPECT_EQ(s.h, 0xFFFF);
    EXPECT_EQ(gte_cfc2(&s, 26), 0xFFFFFFFFu);
}
