// The tip hold against a hand-played peer: entering it (the hold's end, the watermark, eight
// RESOLVED and POST repeats), late corrections folded in and their re-replays deferred, the
// commit (RB_SYNC commit three times, clamped to a deferred re-replay's tick, none for tick 0),
// the confirmed frontier absorbed before a flush, the peer's commit below an extension, and the
// release poll's caps and quiet windows, through the pump too; extensions in Replay and Verify,
// the re-replay from the live machine, begins during the hold and a follower's extension.
#include "tests/netplay/session/np_rb_wire_fixture.h"

#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_rb_abort.h"
#include "netplay/session/np_rb_tip_hold.h"

namespace {

// The cases build their hold with hold(), which sets the Verify phase and the post fields by hand
// before calling enter_tip_hold, so no digests need to be exchanged with the peer first. Driver
// state lives in globals, so a case that runs several holds must end each one, or give the next a
// new epoch.
class RbTip : public RbWire {
protected:
    void TearDown() override
    {
        // The staged pad is how a case fakes a button held by the local player. It is a global, so
        // left valid it would still count as held in the next test's release poll.
        g_np.staged_pad_valid = 0;
        RbWire::TearDown();
    }
    // An episode load..tip of epoch 41, its post sent, entered into the hold with the session
    // at sim; the lines written.
    std::string hold(u32 load, u32 tip, u32 sim, u32 epoch = 41, bool follower = false)
    {
        begin(epoch, load, tip, follower);
        sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_VERIFY);
        // These four fields are what a finished replay leaves behind: a post already sent for the
        // tip, with its digests. The entry repeats that digest, so the first case can look for
        // 0x1234 in the POST datagrams.
        g_local_post_sent = 1;
        g_post_target = tip;
        g_post_digest = 0x1234;
        g_post_av = 0x5678;
        at_tick(sim);
        // Whatever begin() sent is thrown away here, so a case that looks at the wire afterwards
        // sees the datagrams of the entry alone.
        drop_sent();
        return lines_of([&] { enter_tip_hold(tip); });
    }
    // Every datagram the driver sent since the last look, decoded.
    std::vector<SkntMsg> all_sent()
    {
        // Draining takes the datagrams off the peer's side, so a case that counts two message
        // types must count both in one returned vector. A datagram that does not decode is dropped
        // and shows up as a count too low.
        std::vector<SkntMsg> out;
        for (auto& d : wire.peer.drain(5)) {
            SkntMsg m{};
            if (sknt_proto_decode(d.data(), d.size(), SKNT_PROTO_TAG, &m) == 0)
                out.push_back(m);
        }
        return out;
    }
    static int count(const std::vector<SkntMsg>& msgs, u16 type)
    {
        int n = 0;
        for (const SkntMsg& m : msgs)
            n += m.type == type;
        return n;
    }
    // In a commit (kind 3) the load field carries the tick committed through, so syncs(3, 100)
    // counts commits of tick 100. Reading uses the messages up: a second call sees only what was
    // sent since.
    int syncs(u8 kind, u32 load_field)
    {
        int n = 0;
        for (const SkntMsg& m : sent(SKNT_MSG_RB_SYNC))
            n += m.rb_kind == kind && m.rb_c == load_field;
        return n;
    }
    // A seat's input confirmed in the history for first..last.
    void confirm(int seat, u32 first, u32 last, u16 buttons = 0xFFFF)
    {
        for (u32 t = first; t <= last; t++) {
            // The fifth value is the predicted flag. At 0 the frame is a real input, which is what
            // the confirmed frontier counts; a guess would not move it.
            SkntInputFrame f{t, buttons, 0, 0, 0, 1, 0, 0x80, 0x80, {}};
            // A failed ASSERT leaves this helper only, and the calling test goes on with the ticks
            // after it unconfirmed.
            ASSERT_EQ(sknt_ih_promote(&history, seat, &f), 1);
        }
    }
    // A seat's wire input of a tick arrived (seat 1: the peer's ring; 0: the local one).
    void wire_input(u32 tick, u16 buttons = 0xFFFF, int seat = 1)
    {
        // The buttons go low byte first, so 0xFFEF is stored as EF FF. The remaining payload bytes
        // are zero.
        SkntInput in{tick, 8, {u8(buttons), u8(buttons >> 8)}, 1};
        // A remote slot's ring sits one place after its slot number, so seat 1 is ring 2, while
        // the local seat 0 is ring 0.
        sknt_ring_store(&session->rings[seat ? 2 : 0], &in);
    }
    // One poll with the hold begun elapsed ms ago; whether it let go.
    bool poll_at(u64 elapsed, std::string* lines = nullptr)
    {
        // Moving the entry time back replaces waiting: poll_at(600) makes the hold look 600 ms
        // old. Each call sets the time anew, so elapsed times do not add up over calls. The quiet
        // timer is left alone, and a case that depends on it has to set it itself.
        g_tip_hold_enter_ms = now() - elapsed;
        const std::string err = lines_of([] { poll_tip_hold_finalize(); });
        // Lines are appended, so a case that polls twice can find a line written by either poll.
        if (lines)
            *lines += err;
        return !sknt_rb_is_tip_holding(g_rb);
    }
};

TEST_F(RbTip, EnteringHoldsARunwayPastTheLaterOfTipAndSessionAndTellsThePeerEightTimes)
{
    const std::string err = hold(90, 100, 103);
    ASSERT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_TIP_HOLD);
    // The hold ends a runway of 24 ticks past the later of tip and session: max(100, 103) + 24 =
    // 127. In the second hold below the session is at 98, which gives max(100, 98) + 24 = 124.
    EXPECT_EQ(g_tip_hold_until, 127u);
    EXPECT_NE(err.find("corvane: rb tip-hold through=100 until=127 invent_slack=0\n"), std::string::npos) << err;
    EXPECT_EQ(g_agreed_valid, 1);
    EXPECT_EQ(g_agreed_through, 100u);
    EXPECT_EQ(g_agreed_span_lo, 90u);
    EXPECT_EQ(g_local_advertised_through, 100u);
    EXPECT_EQ(g_pin_tick, 100u) << "the live machine is the hold's baseline";
    EXPECT_EQ(g_local_post_sent, 0);
    const auto msgs = all_sent();
    EXPECT_EQ(count(msgs, SKNT_MSG_RB_POST), 8);
    EXPECT_EQ(count(msgs, SKNT_MSG_RB_RESOLVED), 8);
    for (const SkntMsg& m : msgs)
        if (m.type == SKNT_MSG_RB_POST)
            EXPECT_EQ(m.rb_e, 0x1234u);

    abort_episode("test");
    hold(90, 100, 98, 49);
    EXPECT_EQ(g_tip_hold_until, 124u) << "a session behind the tip holds from the tip";

    // The Verify wait gives a first round trip; an estimate already made is kept.
    for (const u32 before : {0u, 300u}) {
        abort_episode("test");
        g_rb_rtt_ema_ms = before;
        begin(57, 90, 100, false);
        sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_VERIFY);
        g_local_post_sent = 1;
        // The wait is backdated by 50 ms. With no estimate yet, the entry must derive at least 50
        // from it; an estimate of 300 must come through unchanged. The result is accepted up to
        // 2000 because real time passes between this line and the entry.
        g_verify_wait_ms = now() - 50;
        lines_of([] { enter_tip_hold(100); });
        if (before)
            EXPECT_EQ(g_rb_rtt_ema_ms, before);
        else
            EXPECT_TRUE(g_rb_rtt_ema_ms >= 50 && g_rb_rtt_ema_ms <= 2000) << g_rb_rtt_ema_ms;
    }
}

TEST_F(RbTip, CorrectionsInsideTheHoldAreDeferredAndASecondOneLowersTheMismatch)
{
    // With the tip at 100 and the session at 103, an extension raises the target to the session's
    // tick and remembers 100 as the tick it started from. The re-replay itself is only noted as
    // pending, to run at a later flush.
    hold(90, 100, 103);
    g_tip_hold_block_quiet = 1;
    std::string err = lines_of([] { EXPECT_EQ(psx_netplay_rb_tip_extend(98, 1), 1); });
    EXPECT_EQ(g_tip_hold_block_quiet, 0) << "a folded correction lets the hold go quiet again";
    EXPECT_NE(err.find("corvane: rb tip-extend rereplay DEFER epoch=41 mismatch=98 from=100 tip=103 slot=1 "
                       "coalesce_n=1\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_TIP_HOLD) << "the guest is not rewound under the player";
    EXPECT_EQ(g_tip_hold_until, 127u);
    EXPECT_EQ(g_post_target, 0u) << "the post handshake starts over for the new tip";
    const auto ext = sent(SKNT_MSG_RB_SYNC);
    // One message tells the peer everything: kind 1 is an extension, rb_b the corrected tick, rb_d
    // the new target and flag 2 the request to re-replay.
    ASSERT_EQ(ext.size(), 1u);
    EXPECT_EQ(ext[0].rb_kind, 1);
    EXPECT_EQ(ext[0].rb_b, 98u);
    EXPECT_EQ(ext[0].rb_d, 103u);
    EXPECT_EQ(ext[0].rb_flags & 2, 2) << "the peer is told to re-replay";

    // Moving the session shows which values follow the second correction: the target becomes 106,
    // the end 106 + 24 = 130 and the mismatch the lower of 98 and 95. The tick the deferral
    // started from must not move, since a commit falls back to it.
    at_tick(106);
    err = lines_of([] { EXPECT_EQ(psx_netplay_rb_tip_extend(95, 1), 1); });
    EXPECT_EQ(g_tip_hold_rereplay_from, 100u) << "the first deferred tick stays";
    EXPECT_EQ(g_tip_hold_rereplay_mismatch, 95u);
    EXPECT_EQ(g_tip_hold_coalesce_n, 2u);
    EXPECT_EQ(sknt_rb_get_target_tick(g_rb), 106u);
    EXPECT_EQ(g_tip_hold_until, 130u);

    // Another seat's correction than the episode's is not folded in; one before the load never.
    g_rb->corrected_seat = 1;
    // Tick 104 lies inside the span 90..106, so the seat is the reason for this refusal. The next
    // call has the right seat, but its tick 89 is one below the load tick 90.
    EXPECT_EQ(psx_netplay_rb_tip_extend(104, 0), 0);
    EXPECT_EQ(psx_netplay_rb_tip_extend(89, 1), 0);
    EXPECT_EQ(g_tip_hold_coalesce_n, 2u);
}

TEST_F(RbTip, ACommitSendsThreeCommitsThroughTheTipOrTheDeferredTickAndNoneForTickZero)
{
    struct Case {
        u32 load, tip;
        bool deferred;
        u32 through;
        int commits;
    };
    // In the deferred case the extension at 98 raises the target from 100 to 103, but the ticks
    // past 100 were never replayed under it, so the commit falls back to 100. The last case has
    // its tip at tick 0: the hold ends locally as usual and no commit goes out.
    for (const Case& c : {Case{90, 100, false, 100, 3}, Case{90, 100, true, 100, 3}, Case{0, 0, false, 0, 0}}) {
        SCOPED_TRACE(c.through);
        // The deferred flag counts as 0 or 1 here, so the epoch is 41 for a plain hold and 49 for
        // the deferred one.
        hold(c.load, c.tip, c.tip + 3, 41 + 8 * c.deferred);
        if (c.deferred)
            lines_of([] { psx_netplay_rb_tip_extend(98, 1); });
        drop_sent();
        // A commit ends every failure streak, the fork cap and the refused-load floor.
        g_bl_mismatch_streak = g_fork_streak = g_resim_diverge_streak = 3;
        // All these values are set to something other than zero first, so the zeros checked after
        // the commit show that it cleared them.
        g_fork_streak_tick = g_resim_diverge_tick = 95;
        g_bl_fork_cap = 96;
        g_peer_nack_floor = 80;
        const std::string err = lines_of([] { finalize_tip_hold(); });
        for (const u32 v : {g_bl_mismatch_streak, g_fork_streak, g_fork_streak_tick, g_resim_diverge_streak,
                            g_resim_diverge_tick, g_bl_fork_cap, g_peer_nack_floor})
            EXPECT_EQ(v, 0u);
        EXPECT_EQ(err.find("commit clamp 103→100 (deferred extension dropped)") != std::string::npos, c.deferred)
            << err;
        EXPECT_NE(err.find("corvane: rb episode commit through=" + std::to_string(c.through) + " (tip-hold)\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(syncs(3, c.through), c.commits);
        EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_IDLE);
        EXPECT_EQ(g_agreed_through, c.through);
        EXPECT_EQ(g_tip_hold_until, 0u);
        EXPECT_EQ(g_tip_hold_rereplay_pending, 0);
        EXPECT_NE(g_post_tip_hold_holdoff_t0_ms, 0u);
        EXPECT_EQ(g_pin_valid, 0);
    }
}

TEST_F(RbTip, TheFrontierJoinsTheSpanBeforeAFlushAtMost24TicksAndNeverPastSealBasePlus63)
{
    struct Case {
        u32 load, tip, want;
        int parked; // the session still at the deferred tick
    };
    // Both seats are confirmed through tick 190, so the limits decide. With load 90 the target 103
    // may grow by 24 to 127, well under 90 + 63 = 153. With load 50 the seal ends at 50 + 63 =
    // 113, which is below 127 and wins.
    for (const Case& c : {Case{90, 100, 127, 1}, Case{50, 100, 113, 0}}) {
        SCOPED_TRACE(c.load);
        hold(c.load, c.tip, c.tip + 3);
        lines_of([] { psx_netplay_rb_tip_extend(98, 1); }); // target tip + 3
        for (int seat : {0, 1})
            confirm(seat, c.tip + 1, c.tip + 90);
        drop_sent();
        // The extension takes the session's tick as its target, so the session may be moved only
        // after it. At 100, the tick the deferral started from, the flush reports parked=1; at 103
        // it reports parked=0.
        at_tick(c.parked ? 100 : 103);
        const std::string err = lines_of([] { EXPECT_EQ(flush_tip_hold_deferred_rereplay(), 1); });
        EXPECT_EQ(sknt_rb_get_target_tick(g_rb), c.want);
        EXPECT_NE(err.find("corvane: rb tip-hold absorb frontier 103→" + std::to_string(c.want) + " before flush"),
                  std::string::npos)
            << err;
        // The flush reports first_bad as the tick after the deferred one, 100 + 1 = 101, although
        // the correction was of tick 98.
        EXPECT_NE(err.find("corvane: rb tip-hold deferred rereplay flush from=100 first_bad=101 tip=" +
                           std::to_string(c.want) + " coalesce_n=1 parked=" + std::to_string(c.parked) +
                           " prefer_plus=101\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_REPLAY);
        EXPECT_EQ(g_tip_extend_rereplay, 1);
        EXPECT_EQ(g_tip_hold_rereplay_pending, 0);
        EXPECT_EQ(g_tip_extend_from_tick, 100u);
        int kind1 = 0;
        for (const SkntMsg& m : sent(SKNT_MSG_RB_SYNC))
            kind1 += m.rb_kind == 1 && m.rb_d == c.want;
        // The peer hears of the absorbed target in exactly one extension message; without it the
        // two sides would replay to different ticks.
        EXPECT_EQ(kind1, 1);
        abort_episode("test");
    }
    // The frontier itself: the last tick every seat has confirmed, 127 past its start at most.
    EXPECT_EQ(psx_netplay_rb_confirmed_frontier(101), 190u);
    confirm(0, 10, 137);
    confirm(1, 10, 137);
    // Tick 138 has arrived from both seats as well, so the 137 expected below comes from the
    // limit, 10 + 127, and not from a missing input.
    for (int seat : {0, 1})
        wire_input(138, 0xFFFF, seat);
    EXPECT_EQ(psx_netplay_rb_confirmed_frontier(10), 137u);
    // Nothing is confirmed from 200 on, and the answer is then the tick before the start, which a
    // caller can read as no progress.
    EXPECT_EQ(psx_netplay_rb_confirmed_frontier(200), 199u);
}

TEST_F(RbTip, APeerCommitBelowAnExtensionCommitsThereInTheHoldAndAbortsInReplay)
{
    // The extension wants ticks through 103, but the peer has already committed 100 and left the
    // episode. Nobody would confirm the extended part, so the hold commits at 100, the tick both
    // sides have agreed on.
    hold(90, 100, 103);
    lines_of([] { psx_netplay_rb_tip_extend(98, 1); });
    g_peer_commit_epoch = 41;
    g_peer_commit_tick = 100;
    drop_sent();
    std::string err = lines_of([] { EXPECT_EQ(maybe_abandon_tip_extend(), 1); });
    EXPECT_NE(err.find("corvane: rb tip-extend ABANDON (TipHold) — peer COMMIT epoch=41 tick=100 (extend_from=100 "
                       "tip=103) — finalize\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_IDLE);
    EXPECT_EQ(g_agreed_through, 100u);
    EXPECT_EQ(syncs(3, 100), 3);
    // A commit at the extended target still ends the extension; one past it is not ours.
    for (const u32 commit : {104u, 103u}) {
        // The epoch differs by round: 104 % 2 is 0 and gives 81, 103 % 2 is 1 and gives 89.
        hold(90, 100, 103, 81 + commit % 2 * 8);
        lines_of([] { psx_netplay_rb_tip_extend(98, 1); });
        g_peer_commit_epoch = sknt_rb_get_epoch_id(g_rb);
        g_peer_commit_tick = commit;
        lines_of([&] { EXPECT_EQ(maybe_abandon_tip_extend(), commit == 103 ? 1 : 0); });
    }
    lines_of([] { abort_episode("test"); });

    // In Replay the extension aborts at the commit, with class 0.
    hold(90, 100, 103, 57);
    // The extension takes 106 as its target. In the hold it is only deferred, so the flush is
    // needed to bring the episode into Replay, where the same peer commit ends it by an abort
    // instead of a normal commit.
    at_tick(106);
    lines_of([] { psx_netplay_rb_tip_extend(98, 1); });
    lines_of([] { flush_tip_hold_deferred_rereplay(); });
    ASSERT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_REPLAY);
    g_peer_commit_epoch = 57;
    g_peer_commit_tick = 100;
    err = lines_of([] { EXPECT_EQ(maybe_abandon_tip_extend(), 1); });
    EXPECT_NE(err.find("corvane: rb tip-extend ABANDON — peer COMMIT epoch=57 tick=100 (extend_from=100 "),
              std::string::npos)
        << err;
    EXPECT_EQ(sknt_rb_is_active(g_rb), 0);
    EXPECT_EQ(g_agreed_through, 100u);
    // Without an extension the peer's commit of the tip only ends the hold.
    hold(90, 110, 113, 65);
    g_peer_commit_epoch = 65;
    g_peer_commit_tick = 110;
    err = lines_of([] { EXPECT_EQ(maybe_abandon_tip_extend(), 1); });
    EXPECT_NE(err.find("finalize (peer left episode)"), std::string::npos) << err;
}

// The release poll: the hold at tip 100 entered at 101, nothing held and the peer not ahead
// unless the case says so; each case polls before its release time (50 ms or more, for a
// loaded machine) and just after it.
TEST_F(RbTip, TheReleasePollLetsGoAtEachCapAndQuietWindow)
{
    struct Case {
        const char* name;
        u32 runway;
        int held_local, held_remote;
        u32 peer_ahead, coalesce;
        u64 before, after; // elapsed since entry, or since the quiet timer for the quiet cases
        bool quiet;
        const char* line;
    };
    // The remote-held and defer-peer cases poll first at 400 and 300 ms, and the absolute case at
    // 1800, all later than the 250 ms safety cap. Each therefore also shows that its condition
    // puts the safety cap off until its own, longer cap.
    const Case cases[] = {
        {"quiet 24", 24, 0, 0, 0, 0, 100, 160, true, "corvane: rb episode commit through=100 (tip-hold)"},
        {"quiet 3", 3, 0, 0, 0, 0, 50, 110, true, "corvane: rb episode commit through=100 (tip-hold)"},
        {"absolute", 24, 1, 0, 0, 0, 1800, 2010, false, "tip-hold ABSOLUTE CAP 2000 — commit through=100 held=1"},
        {"remote held", 24, 0, 1, 0, 0, 400, 510, false, "tip-hold REMOTE-HELD CAP 500 — commit through=100"},
        {"defer peer", 24, 0, 0, 10, 0, 300, 410, false, "tip-hold DEFER-PEER CAP 400 — commit through=100"},
        {"race", 24, 0, 0, 30, 0, 150, 260, false, "tip-hold RACE CAP 24 — commit through=100"},
        {"thrash", 24, 0, 0, 0, 2, 50, 110, false, "tip-hold THRASH CAP 100 ms (coalesce_n=2) — commit through=100"},
    };
    u32 epoch = 41;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_rb->config.tip_runway = c.runway;
        hold(90, 100, 101, epoch += 8);
        at_tick(102);
        g_np.staged_pad_valid = u8(c.held_local);
        // A cleared bit is a pressed button, and 0xFFFF is an idle pad. The value counts only
        // while staged_pad_valid is set, so cases without a local hold may leave it in place.
        g_np.staged_pad.buttons = 0xFFBF;
        if (c.held_remote)
            confirm(1, 100, 100, 0xFFEF);
        // Input at tick 110 puts the peer 10 ticks ahead, inside the runway of 24, which is the
        // defer-peer case. Input at tick 130 puts it 30 ahead, past the runway, which is the race
        // case.
        if (c.peer_ahead)
            wire_input(100 + c.peer_ahead);
        // This has to follow hold(), since entering a hold starts its own count of folded
        // corrections.
        g_tip_hold_coalesce_n = c.coalesce;
        std::string err;
        auto poll = [&](u64 ms) {
            // The quiet cases keep the hold just 10 ms old, so no cap can be what releases it. The
            // others clear the quiet timer before each poll, so a quiet window that has run out
            // cannot release the hold before the cap under test.
            if (c.quiet) {
                g_tip_hold_quiet_t0_ms = now() - ms;
                return poll_at(10, &err);
            }
            g_tip_hold_quiet_t0_ms = 0;
            return poll_at(ms, &err);
        };
        EXPECT_FALSE(poll(c.before)) << err;
        EXPECT_TRUE(poll(c.after)) << err;
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        if (c.held_local)
            EXPECT_NE(err.find("tip-hold SAFETY deferred (digital held) through=100 "), std::string::npos) << err;
        if (c.peer_ahead == 10)
            EXPECT_NE(err.find("(bare peer-ahead; no ABSOLUTE 2000)"), std::string::npos) << err;
        // The peer's wire inputs and the history cleared for the next case.
        sknt_session_clear_remote_inputs(session);
        sknt_ih_reset(&history, 2);
        g_np.staged_pad_valid = 0;
    }
}

TEST_F(RbTip, AFirstPollLateInTheHoldReleasesItWithTheSafetyCap)
{
    // No button is held, no peer input is ahead and no quiet window has been timed yet, so at 600
    // ms the 250 ms safety cap is the one that applies.
    hold(90, 100, 101);
    std::string err;
    EXPECT_TRUE(poll_at(600, &err));
    EXPECT_NE(err.find("corvane: rb tip-hold SAFETY CAP 250 — commit through=100 held=0 pending=0 "), std::string::npos)
        << err;
}

TEST_F(RbTip, ASessionPastTheHoldsEndReleasesAtOnceUnlessAButtonIsHeld)
{
    hold(90, 100, 101);
    // The hold ends at 101 + 24 = 125, so 126 is the first tick past it. Polling with no time
    // elapsed keeps the time caps out of the result.
    at_tick(126);
    g_np.staged_pad_valid = 1;
    g_np.staged_pad.buttons = 0xFFBF;
    EXPECT_FALSE(poll_at(0)) << "a held button waits";
    g_np.staged_pad_valid = 0;
    // The poll before this may have started the quiet timer; clearing it makes the window begin
    // again for the check at tick 125.
    g_tip_hold_quiet_t0_ms = 0;
    at_tick(125);
    EXPECT_FALSE(poll_at(0)) << "at the hold's end the quiet window still runs";
    at_tick(126);
    EXPECT_TRUE(poll_at(0)) << "past it, at once";
}

TEST_F(RbTip, TheWireTestSeesAPeersInputChangeWithinTheRunway)
{
    hold(90, 100, 101);
    sknt_ih_reset(&history, 2); // no frames guessed while sealing
    wire_input(100, 0xFFEF);
    // Ticks 101..110 repeat the buttons held at the tip, so there is no change to report. The
    // 0xFFFF at tick 111 is the first difference, 11 ticks past the tip and within the runway.
    for (u32 t = 101; t <= 110; t++)
        wire_input(t, 0xFFEF);
    EXPECT_EQ(tip_hold_wire_pending_release(100), 0);
    wire_input(111, 0xFFFF);
    EXPECT_EQ(tip_hold_wire_pending_release(100), 1);
    EXPECT_EQ(tip_hold_wire_pending_release(0), 0);
    // The history's frame at the tip overrides the wire's.
    confirm(1, 100, 100, 0xFFFF);
    EXPECT_EQ(tip_hold_wire_pending_release(100), 1);
}

TEST_F(RbTip, AnExtensionInVerifyRaisesWithoutASnapshotAndOneInReplayReloadsAndArms)
{
    begin(61, 90, 100, false);
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_VERIFY);
    at_tick(101);
    // Tick 101 lies past the verified tip 100, and the session stands on it already. Nothing
    // played so far is wrong, so raising the target is enough and no state has to be loaded.
    std::string err = lines_of([] { EXPECT_EQ(psx_netplay_rb_tip_extend(101, 1), 1); });
    EXPECT_NE(err.find("corvane: rb tip-extend Verify→Replay raise-only epoch=61 100→101 first=101 (no snap)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_REPLAY);
    EXPECT_EQ(rb_sim_tick(), 101u);
    EXPECT_EQ(g_tip_extend_from_tick, 100u);
    EXPECT_EQ(g_pending_load_valid, 0) << "the machine at the old target replays on";
    abort_episode("test");
    // A correction at or before the verified tip replays it again from a snapshot.
    begin(65, 90, 100, false);
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_VERIFY);
    at_tick(101);
    // With the pin gone and 96 stored, a snapshot exists for the preferred tick 97, as a snapshot
    // of one tick lets the replay start at the next. The reload still has to pick the load tick
    // 90.
    rb_pin_free();
    store(96);
    err = lines_of([] { EXPECT_EQ(psx_netplay_rb_tip_extend(97, 1), 1); });
    EXPECT_NE(err.find("corvane: rb tip-extend rereplay load=90 prefer=97 target=101 has_prefer=1\n"),
              std::string::npos)
        << "the load's snapshot before the prefer tick's: " << err;
    EXPECT_NE(err.find("corvane: rb tip-extend rereplay epoch=65 mismatch=97 prior_tip=100 slot=1 until=125\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(g_pending_load_valid, 1);
    EXPECT_EQ(g_tip_extend_rereplay, 1);
    abort_episode("test");
    // Before Replay, a peer's commit of the episode refuses the extension; from Replay on it is
    // handled (here nothing to abandon: no extension started).
    for (const u32 phase : {SKNT_RB_PHASE_BEGUN, SKNT_RB_PHASE_AWAIT_BASELINE, SKNT_RB_PHASE_REPLAY}) {
        SCOPED_TRACE(phase);
        begin(73, 90, 100, false);
        sknt_rb_set_phase(g_rb, phase);
        g_peer_commit_epoch = 73;
        g_peer_commit_tick = 95;
        // The REFUSED line is written in all three phases, so the return value is what tells them
        // apart: 0 before Replay, 1 in it.
        err = lines_of([&] { EXPECT_EQ(psx_netplay_rb_tip_extend(97, 1), phase == SKNT_RB_PHASE_REPLAY ? 1 : 0); });
        EXPECT_NE(err.find("corvane: rb tip-extend REFUSED mismatch=97 — peer COMMIT epoch=73 tick=95 (tip=100)\n"),
                  std::string::npos)
            << err;
        abort_episode("test");
    }

    begin(69, 90, 100, false);
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
    at_tick(96);
    drop_sent();
    // The replay stands at 96 and has already played 93 with the old row, so it must go back. The
    // target stays 100, and the hold's end is reckoned from it: 100 + 24 = 124.
    err = lines_of([] { EXPECT_EQ(psx_netplay_rb_tip_extend(93, 1), 1); });
    EXPECT_NE(err.find("corvane: rb tip-extend same-target rereplay epoch=69 mismatch=93 tip=100 slot=1\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("corvane: rb tip-extend rereplay load=90 prefer=93 target=100 has_prefer=0\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(g_pending_load_tick, 90u) << "the load's pin";
    EXPECT_EQ(g_tip_extend_rereplay, 1);
    EXPECT_EQ(g_tip_hold_until, 124u);
    const auto ext = sent(SKNT_MSG_RB_SYNC);
    ASSERT_EQ(ext.size(), 1u);
    EXPECT_EQ(ext[0].rb_flags, 2);
    // The extension only schedules the load; this step applies it. The machine then holds the
    // state of tick 90, so the first tick armed again is 91.
    err = lines_of([&] { try_apply_pending_load(&cpu); });
    EXPECT_NE(err.find("corvane: rb tip-extend snap applied tick=90 "), std::string::npos) << err;
    EXPECT_EQ(g_tip_extend_prime_tick, 90u);
    EXPECT_EQ(rb_sim_tick(), 91u);
    EXPECT_NE(err.find("corvane: rb arm sim=91 (target=100)\n"), std::string::npos) << err;
}

// The replay tick the session stands on has taken its rows when it was armed: a correction of it
// replays it again; before the arm the corrected row is simply the one it takes.
TEST_F(RbTip, ACorrectionOfTheArmedReplayTickReplaysItAgain)
{
    for (const u8 armed : {u8(0), u8(1)}) {
        SCOPED_TRACE(int(armed));
        begin(69, 90, 100, false);
        sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
        at_tick(96);
        g_needs_advance = armed;
        drop_sent();
        // The call returns 1 either way, because the correction is dealt with in both cases. The
        // log line, the re-replay flag and the message to the peer show whether a replay was
        // needed.
        const std::string err = lines_of([] { EXPECT_EQ(psx_netplay_rb_tip_extend(96, 1), 1); });
        EXPECT_EQ(err.find("corvane: rb tip-extend same-target rereplay epoch=69 mismatch=96 tip=100 slot=1\n") !=
                      std::string::npos,
                  armed != 0)
            << err;
        EXPECT_EQ(g_tip_extend_rereplay, armed);
        EXPECT_EQ(sent(SKNT_MSG_RB_SYNC).size(), armed ? 1u : 0u) << "the follower is told to replay it too";
        abort_episode("test");
    }
}

TEST_F(RbTip, AReReplayContinuesFromTheLiveMachineOnlyWhenItIsProvablyTheTicksState)
{
    for (const bool same : {false, true}) {
        SCOPED_TRACE(same);
        begin(same ? 77 : 85, 90, 100, false);
        sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
        at_tick(96);
        // The audit record gives the digest of tick 95, the tick before the one to replay. With
        // the live digest unchanged the machine is shown to be at that state and is kept; with one
        // bit flipped it is not, and a snapshot load is scheduled instead.
        g_resim_audit = NpRbResimAudit{1, 95, netplay_core_digest(&cpu) ^ (same ? 0u : 1u)};
        const std::string err = lines_of([] { schedule_episode_rereplay(96); });
        EXPECT_EQ(err.find("corvane: rb tip-extend KEEP-LIVE tick=95 ") != std::string::npos, same) << err;
        EXPECT_EQ(g_pending_load_valid, same ? 0 : 1);
        EXPECT_EQ(rbe_snap_ring_has(g_snaps, 95), same ? 1 : 0) << "the live machine saved at the tick";
        EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_REPLAY);
        if (same)
            EXPECT_EQ(rb_sim_tick(), 96u);
        abort_episode("test");
    }
}

TEST_F(RbTip, ABeginDuringTheHoldQuietsItForTheSameSeatAndCommitsItForAnother)
{
    hold(90, 100, 103);
    g_rb->corrected_seat = 1;
    // Tick 85 is below the load tick 90, so it cannot be folded into this episode even though the
    // seat matches. The begin is turned down and the hold goes on with its quiet release blocked.
    lines_of([] { EXPECT_EQ(psx_netplay_rb_begin_rewind(85, 1), 0); });
    EXPECT_EQ(g_tip_hold_block_quiet, 1);
    EXPECT_EQ(sknt_rb_is_tip_holding(g_rb), 1);
    drop_sent();
    // A correction of the other seat cannot join the hold either, but here the hold gives way: it
    // commits through 100 with the usual three messages, and a new episode then begins at 101.
    const std::string err = lines_of([] { psx_netplay_rb_begin_rewind(101, 0); });
    EXPECT_NE(err.find("corvane: rb tip-hold yield different seat corr=1 edge_slot=0 mismatch=101 — tip-hold commit\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("corvane: rb tip-hold yielded — begin fresh episode mismatch=101 slot=0\n"), std::string::npos)
        << err;
    EXPECT_EQ(g_last_commit_epoch, 41u);
    EXPECT_EQ(syncs(3, 100), 3);
}

TEST_F(RbTip, ThePumpReleasesTheHoldAndAPeersCommitOfTheTipEndsIt)
{
    hold(90, 100, 101);
    at_tick(102);
    g_tip_hold_enter_ms = now() - 10;
    // The quiet timer is 200 ms old, longer than the quiet window, while the hold is only 10 ms
    // old, so the pump's release comes from the quiet window.
    g_tip_hold_quiet_t0_ms = now() - 200;
    std::string err = lines_of([] { psx_netplay_rb_pump(); });
    EXPECT_NE(err.find("corvane: rb episode commit through=100 (tip-hold)\n"), std::string::npos) << err;

    hold(90, 110, 111, 49);
    wire.deliver(sknt_test::encode([&](uint8_t* b, size_t n) {
        // This is a commit as the peer would send it: epoch 49, the committed tick 110 in the load
        // field, and kind 3. No timer is backdated for this hold, so the message is what ends it.
        return sknt_proto_encode_rb_sync(b, n, SKNT_PROTO_TAG, sknt_test::k_word, 1, 49, 0, 110, 0, 0, 3, 0);
    }));
    err = lines_of([] { psx_netplay_rb_pump(); });
    EXPECT_NE(err.find("corvane: rb tip-hold peer COMMIT epoch=49 tick=110 — finalize (peer left episode)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(sknt_rb_is_active(g_rb), 0);
}

TEST_F(RbTip, AFollowerDefersALeadersExtensionDuringItsHoldAndYieldsToANewEpoch)
{
    hold(90, 100, 103, 41, true);
    // The arguments are the epoch, the corrected tick 98, the load tick 90, the new target 103,
    // the slot and the flags, where 2 asks for a re-replay. The epoch is the one being held, so
    // this extends the hold instead of starting an episode.
    std::string err = lines_of([] { begin_follower(41, 98, 90, 103, 1, 2); });
    EXPECT_NE(err.find("corvane: rb tip-extend FOLLOW epoch=41 100→103 slot=1 rereplay=1\n"), std::string::npos) << err;
    EXPECT_NE(err.find("corvane: rb tip-extend FOLLOW rereplay DEFER epoch=41 from=100 tip=103 slot=1\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(sknt_rb_get_target_tick(g_rb), 103u);
    EXPECT_EQ(sknt_rb_is_tip_holding(g_rb), 1);
    EXPECT_EQ(g_tip_hold_rereplay_from, 100u);
    EXPECT_EQ(g_tip_hold_rereplay_mismatch, 98u);
    EXPECT_EQ(g_tip_hold_until, 127u);
    EXPECT_EQ(g_tip_hold_coalesce_n, 1u);

    // The leader's re-replay request in Replay: skipped while one already repairs the span.
    {
        // The re-replay accepted further down changes the deferral, so its start tick is saved
        // here and put back at the end of the block. The last step needs it to see the commit
        // clamped to 100.
        const u32 saved_from = g_tip_hold_rereplay_from;
        const u32 t = sknt_rb_get_target_tick(g_rb);
        sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
        g_tip_extend_rereplay = 1;
        err = lines_of([&] { begin_follower(41, 99, 90, t, 1, 2); });
        EXPECT_NE(err.find("corvane: rb tip-extend FOLLOW rereplay SKIP epoch=41 prefer_plus=99 tip=103 (already "
                           "repairing)\n"),
                  std::string::npos)
            << err;
        // With the flag cleared no repair is under way, so the same request is now accepted. The
        // target does not change, hence 103→103 in the line.
        g_tip_extend_rereplay = 0;
        err = lines_of([&] { begin_follower(41, 99, 90, t, 1, 2); });
        EXPECT_NE(err.find("corvane: rb tip-extend FOLLOW rereplay epoch=41 103→103 prefer_plus=99 (phase=3)\n"),
                  std::string::npos)
            << err;
        // Back in the hold with its deferral for the rest of the case.
        g_pending_load_valid = 0;
        g_tip_extend_rereplay = 0;
        sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_TIP_HOLD);
        g_tip_hold_rereplay_pending = 1;
        g_tip_hold_rereplay_from = saved_from;
    }
    // A different epoch means the leader has moved on, so the follower closes epoch 41 before it
    // joins 49. The held target is 103, but its re-replay never ran, so the commit is through 100.
    err = lines_of([] { begin_follower(49, 104, 100, 106, 1, 0); });
    EXPECT_NE(err.find("corvane: rb tip-hold yield FOLLOW new epoch=49 (was epoch=41) — tip-hold commit\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("corvane: rb episode commit through=100 (tip-hold)\n"), std::string::npos)
        << "clamped to the deferred tick: " << err;
    EXPECT_EQ(g_last_commit_epoch, 41u);
}

} // namespace
