// The precision timeline and its two screen tables. Geometry correction: the pgxp_mesh guest
// program's projections land in the cache at the GTE model's 16.16 positions and PGXP's
// position fallback finds them; ambiguity, the generation bump of every switch, speculation,
// nested and lossy checkpoints, lookups counted up to the screen edges. Frame-generation
// sources: the FNV-1a hash, the four-frame age, two sources and a third that makes the slot
// ambiguous.
#include <cstdint>
#include <cstdlib>

#include "host/host_shell.h"
#include "runtime/gte/gte_precision.h"
#include "tests/gte/gte_test_util.h"
#include "tests/gte/pgxp_fixture.h"
#include "tests/gte/precision_cases.h"
#include "tests/support/guest_runner.h"

namespace {

constexpr u32 sxy(int x, int y) { return u32(u16(s16(y))) << 16 | u16(s16(x)); }

// RTPS of V0 = (x, y, 0) at depth and H 0x200 with a fractional screen offset: the screen
// position is (x, y) plus ofx / 65536 in X.
void project(s16 x, s16 y, s32 ofx)
{
    GteCpu g;
    g.identity();
    g.d(0, u32(u16(x)) | u32(u16(y)) << 16);
    g.c(7, 0x200);
    g.c(26, 0x200);
    g.c(24, u32(ofx));
    g.run(GTE_RTPS | GTE_SF);
}

class GeometryCorrection : public PgxpMachineTest {
protected:
    void SetUp() override
    {
        PgxpMachineTest::SetUp();
        gte_geometry_correction_set(1);
        ASSERT_TRUE(gte_geometry_correction_enabled());
    }
    void TearDown() override
    {
        while (gte_precision_speculative_depth() > 0)
            gte_precision_speculative_end();
        gte_precision_test_limit_checkpoint_log(0);
        gte_geometry_correction_set(0);
        PgxpMachineTest::TearDown();
    }
    static s32 x_of(u32 word)
    {
        s32 x = 0;
        return gte_geometry_correction_lookup(word, &x, nullptr) ? x : -1;
    }
};

TEST_F(GeometryCorrection, LookupsCountHitsUnrecordedAndAmbiguous)
{
    project(10, 20, 0x4000);
    s32 x, y;
    ASSERT_EQ(gte_geometry_correction_lookup(sxy(10, 20), &x, &y), 1);
    EXPECT_EQ(x, (10 << 16) + 0x4000);
    EXPECT_EQ(y, 20 << 16);
    EXPECT_EQ(gte_geometry_correction_lookup(sxy(11, 20), &x, &y), 0) << "nothing projected there";
    project(10, 20, 0x4000);
    EXPECT_EQ(x_of(sxy(10, 20)), (10 << 16) + 0x4000) << "the same position again stays exact";
    project(10, 20, 0x8000);
    EXPECT_EQ(x_of(sxy(10, 20)), -1) << "a second precise position on one integer position";
    EXPECT_EQ(gte_geometry_correction_lookup_probe(sxy(10, 20), &x, &y), 0);
    EXPECT_EQ(gte_geometry_correction_lookup(sxy(0x400, 0), &x, &y), 0) << "off screen: not counted";
    u32 lookups, hits, unrecorded, ambiguous;
    gte_geometry_correction_stats(&lookups, &hits, &unrecorded, &ambiguous);
    EXPECT_EQ(lookups, 4u);
    EXPECT_EQ(hits, 2u);
    EXPECT_EQ(unrecorded, 1u);
    EXPECT_EQ(ambiguous, 1u);

    // Switching bumps the generation: everything misses as unrecorded until RTPS writes again.
    const u32 generation = gte_geometry_generation();
    gte_geometry_correction_set(1);
    EXPECT_EQ(gte_geometry_generation(), generation + 1);
    EXPECT_EQ(x_of(sxy(10, 20)), -1);
    gte_geometry_correction_stats(&lookups, nullptr, &unrecorded, nullptr);
    EXPECT_EQ(lookups, 1u);
    EXPECT_EQ(unrecorded, 1u);
    project(10, 20, 0x8000);
    EXPECT_EQ(x_of(sxy(10, 20)), (10 << 16) + 0x8000);
}

// The cache spans the whole 11-bit screen: a word on its edge is a counted (unrecorded) miss,
// one past it is not looked up at all.
TEST_F(GeometryCorrection, LookupsCountUpToTheScreenEdges)
{
    const struct {
        int x, y;
        u32 counted;
    } cases[] = {{0x3FF, 0, 1}, {-0x400, 0, 1}, {0, 0x3FF, 1}, {0, -0x400, 1},
                 {0x400, 0, 0}, {-0x401, 0, 0}, {0, 0x400, 0}, {0, -0x401, 0}};
    for (const auto& c : cases) {
        gte_geometry_correction_set(1); // counters cleared
        EXPECT_EQ(x_of(sxy(c.x, c.y)), -1);
        u32 lookups, unrecorded;
        gte_geometry_correction_stats(&lookups, nullptr, &unrecorded, nullptr);
        EXPECT_EQ(lookups, c.counted) << c.x << "," << c.y;
        EXPECT_EQ(unrecorded, c.counted) << c.x << "," << c.y;
    }
}

// The cache serves PGXP's position fallback, so without it nothing is noted.
TEST_F(GeometryCorrection, NotedOnlyWithThePositionFallback)
{
    const int fallback = pgxp_position_fallback();
    pgxp_set_position_fallback(0);
    project(4, 4, 0x1000);
    EXPECT_EQ(x_of(sxy(4, 4)), -1);
    pgxp_set_position_fallback(1);
    project(4, 4, 0x1000);
    EXPECT_EQ(x_of(sxy(4, 4)), (4 << 16) + 0x1000);
    pgxp_set_position_fallback(fallback);
}

TEST_F(GeometryCorrection, SpeculationAnswersNothingAndWritesNothing)
{
    project(5, 6, 0x1000);
    pgxp_seed_word(0x80020000u, sxy(5, 6), 5 << 16, 6 << 16, 40);
    ASSERT_EQ(gte_precision_load_word(0x80020000u, sxy(5, 6), nullptr, nullptr, nullptr), 1);
    const u32 generation = gte_geometry_generation();
    gte_precision_speculative_begin();
    s32 x16;
    PgxpStoredXY xy;
    u16 depth;
    EXPECT_EQ(x_of(sxy(5, 6)), -1);
    EXPECT_EQ(gte_precision_load_word(0x80020000u, sxy(5, 6), &x16, &xy, &depth), 0);
    project(7, 6, 0x1000);
    gte_precision_timeline_invalidate(); // held until the speculation ends
    EXPECT_EQ(gte_geometry_generation(), generation);
    gte_precision_speculative_end();
    EXPECT_EQ(gte_geometry_generation(), generation + 1);
    project(5, 6, 0x1000);
    EXPECT_EQ(x_of(sxy(5, 6)), (5 << 16) + 0x1000);
    EXPECT_EQ(x_of(sxy(7, 6)), -1) << "nothing was written while speculating";
}

TEST_F(GeometryCorrection, CheckpointsRestoreAtTheOutermostRollback)
{
    project(1, 1, 0x1000);
    const u32 generation = gte_geometry_generation();
    EXPECT_EQ(gte_precision_checkpoint_begin(), 0);
    project(1, 1, 0x2000); // ambiguous now
    project(2, 2, 0x3000);
    EXPECT_NE(gte_precision_checkpoint_begin(), 0) << "nested";
    project(3, 3, 0x3000);
    gte_precision_checkpoint_rollback();
    EXPECT_EQ(x_of(sxy(3, 3)), (3 << 16) + 0x3000) << "an inner rollback restores nothing";
    gte_precision_checkpoint_rollback();
    EXPECT_EQ(gte_geometry_generation(), generation);
    EXPECT_EQ(x_of(sxy(1, 1)), (1 << 16) + 0x1000);
    EXPECT_EQ(x_of(sxy(2, 2)), -1);
    EXPECT_EQ(x_of(sxy(3, 3)), -1);

    // A log that cannot grow: the rollback bumps the generation instead.
    gte_precision_checkpoint_begin();
    gte_precision_test_limit_checkpoint_log(1);
    project(4, 4, 0x1000);
    project(5, 5, 0x1000);
    gte_precision_checkpoint_rollback();
    EXPECT_EQ(gte_geometry_generation(), generation + 1);
    EXPECT_EQ(x_of(sxy(1, 1)), -1);
}

TEST_F(GeometryCorrection, ALossyInnerCheckpointStillBumpsAtTheOutermostRollback)
{
    project(1, 1, 0x1000);
    const u32 generation = gte_geometry_generation();
    gte_precision_checkpoint_begin();
    gte_precision_checkpoint_begin();
    gte_precision_test_limit_checkpoint_log(1);
    project(2, 2, 0x1000);
    project(1, 1, 0x2000); // not logged: the entry cannot be restored
    gte_precision_checkpoint_rollback();
    EXPECT_EQ(gte_geometry_generation(), generation) << "the inner rollback only closes";
    gte_precision_checkpoint_rollback();
    EXPECT_EQ(gte_geometry_generation(), generation + 1);
    EXPECT_EQ(x_of(sxy(1, 1)), -1) << "the unlogged change never reads as current";
}

TEST_F(GeometryCorrection, GenerationWrapClearsTheCache)
{
    gte_precision_test_set_generation(1);
    project(9, 9, 0x1000);
    gte_precision_test_set_generation(0xFFFFFFFFu);
    project(8, 8, 0x1000);
    gte_precision_timeline_invalidate();
    EXPECT_EQ(gte_geometry_generation(), 1u);
    EXPECT_EQ(x_of(sxy(9, 9)), -1) << "an entry of generation 1 from before the wrap is gone";
}

class GeometryCorrectionGuest : public DispatchTest {
protected:
    void SetUp() override
    {
        setenv("PSX_FORCE_INTERP", "1", 1);
        DispatchTest::SetUp();
        gte_geometry_correction_set(1);
        pgxp_invalidate_all();
    }
    void TearDown() override
    {
        gte_geometry_correction_set(0);
        pgxp_set_enabled(0);
        DispatchTest::TearDown();
        unsetenv("PSX_FORCE_INTERP");
    }
};

TEST_F(GeometryCorrectionGuest, MeshProjectionsAtTheModelsPositions)
{
    const auto cases = precision_cases("geom");
    ASSERT_EQ(cases.size(), 4u);
    ASSERT_TRUE(run_guest("pgxp_mesh", nullptr).exited);
    for (const PrecisionCase& c : cases) {
        SCOPED_TRACE(c[0]);
        const u32 word = case_hex(c[0]);
        s32 x, y;
        ASSERT_EQ(gte_geometry_correction_lookup(word, &x, &y), 1);
        EXPECT_EQ(u32(x), case_hex(c[1]));
        EXPECT_EQ(u32(y), case_hex(c[2]));
        // A word PGXP holds no shadow for falls back to the cache.
        u16 depth;
        const int nx = s16(word), ny = s16(word >> 16);
        pgxp_set_tolerance(1.0f);
        EXPECT_EQ(pgxp_get_precise_vertex(0xFFFFFFFFu, word, nx, ny, &x, &y, &depth), 1);
        EXPECT_EQ(u32(x), case_hex(c[1]));
        pgxp_set_tolerance(0.5f);
    }
}

class FrameSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_frame_count = 100;
        gte_fg_source_set(1);
        ASSERT_TRUE(gte_fg_source_enabled());
    }
    void TearDown() override
    {
        gte_fg_source_set(0);
        s_frame_count = 0;
    }
    // One projected vertex at screen (10, 10): camera space = V + TR, H 0x300.
    static void note(u32 site, s16 vx, s16 vy, s16 vz)
    {
        Corvane::GTE::GTEState s{};
        for (int i = 0; i < 9; i += 4)
            s.rt[i] = 0x1000;
        s.tr[2] = 0x400;
        s.h = 0x300;
        fgsrc_note(&s, sxy(10, 10), site, Corvane::GTE::GTEVec{vx, vy, vz});
    }
};

TEST_F(FrameSources, HashIsFnv1aOfSiteAndVertex)
{
    for (const PrecisionCase& c : precision_cases("fnv")) {
        gte_fg_source_set(0);
        gte_fg_source_set(1);
        note(case_hex(c[0]), s16(case_hex(c[1])), s16(case_hex(c[2])), s16(case_hex(c[3])));
        FgSource out[2];
        ASSERT_EQ(gte_fg_source_lookup(sxy(10, 10), out), 1);
        EXPECT_EQ(out[0].hash, case_hex(c[4])) << c[0];
        EXPECT_EQ(out[0].site, case_hex(c[0]));
        EXPECT_EQ(out[0].z, s16(case_hex(c[3])) + 0x400);
        EXPECT_EQ(out[0].h, 0x300);
    }
}

TEST_F(FrameSources, AgeTwoSourcesAndAmbiguity)
{
    note(0x100, 1, 2, 3);
    FgSource out[2];
    s_frame_count += 4;
    EXPECT_EQ(gte_fg_source_lookup(sxy(10, 10), out), 1) << "four frames ago";
    s_frame_count += 1;
    EXPECT_EQ(gte_fg_source_lookup(sxy(10, 10), out), 0) << "five frames ago";

    note(0x100, 1, 2, 3);
    note(0x100, 2, 3, 4); // within 2 in each axis: the same source
    note(0x200, 50, 2, 3);
    ASSERT_EQ(gte_fg_source_lookup(sxy(10, 10), out), 2);
    EXPECT_TRUE(out[0].x == 1 || out[0].x == 2) << "one record for the first source";
    EXPECT_EQ(out[1].x, 50);
    EXPECT_EQ(out[1].site, 0x200u);
    note(0x300, -80, 2, 3);
    EXPECT_EQ(gte_fg_source_lookup(sxy(10, 10), out), 0) << "a third source: ambiguous";
    note(0x100, 1, 2, 3);
    EXPECT_EQ(gte_fg_source_lookup(sxy(10, 10), out), 0) << "ambiguous for the rest of the frame";
    s_frame_count += 1;
    note(0x300, -80, 2, 3);
    ASSERT_EQ(gte_fg_source_lookup(sxy(10, 10), out), 1) << "the next frame starts the slot afresh";
    EXPECT_EQ(out[0].site, 0x300u);
    EXPECT_EQ(gte_fg_source_lookup(sxy(0x400, 0), out), 0);
    gte_fg_source_set(0);
    EXPECT_FALSE(gte_fg_source_enabled());
    EXPECT_EQ(gte_fg_source_lookup(sxy(10, 10), out), 0);
}

// A run notes its first n vertices in order, each its own record, and nothing beyond them;
// a count outside 1..3 notes nothing. Vertices 0 and 2 share a screen position far apart in
// camera space: two sources there.
TEST_F(FrameSources, ARunNotesItsVerticesInOrderAndNoMore)
{
    const u32 at[3] = {sxy(10, 10), sxy(20, 20), sxy(10, 10)};
    const Corvane::GTE::GTEVec v[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const s32 pos[3][3] = {{100, 0, 50}, {200, 0, 60}, {300, 0, 70}};
    for (int n = 0; n <= 4; n++) {
        SCOPED_TRACE(n);
        gte_fg_source_set(0);
        gte_fg_source_set(1);
        fgsrc_note_run(at, 0x100, v, pos, 0x300, n);
        const int noted = n <= 3 ? n : 0;
        FgSource out[2];
        const int first = gte_fg_source_lookup(at[0], out);
        ASSERT_EQ(first, noted == 0 ? 0 : noted == 3 ? 2 : 1);
        if (first) {
            EXPECT_EQ(out[0].x, 100);
            EXPECT_EQ(out[0].z, 50);
            EXPECT_EQ(out[0].h, 0x300);
        }
        if (first == 2) {
            EXPECT_EQ(out[1].x, 300);
            EXPECT_EQ(out[1].z, 70);
            EXPECT_NE(out[1].hash, out[0].hash);
        }
        ASSERT_EQ(gte_fg_source_lookup(at[1], out), noted >= 2 ? 1 : 0);
        if (noted >= 2) {
            EXPECT_EQ(out[0].x, 200);
        }
    }
}

// Two notes at one screen position are one source when their camera-space positions are
// within 2 of each other in every axis, however far apart the positions lie in 32 bits.
TEST_F(FrameSources, ASourceIsOneWhenWithinTwoInEveryAxis)
{
    struct Case {
        s32 a[3], b[3];
        int sources;
    };
    const Case k_cases[] = {
        {{0, 0, 0}, {2, 0, 0}, 1},
        {{0, 0, 0}, {-2, -2, -2}, 1},
        {{5, 5, 5}, {7, 3, 7}, 1},
        {{0, 0, 0}, {3, 0, 0}, 2},
        {{0, 0, 0}, {0, -3, 0}, 2},
        {{0, 0, 0}, {0, 0, 3}, 2},
        {{0, 0, 0}, {-3, 2, 2}, 2},
        {{INT32_MAX, 0, 0}, {INT32_MIN, 0, 0}, 2}, // 2^32 - 1 apart, not 1
        {{0, INT32_MIN, 0}, {0, INT32_MAX, 0}, 2},
        {{0, 0, INT32_MAX - 1}, {0, 0, INT32_MIN}, 2},
        {{INT32_MAX, INT32_MIN, 0}, {INT32_MAX - 2, INT32_MIN + 2, 1}, 1},
    };
    // One vertex V = 0 of the identity rotation: its camera-space position is the translation.
    auto note_at = [](u32 site, const s32 cam[3]) {
        Corvane::GTE::GTEState s{};
        for (int i = 0; i < 9; i += 4)
            s.rt[i] = 0x1000;
        for (int k = 0; k < 3; k++)
            s.tr[k] = cam[k];
        s.h = 0x300;
        fgsrc_note(&s, sxy(10, 10), site, Corvane::GTE::GTEVec{0, 0, 0});
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(testing::Message() << c.a[0] << " " << c.a[1] << " " << c.a[2] << " against " << c.b[0] << " "
                                        << c.b[1] << " " << c.b[2]);
        gte_fg_source_set(0);
        gte_fg_source_set(1);
        note_at(0x100, c.a); // one site and vertex: one hash, so the first stays the primary
        note_at(0x100, c.b);
        FgSource out[2];
        ASSERT_EQ(gte_fg_source_lookup(sxy(10, 10), out), c.sources);
        EXPECT_EQ(out[0].x, c.a[0]);
        EXPECT_EQ(out[0].z, c.a[2]);
        if (c.sources == 2) {
            EXPECT_EQ(out[1].x, c.b[0]);
            EXPECT_EQ(out[1].y, c.b[1]);
        }
    }
}

} // namespace
