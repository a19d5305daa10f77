// Stand-in rows against a hand-played peer: a seat's own row of a tick it has not produced yet
// goes out flagged as a guess, is re-signed with the produced input when its replay arms that
// tick and is sent again; a peer's flagged row holds the arm of its tick until the real row
// comes (in a re-signed RB_SEAL_ROWS or on the input wire), and the replay then plays, records
// and verifies the real input, never the guess. With input delay 0 nothing is held.
#include "tests/netplay/session/np_rb_wire_fixture.h"

#include "netplay/lib/sknt_input_history.h"
#include "netplay/session/np_rb_stand_in.h"

#include <cstring>

namespace {

constexpr u16 k_idle = 0xFFFF;

struct Applied {
    int slot;
    u32 tick;
    u16 buttons;
};
std::vector<Applied> g_applied;

class RbStandIn : public RbWire {
protected:
    void SetUp() override
    {
        RbWire::SetUp();
        g_applied.clear();
        psx_netplay_rb_shutdown();
        bind_fields(&cpu, nullptr, [](int slot, u32 tick, u16 buttons, s8, s8, u8, u8, u8) {
            g_applied.push_back({slot, tick, buttons});
        });
        start();
    }

    static SkntInput input(u32 t, u16 buttons)
    {
        SkntInput in{};
        in.tick = t;
        in.length = 8;
        const u8 bytes[8] = {u8(buttons), u8(buttons >> 8), 0x80, 0x80, 0x80, 0x80, 0, 1};
        std::memcpy(in.payload, bytes, sizeof bytes);
        in.valid = 1;
        return in;
    }
    // This seat's pad produced the input of tick t; slot 1's input of tick t came on the wire.
    void produced(u32 t, u16 buttons)
    {
        const SkntInput in = input(t, buttons);
        sknt_ring_store(&session->rings[0], &in);
    }
    void arrives(u32 t, u16 buttons)
    {
        const SkntInput in = input(t, buttons);
        sknt_ring_store(&session->rings[1 + 1], &in);
    }
    static SkntInputFrame row(u32 t, u16 buttons, u8 predicted = 0)
    {
        return SkntInputFrame{t, buttons, 0, 0, predicted, 1, 0, 0x80, 0x80, {}};
    }
    static SkntInputFrame sealed(u32 seat, u32 t)
    {
        SkntInputFrame f{};
        sknt_rb_get_sealed_frame(g_rb, seat, t, &f);
        return f;
    }
    // Slot 1's rows arriving in an RB_SEAL_ROWS, taken as the pump takes them.
    void peer_rows(u32 epoch, u32 base, u32 target, u32 first, const std::vector<SkntInputFrame>& rows)
    {
        wire.deliver(sknt_test::encode([&](uint8_t* b, size_t n) {
            return sknt_proto_encode_rb_seal_rows(b, n, SKNT_PROTO_TAG, sknt_test::k_word, 1, epoch, base, target, 1,
                                                  first, rows.data(), int(rows.size()));
        }));
        u32 e = 0, l = 0, t = 0, f = 0;
        u8 seat = 0;
        u16 count = 0;
        SkntInputFrame got[NP_RB_STASH_ROW_CAP];
        while (sknt_session_take_rb_seal_rows(session, &e, &l, &t, &seat, &f, got, &count))
            sknt_rb_apply_peer_seal_rows(g_rb, e, l, t, seat, f, got, count);
    }
    // An episode load..target led here (or followed), this seat's rows sealed from what it
    // produced, slot 1's from the rows given, both baselines agreed: Replay armed at load + 1.
    void replaying(u32 epoch, u32 load, u32 target, bool follower, const std::vector<SkntInputFrame>& rows)
    {
        SkntEpisodeBegin b = episode_at(epoch, load, target, follower);
        lines_of([&] {
            open_episode(&b);
            peer_rows(epoch, load, target, 0, rows);
            enter_awaiting_baseline();
            try_apply_pending_load(&cpu);
            peer_agrees(1);
        });
        ASSERT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_REPLAY);
        g_pending_resume_valid = 0;
        drop_sent();
    }
    // Admission and frame finish, at most n rounds or until Verify; the ticks admitted.
    std::vector<u32> run(int n, std::string* err = nullptr)
    {
        std::vector<u32> admitted;
        const std::string lines = lines_of([&] {
            for (int i = 0; i < n && sknt_rb_get_phase(g_rb) == SKNT_RB_PHASE_REPLAY; i++) {
                if (psx_netplay_rb_try_admit())
                    admitted.push_back(rb_sim_tick());
                psx_netplay_rb_finish_frame();
            }
        });
        if (err)
            *err = lines;
        return admitted;
    }
    static std::vector<SkntInputFrame> rows(u32 load, u32 target, u16 buttons)
    {
        std::vector<SkntInputFrame> out;
        for (u32 t = load; t <= target; t++)
            out.push_back(row(t, buttons));
        return out;
    }
    // The pump's repeat step once its 40 ms are due.
    static void repeat_when_due()
    {
        lines_of([] {
            psx_host_sleep_ms(45);
            rb_stand_in_rexmit_step();
        });
    }
    static u16 applied(int slot, u32 tick)
    {
        for (auto it = g_applied.rbegin(); it != g_applied.rend(); ++it)
            if (it->slot == slot && it->tick == tick)
                return it->buttons;
        return 0;
    }
};

TEST_F(RbStandIn, AnOwnRowNotYetProducedGoesOutAsAGuessAndIsResignedWhenItsTickIsArmed)
{
    // A follower whose pad produced ticks up to 66 seals the leader's span 60..70.
    for (u32 t = 60; t <= 66; t++)
        produced(t, 0xFFFE);
    replaying(9, 60, 70, true, rows(60, 70, k_idle));
    for (u32 t = 60; t <= 70; t++)
        EXPECT_EQ(sealed(0, t).predicted, t > 66 ? 1 : 0) << t;
    lines_of([] { export_local_seals(); });
    const auto out = sent(SKNT_MSG_RB_SEAL_ROWS);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].seal_count, 11u);
    for (u32 i = 0; i < 11; i++)
        EXPECT_EQ(out[0].seal_rows[i].predicted, i > 6 ? 1 : 0) << "the wire row says which rows are guesses " << i;

    // The replay produces the inputs of 67.. as it goes (delay 2: tick t makes t + 2).
    produced(67, 0xFFFD);
    produced(68, 0xBFFF);
    EXPECT_EQ(run(3), (std::vector<u32>{61, 62, 63}));
    repeat_when_due();
    EXPECT_TRUE(sent(SKNT_MSG_RB_SEAL_ROWS).empty()) << "nothing re-signed yet, nothing to repeat";
    std::string err;
    run(5, &err);
    EXPECT_NE(err.find("corvane: rb stand-in resign sim=67 slot=0\n"), std::string::npos) << err;
    EXPECT_NE(err.find("corvane: rb stand-in resign sim=68 slot=0\n"), std::string::npos) << err;
    EXPECT_EQ(sealed(0, 68).predicted, 0);
    EXPECT_EQ(sealed(0, 68).buttons, 0xBFFF);
    EXPECT_EQ(applied(0, 68), 0xBFFF) << "the replay plays the produced input, not the guess";
    const auto again = sent(SKNT_MSG_RB_SEAL_ROWS);
    ASSERT_FALSE(again.empty()) << "the re-signed row goes to the peer";
    EXPECT_EQ(again.back().seal_rows[8].predicted, 0);
    EXPECT_EQ(again.back().seal_rows[8].buttons, 0xBFFF);
    EXPECT_EQ(again.back().seal_rows[9].predicted, 1) << "69 is not produced yet";

    // Re-signed rows are sent again while the peer's post-replay digests are missing.
    repeat_when_due();
    EXPECT_EQ(sent(SKNT_MSG_RB_SEAL_ROWS).size(), 1u);
    g_peer_post_ok = 1;
    repeat_when_due();
    EXPECT_TRUE(sent(SKNT_MSG_RB_SEAL_ROWS).empty());
}

TEST_F(RbStandIn, APeersGuessedRowHoldsItsTickUntilTheRealRowComesAndIsNeverCommitted)
{
    // The follower sealed its row of 67 and 68 before producing them (the leader's tip was past
    // its input): guesses of an idle pad. Its pad really held 0xBFFF at 68.
    // This leader had produced through 66 itself when it sealed.
    for (u32 t = 64; t <= 66; t++)
        produced(t, 0xFFFE);
    std::vector<SkntInputFrame> r = rows(64, 70, 0xFFFE);
    r[3] = row(67, k_idle, 1);
    r[4] = row(68, k_idle, 1);
    replaying(12, 64, 70, false, r);
    ASSERT_TRUE(sknt_rb_all_peer_seal_rows_complete(g_rb)) << "a guess still completes the seal";
    for (u32 t = 67; t <= 72; t++)
        produced(t, 0xFFFE);
    std::string err;
    EXPECT_EQ(run(8, &err), (std::vector<u32>{65, 66}));
    const auto mine = sent(SKNT_MSG_RB_SEAL_ROWS);
    ASSERT_EQ(mine.size(), 1u) << "our own guess of 67 is re-signed while 67 waits for the peer's: " << err;
    EXPECT_EQ(mine[0].seal_rows[3].predicted, 0);
    EXPECT_EQ(err.find("rb arm wait rows sim=67 slot=1 (seat row is a stand-in"),
              err.rfind("rb arm wait rows sim=67 slot=1 (seat row is a stand-in"))
        << "one line: " << err;
    EXPECT_NE(err.find("rb arm wait rows sim=67 slot=1 (seat row is a stand-in"), std::string::npos) << err;
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_REPLAY) << "no Verify, no commit on a guess";

    // 67's real row comes re-signed; 68's real input comes on the input wire first.
    peer_rows(12, 64, 70, 3, {row(67, 0xFFFD)});
    arrives(68, 0xBFFF);
    EXPECT_EQ(run(10), (std::vector<u32>{67, 68, 69, 70}));
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_VERIFY);
    EXPECT_EQ(applied(1, 67), 0xFFFD);
    EXPECT_EQ(applied(1, 68), 0xBFFF) << "the tip verified is the one the peer played";
    for (auto [t, buttons] : {std::pair<u32, u16>{67, 0xFFFD}, {68, 0xBFFF}}) {
        SkntInputFrame h{};
        ASSERT_EQ(sknt_ih_get(&history, 1, t, &h), 1) << t;
        EXPECT_EQ(h.predicted, 0) << "the history holds what the replay played at " << t;
        EXPECT_EQ(h.buttons, buttons) << t;
    }

    // A stale copy of the guess does not undo the real row.
    peer_rows(12, 64, 70, 3, {row(67, k_idle, 1)});
    EXPECT_EQ(sealed(1, 67).buttons, 0xFFFD);
}

TEST_F(RbStandIn, WithoutInputDelayNothingIsHeldOrResigned)
{
    session->committed_delay = 0;
    std::vector<SkntInputFrame> r = rows(64, 68, 0xFFFE);
    r[2] = row(66, k_idle, 1);
    replaying(14, 64, 68, false, r);
    produced(67, 0xBFFF);
    EXPECT_EQ(run(8), (std::vector<u32>{65, 66, 67, 68}));
    EXPECT_EQ(sealed(0, 67).predicted, 1) << "not re-signed";
    EXPECT_EQ(applied(1, 66), k_idle);
}

} // namespace
