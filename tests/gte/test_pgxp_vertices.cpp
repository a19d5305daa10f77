// Precise vertices as the GPU asks for them and the GTE uses them: the acceptance rule and
// its tolerances, the 11-bit wrap adjustment of packet words, the SXY FIFO's shadows after
// RTPT and a write without precision, precise NCLIP and its sign override with culling on
// (the GTE's geometry-correction switch is wrapped at link time, so the test raises it while
// the cache stays empty and every precise answer comes from a shadow).
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_precision.h"
#include "tests/gte/pgxp_fixture.h"

namespace {
// Nonzero forces geometry correction on; at 0 the real function still answers, so tests that leave
// it alone see the normal switch.
int s_geometry_on;
}

extern "C" {
// The linker's wrap option sends calls of a symbol to __wrap_ plus its name and leaves the
// original reachable as __real_ plus its name. The symbol here is already the mangled C++ name, so
// both declarations need C linkage to avoid being mangled again, and renaming the function or
// changing its parameters means changing them too.
int __real__Z31gte_geometry_correction_enabledv(void);
int __wrap__Z31gte_geometry_correction_enabledv(void)
{
    return s_geometry_on ? 1 : __real__Z31gte_geometry_correction_enabledv();
}
}

namespace {

constexpr u32 W = 0x80020000u;

class PgxpVertices : public PgxpMachineTest {
protected:
    void TearDown() override
    {
        // The flag is a global of the test binary, so a test that raised it would otherwise change
        // the ones run after it.
        s_geometry_on = 0;
        PgxpMachineTest::TearDown();
    }
    // x and y are 16.16 fixed point, while value is the packed word the GPU sees: x in the low
    // half, y in the high half.
    static void seed(u32 addr, u32 value, s32 x, s32 y, s16 z = 50) { pgxp_seed_word(addr, value, x, y, z); }
};

// Pixels to 16.16, truncated toward zero: 10.75 becomes 704512. The quarters and halves used below
// convert exactly.
constexpr s32 fx(double pixels) { return s32(pixels * 65536.0); }

TEST_F(PgxpVertices, AcceptanceAgainstTheNativeCoordinateAndTheTolerance)
{
    struct Case {
        const char* name;
        float tolerance;
        double px;
        u32 flags;
        bool preserve;
        // 0 accepts, 1 means inconsistent with the native coordinate, 2 means consistent but
        // beyond the tolerance.
        int want;
    };
    // The derived rows fit one extra pixel of room upward only: 11.75 is 1.75 above 10, so 0.75
    // counts, which fails at 0.5 and passes at 1.0, while 9.5 lies below and gets no room.
    const Case cases[] = {
        {"0.75 beyond a tolerance of 0.5", 0.5f, 10.75, 0, false, 2},
        {"0.75 within a tolerance of 1.0", 1.0f, 10.75, 0, false, 0},
        {"derived 0.75 above at tolerance 0", 0.0f, 10.75, PGXP_FLAG_X_DERIVED, false, 0},
        {"derived 1.75 above at tolerance 0.5", 0.5f, 11.75, PGXP_FLAG_X_DERIVED, false, 2},
        {"derived 1.75 above at tolerance 1", 1.0f, 11.75, PGXP_FLAG_X_DERIVED, false, 0},
        {"derived 0.5 below at tolerance 0", 0.0f, 9.5, PGXP_FLAG_X_DERIVED, false, 2},
        {"negative tolerance accepts anything consistent", -1.0f, 10.99, 0, false, 0},
        {"another integer part is inconsistent", -1.0f, 11.25, 0, false, 1},
        {"derived beyond two pixels is inconsistent", -1.0f, 12.0, PGXP_FLAG_X_DERIVED, false, 1},
        {"preserved projection: 3 pixels off is consistent", -1.0f, 13.0, 0, true, 0},
        {"preserved projection: 5 pixels off is not", -1.0f, 15.0, 0, true, 1},
    };
    const u32 word = 0x0014000Au; // (10, 20)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are global, so each row sets both instead of inheriting them from the row
        // before.
        pgxp_set_tolerance(c.tolerance);
        pgxp_set_preserve_projection(c.preserve);
        EXPECT_EQ(pgxp_accept(fx(c.px), fx(20.0), 10, 20, word, c.flags | 3), c.want);
    }
    pgxp_set_tolerance(__builtin_nanf(""));
    EXPECT_EQ(pgxp_accept(fx(10.9), fx(20.0), 10, 20, word, 3), 0) << "NaN: no tolerance test";

    // Through the lookup: beyond the tolerance gives the native position and still the depth.
    pgxp_set_tolerance(0.5f);
    // The last row of the table left preservation on.
    pgxp_set_preserve_projection(0);
    seed(W, word, fx(10.75), fx(20.0), 77);
    s32 x, y;
    u16 depth;
    // The lookup has its own codes: 0 for the native position, 2 for the precise one.
    EXPECT_EQ(pgxp_get_precise_vertex(W, word, 10, 20, &x, &y, &depth), 0);
    EXPECT_EQ(x, 10 << 16);
    EXPECT_EQ(depth, 77);
    pgxp_set_tolerance(1.0f);
    // Nothing is seeded again, so the tolerance must be applied at lookup and not when the vertex
    // is stored.
    EXPECT_EQ(pgxp_get_precise_vertex(W, word, 10, 20, &x, &y, &depth), 2);
    EXPECT_EQ(x, fx(10.75));
    EXPECT_EQ(y, fx(20.0));
    EXPECT_EQ(pgxp_probe_precise_vertex(W, word, 10, 20), 2);
    // word + 1 is (11, 20), but the shadow at W was stored with the word for (10, 20) and no
    // longer describes it.
    EXPECT_EQ(pgxp_get_precise_vertex(W, word + 1, 11, 20, &x, &y, &depth), 0) << "a changed word";
    EXPECT_EQ(pgxp_get_precise_vertex(0xFFFFFFFFu, word, 10, 20, &x, &y, &depth), 0) << "no source address";
}

TEST_F(PgxpVertices, WrapAdjustmentOfAnElevenBitCoordinate)
{
    // Low half 0x0810: bits 0-10 give 16, bits 11-15 are no sign extension; the GPU draws
    // x = 16, so the precise x moves 2,048 pixels down.
    const u32 word = 0x00200810u;
    // The precise x agrees with the whole low half, 0x0810 = 2064. Less 2,048 it becomes 16.25, so
    // the fraction survives; y needs no change.
    seed(W, word, fx(2064.25), fx(32.5));
    s32 x, y;
    u16 depth;
    ASSERT_EQ(pgxp_get_precise_vertex(W, word, 16, 32, &x, &y, &depth), 2);
    EXPECT_EQ(x, fx(16.25));
    EXPECT_EQ(y, fx(32.5));
    // A plain 16 in the word needs no adjustment.
    seed(W + 4, 0x00200010u, fx(16.25), fx(32.0));
    ASSERT_EQ(pgxp_get_precise_vertex(W + 4, 0x00200010u, 16, 32, &x, &y, &depth), 2);
    EXPECT_EQ(x, fx(16.25));
}

TEST_F(PgxpVertices, FifoAfterPushesAndAWriteWithoutPrecision)
{
    const u32 words[3] = {0x00010001u, 0x00020002u, 0x00030003u};
    for (int i = 0; i < 3; i++)
        pgxp_gte_push_sxy(fx(i + 1.5), fx(i + 1.25), 100 + i, words[i]);
    for (int i = 0; i < 4; i++) {
        u32 v, flags;
        s32 x, y;
        s16 z;
        int current;
        ASSERT_TRUE(pgxp_test_get_gte_sxy(i, &v, &x, &y, &z, &flags, &current));
        const int k = i < 3 ? i : 2; // SXYP mirrors SXY2
        EXPECT_TRUE(current);
        EXPECT_EQ(v, words[k]);
        EXPECT_EQ(x, fx(k + 1.5));
        EXPECT_EQ(flags, 0x07u);
        EXPECT_EQ(z, 100 + k);
    }
    s64 area;
    // The three points lie on one line, so only the answer that a precise area exists is checked,
    // not its value.
    EXPECT_EQ(pgxp_gte_nclip_precise(words, &area), 1);
    // Data register 15 is SXYP: writing it pushes the FIFO, so SXY1 takes the old SXY2.
    pgxp_gte_reg_written(15, 0x00040004u);
    u32 v, flags;
    s32 x, y;
    s16 z;
    int current;
    pgxp_test_get_gte_sxy(1, &v, &x, &y, &z, &flags, &current);
    EXPECT_EQ(v, words[2]) << "the FIFO shifted";
    for (int i : {2, 3}) {
        pgxp_test_get_gte_sxy(i, &v, &x, &y, &z, &flags, &current);
        EXPECT_EQ(v, 0x00040004u);
        EXPECT_EQ(flags, 0u) << "SXY2 and SXYP hold no precise value";
    }
    // These words match the FIFO as it now stands, so the refusal comes from the missing precision
    // and not from a stale word.
    const u32 shifted[3] = {words[1], words[2], 0x00040004u};
    EXPECT_EQ(pgxp_gte_nclip_precise(shifted, &area), 0);
}

// NCLIP of three native vertices on a line (area 0) whose precise positions wind one way.
TEST_F(PgxpVertices, PreciseNclipOverridesTheNativeSignOnlyWithCulling)
{
    s_geometry_on = 1;
    const u32 sxy[3] = {0x00000000u, 0x0000000Au, 0x00000014u}; // (0,0) (10,0) (20,0)
    // Only the middle vertex moves, by half a pixel that the native words cannot hold.
    const s32 py[3] = {0, fx(0.5), 0};
    for (int culling : {0, 1}) {
        SCOPED_TRACE(culling);
        pgxp_set_culling(culling);
        for (int i = 0; i < 3; i++) {
            // Writing the array directly bypasses pgxp_gte_reg_written, so the next line supplies
            // the shadow with the same word.
            cpu.gte_data[12 + i] = sxy[i];
            pgxp_test_seed_gte_sxy(i, sxy[i], fx(s16(sxy[i])), py[i], 10, 1);
        }
        cpu.gte_data[15] = sxy[2];
        s64 area = 0;
        ASSERT_EQ(pgxp_gte_nclip_precise(sxy, &area), 1);
        // (10 * 0) - (20 * 0.5) pixels squared, in 32 fraction bits.
        EXPECT_EQ(area, -s64(10) * 65536 * fx(0.5) * 2);
        u64 before[PGXP_STAT_COUNT], after[PGXP_STAT_COUNT];
        // The counters are compared as differences, so counts from the first pass do not disturb
        // the second.
        pgxp_get_stats(before);
        gte_execute(&cpu, 0x1400006u, 0);
        pgxp_get_stats(after);
        EXPECT_EQ(s32(cpu.gte_data[24]), culling ? -10 : 0) << "MAC0";
        // Counter 19 rises in both passes, even without culling, when MAC0 keeps the native 0.
        EXPECT_EQ(after[19] - before[19], 1u) << "override noted";
        EXPECT_EQ(after[20] - before[20], u64(culling)) << "its culling part";
    }
}

TEST_F(PgxpVertices, ExactProjectionAndItsAcceptance)
{
    s32 x = 0, y = 0;
    // s3 = SZ3 << 12; H = 200, SZ3 = 1000: k = 200 * 65536 / 4096000.
    EXPECT_EQ(pgxp_project_precise(4096 * 300, -4096 * 100, 4096 * 1000, 12, 300, -100, 1000, 200, 160 << 16,
                                   120 << 16, 1, 1, &x, &y),
              1);
    // 300 x 200 / 1000 = 60 right of the offset 160, and below -100 x 200 / 1000 = -20 from 120.
    EXPECT_EQ(x, (160 + 60) << 16);
    EXPECT_EQ(y, (120 - 20) << 16);
    EXPECT_EQ(pgxp_project_precise(4096 * 300, 0, 4096 * 1000, 12, 300, 0, 1000, 200, 0, 0, 3, 4, &x, &y), 1);
    // 300 x 200 / 1000 = 60, times 3/4 = 45, with both offsets 0.
    EXPECT_EQ(x, 45 << 16) << "the ratio applied to x";
    struct Refusal {
        const char* name;
        int shift;
        s32 ir1;
        u32 h;
        s64 s3;
        s64 den;
    };
    // Each row spoils one input of the call accepted above. IR1 counts as saturated because 299
    // differs from 4096 x 300 >> 12 = 300.
    const Refusal refused[] = {{"shift 0", 0, 300, 200, 4096 * 1000, 1},
                               {"IR1 saturated", 12, 299, 200, 4096 * 1000, 1},
                               {"H at twice SZ3", 12, 300, 2000, 4096 * 1000, 1},
                               {"denominator 0", 12, 300, 200, 4096 * 1000, 0}};
    for (const Refusal& r : refused)
        EXPECT_EQ(pgxp_project_precise(4096 * 300, 0, r.s3, r.shift, r.ir1, 0, u32(r.s3 >> 12), r.h, 0, 0, 1, r.den,
                                       &x, &y),
                  0)
            << r.name;
    pgxp_set_preserve_projection(1);
    // 13.5 is 3.5 above the native 10; the 15.5 below is 5.5 above and falls outside.
    EXPECT_TRUE(pgxp_ppp_accept(fx(13.5), fx(20.0), 0x0014000Au)) << "within 4 pixels below and 5 above";
    EXPECT_FALSE(pgxp_ppp_accept(fx(15.5), fx(20.0), 0x0014000Au));
    pgxp_set_preserve_projection(0);
    EXPECT_FALSE(pgxp_ppp_accept(fx(11.0), fx(20.0), 0x0014000Au)) << "otherwise the integer parts agree";
}

} // namespace
