// The GPU's precise-triangle preparation with PGXP: a triangle packet read from RAM words
// that carry precise shadows hands the renderer the shadows' 16.16 positions (drawing
// offset added), notes the triangle and records it in PGXP's triangle ring; a word that
// changed since its shadow was written is drawn at its native position. The GTE's
// geometry-correction switch is wrapped at link time, so it reads as on while the cache stays
// empty and every precise vertex comes from a shadow.
#include "runtime/gpu/gpu_state.h"
#include "tests/gpu/recording_backend.h"
#include "tests/gte/pgxp_fixture.h"

namespace {
int s_geometry_on;
}

extern "C" {
int __real__Z31gte_geometry_correction_enabledv(void);
int __wrap__Z31gte_geometry_correction_enabledv(void)
{
    return s_geometry_on ? 1 : __real__Z31gte_geometry_correction_enabledv();
}
}

namespace {

constexpr u32 A = 0x80030000u; // the packet in RAM
constexpr u32 V(int x, int y) { return (u32)(y & 0x7FF) << 16 | (u32)(x & 0x7FF); }
constexpr s32 fx(double pixels) { return s32(pixels * 65536.0); }

class GpuPrecise : public GpuTest {
protected:
    void SetUp() override
    {
        GpuTest::SetUp();
        s_geometry_on = 1;
        pgxp_set_enabled(1);
        pgxp_invalidate_all();
        open_draw_area();
        gp0({0xE5000000 | 5}); // drawing offset x 5
    }
    void TearDown() override
    {
        s_geometry_on = 0;
        pgxp_set_enabled(0);
        GpuTest::TearDown();
    }
    // Sends the flat triangle at A from RAM and returns its precise hand-off.
    static std::string draw_from_ram()
    {
        g_rec_log.clear();
        gpu_set_gp0_source(A);
        for (u32 i = 0; i < 4; i++)
            gpu_write_gp0(psx_read_word(A + 4 * i));
        const std::vector<std::string> p = rec_calls("precise");
        return p.empty() ? "" : p.back();
    }
};

TEST_F(GpuPrecise, TriangleFromShadowedWordsGetsPreciseVertices)
{
    psx_write_word(A, 0x200000FFu);
    pgxp_seed_word(A + 4, V(10, 20), fx(10.25), fx(20.5), 300);
    pgxp_seed_word(A + 8, V(30, 20), fx(30.5), fx(20.25), 301);
    pgxp_seed_word(A + 12, V(10, 40), fx(10.0), fx(40.25), 302);
    u64 before[PGXP_STAT_COUNT], after[PGXP_STAT_COUNT];
    pgxp_get_stats(before);
    EXPECT_EQ(draw_from_ram(), "precise 1 999424 1343488 2326528 1327104 983040 2637824");
    pgxp_get_stats(after);
    EXPECT_EQ(after[13] - before[13], 1u) << "a triangle with three precise vertices";
    const PgxpTriangleRecord* ring;
    u32 size;
    u64 seq;
    pgxp_tri_ring(&ring, &size, &seq);
    ASSERT_EQ(size, 65536u);
    const PgxpTriangleRecord& r = ring[(seq - 1) % size];
    EXPECT_EQ(r.source, A);
    EXPECT_EQ(r.command, 0x20);
    EXPECT_EQ(r.v[1].found, 1);
    EXPECT_EQ(r.v[1].word_index, 2);
    EXPECT_EQ(r.v[1].x16, fx(35.5));
    EXPECT_EQ(r.v[2].depth, 302);

    // The second vertex's word changed behind the shadow: drawn at its native position.
    psx_write_word(A + 8, V(31, 20));
    pgxp_get_stats(before);
    EXPECT_EQ(draw_from_ram(), "precise 1 999424 1343488 2359296 1310720 983040 2637824");
    pgxp_get_stats(after);
    EXPECT_EQ(after[14] - before[14], 1u) << "a triangle with one or two precise vertices";
}

} // namespace
