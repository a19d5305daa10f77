// What the transport and session tests share: loopback ports, a raw peer socket that sends
// hand-made datagrams and decodes what it receives, a test clock behind both the session
// callback and the library's monotonic clock, and session records with recording callbacks.
#pragma once

#include "netplay/lib/sknt_local_addr.h"
#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_proto.h"
#include "netplay/lib/sknt_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace sknt_test {

inline constexpr uint32_t k_word = 0x1234ABCDu;

// A free loopback port; successive calls move on so two callers never get the same one.
inline uint16_t free_port()
{
    static int next = 20000 + int(std::random_device{}() % 30000u);
    for (int i = 0; i < 2000; i++) {
        int p = next++;
        if (next > 60000)
            next = 20000;
        if (sknt_udp_port_available(p))
            return uint16_t(p);
    }
    return 0;
}

inline std::string loop(uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port);
}

inline SkntSockaddrIn addr_of(uint16_t port)
{
    SkntSockaddrIn a{};
    sknt_os_resolve_sockaddr("127.0.0.1", port, &a);
    return a;
}

// A bare socket on loopback that plays a peer by hand.
struct RawPeer {
    SkntSocket sock = SKNT_SOCKET_INVALID;
    uint16_t port = 0;
    RawPeer()
    {
        for (int i = 0; i < 50 && !sknt_os_socket_valid(sock); i++) {
            port = free_port();
            sock = sknt_os_socket_create_dgram();
            SkntSockaddrIn a = addr_of(port);
            if (sknt_os_bind(sock, &a) != 0 || sknt_os_set_nonblocking(sock) != 0)
                sknt_os_socket_destroy(&sock);
        }
    }
    ~RawPeer() { sknt_os_socket_destroy(&sock); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    void send(const uint8_t* p, int n, uint16_t to) const
    {
        SkntSockaddrIn a = addr_of(to);
        ASSERT_EQ(sknt_os_sendto(sock, p, n, &a), n);
    }
    void send(const std::vector<uint8_t>& d, uint16_t to) const { send(d.data(), int(d.size()), to); }
    // Every datagram waiting now (after a short grace for loopback delivery).
    std::vector<std::vector<uint8_t>> drain(int wait_ms = 20, std::vector<uint16_t>* from_ports = nullptr) const
    {
        std::vector<std::vector<uint8_t>> out;
        if (wait_ms > 0)
            sknt_os_poll_recv(sock, wait_ms);
        uint8_t buf[2048];
        for (;;) {
            SkntSockaddrIn from{};
            int n = sknt_os_recvfrom(sock, buf, sizeof buf, &from, nullptr);
            if (n <= 0)
                break;
            out.emplace_back(buf, buf + n);
            if (from_ports)
                from_ports->push_back(uint16_t((from.port_be >> 8) | (from.port_be << 8)));
        }
        return out;
    }
    // The decoded datagrams of one type among what is waiting.
    std::vector<SkntMsg> take(uint16_t type, int wait_ms = 20) const
    {
        std::vector<SkntMsg> out;
        for (auto& d : drain(wait_ms)) {
            static SkntMsg m;
            if (sknt_proto_decode(d.data(), d.size(), SKNT_PROTO_TAG, &m) == 0 && m.type == type)
                out.push_back(m);
        }
        return out;
    }
};

// Datagram bytes by hand.
template <typename F>
std::vector<uint8_t> encode(F&& f)
{
    std::vector<uint8_t> b(SKNT_PROTO_MAX_DATAGRAM);
    int n = f(b.data(), b.size());
    b.resize(n > 0 ? size_t(n) : 0);
    return b;
}

// A datagram with one byte changed and its trailer made right again.
inline std::vector<uint8_t> patched(std::vector<uint8_t> d, size_t at, uint8_t value)
{
    d[at] = value;
    uint32_t h = sknt_proto_checksum(d.data(), d.size() - 4);
    for (int i = 0; i < 4; i++)
        d[d.size() - 4 + i] = uint8_t(h >> (8 * i));
    return d;
}

// The test clock: both the session callback and the library's monotonic clock.
struct TestClock {
    static uint64_t& now()
    {
        static uint64_t t = 1000000;
        return t;
    }
    TestClock()
    {
        now() = 1000000;
        static const SkntOsClock c{[](void*) { return now(); }, nullptr, nullptr, nullptr};
        sknt_os_clock_set(&c);
    }
    ~TestClock() { sknt_os_clock_set(nullptr); }
    static uint64_t cb(void*) { return now(); }
};

// A session with callbacks that sample a scripted input and record what is published.
struct Side {
    SkntSession* s = nullptr;
    uint16_t port = 0;
    std::vector<std::pair<uint32_t, std::vector<SkntInput>>> published;
    std::vector<uint32_t> sampled;
    uint32_t seed = 1;
    bool random_inputs = false;

    static void sample(uint32_t tick, SkntInput* out, void* user)
    {
        auto* me = static_cast<Side*>(user);
        me->sampled.push_back(tick);
        if (!me->random_inputs)
            return;
        me->seed = me->seed * 1103515245u + 12345u;
        out->length = uint16_t(me->seed >> 16) % 33;
        for (int i = 0; i < out->length; i++) {
            me->seed = me->seed * 1103515245u + 12345u;
            out->payload[i] = uint8_t(me->seed >> 16);
        }
    }
    static void publish(uint32_t tick, const SkntInput* in, int count, void* user)
    {
        static_cast<Side*>(user)->published.push_back({tick, std::vector<SkntInput>(in, in + count)});
    }
    SkntSessionConfig config(uint8_t players, uint8_t slot, uint8_t delay = 2) const
    {
        SkntSessionConfig c{};
        c.player_count = players;
        c.local_slot = slot;
        c.input_delay = delay;
        c.resend_depth = 3;
        c.session_word = k_word;
        c.tag = SKNT_PROTO_TAG;
        return c;
    }
    void create(const SkntSessionConfig& c, bool test_clock)
    {
        SkntSessionCallbacks cb{};
        cb.sample_local = sample;
        cb.publish = publish;
        cb.clock = test_clock ? TestClock::cb : nullptr;
        cb.user = this;
        s = sknt_session_create(&c, &cb);
        ASSERT_NE(s, nullptr);
    }
    // Direct LAN on a free port towards peer_port (0: learn the peer).
    void lan(uint16_t peer_port)
    {
        for (int i = 0; i < 20; i++) {
            port = free_port();
            std::string peer = peer_port ? loop(peer_port) : "";
            if (sknt_session_start_lan(s, loop(port).c_str(), peer.empty() ? nullptr : peer.c_str()) == 0)
                return;
        }
        FAIL() << "no port";
    }
    void hub()
    {
        for (int i = 0; i < 20; i++) {
            port = free_port();
            if (sknt_session_start_lan_hub(s, loop(port).c_str()) == 0)
                return;
        }
        FAIL() << "no port";
    }
    ~Side() { sknt_session_destroy(s); }
};

// Pumps every session until done() or the step budget runs out; waits a little between rounds.
template <typename Done>
bool pump_until(std::vector<SkntSession*> all, Done done, int rounds = 2000)
{
    for (int i = 0; i < rounds; i++) {
        for (SkntSession* s : all)
            sknt_session_pump(s);
        if (done())
            return true;
        sknt_session_wait_recv(all[0], 1);
    }
    return false;
}

// Two sessions of a two-seat match over LAN on loopback, host on slot 0 and guest on slot 1,
// pumped until both run.
inline void lan_pair_running(Side& host, Side& guest)
{
    host.create(host.config(2, 0), false);
    guest.create(guest.config(2, 1), false);
    host.lan(0);
    guest.lan(host.port);
    ASSERT_TRUE(pump_until({host.s, guest.s}, [&] {
        return sknt_session_is_running(host.s) && sknt_session_is_running(guest.s);
    }));
}

// A host session running against a hand-driven guest on slot 1.
struct HostVsRaw {
    TestClock clock;
    RawPeer peer;
    Side host;
    explicit HostVsRaw(uint8_t players = 2, uint8_t delay = 2)
    {
        SkntSessionConfig c = host.config(players, 0, delay);
        c.active_slot_mask = 0x3; // only slots 0 and 1 take part
        host.create(c, true);
        host.lan(peer.port);
        for (auto& d : {encode([&](uint8_t* b, size_t n) {
                            return sknt_proto_encode_hello(b, n, SKNT_PROTO_TAG, k_word, 1, players, delay);
                        }),
                        encode([](uint8_t* b, size_t n) { return sknt_proto_encode_ready(b, n, SKNT_PROTO_TAG, k_word, 1); })})
            peer.send(d, host.port);
        for (int i = 0; i < 10 && !sknt_session_is_running(host.s); i++) {
            sknt_session_wait_recv(host.s, 2);
            sknt_session_pump(host.s);
        }
        EXPECT_TRUE(sknt_session_is_running(host.s));
        peer.drain(2);
    }
    void deliver(const std::vector<uint8_t>& d)
    {
        peer.send(d, host.port);
        sknt_session_wait_recv(host.s, 20);
        sknt_session_pump(host.s);
    }
    // The ticks of the INPUT datagrams the host sends on its next bundle.
    std::vector<std::vector<uint32_t>> bundle()
    {
        host.s->bundle_sent = 0;
        sknt_session_pump(host.s);
        std::vector<std::vector<uint32_t>> out;
        for (const SkntMsg& m : peer.take(SKNT_MSG_INPUT)) {
            out.emplace_back();
            for (uint32_t i = 0; i < m.input_count; i++)
                out.back().push_back(m.inputs[i].tick);
        }
        return out;
    }
    void fill_local(uint32_t first, uint32_t last)
    {
        for (uint32_t t = first; t <= last; t++) {
            SkntInput e{};
            e.tick = t;
            e.valid = 1;
            sknt_ring_store(&host.s->rings[0], &e);
        }
    }
};

} // namespace sknt_test
