// The session record, its starts, the handshake and liveness on loopback under the test clock:
// creation rules, two sessions reaching running after one HELLO and READY each way with START
// lost once and brought by the next READY, a peer of another wire version, HELLO delay
// adoption, BYE, the silence rules, ICE-hub adoption refusals and the statistics.
#include "netplay/lib/sknt_session.h"

#include "netplay/lib/sknt_ice_internal.h"
#include "session_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace sknt_test;

namespace {

// The datagram carries k_word, the session word these tests share, so a session under test takes
// it as its own match's. The tests vary slot, players and delay to get a HELLO accepted or
// ignored.
std::vector<uint8_t> hello_from(uint8_t slot, uint8_t players, uint8_t delay)
{
    return encode(
        [&](uint8_t* b, size_t n) { return sknt_proto_encode_hello(b, n, SKNT_PROTO_TAG, k_word, slot, players, delay); });
}

std::vector<uint8_t> ready_from(uint8_t slot)
{
    return encode([&](uint8_t* b, size_t n) { return sknt_proto_encode_ready(b, n, SKNT_PROTO_TAG, k_word, slot); });
}

// Sent straight from a RawPeer, this brings a guest to running without a real host session.
std::vector<uint8_t> start_dgram()
{
    return encode([](uint8_t* b, size_t n) { return sknt_proto_encode_start(b, n, SKNT_PROTO_TAG, k_word, 0); });
}

// The slot may also be 8, which lies above every player slot and stands for an observer.
std::vector<uint8_t> bye_from(uint8_t slot)
{
    return encode([&](uint8_t* b, size_t n) { return sknt_proto_encode_bye(b, n, SKNT_PROTO_TAG, k_word, slot); });
}

// Loopback delivery takes real time, so each round waits briefly for a datagram before pumping.
// The test clock is not moved here, so timed resends and silence limits stay where the test put
// them.
void pump_a_while(SkntSession* s, int rounds = 5)
{
    for (int i = 0; i < rounds; i++) {
        sknt_session_wait_recv(s, 2);
        sknt_session_pump(s);
    }
}

TEST(SkntSessionRecord, CreationRules)
{
    // A slot equal to the player count makes an observer. Its wire slot defaults to that number,
    // so {2, 2, 0} gets 2, and another may be asked for, as with 5. Asking for 1 is refused
    // because a player holds that slot. Player counts of 1 and 9 are refused, 8 is accepted, and
    // slot 3 of 2 players is neither a player nor an observer.
    const struct {
        uint8_t players, slot, observer_wire;
        bool ok;
        uint8_t wire;
        int observer;
    } cases[] = {
        {1, 0, 0, false, 0, 0}, {9, 0, 0, false, 0, 0}, {2, 3, 0, false, 0, 0}, {2, 2, 1, false, 0, 0},
        {2, 2, 0, true, 2, 1},  {2, 2, 5, true, 5, 1},  {2, 1, 0, true, 1, 0},  {8, 7, 0, true, 7, 0},
    };
    Side side;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.players) * 100 + c.slot * 10 + c.observer_wire);
        SkntSessionConfig cfg = side.config(c.players, c.slot);
        cfg.observer_wire_slot = c.observer_wire;
        SkntSessionCallbacks cb{Side::sample, Side::publish, nullptr, nullptr, &side};
        SkntSession* s = sknt_session_create(&cfg, &cb);
        ASSERT_EQ(s != nullptr, c.ok);
        // A refused creation returns null, and the assertion above has already matched that with
        // the row, so there is no record to look at or destroy.
        if (!s)
            continue;
        EXPECT_EQ(s->wire_slot, c.wire);
        EXPECT_EQ(sknt_session_is_observer(s), c.observer);
        EXPECT_EQ(s->state, 0);
        EXPECT_EQ(s->rb_peer_slot, -1);
        // Slot 7 is beyond the player count in the two-player rows, yet its entry starts at the
        // same value: the whole array is set up, not just the active slots.
        EXPECT_EQ(s->contiguous_through[7], 0xFFFFFFFFu);
        sknt_session_destroy(s);
    }
    SkntSessionConfig cfg = side.config(2, 0);
    // The configuration is a valid one here, so the refusal comes from the missing publish
    // callback.
    SkntSessionCallbacks no_publish{Side::sample, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(sknt_session_create(&cfg, &no_publish), nullptr);
    EXPECT_EQ(sknt_session_create(nullptr, &no_publish), nullptr);
    // Every call takes a null session.
    sknt_session_pump(nullptr);
    sknt_session_destroy(nullptr);
    EXPECT_EQ(sknt_session_local_slot(nullptr), -1);
    EXPECT_EQ(sknt_session_send_bye(nullptr), -1);
}

// Relays between two sessions, dropping the first START it sees; counts what passes.
struct Proxy {
    // Both sessions use this one socket as their peer address, so the source port is what tells
    // the directions apart. host_port and guest_port must be set before the first forward(). In
    // hellos and readies, index 0 counts the host's datagrams and index 1 the guest's.
    RawPeer sock;
    uint16_t host_port = 0, guest_port = 0;
    int starts = 0, hellos[2] = {0, 0}, readies[2] = {0, 0};
    bool dropped_start = false;
    // Returns void because a fatal gtest assertion can be used only in a function that does.
    void forward()
    {
        std::vector<uint16_t> from;
        auto all = sock.drain(1, &from);
        for (size_t i = 0; i < all.size(); i++) {
            static SkntMsg m;
            ASSERT_EQ(sknt_proto_decode(all[i].data(), all[i].size(), SKNT_PROTO_TAG, &m), 0);
            bool from_host = from[i] == host_port;
            if (m.type == SKNT_MSG_START) {
                // Counted before the drop, so starts includes the lost one: a value of 2 means one
                // lost and one delivered.
                starts++;
                if (!dropped_start) {
                    dropped_start = true;
                    continue;
                }
            }
            if (m.type == SKNT_MSG_HELLO)
                hellos[from_host ? 0 : 1]++;
            if (m.type == SKNT_MSG_READY)
                readies[from_host ? 0 : 1]++;
            // The bytes go on unchanged; decoding serves the counting and the drop alone.
            sock.send(all[i], from_host ? guest_port : host_port);
        }
    }
};

TEST(SkntSessionHandshake, TwoSessionsReachRunningAndALostStartComesWithTheNextReady)
{
    TestClock clock;
    Proxy proxy;
    Side host, guest;
    host.create(host.config(2, 0), true);
    guest.create(guest.config(2, 1), true);
    host.lan(proxy.sock.port);
    guest.lan(proxy.sock.port);
    proxy.host_port = host.port;
    proxy.guest_port = guest.port;
    EXPECT_EQ(host.s->state, 1);
    // The rounds give real sockets time to deliver, while the test clock stands still. That is why
    // exactly one HELLO and one READY each way can be expected however many rounds run.
    for (int i = 0; i < 20; i++) {
        sknt_session_pump(host.s);
        sknt_session_pump(guest.s);
        proxy.forward();
    }
    // The host does not wait for an answer to START: it is running although the guest never
    // received it.
    EXPECT_TRUE(sknt_session_is_running(host.s));
    EXPECT_EQ(guest.s->state, 2) << "START was lost; nothing is resent while the clock stands";
    EXPECT_EQ(proxy.starts, 1);
    EXPECT_EQ(proxy.hellos[0], 1);
    EXPECT_EQ(proxy.hellos[1], 1);
    EXPECT_EQ(proxy.readies[0], 1);
    EXPECT_EQ(proxy.readies[1], 1);
    TestClock::now() += 100; // the guest's READY resend brings START again
    // The order follows the exchange: the guest resends READY, the proxy carries it over, the host
    // answers with START, and the proxy carries that back. One round can therefore be enough.
    for (int i = 0; i < 20 && !sknt_session_is_running(guest.s); i++) {
        sknt_session_pump(guest.s);
        proxy.forward();
        sknt_session_pump(host.s);
        proxy.forward();
    }
    EXPECT_TRUE(sknt_session_is_running(guest.s));
    EXPECT_EQ(proxy.starts, 2);
    EXPECT_EQ(sknt_session_sim_tick(guest.s), 0u);
    SkntInput in{};
    // The delay is 2, so ticks 0 and 1 are already filled for the remote slot when the session
    // starts running, and tick 2 has to come from the peer.
    EXPECT_EQ(sknt_session_peek_input(guest.s, 1, 1, &in), 1) << "ticks below the delay hold empty inputs";
    EXPECT_EQ(sknt_session_peek_input(guest.s, 1, 2, &in), 0);
}

TEST(SkntSessionHandshake, AnotherWireVersionIsLoggedOnceAndKeepsTheSessionInHello)
{
    TestClock clock;
    RawPeer peer;
    Side guest;
    guest.create(guest.config(2, 1), true);
    guest.lan(peer.port);
    auto v3 = patched(hello_from(0, 2, 2), 13, 3);
    // Byte 13 of the datagram holds the wire version, as the 3 in the log line and in the getter
    // shows. Three copies are sent, and the whole captured text is compared, so a second line
    // would fail the test.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; i++) {
        peer.send(v3, guest.port);
        pump_a_while(guest.s, 2);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "skiff-net: peer slot 0 speaks wire version 3, this build 2 — not linking (update both to the same "
              "build)\n");
    EXPECT_EQ(sknt_session_peer_wire_version_mismatch(guest.s), 3);
    EXPECT_EQ(guest.s->state, 1);
    // A version of 0 clears the reported mismatch back to -1 but does not link the peer: the guest
    // is still sending HELLO afterwards and its state stays 1.
    peer.send(patched(hello_from(0, 2, 2), 13, 0), guest.port);
    pump_a_while(guest.s, 2);
    EXPECT_EQ(sknt_session_peer_wire_version_mismatch(guest.s), -1);
    TestClock::now() += 100;
    // Throws away the HELLOs sent so far, so that the count below sees just the one resend that
    // the 100 ms step brings.
    peer.drain(1);
    sknt_session_pump(guest.s);
    EXPECT_EQ(peer.take(SKNT_MSG_HELLO).size(), 1u) << "it goes on sending HELLO";
    peer.send(hello_from(0, 3, 2), guest.port); // another player count: nothing
    pump_a_while(guest.s, 2);
    EXPECT_EQ(guest.s->state, 1);
}

// A peer speaking another session word is noted (one line) while nothing of this session has
// arrived; it counts once three of them have come over the time asked, and no longer once one of
// this session's arrives (those were strays of another match).
TEST(SkntSessionHandshake, APeerOfAnotherSessionIsNotedUntilThisSessionsOwnArrives)
{
    TestClock clock;
    RawPeer peer;
    Side guest;
    guest.create(guest.config(2, 1), true);
    guest.lan(peer.port);
    const std::vector<uint8_t> other = encode(
        [](uint8_t* b, size_t n) { return sknt_proto_encode_hello(b, n, SKNT_PROTO_TAG, k_word + 1, 0, 2, 2); });
    testing::internal::CaptureStderr();
    uint32_t word = 0;
    // The query comes before each send, so it sees 0, 1 and 2 foreign datagrams. Asking for 0 ms
    // takes time out of the condition and leaves the count of three to decide.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(sknt_session_foreign_session(guest.s, 0, &word), 0) << "only " << i << " so far";
        peer.send(other, guest.port);
        pump_a_while(guest.s, 2);
        TestClock::now() += 1000;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "skiff-net: the other side's datagrams carry session " + std::to_string(k_word + 1) +
                       ", this match " + std::to_string(k_word) +
                       " — not linking (start both with the same session number)\n");
    // The three came at 0, 1000 and 2000 ms and the clock now stands at 3000, so the time since
    // the first is exactly 3000. That meets a limit of 3000 and misses 3001. The word pointer may
    // be null.
    EXPECT_EQ(sknt_session_foreign_session(guest.s, 3000, &word), 1);
    EXPECT_EQ(word, k_word + 1);
    EXPECT_EQ(sknt_session_foreign_session(guest.s, 3001, nullptr), 0) << "not that long yet";
    EXPECT_EQ(guest.s->state, 1);
    // Yet another word starts the count again.
    peer.send(encode([](uint8_t* b, size_t n) {
                  return sknt_proto_encode_hello(b, n, SKNT_PROTO_TAG, k_word + 2, 0, 2, 2);
              }),
              guest.port);
    // One datagram with the new word has arrived, so the three counted for the earlier word no
    // longer help, even with a limit of 0 ms.
    pump_a_while(guest.s, 2);
    EXPECT_EQ(sknt_session_foreign_session(guest.s, 0, &word), 0);
    peer.send(hello_from(0, 2, 2), guest.port);
    pump_a_while(guest.s, 2);
    // Three foreign datagrams with a limit of 0 ms were enough above, so the 0 below can come only
    // from this session's own HELLO having arrived.
    for (int i = 0; i < 3; i++) {
        peer.send(other, guest.port);
        pump_a_while(guest.s, 2);
    }
    EXPECT_EQ(sknt_session_foreign_session(guest.s, 0, &word), 0) << "this session's own came first";
}

TEST(SkntSessionHandshake, AGuestAdoptsTheHostsHelloDelayWithinItsRange)
{
    TestClock clock;
    RawPeer peer;
    Side guest;
    guest.create(guest.config(2, 1), true);
    guest.lan(peer.port);
    // 21 and 1 both lie outside the accepted range, so the delay stays at its configured 2. The
    // HELLO itself still counts, which is why the guest reaches state 2 just below.
    for (uint8_t bad : {21, 1}) {
        peer.send(hello_from(0, 2, bad), guest.port);
        pump_a_while(guest.s, 2);
        EXPECT_EQ(sknt_session_committed_delay(guest.s), 2);
    }
    EXPECT_EQ(guest.s->state, 2);
    peer.send(hello_from(1, 2, 9), guest.port); // not from the host
    peer.send(hello_from(0, 2, 6), guest.port);
    pump_a_while(guest.s, 2);
    EXPECT_EQ(sknt_session_committed_delay(guest.s), 6);
    // The configured delay is rewritten together with the committed one, so the two agree after an
    // adoption.
    EXPECT_EQ(guest.s->config.input_delay, 6);
    // Adoption also moves the prefilled stretch: with a delay of 6, ticks 0 to 5 hold empty inputs
    // and 6 and 7 do not. The input pointer may be null when only presence matters.
    for (uint32_t t = 0; t < 8; t++)
        EXPECT_EQ(sknt_session_peek_input(guest.s, 1, t, nullptr), t < 6 ? 1 : 0) << t;
    // Running past tick 0 the host's other delay is refused with one line.
    peer.send(start_dgram(), guest.port);
    pump_a_while(guest.s, 2);
    ASSERT_TRUE(sknt_session_is_running(guest.s));
    sknt_session_advance(guest.s);
    testing::internal::CaptureStderr();
    peer.send(hello_from(0, 2, 4), guest.port);
    pump_a_while(guest.s, 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("HELLO delay mismatch local=6 peer=4"), std::string::npos);
    EXPECT_EQ(sknt_session_committed_delay(guest.s), 6);
}

TEST(SkntSessionLiveness, ByeSilenceAndTheClockSeam)
{
    TestClock clock;
    RawPeer peer;
    Side guest;
    guest.create(guest.config(3, 1), true);
    guest.lan(peer.port);
    // Never heard: 90 s for limits up to 1500 ms, else 60 times the limit.
    const struct {
        uint64_t at;
        uint32_t limit;
        int gone;
    } silence[] = {{89999, 1000, 0}, {90001, 1000, 1}, {119999, 2000, 0}, {120001, 2000, 1}, {200000, 0, 0}};
    uint64_t t0 = TestClock::now();
    // A limit of 2000 ms gives 120000, so 119999 is not yet gone and 120001 is. The last row shows
    // that a limit of 0 turns the silence rule off, even after 200 s.
    for (const auto& c : silence) {
        SCOPED_TRACE(c.at);
        // Each row sets the clock from t0 instead of adding to it, so the rows don't depend on one
        // another.
        TestClock::now() = t0 + c.at;
        EXPECT_EQ(sknt_session_peer_disconnected(guest.s, c.limit), c.gone);
        EXPECT_EQ(sknt_session_peer_slot_disconnected(guest.s, 0, c.limit), c.gone);
    }
    // The clock goes back to shortly after the start, so the silence tried above does not count in
    // what follows.
    TestClock::now() = t0 + 10;
    // A DELAY_SYNC refreshes nobody's last-heard time; a START refreshes slot 0's.
    peer.send(encode([](uint8_t* b, size_t n) { return sknt_proto_encode_delay_sync(b, n, SKNT_PROTO_TAG, k_word, 4, 99); }),
              guest.port);
    pump_a_while(guest.s, 2);
    // An age of -1 means the slot has not been heard at all, which differs from an age of 0.
    EXPECT_EQ(sknt_session_peer_rx_age_ms(guest.s, 0), -1);
    EXPECT_EQ(sknt_session_peer_disconnected(guest.s, 500), 0) << "but the session heard something";
    // START alone is enough to bring this guest to running: it has had no HELLO or READY from slot
    // 0, and the statistics below still report running as 1.
    peer.send(start_dgram(), guest.port);
    pump_a_while(guest.s, 2);
    TestClock::now() += 700;
    EXPECT_EQ(sknt_session_peer_rx_age_ms(guest.s, 0), 700);
    // Once a slot has been heard the limit applies as given, without the long allowance. It is
    // inclusive: an age of 700 is gone at 700 and present at 701.
    EXPECT_EQ(sknt_session_peer_slot_disconnected(guest.s, 0, 700), 1);
    EXPECT_EQ(sknt_session_peer_slot_disconnected(guest.s, 0, 701), 0);
    EXPECT_EQ(sknt_session_peer_slot_disconnected(guest.s, 1, 1), 0) << "the local slot";
    sknt_session_touch_peer_liveness(guest.s);
    EXPECT_EQ(sknt_session_peer_rx_age_ms(guest.s, 0), 0);
    EXPECT_EQ(sknt_session_peer_rx_age_ms(guest.s, 2), 0) << "touching counts every active remote slot";

    SkntSessionStats st;
    sknt_session_get_stats(guest.s, &st);
    EXPECT_STREQ(st.path, "lan");
    // The local slot has no silence to measure, so it reads -1 like the slots beyond the player
    // count.
    EXPECT_EQ(st.silence_ms[1], -1);
    EXPECT_EQ(st.silence_ms[0], 0);
    EXPECT_EQ(st.silence_ms[3], -1) << "at or above the player count";
    EXPECT_EQ(st.running, 1);
    EXPECT_EQ(st.player_count, 3);

    // BYE: from an observer's slot 8 only the flag; from slot 2 its bit; our own slot is ignored.
    peer.send(bye_from(1), guest.port);
    pump_a_while(guest.s, 2);
    EXPECT_EQ(guest.s->bye_received, 0);
    peer.send(bye_from(8), guest.port);
    pump_a_while(guest.s, 2);
    // With a limit of 0 silence cannot count, so the 1 comes from the BYE flag. The gone mask
    // stays 0 because slot 8 is no player.
    EXPECT_EQ(sknt_session_peer_disconnected(guest.s, 0), 1);
    EXPECT_EQ(sknt_session_peer_gone_mask(guest.s), 0u);
    peer.send(bye_from(2), guest.port);
    pump_a_while(guest.s, 2);
    EXPECT_EQ(sknt_session_peer_gone(guest.s, 2), 1);
    EXPECT_EQ(sknt_session_disconnected_peers(guest.s, 0), 1u << 2);
    EXPECT_TRUE(sknt_session_is_running(guest.s)) << "a BYE leaves the ending to the match layer";
    // Empties the peer's socket first, so that what is counted next was sent by the BYE call: one
    // call puts three copies on the wire.
    peer.drain(1);
    EXPECT_EQ(sknt_session_send_bye(guest.s), 0);
    EXPECT_EQ(peer.take(SKNT_MSG_BYE).size(), 3u);
}

// ICE agents without a connection: state 4 is set through the layer's callback.
SkntIceAgent* agent_in_state(int state)
{
    SkntIceConfig cfg{};
    cfg.bind_address = "127.0.0.1";
    SkntIceAgent* a = sknt_ice_agent_create(&cfg, nullptr, nullptr);
    // The state callback is called directly, so no network exchange is needed to reach a state.
    // State 0 leaves the agent as created, and a null agent is handed back for the caller to
    // check.
    if (a && state)
        ice_on_state_changed(a, state);
    return a;
}

TEST(SkntSessionIce, HubAdoptionTakesCompletedAgentsOnlyAndReportsTheLowestState)
{
    Side host;
    host.create(host.config(4, 0), false);
    SkntIceAgent* a1 = agent_in_state(4);
    SkntIceAgent* a2 = agent_in_state(3);
    SkntIceAgent* a3 = agent_in_state(4);
    ASSERT_TRUE(a1 && a2 && a3);
    // Each refused list contains a1, which is fit for adoption by itself, so the checks after them
    // show that one bad entry refuses the whole list. The faults are a repeated slot, an agent in
    // state 3, and slot 0, which is the host's own.
    SkntIceHubEntry dup[] = {{1, a1}, {1, a3}};
    EXPECT_EQ(sknt_session_start_ice_hub_adopt(host.s, dup, 2), -1);
    SkntIceHubEntry connecting[] = {{1, a1}, {2, a2}};
    EXPECT_EQ(sknt_session_start_ice_hub_adopt(host.s, connecting, 2), -1);
    SkntIceHubEntry slot0[] = {{0, a1}};
    EXPECT_EQ(sknt_session_start_ice_hub_adopt(host.s, slot0, 1), -1);
    EXPECT_EQ(host.s->transport.kind, SKNT_TRANSPORT_NONE) << "nothing changed";
    EXPECT_EQ(host.s->hub_mask, 0u);
    SkntIceHubEntry good[] = {{1, a1}, {3, a3}};
    ASSERT_EQ(sknt_session_start_ice_hub_adopt(host.s, good, 2), 0);
    // Bits 1 and 3 are set for the two adopted slots: 2 + 8 is 0x0A.
    EXPECT_EQ(host.s->hub_mask, 0x0Au);
    EXPECT_EQ(host.s->transport.kind, SKNT_TRANSPORT_ICE_HUB);
    EXPECT_TRUE(sknt_ice_agent_is_frozen(a1));
    EXPECT_EQ(sknt_session_ice_state(host.s), 4);
    sknt_session_pump(host.s);
    EXPECT_EQ(host.s->state, 1) << "every adopted agent completed";
    SkntSessionStats st;
    sknt_session_get_stats(host.s, &st);
    EXPECT_STREQ(st.path, "hub");
    // One adopted agent in state 5 is enough to make the session report 5, although a1 is still in
    // state 4.
    ice_on_state_changed(a3, 5);
    EXPECT_EQ(sknt_session_ice_state(host.s), 5);
    sknt_ice_agent_destroy(a2); // a1 and a3 are the session's now

    EXPECT_EQ(sknt_session_start_ice_hub(host.s, nullptr, 0x06), -1);
    SkntIceConfig cfg{};
    // 0x01 names the host's own slot, 0x100 has a bit beyond the four players, and 0 names nobody.
    for (uint32_t bad : {0x01u, 0x100u, 0u})
        EXPECT_EQ(sknt_session_start_ice_hub(host.s, &cfg, bad), -1) << bad;
}

TEST(SkntSessionIce, RelayFallbackLimitsOutOfRangeGiveTheDefaults)
{
    TestClock clock;
    Side guest;
    guest.create(guest.config(2, 1), true);
    SkntIceConfig cfg{};
    cfg.bind_address = "127.0.0.1";
    cfg.turn_host = "127.0.0.1";
    cfg.turn_port = 9; // nothing answers: the agent stays gathering or connecting
    cfg.turn_username = "u";
    cfg.turn_password = "p";
    cfg.controlling = 1;
    ASSERT_EQ(sknt_session_start_ice(guest.s, &cfg), 0);
    setenv("SKNT_ICE_RELAY_FALLBACK_MS", "1000", 1); // below 2000: the default 5000
    setenv("SKNT_ICE_RELAY_PRIVATE_MS", "999999", 1);
    testing::internal::CaptureStderr();
    // One millisecond short of the 5000 ms default, so nothing may happen yet; the next step lands
    // exactly on it and must trigger. Had the 1000 from the environment been taken, the fallback
    // would already show here.
    TestClock::now() += 4999;
    sknt_session_pump(guest.s);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("TURN fallback"), std::string::npos);
    testing::internal::CaptureStderr();
    TestClock::now() += 1;
    sknt_session_pump(guest.s);
    std::string err = testing::internal::GetCapturedStderr();
    // Removed before the second session starts, so its limits don't depend on these variables and
    // later tests in the process don't inherit them.
    unsetenv("SKNT_ICE_RELAY_FALLBACK_MS");
    unsetenv("SKNT_ICE_RELAY_PRIVATE_MS");
    EXPECT_NE(err.find("sknt_ice: TURN fallback after host/STUN stall (5000ms) — restarting force_relay"),
              std::string::npos)
        << err;
    // The fallback restarts the agent in relay mode without advancing the handshake: the session
    // is still in state 0.
    EXPECT_TRUE(sknt_ice_agent_is_force_relay(guest.s->ice_agent));
    EXPECT_EQ(guest.s->state, 0);
    SkntSessionStats st;
    sknt_session_get_stats(guest.s, &st);
    EXPECT_STREQ(st.path, "unknown") << "no selected pair yet";

    // Only private remote candidates so far: the earlier limit, with the defaults.
    Side other;
    // This session's stall is counted from its own start, so the 5000 ms already spent on the
    // first one don't matter.
    other.create(other.config(2, 1), true);
    ASSERT_EQ(sknt_session_start_ice(other.s, &cfg), 0);
    SkntIceSignal cand{};
    cand.type = 4;
    snprintf(cand.text, sizeof cand.text, "a=candidate:1 1 UDP 2015363327 192.168.5.9 40000 typ host");
    sknt_session_push_signal(other.s, &cand);
    // The early limit depends on this condition, so it is asserted first; otherwise a missing
    // fallback could be mistaken for a timing failure.
    ASSERT_TRUE(sknt_ice_agent_remote_only_private(other.s->ice_agent));
    testing::internal::CaptureStderr();
    // The same one-millisecond edge at the earlier limit: nothing at 2499, the fallback at 2500,
    // well before the general 5000.
    TestClock::now() += 2499;
    sknt_session_pump(other.s);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("TURN fallback"), std::string::npos);
    testing::internal::CaptureStderr();
    TestClock::now() += 1;
    sknt_session_pump(other.s);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("sknt_ice: TURN fallback with RFC1918-only remotes so far — restarting force_relay so both "
                       "sides can gather typ relay (early=2500ms stall=5000ms)"),
              std::string::npos)
        << err;
    EXPECT_TRUE(sknt_ice_agent_is_force_relay(other.s->ice_agent));
}

} // namespace
