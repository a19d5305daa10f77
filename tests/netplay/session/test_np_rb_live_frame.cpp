// A rollback match's live frames against a raw loopback peer: the end of a frame during which a
// peer's abort queued a realignment (the session stays at the tick the snapshot runs next), and
// the local input produced for a tick (never sampled anew for a tick already played whose
// input aged out of the session's ring).
#include "netplay/lib/sknt_session_queues.h"
#include "netplay/session/netplay.h"
#include "netplay/session/np_play_rb.h"
#include "tests/netplay/session/np_rb_wire_fixture.h"

namespace {

class RbLiveFrame : public RbWireMatch {
protected:
    void SetUp() override
    {
        RbWireMatch::SetUp();
        g_np.local_slot = 0;
        np_rb_forget_local_frontier();
    }
    void TearDown() override
    {
        g_np.admitted = 0;
        np_rb_forget_local_frontier();
        RbWireMatch::TearDown();
    }
    // The live frame of tick ended, the peer's abort of an episode this machine never ran
    // (realign tick realign, 0: none; a new epoch each time) arriving just before; the lines of
    // the frame's end.
    std::string end_frame(u32 tick, u32 realign)
    {
        static u32 epoch = 313;
        epoch += 8;
        at_tick(tick);
        g_np.admitted = 1;
        if (realign)
            wire.deliver(sknt_test::encode([&](uint8_t* b, size_t n) {
                return sknt_proto_encode_rb_sync(b, n, SKNT_PROTO_TAG, sknt_test::k_word, 1, epoch, 0, realign, 0, 0, 2,
                                                 0);
            }));
        return lines_of([] { psx_netplay_finish_frame(); });
    }
};

// The abort asks both machines back to 537 while this one plays 545: the snapshot is loaded at
// the frame's end and runs 538 next, so the session must stand at 538, not move on to 539 (the
// peer plays 538 there: one tick apart, the machines fork for good). A frame that ends with no
// load owed moves the session on as usual, also the first frame the realigned machine plays.
TEST_F(RbLiveFrame, AFrameEndingWithARealignmentOwedLeavesTheSessionAtTheRealignedTick)
{
    store(537);
    const std::string err = end_frame(545, 537);
    EXPECT_NE(err.find("corvane: rb peer abort realign live-ahead 537 (snap=537 live=545)\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("corvane: rb realign applied tick=537 "), std::string::npos) << err;
    EXPECT_EQ(psx_netplay_sim_tick(), 538u);
    EXPECT_EQ(g_np.admitted, 0);

    // Queued but not loaded (no safe point in the frame's poll): the same.
    g_pending_resume_valid = 0;
    store(560);
    g_np.cpu = nullptr;
    end_frame(570, 560);
    g_np.cpu = &cpu;
    EXPECT_TRUE(g_live_realign_pending);
    EXPECT_EQ(psx_netplay_sim_tick(), 561u);

    g_pending_load_valid = g_live_realign_pending = g_pending_resume_valid = 0;
    end_frame(561, 0);
    EXPECT_EQ(psx_netplay_sim_tick(), 562u);
}

// Ticks through 705 were produced at 700 (delay 5). A replay at 529, long after that input aged
// out, is refused instead of taking the pad of now; a tick at the frontier whose inputs are
// held, and a tick past it, are produced as before.
TEST_F(RbLiveFrame, ALostInputBelowTheProducedFrontierIsNeverSampledAgain)
{
    const u32 d = sknt_session_committed_delay(session);
    at_tick(700);
    lines_of([] { np_rb_produce_local_tip_for_sim(700); });
    for (u32 t = 700; t <= 700 + d; t++)
        EXPECT_TRUE(sknt_session_peek_input(session, 0, t, nullptr)) << t;

    at_tick(529);
    std::string err = lines_of([] { np_rb_produce_local_tip_for_sim(529); });
    char line[128];
    std::snprintf(line, sizeof line, "corvane: rb tip-produce REFUSED sim=529 — the input of tick 529 is gone (frontier=%u)\n",
                  700 + d);
    EXPECT_EQ(own_lines(err), line);
    for (u32 t = 529; t <= 529 + d; t++)
        EXPECT_FALSE(sknt_session_peek_input(session, 0, t, nullptr)) << t;
    EXPECT_EQ(own_lines(lines_of([] { np_rb_produce_local_tip_for_sim(529); })), "") << "one line per tick";

    at_tick(702);
    EXPECT_EQ(own_lines(lines_of([] { np_rb_produce_local_tip_for_sim(702); })).find("REFUSED"), std::string::npos);
    EXPECT_TRUE(sknt_session_peek_input(session, 0, 702 + d, nullptr)) << "past the frontier";

    // The frontier follows the newest production; a tick whose own input is held but whose
    // delayed one aged out (its last tick) is refused too.
    at_tick(900);
    lines_of([] { np_rb_produce_local_tip_for_sim(900); });
    for (const u32 t : {800u, 703u}) {
        SCOPED_TRACE(t);
        at_tick(t);
        EXPECT_NE(own_lines(lines_of([&] { np_rb_produce_local_tip_for_sim(t); })).find("REFUSED"), std::string::npos);
        EXPECT_FALSE(sknt_session_peek_input(session, 0, t + d, nullptr));
    }

    // A cleared ring (a synchronised load) starts a new frontier.
    np_rb_forget_local_frontier();
    at_tick(529);
    lines_of([] { np_rb_produce_local_tip_for_sim(529); });
    EXPECT_TRUE(sknt_session_peek_input(session, 0, 529, nullptr));
}

} // namespace
