// The running match: delay-sync starvation and the catch-up budget as scripted admissions,
// the content agreement against a loopback peer that sends its own pieces, frame admission
// and the end of a frame, the query table outside and inside a match, the silence limit and
// the wait texts by phase.
#include "netplay/session/netplay.h"
#include "netplay/session/np_sched.h"
#include "netplay/session/np_starv.h"
#include "netplay/session/np_state.h"

#include "netplay/lib/sknt_session_queues.h"
#include "netplay/lib/sknt_session_state.h"
#include "tests/netplay/lib/session_harness.h"
#include "tests/netplay/session/np_match_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u32 k_tag = 0x504D4431;

// A scripted delay-sync admission: the answers in order, counting the tries.
struct Script {
    std::vector<int> answers;
    size_t tries = 0;
};
// Past the end of the script every try succeeds; tries counts those too, so it can exceed the
// number of answers.
int scripted(void* user)
{
    Script* s = static_cast<Script*>(user);
    return s->tries < s->answers.size() ? s->answers[s->tries++] : (s->tries++, 1);
}

} // namespace

TEST(NetplayStarvation, LatchesAfterEnterMissesAndClearsAfterExitPollsWithABurst)
{
    // In order: misses that latch, polls with runway that clear, burst granted on clearing, extra
    // lead wanted, and whether lines are printed.
    const NpStarvTuning t{4, 3, 5, 0, false};
    NpStarv st{};
    Script s{{0, 0, 0, 0, 1}};
    // Three misses leave starvation off; the fourth latches it.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(np_starv_poll(&st, t, 100, 0, 2, scripted, &s), 0);
    EXPECT_EQ(st.latched, 0);
    EXPECT_EQ(np_starv_poll(&st, t, 100, 0, 2, scripted, &s), 0);
    EXPECT_EQ(st.latched, 1);
    EXPECT_EQ(s.tries, 4u);
    // Without runway (lead below D) the exit count restarts and nothing is tried.
    EXPECT_EQ(np_starv_poll(&st, t, 100, 1, 2, scripted, &s), 0);
    EXPECT_EQ(st.exit_count, 0);
    // With runway: two polls wait, the third tries again and its success grants the burst.
    EXPECT_EQ(np_starv_poll(&st, t, 100, 2, 2, scripted, &s), 0);
    EXPECT_EQ(np_starv_poll(&st, t, 100, 2, 2, scripted, &s), 0);
    EXPECT_EQ(s.tries, 4u);
    // The third poll with runway reaches the exit count, drops the latch and tries within the same
    // call. The burst stays in the state afterwards; np_catchup_budget_of takes such a burst as an
    // argument.
    EXPECT_EQ(np_starv_poll(&st, t, 100, 2, 2, scripted, &s), 1);
    EXPECT_EQ(s.tries, 5u);
    EXPECT_EQ(st.latched, 0);
    EXPECT_EQ(st.burst, 5);
    EXPECT_EQ(st.cleared, 0);
    EXPECT_EQ(st.logged, 0);
}

TEST(NetplayStarvation, LinesAndRunway)
{
    const NpStarvTuning t{1, 1, 0, 3, true};
    NpStarv st{};
    // One answer per try, not per poll: the latched poll at 71 has too little runway and takes
    // none, so 70 and 72 miss and 73 succeeds.
    Script s{{0, 0, 1}};
    testing::internal::CaptureStdout();
    EXPECT_EQ(np_starv_poll(&st, t, 70, -1, 0, scripted, &s), 0);
    // Runway needs D (0 counts as 2) plus the extra lead of 3.
    EXPECT_EQ(np_starv_poll(&st, t, 71, 4, 0, scripted, &s), 0);
    EXPECT_EQ(np_starv_poll(&st, t, 72, 5, 0, scripted, &s), 0) << "cleared, tried and missed: latched again";
    EXPECT_EQ(np_starv_poll(&st, t, 73, 5, 0, scripted, &s), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    // The poll at 72 clears the latch but misses, and prints only a new latched line: the cleared
    // line waits for an admission that succeeds. With a burst of 0 it ends in the resume form.
    EXPECT_EQ(out, "corvane: delay_sync_starvation latched sim=70 lead=-1 D=2 (enter=1)\n"
                   "corvane: delay_sync_starvation latched sim=72 lead=5 D=2 (enter=1)\n"
                   "corvane: delay_sync_starvation cleared sim=73 lead=5 D=2 — resume 1:1 (rebuild input buffer)\n");
}

TEST(NetplayStarvation, ABurstOfOneIsNamed)
{
    const NpStarvTuning t{1, 1, 1, 0, true};
    NpStarv st{};
    Script s{{0}};
    testing::internal::CaptureStdout();
    np_starv_poll(&st, t, 80, 0, 2, scripted, &s);
    // The script is used up at 80, so this try succeeds by default. Lead 2 equals D, which is
    // runway enough with no extra lead, and a burst of 1 is already reported as a burst.
    EXPECT_EQ(np_starv_poll(&st, t, 81, 2, 2, scripted, &s), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("corvane: delay_sync_starvation cleared sim=81 lead=2 D=2 — recovery burst 1\n"), std::string::npos)
        << out;
    EXPECT_EQ(st.burst, 1);
}

// Two sessions on loopback losing 15 % of what each receives, each admitted as a delay-sync
// match admits (starvation from tick 60 on). A side whose peer stands a tick behind waits
// latched for the peer's lead and admits nothing, so the confirmation the peer lost must still
// reach it, or both stop for good.
TEST(NetplayStarvation, ALossyPairWithStarvationKeepsAdmitting)
{
    ScopedEnv env({{"SKNT_SIM_LOSS_PCT", "15"}, {"SKNT_SIM_SEED", "161"}});
    sknt_test::Side a, b;
    sknt_test::lan_pair_running(a, b);
    // Each side keeps its own miss count and latch; one shared state would let one side's success
    // release the other.
    struct Peer {
        SkntSession* s;
        NpStarv st;
    } peers[2] = {{a.s, {}}, {b.s, {}}};
    const NpStarvTuning t{4, 3, 0, 0, false};
    // Admitting and advancing go together, so a return of 1 means one tick gained; a 0 leaves the
    // tick where it was and counts as a miss for the poll.
    auto admit = [](void* user) {
        SkntSession* s = static_cast<SkntSession*>(user);
        if (!sknt_session_try_admit(s, sknt_session_sim_tick(s)))
            return 0;
        sknt_session_advance(s);
        return 1;
    };
    const uint32_t want = 1200;
    // If both sides stop for good, the deadline turns the endless loop into failed expectations on
    // the ticks reached.
    const uint64_t end = sknt_os_monotonic_ms() + 40000;
    // The loop goes on until the slower side arrives, and the faster one is still pumped and
    // admitted meanwhile: what the slower has lost can only come from it again.
    while ((sknt_session_sim_tick(a.s) < want || sknt_session_sim_tick(b.s) < want) && sknt_os_monotonic_ms() < end) {
        for (Peer& p : peers) {
            sknt_session_pump(p.s);
            SkntSessionStats st{};
            sknt_session_get_stats(p.s, &st);
            if (st.sim_tick < 60)
                admit(p.s);
            else
                np_starv_poll(&p.st, t, st.sim_tick, st.remote_lead, st.committed_delay, admit, p.s);
        }
        sknt_session_wait_recv(a.s, 1);
    }
    EXPECT_GE(sknt_session_sim_tick(a.s), want);
    EXPECT_GE(sknt_session_sim_tick(b.s), want);
}

TEST(NetplayStarvation, CatchUpBudget)
{
    // The budget is the larger of burst and lead - D, never below 0 and cut to cap. Cap 10, lead
    // 7, D 2: 5 with no burst, 8 with a burst of 8. Cap 3 cuts the 5 to 3, cap 0 gives 0 despite a
    // burst of 5, and lead 1 or -4 gives 0.
    struct Case {
        int cap, burst, lead, delay, want;
    } cases[] = {
        {0, 5, 7, 2, 0}, {10, 0, 7, 2, 5}, {10, 8, 7, 2, 8}, {3, 0, 7, 2, 3}, {10, 0, -4, 2, 0}, {10, 0, 1, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(np_catchup_budget_of(c.cap, c.burst, c.lead, c.delay), c.want)
            << c.cap << " " << c.burst << " " << c.lead;
    EXPECT_EQ(psx_netplay_catchup_budget(), 0) << "outside a match";
}

namespace {

// A running two-seat LAN match against a bare loopback peer the test drives.
class RunningMatch : public testing::Test {
protected:
    SkntSession* peer = nullptr;
    std::vector<SkntRbSyncEntry> peer_seen;

    void start(void (*edit)(PsxNetplayConfig&) = nullptr)
    {
        const int a = free_udp_port(), b = free_udp_port();
        std::string err;
        ASSERT_EQ(start_loopback_match(a, b, edit, &err), 0) << err;
        peer = loopback_peer(b, a, g_np.session_word);
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(pump_until_running(g_np.session, peer));
    }
    // The peer's four content pieces: piece `differs` carries other words; agreed is the
    // mask the peer claims.
    void peer_pieces(u32 agreed, int differs = -1)
    {
        // Each piece carries two of the eight identity words, the mask, sender slot 1, kind 4 and
        // its own number in flags. The words are copied from the match itself, so the peer agrees
        // unless one is changed: differs flips the lowest bit of that piece's first word, and -1
        // matches no piece.
        for (u32 i = 0; i < 4; i++)
            sknt_session_send_rb_sync(peer, k_tag, s_content.identity[2 * i] ^ (int(i) == differs ? 1u : 0u),
                                      s_content.identity[2 * i + 1], agreed, 1, 4, u8(i));
    }
    void pump_both(int rounds)
    {
        for (int i = 0; i < rounds; i++) {
            sknt_session_pump(peer);
            // The peer holds the host's cards already.
            if (sknt_session_state_probe_pending(peer, nullptr, nullptr, nullptr, nullptr))
                sknt_session_state_probe_reply(peer, 1);
            SkntRbSyncEntry e{};
            while (sknt_session_take_rb_sync(peer, &e.epoch, &e.mismatch_tick, &e.load_tick, &e.target_tick,
                                             &e.corrected_slot, &e.kind, &e.flags))
                peer_seen.push_back(e);
            psx_netplay_pump();
            psx_netplay_wait_recv(2);
        }
    }
    std::string wait_text(void)
    {
        char text[96];
        psx_netplay_admit_wait_info(text, sizeof text, nullptr, nullptr);
        return text;
    }
    void TearDown() override
    {
        psx_netplay_shutdown();
        sknt_session_destroy(peer);
        sio_netplay_canonicalize_session_pads(2);
    }
};

} // namespace

TEST_F(RunningMatch, ContentMismatchWaitsAndFlagsEveryPiece)
{
    start();
    testing::internal::CaptureStdout();
    peer_pieces(0x3, 2);
    pump_both(20);
    // The same difference arrives a second time, so that the single line expected at the end
    // proves it is not repeated.
    peer_pieces(0x3, 2);
    pump_both(5);
    EXPECT_EQ(psx_netplay_poll_admit(), 0);
    EXPECT_STREQ(np_sched_admit_stall_tag(), "content_mismatch");
    EXPECT_EQ(wait_text(), "content_mismatch");
    // Our pieces after the mismatch carry bit 7; the re-send clock sends them every 100 ms.
    peer_seen.clear();
    for (int i = 0; i < 80 && peer_seen.size() < 4; i++)
        pump_both(1);
    // The capture is ended before the asserts, because a failing ASSERT leaves the test at once
    // and would leave it open.
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_GE(peer_seen.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        // The low bits still hold the piece number, so the four read 0x80 to 0x83.
        EXPECT_EQ(peer_seen[i].flags, 0x80 | i);
        EXPECT_EQ(peer_seen[i].epoch, k_tag);
        EXPECT_EQ(peer_seen[i].kind, 4);
        EXPECT_EQ(peer_seen[i].corrected_slot, 0);
    }
    const std::string line =
        "corvane: LAN content differs between peers; choose matching mods, options and media before restarting.\n";
    EXPECT_EQ(out, line) << "the line comes once";
}

TEST_F(RunningMatch, APeerWhoseAgreementLacksUsWaitsForTheAgreement)
{
    start();
    // The pieces match, but the mask 0x2 names only the peer itself. Agreement takes both
    // directions: bit 1 enters agreed_mask through matching pieces, and complete_mask through a
    // claimed mask of 0x3 that covers both seats. Until then no frame is admitted.
    peer_pieces(0x2);
    pump_both(20);
    EXPECT_EQ(psx_netplay_poll_admit(), 0);
    EXPECT_STREQ(np_sched_admit_stall_tag(), "content_agreement");
    EXPECT_EQ(s_content.agreed_mask, 0x3u) << "the peer agreed with us";
    EXPECT_EQ(s_content.complete_mask, 0u);
    // Pieces of the wrong tag, kind or slot are not the agreement's, or are ignored.
    EXPECT_EQ(psx_netplay_content_note(k_tag + 1, 0, 0, 3, 1, 4, 0), 0);
    EXPECT_EQ(psx_netplay_content_note(k_tag, 0, 0, 3, 1, 5, 0), 0);
    EXPECT_EQ(psx_netplay_content_note(k_tag, 0, 0, 3, 0, 4, 0), 1);
    EXPECT_EQ(psx_netplay_content_note(k_tag, 0, 0, 3, 9, 4, 0), 1);
    EXPECT_EQ(s_content.mismatch, 0);
    peer_pieces(0x3);
    pump_both(20);
    EXPECT_EQ(s_content.complete_mask, 0x2u);
}

TEST_F(RunningMatch, AdmitsOncePerFrameAndAFinishWithoutAdmissionChangesNothing)
{
    start();
    peer_pieces(0x3);
    pump_both(20);
    const u32 before = g_np.frames_finished;
    psx_netplay_finish_frame();
    EXPECT_EQ(g_np.frames_finished, before);
    EXPECT_EQ(psx_netplay_sim_tick(), 0u);

    // Thirty lockstep frames with the peer admitting its own.
    u32 peer_tick = 0;
    int admitted = 0;
    for (int i = 0; i < 4000 && admitted < 30; i++) {
        // Lockstep cannot run ahead of the peer's inputs, so the peer has to admit its own ticks
        // in the same loop or the match would stop short of 30.
        if (sknt_session_try_admit(peer, peer_tick)) {
            sknt_session_advance(peer);
            peer_tick++;
        }
        sknt_session_pump(peer);
        if (psx_netplay_poll_admit()) {
            // Polling twice must not consume a second tick: 30 admitted frames end at tick 30.
            EXPECT_EQ(psx_netplay_poll_admit(), 1) << "an admitted tick stays admitted until its frame ends";
            psx_netplay_finish_frame();
            admitted++;
        } else {
            psx_netplay_wait_recv(1);
        }
    }
    EXPECT_EQ(admitted, 30);
    EXPECT_EQ(psx_netplay_sim_tick(), 30u);
    EXPECT_EQ(g_np.frames_finished, before + 30);
    EXPECT_EQ(g_np.admitted, 0);
}

TEST_F(RunningMatch, ALoadBeingAppliedHoldsAndAReadyLoadResumes)
{
    start();
    peer_pieces(0x3);
    pump_both(20);
    // The phases are set by hand, so no load really runs: 9 stands for a load being applied, 10
    // for one that is ready. In phase 10 two things are needed, load_committed on this side and
    // load_ready_acked from the peer.
    g_np.sync_phase = 9;
    EXPECT_EQ(psx_netplay_poll_admit(), 0);
    g_np.sync_phase = 10;
    g_np.sync_slot = 3;
    g_np.load_committed = 1;
    EXPECT_EQ(psx_netplay_poll_admit(), 0) << "the peer has not acknowledged";
    g_np.load_ready_acked = 1;
    testing::internal::CaptureStdout();
    int admitted = 0;
    u32 peer_tick = 0;
    for (int i = 0; i < 2000 && !admitted; i++) {
        if (sknt_session_try_admit(peer, peer_tick)) {
            sknt_session_advance(peer);
            peer_tick++;
        }
        sknt_session_pump(peer);
        admitted = psx_netplay_poll_admit();
        if (!admitted)
            psx_netplay_wait_recv(1);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(admitted, 1);
    // Comparing the whole output shows that the resume line comes once, however many polls the
    // loop needed. The phase and both load flags must be back at 0, so that nothing of this load
    // is left for a later one.
    EXPECT_EQ(out, "corvane: netplay load slot=3 — peer ready, resuming lockstep\n");
    EXPECT_EQ(g_np.sync_phase, 0);
    EXPECT_EQ(g_np.load_committed, 0);
    EXPECT_EQ(g_np.load_ready_acked, 0);
    EXPECT_EQ(g_np.admitted, 1);
}

TEST(NetplayQueries, OutsideAMatch)
{
    psx_netplay_shutdown();
    EXPECT_EQ(psx_netplay_active(), 0);
    EXPECT_EQ(psx_netplay_is_running(), 0);
    EXPECT_EQ(psx_netplay_is_resimulating(), 0);
    EXPECT_EQ(psx_netplay_rollback_mode(), 0);
    EXPECT_EQ(psx_netplay_sim_tick(), 0u);
    EXPECT_EQ(psx_netplay_local_slot(), -1);
    EXPECT_EQ(psx_netplay_local_port(), -1);
    EXPECT_EQ(psx_netplay_input_player(), 0);
    EXPECT_EQ(psx_netplay_seat_count(), 0);
    EXPECT_EQ(psx_netplay_is_host(), 0);
    EXPECT_EQ(psx_netplay_is_spectator(), 0);
    EXPECT_EQ(psx_netplay_host_spectates(), 0);
    EXPECT_STREQ(psx_netplay_transport_name(), "none");
    EXPECT_EQ(psx_netplay_ice_failed(), 0);
    EXPECT_EQ(psx_netplay_remote_lead(), 0);
    EXPECT_EQ(psx_netplay_input_delay(), 2);
    EXPECT_EQ(psx_netplay_resolved_through(), 0u);
    EXPECT_EQ(psx_netplay_hash_confirm_through(5), 0);
    u32 t = 7, l = 7, r = 7;
    EXPECT_EQ(psx_netplay_input_desync(&t, &l, &r), 0);
    EXPECT_EQ(psx_netplay_peer_disconnected(1), 0);
    psx_netplay_touch_peer_liveness();
    EXPECT_EQ(psx_netplay_running_liveness_timeout_ms(), 1500u);
    char text[96];
    // Set to 9 so that the zeros checked below must have been written by the call.
    u32 sim = 9;
    int lead = 9;
    psx_netplay_admit_wait_info(text, sizeof text, &sim, &lead);
    EXPECT_STREQ(text, "inactive");
    EXPECT_EQ(sim, 0u);
    EXPECT_EQ(lead, 0);
    EXPECT_EQ(psx_netplay_poll_admit(), 1) << "no match: every frame runs";
    psx_netplay_pump();
    psx_netplay_finish_frame();
    psx_netplay_wait_recv(1);
}

TEST_F(RunningMatch, QueriesInAMatch)
{
    start([](PsxNetplayConfig& c) { c.input_player = 1, c.player_count = 2; });
    EXPECT_EQ(psx_netplay_active(), 1);
    EXPECT_EQ(psx_netplay_is_running(), 1);
    EXPECT_EQ(psx_netplay_rollback_mode(), 0);
    EXPECT_EQ(psx_netplay_local_slot(), 0);
    EXPECT_EQ(psx_netplay_local_port(), 0);
    EXPECT_EQ(psx_netplay_input_player(), 1);
    EXPECT_EQ(psx_netplay_seat_count(), 2);
    EXPECT_EQ(psx_netplay_is_host(), 1);
    EXPECT_EQ(psx_netplay_peer_seats(), 0x2u);
    EXPECT_STREQ(psx_netplay_transport_name(), "lan");
    EXPECT_EQ(psx_netplay_input_delay(), 2);
    char arch[32];
    int max_players = 0, players = 0;
    EXPECT_EQ(psx_netplay_diag_snapshot(arch, sizeof arch, &max_players, &players), 1);
    EXPECT_STREQ(arch, "p2p");
    EXPECT_EQ(max_players, 2);

    // The silence limit: none below tick 48, then the switch (out of range: 1500).
    EXPECT_EQ(psx_netplay_running_liveness_timeout_ms(), 0u);
    sknt_session_set_sim_tick(g_np.session, 48);
    {
        // Each setting is undone at its closing brace. 0 is out of range and falls back to 1500;
        // 4000 is taken. The named stall lifts the limit even so, and is cleared before the wait
        // texts below are read.
        ScopedEnv env(EnvCase{{"PSX_NET_LIVENESS_MS", "0"}});
        EXPECT_EQ(psx_netplay_running_liveness_timeout_ms(), 1500u);
    }
    {
        ScopedEnv env(EnvCase{{"PSX_NET_LIVENESS_MS", "4000"}});
        EXPECT_EQ(psx_netplay_running_liveness_timeout_ms(), 4000u);
        np_sched_set_admit_stall("boot_dig0_wait");
        EXPECT_EQ(psx_netplay_running_liveness_timeout_ms(), 0u);
        np_sched_clear_admit_stall();
    }

    // Wait texts by phase (no transfer runs, so the unsized forms).
    peer_pieces(0x3);
    pump_both(20);
    struct Phase {
        int phase;
        const char* text;
    } phases[] = {{1, "mc_upload"}, {2, "mc_probe"}, {3, "mc_xfer"},  {4, "save_coord"},
                  {5, "save_probe"}, {6, "save_xfer"}, {7, "load_probe"}, {8, "load_xfer"}};
    for (const Phase& p : phases) {
        // Nothing is pumped between the write and the read, so the match cannot move the phase on
        // by itself.
        g_np.sync_phase = p.phase;
        EXPECT_EQ(wait_text(), p.text) << p.phase;
    }
    g_np.sync_phase = 10;
    // The stall name that default statistics give. The ready texts add a stall name after the plus
    // sign, so rfind at position 0 checks only that the text starts with the prefix.
    const std::string base = sknt_admit_stall_name(SkntSessionStats{}.stall_reason);
    g_np.load_committed = 0;
    EXPECT_EQ(wait_text().rfind("load_ready+", 0), 0u) << wait_text();
    g_np.load_committed = 1;
    EXPECT_EQ(wait_text().rfind("load_ready_wait_peer+", 0), 0u) << wait_text();
    g_np.load_ready_acked = 1;
    EXPECT_EQ(wait_text().rfind("load_ready_admit+", 0), 0u) << wait_text();
    g_np.sync_phase = 0;
    g_np.guest_memcard = 1;
    g_np.guest_card_settled = 0;
    EXPECT_EQ(wait_text(), "mc_guest_wait");
    g_np.guest_memcard = 0;
    EXPECT_EQ(wait_text(), base) << "no guest card: the stall's name";
    g_np.sync_phase = 4;
    // save_coord does not fit: four characters and the terminating zero fill the five bytes,
    // leaving save.
    char small[5];
    psx_netplay_admit_wait_info(small, sizeof small, nullptr, nullptr);
    EXPECT_EQ(std::string(small).size(), 4u) << "cut to the buffer";
}

TEST(NetplayQueries, LocalPortByPortMapAndSeat)
{
    // A map decides where there is one. Without it a spectating host shifts the guests down by
    // one, so slot 2 gets port 1, and otherwise a seat's port equals its slot. The spectator sits
    // in slot 2, the first after the two seats, not in relay_slot 5, and has no port.
    struct Case {
        const char* name;
        void (*edit)(PsxNetplayConfig&);
        int slot, port;
    } cases[] = {
        {"host spectating, map (-1, 0, 1)",
         [](PsxNetplayConfig& c) {
             c.host_spectates = 1, c.slot_count = 3, c.port_map_valid = 1;
             c.port_of_slot[0] = -1, c.port_of_slot[1] = 0, c.port_of_slot[2] = 1;
         },
         0, -1},
        {"guest in slot 2", [](PsxNetplayConfig& c) { c.host_spectates = 1, c.slot_count = 3, c.local_slot = 2; }, 2, 1},
        {"guest in slot 1", [](PsxNetplayConfig& c) { c.local_slot = 1; }, 1, 1},
        {"spectator", [](PsxNetplayConfig& c) { c.spectator = 1, c.relay_slot = 5; }, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        ASSERT_EQ(start_loopback_match(free_udp_port(), 0, c.edit, &err), 0) << err;
        EXPECT_EQ(psx_netplay_local_slot(), c.slot);
        EXPECT_EQ(psx_netplay_local_port(), c.port);
        psx_netplay_shutdown();
    }
    char arch[32];
    int max_players = 0, players = 0;
    psx_netplay_diag_snapshot(arch, sizeof arch, &max_players, &players);
    EXPECT_STREQ(arch, "p2p") << "the last match's status stays after it ended";
    EXPECT_EQ(max_players, 2);
}
