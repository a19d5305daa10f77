// Frame commits on a lossy wire, against the raw peer: every commit goes out on its own send
// and again with the next two, so the peer's confirmation record still resolves every tick
// when a datagram, a tick's first two copies or two sends in a row are lost; a tick run again
// sends no repeat of the state it had before; and repeats arriving here change nothing.
#include "tests/netplay/session/np_rb_wire_fixture.h"

#include <functional>
#include <map>

namespace {

// One commit datagram as the peer received it: the send (index into the ticks emitted) that
// carried it, and its copy number for that tick (0 the first).
struct Copy {
    u32 send, tick, digest, copy;
};

class RbCommitLoss : public RbWireMatch {
protected:
    void SetUp() override
    {
        RbWireMatch::SetUp();
        drop_sent();
    }
    // Tick t committed in a state of its own (state picks it); the commits the peer received.
    std::vector<Copy> emit(const std::vector<u32>& ticks, u32 state = 0)
    {
        std::vector<Copy> got;
        std::map<u32, u32> copies;
        for (u32 i = 0; i < ticks.size(); i++) {
            cpu.gpr[8] = ticks[i] * 0x9E3779B1u + state;
            lines_of([&] { np_emit_frame_commit(ticks[i]); });
            for (const SkntMsg& m : sent(SKNT_MSG_RB_FRAME_COMMIT))
                got.push_back({i, m.commit_tick, m.commit_digest, copies[m.commit_tick]++});
        }
        return got;
    }
    static u32 local_digest(u32 tick)
    {
        NpPartRecord r{};
        return np_part_record(tick, &r) ? r.core : 0;
    }
    void peer_commit(u32 tick, u32 digest)
    {
        wire.deliver(sknt_test::encode([&](uint8_t* b, size_t n) {
            return sknt_proto_encode_rb_frame_commit(b, n, SKNT_PROTO_TAG, sknt_test::k_word, 1, tick, digest);
        }));
    }
};

std::vector<u32> ticks_from(u32 first, u32 count)
{
    std::vector<u32> out(count);
    for (u32 i = 0; i < count; i++)
        out[i] = first + i;
    return out;
}

TEST_F(RbCommitLoss, EachCommitGoesOutOnItsSendAndTheNextTwo)
{
    const std::vector<Copy> got = emit(ticks_from(100, 6));
    std::map<u32, std::vector<u32>> sends_of;
    for (const Copy& c : got) {
        EXPECT_EQ(c.digest, local_digest(c.tick)) << "tick " << c.tick;
        sends_of[c.tick].push_back(c.send);
    }
    for (u32 t = 100; t < 104; t++)
        EXPECT_EQ(sends_of[t], (std::vector<u32>{t - 100, t - 99, t - 98})) << "tick " << t;
    EXPECT_EQ(sends_of[104], (std::vector<u32>{4, 5}));
    EXPECT_EQ(sends_of[105], (std::vector<u32>{5}));
    EXPECT_EQ(got.size(), 4u * 3 + 2 + 1) << "nothing sent more often";
}

TEST_F(RbCommitLoss, ThePeerResolvesEveryTickWhenCommitsAreLost)
{
    const struct {
        const char* what;
        std::function<bool(const Copy&)> lost;
    } cases[] = {
        {"nothing lost", [](const Copy&) { return false; }},
        {"the one datagram of tick 105", [](const Copy& c) { return c.tick == 105 && c.copy == 0; }},
        {"tick 105's first two copies", [](const Copy& c) { return c.tick == 105 && c.copy < 2; }},
        {"every first copy", [](const Copy& c) { return c.copy == 0; }},
        {"two whole sends in a row", [](const Copy& c) { return c.send == 5 || c.send == 6; }},
    };
    u32 base = 100;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The peer's confirmation record: its own digests equal ours, ours taken as they arrive.
        SkntHashConfirm peer{};
        sknt_hc_prime_after(&peer, base - 1);
        const u32 count = 20;
        for (const Copy& c : emit(ticks_from(base, count)))
            if (!k.lost(c))
                sknt_hc_note_peer(&peer, c.tick, c.digest);
        for (u32 t = base; t < base + count; t++)
            sknt_hc_note_local(&peer, t, local_digest(t));
        // The last two ticks have not had all their sends yet.
        EXPECT_GE(sknt_hc_resolved_through(&peer), base + count - 3);
        EXPECT_FALSE(sknt_hc_peek_mismatch(&peer, nullptr, nullptr, nullptr));
        base += 1000;
    }
}

TEST_F(RbCommitLoss, ATickRunAgainSendsNoRepeatOfItsOldState)
{
    const std::vector<Copy> first = emit({200, 201, 202});
    const u32 old201 = local_digest(201), old202 = local_digest(202);
    // A replay from 201 in another state, on to 203.
    const std::vector<Copy> again = emit({201, 202, 203}, 0x5A5A);
    ASSERT_NE(local_digest(201), old201);
    std::map<u32, u32> copies;
    for (const Copy& c : again) {
        EXPECT_NE(c.tick, 200u) << "its repeats were due, but they came before the replay";
        EXPECT_EQ(c.digest, local_digest(c.tick)) << "tick " << c.tick;
        EXPECT_TRUE(c.digest != old201 && c.digest != old202) << "tick " << c.tick;
        copies[c.tick]++;
    }
    EXPECT_EQ(copies[201], 3u);
    EXPECT_EQ(copies[202], 2u);
    // The same tick committed again in another state: the send carries it alone.
    emit({204}, 1);
    const std::vector<Copy> twice = emit({204}, 2);
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice[0].digest, local_digest(204));
    // A reset (a synchronised load) drops what was due.
    np_divergence_reset();
    const std::vector<Copy> after = emit({300});
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].tick, 300u);
}

TEST_F(RbCommitLoss, RepeatedCommitsArrivingChangeNothing)
{
    for (u32 t = 1; t <= 8; t++)
        emit({t});
    sknt_hc_prime_after(&g_np.hc, 0);
    for (u32 t = 1; t <= 8; t++)
        sknt_hc_note_local(&g_np.hc, t, local_digest(t));
    // The peer's sends as ours go out: each tick with the two before it.
    const std::string err = lines_of([&] {
        for (u32 t = 1; t <= 8; t++) {
            peer_commit(t, local_digest(t));
            for (u32 back = 2; back >= 1; back--)
                if (t > back)
                    peer_commit(t - back, local_digest(t - back));
            np_drain_peer_frame_commits();
            EXPECT_EQ(sknt_hc_resolved_through(&g_np.hc), t);
        }
    });
    EXPECT_EQ(err.find("DIVERGE"), std::string::npos) << err;
    EXPECT_FALSE(sknt_hc_peek_mismatch(&g_np.hc, nullptr, nullptr, nullptr));
}

} // namespace
