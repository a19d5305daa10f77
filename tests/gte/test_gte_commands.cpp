// Console arithmetic at the edges the hardware is known for: the division, the IR3 and
// screen clamps, the depth cue's two saturations and the colour FIFO. Broad agreement on
// random inputs is the Python reference comparison (gte_compare.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/gte/gte_test_util.h"
#include "tests/support/files.h"

namespace {

constexpr u32 FLAG_DIV = 1u << 17, FLAG_ERR = 1u << 31, FLAG_IR3 = 1u << 22, FLAG_SX = 1u << 14;

// RTPS with TRZ = z through the identity rotation: SZ3 = z and MAC0 = the quotient.
struct Division {
    u32 h, sz3, quotient;
    bool overflow;
};

} // namespace

TEST(GteCommands, DivisionMatchesTheConsole) {
    const Division cases[] = {
        {0x1000, 0x1000, 0x10000, false}, {300, 1000, 0x4CCD, false}, {0x1000, 0x800, 0x1FFFF, true},
        {0x1234, 0, 0x1FFFF, true},       {0, 0, 0x1FFFF, true},      {1, 1, 0x10000, false},
        {0xFFFF, 0x8000, 0x1FFFE, false},
    };
    for (const Division& k : cases) {
        GteCpu g;
        g.identity();
        g.c(26, k.h);
        g.c(27, 1);
        g.c(7, k.sz3);
        g.run(GTE_RTPS | GTE_SF);
        EXPECT_EQ(g.d(19), k.sz3);
        EXPECT_EQ(u32(g.mac(0)), k.quotient) << std::hex << k.h << "/" << k.sz3;
        EXPECT_EQ(g.flag() & (FLAG_DIV | FLAG_ERR), k.overflow ? FLAG_DIV | FLAG_ERR : 0u) << k.h << "/" << k.sz3;
    }
    // Just above the overflow edge the quotient stays below 0x20000 without the flag.
    GteCpu g;
    g.identity();
    g.c(26, 0x1000);
    g.c(27, 1);
    g.c(7, 0x801);
    g.run(GTE_RTPS | GTE_SF);
    EXPECT_GT(g.mac(0), 0x1FF00);
    EXPECT_LT(g.mac(0), 0x20000);
    EXPECT_EQ(g.flag() & FLAG_DIV, 0u);
}

TEST(GteCommands, RtpsSaturatesIr3ButFlagsOnTheShiftedDepth) {
    GteCpu g;
    g.identity();
    g.d(1, 9); // s3 = 0x9000 with sf = 0
    g.run(GTE_RTPS);
    EXPECT_EQ(g.mac(3), 0x9000);
    EXPECT_EQ(g.ir(3), 0x7FFF);
    EXPECT_EQ(g.flag() & FLAG_IR3, 0u);

    g.d(1, 0);
    g.c(7, 0x9000); // s3 = 0x9000 * 0x1000
    g.run(GTE_RTPS);
    EXPECT_EQ(g.ir(3), 0x7FFF);
    EXPECT_EQ(g.flag() & FLAG_IR3, FLAG_IR3);
}

TEST(GteCommands, ScreenXClampsOnlyPastTheEdge) {
    for (auto [sx, flagged] : {std::pair<s32, bool>{-0x401, true}, {-0x400, false}, {0x3FF, false}, {0x400, true}}) {
        GteCpu g;
        g.identity();
        g.c(7, 0x100);
        g.c(26, 0x100);
        g.c(24, u32(sx) << 16);
        g.run(GTE_RTPS | GTE_SF);
        s32 want = sx < -0x400 ? -0x400 : sx > 0x3FF ? 0x3FF : sx;
        EXPECT_EQ(s16(g.d(14)), want);
        EXPECT_EQ((g.flag() & FLAG_SX) != 0, flagged) << sx;
    }
}

TEST(GteCommands, RtptTakesDepthCueFromTheLastVertex) {
    GteCpu g;
    g.identity();
    g.c(26, 0x1000);
    g.c(27, 1);
    g.d(1, 0x1000);
    g.d(3, 0x2000);
    g.d(5, 0x4000);
    g.run(GTE_RTPT | GTE_SF);
    EXPECT_EQ(g.d(17), 0x1000u);
    EXPECT_EQ(g.d(18), 0x2000u);
    EXPECT_EQ(g.d(19), 0x4000u);
    EXPECT_EQ(g.mac(0), 0x4000); // 0x1000 / 0x4000 in 16.16
}

TEST(GteCommands, AverageDepthAndGeneralInterpolation) {
    GteCpu g;
    g.d(17, 100);
    g.d(18, 100);
    g.d(19, 100);
    g.c(29, u32(-0x100));
    g.run(0x2D);
    EXPECT_EQ(g.d(7), 0u);
    EXPECT_EQ(g.flag(), (1u << 18) | FLAG_ERR);

    g.d(25, 5);
    g.d(9, 2);
    g.d(8, 3);
    g.run(0x3E); // GPL, sf = 0: adds to MAC
    EXPECT_EQ(g.mac(1), 11);
}

TEST(GteCommands, MvmvaFarColourKeepsOnlyTheLastTwoColumns) {
    GteCpu g;
    g.c(0, 0x00030002); // RT11 = 2, RT12 = 3
    g.c(1, 0x00000004); // RT13 = 4
    g.d(0, 0x00200010); // V0 = (0x10, 0x20, 0x30)
    g.d(1, 0x30);
    g.c(21, 0x10000); // RFC: first column + FC does not fit 16 bits after the shift
    g.run(0x12 | (2u << 13));
    EXPECT_EQ(g.mac(1), 3 * 0x20 + 4 * 0x30);
    EXPECT_EQ(g.ir(1), 3 * 0x20 + 4 * 0x30);
    EXPECT_EQ(g.flag() & (1u << 24), 1u << 24);
}

TEST(GteCommands, DepthCueEnds) {
    GteCpu g;
    g.d(6, 0x7F302010);
    g.c(21, 0x2000);
    g.c(22, 0x800);
    g.c(23, -0x100);
    g.run(0x10 | GTE_SF); // IR0 = 0: the colour itself
    EXPECT_EQ(g.d(22), 0x7F302010u);
    g.d(8, 0x1000);
    g.run(0x10 | GTE_SF); // IR0 = 1.0: the far colour, clamped per channel
    EXPECT_EQ(g.d(22), 0x7F0080FFu);

    // The first step saturates to -0x8000 even with lm set; the second then to 0.
    GteCpu n;
    n.d(6, 0xFF);
    n.d(8, 0x1000);
    n.c(21, u32(-0x10000));
    n.run(0x10 | GTE_SF | GTE_LM);
    EXPECT_EQ(n.mac(1), 0xFF0 - 0x8000);
    EXPECT_EQ(n.ir(1), 0);
}

TEST(GteCommands, ColourFifoSaturation) {
    for (auto [value, saturated] : {std::pair<u32, bool>{0x1000, true}, {0xFFF, false}}) {
        GteCpu g;
        g.d(8, 1);
        g.d(9, value);
        g.run(0x3D); // GPF, sf = 0: MAC1 = IR1
        EXPECT_EQ(g.d(22) & 0xFF, 0xFFu);
        EXPECT_EQ((g.flag() & (1u << 21)) != 0, saturated);
    }
}

TEST(GteCommands, TriplesFillTheFifoInVertexOrder) {
    GteCpu g;
    g.d(6, 0x55000000);
    g.d(20, 0x11);
    g.d(21, 0x22);
    g.d(22, 0x33);
    g.run(0x2A | GTE_SF); // DPCT with IR0 = 0 passes each entry through in order
    EXPECT_EQ(g.d(20), 0x55000011u);
    EXPECT_EQ(g.d(21), 0x55000022u);
    EXPECT_EQ(g.d(22), 0x55000033u);

    GteCpu n;
    n.c(8, 0x1000); // LLM and LCM identity: each vertex's colour is its normal / 16
    n.c(10, 0x1000);
    n.c(12, 0x1000);
    n.c(16, 0x1000);
    n.c(18, 0x1000);
    n.c(20, 0x1000);
    n.d(0, 0x100);
    n.d(2, 0x200);
    n.d(4, 0x300);
    n.run(0x20 | GTE_SF | GTE_LM);
    EXPECT_EQ(n.d(20), 0x10u);
    EXPECT_EQ(n.d(21), 0x20u);
    EXPECT_EQ(n.d(22), 0x30u);
}

TEST(GteCommands, NclipSignedArea) {
    GteCpu g;
    g.d(12, 0);
    g.d(13, 0x00000010);
    g.d(14, 0x00100000);
    g.run(0x06);
    EXPECT_EQ(g.mac(0), 0x100);
    g.d(14, 0x00000020); // collinear
    g.run(0x06);
    EXPECT_EQ(g.mac(0), 0);
}

TEST(GteCommands, UnknownCommandStopsNamingIt) {
    const ScratchDir dir;
    for (u32 cmd : {0x0000001Au, 0x01F80000u}) {
        GteCpu g;
        EXPECT_EXIT(
            {
                std::filesystem::current_path(dir.path());
                g.run(cmd);
            },
            testing::ExitedWithCode(1), "GTE unknown command");
        char want[64];
        snprintf(want, sizeof want, "GTE unknown command 0x%02X (word 0x%08X)", cmd & 0x3F, cmd);
        std::ifstream crash(dir / "psx_crash.txt");
        std::string first;
        std::getline(crash, first);
        EXPECT_EQ(first, want);
    }
}
