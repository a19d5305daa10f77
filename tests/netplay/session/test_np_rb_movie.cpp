// The rollback driver's movie windows on a real movie: the translated guest program rb_movie
// (tests/guest/rb_movie.c) streams XA audio from the XA test disc, shows a 24-bit display and
// feeds the MDEC a macroblock a round, then goes back to play. Each round ends a tick, where
// the frame's start asks the lockstep rule; the driver is bound to a session never started,
// its tick set by hand. The media's end M is what the driver saw of the devices; with the
// digests of every later tick confirmed equal the lockstep releases at M + 180, without any
// it moves a tick at a time, releases at M + 300 with the desync hold and holds rewinds back
// to M + 900. Without media key frames every tick of the movie window is unsafe for an
// episode, with them none is.
#include "tests/netplay/session/np_rb_fixture.h"

#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_rb_fmv.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/mdec/mdec.h"
#include "tests/netplay/session/np_match_env.h"
#include "tests/support/guest_runner.h"

#include <map>

GUEST_TRANSLATION(rb_movie)

namespace {

constexpr u32 k_idle = 40, k_movie = 120, k_rounds = 1260; // as rb_movie.c plays them

struct MovieCase {
    const char* name;
    const char* media_kf;
    bool confirm; // every tick after the media's end digested alike on both sides
};

// The case's name for the test's own (stable) name.
void PrintTo(const MovieCase& c, std::ostream* os) { *os << c.name; }

class RbMovie : public DispatchTest, public RbBoundFields, public ::testing::WithParamInterface<MovieCase> {
protected:
    static inline RbMovie* s_test;
    ScopedEnv env{EnvCase{{"PSX_NET_FMV_MEDIA_KF", GetParam().media_kf}}};
    // What each tick saw: the media signals, the lockstep end, whether the tick itself and an
    // idle tick before the movie were unsafe for an episode while it ended.
    struct Seen {
        bool depth24, mdec, xa, unsafe_self, unsafe_before;
        u32 lockstep_until;
    };
    std::map<u32, Seen> seen;

    void SetUp() override
    {
        DispatchTest::SetUp();
        s_test = this;
        set_rows({{0x5C4, 0, &bios_row}});
        cdrom_init(CDROM_DISC_DIR "/xa.cue");
        ASSERT_TRUE(cdrom_has_disc());
        session = rb_idle_session();
        ASSERT_NE(session, nullptr);
        sknt_ih_reset(&history, 2);
        sknt_hc_reset(&hc);
        bind_fields(&cpu);
        start();
        ASSERT_NE(g_rb, nullptr);
    }
    void TearDown() override
    {
        psx_netplay_rb_shutdown();
        psx_netplay_rb_bind(nullptr);
        sknt_session_destroy(session);
        cdrom_init("/nonexistent/no disc");
        s_test = nullptr;
        DispatchTest::TearDown();
    }

    static void bios_row(CPUState* c)
    {
        if (c->gpr[9] != 0x40) {
            bios_a0(c);
            return;
        }
        c->pc = c->gpr[31];
        s_test->end_tick(c->gpr[4]);
    }

    void end_tick(u32 t)
    {
        sknt_session_set_sim_tick(session, t);
        const u32 end = g_fmv_media_end_sim;
        if (GetParam().confirm && end && t > end) {
            sknt_hc_note_local(&hc, t, 0xD1600000u + t);
            sknt_hc_note_peer(&hc, t, 0xD1600000u + t);
        }
        psx_netplay_rb_lockstep_no_invent();
        seen[t] = {gpu_display_is_depth24() != 0,
                   mdec_recently_active(8) != 0,
                   cdrom_xa_stream_active() != 0,
                   psx_netplay_rb_episode_fmv_unsafe(t) != 0,
                   psx_netplay_rb_episode_fmv_unsafe(k_idle / 2) != 0,
                   g_fmv_lockstep_until};
    }

    static size_t count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }
};

TEST_P(RbMovie, TheWindowsFollowTheMediaTheProgramPlays)
{
    const MovieCase& c = GetParam();
    const bool kf = c.media_kf[0] != '0';
    psx_game_tables_install(&guest_rb_movie::k_psx_game_tables);
    guest_a_vector_install();
    cpu.pc = load_exe(std::string(CORVANE_GUEST_DIR) + "/rb_movie.exe");
    testing::internal::CaptureStderr();
    psx_scheduler_run(&cpu);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(run.exited) << err.substr(0, 4000);
    ASSERT_EQ(run.exit_code, 0) << err.substr(0, 4000);
    ASSERT_EQ(seen.size(), size_t(k_rounds));

    // The media: the 24-bit display exactly through the movie rounds, the MDEC and the XA
    // stream seen inside them; its end M when all three were gone.
    int xa = 0, mdec = 0;
    for (const auto& [t, s] : seen) {
        EXPECT_EQ(s.depth24, t >= k_idle && t < k_idle + k_movie) << t;
        xa += s.xa && t >= k_idle && t < k_idle + k_movie;
        mdec += s.mdec && t >= k_idle && t < k_idle + k_movie;
    }
    EXPECT_GE(xa, 20) << "the XA audio streamed";
    EXPECT_GE(mdec, int(k_movie) - 2) << "the MDEC decoded every round";
    const u32 m = g_fmv_media_end_sim;
    EXPECT_EQ(g_fmv_media_lo, k_idle);
    ASSERT_GT(m, k_idle + k_movie - 1);
    ASSERT_LE(m, k_idle + k_movie + 12);
    for (u32 t = k_idle + k_movie; t < m; t++)
        EXPECT_TRUE(seen[t].mdec || seen[t].xa) << "media still on at " << t;
    EXPECT_FALSE(seen[m].depth24 || seen[m].mdec || seen[m].xa);

    const std::string at = "sim=" + std::to_string(m + (c.confirm ? 180 : 300)) + " ";
    if (c.confirm) {
        EXPECT_EQ(count(err, "corvane: rb FMV lockstep RELEASE "), 1u) << err;
        EXPECT_NE(err.find("corvane: rb FMV lockstep RELEASE " + at + "streak=180 "), std::string::npos) << err;
        EXPECT_NE(err.find("; cores matched;"), std::string::npos) << err;
        EXPECT_EQ(err.find("EXTEND"), std::string::npos) << err;
        EXPECT_EQ(err.find("DESYNC"), std::string::npos) << err;
        EXPECT_EQ(seen[m + 179].lockstep_until, m + 180);
        EXPECT_EQ(seen[m + 180].lockstep_until, m + 180 + 64) << "the unlock grace";
    } else {
        // A tick at a time from M + 180, the release at the maximum, the hold to M + 900.
        EXPECT_EQ(count(err, "corvane: rb FMV lockstep EXTEND until="), 120u) << err;
        for (u32 t = m + 180; t < m + 300; t++)
            ASSERT_EQ(seen[t].lockstep_until, t + 1) << t;
        EXPECT_NE(err.find("corvane: rb DESYNC — FMV lockstep MAX unmatched " + at), std::string::npos) << err;
        EXPECT_NE(err.find("corvane: rb FMV lockstep RELEASE " + at), std::string::npos) << err;
        EXPECT_NE(err.find("corvane: rb rewind cooldown until sim=" + std::to_string(m + 900) + " "),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("corvane: rb FMV DESYNC invent-hold cleared (invent-hold expired (no rematch))\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(seen[m + 899].unsafe_before, !kf) << "the desync hold makes any tick unsafe";
        EXPECT_FALSE(seen[m + 900].unsafe_before) << "the hold ended at M + 900";
        EXPECT_EQ(g_rewind_cooldown_until, 0u);
    }

    // The movie window runs from the media's first tick to M + 24; while media plays any tick
    // is unsafe. With media key frames on, none is.
    for (u32 t = k_idle; t < k_idle + k_movie; t++)
        ASSERT_EQ(seen[t].unsafe_before, !kf) << t;
    const struct {
        u32 tick;
        bool inside;
    } rows[] = {{k_idle - 1, false}, {k_idle, true}, {m, true}, {m + 24, true}, {m + 25, false}};
    for (const auto& r : rows)
        EXPECT_EQ(psx_netplay_rb_episode_fmv_unsafe(r.tick), !kf && r.inside ? 1 : 0) << r.tick;
    EXPECT_FALSE(seen[k_idle - 1].unsafe_self);
}

INSTANTIATE_TEST_SUITE_P(Movie, RbMovie,
                         ::testing::Values(MovieCase{"confirmed", "0", true}, MovieCase{"unconfirmed", "1", false},
                                           MovieCase{"unconfirmed_without_key_frames", "0", false}),
                         [](const ::testing::TestParamInfo<MovieCase>& i) { return std::string(i.param.name); });

} // namespace
