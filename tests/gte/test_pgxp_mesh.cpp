// Precise projection end to end: the guest program pgxp_mesh projects a mesh with RTPT and
// RTPS, stores the SXY words with SWC2 and moves them through registers and memory; the
// precise vertices of the ten words it leaves must be those of tests/gte/pgxp_mesh.expected
// (the exact projection in double precision, checked there against rational arithmetic and
// the GTE model). Interpreted and translated alike, every word carries its shadow: the words
// SWC2 stored and the words the CPU code moved through registers and memory.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/gte/pgxp.h"
#include "tests/support/guest_runner.h"

GUEST_TRANSLATION(pgxp_mesh)

namespace {

constexpr u32 OUT = 0x80080000u;
constexpr int k_swc2_words = 4;

struct Vertex {
    u32 word;
    u32 x, y;
    u32 depth;
};

std::vector<Vertex> expected_vertices()
{
    std::ifstream in(CORVANE_SOURCE_DIR "/tests/gte/pgxp_mesh.expected");
    std::vector<Vertex> v;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        int index;
        Vertex e{};
        f >> std::dec >> index >> std::hex >> e.word >> e.x >> e.y >> std::dec >> e.depth;
        v.push_back(e);
    }
    return v;
}

inline int sext11(u32 v) { return int(s32(v << 21) >> 21); }

class PgxpMesh : public DispatchTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // Interpreted: without a translation every address must go to the interpreter.
        if (GetParam())
            unsetenv("PSX_FORCE_INTERP");
        else
            setenv("PSX_FORCE_INTERP", "1", 1);
        DispatchTest::SetUp(); // reads the switches afresh
        pgxp_set_enabled(1);
        pgxp_set_cpu_mode(1);
        pgxp_set_preserve_projection(1);
        pgxp_set_tolerance(1.0f);
        pgxp_invalidate_all();
    }
    void TearDown() override
    {
        pgxp_set_cpu_mode(0);
        pgxp_set_preserve_projection(0);
        pgxp_set_tolerance(0.5f);
        pgxp_set_enabled(0);
        DispatchTest::TearDown();
        unsetenv("PSX_FORCE_INTERP");
    }
};

TEST_P(PgxpMesh, PreciseVerticesOfTheWordsItLeaves)
{
    const bool translated = GetParam();
    const u64 interpreted0 = g_dirty_ram_insns_run;
    const std::vector<Vertex> want = expected_vertices();
    ASSERT_EQ(want.size(), 10u);
    const GuestRun& r = run_guest("pgxp_mesh", translated ? &guest_pgxp_mesh::k_psx_game_tables : nullptr);
    ASSERT_TRUE(r.exited);
    const u64 interpreted = g_dirty_ram_insns_run - interpreted0;
    if (translated)
        EXPECT_LT(interpreted, 10u) << "the program ran translated";
    else
        EXPECT_GT(interpreted, 100u);
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(testing::Message() << "word " << i);
        const u32 addr = OUT + 4 * u32(i);
        const u32 word = psx_read_word(addr);
        ASSERT_EQ(word, want[i].word);
        const int nx = sext11(word), ny = sext11(word >> 16);
        s32 x, y;
        u16 depth;
        const int kind = pgxp_get_precise_vertex(addr, word, nx, ny, &x, &y, &depth);
        EXPECT_EQ(kind, 2) << (i < size_t(k_swc2_words) ? "stored by SWC2" : "moved by CPU code");
        EXPECT_EQ(u32(x), want[i].x);
        EXPECT_EQ(u32(y), want[i].y);
        EXPECT_EQ(depth, want[i].depth);
        EXPECT_EQ(x >> 16, nx) << "the native coordinate is the integer part";
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, PgxpMesh, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Translated" : "Interpreted"; });

} // namespace
