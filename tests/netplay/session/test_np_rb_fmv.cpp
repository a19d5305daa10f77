// The rollback driver's movie phases on a reset machine: movie media shown as a 24-bit display
// from tick 900 through 999, the windows after it with and without confirmed digests (release,
// lockstep extension, the desync hold and its expiry, the rewind cooldown), the ticks an
// episode may not touch with media key frames off and on, and the media key frame: the host's
// probe and kind-3 transfer to a second library session on loopback, the guest's probe answer,
// and a received key frame installed as the pin and loaded, or refused with its episode ended,
// also as the guest of a loopback session whose host the test plays.
#include "tests/netplay/session/np_rb_fixture.h"

#include "netplay/lib/sknt_proto.h"
#include "netplay/lib/sknt_session_state.h"
#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_rb_fmv.h"
#include "netplay/session/np_state.h"
#include "netplay/session/np_sync.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/snapshot/snapshot.h"
#include "tests/netplay/lib/session_harness.h"
#include "tests/netplay/session/np_match_env.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The end is exclusive: media shows on ticks 900 through 999 and the first tick without it is
// 1000. The bounds the tests expect lie at fixed distances from that 1000, such as 1024, 1180 and
// 1300, so moving either constant means reworking the literal numbers below.
constexpr u32 k_media_lo = 900, k_media_end = 1000;

// Fixture for the movie tests. It drives the driver's tick by hand, turns the 24-bit display on
// and off through display_depth, and copies snapshots out of the driver's globals so they can be
// compared later.
class RbFmv : public RbDriver {
protected:
    void TearDown() override
    {
        // display_depth is set directly by the tests and some leave it at 1, so it goes back to 0
        // before the base fixture takes the driver down.
        display_depth = 0;
        RbDriver::TearDown();
    }
    // Media on the screen from 900 through 999; each tick asks the lockstep rule as the frame's
    // start does. Then every tick from 1000 through last; with confirm the digests of each tick
    // after 1000 are equal on both sides.
    void run_movie(u32 last, bool confirm)
    {
        // The movie starts by the display depth alone; no other signal is given to the driver. The
        // depth has to be set before tick 900 is asked about, or the window would open a tick
        // late.
        display_depth = 1;
        for (u32 t = k_media_lo; t < k_media_end; t++) {
            at_tick(t);
            // The answer is dropped on purpose. Asking is what moves the movie state on: the
            // driver notes the media's first tick, its end, the extensions and the release inside
            // this call, so a skipped tick would change what the tests read afterwards.
            psx_netplay_rb_lockstep_no_invent();
        }
        display_depth = 0;
        for (u32 t = k_media_end; t <= last; t++) {
            at_tick(t);
            // Tick 1000 gets no digests, so confirmation begins at 1001. The notes come before the
            // lockstep question, which lets tick t count at t itself: at 1180 the streak is 1180 -
            // 1000 = 180, the number the release line prints.
            if (confirm && t > k_media_end) {
                sknt_hc_note_local(&hc, t, 0xD1600000u + t);
                sknt_hc_note_peer(&hc, t, 0xD1600000u + t);
            }
            psx_netplay_rb_lockstep_no_invent();
        }
    }
    // The same, and the lines of the whole run.
    std::string play_movie(u32 last, bool confirm)
    {
        return lines_of([&] { run_movie(last, confirm); });
    }
    // Counts occurrences by searching again one character past each hit, so overlapping matches
    // would count too. An empty text gives 0.
    static size_t count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }
    // The ring's snapshot of tick, copied.
    static std::vector<u8> ring_bytes(u32 tick)
    {
        size_t size = 0;
        // A tick the ring does not hold gives a null pointer, turned here into an empty vector.
        // Callers that need a real snapshot assert that it is not empty first. The copy matters
        // because a later store of the same tick replaces what the ring holds.
        const u8* data = static_cast<const u8*>(rbe_snap_ring_peek(g_snaps, tick, &size));
        return data ? std::vector<u8>(data, data + size) : std::vector<u8>{};
    }
    static std::vector<u8> pin_bytes(void)
    {
        // An invalid pin reads as empty whatever its old pointer and size say, so a test can
        // compare against an empty vector to show that nothing was pinned.
        return g_pin_valid ? std::vector<u8>(g_pin_data, g_pin_data + g_pin_size) : std::vector<u8>{};
    }
    // A media key frame episode loading 64, the ring holding this machine's snapshot of it.
    void key_frame_episode(void)
    {
        // The snapshot is stored before the episode begins, so the ring already holds tick 64 when
        // the key frame code looks for it. The episode waits in the baseline phase, and the flag
        // set last marks it as one that loads from a media key frame.
        store(64);
        begin_episode(64, 70, SKNT_RB_PHASE_AWAIT_BASELINE);
        g_media_kf_episode = 1;
    }
};

// With matching digests the release comes at 1180, the minimum, well before the cap of 1300. The
// test checks the printed lines, then the stored bounds, then the four queries on both sides of
// each bound.
TEST_F(RbFmv, ConfirmedCoresReleaseTheLockstepAtTheMinimumWithItsUnlockGrace)
{
    const std::string err = play_movie(1250, true);
    EXPECT_NE(err.find("corvane: rb FMV rewind-defer ON (depth24/mdec; no invent)\n"), std::string::npos) << err;
    // The media line is printed on multiples of 32, and three of those fall inside 900 through
    // 999.
    EXPECT_EQ(count(err, "corvane: rb FMV media sim="), 3u) << "928, 960 and 992";
    EXPECT_NE(err.find("corvane: rb FMV media sim=928 depth24=1 "), std::string::npos) << err;
    // The three bounds lie 24, 180 and 300 ticks after the media's end at 1000. The settle window,
    // the minimum and the maximum are thus fixed as soon as the movie stops.
    EXPECT_NE(err.find("corvane: rb FMV settle until sim=1024 invent_hold=1180 dense_lockstep min=1180 max=1300 "
                       "confirm=16"),
              std::string::npos)
        << err;
    EXPECT_EQ(count(err, "corvane: rb FMV lockstep RELEASE"), 1u) << err;
    EXPECT_NE(err.find("corvane: rb FMV lockstep RELEASE sim=1180 streak=180 cap=1300 dense_until=1244 "
                       "(unlock_grace=64; promote_sweep; cores matched; invent off through unlock_grace §113)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("EXTEND"), std::string::npos) << err;
    EXPECT_EQ(err.find("DESYNC"), std::string::npos) << err;
    EXPECT_EQ(g_fmv_media_lo, k_media_lo);
    EXPECT_EQ(g_fmv_media_end_sim, k_media_end);
    // Release moves the lockstep's end to 1180 + 64 = 1244, so inventing stays off for 64 more
    // ticks after the release itself.
    EXPECT_EQ(g_fmv_lockstep_until, 1244u);
    // Taking the promote sweep clears it: the release sets it once, the first take returns 1 and
    // the second returns 0.
    EXPECT_EQ(psx_netplay_rb_take_promote_sweep(), 1);
    EXPECT_EQ(psx_netplay_rb_take_promote_sweep(), 0);
    EXPECT_EQ(psx_netplay_rb_fmv_desync_hold(), 0);

    // Both bounds are exclusive. Settling and the rewind deferral last through 1023 and stop at
    // 1024, while the lockstep and the unlock grace last through 1243 and stop at 1244. The
    // queries compare the current tick with stored bounds, so going back from 1250 to 1023 is fine
    // here.
    const struct {
        u32 tick;
        int settle, defer, lockstep, grace;
    } rows[] = {{1023, 1, 1, 1, 1}, {1024, 0, 0, 1, 1}, {1243, 0, 0, 1, 1}, {1244, 0, 0, 0, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tick);
        at_tick(r.tick);
        EXPECT_EQ(psx_netplay_rb_fmv_settle_active(), r.settle);
        EXPECT_EQ(psx_netplay_rb_fmv_defer_rewind(), r.defer);
        EXPECT_EQ(psx_netplay_rb_lockstep_no_invent(), r.lockstep);
        EXPECT_EQ(psx_netplay_rb_fmv_unlock_grace_active(), r.grace);
    }
}

// Without digests the streak stays 0, so the minimum at 1180 releases nothing. The lockstep is
// pushed out one tick at a time up to the cap, where it is released anyway and the desync hold
// takes over.
TEST_F(RbFmv, UnconfirmedCoresExtendTheLockstepTickByTickThenHoldTheDesyncFor600Ticks)
{
    std::vector<u32> until;
    const std::string err = lines_of([&] {
        run_movie(1179, false);
        for (u32 t = 1180; t <= 1300; t++) {
            at_tick(t);
            psx_netplay_rb_lockstep_no_invent();
            // Recorded after the question, because the extension happens inside it. Entry 0
            // belongs to tick 1180 and should read 1181.
            until.push_back(g_fmv_lockstep_until);
        }
    });
    // Tick 1300 is left out: there the release writes its own end instead of extending by one.
    // That leaves 1180 through 1299, the 120 extensions counted next.
    for (u32 t = 1180; t < 1300; t++)
        ASSERT_EQ(until[t - 1180], t + 1) << t;
    EXPECT_EQ(count(err, "corvane: rb FMV lockstep EXTEND until="), 120u);
    EXPECT_NE(err.find("corvane: rb FMV lockstep EXTEND until=1181 sim=1180 streak=0 (waiting core confirm)\n"),
              std::string::npos);
    EXPECT_NE(err.find("corvane: rb DESYNC — FMV lockstep MAX unmatched sim=1300 streak=0 cap=1300 — invent/begin "
                       "held until cores rematch (confirm=16) or invent-hold expires (+600 ticks) / netplay save\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("corvane: rb rewind cooldown until sim=1900 (FMV lockstep MAX unmatched (cores never "
                       "confirmed))\n"),
              std::string::npos)
        << err;
    // An unmatched release keeps the lockstep dense for longer than a matched one: it ends at 1300
    // + 128 = 1428, against 64 ticks past the release when the cores agree.
    EXPECT_NE(err.find("corvane: rb FMV lockstep RELEASE sim=1300 streak=0 cap=1300 dense_until=1428 "
                       "(unlock_grace=64; promote_sweep; MAX unmatched; DESYNC hold — invent off until rematch)\n"),
              std::string::npos)
        << err;
    // The cooldown is the release tick plus the 600 ticks of the invent hold, 1300 + 600.
    EXPECT_EQ(g_rewind_cooldown_until, 1900u);

    // The hold and the cooldown last through 1899; the platform state keeps the hold past 1900.
    at_tick(1899);
    // 1899 is the last tick held, since the bound of 1900 is exclusive. The rewind deferral is on
    // here too, although the settle window closed at 1024, so the hold is a second reason to
    // defer.
    EXPECT_EQ(psx_netplay_rb_fmv_desync_hold(), 1);
    EXPECT_EQ(psx_netplay_rb_rewind_suppressed(), 1);
    EXPECT_EQ(psx_netplay_rb_fmv_defer_rewind(), 1);
    at_tick(1900);
    // At 1900 the hold would expire, but the platform flag blocks that. The flag has to be tested
    // first, because the next query without it clears the hold for good.
    g_fmv_platform_nondet = 1;
    EXPECT_EQ(psx_netplay_rb_fmv_desync_hold(), 1);
    g_fmv_platform_nondet = 0;
    // The query itself carries out the expiry: it returns 0, drops the hold, clears the cooldown
    // and prints both lines. That is why it runs inside the capture.
    const std::string expired = lines_of([] { EXPECT_EQ(psx_netplay_rb_fmv_desync_hold(), 0); });
    EXPECT_NE(expired.find("corvane: rb FMV DESYNC invent-hold cleared (invent-hold expired (no rematch))\n"),
              std::string::npos)
        << expired;
    EXPECT_NE(expired.find("corvane: rb rewind cooldown cleared (invent-hold expired (no rematch))\n"),
              std::string::npos)
        << expired;
    EXPECT_EQ(psx_netplay_rb_rewind_suppressed(), 0);
    EXPECT_EQ(psx_netplay_rb_fmv_defer_rewind(), 0);

    // Without a session any cooldown suppresses.
    SkntSession* kept = session;
    session = nullptr;
    EXPECT_EQ(psx_netplay_rb_rewind_suppressed(), 0);
    // The current tick is 1900, far past 5, and the rewind is still suppressed. With no session
    // the value is not compared with the tick; anything other than 0 counts.
    g_rewind_cooldown_until = 5;
    EXPECT_EQ(psx_netplay_rb_rewind_suppressed(), 1);
    session = kept;
}

// Tries the release on both sides of its two conditions: the tick (1179 against 1180, and the cap
// of 1300) and the streak (15 against the 16 needed). At the cap the streak no longer decides
// whether to release, just whether the desync hold follows.
TEST_F(RbFmv, TheReleaseComesAtTheMinimumWithMatchedCoresAndAtTheMaximumWithOrWithout)
{
    const struct {
        u32 tick, streak;
        const char* release; // null: none yet
        u8 hold;
    } rows[] = {{1179, 16, nullptr, 0},
                {1180, 15, nullptr, 0},
                {1180, 16, "; cores matched; invent off", 0},
                {1300, 16, "; MAX; invent off", 0},
                {1300, 15, "; MAX unmatched; DESYNC hold", 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tick * 100 + r.streak);
        start();
        // Runs the media and the single tick 1000, enough for the driver to fix the movie's end
        // and its bounds. The row's streak and deadline are then written over that state, which
        // saves playing hundreds of ticks per row.
        lines_of([&] { run_movie(k_media_end, false); });
        g_fmv_core_match_streak = r.streak;
        g_fmv_lockstep_until = r.tick + 1; // no extension in the way
        at_tick(r.tick);
        const std::string err = lines_of(psx_netplay_rb_lockstep_no_invent);
        EXPECT_EQ(g_fmv_lockstep_released, r.release ? 1 : 0);
        // A row without a release must print nothing, so an unexpected extension line would fail
        // it as well.
        EXPECT_EQ(r.release ? err.find(r.release) != std::string::npos : err.empty(), true) << err;
        EXPECT_EQ(g_fmv_desync_unmatched, r.hold);
        // Just the unmatched release arms the cooldown, to 1300 + 600 = 1900. In the other rows it
        // stays 0, so rewinds are not held back after cores that agreed.
        EXPECT_EQ(g_rewind_cooldown_until, r.hold ? r.tick + 600 : 0u);
    }
}

// Runs the same checks with media key frames off and on. Off, the driver cannot repair a movie
// tick and must keep episodes away from it; on, the same ticks are open to an episode and a heal
// key frame is wanted instead.
TEST_F(RbFmv, WithoutMediaKeyFramesTheMovieWindowsTicksAreUnsafeForAnEpisode)
{
    for (const char* kf : {"0", "1"}) {
        SCOPED_TRACE(kf);
        ScopedEnv env(EnvCase{{"PSX_NET_FMV_MEDIA_KF", kf}});
        const bool off = kf[0] == '0';
        start();
        display_depth = 1;
        at_tick(950);
        lines_of([&] {
            EXPECT_EQ(psx_netplay_rb_fmv_defer_rewind(), off ? 1 : 0) << "media on the screen";
            // Tick 10 is far from the movie, yet it is refused while media is on the screen and
            // key frames are off. The display state at 950 decides here, not the tick asked about.
            EXPECT_EQ(psx_netplay_rb_episode_fmv_unsafe(10), off ? 1 : 0) << "any tick while media plays";
            EXPECT_EQ(rb_want_heal_kf(10, 9), off ? 0 : 1);
        });
        // Stops at 1010, inside the settle window that ends at 1024, with the display back at
        // depth 0. The rows below therefore test the tick range by itself.
        play_movie(1010, false);
        // The movie window runs from the media's first tick to its end + 24.
        const struct {
            // Both ends belong to the window: 900 and 1000 + 24 = 1024 are inside, 899 and 1025
            // are outside.
            u32 tick;
            bool inside;
        } rows[] = {{899, false}, {900, true}, {999, true}, {1024, true}, {1025, false}};
        for (const auto& r : rows)
            EXPECT_EQ(psx_netplay_rb_episode_fmv_unsafe(r.tick), off && r.inside ? 1 : 0) << r.tick;
        EXPECT_EQ(rb_want_heal_kf(1012, 1008), off ? 0 : 1) << "a heal key frame wherever keyframes exist";
        // Both ticks lie past 1024, so no heal key frame is wanted for them under either setting.
        EXPECT_EQ(rb_want_heal_kf(1030, 1026), 0);
    }
}

// Checks who may ask for a heal key frame after a movie. Key frames off or media on the screen
// rule it out even under the desync hold; otherwise the hold, an unreleased lockstep or the sticky
// window allows it.
TEST_F(RbFmv, AHealKeyFrameIsEligibleAfterAMovieWhileHeldOrInsideTheStickyWindow)
{
    // The unreleased rows show a limit at the later of two ticks, and it is inclusive. With a
    // lockstep end of 1180 the limit is 1000 + 364 = 1364, as 1180 + 64 is lower; with 1400 it is
    // 1400 + 64 = 1464. The sticky bound is exclusive: 1499 passes and 1500 does not. The hold row
    // passes at 5000, with no tick limit in play.
    const struct {
        const char* name;
        const char* kf;
        int media;
        u8 hold, released;
        u32 lockstep_until, sticky_until, tick;
        int eligible;
    } rows[] = {
        {"key frames off", "0", 0, 1, 0, 0, 0, 1100, 0},
        {"media on the screen", nullptr, 1, 1, 0, 0, 0, 1100, 0},
        {"the desync hold", nullptr, 0, 1, 1, 0, 0, 5000, 1},
        {"lockstep not released, end + 364", nullptr, 0, 0, 0, 1180, 0, 1364, 1},
        {"lockstep not released, end + 365", nullptr, 0, 0, 0, 1180, 0, 1365, 0},
        {"a later lockstep end + 64", nullptr, 0, 0, 0, 1400, 0, 1464, 1},
        {"released", nullptr, 0, 0, 1, 1180, 0, 1200, 0},
        {"inside the sticky window", nullptr, 0, 0, 1, 1180, 1500, 1499, 1},
        {"past the sticky window", nullptr, 0, 0, 1, 1180, 1500, 1500, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedEnv env(EnvCase{{"PSX_NET_FMV_MEDIA_KF", r.kf}});
        // There is no start() between rows, so each field the decision depends on is written again
        // here. A field added to the rule needs a line here too, or one row's value would leak
        // into the next.
        display_depth = r.media;
        g_fmv_media_end_sim = k_media_end;
        g_fmv_desync_unmatched = r.hold;
        g_fmv_lockstep_released = r.released;
        g_fmv_lockstep_until = r.lockstep_until;
        g_post_fmv_heal_sticky_until = r.sticky_until;
        g_post_fmv_heal_requested = 0;
        at_tick(r.tick);
        EXPECT_EQ(psx_netplay_rb_post_fmv_heal_eligible(), r.eligible);
        // The request applies the same rule as the query: it sets the flag and prints its line for
        // an eligible row and leaves the flag at 0 for the others.
        const std::string err = lines_of(psx_netplay_rb_request_post_fmv_heal_kf);
        EXPECT_EQ(g_post_fmv_heal_requested, r.eligible);
        EXPECT_EQ(err.find("corvane: rb post-FMV heal KF requested (hc-fork / silent core fork; sticky_until=") == 0,
                  r.eligible != 0)
            << err;
    }
}

// Follows one platform fork from entry to acceptance. Entering sets the hold, the sticky heal
// window and the key frame stream; accepting takes them down together and lets the machine invent
// again.
TEST_F(RbFmv, APlatformForkHoldsInventsWithAStickyHealUntilThePeersAcceptIt)
{
    at_tick(2000);
    // An ordinary cooldown is armed first so that entering the platform state has something to
    // clear. Without it the cooldown line in the expected text would not be printed.
    lines_of([] { arm_rewind_cooldown_ticks(2000, 100, "earlier"); });
    const std::string err = lines_of([] { rb_post_fmv_platform_nondet_enter(2000, 1990, 0, "resim diverge"); });
    EXPECT_EQ(err,
              "corvane: rb post-FMV heal sticky until sim=2300 (fork=1990 tip=2000 — re-heal + invent hold)\n"
              "corvane: rb rewind cooldown cleared (§114 platform nondet)\n"
              "corvane: rb §114 platform nondet keep-live pin=2000 fork=1990 live=2000 — invent off until rematch; "
              "KF stream iv=16 (resim diverge)\n");
    EXPECT_EQ(g_post_fmv_platform_keep_tick, 2000u);
    EXPECT_EQ(g_post_fmv_heal_fork_tick, 1990u);
    // The first stream step is due 16 ticks after the live tick, 2000 + 16. The lockstep's end is
    // set to the sticky window's end, 2000 + 300.
    EXPECT_EQ(g_platform_kf_next_sim, 2016u);
    EXPECT_EQ(g_fmv_lockstep_until, 2300u);
    EXPECT_EQ(g_rewind_cooldown_until, 0u);
    // 2700 is past the sticky end at 2300 and also more than 600 ticks after the fork was entered,
    // so what keeps the hold up here is the platform state and not a timer.
    at_tick(2700);
    EXPECT_EQ(psx_netplay_rb_fmv_desync_hold(), 1) << "no expiry while the platform state holds";
    EXPECT_EQ(psx_netplay_rb_lockstep_no_invent(), 1);
    EXPECT_EQ(rb_want_heal_kf(2690, 2689), 1) << "a key frame heals the held fork";

    // The null reason is printed as the default text, "§115 platform accept". Accepting through
    // 2005 also moves the digest window on, so the differing digests up to there are no longer
    // compared.
    const std::string accepted = lines_of([] { rb_post_fmv_platform_accept(2005, 1990, nullptr); });
    EXPECT_EQ(accepted, "corvane: rb §114 platform nondet cleared (§115 platform accept)\n"
                        "corvane: rb post-FMV heal sticky cleared (§115 platform accept)\n"
                        "corvane: rb §115 platform fork accepted through=2005 fork=1990 (§115 platform accept) — "
                        "invent unlocked; no re-heal for this tip+1\n");
    EXPECT_EQ(g_accepted_platform_fork, 1990u);
    EXPECT_EQ(g_fmv_platform_nondet, 0);
    EXPECT_EQ(g_post_fmv_heal_sticky_until, 0u);
    EXPECT_EQ(psx_netplay_rb_fmv_desync_hold(), 0);
    EXPECT_EQ(psx_netplay_rb_lockstep_no_invent(), 0);
    EXPECT_EQ(rb_want_heal_kf(2690, 2689), 0);
    EXPECT_EQ(sknt_hc_resolved_through(&hc), 2005u) << "the window re-primed after the later tick";
}

// The stream is stepped through ticks 2001 to 2140 and is due every 16 ticks from 2016. A fork
// stuck right after the held tip is counted and finally accepted; a newer fork is streamed without
// a count.
TEST_F(RbFmv, ThePostMovieStreamBeginsAnEpisodeEvery16TicksUntilTheSeventhStaleForkAcceptsTheTip)
{
    // For fork 2001 the begins fall on 2016, 2032, 2048, 2064, 2080 and 2096, six of them, and the
    // seventh turn at 2112 accepts instead. For fork 2090 the turns at 2112 and 2128 begin as
    // well, which makes eight; the next would be 2144, past the run. Key frames off, a fork
    // accepted before and a running episode each give none.
    const struct {
        const char* kf;
        u32 fork;      // where the cores differ; 2001 is right after the held tip
        u32 accepted;  // the fork both peers accepted before
        u8 episode;    // an episode runs all along
        size_t begins; // from 2001 through 2140
        bool cap;
    } rows[] = {{"1", 2001, 0, 0, 6, true},    {"1", 2090, 0, 0, 8, false}, {"0", 2001, 0, 0, 0, false},
                {"1", 2001, 2001, 0, 0, false}, {"1", 2001, 0, 1, 0, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.kf) + " " + std::to_string(r.fork) + " " + std::to_string(r.accepted) +
                     (r.episode ? " episode" : ""));
        ScopedEnv env(EnvCase{{"PSX_NET_FMV_MEDIA_KF", r.kf}});
        start();
        // Priming up to the tick before the fork makes the fork the first tick compared, and the
        // two different digests then make it the mismatch the stream picks up.
        sknt_hc_prime_after(&hc, r.fork - 1);
        sknt_hc_note_local(&hc, r.fork, 0x1111u);
        sknt_hc_note_peer(&hc, r.fork, 0x2222u);
        at_tick(2000);
        lines_of([] { rb_post_fmv_platform_nondet_enter(2000, 0, 0, "resim diverge"); });
        g_accepted_platform_fork = r.accepted;
        if (r.episode)
            begin_episode(1990, 1995, SKNT_RB_PHASE_REPLAY);
        const std::string err = lines_of([&] {
            for (u32 t = 2001; t <= 2140; t++) {
                at_tick(t);
                // Nothing is stored in the ring, so the begins are refused for lack of a snapshot
                // and leave no episode running. That is what lets the next turn try again.
                rb_platform_kf_stream_step();
            }
        });
        EXPECT_EQ(count(err, "corvane: rb §114 KF stream begin fork="), r.begins) << err;
        EXPECT_EQ(count(err, "KF stream CAP"), r.cap ? 1u : 0u) << err;
        EXPECT_EQ(g_fmv_platform_nondet, r.cap ? 0 : 1);
        // The mismatch at 2090 is already noted when the stream starts, so the early turns name it
        // too. It is not the tick after the tip, so it is not moved and the stale count stays at
        // 0.
        if (r.fork == 2090) {
            EXPECT_EQ(err.find("ride"), std::string::npos) << "a fresh fork is begun where it is";
            EXPECT_NE(err.find("corvane: rb §114 KF stream begin fork=2090 stream_mm=2090 sim=2096 (platform nondet; "
                               "stream=0)\n"),
                      std::string::npos)
                << err;
        }
        if (!r.cap)
            continue;
        // The fork at 2001 is the held tip plus one. The stream moves it to the current tick,
        // 2016, for the episode but goes on naming 2001 as the fork, and the count rises to 1.
        EXPECT_NE(err.find("corvane: rb §115 KF stream ride host tip fork=2001→2016 sim=2016 (stale tip+1)\n"
                           "corvane: rb §114 KF stream begin fork=2001 stream_mm=2016 sim=2016 (platform nondet; "
                           "stream=1)\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("stream_mm=2096 sim=2096 (platform nondet; stream=6)\n"), std::string::npos) << err;
        EXPECT_NE(err.find("corvane: rb begin REFUSED mismatch=2016 slot=1 — no confirmed snap"), std::string::npos)
            << "the episode begun at the ridden fork for seat 1 (the ring holds nothing here)";
        EXPECT_NE(err.find("corvane: rb §115 KF stream CAP fork=2001 count=7 sim=2112 — accept platform tip+1\n"),
                  std::string::npos)
            << err;
        // The turn at 2112 accepts through the tick before it, 2111, and remembers 2001 as the
        // accepted fork. The fourth row shows the effect: a fork remembered that way begins no
        // further episodes.
        EXPECT_NE(err.find("corvane: rb §115 platform fork accepted through=2111 fork=2001 (KF stream limit at stale "
                           "tip+1)"),
                  std::string::npos)
            << err;
        EXPECT_EQ(g_accepted_platform_fork, 2001u);
        EXPECT_EQ(g_post_fmv_heal_requested, 0);
    }
}

// The guest may skip the transfer only if its snapshot has the same size and checksum as the
// host's. A match pins that snapshot and records its checksum; a miss changes nothing and leaves
// the key frame busy, waiting for the bytes.
TEST_F(RbFmv, TheGuestAnswersTheProbeOnlyForItsOwnLoadSnapshotAndSealsIt)
{
    key_frame_episode();
    const std::vector<u8> snap = ring_bytes(64);
    ASSERT_FALSE(snap.empty());
    const u32 size = u32(snap.size()), crc = sknt_checksum(snap.data(), snap.size());
    // The matching row stands last because the rows share one episode. A miss that recorded a
    // checksum or set the ready flag would show up in its own row, and the match would then not
    // start from zero.
    const struct {
        const char* name;
        u32 size, crc;
        int match;
    } rows[] = {
        {"another checksum", size, crc ^ 1u, 0}, {"another size", size + 1, crc, 0}, {"the same", size, crc, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        g_pin_valid = 0;
        lines_of([&] { EXPECT_EQ(psx_netplay_rb_media_kf_probe_match(r.size, r.crc), r.match); });
        EXPECT_EQ(g_media_kf_ready, r.match);
        EXPECT_EQ(psx_netplay_rb_media_kf_busy(), r.match ? 0 : 1);
        EXPECT_EQ(g_media_crc_peer_match_through, r.match ? 64u : 0u);
        EXPECT_EQ(g_media_crc_n, r.match ? 1u : 0u);
        EXPECT_EQ(pin_bytes(), r.match ? snap : std::vector<u8>{});
    }
    EXPECT_EQ(g_media_crc[0].tick, 64u);
    EXPECT_EQ(g_media_crc[0].checksum, crc);
}

// Two kinds of damage are caught at two different points. A wrong header word is refused at
// installation, before anything is pinned; a missing last byte passes that check and fails when
// the snapshot is loaded. Both end the episode.
TEST_F(RbFmv, AReceivedKeyFrameIsThePinTheReaderLoadsAndATamperedOneEndsItsEpisode)
{
    enum Tamper { none, header_word, last_byte_cut };
    const struct {
        const char* name;
        Tamper tamper;
        bool installs, loads;
    } rows[] = {{"intact", none, true, true},
                {"bios word changed", header_word, false, false},
                {"last byte cut", last_byte_cut, true, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        start();
        // A marker in one register tells the snapshot from the live machine. It is set before the
        // store and cleared afterwards, so seeing it again proves that the load really took place.
        cpu.gpr[8] = 0x5EED0001u;
        key_frame_episode();
        std::vector<u8> blob = ring_bytes(64);
        cpu.gpr[8] = 0; // the live machine moved on
        if (r.tamper == header_word)
            blob[offsetof(BootStateHeader, bios_word)] ^= 0x40;
        if (r.tamper == last_byte_cut)
            blob.pop_back();
        // Taken after the tampering, so for the cut blob the expected line carries the shorter
        // size.
        const std::string bytes = "bytes=" + std::to_string(blob.size());
        const std::string err = lines_of([&] { psx_netplay_rb_media_kf_on_ready(blob.data(), u32(blob.size())); });
        if (!r.installs) {
            EXPECT_NE(err.find("corvane: rb MEDIA-KF install reject load=64 " + bytes + " — bios="), std::string::npos)
                << err;
            EXPECT_NE(err.find("corvane: rb episode ABORT — MEDIA-KF install integrity reject\n"), std::string::npos)
                << err;
            EXPECT_EQ(sknt_rb_is_active(g_rb), 0);
            EXPECT_EQ(g_pin_valid, 0);
            continue;
        }
        EXPECT_NE(err.find("corvane: rb MEDIA-KF installed load=64 " + bytes + "\n"), std::string::npos) << err;
        EXPECT_EQ(pin_bytes(), blob);
        // Installation also replaces the ring's snapshot of tick 64, so the pin and the ring
        // cannot disagree about the load tick.
        EXPECT_EQ(ring_bytes(64), blob);
        EXPECT_EQ(psx_netplay_rb_media_kf_busy(), 0);
        g_pending_load_tick = 64;
        g_pending_load_valid = 1;
        const std::string load = lines_of([&] { try_apply_pending_load(&cpu); });
        if (r.loads) {
            EXPECT_NE(load.find("corvane: rb snap applied tick=64"), std::string::npos) << load;
            EXPECT_EQ(cpu.gpr[8], 0x5EED0001u);
        } else {
            EXPECT_NE(load.find("corvane: rb snap load FAILED tick=64 (pin=1"), std::string::npos) << load;
            EXPECT_NE(load.find("corvane: rb episode ABORT — snap load failed\n"), std::string::npos) << load;
            EXPECT_EQ(sknt_rb_is_active(g_rb), 0);
            // The failed load left the register at its live value; the marker in the damaged
            // snapshot did not reach the machine.
            EXPECT_EQ(cpu.gpr[8], 0u);
        }
    }
}

// A missing snapshot is something the host can wait for, so the episode stays active. A zero
// identity word is not: the guest could not check such a key frame, and the episode ends.
TEST_F(RbFmv, TheHostKeepsItsKeyFrameBackWithoutASnapshotAndEndsTheEpisodeWithoutIdentityWords)
{
    // Begun by hand and not through key_frame_episode(), which would store tick 64 and take away
    // the case being tested.
    begin_episode(64, 70, SKNT_RB_PHASE_AWAIT_BASELINE);
    g_media_kf_episode = 1;
    std::string err = lines_of([] {
        rb_media_kf_host_drive();
        rb_media_kf_host_drive();
    });
    EXPECT_EQ(err, "corvane: rb MEDIA-KF host — no snap at load=64\n") << "once per load tick";
    EXPECT_EQ(sknt_rb_is_active(g_rb), 1);
    store(64);
    // One zero word is enough for the refusal: the entry word printed beside it is still set.
    bios = 0;
    err = lines_of(rb_media_kf_host_drive);
    EXPECT_NE(err.find("corvane: rb MEDIA-KF host — integrity unset (bios=00000000 entry=80010000)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("corvane: rb episode ABORT — MEDIA-KF integrity unset\n"), std::string::npos) << err;
    EXPECT_EQ(sknt_rb_is_active(g_rb), 0);
}

// The driver as the host (slot 0) of a session started over loopback against a second one the
// test plays as the guest.
class RbFmvWire : public RbFmv {
protected:
    // Members, so both ends of the loopback pair still exist while TearDown shuts the driver down.
    sknt_test::Side host, peer;
    // The base fixture's own session, set aside while the driver uses the loopback one.
    SkntSession* idle = nullptr;
    void SetUp() override
    {
        RbFmv::SetUp();
        ASSERT_NO_FATAL_FAILURE(sknt_test::lan_pair_running(host, peer));
        idle = session;
        session = host.s;
    }
    void TearDown() override
    {
        // The order matters: the driver is shut down while session still points to the loopback
        // host, and the base fixture then gets its own session back for its teardown.
        psx_netplay_rb_shutdown();
        session = idle;
        RbFmv::TearDown();
    }
};

// The test plays the guest by hand and answers the probe with a miss, which forces the full
// transfer. What arrives is compared with the ring's snapshot.
TEST_F(RbFmvWire, TheHostProbesThenSendsTheLoadSnapshotAsKindThreeByteForByte)
{
    key_frame_episode();
    const std::vector<u8> snap = ring_bytes(64);
    ASSERT_FALSE(snap.empty());
    // A zero kind means that no probe has been seen yet, so the first one is recorded and answered
    // once.
    u8 probe_kind = 0, kind = 0;
    u32 probe_size = 0, probe_crc = 0;
    std::vector<u8> got;
    const std::string err = lines_of([&] {
        // Ends as soon as the bytes arrive; the limit of 2000 rounds keeps a lost transfer from
        // hanging the test. The driver is pumped first so that what it queues goes out in the same
        // round.
        for (int i = 0; i < 2000 && got.empty(); i++) {
            psx_netplay_rb_pump();
            sknt_session_pump(host.s);
            sknt_session_wait_recv(peer.s, 1);
            sknt_session_pump(peer.s);
            u8 k = 0, f = 0;
            u32 size = 0, crc = 0;
            if (!probe_kind && sknt_session_state_probe_pending(peer.s, &k, &f, &size, &crc)) {
                probe_kind = k;
                probe_size = size;
                probe_crc = crc;
                sknt_session_state_probe_reply(peer.s, 0); // this guest lacks it
            }
            const u8* data = nullptr;
            int from = -1;
            if (sknt_session_state_take_ready_from(peer.s, &k, &f, &data, &size, &from)) {
                kind = k;
                // The bytes are copied before the transfer is finished, since data points to
                // memory the session handed out.
                got.assign(data, data + size);
                sknt_session_state_finish_from(peer.s, from, 0);
            }
        }
    });
    EXPECT_EQ(probe_kind, 3);
    EXPECT_EQ(probe_size, snap.size());
    EXPECT_EQ(probe_crc, sknt_checksum(snap.data(), snap.size()));
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(got, snap);
    char line[96];
    std::snprintf(line, sizeof line, "corvane: rb MEDIA-KF probe load=64 bytes=%zu crc=%08x\n", snap.size(), probe_crc);
    EXPECT_NE(err.find(line), std::string::npos) << err;
    std::snprintf(line, sizeof line, "corvane: rb MEDIA-KF transfer start load=64 bytes=%zu\n", snap.size());
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(g_media_kf_ready, 1);
    EXPECT_EQ(pin_bytes(), snap) << "the host loads what it sent";
}

// The driver as the guest (slot 1) of a running loopback match whose host (slot 0) the test
// plays: it probes for the load tick's key frame and sends one, intact or with a header word
// another machine's would not have, through the match layer's synchronised exchange.
class RbFmvWireGuest : public RbFmvWire {
protected:
    // The match layer's state as it was before the test, put back by value in TearDown.
    PsxNetplayState kept{};
    void SetUp() override
    {
        RbFmvWire::SetUp();
        // Session and slot are switched before start(), so the driver is restarted as the guest,
        // on the peer's end of the pair.
        session = peer.s;
        local = 1;
        start();
        kept = g_np;
        // np_sync_step() works from g_np, so it has to describe the same guest the driver was
        // started as: this session, slot 1, not the host, and a match already running with its
        // cards exchanged.
        g_np.session = peer.s;
        g_np.active = 1;
        g_np.is_host = 0;
        g_np.local_slot = 1;
        g_np.cards_synced = 1;
    }
    void TearDown() override
    {
        // Put back before the wire fixture's teardown, so the match layer no longer points to the
        // loopback session when that is given up.
        g_np = kept;
        RbFmvWire::TearDown();
    }
    // The test's host probes and sends blob as kind 3; the guest's answer to the probe.
    int host_sends(const std::vector<u8>& blob)
    {
        const u32 crc = sknt_checksum(blob.data(), blob.size());
        EXPECT_EQ(sknt_session_state_probe(host.s, 3, 0, u32(blob.size()), crc), 0);
        // Stays -1 if no answer comes back, so a lost probe cannot be taken for the 0 of a miss.
        int all = -1;
        bool sent = false;
        // Runs until the blob has been sent and the host's transfer is no longer busy. The busy
        // test counts only after sending, because before that the host is still waiting for the
        // probe's answer.
        for (int i = 0; i < 2000 && !(sent && !sknt_session_state_busy(host.s)); i++) {
            sknt_session_pump(host.s);
            sknt_session_wait_recv(peer.s, 1);
            sknt_session_pump(peer.s);
            np_sync_step();
            if (!sent && sknt_session_state_probe_take_reply(host.s, &all)) {
                // The probe is closed before the transfer begins, and sent keeps the blob from
                // being started a second time.
                sknt_session_state_probe_finish(host.s);
                EXPECT_EQ(sknt_session_state_begin(host.s, 3, 0, blob.data(), u32(blob.size())), 0);
                sent = true;
            }
        }
        // The host can be done while the guest still has the last of it to process. These extra
        // rounds let the match layer take the finished key frame and pass it to the driver.
        for (int i = 0; i < 20; i++) {
            sknt_session_pump(host.s);
            sknt_session_wait_recv(peer.s, 1);
            sknt_session_pump(peer.s);
            np_sync_step();
        }
        // The sender's own copy is handed back to it too.
        u8 k = 0, f = 0;
        const u8* data = nullptr;
        u32 size = 0;
        int from = -1;
        while (sknt_session_state_take_ready_from(host.s, &k, &f, &data, &size, &from))
            sknt_session_state_finish_from(host.s, from, 0);
        return all;
    }
};

// The guest's side of the exchange, driven through np_sync_step() instead of calling the driver's
// key frame functions directly. The intact round runs first, then the same path with one header
// byte changed.
TEST_F(RbFmvWireGuest, AKeyFrameFromTheHostArrivesByteForByteAndATamperedOneEndsTheEpisode)
{
    for (const bool tampered : {false, true}) {
        SCOPED_TRACE(tampered ? "tampered" : "intact");
        start();
        cpu.gpr[8] = 0x5EED0002u;
        // Tick 64 is stored twice. This first store, with the marker in the register, stands for
        // the host's machine and is copied out; key_frame_episode() then stores the guest's own
        // version, with the register at 0, over it.
        store(64);
        std::vector<u8> blob = ring_bytes(64); // the host's snapshot of the load tick
        cpu.gpr[8] = 0;
        key_frame_episode(); // this machine's own snapshot of 64 differs from the host's
        // If the two snapshots were equal the probe would match, nothing would be sent, and the
        // checks below would prove nothing about the transfer.
        ASSERT_NE(ring_bytes(64), blob);
        if (tampered)
            blob[offsetof(BootStateHeader, bios_word)] ^= 0x40;
        int answer = -1;
        // The match layer's probe line is read from standard output, apart from the driver's lines
        // that lines_of() returns, so both captures are needed.
        testing::internal::CaptureStdout();
        const std::string err = lines_of([&] { answer = host_sends(blob); });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(answer, 0) << "the guest lacks the host's key frame";
        EXPECT_NE(out.find("corvane: netplay MEDIA-KF probe — miss (size="), std::string::npos) << out;
        if (tampered) {
            EXPECT_NE(err.find("corvane: rb MEDIA-KF install reject load=64 "), std::string::npos) << err;
            EXPECT_NE(err.find("corvane: rb episode ABORT — MEDIA-KF install integrity reject\n"), std::string::npos)
                << err;
            EXPECT_EQ(sknt_rb_is_active(g_rb), 0);
            EXPECT_EQ(g_pin_valid, 0);
            continue;
        }
        EXPECT_NE(err.find("corvane: rb MEDIA-KF installed load=64 bytes=" + std::to_string(blob.size()) + "\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(pin_bytes(), blob);
        EXPECT_EQ(ring_bytes(64), blob);
        EXPECT_EQ(g_media_kf_ready, 1);
        g_pending_load_tick = 64;
        g_pending_load_valid = 1;
        lines_of([&] { try_apply_pending_load(&cpu); });
        EXPECT_EQ(cpu.gpr[8], 0x5EED0002u) << "the host's state, loaded";
        // The accepted key frame leaves its episode running after the load. It is ended here
        // before the tampered round; the tampered round needs no such step, as the refusal ends
        // its episode.
        lines_of([] { abort_episode("next"); });
    }
}

} // namespace
