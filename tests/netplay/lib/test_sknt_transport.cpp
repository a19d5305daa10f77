// The transport on loopback sockets and fake ICE agents: a direct peer drops strangers, a
// learning transport takes the first accepted sender, the LAN hub binds, relays and refuses
// (foreign words and tags, slot 0, stolen slots until 2 s of silence, START from strangers),
// the ICE hub rotates over its agents and drops forged slot bytes; and the input ring.
#include "netplay/lib/sknt_transport.h"

#include "session_harness.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

using namespace sknt_test;

namespace {

std::vector<uint8_t> hello(uint8_t slot, uint32_t word = k_word, uint32_t tag = SKNT_PROTO_TAG)
{
    return encode([&](uint8_t* b, size_t n) { return sknt_proto_encode_hello(b, n, tag, word, slot, 4, 2); });
}

std::vector<uint8_t> start_msg()
{
    return encode([](uint8_t* b, size_t n) { return sknt_proto_encode_start(b, n, SKNT_PROTO_TAG, k_word, 0); });
}

int recv_one(SkntTransport* t, std::vector<uint8_t>* out, int tries = 50)
{
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    for (int i = 0; i < tries; i++) {
        int n = sknt_transport_recv(t, buf, sizeof buf);
        if (n != 0) {
            if (n > 0 && out)
                out->assign(buf, buf + n);
            return n;
        }
        if (t->kind == SKNT_TRANSPORT_UDP)
            sknt_os_poll_recv(t->socket, 2);
    }
    return 0;
}

struct Transport {
    SkntTransport t;
    uint16_t port = 0;
    Transport() { sknt_transport_init(&t); }
    ~Transport() { sknt_transport_shutdown(&t); }
};

TEST(SkntInputRing, ReplacesByTickModuloAndFindsTheHighest)
{
    SkntInputRing r;
    sknt_ring_clear(&r);
    EXPECT_EQ(sknt_ring_highest_valid(&r), 0u);
    SkntInput e{};
    e.valid = 1;
    for (uint32_t t : {5u, 3u, 2u}) {
        e.tick = t;
        sknt_ring_store(&r, &e);
    }
    EXPECT_EQ(sknt_ring_highest_valid(&r), 5u);
    e.tick = 130;
    sknt_ring_store(&r, &e);
    SkntInput got{};
    EXPECT_EQ(sknt_ring_get(&r, 2, &got), 0);
    EXPECT_EQ(sknt_ring_get(&r, 130, &got), 1);
    EXPECT_EQ(got.tick, 130u);
    e.tick = 7;
    e.valid = 0; // an invalid entry is not stored
    sknt_ring_store(&r, &e);
    EXPECT_EQ(sknt_ring_get(&r, 7, nullptr), 0);
    EXPECT_EQ(sknt_ring_highest_valid(&r), 130u);
}

TEST(SkntTransport, DirectPeerDropsStrangersAndALearnerTakesTheAcceptedSender)
{
    RawPeer peer, stranger;
    Transport a;
    a.port = free_port();
    ASSERT_EQ(sknt_transport_start_lan(&a.t, loop(a.port).c_str(), loop(peer.port).c_str()), 0);
    stranger.send(hello(1), a.port);
    peer.send(hello(2), a.port);
    std::vector<uint8_t> got;
    ASSERT_GT(recv_one(&a.t, &got), 0);
    EXPECT_EQ(got[10], 2) << "the stranger's datagram is skipped";
    stranger.send(hello(1), a.port);
    EXPECT_EQ(recv_one(&a.t, &got, 5), 0);
    EXPECT_EQ(sknt_transport_send(&a.t, got.data(), got.size()), int(got.size()));
    EXPECT_EQ(peer.drain().size(), 1u);

    // Bad starts: a peer without a port, a bind that cannot resolve.
    Transport bad;
    EXPECT_EQ(sknt_transport_start_lan(&bad.t, loop(free_port()).c_str(), "127.0.0.1:0"), -1);
    EXPECT_EQ(bad.t.kind, SKNT_TRANSPORT_NONE);
    EXPECT_EQ(sknt_transport_start_lan(&bad.t, "nocolon", nullptr), -1);

    Transport learner;
    learner.port = free_port();
    ASSERT_EQ(sknt_transport_start_lan(&learner.t, loop(learner.port).c_str(), nullptr), 0);
    EXPECT_EQ(sknt_transport_send(&learner.t, got.data(), got.size()), -1) << "no peer yet";
    stranger.send(hello(1), learner.port);
    ASSERT_GT(recv_one(&learner.t, &got), 0);
    EXPECT_TRUE(learner.t.pending_peer_seen);
    EXPECT_FALSE(learner.t.peer_known);
    sknt_transport_accept_pending_peer(&learner.t);
    EXPECT_TRUE(learner.t.peer_known);
    peer.send(hello(2), learner.port);
    EXPECT_EQ(recv_one(&learner.t, &got, 5), 0) << "fixed on the first accepted sender";
    EXPECT_EQ(sknt_transport_send(&learner.t, got.data(), 18), 18);
    EXPECT_EQ(stranger.drain().size(), 1u);
}

// A bound address is the match's alone: a second transport on it, or on the wildcard of its
// port, fails and stays shut down (the first keeps receiving).
TEST(SkntTransport, TheBindIsExclusive)
{
    RawPeer peer;
    Transport a, b;
    a.port = free_port();
    ASSERT_EQ(sknt_transport_start_lan(&a.t, loop(a.port).c_str(), loop(peer.port).c_str()), 0);
    EXPECT_EQ(sknt_transport_start_lan(&b.t, loop(a.port).c_str(), loop(peer.port).c_str()), -1);
    EXPECT_EQ(b.t.kind, SKNT_TRANSPORT_NONE);
    EXPECT_EQ(sknt_transport_start_lan(&b.t, ("0.0.0.0:" + std::to_string(a.port)).c_str(), nullptr), -1);
    EXPECT_EQ(sknt_transport_start_lan_hub(&b.t, loop(a.port).c_str(), SKNT_PROTO_TAG, k_word), -1);
    peer.send(hello(1), a.port);
    std::vector<uint8_t> got;
    EXPECT_GT(recv_one(&a.t, &got), 0);
}

// A learner told whom it expects takes its peer only from those senders: a whole address, or
// any port of an address; strangers are dropped unseen and counted.
TEST(SkntTransport, ALearnerExpectingItsGuestIgnoresStrangers)
{
    RawPeer guest, stranger;
    SkntSocket other = sknt_os_socket_create_dgram();
    SkntSockaddrIn other_addr{};
    ASSERT_EQ(sknt_os_resolve_sockaddr("127.0.0.2", 0, &other_addr), 0);
    ASSERT_EQ(sknt_os_bind(other, &other_addr), 0);
    auto from_other = [&](uint16_t to) {
        const std::vector<uint8_t> d = hello(1);
        SkntSockaddrIn a = addr_of(to);
        ASSERT_EQ(sknt_os_sendto(other, d.data(), int(d.size()), &a), int(d.size()));
    };

    Transport t;
    t.port = free_port();
    ASSERT_EQ(sknt_transport_start_lan(&t.t, loop(t.port).c_str(), nullptr), 0);
    ASSERT_EQ(sknt_transport_expect_peers(&t.t, loop(guest.port).c_str()), 0);
    std::vector<uint8_t> got;
    stranger.send(hello(1), t.port);
    from_other(t.port);
    EXPECT_EQ(recv_one(&t.t, &got, 5), 0);
    EXPECT_EQ(t.t.learn_refused, 2u);
    EXPECT_FALSE(t.t.pending_peer_seen);
    guest.send(hello(2), t.port);
    ASSERT_GT(recv_one(&t.t, &got), 0);
    EXPECT_EQ(got[10], 2);
    sknt_transport_accept_pending_peer(&t.t);
    EXPECT_EQ(t.t.peer_addr.port_be, addr_of(guest.port).port_be);

    // An address without a port: any port of 127.0.0.2, nobody on 127.0.0.1.
    Transport any;
    any.port = free_port();
    ASSERT_EQ(sknt_transport_start_lan(&any.t, loop(any.port).c_str(), nullptr), 0);
    ASSERT_EQ(sknt_transport_expect_peers(&any.t, "10.0.0.9,127.0.0.2"), 0);
    EXPECT_EQ(any.t.expect_count, 2);
    guest.send(hello(2), any.port);
    EXPECT_EQ(recv_one(&any.t, &got, 5), 0);
    from_other(any.port);
    ASSERT_GT(recv_one(&any.t, &got), 0);
    EXPECT_EQ(got[10], 1);
    sknt_os_socket_destroy(&other);

    // Refused lists leave the transport as it was; a transport with a peer, or none, takes none.
    for (const char* bad : {"", "127.0.0.1:", "0.0.0.0", "127.0.0.1,,127.0.0.2", "127.0.0.1:x",
                            "1.1.1.1,1.1.1.2,1.1.1.3,1.1.1.4,1.1.1.5,1.1.1.6,1.1.1.7,1.1.1.8"})
        EXPECT_EQ(sknt_transport_expect_peers(&any.t, bad), -1) << bad;
    EXPECT_EQ(any.t.expect_count, 2);
    Transport fixed;
    fixed.port = free_port();
    ASSERT_EQ(sknt_transport_start_lan(&fixed.t, loop(fixed.port).c_str(), loop(guest.port).c_str()), 0);
    EXPECT_EQ(sknt_transport_expect_peers(&fixed.t, "127.0.0.1"), -1);
    Transport none;
    EXPECT_EQ(sknt_transport_expect_peers(&none.t, "127.0.0.1"), -1);
    // A shutdown forgets the expectation.
    sknt_transport_shutdown(&any.t);
    EXPECT_EQ(any.t.expect_count, 0);
}

// The LAN hub's binding and relaying rules, one guest action per row, on one hub in order.
TEST(SkntTransport, LanHubBindsRelaysAndRefuses)
{
    TestClock clock;
    Transport hub;
    hub.port = free_port();
    ASSERT_EQ(sknt_transport_start_lan_hub(&hub.t, loop(hub.port).c_str(), SKNT_PROTO_TAG, k_word), 0);
    RawPeer g1, g2, g3, spoof;
    const RawPeer* who[] = {&g1, &g2, &g3, &spoof};
    std::vector<uint8_t> bad_trailer = hello(1);
    bad_trailer.back() ^= 1;
    const struct {
        const char* what;
        int from;                  // index into who
        std::vector<uint8_t> data;
        uint64_t advance_ms;       // test clock before sending
        bool delivered;            // returned by the hub's receive
        std::vector<int> relayed;  // who gets a copy
    } rows[] = {
        {"START before any slot is bound", 0, start_msg(), 0, false, {}},
        {"g1 binds slot 1", 0, hello(1), 0, true, {}},
        {"g2 binds slot 2 and reaches g1", 1, hello(2), 0, true, {0}},
        {"g3 binds slot 3", 2, hello(3), 0, true, {0, 1}},
        {"g2 speaks again: relayed to the others, never back", 1, hello(2), 0, true, {0, 2}},
        {"a wrong session word", 3, hello(4, k_word ^ 1), 0, false, {}},
        {"a foreign tag", 3, hello(4, k_word, 0x11111111u), 0, false, {}},
        {"a bad trailer", 3, bad_trailer, 0, false, {}},
        {"a claim of the hub's slot 0", 3, hello(0), 0, false, {}},
        {"a claim of slot 8", 3, hello(8), 0, false, {}},
        {"a claim of bound slot 2 from elsewhere", 3, hello(2), 1500, false, {}},
        {"START from a stranger", 3, start_msg(), 0, false, {}},
        {"START from g1's address", 0, start_msg(), 0, true, {1, 2}},
        {"g1's address claiming slot 3 too", 0, hello(3), 0, false, {}},
        {"short datagram", 3, std::vector<uint8_t>(8, 0), 0, false, {}},
        {"slot 2 after 2 s of silence moves to the new address", 3, hello(2), 2000, true, {0, 2}},
        {"the old address of slot 2 is now refused", 1, hello(2), 0, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TestClock::now() += row.advance_ms;
        who[row.from]->send(row.data, hub.port);
        std::vector<uint8_t> got;
        int n = recv_one(&hub.t, &got, 10);
        if (row.delivered) {
            ASSERT_GT(n, 0);
            EXPECT_EQ(got, row.data);
        } else {
            EXPECT_EQ(n, 0);
        }
        for (int i = 0; i < 4; i++) {
            bool want = std::find(row.relayed.begin(), row.relayed.end(), i) != row.relayed.end();
            EXPECT_EQ(who[i]->drain(want ? 20 : 2).size(), want ? 1u : 0u) << "peer " << i;
        }
    }
    // The hub's own sends reach every bound guest: slots 1, 2 (the new address) and 3.
    std::vector<uint8_t> h = hello(0);
    EXPECT_EQ(sknt_transport_send(&hub.t, h.data(), h.size()), int(h.size()));
    EXPECT_EQ(g1.drain().size(), 1u);
    EXPECT_EQ(g2.drain(5).size(), 0u);
    EXPECT_EQ(g3.drain().size(), 1u);
    EXPECT_EQ(spoof.drain().size(), 1u);
    EXPECT_GE(hub.t.hub_refused, 9u);
}

// Fake ICE agents: queues of datagrams in, a log of sends out.
struct FakeAgent {
    std::deque<std::vector<uint8_t>> inbox;
    std::vector<std::vector<uint8_t>> sent;
    static int send(void* a, const void* d, size_t n)
    {
        auto* p = static_cast<const uint8_t*>(d);
        static_cast<FakeAgent*>(a)->sent.emplace_back(p, p + n);
        return int(n);
    }
    static int recv(void* a, void* buf, size_t cap, size_t* n)
    {
        auto* me = static_cast<FakeAgent*>(a);
        if (me->inbox.empty())
            return 1;
        auto d = me->inbox.front();
        me->inbox.pop_front();
        *n = d.size() < cap ? d.size() : cap;
        memcpy(buf, d.data(), *n);
        return 0;
    }
};

TEST(SkntTransport, IceHubRotatesRelaysAndDropsForgedSlots)
{
    Transport t;
    void* none[8] = {};
    EXPECT_EQ(sknt_transport_start_ice_hub(&t.t, FakeAgent::send, FakeAgent::recv, none), -1);
    EXPECT_EQ(t.t.kind, SKNT_TRANSPORT_NONE);
    FakeAgent a1, a3;
    void* agents[8] = {nullptr, &a1, nullptr, &a3};
    EXPECT_EQ(sknt_transport_start_ice_hub(&t.t, nullptr, FakeAgent::recv, agents), -1);
    ASSERT_EQ(sknt_transport_start_ice_hub(&t.t, FakeAgent::send, FakeAgent::recv, agents), 0);
    EXPECT_EQ(recv_one(&t.t, nullptr, 1), 0) << "every agent silent";
    for (int i = 0; i < 2; i++) {
        a1.inbox.push_back(hello(1));
        a3.inbox.push_back(hello(3));
    }
    a3.inbox.push_front(hello(2));                    // forged: agent 3 is slot 3
    a1.inbox.push_front(std::vector<uint8_t>(6, 1));  // too short
    std::vector<int> order;
    std::vector<uint8_t> got;
    while (recv_one(&t.t, &got, 1) > 0)
        order.push_back(got[10]);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 1, 3}));
    EXPECT_EQ(a1.sent.size(), 2u) << "slot 3's datagrams relayed to slot 1";
    EXPECT_EQ(a3.sent.size(), 2u);
    EXPECT_EQ(t.t.hub_refused, 1u);
    std::vector<uint8_t> h = hello(0);
    EXPECT_EQ(sknt_transport_send(&t.t, h.data(), h.size()), int(h.size()));
    EXPECT_EQ(a1.sent.size(), 3u);
    EXPECT_EQ(a3.sent.size(), 3u);
}

} // namespace
