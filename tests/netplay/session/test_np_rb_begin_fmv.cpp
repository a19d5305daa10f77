// A leader's begin around movie media against a hand-played peer: a mismatch inside the
// recorded media range is refused without media key frames and begins a key frame episode with
// them; a post-movie heal that keeps returning to one fork gives the platform up as
// non-deterministic with a 600-tick cooldown instead of beginning.
#include "tests/netplay/session/np_rb_wire_fixture.h"

#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_rb_fmv.h"
#include "tests/netplay/session/np_match_env.h"

namespace {

class RbBeginFmv : public RbWire {
protected:
    // Settled at 96 with its snapshot in the ring; the session at 100.
    void settled(void)
    {
        store(96);
        sknt_hc_prime_after(&hc, 96);
        g_agreed_valid = 1;
        g_agreed_through = g_agreed_span_lo = 96;
        at_tick(100);
        drop_sent();
    }
};

TEST_F(RbBeginFmv, AMismatchInTheMediaRangeBeginsOnlyAsAKeyFrameEpisode)
{
    const struct {
        const char* kf;
        int begun;
        const char* line;
    } rows[] = {
        {"0", 0,
         "corvane: rb begin REFUSED mismatch=101 — FMV media-range (lo=50 hi=90 settle_until=114; no episode into "
         "media)\n"},
        {"1", 1, "corvane: rb begin epoch=8 mismatch=101 load=96 target=101 slot=1 light=0 media_kf=1 heal=0 "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kf);
        ScopedEnv env(EnvCase{{"PSX_NET_FMV_MEDIA_KF", r.kf}});
        psx_netplay_rb_shutdown();
        start();
        settled();
        g_fmv_media_lo = 50; // media shown 50..90, its lockstep long released
        g_fmv_media_hi = 90;
        const std::string err = lines_of([] { psx_netplay_rb_begin_rewind(101, 1); });
        EXPECT_NE(err.find(r.line), std::string::npos) << err;
        EXPECT_EQ(sknt_rb_is_active(g_rb), r.begun != 0);
        EXPECT_EQ(int(g_media_kf_episode), r.begun);
        const auto begins = sent(SKNT_MSG_RB_SYNC);
        ASSERT_EQ(begins.size(), size_t(r.begun));
        if (r.begun)
            EXPECT_EQ(begins[0].rb_flags & 4, 4) << "announced as a media key frame episode";
    }
}

TEST_F(RbBeginFmv, TheFourthHealAtOneForkIsAStormThatGivesThePlatformUp)
{
    settled();
    g_fmv_desync_unmatched = 1; // held after a movie: a heal is eligible
    for (u32 loop = 1; loop <= 4; loop++) {
        SCOPED_TRACE(loop);
        g_post_fmv_heal_requested = 1;
        const std::string err = lines_of([] { psx_netplay_rb_begin_rewind(101, 1); });
        if (loop < 4) {
            EXPECT_NE(err.find("corvane: rb begin post-FMV heal KF CAP target 101→96 (apply-only; mismatch=101 "
                               "load=96 loop=" +
                               std::to_string(loop) + ")\n"),
                      std::string::npos)
                << err;
            EXPECT_EQ(sknt_rb_get_target_tick(g_rb), 96u);
            EXPECT_EQ(g_post_fmv_heal_kf, 1);
            lines_of([] { abort_episode("next"); });
            continue;
        }
        EXPECT_NE(err.find("corvane: rb DESYNC — post-FMV heal loop storm fork=101 (4×) — tip+1 platform nondet; "
                           "§114 keep-live KF stream, cooldown 600 ticks\n"),
                  std::string::npos)
            << err;
        EXPECT_FALSE(sknt_rb_is_active(g_rb));
        EXPECT_EQ(g_fmv_platform_nondet, 1);
        EXPECT_EQ(g_post_fmv_heal_requested, 0);
        EXPECT_EQ(g_post_fmv_heal_kf, 0);
        EXPECT_EQ(g_rewind_cooldown_until, 700u);
    }
}

} // namespace
