// Lockstep on loopback: two sessions admitting 20,000 ticks of random inputs publish the same
// inputs, whose hashes a Python model recomputes; against a hand-driven peer, the bundle
// ranges, the entry filters, delay changes, the confirmation wait and a desync kept until a
// hard resync moves to a new epoch.
#include "netplay/lib/sknt_session.h"

#include "session_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace sknt_test;

namespace {

std::vector<uint8_t> input_from(uint8_t slot, uint16_t epoch, std::vector<uint32_t> ticks, uint8_t fill = 0xA5)
{
    std::vector<SkntInput> in(ticks.size());
    for (size_t i = 0; i < ticks.size(); i++) {
        in[i] = SkntInput{};
        in[i].tick = ticks[i];
        in[i].length = 2;
        in[i].payload[0] = fill;
        in[i].payload[1] = uint8_t(ticks[i]);
        in[i].valid = 1;
    }
    return encode([&](uint8_t* b, size_t n) {
        return sknt_proto_encode_input(b, n, SKNT_PROTO_TAG, k_word, slot, epoch, 0, in.data(), int(in.size()));
    });
}

std::vector<uint8_t> confirm_from(uint8_t slot, uint16_t epoch, uint32_t tick, uint32_t hash)
{
    return encode([&](uint8_t* b, size_t n) {
        return sknt_proto_encode_input_confirm(b, n, SKNT_PROTO_TAG, k_word, slot, epoch, tick, hash);
    });
}

std::vector<uint32_t> range(uint32_t a, uint32_t b)
{
    std::vector<uint32_t> v;
    for (uint32_t t = a; t <= b; t++)
        v.push_back(t);
    return v;
}

// The input desync recorded at tick with the peer's hash and another local one: the local hash.
uint32_t expect_desync(const SkntSession* s, uint32_t tick, uint32_t peer_hash)
{
    EXPECT_STREQ(sknt_admit_stall_name(s->stall_reason), "desync");
    uint32_t at = 0, mine = 0, theirs = 0;
    EXPECT_EQ(sknt_session_input_desync(s, &at, &mine, &theirs), 1);
    EXPECT_EQ(at, tick);
    EXPECT_EQ(theirs, peer_hash);
    EXPECT_NE(mine, theirs);
    return mine;
}

TEST(SkntSessionLockstep, TwentyThousandTicksOfRandomInputsPublishTheSameOnBothSides)
{
    Side a, b;
    a.random_inputs = b.random_inputs = true;
    a.seed = 7;
    b.seed = 99;
    a.create(a.config(2, 0), false);
    b.create(b.config(2, 1), false);
    b.lan(0); // learns the host
    a.lan(b.port);
    const uint32_t n = 20000;
    // Both keep admitting until both have n ticks, as two running games do: a side that stopped
    // would no longer resend its confirmations, and one lost on loopback would hold the other.
    for (int round = 0; round < 4000000 && (a.published.size() < n || b.published.size() < n); round++) {
        for (Side* x : {&a, &b}) {
            sknt_session_pump(x->s);
            if (sknt_session_try_admit(x->s, sknt_session_sim_tick(x->s)))
                sknt_session_advance(x->s);
        }
    }
    ASSERT_GE(a.published.size(), n);
    ASSERT_GE(b.published.size(), n);
    auto path = std::filesystem::temp_directory_path() / ("sknt_lockstep_" + std::to_string(getpid()) + ".txt");
    std::ofstream out(path);
    for (uint32_t i = 0; i < n; i++) {
        const auto& [ta, ia] = a.published[i];
        const auto& [tb, ib] = b.published[i];
        ASSERT_EQ(ta, i);
        ASSERT_EQ(tb, i);
        for (int s = 0; s < 2; s++) {
            ASSERT_EQ(ia[s].length, ib[s].length) << i;
            ASSERT_EQ(memcmp(ia[s].payload, ib[s].payload, ia[s].length), 0) << i;
        }
        out << i << ' ' << sknt_session_input_hash(i, ia.data(), 2, 3);
        for (int s = 0; s < 2; s++) {
            out << ' ';
            for (int k = 0; k < ia[s].length; k++) {
                char hex[3];
                snprintf(hex, sizeof hex, "%02x", ia[s].payload[k]);
                out << hex;
            }
            if (!ia[s].length)
                out << '-';
        }
        out << '\n';
    }
    out.close();
    // The first ticks below the delay are the empty inputs every side starts with.
    EXPECT_EQ(a.published[0].second[0].length, 0);
    EXPECT_EQ(a.published[1].second[1].length, 0);
    const char* model = R"(
import sys
bad = 0
for line in open(sys.argv[1]):
    f = line.split()
    tick, want = int(f[0]), int(f[1])
    data = tick.to_bytes(4, 'little')
    for p in f[2:]:
        b = b'' if p == '-' else bytes.fromhex(p)
        data += bytes([len(b), 0]) + b
    h = 0x811C9DC5
    for c in data:
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    bad += h != want
print(bad)
)";
    std::string cmd = "/usr/bin/python3 -c \"$MODEL\" " + path.string();
    setenv("MODEL", model, 1);
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char res[64] = {0};
    ASSERT_NE(fgets(res, sizeof res, p), nullptr);
    EXPECT_EQ(pclose(p), 0);
    EXPECT_STREQ(res, "0\n");
    std::filesystem::remove(path);
    SkntSessionStats st;
    sknt_session_get_stats(a.s, &st);
    EXPECT_EQ(st.admitted_ticks, n);
    EXPECT_EQ(st.input_desync, 0);
}

TEST(SkntSessionLockstep, BundlesCoverWhatThePeerLacks)
{
    HostVsRaw h;
    SkntSession* s = h.host.s;
    sknt_session_set_sim_tick(s, 10);
    h.fill_local(0, 12);
    s->peer_held_tick = 11;
    EXPECT_EQ(h.bundle(), (std::vector<std::vector<uint32_t>>{range(10, 12)}));
    s->peer_held_tick = 2;
    EXPECT_EQ(h.bundle(), (std::vector<std::vector<uint32_t>>{range(3, 12)}));
    sknt_session_set_sim_tick(s, 198);
    h.fill_local(73, 200);
    s->peer_held_tick = 0;
    auto b = h.bundle();
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0], range(137, 157));
    EXPECT_EQ(b[1], range(158, 178));
    EXPECT_EQ(b[2], range(179, 199));
    EXPECT_EQ(b[3], range(200, 200));
    sknt_session_pump(s);
    EXPECT_TRUE(h.peer.take(SKNT_MSG_INPUT).empty()) << "the same tip is not sent again within 8 ms";
}

// The peer-held tick rises only to what this side produced: a report above it (corrupt or
// forged) would keep every later bundle from reaching back to the peer's gap.
TEST(SkntSessionLockstep, PeerHeldTickStaysWithinWhatThisSideProduced)
{
    HostVsRaw h;
    SkntSession* s = h.host.s;
    sknt_session_set_sim_tick(s, 100);
    h.fill_local(0, 102);
    auto held = [&](uint32_t tick) {
        return encode([&](uint8_t* b, size_t n) {
            SkntInput e{};
            e.tick = 40;
            e.valid = 1;
            return sknt_proto_encode_input(b, n, SKNT_PROTO_TAG, k_word, 1, 0, tick, &e, 1);
        });
    };
    struct Case {
        uint32_t reported, held_after;
        uint32_t first_sent;
    };
    for (const Case& c : {Case{0xFFFFFFFFu, 0, 39}, Case{103, 0, 39}, Case{60, 60, 61}, Case{0xFFFFFFF0u, 60, 61},
                          Case{102, 102, 100}}) {
        h.deliver(held(c.reported));
        EXPECT_EQ(s->peer_held_tick, c.held_after) << c.reported;
        auto b = h.bundle();
        ASSERT_FALSE(b.empty()) << c.reported;
        EXPECT_EQ(b.front().front(), c.first_sent) << c.reported;
        EXPECT_EQ(b.back().back(), 102u) << c.reported;
    }
}

// A side that stops admitting (starvation, a synchronised save, a rollback driver) still sends
// again the confirmations it made: the peer may have lost the one it waits for.
TEST(SkntSessionLockstep, ThePumpSendsMadeConfirmationsAgainWhileNothingIsAdmitted)
{
    HostVsRaw h;
    SkntSession* s = h.host.s;
    h.deliver(input_from(1, 0, {0, 1, 2}));
    EXPECT_EQ(sknt_session_try_admit(s, 0), 0);
    uint32_t hash = s->local_hash[0];
    h.deliver(confirm_from(1, 0, 0, hash));
    ASSERT_EQ(sknt_session_try_admit(s, 0), 1);
    sknt_session_advance(s);
    h.peer.drain(1); // every confirmation so far is lost
    auto confirmed = [&](uint32_t tick) {
        int n = 0;
        for (const SkntMsg& m : h.peer.take(SKNT_MSG_INPUT_CONFIRM, 1))
            n += m.confirm_tick == tick && m.confirm_hash == hash;
        return n;
    };
    TestClock::now() += 5;
    sknt_session_pump(s);
    EXPECT_EQ(confirmed(0), 0) << "admission sent it 5 ms ago";
    TestClock::now() += 12;
    sknt_session_pump(s);
    EXPECT_EQ(confirmed(0), 1);
    sknt_session_pump(s);
    EXPECT_EQ(confirmed(0), 0) << "not again at once";
    for (int i = 0; i < 10; i++) {
        TestClock::now() += 17;
        sknt_session_pump(s);
        EXPECT_EQ(confirmed(0), 1) << i;
    }
    // While admission runs, it keeps the pace: the pump adds nothing.
    TestClock::now() += 17;
    sknt_session_try_admit(s, 1);
    h.peer.drain(1);
    TestClock::now() += 10;
    sknt_session_pump(s);
    EXPECT_EQ(confirmed(0), 0);

    // A session that made no confirmation (a rollback match) sends none from the pump.
    HostVsRaw quiet;
    quiet.deliver(input_from(1, 0, {0, 1, 2}));
    for (int i = 0; i < 5; i++) {
        TestClock::now() += 20;
        sknt_session_pump(quiet.host.s);
    }
    EXPECT_TRUE(quiet.peer.take(SKNT_MSG_INPUT_CONFIRM, 1).empty());
}

TEST(SkntSessionLockstep, WithThreePlayersBundlesStartAfterTheLowestAcknowledgement)
{
    HostVsRaw h(3); // slots 0 and 1 take part
    SkntSession* s = h.host.s;
    sknt_session_set_sim_tick(s, 10);
    h.fill_local(0, 12);
    EXPECT_EQ(h.bundle(), (std::vector<std::vector<uint32_t>>{range(0, 12)})) << "slot 1 acknowledged nothing yet";
    // Slot 1 holds our ticks through 8 (the acknowledgement at our position); its own entries
    // fill its ring, whose contiguous run goes out in our acknowledgements.
    std::vector<SkntInput> in(3);
    for (uint32_t i = 0; i < 3; i++) {
        in[i] = SkntInput{};
        in[i].tick = i;
        in[i].valid = 1;
    }
    const uint32_t acks[3] = {8, 0xFFFFFFFFu, 0xFFFFFFFFu};
    h.deliver(encode([&](uint8_t* b, size_t n) {
        return sknt_proto_encode_input_acks(b, n, SKNT_PROTO_TAG, k_word, 1, 0, 2, in.data(), 3, acks, 3);
    }));
    EXPECT_EQ(s->contiguous_through[1], 2u);
    h.host.s->bundle_sent = 0;
    sknt_session_pump(s);
    auto got = h.peer.take(SKNT_MSG_INPUT);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].input_count, 4u);
    EXPECT_EQ(got[0].inputs[0].tick, 9u);
    ASSERT_EQ(got[0].ack_count, 3u);
    EXPECT_EQ(got[0].acks[1], 2u);
    // An acknowledgement above what this side produced (here 12) is no acknowledgement.
    const uint32_t beyond[3] = {0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFFFu};
    h.deliver(encode([&](uint8_t* b, size_t n) {
        return sknt_proto_encode_input_acks(b, n, SKNT_PROTO_TAG, k_word, 1, 0, 2, in.data(), 3, beyond, 3);
    }));
    EXPECT_EQ(s->peer_ack[1], 8u);
    EXPECT_EQ(h.bundle(), (std::vector<std::vector<uint32_t>>{range(9, 12)}));
    const uint32_t all[3] = {12, 0xFFFFFFFFu, 0xFFFFFFFFu}; // all of it is
    h.deliver(encode([&](uint8_t* b, size_t n) {
        return sknt_proto_encode_input_acks(b, n, SKNT_PROTO_TAG, k_word, 1, 0, 2, in.data(), 3, all, 3);
    }));
    EXPECT_EQ(s->peer_ack[1], 12u);
    EXPECT_EQ(h.bundle(), (std::vector<std::vector<uint32_t>>{range(10, 12)}));
    // Far behind: never more than 64 ticks back from the tip.
    sknt_session_set_sim_tick(s, 198);
    h.fill_local(130, 200);
    auto b = h.bundle();
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b[0].front(), 137u);
    EXPECT_EQ(b.back().back(), 200u);
}

// With three players an acknowledgement is taken at first sight, even 0xFFFFFFFF (nothing
// held yet), which any real one then replaces; afterwards only a higher one does.
TEST(SkntSessionLockstep, AnInitialAcknowledgementOfNothingIsReplacedByTheFirstRealOne)
{
    HostVsRaw h(3);
    h.fill_local(0, 12); // an acknowledgement counts only up to what this side produced
    const struct {
        uint32_t ack, known;
    } steps[] = {{0xFFFFFFFFu, 0xFFFFFFFFu}, {8, 8}, {5, 8}, {0xFFFFFFFFu, 8}, {12, 12}};
    for (const auto& st : steps) {
        SCOPED_TRACE(st.ack);
        const uint32_t acks[3] = {st.ack, 0xFFFFFFFFu, 0xFFFFFFFFu};
        SkntInput in{};
        in.valid = 1;
        h.deliver(encode([&](uint8_t* b, size_t n) {
            return sknt_proto_encode_input_acks(b, n, SKNT_PROTO_TAG, k_word, 1, 0, 0, &in, 1, acks, 3);
        }));
        ASSERT_EQ(h.host.s->peer_ack_known[1], 1);
        EXPECT_EQ(h.host.s->peer_ack[1], st.known);
    }
}

// A START near the end of the tick space: every walk up to the tip still ends.
TEST(SkntSessionLockstep, TicksAtTheEndOfTheTickSpaceEndEveryLoop)
{
    TestClock clock;
    RawPeer host;
    Side guest;
    guest.create(guest.config(2, 1), true);
    guest.lan(host.port);
    host.send(encode([](uint8_t* b, size_t n) {
        return sknt_proto_encode_start(b, n, SKNT_PROTO_TAG, k_word, 0xFFFFFFFDu);
    }), guest.port);
    sknt_session_wait_recv(guest.s, 20);
    sknt_session_pump(guest.s);
    ASSERT_TRUE(sknt_session_is_running(guest.s));
    for (int i = 0; i < 4; i++) {
        uint32_t t = sknt_session_sim_tick(guest.s);
        sknt_session_prepare_local_tip(guest.s, t);
        sknt_session_try_admit(guest.s, t);
        sknt_session_pump(guest.s);
        sknt_session_advance(guest.s);
    }
    EXPECT_EQ(sknt_session_sim_tick(guest.s), 1u);
}

TEST(SkntSessionLockstep, EntriesTooFarAheadAreIgnoredAndTheFirstCopyWins)
{
    HostVsRaw h;
    SkntSession* s = h.host.s;
    h.deliver(input_from(1, 0, {100, 3}, 0x11));
    h.deliver(input_from(1, 0, {3}, 0x22));
    h.deliver(input_from(1, 1, {4}, 0x33)); // another rollback epoch
    h.deliver(input_from(0, 0, {5}, 0x44)); // claims the host's own slot
    SkntInput got{};
    EXPECT_EQ(sknt_session_peek_input(s, 1, 100, &got), 0);
    ASSERT_EQ(sknt_session_peek_input(s, 1, 3, &got), 1);
    EXPECT_EQ(got.payload[0], 0x11);
    EXPECT_EQ(sknt_session_peek_input(s, 1, 4, &got), 0);
    EXPECT_EQ(sknt_session_peek_input(s, 0, 5, &got), 0);
    EXPECT_LT(sknt_session_remote_arrival_age_ms(s, 1, 3), 1000u);
    EXPECT_EQ(sknt_session_remote_arrival_age_ms(s, 1, 4), ~0ull);
    uint32_t tip = 0;
    EXPECT_EQ(sknt_session_remote_tip(s, 1, &tip), 1);
    EXPECT_EQ(tip, 3u);
    EXPECT_EQ(sknt_session_remote_tip(s, 0, &tip), 0);
    EXPECT_EQ(sknt_session_peek_input(s, 1, 0, &got), 0) << "nothing past a bundle's own entries";
    // The window's edges at sim tick 40 (depth 3, delay 2): ahead through tick 53; behind tick
    // 29 an entry is taken only while the ring holds nothing at or above it.
    sknt_session_set_sim_tick(s, 40);
    h.deliver(input_from(1, 0, {53, 54}));
    EXPECT_EQ(sknt_session_peek_input(s, 1, 53, nullptr), 1);
    EXPECT_EQ(sknt_session_peek_input(s, 1, 54, nullptr), 0);
    h.deliver(input_from(1, 0, {20}));
    EXPECT_EQ(sknt_session_peek_input(s, 1, 20, nullptr), 0) << "the ring holds 53";
    // A slot outside the active mask is an empty input of that tick.
    HostVsRaw three(3);
    EXPECT_EQ(sknt_session_peek_remote_input(three.host.s, 2, 42, &got), 1);
    EXPECT_EQ(got.tick, 42u);
    EXPECT_EQ(got.length, 0);
}

TEST(SkntSessionLockstep, ConfirmWaitDesyncAndHardResync)
{
    HostVsRaw h;
    SkntSession* s = h.host.s;
    EXPECT_EQ(sknt_session_try_admit(s, 0), 0);
    EXPECT_STREQ(sknt_admit_stall_name(s->stall_reason), "wait_remote_input");
    EXPECT_EQ(sknt_session_try_admit(s, 1), 0);
    EXPECT_STREQ(sknt_admit_stall_name(s->stall_reason), "sim_mismatch");
    h.deliver(input_from(1, 0, {0, 1, 2}));
    EXPECT_EQ(sknt_session_try_admit(s, 0), 0);
    EXPECT_STREQ(sknt_admit_stall_name(s->stall_reason), "wait_confirm");
    auto confirms = h.peer.take(SKNT_MSG_INPUT_CONFIRM);
    ASSERT_FALSE(confirms.empty());
    uint32_t good = 0;
    for (const SkntMsg& m : confirms)
        if (m.confirm_tick == 0)
            good = m.confirm_hash;
    // The right hash admits tick 0; a wrong one for tick 1 is a desync that stays.
    h.deliver(confirm_from(1, 0, 0, good));
    EXPECT_EQ(sknt_session_try_admit(s, 0), 1);
    ASSERT_EQ(h.host.published.size(), 1u);
    EXPECT_EQ(h.host.published[0].second[1].payload[0], 0xA5);
    sknt_session_advance(s);
    h.deliver(confirm_from(1, 0, 1, 0xDEADBEEFu));
    EXPECT_EQ(sknt_session_try_admit(s, 1), 0);
    const uint32_t mine = expect_desync(s, 1, 0xDEADBEEFu);
    h.deliver(confirm_from(1, 0, 1, mine));
    EXPECT_EQ(sknt_session_try_admit(s, 1), 0) << "a desync persists";
    SkntSessionStats st;
    sknt_session_get_stats(s, &st);
    EXPECT_EQ(st.input_desync, 1);
    EXPECT_EQ(st.desync_peer_hash, 0xDEADBEEFu);
    EXPECT_EQ(st.stall_reason, uint32_t(SKNT_STALL_DESYNC));

    sknt_session_hard_resync(s);
    EXPECT_EQ(sknt_session_sim_tick(s), 0u);
    EXPECT_EQ(s->rb_epoch, 1);
    EXPECT_EQ(sknt_session_input_desync(s, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(sknt_session_try_admit(s, 0), 0);
    EXPECT_TRUE(s->stall_reason == SKNT_STALL_WAIT_LOCAL || s->stall_reason == SKNT_STALL_WAIT_REMOTE);
    h.deliver(input_from(1, 0, {0}, 0x55)); // the old epoch
    EXPECT_EQ(sknt_session_peek_input(s, 1, 0, nullptr), 0);
    h.deliver(input_from(1, 1, {0}, 0x66));
    EXPECT_EQ(sknt_session_peek_input(s, 1, 0, nullptr), 1);
    h.peer.drain(1);
    uint8_t pad[2] = {1, 2};
    EXPECT_EQ(sknt_session_prime_delay_inputs(s, pad, 2), 0);
    auto bundle = h.peer.take(SKNT_MSG_INPUT);
    ASSERT_EQ(bundle.size(), 1u);
    EXPECT_EQ(bundle[0].rb_epoch, 1);
    EXPECT_EQ(bundle[0].input_count, 3u) << "the primed ticks 0 and 1 and tick 2 sampled while suppressed";
    EXPECT_STREQ(sknt_admit_stall_name(9), "unknown");
}

// A run of refusals is one stall episode however long it lasts; an admission ends the run.
TEST(SkntSessionLockstep, ARunOfRefusalsCountsOneStallEpisode)
{
    HostVsRaw h;
    SkntSession* s = h.host.s;
    SkntSessionStats st;
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(sknt_session_try_admit(s, 0), 0);
    sknt_session_get_stats(s, &st);
    EXPECT_EQ(st.stall_episodes, 1u);
    EXPECT_EQ(st.consecutive_stalls, 3u);
    h.deliver(input_from(1, 0, {0, 1, 2}));
    EXPECT_EQ(sknt_session_try_admit(s, 0), 0);
    uint32_t hash = 0;
    for (const SkntMsg& m : h.peer.take(SKNT_MSG_INPUT_CONFIRM))
        if (m.confirm_tick == 0)
            hash = m.confirm_hash;
    h.deliver(confirm_from(1, 0, 0, hash));
    ASSERT_EQ(sknt_session_try_admit(s, 0), 1);
    sknt_session_get_stats(s, &st);
    EXPECT_EQ(st.stall_episodes, 1u);
    EXPECT_EQ(st.consecutive_stalls, 0u);
    sknt_session_advance(s);
    EXPECT_EQ(sknt_session_try_admit(s, 1), 0);
    EXPECT_EQ(sknt_session_try_admit(s, 1), 0);
    sknt_session_get_stats(s, &st);
    EXPECT_EQ(st.stall_episodes, 2u);
    EXPECT_EQ(st.consecutive_stalls, 2u);
}

// A peer's confirmation that came before this side could hash the tick is compared when the
// hash is prepared: a different one is a desync with both hashes, not a wait.
TEST(SkntSessionLockstep, AnEarlyPeerConfirmationThatDiffersIsADesyncOnceTheTickIsHashed)
{
    HostVsRaw h;
    SkntSession* s = h.host.s;
    h.deliver(confirm_from(1, 0, 0, 0xBADC0DEu));
    EXPECT_EQ(sknt_session_input_desync(s, nullptr, nullptr, nullptr), 0) << "nothing to compare with yet";
    h.deliver(input_from(1, 0, {0, 1, 2}));
    EXPECT_EQ(sknt_session_try_admit(s, 0), 0);
    EXPECT_EQ(expect_desync(s, 0, 0xBADC0DEu), s->local_hash[0]);
}

TEST(SkntSessionLockstep, DelayChangesArePlannedAheadAndAppliedWhenDue)
{
    HostVsRaw h;
    SkntSession* s = h.host.s;
    sknt_session_set_sim_tick(s, 100);
    EXPECT_EQ(sknt_session_request_delay_change(s, 2), 0) << "the same delay, nothing pending";
    EXPECT_EQ(sknt_session_request_delay_change(s, 30), 1);
    auto sync = h.peer.take(SKNT_MSG_DELAY_SYNC);
    ASSERT_EQ(sync.size(), 1u);
    EXPECT_EQ(sync[0].new_delay, 20);
    EXPECT_EQ(sync[0].delay_tick, 112u);
    EXPECT_EQ(sknt_session_request_delay_change(s, 5), 1);
    sync = h.peer.take(SKNT_MSG_DELAY_SYNC);
    ASSERT_EQ(sync.size(), 1u);
    EXPECT_EQ(sync[0].new_delay, 5);
    EXPECT_EQ(sync[0].delay_tick, 112u);
    TestClock::now() += 50;
    sknt_session_pump(s);
    EXPECT_EQ(h.peer.take(SKNT_MSG_DELAY_SYNC).size(), 1u) << "resent every 50 ms while pending";
    sknt_session_set_sim_tick(s, 111);
    EXPECT_EQ(sknt_session_committed_delay(s), 2);
    sknt_session_advance(s);
    EXPECT_EQ(sknt_session_committed_delay(s), 5);
    EXPECT_EQ(s->delay_pending, 0);

    // The peer side: one past the tick applies at once, one before keeps it pending.
    auto dsync = encode([](uint8_t* b, size_t n) { return sknt_proto_encode_delay_sync(b, n, SKNT_PROTO_TAG, k_word, 6, 112); });
    sknt_session_set_sim_tick(s, 115);
    h.deliver(dsync);
    EXPECT_EQ(sknt_session_committed_delay(s), 6);
    sknt_session_set_sim_tick(s, 105);
    h.deliver(patched(dsync, 10, 4));
    EXPECT_EQ(sknt_session_committed_delay(s), 6);
    EXPECT_EQ(s->delay_pending, 1);
    // Outside the request's range 2..20: no sender makes one, and it changes nothing.
    for (uint8_t bad : {0, 1, 21, 200}) {
        h.deliver(patched(dsync, 10, bad));
        EXPECT_EQ(s->pending_delay, 4) << int(bad);
        EXPECT_EQ(sknt_session_committed_delay(s), 6) << int(bad);
    }
    sknt_session_set_sim_tick(s, 112);
    EXPECT_EQ(sknt_session_committed_delay(s), 4);
    sknt_session_set_sim_tick(s, 120);
    h.deliver(patched(dsync, 10, 1));
    EXPECT_EQ(sknt_session_committed_delay(s), 4) << "not committed at once either";

    // A state load on all sides drops a change still pending: it never applies afterwards.
    EXPECT_EQ(sknt_session_request_delay_change(s, 9), 1);
    ASSERT_EQ(s->delay_pending, 1);
    sknt_session_hard_resync(s);
    EXPECT_EQ(s->delay_pending, 0);
    sknt_session_set_sim_tick(s, 500);
    sknt_session_advance(s);
    EXPECT_EQ(sknt_session_committed_delay(s), 4);
}

} // namespace
