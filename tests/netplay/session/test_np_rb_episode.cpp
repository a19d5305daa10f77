// The rollback driver's episode machine against a second library session on loopback that the
// test plays as the peer: the leader's epoch ids, span cut, corrected slot on the wire,
// cooldown and refusal summary, begin retransmission; the follower's tie-break between two
// leaders, zombie refusals, deferred join and 24 refusal sends; the pump's stash of sealed
// rows and its seal time-out; the movie rules of both: the refusals in the lockstep window and
// movie media without key frames, the media key frame episode with them, the apply-only heal and
// its loop storm.
#include "netplay/session/np_rb_episode.h"

#include "netplay/lib/sknt_session_queues.h"
#include "netplay/session/np_rb_fmv.h"
#include "netplay/session/np_rb_verify.h"
#include "netplay/session/np_state.h"
#include "runtime/core/util/psx_host.h"
#include "tests/netplay/lib/session_harness.h"
#include "tests/netplay/session/np_match_env.h"
#include "tests/netplay/session/np_rb_fixture.h"

#include <cstdlib>

namespace {

struct Sync {
    u32 epoch, mismatch, load, target;
    u8 slot, kind, flags;
};

class RbEpisode : public MachineTest, public RbBoundFields {
protected:
    sknt_test::Side host, peer;
    u32 saved_peer_seats = 0;

    void SetUp() override
    {
        MachineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(sknt_test::lan_pair_running(host, peer));
        session = host.s;
        sknt_ih_reset(&history, 2);
        sknt_hc_reset(&hc);
        bind_fields(&cpu);
        saved_peer_seats = g_np_peer_seats;
        g_np_peer_seats = 0x2;
        start();
    }
    void TearDown() override
    {
        psx_netplay_rb_shutdown();
        psx_netplay_rb_bind(nullptr);
        g_np_peer_seats = saved_peer_seats;
        g_peer_baseline_ok = 0;
        MachineTest::TearDown();
    }
    void start()
    {
        RbBoundFields::start();
        ASSERT_NE(g_rb, nullptr);
    }
    void restart_as(int slot, int seat_count)
    {
        psx_netplay_rb_shutdown();
        local = slot;
        seats = seat_count;
        sknt_hc_reset(&hc);
        start();
    }
    void at_tick(u32 t) { sknt_session_set_sim_tick(host.s, t); }
    // The ring holds exactly these ticks (one-byte stand-ins: nothing here loads them).
    void ring(const std::set<u32>& ticks)
    {
        rbe_snap_ring_clear(g_snaps);
        for (u32 t : ticks)
            ASSERT_EQ(rbe_snap_ring_store(g_snaps, t, std::malloc(1), 1), 1);
    }
    // A settled timeline through 96 with snapshots around it: a mismatch at 125 loads 96.
    void settled_at_96(void)
    {
        ring(ticks_range(120, 127, {80, 96, 112}));
        sknt_hc_prime_after(&hc, 96);
        g_agreed_valid = 1;
        g_agreed_through = g_agreed_span_lo = 96;
    }
    void flush(void)
    {
        for (int i = 0; i < 4; i++) {
            sknt_session_wait_recv(host.s, 2);
            sknt_session_pump(host.s);
            sknt_session_wait_recv(peer.s, 2);
            sknt_session_pump(peer.s);
        }
    }
    // What the driver sent the peer since the last look.
    std::vector<Sync> peer_syncs(void)
    {
        flush();
        std::vector<Sync> out;
        Sync m{};
        while (sknt_session_take_rb_sync(peer.s, &m.epoch, &m.mismatch, &m.load, &m.target, &m.slot, &m.kind, &m.flags))
            out.push_back(m);
        return out;
    }
    static std::vector<Sync> of_kind(const std::vector<Sync>& all, u8 kind)
    {
        std::vector<Sync> out;
        for (const Sync& m : all)
            if (m.kind == kind)
                out.push_back(m);
        return out;
    }
    void drop_peer_rows(void)
    {
        flush();
        while (sknt_session_take_rb_seal_rows(peer.s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        }
    }
    // The peer's RB_SYNC delivered, then one pump; the driver's lines.
    std::string peer_sends(u32 epoch, u32 mismatch, u32 load, u32 target, u8 slot, u8 kind = 1, u8 flags = 0)
    {
        sknt_session_send_rb_sync(peer.s, epoch, mismatch, load, target, slot, kind, flags);
        flush();
        return pump();
    }
    // The driver's own lines of one call (the scheduler's once-per-process notes left out).
    template <class F>
    static std::string lines_of(F&& f)
    {
        testing::internal::CaptureStderr();
        f();
        return own_lines(testing::internal::GetCapturedStderr());
    }
    static std::string pump(void)
    {
        return lines_of([] { psx_netplay_rb_pump(); });
    }
};

TEST_F(RbEpisode, EpochIdsCountTheLeadersEpisodesAndCarryItsSlot)
{
    restart_as(2, 3);
    settled_at_96();
    at_tick(130);
    for (int i = 0; i < 5; i++) {
        if (i)
            lines_of([] { abort_episode("next"); });
        ASSERT_NE(lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 1); }).find("rb begin epoch="),
                  std::string::npos);
    }
    EXPECT_EQ(sknt_rb_get_epoch_id(g_rb), 42u);
    const std::vector<Sync> begins = of_kind(peer_syncs(), 1);
    ASSERT_FALSE(begins.empty());
    EXPECT_EQ(begins.back().epoch, 42u);

    // Following the peer's epoch 42 makes this machine's next own epoch newer than it.
    restart_as(1, 2);
    ring({112});
    const std::string err = peer_sends(42, 115, 112, 120, 2);
    EXPECT_NE(err.find("corvane: rb follow epoch=42 mismatch=115 load=112 target=120 media_kf=0 (snaps=1 local_slot=1)\n"),
              std::string::npos)
        << err;
    lines_of([] { abort_episode("done following"); });
    settled_at_96();
    lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 0), 1); });
    EXPECT_EQ(sknt_rb_get_epoch_id(g_rb), 49u);
}

// A peer's epoch can raise this machine's count only as far as a next epoch still fits: one
// at the counter's end (0xFFFFFFF9, say) would make the next own epoch wrap to 0 | slot.
TEST_F(RbEpisode, AnEpochAtTheCountersEndIsDroppedAndTheNextOwnEpochStaysFresh)
{
    restart_as(1, 2);
    ring({112});
    at_tick(130);
    EXPECT_EQ(peer_sends(0xFFFFFFF9u, 115, 112, 120, 0),
              "corvane: rb follow DROP epoch=4294967289 load=112 target=120 — epoch past the counter's end\n");
    EXPECT_FALSE(psx_netplay_rb_active());
    EXPECT_EQ(g_epoch, 0u);
    // The highest count with a successor is followed.
    const std::string err = peer_sends(0xFFFFFFF0u, 115, 112, 120, 0);
    EXPECT_NE(err.find("corvane: rb follow epoch=4294967280 "), std::string::npos) << err;
    lines_of([] { abort_episode("done following"); });
    settled_at_96();
    lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 0), 1); });
    EXPECT_EQ(sknt_rb_get_epoch_id(g_rb), 0xFFFFFFF9u) << "the next own epoch";
}

// A media key frame episode brings the host's snapshot of the load tick to the other seats: a
// guest may follow one whose load it does not hold, the host cannot (nothing would ever load).
TEST_F(RbEpisode, OnlyAGuestFollowsAMediaKeyFrameEpisodeWithoutTheLoadsSnapshot)
{
    for (const int slot : {1, 0}) {
        SCOPED_TRACE(slot);
        restart_as(slot, 2);
        ring({96, 112});
        at_tick(130);
        const std::string err = peer_sends(slot ? 8 : 9, 115, 104, 110, u8(1 - slot), 1, 4);
        if (slot) {
            EXPECT_NE(err.find("corvane: rb follow skip-snap load=104 "), std::string::npos) << err;
            EXPECT_TRUE(psx_netplay_rb_active());
        } else {
            EXPECT_NE(err.find("corvane: rb follow REFUSED epoch=9 load=104 — snap missing (ring count=2 newest=112)\n"),
                      std::string::npos)
                << err;
            EXPECT_FALSE(psx_netplay_rb_active());
        }
        EXPECT_FALSE(g_pending_load_valid);
    }
}

// Before Replay nothing was replayed: a leader's extension asking for a re-replay leaves a
// followed episode in its handshake (it used to jump to Replay past the sealed rows and the
// baselines, with a load pending).
TEST_F(RbEpisode, AReReplayExtensionBeforeReplayKeepsTheHandshake)
{
    restart_as(1, 2);
    ring({96, 112});
    at_tick(130);
    ASSERT_NE(peer_sends(8, 115, 112, 118, 0).find("corvane: rb follow epoch=8 "), std::string::npos);
    ASSERT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_BEGUN);
    for (const u32 target : {118u, 121u}) {
        SCOPED_TRACE(target);
        const std::string err = peer_sends(8, 116, 112, target, 0, 1, 2);
        EXPECT_NE(err.find("corvane: rb tip-extend FOLLOW epoch=8 "), std::string::npos) << err;
        EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_BEGUN);
        EXPECT_EQ(sknt_rb_get_target_tick(g_rb), target);
        EXPECT_FALSE(g_pending_load_valid);
        EXPECT_FALSE(g_tip_extend_rereplay);
    }
}

TEST_F(RbEpisode, TheSpanIsCutTo24TicksAndANegativeSlotTravelsAsZero)
{
    settled_at_96();
    at_tick(130);
    // What a previous episode left must not leak into this one.
    g_episode_snap_applied = g_pending_resume_valid = g_empty_span_verify_pending = g_needs_advance = 1;
    const std::string err = lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(125, -1), 1); });
    EXPECT_FALSE(g_episode_snap_applied || g_pending_resume_valid || g_empty_span_verify_pending || g_needs_advance);
    EXPECT_EQ(err, "corvane: rb begin SPAN CAP mismatch=125 load=96 target 130→120 (max_span=24)\n"
                   "corvane: rb seal export slot=0 rows=25 valid=25 span=25\n"
                   "corvane: rb begin epoch=8 mismatch=125 load=96 target=120 slot=-1 light=1 media_kf=0 heal=0 "
                   "(snaps=11 80..127 local_slot=0)\n");
    EXPECT_EQ(sknt_rb_get_corrected_slot(g_rb), -1);
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_BEGUN);
    const std::vector<Sync> begins = of_kind(peer_syncs(), 1);
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].flags, 1u) << "the light-tip recommendation";
    EXPECT_EQ(begins[0].epoch, 8u);
    EXPECT_EQ(begins[0].mismatch, 125u);
    EXPECT_EQ(begins[0].load, 96u);
    EXPECT_EQ(begins[0].target, 120u);
    EXPECT_EQ(begins[0].slot, 0u);
    // The sealed rows went out in chunks of at most 24.
    std::vector<u16> counts;
    u16 count = 0;
    u8 seat = 9;
    while (sknt_session_take_rb_seal_rows(peer.s, nullptr, nullptr, nullptr, &seat, nullptr, nullptr, &count)) {
        counts.push_back(count);
        EXPECT_EQ(seat, 0u);
    }
    EXPECT_EQ(counts, (std::vector<u16>{24, 1}));
}

TEST_F(RbEpisode, WithoutAWatermarkTheBeginIsNoLightTip)
{
    settled_at_96();
    g_agreed_valid = 0;
    at_tick(130);
    lines_of([] { ASSERT_EQ(psx_netplay_rb_begin_rewind(125, 1), 1); });
    EXPECT_EQ(sknt_rb_get_corr_flags(g_rb) & 1, 0);
    const std::vector<Sync> begins = of_kind(peer_syncs(), 1);
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].flags, 0u);
}

TEST_F(RbEpisode, TheCooldownRefusesWithOneLinePerSimUntilItsTick)
{
    // Sims within the input history's reach of the load 96 (a begin further on is refused).
    settled_at_96();
    lines_of([] { arm_rewind_cooldown_ticks(100, 100, "test"); });
    EXPECT_EQ(g_rewind_cooldown_until, 200u);
    at_tick(198);
    std::string err = lines_of([] {
        EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 0);
        EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 0);
    });
    EXPECT_EQ(err, "corvane: rb begin COOLDOWN mismatch=125 sim=198 until=200 streak=0\n");
    at_tick(199);
    err = lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 0); });
    EXPECT_EQ(err, "corvane: rb begin COOLDOWN mismatch=125 sim=199 until=200 streak=0\n");
    at_tick(200);
    err = lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 1); });
    EXPECT_EQ(err.find("COOLDOWN"), std::string::npos);
    EXPECT_TRUE(psx_netplay_rb_active());
}

TEST_F(RbEpisode, RepeatedRefusalsLogOneLineAndTheirCountBeforeTheNext)
{
    ring({});
    at_tick(130);
    const std::string err = lines_of([] {
        for (int i = 0; i < 10; i++)
            EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 0);
        EXPECT_EQ(psx_netplay_rb_begin_rewind(126, 1), 0);
    });
    EXPECT_EQ(err, "corvane: rb begin REFUSED mismatch=125 slot=1 — no confirmed snap (ring count=0 oldest=0 newest=0 "
                   "hc=0 agreed=0)\n"
                   "corvane: rb begin REFUSED (+9 similar for mismatch=125)\n"
                   "corvane: rb begin REFUSED mismatch=126 slot=1 — no confirmed snap (ring count=0 oldest=0 newest=0 "
                   "hc=0 agreed=0)\n");
    EXPECT_FALSE(psx_netplay_rb_active());
}

// The load chosen for a mismatch moves only where the peer's refusals and resolution allow.
TEST_F(RbEpisode, TheLoadAvoidsTheRefusedFloorAndRisesToThePeersResolution)
{
    settled_at_96();
    at_tick(130);
    g_peer_nack_floor = 96;
    std::string err = lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 0); });
    EXPECT_EQ(err.find("corvane: rb choose_load refuse load=96 ≤ peer NACK floor 96\n"), 0u) << err;
    g_peer_nack_floor = 0;

    // Just after a tip hold the choice keeps the agreed tick; the begin itself rises to the
    // newest held tick the peer resolved, and only to a held one.
    g_post_tip_hold_holdoff_t0_ms = psx_host_mono_ms();
    g_peer_resolved_through = 104;
    err = lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 1); });
    EXPECT_EQ(err.find("raise"), std::string::npos) << err;
    EXPECT_EQ(sknt_rb_get_load_tick(g_rb), 96u);
    lines_of([] { abort_episode("next"); });
    g_peer_resolved_through = 112;
    err = lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 1); });
    EXPECT_EQ(err.find("corvane: rb begin raise load 96→112 (peer_resolved=112 — avoid zombie load)\n"), 0u) << err;
    EXPECT_EQ(sknt_rb_get_load_tick(g_rb), 112u);
}

// A peer-ahead refusal leaves the agreed watermark at the refused floor, and it moves on only at
// the next interval tick both confirm; when this machine's misprediction is what keeps that from
// happening, a load must still be found: the newest held tick above the floor and before the
// mismatch that the digest window confirms, or none.
TEST_F(RbEpisode, ALoadAboveTheRefusedFloorIsAHeldTickTheDigestsConfirm)
{
    const struct {
        u32 floor, confirmed, mismatch, load; // confirmed 0: nothing resolved; load 0: refused
    } cases[] = {
        {112, 112, 125, 0},   {112, 119, 125, 0},   {112, 121, 125, 121}, {112, 124, 125, 124},
        {112, 127, 125, 124}, {112, 127, 121, 120}, {121, 124, 125, 124}, {124, 124, 125, 0},
        {124, 127, 127, 126}, {120, 121, 125, 121}, {112, 123, 125, 123}, {112, 0, 125, 0},
        {112, 0xFFFFFF00u, 0xFFFFFFF0u, 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.floor << " " << c.confirmed << " " << c.mismatch);
        ring(ticks_range(120, 127, {80, 96, 112}));
        g_agreed_valid = 1;
        g_agreed_through = g_agreed_span_lo = 112;
        sknt_hc_reset(&hc);
        if (c.confirmed)
            sknt_hc_prime_after(&hc, c.confirmed);
        g_peer_nack_floor = c.floor;
        at_tick(130);
        const std::string err = lines_of([&] { EXPECT_EQ(psx_netplay_rb_begin_rewind(c.mismatch, 1), c.load ? 1 : 0); });
        if (c.load) {
            EXPECT_EQ(sknt_rb_get_load_tick(g_rb), c.load) << err;
            lines_of([] { abort_episode("next"); });
        } else {
            EXPECT_FALSE(sknt_rb_is_active(g_rb)) << err;
        }
        g_peer_nack_floor = 0;
    }
}

// The raise takes the newest held tick above the load up to the peer's resolution, below the
// mismatch; the refused-load floor (below the load here, or the choice refuses) bounds nothing.
TEST_F(RbEpisode, TheRaiseTakesTheNewestHeldTickUpToThePeersResolution)
{
    const struct {
        u32 mismatch, resolved, floor, also_held, load;
    } cases[] = {
        {125, 96, 0, 0, 96},   {125, 97, 0, 0, 96},   {125, 111, 0, 0, 96}, {125, 112, 0, 0, 112},
        {125, 119, 0, 0, 112}, {125, 120, 0, 0, 120}, {125, 124, 0, 0, 124}, {125, 125, 0, 0, 96},
        {124, 124, 0, 0, 96},  {125, 119, 95, 0, 112}, {125, 100, 0, 97, 97}, {125, 97, 0, 97, 97},
    };
    for (const auto& c : cases) {
        settled_at_96();
        if (c.also_held)
            ASSERT_EQ(rbe_snap_ring_store(g_snaps, c.also_held, std::malloc(1), 1), 1);
        at_tick(130);
        g_post_tip_hold_holdoff_t0_ms = psx_host_mono_ms(); // the choice keeps the agreed tick
        g_peer_resolved_through = c.resolved;
        g_peer_nack_floor = c.floor;
        lines_of([&] { EXPECT_EQ(psx_netplay_rb_begin_rewind(c.mismatch, 1), 1); });
        EXPECT_EQ(sknt_rb_get_load_tick(g_rb), c.load) << c.mismatch << " " << c.resolved << " " << c.floor;
        lines_of([] { abort_episode("next"); });
    }
}

// A peer's resolution and a mismatch from the top of the tick space: the raise asks the ring
// once, not once per tick between them (four billion of them).
TEST_F(RbEpisode, TheRaiseCostsOneRingPassHoweverFarThePeersResolution)
{
    settled_at_96();
    at_tick(130);
    g_post_tip_hold_holdoff_t0_ms = psx_host_mono_ms();
    g_peer_resolved_through = 0xFFFFFF00u;
    const std::string err = lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(0xFFFFFFF0u, 1), 1); });
    EXPECT_NE(err.find("corvane: rb begin raise load 96→127 (peer_resolved=4294967040 — avoid zombie load)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(sknt_rb_get_load_tick(g_rb), 127u);
}

// A baseline mismatch at 544 left its fork cap, and nothing retired it: the agreed tick 528 is
// the newest load below the cap. Once the live tick is more than the input history's 128 ticks
// past the load's next tick, a replay from it would run ticks whose inputs are gone (the local
// seat's invented as idle, the other seat's a stand-in): the leader refuses such a begin
// however it chose the load, and a follower refuses one from a leader that did not.
TEST_F(RbEpisode, ALoadWhoseReplayRunsTicksTheHistoryNoLongerHoldsIsRefused)
{
    const struct {
        u32 sim;
        int begun;
        const char* lines; // null: not checked; the refusal of one load is written once
    } cases[] = {
        {560, 1, nullptr},
        {656, 1, nullptr},
        {657, 0,
         "corvane: rb begin REFUSED mismatch=657 load=528 — inputs aged out (sim=657; the history holds 128 ticks)\n"},
        {768, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sim);
        ring(ticks_range(c.sim - 8, c.sim - 1, {512, 528, 544}));
        sknt_hc_reset(&hc);
        sknt_hc_prime_after(&hc, 528);
        g_agreed_valid = 1;
        g_agreed_through = g_agreed_span_lo = 528;
        g_bl_fork_cap = 544;
        at_tick(c.sim);
        const std::string err = lines_of([&] { EXPECT_EQ(psx_netplay_rb_begin_rewind(c.sim, 0), c.begun); });
        if (c.lines)
            EXPECT_EQ(err, c.lines);
        if (c.begun) {
            EXPECT_EQ(sknt_rb_get_load_tick(g_rb), 528u) << err;
            lines_of([] { abort_episode("next"); });
        } else {
            EXPECT_FALSE(sknt_rb_is_active(g_rb));
            EXPECT_TRUE(of_kind(peer_syncs(), 1).empty()) << "no begin went out";
        }
        peer_syncs();
    }
    g_bl_fork_cap = 0;

    // The follower, its session at 768: refused with a refusal on the wire; a begin whose span
    // is empty replays nothing and is followed.
    EXPECT_EQ(peer_sends(41, 768, 528, 552, 1),
              "corvane: rb follow REFUSED epoch=41 load=528 — inputs aged out (sim=768)\n"
              "corvane: rb follow NACK epoch=41 load=528 frontier=528\n");
    EXPECT_FALSE(sknt_rb_is_active(g_rb));
    const std::vector<Sync> nacks = of_kind(peer_syncs(), 0);
    ASSERT_FALSE(nacks.empty());
    EXPECT_EQ(nacks[0].epoch, 41u);
    EXPECT_EQ(nacks[0].load, 528u);
    EXPECT_NE(peer_sends(49, 768, 528, 528, 1).find("corvane: rb follow epoch=49 "), std::string::npos);
}

TEST_F(RbEpisode, TheBeginIsRepeatedUntilThePeersBaselinesAreIn)
{
    settled_at_96();
    at_tick(130);
    lines_of([] { psx_netplay_rb_begin_rewind(125, 1); });
    peer_syncs();
    // First repeat at once, then not before 40 ms have passed; the second repeat is logged.
    EXPECT_EQ(pump(), "");
    g_last_begin_rexmit_ms = psx_host_mono_ms();
    EXPECT_EQ(pump(), "");
    EXPECT_EQ(of_kind(peer_syncs(), 1).size(), 1u);
    g_last_begin_rexmit_ms -= 41;
    EXPECT_EQ(pump(), "corvane: rb BEGIN rexmit epoch=8 load=96 target=120\n");
    const std::vector<Sync> again = of_kind(peer_syncs(), 1);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].epoch, 8u);
    g_last_begin_rexmit_ms -= 41;
    EXPECT_EQ(pump(), "") << "logged once per episode";
    EXPECT_EQ(of_kind(peer_syncs(), 1).size(), 1u);

    g_peer_baseline_ok = 1;
    g_last_begin_rexmit_ms -= 41;
    pump();
    EXPECT_TRUE(of_kind(peer_syncs(), 1).empty());
}

TEST_F(RbEpisode, AFollowerNeverRepeatsTheBegin)
{
    ring({112});
    at_tick(118);
    peer_sends(9, 115, 112, 120, 1);
    ASSERT_TRUE(sknt_rb_is_from_peer_notify(g_rb));
    for (int i = 0; i < 3; i++) {
        g_last_begin_rexmit_ms = 0;
        pump();
    }
    EXPECT_TRUE(of_kind(peer_syncs(), 1).empty());
}

// A late copy of the begin of an episode this machine followed (its leader resends the begin
// until the baselines meet) reaches it after that episode ended and ours began: no second
// leader, so ours goes on and nothing is aborted on either side.
TEST_F(RbEpisode, ALateBeginOfAFollowedEpisodeEndsNoEpisodeOfOurs)
{
    restart_as(1, 2);
    ring({112});
    peer_sends(16, 100, 112, 118, 0);
    ASSERT_EQ(sknt_rb_get_epoch_id(g_rb), 16u);
    lines_of([] { abort_episode("the followed episode ended"); });
    g_last_commit_epoch = 16;
    settled_at_96();
    at_tick(130);
    lines_of([] { ASSERT_EQ(psx_netplay_rb_begin_rewind(125, 0), 1); });
    ASSERT_EQ(sknt_rb_get_epoch_id(g_rb), 25u);
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_AWAIT_BASELINE);
    g_agreed_valid = 0;
    sknt_hc_reset(&hc);
    peer_syncs();
    const std::string err = peer_sends(16, 100, 112, 118, 0);
    EXPECT_EQ(err.find("tie-break YIELD"), std::string::npos) << err;
    EXPECT_NE(err.find("corvane: rb tie-break IGNORE peer epoch=16 (already followed here) — keep our epoch=25\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(peer_sends(16, 100, 112, 118, 0).find("IGNORE"), std::string::npos) << "logged once per epoch";
    EXPECT_EQ(sknt_rb_get_epoch_id(g_rb), 25u);
    EXPECT_FALSE(sknt_rb_is_from_peer_notify(g_rb));
    EXPECT_TRUE(of_kind(peer_syncs(), 2).empty()) << "no abort announced";
    // A newer begin of that leader is still a second leader: ours yields to it.
    EXPECT_NE(peer_sends(32, 126, 112, 130, 0).find("corvane: rb tie-break YIELD our epoch=25 to peer epoch=32"),
              std::string::npos);
}

// Our episode begun from slot 1 meets the peer's begin from slot 0.
TEST_F(RbEpisode, TwoLeadersAtOnceTheLowerSlotWins)
{
    struct Case {
        u32 phase;
        u8 snap_applied;
        bool yields;
        const char* yield_line;
    } cases[] = {
        {1, 0, true, "corvane: rb tie-break YIELD our epoch=9 to peer epoch=16 (slot 0 beats 1)\n"},
        {2, 1, true, "corvane: rb tie-break YIELD our epoch=9 to peer epoch=16 (slot 0 beats 1; post-snap)\n"},
        {3, 1, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        restart_as(1, 2);
        settled_at_96();
        at_tick(130);
        lines_of([] { arm_rewind_cooldown_ticks(0, 10, "earlier"); });
        at_tick(130);
        lines_of([] { ASSERT_EQ(psx_netplay_rb_begin_rewind(125, 0), 1); });
        ASSERT_EQ(sknt_rb_get_epoch_id(g_rb), 9u);
        sknt_rb_set_phase(g_rb, c.phase);
        g_episode_snap_applied = c.snap_applied;
        g_agreed_valid = 0;
        sknt_hc_reset(&hc);
        const std::string err = peer_sends(16, 100, 112, 118, 0);
        if (c.yields) {
            EXPECT_EQ(err.find(c.yield_line), 0u) << err;
            EXPECT_NE(err.find("tie-break yield (dual initiation)"), std::string::npos) << "the abort's reason";
            const std::vector<Sync> aborts = of_kind(peer_syncs(), 2);
            ASSERT_EQ(aborts.size(), 1u) << "the yield is announced (its copies fold in the peer's queue)";
            for (const Sync& a : aborts)
                EXPECT_TRUE(a.epoch == 9 && a.mismatch == 0 && a.load == 0) << "class 0, no realign tick";
            EXPECT_NE(err.find("corvane: rb rewind cooldown cleared (tie-break yield)\n"), std::string::npos);
            EXPECT_NE(err.find("corvane: rb follow epoch=16 "), std::string::npos) << err;
            EXPECT_EQ(sknt_rb_get_epoch_id(g_rb), 16u);
            EXPECT_TRUE(sknt_rb_is_from_peer_notify(g_rb));
        } else {
            // From Replay on ours runs to its end; theirs waits in the stash.
            EXPECT_EQ(err, "corvane: rb BEGIN stashed epoch=16 load=112 target=118 (local episode still active — apply "
                           "when idle)\n");
            EXPECT_EQ(sknt_rb_get_epoch_id(g_rb), 9u);
            EXPECT_EQ(peer_sends(16, 100, 112, 118, 0), "") << "logged once per stash";
            lines_of([] { abort_episode("ours ended"); });
            const std::string later = pump();
            EXPECT_EQ(later.find("corvane: rb BEGIN unstash epoch=16 load=112 target=118\n"), 0u) << later;
            EXPECT_EQ(sknt_rb_get_epoch_id(g_rb), 16u);
        }
    }

    // A newer begin from the leader we follow is no second leader: it waits in the stash.
    restart_as(1, 2);
    ring({112});
    peer_sends(16, 100, 112, 118, 0);
    ASSERT_EQ(sknt_rb_get_epoch_id(g_rb), 16u);
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
    EXPECT_EQ(peer_sends(24, 100, 112, 119, 0),
              "corvane: rb BEGIN stashed epoch=24 load=112 target=119 (local episode still active — apply when idle)\n");

    // The same begin again once idle is followed at once and leaves no stash behind.
    lines_of([] { abort_episode("ours ended"); });
    EXPECT_NE(peer_sends(24, 100, 112, 119, 0).find("corvane: rb follow epoch=24 "), std::string::npos);
    EXPECT_FALSE(g_stash_begin_valid);

    // Our slot is lower: the peer's begin is dropped, its repeats only counted.
    restart_as(0, 2);
    settled_at_96();
    at_tick(130);
    lines_of([] { ASSERT_EQ(psx_netplay_rb_begin_rewind(125, 1), 1); });
    ASSERT_EQ(sknt_rb_get_epoch_id(g_rb), 8u);
    g_peer_baseline_ok = 1; // no begin repeats between the lines looked at
    EXPECT_EQ(peer_sends(9, 100, 96, 118, 1),
              "corvane: rb tie-break WIN our epoch=8 over peer epoch=9 (slot 0 beats 1) — drop\n");
    sknt_session_send_rb_sync(peer.s, 9, 101, 96, 118, 1, 1, 0); // same epochs, another message
    flush();
    EXPECT_EQ(pump(), "");
    EXPECT_EQ(peer_sends(17, 100, 96, 118, 1), "corvane: rb tie-break WIN (suppressed 1 repeats)\n"
                                               "corvane: rb tie-break WIN our epoch=8 over peer epoch=17 (slot 0 beats "
                                               "1) — drop\n");
    EXPECT_EQ(sknt_rb_get_epoch_id(g_rb), 8u);
    EXPECT_FALSE(sknt_rb_is_from_peer_notify(g_rb));
}

TEST_F(RbEpisode, ZombieBeginsAreRefusedAndAStashedOneDropped)
{
    ring({112, 120});
    at_tick(130);
    g_last_commit_epoch = 9;
    const std::string err = peer_sends(9, 115, 112, 120, 1);
    EXPECT_EQ(err, "corvane: rb follow REFUSED epoch=9 load=112 — already committed (zombie epoch)\n"
                   "corvane: rb follow NACK epoch=9 load=112 frontier=0\n");
    EXPECT_FALSE(psx_netplay_rb_active());
    const std::vector<Sync> nacks = of_kind(peer_syncs(), 0);
    ASSERT_FALSE(nacks.empty());
    EXPECT_EQ(nacks[0].epoch, 9u);
    EXPECT_EQ(nacks[0].mismatch, 115u);
    EXPECT_EQ(nacks[0].load, 112u);

    // The frontier a refusal carries: never a watermark that is not valid or is older than the
    // ring's oldest snapshot, and the window's resolved tick only while it confirms it.
    g_agreed_through = 120;
    EXPECT_EQ(follow_refusal_frontier(), 0u);
    g_agreed_valid = 1;
    g_agreed_through = 112;
    EXPECT_EQ(follow_refusal_frontier(), 112u) << "as old as the oldest snapshot";
    g_agreed_through = 100;
    EXPECT_EQ(follow_refusal_frontier(), 0u);
    sknt_hc_prime_after(&hc, 118);
    EXPECT_EQ(follow_refusal_frontier(), 118u);
    sknt_hc_reset(&hc);
    g_agreed_valid = 0;

    // A load behind the agreed watermark is followed in an episode new to this machine (its
    // leader chose the load before it heard of the watermark); in one it already ran, or one
    // its leader aborted, it is a zombie, and the refusal carries the watermark as the frontier.
    g_agreed_valid = 1;
    g_agreed_through = 120;
    EXPECT_NE(peer_sends(17, 115, 112, 124, 1).find("corvane: rb follow epoch=17 "), std::string::npos);
    lines_of([] { abort_episode("followed"); });
    EXPECT_EQ(peer_sends(17, 115, 112, 124, 1),
              "corvane: rb follow REFUSED epoch=17 load=112 — behind agreed tip=120 (zombie load)\n"
              "corvane: rb follow NACK epoch=17 load=112 frontier=120\n");
    EXPECT_NE(peer_sends(1, 115, 112, 124, 1).find("— behind agreed tip=120 (zombie load)\n"), std::string::npos)
        << "an older episode of that leader";
    g_peer_abort_last_epoch = 41;
    EXPECT_NE(peer_sends(41, 115, 112, 124, 1).find("— behind agreed tip=120 (zombie load)\n"), std::string::npos)
        << "an episode its leader aborted";
    g_peer_abort_last_epoch = u32(-1);
    EXPECT_NE(peer_sends(25, 115, 112, 124, 1).find("corvane: rb follow epoch=25 "), std::string::npos)
        << "a newer episode of that leader";
    lines_of([] { abort_episode("followed"); });
    const Sync nack = of_kind(peer_syncs(), 0).back();
    EXPECT_EQ(nack.target, 120u);
    EXPECT_EQ(nack.slot, 1u);
    EXPECT_EQ(nack.flags, 0u);
    // At the watermark itself the begin is followed.
    EXPECT_NE(peer_sends(25, 122, 120, 124, 1).find("corvane: rb follow epoch=25 "), std::string::npos);
    lines_of([] { abort_episode("next"); });
    // The chain tip needs no snapshot of its own while the ownership skip holds.
    g_ownership_skip_snap = 1;
    g_agreed_through = 121;
    const std::string skip = peer_sends(33, 123, 121, 124, 1);
    EXPECT_EQ(skip.find("corvane: rb follow skip-snap load=121 (ownership chain tip)\n"), 0u) << skip;
    EXPECT_EQ(sknt_rb_get_epoch_id(g_rb), 33u);
    lines_of([] { abort_episode("next"); });
    g_ownership_skip_snap = 0;

    // A stashed begin of the committed epoch is dropped once idle.
    g_stash_begin_valid = 1;
    g_stash_begin_epoch = 9;
    g_stash_begin_load = 112;
    EXPECT_EQ(lines_of([] { apply_stashed_begin(); }), "");
    EXPECT_FALSE(g_stash_begin_valid);
    EXPECT_FALSE(psx_netplay_rb_active());
}

TEST_F(RbEpisode, ABeginAheadOfTheSessionIsJoinedOnceItsLoadTickPassed)
{
    ring({96});
    at_tick(100);
    const char* defer = "corvane: rb follow DEFER epoch=9 load=112 — not reached yet (sim=100); joining when it arrives\n";
    EXPECT_EQ(peer_sends(9, 115, 112, 120, 1), defer);
    EXPECT_EQ(peer_sends(9, 116, 112, 120, 1), "") << "the same epoch is recorded once";
    EXPECT_FALSE(psx_netplay_rb_active());
    ring({96, 112});
    at_tick(112);
    EXPECT_EQ(pump(), "");
    at_tick(113);
    const std::string err = pump();
    EXPECT_EQ(err.find("corvane: rb follow JOIN epoch=9 load=112 (sim=113)\n"), 0u) << err;
    EXPECT_NE(err.find("corvane: rb follow epoch=9 mismatch=116 load=112 target=120"), std::string::npos) << err;
    EXPECT_EQ(sknt_rb_get_epoch_id(g_rb), 9u);
    EXPECT_FALSE(g_join_valid);
    lines_of([] { abort_episode("end"); });
    EXPECT_EQ(pump().find("JOIN"), std::string::npos) << "joined once";
    EXPECT_FALSE(psx_netplay_rb_active());
}

TEST_F(RbEpisode, ARefusalIsSent24TimesInAllAndARepeatDoesNotRestartIt)
{
    ring({112});
    at_tick(130);
    g_last_commit_epoch = 9;
    // Decided outside a pump call so that each look at the peer sees one call's send.
    lines_of([] { begin_follower(9, 115, 112, 120, 1, 0); });
    size_t sent = of_kind(peer_syncs(), 0).size();
    for (int i = 0; i < 10; i++) {
        pump();
        sent += of_kind(peer_syncs(), 0).size();
    }
    // The same refusal decided again while pending: counted, not sent afresh, not logged.
    EXPECT_EQ(peer_sends(9, 115, 112, 120, 1), "");
    sent += of_kind(peer_syncs(), 0).size();
    for (int i = 0; i < 30; i++) {
        pump();
        sent += of_kind(peer_syncs(), 0).size();
    }
    EXPECT_EQ(sent, 24u);
    EXPECT_FALSE(g_follow_nack_pending);
}

TEST_F(RbEpisode, SealRowsBeforeTheirEpisodeAreStashedAndAppliedAtItsBegin)
{
    ring({112});
    at_tick(130);
    SkntInputFrame rows[9] = {};
    for (u32 i = 0; i < 9; i++) {
        rows[i].buttons = u16(0x100 + i);
        rows[i].present = 1;
    }
    // Nine epochs not begun: the ninth overwrites the eighth entry.
    std::string err;
    for (u32 k = 0; k < 9; k++) {
        sknt_session_send_rb_seal_rows(peer.s, 8 * (k + 1) + 1, 112, 120, 1, 0, rows, 9);
        flush();
        err += pump();
    }
    EXPECT_EQ(err, "corvane: rb seal_rows stashed epoch=9 slot=1 row_begin=0 n=9 (episode not active yet)\n");
    EXPECT_EQ(g_stash_seal_rows[6].epoch, 57u);
    EXPECT_EQ(g_stash_seal_rows[7].epoch, 73u);

    err = peer_sends(73, 115, 112, 120, 1);
    EXPECT_NE(err.find("corvane: rb seal_rows unstash epoch=73 slot=1 row_begin=0 n=9\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("unstash epoch=65"), std::string::npos);
    for (const NpRbStashRows& st : g_stash_seal_rows)
        EXPECT_FALSE(st.used);
    // The peer's rows complete the seal: straight on to the baseline phase and its load.
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_AWAIT_BASELINE);
    EXPECT_TRUE(g_pending_load_valid);
    EXPECT_EQ(g_pending_load_tick, 112u);
    SkntInputFrame got{};
    ASSERT_TRUE(sknt_rb_get_sealed_frame(g_rb, 1, 115, &got));
    EXPECT_EQ(got.buttons, 0x103u);
}

TEST_F(RbEpisode, SealRowsOfTheRunningEpisodeCompleteItAndASilentPeerTimesOut)
{
    settled_at_96();
    at_tick(130);
    lines_of([] { psx_netplay_rb_begin_rewind(125, 1); });
    drop_peer_rows();
    // Silent: 4 s without progress end the episode.
    g_seal_wait_ms = psx_host_mono_ms() - 3500;
    pump();
    EXPECT_TRUE(psx_netplay_rb_active()) << "not before 4 s";
    g_seal_wait_ms = psx_host_mono_ms() - 4001;
    EXPECT_NE(pump().find("seal timeout (peer missing snap / NACK lost)"), std::string::npos);
    EXPECT_FALSE(psx_netplay_rb_active());

    // The peer's rows for the whole span move the next episode to the baseline phase.
    lines_of([] { psx_netplay_rb_begin_rewind(125, 1); });
    const u32 e = sknt_rb_get_epoch_id(g_rb);
    SkntInputFrame rows[24] = {};
    for (SkntInputFrame& r : rows)
        r.present = 1;
    sknt_session_send_rb_seal_rows(peer.s, e, 96, 120, 1, 0, rows, 24);
    flush();
    pump();
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_BEGUN) << "one row still owed";
    sknt_session_send_rb_seal_rows(peer.s, e, 96, 120, 1, 24, rows, 1);
    flush();
    pump();
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_AWAIT_BASELINE);
    EXPECT_EQ(g_pending_load_tick, 96u);

    // Rows for this machine's own seat are never taken from a peer.
    SkntInputFrame mine{};
    ASSERT_TRUE(sknt_rb_get_sealed_frame(g_rb, 0, 100, &mine));
    for (SkntInputFrame& r : rows)
        r.buttons = 0x1234;
    sknt_session_send_rb_seal_rows(peer.s, e, 96, 120, 0, 0, rows, 24);
    flush();
    EXPECT_EQ(pump(), "corvane: rb seal_rows DROP epoch=" + std::to_string(e) + " slot=0 (this machine's own seat)\n");
    SkntInputFrame after{};
    ASSERT_TRUE(sknt_rb_get_sealed_frame(g_rb, 0, 100, &after));
    EXPECT_EQ(after.buttons, mine.buttons);
}

// A peer that sends spans no seal holds: dropped with one line per epoch, nothing begun, no
// epoch raised, a running episode untouched.
TEST_F(RbEpisode, BeginsWithSpansNoSealHoldsAreDropped)
{
    ring({96, 112});
    at_tick(130);
    EXPECT_EQ(peer_sends(0xFFFFFFF8u, 115, 112, 100, 0),
              "corvane: rb follow DROP epoch=4294967288 load=112 target=100 — span outside the seal\n");
    EXPECT_EQ(peer_sends(0xFFFFFFF8u, 116, 112, 90, 0), "");
    EXPECT_EQ(peer_sends(9, 115, 96, 96 + 64, 1),
              "corvane: rb follow DROP epoch=9 load=96 target=160 — span outside the seal\n");
    EXPECT_FALSE(psx_netplay_rb_active());
    EXPECT_EQ(g_epoch, 0u);
    peer_sends(9, 115, 96, 96 + 63, 1);
    EXPECT_TRUE(psx_netplay_rb_active()) << "the longest span the seal holds";
    EXPECT_EQ(sknt_rb_get_seal_span(g_rb), 64u);
}

// Without the episode object the pump leaves the queues alone (a later start takes them).
TEST_F(RbEpisode, APumpWithoutTheDriverTakesNothing)
{
    psx_netplay_rb_shutdown();
    sknt_session_send_rb_sync(peer.s, 9, 115, 112, 120, 1, 1, 0);
    flush();
    EXPECT_EQ(pump(), "");
    EXPECT_EQ(sknt_session_take_rb_sync(host.s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST_F(RbEpisode, APeerCommitIsAppliedOnlyWhenNewer)
{
    peer_sends(9, 0, 150, 0, 0, 3);
    EXPECT_EQ(g_peer_commit_epoch, 9u);
    EXPECT_EQ(g_peer_commit_tick, 150u);
    peer_sends(9, 0, 140, 0, 0, 3);
    EXPECT_EQ(g_peer_commit_tick, 150u);
    peer_sends(9, 0, 160, 0, 0, 3);
    EXPECT_EQ(g_peer_commit_tick, 160u);
    peer_sends(17, 0, 0, 0, 0, 3);
    EXPECT_EQ(g_peer_commit_epoch, 9u) << "a commit without a tick";
}

// Movie media recorded from lo through hi (no end yet): the media range runs to hi + 24.
void media_range(u32 lo, u32 hi)
{
    g_fmv_media_lo = lo;
    g_fmv_media_hi = hi;
}

TEST_F(RbEpisode, WithoutKeyFramesNoEpisodeBeginsIntoMovieMediaOrTheLockstep)
{
    ScopedEnv env(EnvCase{{"PSX_NET_FMV_MEDIA_KF", "0"}});
    settled_at_96();
    at_tick(130);
    const struct {
        const char* name;
        u32 lo, hi, lockstep_until;
        u8 desync;
        const char* line;
    } rows[] = {
        {"lockstep", 0, 0, 200, 0,
         "corvane: rb begin REFUSED mismatch=125 — FMV lockstep (no tip episode; admit waits for wire)\n"},
        {"lockstep held", 0, 0, 200, 1,
         "corvane: rb begin REFUSED mismatch=125 — FMV lockstep (no tip episode; admit waits for wire) [DESYNC "
         "hold]\n"},
        {"mismatch in media", 100, 110, 0, 0,
         "corvane: rb begin REFUSED mismatch=125 — FMV media-range (lo=100 hi=110 settle_until=134; no episode into "
         "media)\n"},
        {"load in media", 90, 100, 0, 0,
         "corvane: rb begin REFUSED mismatch=125 load=96 — FMV media-range load (lo=90 hi=100 settle_until=124)\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        media_range(r.lo, r.hi);
        g_fmv_lockstep_until = r.lockstep_until;
        g_fmv_desync_unmatched = r.desync;
        g_fmv_unmatched_desync_arm_sim = r.desync ? 130 : 0;
        at_tick(130);
        const std::string err = lines_of([] {
            EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 0);
            EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 0);
        });
        EXPECT_EQ(err, r.line) << "one line per sim";
        EXPECT_FALSE(psx_netplay_rb_active());
        at_tick(131);
        EXPECT_EQ(lines_of([] { psx_netplay_rb_begin_rewind(125, 1); }), r.line) << "and again the next sim";
    }
    EXPECT_TRUE(of_kind(peer_syncs(), 1).empty());
    media_range(0, 0);
    g_fmv_lockstep_until = 0;
    g_fmv_desync_unmatched = 0;
    EXPECT_NE(lines_of([] { psx_netplay_rb_begin_rewind(125, 1); }).find("rb begin epoch="), std::string::npos)
        << "outside the movie the begin proceeds";
}

TEST_F(RbEpisode, WithKeyFramesAnEpisodeThroughMediaIsAMediaKeyFrameEpisodeOnBothSides)
{
    ScopedEnv env(EnvCase{{"PSX_NET_FMV_MEDIA_KF", "1"}});
    settled_at_96();
    at_tick(130);
    media_range(100, 110);
    std::string err = lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 1); });
    // The load choice walks up to the newest held tick before the mismatch: the key frame carries the state.
    EXPECT_NE(err.find("corvane: rb begin epoch=8 mismatch=125 load=124 target=130 slot=1 light=0 media_kf=1 heal=0 "),
              std::string::npos)
        << err;
    EXPECT_EQ(g_media_kf_episode, 1);
    EXPECT_EQ(g_media_kf_ready | g_media_kf_host_armed | g_media_kf_sending, 0);
    lines_of([] { maybe_rexmit_begin(); });
    std::vector<Sync> begins = of_kind(peer_syncs(), 1);
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(begins[0].flags, 4u) << "the media key frame bit, no light tip through media";
    EXPECT_EQ(begins[1].flags, 0u) << "a repeated begin does not carry the media bit";
    lines_of([] { abort_episode("next"); });
    // Inside the lockstep only a key frame episode or a heal may begin.
    g_fmv_lockstep_until = 200;
    EXPECT_NE(lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 0); }).find("— FMV lockstep"),
              std::string::npos);
    g_fmv_platform_nondet = 1;
    lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 1); });
    EXPECT_EQ(g_media_kf_episode, 1);
    lines_of([] { abort_episode("next"); });
    g_fmv_platform_nondet = 0;
    g_fmv_lockstep_until = 0;
    media_range(0, 0);
    lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 1); });
    EXPECT_EQ(g_media_kf_episode, 0) << "no movie, no key frame";
    lines_of([] { abort_episode("next"); });

    // The follower: the leader's bit makes a media key frame episode; the key frame brings the
    // state of a load it holds no snapshot of, or one past its settled frontier.
    restart_as(1, 2);
    ring({96});
    at_tick(130);
    g_fmv_lockstep_until = 200;
    EXPECT_EQ(peer_sends(5, 115, 96, 120, 0),
              "corvane: rb follow REFUSED epoch=5 load=96 — FMV lockstep\n"
              "corvane: rb follow NACK epoch=5 load=96 frontier=0\n")
        << "inside the lockstep only a key frame episode is followed";
    g_fmv_lockstep_until = 0;
    err = peer_sends(9, 115, 112, 120, 0, 1, 4);
    EXPECT_EQ(err.find("corvane: rb follow skip-snap load=112 (ownership chain tip)\n"), 0u) << err;
    EXPECT_NE(err.find("corvane: rb follow epoch=9 mismatch=115 load=112 target=120 media_kf=1 "), std::string::npos)
        << err;
    EXPECT_EQ(g_post_fmv_heal_kf, 0);
    lines_of([] { abort_episode("next"); });
    // The frontier is the watermark raised to what the episode object resolved (120 above).
    ring({96, 124});
    at_tick(135);
    g_agreed_valid = 1;
    g_agreed_through = g_agreed_span_lo = 96;
    err = peer_sends(25, 126, 124, 130, 0, 1, 0);
    EXPECT_EQ(err.find("corvane: rb follow REFUSED epoch=25 load=124 — past frontier=120 (unconfirmed tip)\n"), 0u)
        << "without the bit and outside media the frontier holds: " << err;
    err = peer_sends(17, 126, 124, 130, 0, 1, 4);
    EXPECT_EQ(err.find("corvane: rb follow MEDIA-KF allow load=124 past frontier=120 (keyframe reconciles)\n"), 0u)
        << err;
    EXPECT_TRUE(psx_netplay_rb_active());
}

TEST_F(RbEpisode, TheFollowerRefusesAMovieEpisodeWithoutKeyFrames)
{
    ScopedEnv env(EnvCase{{"PSX_NET_FMV_MEDIA_KF", "0"}});
    ring({112});
    at_tick(130);
    EXPECT_EQ(peer_sends(9, 115, 112, 120, 1, 1, 4),
              "corvane: rb follow REFUSED epoch=9 — MEDIA-KF disabled but peer requested media episode\n"
              "corvane: rb follow NACK epoch=9 load=112 frontier=0\n");
    g_fmv_lockstep_until = 200;
    g_fmv_desync_unmatched = 1;
    g_fmv_unmatched_desync_arm_sim = 130;
    EXPECT_EQ(peer_sends(17, 115, 112, 120, 1),
              "corvane: rb follow REFUSED epoch=17 load=112 — FMV lockstep [DESYNC hold]\n"
              "corvane: rb follow NACK epoch=17 load=112 frontier=0\n");
    EXPECT_FALSE(psx_netplay_rb_active());
    EXPECT_EQ(of_kind(peer_syncs(), 0).size(), 2u);
}

TEST_F(RbEpisode, APostMovieHealIsApplyOnlyAndTheFourthAtOneForkIsAStorm)
{
    ScopedEnv env(EnvCase{{"PSX_NET_FMV_MEDIA_KF", "1"}});
    settled_at_96();
    at_tick(130);
    g_post_fmv_heal_sticky_until = 400;
    for (u32 loop = 1; loop <= 3; loop++) {
        SCOPED_TRACE(loop);
        g_post_fmv_heal_requested = 1;
        const std::string err = lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 1); });
        const std::string cap = "corvane: rb begin post-FMV heal KF CAP target 130→124 (apply-only; mismatch=125 "
                                "load=124 loop=" + std::to_string(loop) + ")\n";
        EXPECT_NE(err.find(cap), std::string::npos) << err;
        EXPECT_EQ(sknt_rb_get_target_tick(g_rb), 124u);
        EXPECT_EQ(g_post_fmv_heal_kf, 1);
        EXPECT_EQ(g_post_fmv_heal_fork_tick, 125u);
        EXPECT_EQ(g_post_fmv_heal_requested, 0);
        EXPECT_EQ(g_media_kf_episode, 1);
        EXPECT_NE(err.find(" media_kf=1 heal=1 "), std::string::npos) << err;
        lines_of([] { abort_episode("next"); });
        g_rewind_cooldown_until = 0;
    }
    EXPECT_EQ(of_kind(peer_syncs(), 1)[0].flags & 4, 4);
    g_post_fmv_heal_requested = 1;
    const std::string err = lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(125, 1), 0); });
    EXPECT_NE(err.find("corvane: rb DESYNC — post-FMV heal loop storm fork=125 (4×) — tip+1 platform nondet; §114 "
                       "keep-live KF stream, cooldown 600 ticks\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("corvane: rb rewind cooldown until sim=730 (DESYNC post-FMV heal loop storm)\n"),
              std::string::npos)
        << err;
    EXPECT_FALSE(psx_netplay_rb_active());
    EXPECT_EQ(g_fmv_platform_nondet, 1);
    EXPECT_EQ(g_post_fmv_heal_requested | g_post_fmv_heal_kf, 0);
    // Another fork starts its own count.
    g_fmv_platform_nondet = 0;
    g_fmv_desync_unmatched = 0;
    g_rewind_cooldown_until = 0;
    g_post_fmv_heal_requested = 1;
    lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(124, 1), 1); });
    EXPECT_EQ(g_post_fmv_heal_loop_fork, 124u);
    EXPECT_EQ(g_post_fmv_heal_loop_count, 1u);
    lines_of([] { abort_episode("next"); });

    // The follower of an apply-only heal (target at most 4 past the load, the mismatch above it).
    restart_as(1, 2);
    ring({112});
    at_tick(130);
    g_post_fmv_heal_sticky_until = 400;
    peer_sends(9, 115, 112, 112, 0, 1, 4);
    EXPECT_EQ(g_media_kf_episode, 1);
    EXPECT_EQ(g_post_fmv_heal_kf, 1);
    EXPECT_EQ(g_post_fmv_heal_fork_tick, 115u);
    lines_of([] { abort_episode("next"); });
    peer_sends(17, 115, 112, 117, 0, 1, 4);
    EXPECT_EQ(g_media_kf_episode, 1);
    EXPECT_EQ(g_post_fmv_heal_kf, 0) << "a span of 5 replays: no apply-only heal";
}

} // namespace
