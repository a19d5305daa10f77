// The input reconciliation of a rollback match on the driver bound to a running session whose
// peer (slot 1) is a raw socket: predicted frames are planted in the match's history, the
// peer's real inputs in the session's ring for slot 1, and each pass is judged by the history,
// the rewind requests, the driver's episode and the lines written.
#include "netplay/session/np_rb_reconcile.h"

#include "netplay/session/np_play_rb.h"
#include "netplay/session/np_rb_fmv.h"
#include "netplay/session/np_rb_tip_hold.h"
#include "runtime/core/util/psx_switches.h"
#include "tests/netplay/session/np_rb_wire_fixture.h"

#include <cstdlib>

namespace {

constexpr u16 k_none = 0xFFFF;
constexpr u16 k_start = 0xFFF7; // Start held
constexpr u16 k_circle = 0xDFFF; // Circle held
constexpr u8 k_c = 0x80;

class RbReconcile : public RbWire {
protected:
    void SetUp() override
    {
        RbWire::SetUp();
        // The driver reads the match's own history and digest window, as in a match.
        psx_netplay_rb_shutdown();
        sknt_ih_reset(&g_np.history, 2);
        sknt_hc_reset(&g_np.hc);
        binding.input_history = &g_np.history;
        binding.hash_confirm = &g_np.hc;
        start();
        g_np.session = session;
        g_np.active = g_np.rollback = 1;
        g_np.seats = 2;
        g_np.local_slot = 0;
        g_np.wire_rewinds = 0;
        g_np.wire_rewind_busy = 0;
        np_reconcile_reset();
        // Snapshots around a timeline settled through 96: a mismatch at 100..127 loads 96.
        rbe_snap_ring_clear(g_snaps);
        for (u32 t : ticks_range(120, 127, { 80, 96, 112 }))
            ASSERT_EQ(rbe_snap_ring_store(g_snaps, t, std::malloc(1), 1), 1);
        sknt_hc_prime_after(&g_np.hc, 96);
        g_agreed_valid = 1;
        g_agreed_through = g_agreed_span_lo = 96;
        at_tick(130);
    }
    void TearDown() override
    {
        g_np.session = nullptr;
        g_np.active = g_np.rollback = 0;
        g_np.admitted = 0;
        unsetenv("PSX_RB_HC_SILENT");
        psx_switches_reset_for_tests();
        RbWire::TearDown();
    }

    static SkntInputFrame frame(u32 t, u16 buttons, u8 lx = k_c, int predicted = 1)
    {
        const PsxNetPad pad { buttons, lx, k_c, k_c, k_c, 1, 1 };
        SkntInputFrame f {};
        netplay_ih_pad_to_frame(&pad, t, predicted, &f);
        return f;
    }
    // What slot 1 played at tick t: a prediction.
    void played(u32 t, u16 buttons, u8 lx = k_c)
    {
        const SkntInputFrame f = frame(t, buttons, lx);
        ASSERT_EQ(sknt_ih_put(&g_np.history, 1, &f), 1);
    }
    void played(u32 lo, u32 hi, u16 buttons)
    {
        for (u32 t = lo; t <= hi; t++)
            played(t, buttons);
    }
    // What slot 1 really sent for tick t.
    void arrives(u32 t, u16 buttons, u8 lx = k_c, u8 type = 1)
    {
        SkntInput in {};
        in.tick = t;
        in.length = 8;
        const u8 bytes[8] = { u8(buttons), u8(buttons >> 8), lx, k_c, k_c, k_c, type, 1 };
        std::memcpy(in.payload, bytes, sizeof bytes);
        in.valid = 1;
        sknt_ring_store(&session->rings[1 + 1], &in);
    }
    static SkntInputFrame held(u32 t)
    {
        SkntInputFrame f {};
        sknt_ih_get(&g_np.history, 1, t, &f);
        return f;
    }
    // held(t) is the real input with these buttons (not a prediction).
    static bool confirmed_as(u32 t, u16 buttons)
    {
        SkntInputFrame f {};
        return sknt_ih_get(&g_np.history, 1, t, &f) && !f.predicted && f.buttons == buttons;
    }
    static std::string pass(void)
    {
        return own_lines(lines_of([] { np_rollback_reconcile_wire(); }));
    }
    static bool has(const std::string& all, const std::string& line) { return all.find(line) != std::string::npos; }
};

TEST_F(RbReconcile, AReleaseAtAConfirmedTickIsPromotedSilentlyAndScrubbedToNinePastTheTick)
{
    sknt_hc_prime_after(&g_np.hc, 127);
    played(120, 140, k_start); // 131..140 stand for frames a tip hold could have run ahead
    arrives(125, k_none);
    const std::string err = pass();
    EXPECT_TRUE(has(err,
        "corvane: rb wire hc-silent-promote sim=130 n=1 first_t=125 slot=1 pub=fff7 wire=ffff "
        "(digests matched through t — hist only, no resim)\n"))
        << err;
    EXPECT_TRUE(has(err, "corvane: rb scrub-ahead release slot=1 from=125 end=139 sim=130 n=14 btn=ffff\n")) << err;
    for (u32 t = 125; t <= 139; t++)
        EXPECT_TRUE(confirmed_as(t, k_none)) << t;
    EXPECT_TRUE(held(140).predicted);
    EXPECT_EQ(held(140).buttons, k_start);
    EXPECT_TRUE(held(124).predicted) << "no input arrived for it";
    EXPECT_EQ(g_np.wire_rewinds, 0u);
    EXPECT_FALSE(psx_netplay_rb_active());
}

TEST_F(RbReconcile, WithoutSilentPromotionTheSameReleaseAsksForARewind)
{
    setenv("PSX_RB_HC_SILENT", "0", 1);
    psx_switches_reset_for_tests();
    sknt_hc_prime_after(&g_np.hc, 127);
    played(120, 130, k_start);
    arrives(125, k_none);
    g_np.admitted = 1;
    const std::string err = pass();
    EXPECT_EQ(g_np.wire_rewinds, 1u);
    EXPECT_EQ(g_np.wire_rewind_tick, 125u);
    EXPECT_EQ(g_np.wire_rewind_slot, 1);
    EXPECT_EQ(g_np.wire_rewind_busy, 0);
    EXPECT_TRUE(has(err,
        "corvane: rb wire rewind-request sim=130 t=125 slot=1 pub=fff7 wire=ffff → episode_open=1 "
        "begin_refused=0 contract_promote=0\n"))
        << err;
    EXPECT_FALSE(has(err, "hc-silent-promote")) << err;
    ASSERT_TRUE(psx_netplay_rb_active());
    EXPECT_EQ(sknt_rb_get_mismatch_tick(g_rb), 125u);
    EXPECT_EQ(sknt_rb_get_corrected_slot(g_rb), 1);
    EXPECT_EQ(g_np.admitted, 0) << "the tick is admitted again under the episode";
    for (u32 t = 125; t <= 130; t++)
        EXPECT_TRUE(confirmed_as(t, k_none)) << t;
}

// Only a completed tick is promoted silently: the tick being played, though its digests are
// confirmed, goes on to the contract, which asks for a rewind for a button change.
TEST_F(RbReconcile, OnlyAPastTickIsPromotedSilently)
{
    for (u32 t : {130u, 129u}) {
        SCOPED_TRACE(t);
        sknt_hc_prime_after(&g_np.hc, 130);
        g_np.wire_rewinds = 0;
        np_reconcile_reset();
        played(120, 131, k_start);
        arrives(t, k_none);
        const std::string err = pass();
        EXPECT_EQ(has(err, "corvane: rb wire hc-silent-promote sim=130 n=1 first_t=" + std::to_string(t)), t < 130)
            << err;
        EXPECT_EQ(g_np.wire_rewinds, t < 130 ? 0u : 1u) << err;
        EXPECT_TRUE(confirmed_as(t, k_none));
        if (psx_netplay_rb_active())
            lines_of([] { abort_episode("next case"); });
    }
}

// A rewind the driver refuses while it holds at the tip quiets the hold, as an edge it could
// not take would.
TEST_F(RbReconcile, ARewindRefusedAtAHeldTipQuietsTheHold)
{
    SkntEpisodeBegin b{};
    b.load_tick = 100;
    b.target_tick = 110;
    b.corrected_seat = 1;
    sknt_rb_begin_episode(g_rb, &b);
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_TIP_HOLD);
    at_tick(110);
    g_accepted_platform_fork = 105; // the driver refuses a rewind there
    played(104, 106, k_none);
    arrives(105, k_circle);
    ASSERT_EQ(g_tip_hold_block_quiet, 0);
    const std::string err = pass();
    EXPECT_TRUE(has(err, "corvane: rb wire rewind-request sim=110 t=105 slot=1 pub=ffff wire=dfff → episode_open=0 "
                         "begin_refused=1"))
        << err;
    EXPECT_EQ(g_tip_hold_block_quiet, 1);
    EXPECT_TRUE(psx_netplay_rb_tip_holding());
    g_accepted_platform_fork = 0;
}

TEST_F(RbReconcile, ACooldownPromotesAndRemembersAndTheRewindBeginsWhenItEnds)
{
    g_rewind_cooldown_until = 200;
    played(120, 130, k_none);
    arrives(124, k_circle);
    arrives(127, k_circle);
    std::string err = pass();
    EXPECT_TRUE(has(err,
        "corvane: rb wire promote-no-resim sim=130 n=2 reason=cooldown first_t=124 slot=1 pub=ffff "
        "wire=dfff (hist ok; sim NOT rolled back — remote feels rejected)\n"))
        << err;
    EXPECT_TRUE(confirmed_as(124, k_circle));
    EXPECT_TRUE(confirmed_as(127, k_circle));
    EXPECT_EQ(g_np_deferred_rewind.valid, 1);
    EXPECT_EQ(g_np_deferred_rewind.tick, 124u) << "the earliest tick is kept";
    EXPECT_EQ(g_np_deferred_rewind.slot, 1);
    EXPECT_FALSE(psx_netplay_rb_active());

    // Still cooling down: remembered, nothing begun.
    at_tick(131);
    EXPECT_EQ(pass(), "");
    EXPECT_EQ(g_np_deferred_rewind.valid, 1);
    // Over, but while the driver has a load pending the rewind waits.
    g_rewind_cooldown_until = 0;
    g_pending_load_valid = 1;
    EXPECT_EQ(pass(), "");
    EXPECT_EQ(g_np_deferred_rewind.valid, 1);
    g_pending_load_valid = 0;

    // Nothing in the way and the digests still short of 124: the rewind begins, through the pump.
    g_np.admitted = 1;
    err = lines_of([] { psx_netplay_pump(); });
    EXPECT_TRUE(has(err,
        "corvane: rb deferred rewind t=124 slot=1 (completed-tick correction was promote-only in "
        "cooldown)\n"))
        << err;
    ASSERT_TRUE(psx_netplay_rb_active());
    EXPECT_EQ(sknt_rb_get_mismatch_tick(g_rb), 124u);
    EXPECT_EQ(g_np.admitted, 0);
    EXPECT_EQ(g_np_deferred_rewind.valid, 0);
}

TEST_F(RbReconcile, ADeferredRewindWhoseTickTheDigestsConfirmedIsForgotten)
{
    g_promote_sweep = 1; // taken by one pass only
    played(120, 130, k_none);
    arrives(124, k_circle);
    EXPECT_TRUE(has(pass(), "reason=sweep first_t=124"));
    EXPECT_EQ(g_np_deferred_rewind.valid, 1);
    sknt_hc_prime_after(&g_np.hc, 127);
    EXPECT_EQ(pass(), "");
    EXPECT_EQ(g_np_deferred_rewind.valid, 0);
    EXPECT_FALSE(psx_netplay_rb_active());
}

TEST_F(RbReconcile, StickJitterInsideTheContractIsPromotedWithoutARewind)
{
    // Left stick 40 right of centre played, 42 received: jitter. A past tick's prediction is
    // absorbed only once the digests agree through it; the current tick's always is.
    struct Case {
        u32 t, confirmed_through;
        u8 received_lx;
        bool rewind;
    } cases[] = {
        { 125, 127, k_c + 42, false }, { 130, 96, k_c + 42, false },
        { 125, 96, k_c + 42, true }, // not confirmed: the contract wants the replay
        { 130, 96, k_c + 80, true }, // a jump is no jitter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t=" << c.t << " lx=" << int(c.received_lx));
        sknt_hc_prime_after(&g_np.hc, c.confirmed_through);
        g_np.wire_rewinds = 0;
        played(c.t, k_none, k_c + 40);
        played(c.t + 1, k_none, k_c + 40);
        arrives(c.t, k_none, c.received_lx);
        pass();
        EXPECT_EQ(g_np.wire_rewinds, c.rewind ? 1u : 0u);
        EXPECT_FALSE(held(c.t).predicted);
        EXPECT_TRUE(held(c.t + 1).predicted) << "only a release replaces the predictions after it";
        EXPECT_EQ(u8(held(c.t).lx + 128), c.received_lx);
        if (psx_netplay_rb_active())
            lines_of([] { abort_episode("next case"); });
    }
}

TEST_F(RbReconcile, InAMovieAReleaseIsPromotedAndANewPressRewinds)
{
    struct Case {
        int defer, grace;
        u16 played_btn, received;
        bool rewind;
        const char* line;
    } cases[] = {
        { 1, 0, k_start, k_none, false,
            "corvane: rb wire soft-promote release-only sim=130 n=1 first_t=125 slot=1 pub=fff7 wire=ffff\n" },
        // The unlock grace lies inside the lockstep window, whose promote-only mode comes first.
        { 0, 1, k_start, k_none, false,
            "corvane: rb wire promote-no-resim sim=130 n=1 reason=fmv-lockstep first_t=125 slot=1 pub=fff7 "
            "wire=ffff (hist ok; sim NOT rolled back — remote feels rejected)\n" },
        { 1, 0, k_none, k_circle, true, "corvane: rb wire rewind-request sim=130 t=125 slot=1 pub=ffff wire=dfff" },
        { 0, 0, k_start, k_none, true, "corvane: rb wire rewind-request sim=130 t=125 slot=1 pub=fff7 wire=ffff" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "defer=" << c.defer << " grace=" << c.grace << " wire=" << c.received);
        // The deferral is the settle window after a movie; the unlock grace a released lockstep.
        g_fmv_settle_until = c.defer ? 131 : 0;
        g_fmv_lockstep_released = u8(c.grace);
        g_fmv_lockstep_until = c.grace ? 194 : 0;
        g_np.wire_rewinds = 0;
        np_reconcile_reset(); // each case's summary written, though all run at one tick
        played(120, 130, c.played_btn);
        arrives(125, c.received);
        const std::string err = pass();
        EXPECT_TRUE(has(err, c.line)) << err;
        EXPECT_EQ(g_np.wire_rewinds, c.rewind ? 1u : 0u);
        EXPECT_TRUE(confirmed_as(125, c.received));
        // A release replaces the held Start of the predictions after it (not promote-only).
        EXPECT_EQ(held(126).buttons, c.received == k_none && !c.grace ? k_none : c.played_btn);
        if (psx_netplay_rb_active())
            lines_of([] { abort_episode("next case"); });
    }
}

TEST_F(RbReconcile, TicksOlderThanSixtyFourBackAreNeverExamined)
{
    played(65, 66, k_none);
    arrives(65, k_circle);
    arrives(66, k_circle);
    const std::string err = pass(); // both confirmed by the digests: a silent promote each
    EXPECT_TRUE(has(err, "hc-silent-promote sim=130 n=1 first_t=66 slot=1")) << err;
    EXPECT_TRUE(confirmed_as(66, k_circle));
    EXPECT_TRUE(held(65).predicted);
    EXPECT_EQ(held(65).buttons, k_none);
}

// A tip hold from 100 to 110 whose episode corrected the given seat, the peer's tip input
// (Start) in the history and Start confirmed through 113.
static void held_tip(int corrected_seat)
{
    SkntEpisodeBegin b{};
    b.load_tick = 100;
    b.target_tick = 110;
    b.corrected_seat = corrected_seat;
    sknt_rb_begin_episode(g_rb, &b);
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_TIP_HOLD);
    sknt_rb_seal_inputs(g_rb, 100, 110);
}

TEST_F(RbReconcile, AtAHeldTipTheFirstChangedInputPastTheTargetIsOfferedAsAnExtension)
{
    // The hold belongs to another seat's correction: the extension is refused, and the
    // rewind the pass asks for instead commits the hold and begins afresh at the edge.
    held_tip(0);
    at_tick(110);
    const SkntInputFrame tip = frame(110, k_start, k_c, 0);
    ASSERT_EQ(sknt_ih_put(&g_np.history, 1, &tip), 1);
    for (u32 t = 111; t <= 113; t++)
        arrives(t, k_start);
    EXPECT_EQ(pass(), "") << "no change yet";
    arrives(114, k_none);
    played(115, 120, k_start); // predictions the release replaces, up to the runway's end
    const std::string err = pass();
    EXPECT_EQ(err.find("corvane: rb scrub-ahead release slot=1 from=114 end=134 sim=110 n=6 btn=ffff\n"
                       "corvane: rb tip-hold coalesce-ahead tip=110 edge=114 slot=1 tip_btn=fff7\n"
                       "corvane: rb tip-hold yield different seat corr=0 edge_slot=1 mismatch=114"),
              0u)
        << err;
    EXPECT_TRUE(has(err, "corvane: rb episode commit through=110 (tip-hold)\n")) << err;
    for (u32 t = 111; t <= 113; t++)
        EXPECT_TRUE(confirmed_as(t, k_start)) << t;
    for (u32 t = 114; t <= 120; t++)
        EXPECT_TRUE(confirmed_as(t, k_none)) << t;
    EXPECT_EQ(g_tip_hold_coalesce_n, 0u) << "nothing folded into the hold";
    ASSERT_TRUE(psx_netplay_rb_active());
    EXPECT_EQ(sknt_rb_get_mismatch_tick(g_rb), 114u);
    EXPECT_EQ(sknt_rb_get_corrected_slot(g_rb), 1);
}

TEST_F(RbReconcile, AtAHeldTipOfTheSameSeatTheChangedInputExtendsTheEpisode)
{
    held_tip(1);
    at_tick(110);
    const SkntInputFrame tip = frame(110, k_start, k_c, 0);
    ASSERT_EQ(sknt_ih_put(&g_np.history, 1, &tip), 1);
    for (u32 t = 111; t <= 113; t++)
        arrives(t, k_start);
    arrives(114, k_none);
    const std::string err = pass();
    EXPECT_TRUE(has(err, "corvane: rb tip-hold coalesce-ahead tip=110 edge=114 slot=1 tip_btn=fff7\n")) << err;
    EXPECT_TRUE(has(err, "corvane: rb tip-extend rereplay DEFER epoch=0 mismatch=114 from=110 tip=114 slot=1")) << err;
    EXPECT_EQ(sknt_rb_get_target_tick(g_rb), 114u);
    EXPECT_EQ(g_tip_hold_coalesce_n, 1u);
    EXPECT_EQ(g_tip_hold_rereplay_mismatch, 114u);
    EXPECT_EQ(g_tip_hold_block_quiet, 0);
    EXPECT_EQ(pass(), "") << "the folded edge is not offered again";
}

TEST_F(RbReconcile, NothingOutsideARunningRollbackMatchAndTheGateWantsARecord)
{
    played(120, 130, k_none);
    arrives(125, k_circle);
    g_np.rollback = 0;
    EXPECT_EQ(pass(), "");
    EXPECT_TRUE(held(125).predicted);
    const SkntContractFrame p { 125, k_none, 0, 0, 1 };
    EXPECT_EQ(np_hash_confirm_promote_gate(nullptr, &p), 0);
    EXPECT_EQ(np_hash_confirm_promote_gate(&g_np.hc, &p), 0);
    sknt_hc_prime_after(&g_np.hc, 125);
    EXPECT_EQ(np_hash_confirm_promote_gate(&g_np.hc, &p), 1);
    EXPECT_EQ(np_hash_confirm_promote_gate(&g_np.hc, nullptr), 0);
    g_np.rollback = 1;
    np_scrub_ahead_predicted(1, 120, nullptr); // no frame: nothing
    EXPECT_TRUE(held(121).predicted);
}

} // namespace
