// RTPS/RTPT's two paths with the precision services and the frame-generation sources on: the
// three-vertex kernel on the backing words (the usual one) against the one vertex at a time
// path, which a projection hook that asks for a restore forces (rotation and translation left
// alone). Random registers, every switch combination, with and without the replay sandbox,
// one command or two (the second meeting the shadows, entries and slots the first left):
// the words, the precise screen FIFO and its projection records, the geometry-correction
// entries, the frame-generation sources and PGXP's counters each path leaves must be equal.
#include <cstring>
#include <random>

#include "host/host_shell.h"
#include "runtime/gte/gte_precision.h"
#include "tests/gte/gte_test_util.h"
#include "tests/gte/pgxp_fixture.h"

namespace {

int restore_unchanged(CPUState*, u32, int) { return 1; }

struct Outcome {
    u32 data[32], ctrl[32];
    int precise[3];
    s32 px[3], py[3];
    int tracked[3];
    GteProjectionRecord record[3];
    int corrected[3];
    s32 cx[3], cy[3];
    int sources[3];
    FgSource source[3][2];
    u64 stats[PGXP_STAT_COUNT]; // what the run added to PGXP's counters
    struct {
        u32 value, flags;
        s32 x, y, current;
        s16 z;
    } shadow[4]; // SXY0-2 and SXYP as PGXP holds them
};

class RtpPaths : public PgxpMachineTest {
protected:
    void TearDown() override
    {
        g_psx_projection_command = nullptr;
        gte_replay_side_effects_end();
        gte_fg_source_set(0);
        gte_geometry_correction_set(0);
        pgxp_set_projection_tracking(0);
        pgxp_set_position_fallback(0);
        PgxpMachineTest::TearDown();
    }

    // The precision state both paths start from: empty caches, no shadows.
    static void fresh(int correction, int sources)
    {
        gte_geometry_correction_set(correction);
        gte_fg_source_set(0);
        gte_fg_source_set(sources);
        pgxp_invalidate_all();
    }

    // With `again`, a second command after the first, its vertices taken in another order:
    // it meets the shadows, cache entries and source slots the first one left.
    static Outcome run(const CPUState& start, u32 cmd, bool slow, int correction, int sources, bool sandbox,
                       bool again)
    {
        fresh(correction, sources);
        GteCpu g;
        g.cpu = start;
        u64 before[PGXP_STAT_COUNT];
        pgxp_get_stats(before);
        g_psx_projection_command = slow ? restore_unchanged : nullptr;
        if (sandbox)
            gte_replay_side_effects_begin();
        g.run(cmd);
        if (again) {
            const u32 v0 = g.d(0), v0z = g.d(1);
            for (u32 i = 0; i < 4; i++)
                g.d(i, g.d(i + 2));
            g.d(4, v0);
            g.d(5, v0z);
            g.run(cmd);
        }
        if (sandbox)
            gte_replay_side_effects_end();
        g_psx_projection_command = nullptr;
        Outcome o = {};
        pgxp_get_stats(o.stats);
        for (int i = 0; i < 4; i++) {
            auto& h = o.shadow[i];
            pgxp_test_get_gte_sxy(i, &h.value, &h.x, &h.y, &h.z, &h.flags, &h.current);
        }
        for (u32 i = 0; i < PGXP_STAT_COUNT; i++)
            o.stats[i] -= before[i];
        for (u32 i = 0; i < 32; i++) {
            o.data[i] = g.d(i);
            o.ctrl[i] = g.c(i);
        }
        for (int i = 0; i < 3; i++) {
            const u32 w = g.d(12 + u32(i));
            o.precise[i] = pgxp_get_gte_sxy(i, &o.px[i], &o.py[i]);
            o.tracked[i] = pgxp_get_gte_projection(i, w, &o.record[i]);
            o.corrected[i] = gte_geometry_correction_lookup(w, &o.cx[i], &o.cy[i]);
            o.sources[i] = gte_fg_source_lookup(w, o.source[i]);
        }
        return o;
    }
};

void expect_same(const Outcome& a, const Outcome& b)
{
    for (u32 i = 0; i < PGXP_STAT_COUNT; i++)
        EXPECT_EQ(a.stats[i], b.stats[i]) << "counter " << i;
    for (int i = 0; i < 4; i++) {
        const auto &x = a.shadow[i], &y = b.shadow[i];
        EXPECT_EQ(x.current, y.current) << "shadow " << i;
        if (x.current && y.current) {
            EXPECT_EQ(x.value, y.value) << "shadow " << i;
            EXPECT_EQ(x.flags, y.flags) << "shadow " << i;
            EXPECT_EQ(x.x, y.x) << "shadow " << i;
            EXPECT_EQ(x.y, y.y) << "shadow " << i;
            EXPECT_EQ(x.z, y.z) << "shadow " << i;
        }
    }
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(a.data[i], b.data[i]) << "data " << i;
        EXPECT_EQ(a.ctrl[i], b.ctrl[i]) << "control " << i;
    }
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.precise[i], b.precise[i]);
        if (a.precise[i] && b.precise[i]) {
            EXPECT_EQ(a.px[i], b.px[i]);
            EXPECT_EQ(a.py[i], b.py[i]);
        }
        EXPECT_EQ(a.tracked[i], b.tracked[i]);
        if (a.tracked[i] && b.tracked[i]) {
            EXPECT_EQ(std::memcmp(&a.record[i], &b.record[i], sizeof a.record[i]), 0);
        }
        EXPECT_EQ(a.corrected[i], b.corrected[i]);
        if (a.corrected[i] && b.corrected[i]) {
            EXPECT_EQ(a.cx[i], b.cx[i]);
            EXPECT_EQ(a.cy[i], b.cy[i]);
        }
        ASSERT_EQ(a.sources[i], b.sources[i]);
        for (int k = 0; k < a.sources[i]; k++) {
            const FgSource &x = a.source[i][k], &y = b.source[i][k];
            EXPECT_EQ(x.hash, y.hash);
            EXPECT_EQ(x.site, y.site);
            EXPECT_EQ(x.x, y.x);
            EXPECT_EQ(x.y, y.y);
            EXPECT_EQ(x.z, y.z);
            EXPECT_EQ(x.h, y.h);
        }
    }
}

TEST_F(RtpPaths, KernelAndOneVertexAtATimeLeaveTheSameEverywhere)
{
    std::mt19937 rng(68);
    auto pick = [&](s32 lo, s32 hi) { return s32(std::uniform_int_distribution<s32>(lo, hi)(rng)); };
    int checked = 0, noted = 0, preserved = 0;
    for (int n = 0; n < 448; n++) {
        const int sw = n % 64;  // the switches: pgxp, correction, sources, tracking, sandbox, preserve
        const int pgxp = sw & 1, correction = sw >> 1 & 1, sources = sw >> 2 & 1, tracking = sw >> 3 & 1;
        const bool sandbox = sw >> 4 & 1;
        const int preserve = sw >> 5 & 1;
        pgxp_set_enabled(pgxp);
        pgxp_set_projection_tracking(tracking);
        pgxp_set_preserve_projection(preserve);
        pgxp_set_position_fallback(1);
        GteCpu g;
        // Small rotations and vertices keep most points on screen; some rows overflow the
        // depth, the division or the screen clamp.
        const s32 m = n % 3 == 0 ? 0x7FFF : 0x1000;
        for (u32 i = 0; i < 5; i++)
            g.c(i, u32(u16(pick(-m, m))) | u32(u16(pick(-m, m))) << 16);
        for (u32 i = 0; i < 3; i++)
            g.c(5 + i, u32(i == 2 ? pick(-0x1000, n % 5 > 1 ? 0x4000 : 0x9000) : pick(-0x800, 0x800)));
        if (n % 50 == 7)
            g.c(5 + u32(n / 50 % 3), n & 1 ? 0x7FFFFFFFu : 0x80000000u);  // past 2^30: one vertex at a time
        for (u32 i = 0; i < 6; i++)
            g.d(i, u32(u16(pick(-0x400, 0x400))) | u32(u16(pick(-0x400, 0x400))) << 16);
        for (u32 i = 16; i < 20; i++)
            g.d(i, u32(pick(0, 0xFFFF)));
        for (u32 i = 12; i < 15; i++)
            g.d(i, u32(pick(0, 0x7FFFFFFF)));
        g.c(24, u32(pick(-0x1000000, 0x1000000)) + (160u << 16));
        g.c(25, u32(pick(-0x1000000, 0x1000000)) + (120u << 16));
        g.c(26, u32(pick(0x80, 0x400)));
        g.c(27, u32(u16(pick(-0x8000, 0x7FFF))));
        g.c(28, u32(pick(-0x1000000, 0x1000000)));
        g.cpu.gpr[31] = 0x80012340u + 8u * u32(n % 5);
        const u32 cmd = (n & 1 ? GTE_RTPT : GTE_RTPS) | (n % 7 ? GTE_SF : 0) | (n % 5 == 1 ? GTE_LM : 0);
        const bool again = n / 64 % 2;
        SCOPED_TRACE(testing::Message() << "case " << n << " switches " << sw << " again " << again);
        const Outcome fast = run(g.cpu, cmd, false, correction, sources, sandbox, again);
        const Outcome slow = run(g.cpu, cmd, true, correction, sources, sandbox, again);
        expect_same(fast, slow);
        checked++;
        noted += fast.precise[2] + fast.corrected[2] + fast.sources[2] + fast.tracked[2];
        preserved += fast.stats[11] != 0 && !tracking; // PGXP's accepted preserved projections
    }
    EXPECT_EQ(checked, 448);
    EXPECT_GT(noted, 200) << "the cases must reach the services";
    EXPECT_GT(preserved, 10) << "preserved projections must be accepted without tracking too";
}

// Vertices on the axis land on the screen offset: the positions at and next to the edges of
// the range the cache notes (a clamped coordinate is not noted) give the same on both paths.
TEST_F(RtpPaths, ScreenEdgesNotedAlikeOnBothPaths)
{
    pgxp_set_enabled(1);
    pgxp_set_position_fallback(1);
    const s32 edges[] = {-0x400, -0x3FF, 0, 0x3FE, 0x3FF};
    int corrected = 0;
    for (s32 ex : edges)
        for (s32 ey : edges) {
            GteCpu g;
            for (u32 i = 0; i < 5; i++)
                g.c(i, i == 0 || i == 2 ? 0x1000u : i == 4 ? 0x1000u : 0);
            g.c(7, 0x400); // depth 0x400, straight ahead
            g.c(24, u32(ex) << 16);
            g.c(25, u32(ey) << 16);
            g.c(26, 0x100);
            for (u32 i = 0; i < 6; i++)
                g.d(i, 0);
            SCOPED_TRACE(testing::Message() << "x " << ex << " y " << ey);
            const Outcome fast = run(g.cpu, GTE_RTPT | GTE_SF, false, 1, 1, false, false);
            const Outcome slow = run(g.cpu, GTE_RTPT | GTE_SF, true, 1, 1, false, false);
            expect_same(fast, slow);
            corrected += fast.corrected[2];
        }
    EXPECT_EQ(corrected, 9) << "only the three inner positions in each axis are noted";
}

} // namespace
