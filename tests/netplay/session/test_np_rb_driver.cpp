// The rollback driver's set-up and snapshot cadence: start, its clamps and failures, the
// callback table's input rows, the counters; which ticks keep a snapshot under each setting,
// in a replay and after it, a request the session passed, the media checksum ring; and the
// resume-address rule, the tick-0 rule, the title's remaps, the null-pc recovery and the
// resume owed after a load.
#include "tests/netplay/session/np_rb_fixture.h"

#include "netplay/lib/sknt_proto.h"
#include "netplay/session/np_rb_verify.h"
#include "netplay/session/np_state.h"
#include "runtime/core/irq/psx_irq_internal.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/ports/sio_pad.h"
#include "tests/netplay/session/np_match_env.h"

namespace {

// The fixture has already started the driver when the body runs, so the first checks and start_err
// describe that start. Each later start() builds the episode object anew from the fixture fields
// and binding entries changed just before it.
TEST_F(RbDriver, StartBuildsTheRingAndTheEpisodeObjectWithTheBindingsClamps)
{
    EXPECT_NE(start_err.find("corvane: rb snap ring ready depth=40 snap_interval=16 tip_dense=8\n"), std::string::npos)
        << start_err;
    ASSERT_NE(g_rb, nullptr);
    EXPECT_EQ(rbe_snap_ring_depth(g_snaps), 40u);
    // Dirty tracking of video memory goes on with a successful start; the test of failing starts
    // expects it off again, so the two belong together.
    EXPECT_EQ(gpu_vram_dirty_tracking(), 1);
    EXPECT_EQ(g_rb->config.tip_runway, 24u);
    EXPECT_EQ(g_rb->config.light_tip_depth, 24u);
    EXPECT_EQ(g_rb->config.seal_capacity, 64u);
    EXPECT_EQ(psx_netplay_rb_tip_runway(), 24u);
    EXPECT_EQ(g_rb->callbacks.user, nullptr);
    EXPECT_EQ(g_rb->callbacks.policy.user, nullptr);
    EXPECT_NE(g_rb->callbacks.policy.hook5, nullptr);
    EXPECT_EQ(g_rb->callbacks.policy.hook1, nullptr);
    // The promote hook answers false for the null user pointer the object hands it.
    EXPECT_EQ(g_rb->callbacks.policy.hook5(nullptr, nullptr), 0);

    // Seat counts of 0 and 1 are raised to 2 and 9 is cut to 8. A delay of -3 becomes 0, while 20
    // passes unchanged, so the delay is clamped from below but not at 20. The local seat comes
    // through as given, including the highest one, 7 of 8.
    const struct {
        int seats, delay, local;
        u32 want_seats, want_delay;
    } rows[] = {{0, 5, 0, 2, 5}, {1, 5, 0, 2, 5}, {2, 5, 1, 2, 5}, {3, 0, 2, 3, 0},
                {9, -3, 0, 8, 0}, {8, 1, 7, 8, 1}, {2, 20, 0, 2, 20}};
    for (const auto& r : rows) {
        // The trace number packs the row into one value: 3 seats with delay 0 show as 300, 9 seats
        // with delay -3 as 897.
        SCOPED_TRACE(r.seats * 100 + r.delay);
        seats = r.seats;
        delay = r.delay;
        local = r.local;
        start();
        ASSERT_NE(g_rb, nullptr) << start_err;
        EXPECT_EQ(g_rb->config.seats, r.want_seats);
        EXPECT_EQ(g_rb->config.input_delay, r.want_delay);
        EXPECT_EQ(g_rb->config.local_seat, u32(r.local));
    }
    // Without the delay and seat fields: delay 2, two seats, slot 0.
    binding.input_delay = nullptr;
    binding.seat_count = nullptr;
    binding.local_slot = nullptr;
    start();
    ASSERT_NE(g_rb, nullptr);
    EXPECT_EQ(g_rb->config.input_delay, 2u);
    EXPECT_EQ(g_rb->config.seats, 2u);
    EXPECT_EQ(g_rb->config.local_seat, 0u);
}

TEST_F(RbDriver, AStartThatCannotRunLeavesTheDriverStoppedAndEveryQueryAtZero)
{
    // Besides asking the queries, this sends a request and a poll through the stopped driver. Tick
    // 16 is an interval tick at the default interval of 16, so a pending save still at 0 shows
    // that the stopped state refused it and not the cadence.
    const auto stopped = [this] {
        EXPECT_EQ(g_rb, nullptr);
        EXPECT_EQ(g_snaps, nullptr);
        EXPECT_EQ(psx_netplay_rb_snap_count(), 0u);
        EXPECT_EQ(psx_netplay_rb_active(), 0);
        EXPECT_EQ(psx_netplay_rb_tip_runway(), 0u);
        EXPECT_EQ(gpu_vram_dirty_tracking(), 0);
        psx_netplay_rb_request_snap(16);
        psx_netplay_rb_poll(&cpu, k_rb_ram_pc);
        EXPECT_EQ(g_pending_save_valid, 0);
    };
    // The session pointer is put back before the next case, because a start without a session
    // fails silently and would hide the message expected when the ring cannot be created.
    SkntSession* kept = session;
    session = nullptr;
    start();
    stopped();
    EXPECT_EQ(start_err, "");
    session = kept;

    // The flag is static and outlasts this start. It is cleared below before the binding is
    // removed, so that the last case stops for want of a binding and for no other reason.
    RbCallLog::fail_ring = true;
    start();
    EXPECT_EQ(start_err, "corvane: rb snap ring create FAILED — rewind disabled\n");
    stopped();

    RbCallLog::fail_ring = false;
    // The driver's own start is called directly after the null bind, with no fixture step in
    // between that could put a binding back.
    psx_netplay_rb_bind(nullptr);
    psx_netplay_rb_start();
    stopped();
}

TEST_F(RbDriver, InputRowsComeFromTheWireThenTheHistoryThenAnIdleFrame)
{
    // The callback is taken from the episode object's own table, so the test enters where the
    // rollback object does. The arguments are the user pointer (null, as start left it), the slot,
    // the tick and the frame to fill.
    auto row = g_rb->callbacks.get_input_row;
    SkntInputFrame f{};
    // Nothing on the wire, nothing stored: an idle frame for the tick.
    ASSERT_EQ(row(nullptr, 1, 30, &f), 1);
    EXPECT_EQ(f.tick, 30u);
    // Pad bits are active low: 0xFFFF means nothing pressed, and the predicted mark tells the
    // caller that the frame was invented and not received. The stored frame below uses 0xFFBF, one
    // button held, so the two sources cannot be confused.
    EXPECT_EQ(f.buttons, 0xFFFF);
    EXPECT_EQ(f.predicted, 1);
    // A stored frame wins over the invention.
    SkntInputFrame put{};
    put.tick = 31;
    put.buttons = 0xFFBF;
    put.present = 1;
    ASSERT_EQ(sknt_ih_put(&history, 1, &put), 1);
    ASSERT_EQ(row(nullptr, 1, 31, &f), 1);
    EXPECT_EQ(f.buttons, 0xFFBF);
    EXPECT_EQ(row(nullptr, 1, 31, nullptr), 0) << "no out";
    EXPECT_EQ(np_rb_host_promote_from_session(-1, 31, &f), 0);
    // Tick 31 was stored a moment ago, yet without a history pointer in the binding the callback
    // refuses outright. It does not fall back to the idle frame it gave for tick 30.
    binding.input_history = nullptr;
    psx_netplay_rb_bind(&binding);
    EXPECT_EQ(row(nullptr, 1, 31, &f), 0) << "no history";
}

TEST_F(RbDriver, CountersAndQuietBlockFollowTheirRules)
{
    // Taking returns the count gathered since the last take and clears it, while the running total
    // is a counter of its own: the takes give 7 and then 0, and the total still reads 19
    // afterwards.
    g_stat_replay_ticks = 7;
    g_stat_replay_ticks_total = 19;
    EXPECT_EQ(psx_netplay_rb_take_replay_ticks(), 7u);
    EXPECT_EQ(psx_netplay_rb_take_replay_ticks(), 0u);
    EXPECT_EQ(psx_netplay_rb_replay_ticks_total(), 19u);
    psx_netplay_rb_tip_hold_block_quiet(1);
    EXPECT_EQ(g_tip_hold_block_quiet, 0) << "outside a tip hold nothing changes";
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_TIP_HOLD);
    psx_netplay_rb_tip_hold_block_quiet(1);
    EXPECT_EQ(g_tip_hold_block_quiet, 1);
    psx_netplay_rb_tip_hold_block_quiet(0);
    EXPECT_EQ(g_tip_hold_block_quiet, 0);
    // The start tick is reported while the pending flag is up. Once the flag drops the query
    // answers 0, although the stored start was not touched and may still read 44, so callers must
    // not take 0 for a real start.
    g_tip_hold_rereplay_pending = 1;
    g_tip_hold_rereplay_from = 44;
    EXPECT_EQ(psx_netplay_rb_tip_hold_invent_slack(), 0u);
    EXPECT_EQ(psx_netplay_rb_tip_hold_rereplay_from(), 44u);
    g_tip_hold_rereplay_pending = 0;
    EXPECT_EQ(psx_netplay_rb_tip_hold_rereplay_from(), 0u);
    EXPECT_EQ(psx_netplay_rb_tip_hold_invent_slack(), 0u) << "no slack while a verified tip commits at once";
    // Cold reset keeps the object and the ring, drops the bookkeeping.
    live(16);
    // These fields are dirtied first so that the reset has something to clear. The count of 1
    // afterwards is the snapshot of tick 16, which has to survive.
    g_last_good_bb_pc = k_rb_ram_pc;
    g_pending_load_valid = 1;
    psx_netplay_rb_cold_reset();
    EXPECT_NE(g_rb, nullptr);
    EXPECT_EQ(psx_netplay_rb_snap_count(), 1u);
    EXPECT_EQ(g_last_good_bb_pc, 0u);
    EXPECT_EQ(psx_netplay_rb_load_pending(), 0);
}

// Ticks from..to played live under the environment give exactly the ring's ticks.
struct CadenceCase {
    const char* name;
    // Holds the settings a case changes; an empty one runs with interval 16 and a dense window of
    // 8.
    EnvCase env;
    // Cases that begin at 17 leave tick 16 unplayed, so 32 is the one tick below the dense window
    // that the interval of 16 keeps.
    u32 from, to;
    // The complete content expected in the ring, so a tick held too many fails the case just as a
    // missing one does.
    std::set<u32> held;
};

TEST_F(RbDriver, LiveCadenceKeepsIntervalTicksAndTheDenseWindow)
{
    // An interval of 0, 33 or the malformed 8x falls back to 16, and a dense window of 25 falls
    // back to 8. With dense 3, ticks 38 to 40 stay beside interval tick 32. At interval 1 every
    // tick is an interval tick and the ring's depth of 40 is what evicts: of 50 ticks played, 11
    // to 50 remain.
    const CadenceCase cases[] = {
        {"interval 16, dense 8", {}, 17, 40, ticks_range(33, 40, {32})},
        {"interval 0 keeps 16", {{"PSX_NET_SNAP_INTERVAL", "0"}, {"PSX_NET_SNAP_DENSE", "0"}}, 1, 40, {16, 32}},
        {"interval 33 keeps 16", {{"PSX_NET_SNAP_INTERVAL", "33"}, {"PSX_NET_SNAP_DENSE", "0"}}, 1, 40, {16, 32}},
        {"interval 8x keeps 16", {{"PSX_NET_SNAP_INTERVAL", "8x"}, {"PSX_NET_SNAP_DENSE", "0"}}, 1, 40, {16, 32}},
        {"interval 10", {{"PSX_NET_SNAP_INTERVAL", "10"}, {"PSX_NET_SNAP_DENSE", "0"}}, 1, 40, {10, 20, 30, 40}},
        {"dense 25 keeps 8", {{"PSX_NET_SNAP_DENSE", "25"}}, 17, 40, ticks_range(33, 40, {32})},
        {"dense 3", {{"PSX_NET_SNAP_DENSE", "3"}}, 17, 40, {32, 38, 39, 40}},
        {"interval 1", {{"PSX_NET_SNAP_INTERVAL", "1"}}, 1, 50, ticks_range(11, 50)},
    };
    for (const CadenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings have to be in place for both the start and the live ticks, so the scope
        // covers the whole round. The fresh start empties the ring, which lets each case compare
        // its full content.
        ScopedEnv env(c.env);
        start();
        for (u32 t = c.from; t <= c.to; t++)
            live(t);
        EXPECT_EQ(ring_ticks(), c.held);
    }
}

TEST_F(RbDriver, TheDenseWindowKeepsThePinTheEpisodesLoadTickAndTheAgreedSpan)
{
    // Ticks 33..40 fill the window of 8; what is set then, and 41..44 push 33..36 out.
    const struct {
        const char* name;
        void (*set)(SkntRollback*);
        std::set<u32> held;
    } rows[] = {
        {"nothing kept", [](SkntRollback*) {}, ticks_range(37, 44, {32})},
        {"the pin",
         [](SkntRollback*) {
             g_pin_valid = 1;
             g_pin_tick = 34;
         },
         ticks_range(37, 44, {32, 34})},
        {"the episode's load tick",
         [](SkntRollback*) { begin_episode(33, 60, SKNT_RB_PHASE_BEGUN); },
         ticks_range(37, 44, {32, 33})},
        {"the agreed span",
         [](SkntRollback*) {
             // Both ends of the span are inclusive: with 35 and 36 set, the two ticks stay while
             // 33 and 34 go.
             g_agreed_valid = 1;
             g_agreed_span_lo = 35;
             g_agreed_through = 36;
         },
         ticks_range(35, 44, {32})},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedEnv env(EnvCase{{"PSX_NET_SNAP_DENSE", "8"}});
        start();
        for (u32 t = 17; t <= 40; t++)
            live(t);
        // The protection is set after tick 40, before 33 comes up for eviction at 41. A protected
        // tick does not use up a place in the window: the newest eight, 37 to 44, are held in
        // every row, and 32 stays as an interval tick.
        r.set(g_rb);
        for (u32 t = 41; t <= 44; t++)
            live(t);
        EXPECT_EQ(ring_ticks(), r.held);
    }
}

TEST_F(RbDriver, HoldingTheTipTakesEveryTickAndKeepsThoseAboveItsFloor)
{
    // The floor is a pending tip-hold re-replay's start, else the agreed tick (6). Ticks 5..28
    // fill the queue; what goes out of it at or below the floor leaves the ring unless the
    // agreed span (6) keeps it; once the queue is full of ticks above the floor nothing is
    // evicted: later ticks are taken but not queued, and every one stays.
    const struct {
        // With a start of 10 pending, ticks 5 to 10 leave the queue in turn and 6 alone stays in
        // the ring, through the agreed span; then 11 is at the front, above the floor, and nothing
        // more goes. With the floor at 6, tick 5 is the one lost. The last row stores a start of
        // 10 without the flag and must match the first.
        const char* name;
        u8 rereplay_pending;
        u32 rereplay_from;
        std::set<u32> held;
    } rows[] = {
        {"the agreed tick", 0, 0, ticks_range(6, 38)},
        {"a pending re-replay from 10", 1, 10, ticks_range(11, 38, {6})},
        {"a re-replay start not pending", 0, 10, ticks_range(6, 38)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        start();
        // The load tick 4 lies below the first tick played, so the episode's protection of its
        // load tick accounts for nothing held here. The 34 ticks played also stay under the ring's
        // depth of 40, so whatever is missing left through the queue.
        begin_episode(4, 60, SKNT_RB_PHASE_TIP_HOLD);
        ASSERT_EQ(sknt_rb_is_tip_holding(g_rb), 1);
        g_agreed_valid = 1;
        g_agreed_through = 6;
        g_agreed_span_lo = 6;
        g_tip_hold_rereplay_pending = r.rereplay_pending;
        g_tip_hold_rereplay_from = r.rereplay_from;
        for (u32 t = 5; t <= 38; t++)
            live(t);
        EXPECT_EQ(g_tip_dense_fifo_n, u32(NP_RB_DENSE_CAP));
        EXPECT_EQ(ring_ticks(), r.held);
    }
}

TEST_F(RbDriver, TheMovieWindowsTakeEveryTickUntilTheirEnds)
{
    // Tick 41 (no interval tick, no dense window) requested at session tick t.
    const struct {
        // Each bound is exclusive. Settling until 50 takes a request at 49 and refuses it at 50.
        // With media end and lockstep both 100 the cut falls at 132, which is 32 past the lockstep
        // tick; with lockstep raised to 1000 it falls at 432, which is 332 past the media end, so
        // the nearer bound decides. Without a media end, lockstep opens no window.
        const char* name;
        u32 settle_until;
        u8 nondet, unmatched;
        u32 media_end, lockstep_until, t;
        bool taken;
    } rows[] = {
        {"no window", 0, 0, 0, 0, 0, 49, false},
        {"settling", 50, 0, 0, 0, 0, 49, true},
        {"settled", 50, 0, 0, 0, 0, 50, false},
        {"platform nondeterminism", 0, 1, 0, 0, 0, 49, true},
        {"unmatched desync", 0, 0, 1, 0, 0, 49, true},
        {"after the media, lockstep bound", 0, 0, 0, 100, 100, 131, true},
        {"past the lockstep bound", 0, 0, 0, 100, 100, 132, false},
        {"after the media, media bound", 0, 0, 0, 100, 1000, 431, true},
        {"past the media bound", 0, 0, 0, 100, 1000, 432, false},
        {"no media end", 0, 0, 0, 0, 1000, 49, false},
    };
    ScopedEnv env(EnvCase{{"PSX_NET_SNAP_DENSE", "0"}});
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        start();
        g_fmv_settle_until = r.settle_until;
        g_fmv_platform_nondet = r.nondet;
        g_fmv_desync_unmatched = r.unmatched;
        g_fmv_media_end_sim = r.media_end;
        g_fmv_lockstep_until = r.lockstep_until;
        // The windows are measured against the session's tick and not the requested one: the
        // paired rows ask for the same tick 41 and differ only in where the session stands.
        at_tick(r.t);
        psx_netplay_rb_request_snap(41);
        EXPECT_EQ(g_pending_save_valid, r.taken ? 1 : 0);
        // The mark takes the requested tick, not the session's, and is already set by the request,
        // since no poll runs in this test.
        EXPECT_EQ(g_fmv_dense_through, r.taken ? 41u : 0u);
    }
}

TEST_F(RbDriver, TheBootTickIsTakenWithCanonicalPadsAndNoPollRunsWithoutACpu)
{
    // Tick 0 is requested like any interval tick; its snapshot is of released digital pads.
    at_tick(0);
    psx_netplay_rb_request_snap(0);
    ASSERT_EQ(g_pending_save_valid, 1);
    // The address is one that tick 0 accepts, the same as in the poll that succeeds below, so the
    // missing CPU alone holds the save back. The request has to survive for that later poll.
    psx_netplay_rb_poll(nullptr, 0xBFC00400u);
    EXPECT_EQ(g_pending_save_valid, 1) << "no poll without a CPU";
    // The value 0x1234 leaves several buttons held, so the released 0xFFFF read back after the
    // poll can only come from the poll's own reset of the pads.
    sio_set_pad_state_slot(0, 0x1234);
    psx_netplay_rb_poll(&cpu, 0xBFC00400u);
    EXPECT_EQ(ring_ticks(), std::set<u32>{0});
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFFu);
    // Any other tick keeps the pads.
    at_tick(16);
    sio_set_pad_state_slot(0, 0x1234);
    psx_netplay_rb_request_snap(16);
    psx_netplay_rb_poll(&cpu, k_rb_ram_pc);
    EXPECT_EQ(ring_ticks(), (std::set<u32>{0, 16}));
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0x1234u);
}

TEST_F(RbDriver, AReplaySnapshotsEveryTickAndALaterLiveRequestIsIgnored)
{
    live(32);
    // The phase is set directly, without a whole episode, because the phase alone switches the
    // cadence. What is stored in it moves the mark checked below up to 45, and live requests are
    // later measured against that mark.
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
    for (u32 t = 41; t <= 45; t++)
        live(t);
    EXPECT_EQ(ring_ticks(), ticks_range(41, 45, {32}));
    EXPECT_EQ(g_auth_snap_through, 45u);
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_IDLE);
    const u32 before = rbe_snap_ring_count(g_snaps);
    // Tick 43 lies below the mark and 45 is the mark itself, so the refusal is inclusive. The
    // snapshots stored by the replay stand, and the count confirms that the ring did not change.
    for (u32 t : {43u, 45u}) {
        psx_netplay_rb_request_snap(t);
        EXPECT_EQ(g_pending_save_valid, 0) << t;
    }
    EXPECT_EQ(rbe_snap_ring_count(g_snaps), before);
    // The episode's load tick itself is never requested again during the episode.
    begin_episode(48, 60, SKNT_RB_PHASE_REPLAY);
    // Tick 48 is an interval tick above the mark of 45, and Replay takes every tick, so the
    // load-tick rule is all that can refuse it. The episode still depends on the snapshot it
    // loaded from.
    psx_netplay_rb_request_snap(48);
    EXPECT_EQ(g_pending_save_valid, 0);
}

TEST_F(RbDriver, ARequestThePassedSessionTickIsDroppedNotTakenLate)
{
    at_tick(48);
    psx_netplay_rb_request_snap(48);
    ASSERT_EQ(g_pending_save_valid, 1);
    at_tick(50);
    // The address offered is acceptable, so the tick alone decides. The machine is now at 50, and
    // saving here would file the state of tick 50 under 48, which a later load would take for the
    // real 48.
    const std::string err = lines_of([&] { psx_netplay_rb_poll(&cpu, k_rb_ram_pc); });
    EXPECT_EQ(err, "corvane: rb snap save DROP tick=48 — sim advanced to 50 before a dispatchable PC (stale defer)\n");
    EXPECT_EQ(g_pending_save_valid, 0);
    EXPECT_EQ(rbe_snap_ring_has(g_snaps, 48), 0);
    // A deferral (no acceptable address) keeps the request and logs once until a save works.
    at_tick(64);
    psx_netplay_rb_request_snap(64);
    // This address is an exception vector and the hint passed is 0, so the poll finds nothing to
    // resume from. Two polls give one line of log, and the request stays pending because the
    // session is still at 64.
    cpu.pc = 0x80000080u;
    const std::string deferred = lines_of([&] {
        psx_netplay_rb_poll(&cpu, 0);
        psx_netplay_rb_poll(&cpu, 0);
    });
    EXPECT_EQ(deferred, "corvane: rb snap save DEFERRED tick=64 — no dispatchable PC (hint=0x00000000 cpu=0x80000080 "
                        "irq=0x00000000 check=0x00000000)\n");
    EXPECT_EQ(g_pending_save_valid, 1);
    // The same request now succeeds without being made again. The count is 1 because tick 48 was
    // dropped, and the accepted address also becomes the sticky one, a candidate for later saves.
    const std::string ok = lines_of([&] { psx_netplay_rb_poll(&cpu, k_rb_ram_pc); });
    EXPECT_EQ(ok, "corvane: rb snap save ok tick=64 pc=0x80010000 interval=16 (count=1)\n");
    EXPECT_EQ(ring_ticks(), std::set<u32>{64});
    EXPECT_EQ(psx_netplay_rb_sticky_bb_pc(), k_rb_ram_pc);
}

TEST_F(RbDriver, TheMediaChecksumRingHoldsThirtyTwoAndReplacesATickSavedTwice)
{
    display_depth = 1; // a 24-bit picture: movie media
    ScopedEnv env(EnvCase{{"PSX_NET_FMV_SNAP_INTERVAL", "1"}});
    for (u32 t = 1; t <= 40; t++)
        live(t);
    EXPECT_EQ(g_media_crc_n, 32u);
    EXPECT_EQ(g_fmv_dense_through, 40u);
    std::set<u32> ticks;
    for (const NpRbMediaCrc& e : g_media_crc)
        ticks.insert(e.tick);
    // Forty saves pass through 32 slots, so the first eight entries are overwritten and ticks 9 to
    // 40 are left.
    EXPECT_EQ(ticks, ticks_range(9, 40));
    size_t size = 0;
    const void* data = rbe_snap_ring_peek(g_snaps, 40, &size);
    const u32 head = g_media_crc_head;
    // The head is the next slot to write, so the newest entry sits just before it: after 40 saves
    // the head is 8 and the entry is in slot (8 + 32 - 1) % 32 = 7. Adding the size first keeps
    // the unsigned subtraction from wrapping at head 0. This is a reference, so the check after
    // the second save sees the slot as it is then.
    const NpRbMediaCrc& last = g_media_crc[(head + NP_RB_MEDIA_CRC - 1) % NP_RB_MEDIA_CRC];
    EXPECT_EQ(last.tick, 40u);
    EXPECT_EQ(last.size, u32(size));
    EXPECT_EQ(last.checksum, sknt_checksum(data, size));
    // Tick 40 again with other RAM: its entry changes in place.
    g_psx_ram[0x2000] ^= 0xFF;
    at_tick(40);
    psx_netplay_rb_request_snap(40);
    psx_netplay_rb_poll(&cpu, k_rb_ram_pc);
    EXPECT_EQ(g_media_crc_n, 32u);
    EXPECT_EQ(g_media_crc_head, head);
    // The snapshot is looked up again because the second save replaced it, and the earlier pointer
    // may no longer refer to what the ring holds.
    data = rbe_snap_ring_peek(g_snaps, 40, &size);
    EXPECT_EQ(last.checksum, sknt_checksum(data, size));
    // So too in a ring not yet full.
    start();
    for (u32 t = 1; t <= 3; t++)
        live(t);
    g_psx_ram[0x2000] ^= 0xFF;
    live(3);
    // Ticks 1 to 3 fill slots 0 to 2. Saving tick 3 again must rewrite slot 2, where a second
    // entry for it would make the count 4.
    EXPECT_EQ(g_media_crc_n, 3u);
    data = rbe_snap_ring_peek(g_snaps, 3, &size);
    EXPECT_EQ(g_media_crc[2].checksum, sknt_checksum(data, size));
    display_depth = 0;
    // With the default movie interval (2, media key frames on) only even ticks are requested.
    ScopedEnv plain(EnvCase{{"PSX_NET_FMV_SNAP_INTERVAL", nullptr}});
    display_depth = 1;
    start();
    for (u32 t = 1; t <= 6; t++)
        live(t);
    display_depth = 0;
    EXPECT_EQ(ring_ticks(), (std::set<u32>{2, 4, 6}));
}

TEST_F(RbDriver, ResumeAddressRule)
{
    // Accepted are word-aligned addresses in main RAM from offset 0x1000 to the end of its 2 MB,
    // through the low, cached or uncached mapping, and those from 0xBFC00000 up to 0xBFD00000. The
    // rows sit on both sides of each edge: 0x80000FFC fails and 0x80001000 passes. 0xBFC00180 lies
    // inside the BIOS range but is an exception vector, so it is refused.
    const struct {
        u32 pc;
        int ok;
    } rows[] = {{0x80000080u, 0}, {0x80000000u, 0}, {0xBFC00180u, 0}, {0x80010002u, 0}, {0x80010001u, 0},
                {0x80000800u, 0}, {0x80000FFCu, 0}, {0x80001000u, 1}, {0x80010000u, 1}, {0xA0010000u, 1},
                {0x001FFFFCu, 1}, {0x80200000u, 0}, {0xBFC00000u, 1}, {0xBFCFFFFCu, 1}, {0xBFD00000u, 0},
                {0, 0},           {PSX_EXC_SENTINEL, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(rb_resume_pc_ok(r.pc), r.ok) << std::hex << r.pc;
    // One address moves back by 0x48 and the other forward by 0x4C. Both targets map to
    // themselves, so applying the remap twice gives the same result as once.
    EXPECT_EQ(rb_title_remap(0x800768C8u), 0x80076880u);
    EXPECT_EQ(rb_title_remap(0x80076880u), 0x80076880u);
    EXPECT_EQ(rb_title_remap(0x8006CD54u), 0x8006CDA0u);
    EXPECT_EQ(rb_title_remap(0x8006CDA0u), 0x8006CDA0u);

    // Candidates in order: the interrupt check's pc, the sticky one, the compiled resume pc,
    // ra, the hint, the CPU's pc; the first acceptable after the remap wins in play.
    at_tick(5);
    cpu.pc = 0x80020000u;
    cpu.gpr[31] = 0x80030000u;
    // The first candidate is a refused vector and the sticky address is empty, so the compiled
    // resume pc wins and comes out remapped. Each step below removes the current winner to uncover
    // the next: ra, then the hint, then the CPU's pc.
    g_irq_latches.s_last_interrupt_check_pc = 0x80000080u;
    g_irq_latches.s_compiled_interrupt_resume_pc = 0x8006CD54u;
    EXPECT_EQ(pick_snap_resume_pc(&cpu, 0x80040000u), 0x8006CDA0u);
    g_irq_latches.s_compiled_interrupt_resume_pc = 0;
    EXPECT_EQ(pick_snap_resume_pc(&cpu, 0x80040000u), 0x80030000u);
    cpu.gpr[31] = 1;
    EXPECT_EQ(pick_snap_resume_pc(&cpu, 0x80040000u), 0x80040000u);
    EXPECT_EQ(pick_snap_resume_pc(&cpu, 0), 0x80020000u);
    // The sticky address is set last because it ranks second and would have hidden all the
    // candidates tried above.
    g_last_good_bb_pc = 0x80050000u;
    EXPECT_EQ(pick_snap_resume_pc(&cpu, 0), 0x80050000u);
    // Tick 0 (or a pending save of tick 0): only BIOS addresses, no remap.
    at_tick(0);
    // The CPU's pc and the sticky address both point into RAM and would be accepted in play; at
    // tick 0 they are passed over and the result is 0. The BIOS exception vector is refused here
    // too.
    EXPECT_EQ(pick_snap_resume_pc(&cpu, 0), 0u);
    EXPECT_EQ(pick_snap_resume_pc(&cpu, 0xBFC00180u), 0u);
    EXPECT_EQ(pick_snap_resume_pc(&cpu, 0xBFC00400u), 0xBFC00400u);
    at_tick(5);
    // The session is at 5, yet the pending save of tick 0 brings the BIOS rule back. Without it
    // the sticky address 0x80050000 would win over the hint.
    g_pending_save_valid = 1;
    g_pending_save_tick = 0;
    EXPECT_EQ(pick_snap_resume_pc(&cpu, 0xBFC00400u), 0xBFC00400u);
    g_pending_save_valid = 0;
    g_irq_latches.s_last_interrupt_check_pc = 0;

    // The sticky address is stored after the remap and only when acceptable.
    note_good_bb_pc(0x800768C8u);
    EXPECT_EQ(psx_netplay_rb_sticky_bb_pc(), 0x80076880u);
    note_good_bb_pc(0x80000800u);
    EXPECT_EQ(psx_netplay_rb_sticky_bb_pc(), 0x80076880u);
}

TEST_F(RbDriver, NullPcRecoveryTakesTheFirstAcceptableCandidate)
{
    u32 pc = 0;
    g_sched_top_level_resume = 0;
    cpu.gpr[31] = k_rb_ram_pc;
    EXPECT_EQ(psx_netplay_rb_recover_null_pc(&cpu, &pc), 0) << "only during a top-level resume";
    const struct {
        // The order here is ra, sticky, interrupt check, compiled, unlike the pick for a snapshot,
        // where the interrupt check comes first and ra after the compiled pc. Each row spoils one
        // more candidate from the front. The last shows that the recovered pc is returned without
        // the remap while the sticky address is stored with it: 0x800768C8 against 0x80076880.
        u32 ra, sticky, check, compiled, want;
    } rows[] = {{0x80010000u, 0x80020000u, 0x80030000u, 0x80040000u, 0x80010000u},
                {0x80000080u, 0x80020000u, 0x80030000u, 0x80040000u, 0x80020000u},
                {0x80000080u, 0, 0x80030000u, 0x80040000u, 0x80030000u},
                {0x80000080u, 0, 0x80000800u, 0x80040000u, 0x80040000u},
                {0x800768C8u, 0, 0, 0, 0x800768C8u}};
    for (const auto& r : rows) {
        g_sched_top_level_resume = 1;
        cpu.gpr[31] = r.ra;
        g_last_good_bb_pc = r.sticky;
        g_irq_latches.s_last_interrupt_check_pc = r.check;
        g_irq_latches.s_compiled_interrupt_resume_pc = r.compiled;
        pc = 0;
        std::string err = lines_of([&] { EXPECT_EQ(psx_netplay_rb_recover_null_pc(&cpu, &pc), 1); });
        EXPECT_EQ(pc, r.want);
        char want[128];
        // The line shows the sticky address as it was before the call; the recovery then
        // overwrites it, which the last check of the loop confirms.
        std::snprintf(want, sizeof want, "corvane: rb recover null-pc → 0x%08x (ra=0x%08x sticky=0x%08x)\n", r.want,
                      r.ra, r.sticky);
        EXPECT_EQ(err, want);
        EXPECT_EQ(g_last_good_bb_pc, rb_title_remap(r.want));
    }
    // All four candidates are spoiled: a RAM vector, two empty ones and the BIOS exception vector.
    // Failure also clears the top-level resume flag, so a further null pc is not recovered until
    // that flag is raised again.
    cpu.gpr[31] = 0x80000080u;
    g_last_good_bb_pc = 0;
    g_irq_latches.s_last_interrupt_check_pc = 0;
    g_irq_latches.s_compiled_interrupt_resume_pc = 0xBFC00180u;
    g_sched_top_level_resume = 1;
    const std::string err = lines_of([&] { EXPECT_EQ(psx_netplay_rb_recover_null_pc(&cpu, &pc), 0); });
    EXPECT_EQ(err, "corvane: rb recover null-pc FAILED ra=0x80000080 sticky=0x00000000\n");
    EXPECT_EQ(g_sched_top_level_resume, 0);
    g_irq_latches.s_compiled_interrupt_resume_pc = 0;
}

TEST_F(RbDriver, TheOwedResumeEscapesAtASafeAddressOrAbortsWithoutOne)
{
    at_tick(70);
    g_pending_resume_valid = 1;
    g_pending_resume_pc = 0x800768C8u;
    psx_netplay_rb_flush_resume();
    EXPECT_EQ(RbCallLog::calls, std::vector<std::string>{"resume_at 0x80076880"}) << "live: the realign admits";
    EXPECT_EQ(g_pending_resume_valid, 0);
    EXPECT_EQ(g_last_good_bb_pc, 0x80076880u);
    // A resume into a 24-bit picture says it resumes into movie media.
    display_depth = 1;
    g_pending_resume_valid = 1;
    const std::string movie = lines_of(psx_netplay_rb_flush_resume);
    // The depth goes back to 0 at once, because the episode part below expects depth24=0 and
    // media=0 in the same log line.
    display_depth = 0;
    EXPECT_NE(movie.find("corvane: rb flush_resume pc=0x80076880 depth24=1 mdec_recent=0 media=1 cd_reading=0"),
              std::string::npos)
        << movie;

    // In an episode only Replay resumes.
    begin_episode(64, 80, SKNT_RB_PHASE_BEGUN);
    RbCallLog::calls.clear();
    g_pending_resume_valid = 1;
    g_pending_resume_pc = k_rb_ram_pc;
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_AWAIT_BASELINE);
    // The refused flush must leave the debt in place: the phase changes to Replay next and the
    // resume then happens without the pending flag being set again.
    psx_netplay_rb_flush_resume();
    EXPECT_TRUE(RbCallLog::calls.empty());
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
    g_empty_span_verify_pending = 1;
    // One flush does two things here: it enters Verify for the episode's target of 80 and still
    // resumes at the owed address, as the single logged call shows.
    const std::string err = lines_of(psx_netplay_rb_flush_resume);
    EXPECT_NE(err.find("corvane: rb flush_resume empty-span verify tip=80 pc=0x80010000\n"), std::string::npos) << err;
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_VERIFY) << "the empty span's Verify is entered";
    EXPECT_EQ(g_post_target, 80u);
    EXPECT_EQ(g_local_post_sent, 1);
    EXPECT_EQ(g_empty_span_verify_pending, 0) << "the verify is entered once";
    // Verify was just entered, and a resume within an episode needs Replay, so the phase is put
    // back for the cases that follow.
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
    EXPECT_NE(err.find("corvane: rb flush_resume pc=0x80010000 depth24=0 mdec_recent=0 media=0 cd_reading=0"),
              std::string::npos)
        << err;
    EXPECT_EQ(RbCallLog::calls, std::vector<std::string>{"resume_at 0x80010000"});

    // An unsafe address takes the alternative; none aborts the episode.
    RbCallLog::calls.clear();
    g_pending_resume_valid = 1;
    g_pending_resume_pc = 0x80000080u;
    g_last_good_bb_pc = 0x80020000u;
    const std::string alt = lines_of(psx_netplay_rb_flush_resume);
    EXPECT_NE(alt.find("corvane: rb flush_resume unsafe pc=0x80000080 alt=0x80020000\n"), std::string::npos) << alt;
    EXPECT_EQ(RbCallLog::calls, std::vector<std::string>{"resume_at 0x80020000"});

    RbCallLog::calls.clear();
    g_last_good_bb_pc = 0;
    // With the sticky address cleared, the CPU's pc below 0x1000 and ra at 0, no alternative is
    // left. The verify flag is raised as well, to show that the abort clears it along with the
    // debt and that neither carries over into a later episode.
    cpu.pc = 0x80000800u;
    cpu.gpr[31] = 0;
    g_pending_resume_valid = 1;
    g_pending_resume_pc = 0x80000080u;
    g_empty_span_verify_pending = 1;
    const std::string none = lines_of(psx_netplay_rb_flush_resume);
    EXPECT_NE(none.find("corvane: rb flush_resume unsafe pc=0x80000080 alt=0x00000000\n"), std::string::npos) << none;
    EXPECT_TRUE(RbCallLog::calls.empty());
    EXPECT_NE(none.find(" — flush_resume: no safe resume pc\n"), std::string::npos) << none;
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_IDLE) << "the abort ends the episode";
    EXPECT_EQ(g_pending_resume_valid, 0);
    EXPECT_EQ(g_empty_span_verify_pending, 0);
}

} // namespace
