// The GPU core's frame-generation sources on the render thread: every triangle of a GP0
// packet sends one source record (command 38) whose vertices take the GTE's candidate for
// their screen word (one taken, none zeros, two decided by a single-source neighbour's site,
// else by the nearer view depth of the first such neighbour, the first on a tie, zeros
// without one), and real RTPT results reach the record as camera-space positions; the GTE
// records sources exactly while frame generation is on.
#include <cstring>
#include <vector>

#include "host/host_shell.h"
#include "render/gl/gl_frame_gen.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "render/pipeline/fg_frames.h"
#include "render/pipeline/render_thread.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gte/gte_precision.h"
#include "tests/gte/gte_test_util.h"
#include "tests/render/gl/gl_present_fixture.h"

namespace {

// A command-38 record as the render thread replays it.
struct SourceRecord {
    u32 ids[3];
    s32 xy[6], pos[9], proj[3];
};
static_assert(sizeof(SourceRecord) == FG_SOURCE_BYTES, "the record's layout");

std::vector<SourceRecord> s_sources;
void keep_source(const RtRecord* rec, const void* payload)
{
    if (rec->id != FG_SOURCE_COMMAND || rec->payload_bytes != FG_SOURCE_BYTES)
        return;
    SourceRecord r;
    std::memcpy(&r, payload, sizeof r);
    s_sources.push_back(r);
}

constexpr u32 word(int x, int y) { return u32(y & 0x7FF) << 16 | u32(x & 0x7FF); }
constexpr int k_offset_x = 5, k_offset_y = 3;

class GlFgSourcesTest : public GlPresentTest {
protected:
    void SetUp() override
    {
        GlPresentTest::SetUp();
        s_frame_count = 100;
        gr_set_backend(1);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        ASSERT_TRUE(open(320, 240, 1));
        ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
        gl_renderer_set_frame_generation(1);
        gl_renderer_render_thread_frame_boundary(); // the switch borrowed the context
        s_sources.clear();
        g_gl_test_rt_record = keep_source;
        gpu_write_gp0(0xE3000000);
        gpu_write_gp0(0xE4000000 | 511 << 10 | 1023);
        gpu_write_gp0(0xE5000000 | u32(k_offset_y) << 11 | u32(k_offset_x));
    }
    void TearDown() override
    {
        g_gl_test_rt_record = nullptr;
        gl_renderer_set_frame_generation(0);
        gl_renderer_render_thread_stop();
        gte_fg_source_set(0);
        s_frame_count = 0;
        gr_set_backend(0);
        GlPresentTest::TearDown();
    }
    // A flat triangle of the three words through GP0; the source records it sent.
    static std::vector<SourceRecord> draw(const u32 w[3])
    {
        s_sources.clear();
        for (u32 v : {0x20FFFFFFu, w[0], w[1], w[2]})
            gpu_write_gp0(v);
        rt_drain();
        return s_sources;
    }
};

// Vertex k's screen word: (10, 10), (50, 10), (10, 50). A source noted there has camera space = V.
struct Cand {
    u32 site;
    s16 x, y, z;
};
constexpr u32 vertex_word(int k) { return word(10 + 40 * (k & 1), 10 + 40 * (k >> 1)); }

void note(int k, const Cand& c)
{
    Corvane::GTE::GTEState s{};
    for (int i = 0; i < 9; i += 4)
        s.rt[i] = 0x1000;
    s.h = 0x300;
    fgsrc_note(&s, vertex_word(k), c.site, Corvane::GTE::GTEVec{c.x, c.y, c.z});
}

TEST_F(GlFgSourcesTest, EachVertexTakesTheCandidateItsNeighboursPointTo)
{
    constexpr Cand A{0x100, 1, 2, 100}, B{0x200, 60, 2, 500}, C{0x300, 3, 4, 480}, D{0x400, 5, 6, 90},
                   E{0x500, 7, 8, 200}, F{0x600, 9, 9, 300};
    constexpr Cand B2{0x200, 9, 9, 120}; // B's site, nearer A in depth
    struct Case {
        const char* what;
        std::vector<Cand> v[3];
        int expect[3]; // candidate taken per vertex, -1 zeros
    } const cases[] = {
        {"one candidate each", {{A}, {C}, {D}}, {0, 0, 0}},
        {"no candidate: zeros", {{}, {C}, {D}}, {-1, 0, 0}},
        {"site of the first neighbour", {{A, B}, {B2}, {D}}, {1, 0, 0}},
        {"site of the second neighbour before depth", {{A, B}, {C}, {A}}, {0, 0, 0}},
        {"vertex 2 looks at 0 then 1", {{D}, {B2}, {A, B}}, {0, 0, 1}},
        {"nearer depth to the first neighbour", {{A, B}, {C}, {D}}, {1, 0, 0}},
        {"a depth tie takes the first", {{A, F}, {E}, {}}, {0, 0, -1}},
        {"no single-candidate neighbour", {{A, B}, {C, D}, {}}, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        gte_fg_source_set(0);
        gte_fg_source_set(1);
        FgSource expect[3][2] = {};
        for (int k = 0; k < 3; k++) {
            for (const Cand& s : c.v[k])
                note(k, s);
            ASSERT_EQ(gte_fg_source_lookup(vertex_word(k), expect[k]), int(c.v[k].size())) << c.what;
        }
        const u32 w[3] = {vertex_word(0), vertex_word(1), vertex_word(2)};
        const std::vector<SourceRecord> got = draw(w);
        ASSERT_EQ(got.size(), 1u) << c.what;
        const SourceRecord& r = got[0];
        for (int k = 0; k < 3; k++) {
            const FgSource none{};
            const FgSource& e = c.expect[k] < 0 ? none : expect[k][c.expect[k]];
            EXPECT_EQ(r.ids[k], e.hash) << c.what << ", vertex " << k;
            EXPECT_EQ(r.pos[3 * k + 2], e.z) << c.what << ", vertex " << k;
            EXPECT_EQ(r.proj[k], e.h) << c.what << ", vertex " << k;
            EXPECT_EQ(r.xy[2 * k], 10 + 40 * (k & 1) + k_offset_x) << "drawing coordinates";
            EXPECT_EQ(r.xy[2 * k + 1], 10 + 40 * (k >> 1) + k_offset_y);
        }
    }
}

TEST_F(GlFgSourcesTest, RtptResultsReachTheRecordAndRecordingFollowsTheSwitch)
{
    // Identity rotation, the triangle 1000 units ahead, H 0x200, centre (160, 120).
    GteCpu g;
    g.identity();
    g.c(7, 1000);
    g.c(24, 160 << 16);
    g.c(25, 120 << 16);
    g.c(26, 0x200);
    const s16 v[3][3] = {{-80, 40, 0}, {20, 10, 50}, {120, -20, 100}};
    for (u32 i = 0; i < 3; i++) {
        g.d(2 * i, u32(u16(v[i][0])) | u32(u16(v[i][1])) << 16);
        g.d(2 * i + 1, u32(u16(v[i][2])));
    }
    g.cpu.gpr[31] = 0x80012348u;

    // The first triangle switches the GTE's recording on; the next projection is recorded.
    const u32 none[3] = {word(0, 0), word(1, 0), word(0, 1)};
    EXPECT_FALSE(gte_fg_source_enabled());
    draw(none);
    ASSERT_TRUE(gte_fg_source_enabled());
    g.run(GTE_RTPT | GTE_SF);
    const u32 sxy[3] = {g.d(12), g.d(13), g.d(14)};
    const std::vector<SourceRecord> got = draw(sxy);
    ASSERT_EQ(got.size(), 1u);
    const SourceRecord& r = got[0];
    for (int k = 0; k < 3; k++) {
        EXPECT_NE(r.ids[k], 0u) << k;
        EXPECT_EQ(r.pos[3 * k], v[k][0]) << k;
        EXPECT_EQ(r.pos[3 * k + 1], v[k][1]) << k;
        EXPECT_EQ(r.pos[3 * k + 2], v[k][2] + 1000) << k;
        EXPECT_EQ(r.proj[k], 0x200) << k;
        EXPECT_EQ(r.xy[2 * k], s16(sxy[k]) + k_offset_x) << k;
        EXPECT_EQ(r.xy[2 * k + 1], s16(sxy[k] >> 16) + k_offset_y) << k;
        const int sx = 160 + (0x200 * v[k][0]) / (v[k][2] + 1000);
        EXPECT_NEAR(s16(sxy[k]), sx, 1) << "the projection itself";
    }
    EXPECT_NE(r.ids[0], r.ids[1]);
    EXPECT_NE(r.ids[1], r.ids[2]);

    // Frame generation off: the next triangle sends nothing and the recording stops.
    gl_renderer_set_frame_generation(0);
    gl_renderer_render_thread_frame_boundary();
    EXPECT_TRUE(draw(sxy).empty());
    EXPECT_FALSE(gte_fg_source_enabled());
}

} // namespace
