// The round-trip probes' rules: the datagram texts both ways (bad lengths and junk numbers
// refused), the UDP probe on loopback under a test clock (a ping without a third line, a pong
// from the future, a responder learning its peer once), and the ICE probe's echo arithmetic
// and its one relay fallback 3,500 ms after the peer answered. Timings over real links are
// probe_netns.py's.
#include "netplay/lib/sknt_probe_wire.h"
#include "netplay/lib/sknt_ice_internal.h"
#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_rtt_probe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The test clock in milliseconds. It stands still until a test assigns it, so the expected round
// trips are exact numbers. It sits at namespace scope because the clock callback is a plain
// function pointer and its lambda can capture nothing.
uint64_t s_now = 0;

class Probes : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_now = 100000;
        // Static because its address is handed over and must stay valid after SetUp returns.
        static const SkntOsClock clock{[](void*) { return s_now; }, nullptr, nullptr, nullptr};
        sknt_os_clock_set(&clock);
    }
    void TearDown() override { sknt_os_clock_set(nullptr); }
};

// A plain socket on loopback standing in for the other side.
struct Raw {
    SkntSocket s = sknt_os_socket_create_dgram();
    SkntSockaddrIn addr{};
    Raw()
    {
        // Port 0 lets the system pick a free port, so several Raw sockets can live side by side.
        SkntSockaddrIn any;
        sknt_os_resolve_sockaddr("127.0.0.1", 0, &any);
        sknt_os_bind(s, &any);
        // Non-blocking, so recv below comes back empty-handed after a poll that timed out instead
        // of hanging the test.
        sknt_os_set_nonblocking(s);
    }
    ~Raw() { sknt_os_socket_destroy(&s); }
    void send(const std::string& text, uint16_t port)
    {
        SkntSockaddrIn to;
        sknt_os_resolve_sockaddr("127.0.0.1", port, &to);
        sknt_os_sendto(s, text.data(), int(text.size()), &to);
    }
    // Waits up to two seconds for one datagram. A timeout or an error gives an empty string, so a
    // missing answer shows up as a failed text comparison in the caller.
    std::string recv()
    {
        sknt_os_poll_recv(s, 2000);
        char buf[512];
        int n = sknt_os_recvfrom(s, buf, sizeof buf, nullptr, nullptr);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }
};

// The address a socket of Raw's got, read back by sending one datagram to a second socket.
SkntSockaddrIn bound_addr(SkntSocket s)
{
    SkntSockaddrIn self{};
    // A port already in use fails to bind and the next one is tried. If none of the hundred can be
    // bound, the zeroed address is returned, with port 0.
    for (uint16_t port = 47300; port < 47400; port++) {
        SkntSockaddrIn a;
        sknt_os_resolve_sockaddr("127.0.0.1", port, &a);
        SkntSocket l = sknt_os_socket_create_dgram();
        if (sknt_os_bind(l, &a) == 0) {
            // The payload does not matter: the wanted address is the sender's, which recvfrom
            // fills into self.
            sknt_os_sendto(s, "x", 1, &a);
            sknt_os_poll_recv(l, 2000);
            char c;
            sknt_os_recvfrom(l, &c, 1, &self, nullptr);
            sknt_os_socket_destroy(&l);
            break;
        }
        sknt_os_socket_destroy(&l);
    }
    return self;
}

// A plain TEST without the fixture: the functions here get their times as arguments, so no test
// clock is needed.
TEST(ProbeWire, TaggedAndUdpTexts)
{
    char out[64];
    // The result is the text's length without the terminator: 7 for the magic, 1 for the kind, 6
    // digits, a space and 1 digit make 16.
    EXPECT_EQ(sknt_probe_tagged_format("SKNTHP1", 'P', 123456, 0, out, sizeof out), 16);
    EXPECT_STREQ(out, "SKNTHP1P123456 0");
    EXPECT_EQ(sknt_probe_tagged_format("SKNTHP1", 'Q', 123456, 3, out, sizeof out), 16);
    EXPECT_STREQ(out, "SKNTHP1Q123456 3");
    EXPECT_EQ(sknt_probe_udp_format(0, "5000", out, sizeof out), 18);
    EXPECT_STREQ(out, "SKNTDJ1\nPING\n5000\n");

    // The rows fix a strict grammar: magic, P or Q, decimal clock, then optionally one space and a
    // decimal hold, with nothing after it. A missing hold reads as 0. The largest 64-bit clock
    // passes and the next number up is refused, not wrapped.
    struct Case {
        std::string text;
        int ok;
        char kind = 0;
        uint64_t clock = 0, hold = 0;
    } cases[] = {
        {"SKNTHP1P123456 0", 1, 'P', 123456, 0},
        {"SKNTHP1Q42", 1, 'Q', 42, 0},
        {"SKNTHP1Q18446744073709551615 7", 1, 'Q', UINT64_MAX, 7},
        {"SKNTHP1Q18446744073709551616 7", 0},
        {"SKNTHP1Q", 0},
        {"SKNTHP1Qabc 1", 0},
        {"SKNTHP1Q12x", 0},
        {"SKNTHP1Q12 ", 0},
        {"SKNTHP1Q12 3 ", 0},
        {"SKNTHP1Q12  3", 0},
        {"SKNTHP1R12 3", 0},
        {"SKNTIR2Q12 3", 0},
        {"SKNTHP1Q1 " + std::string(37, '1'), 1, 'Q', 1, 0}, // 47 bytes: hold overflows, refused below
        {"SKNTHP1Q1 " + std::string(38, '0'), 0},            // 48 bytes
    };
    for (const Case& c : cases) {
        SkntTaggedProbe p{};
        int ok = sknt_probe_tagged_parse("SKNTHP1", c.text.data(), c.text.size(), &p);
        // Picks out the one row of 10 + 37 characters by its length; the 1 in its ok column is not
        // consulted.
        if (c.text.size() == 47) {
            EXPECT_EQ(ok, 0) << "a hold of 37 digits overflows";
            continue;
        }
        ASSERT_EQ(ok, c.ok) << c.text;
        if (ok) {
            EXPECT_EQ(p.kind, c.kind);
            EXPECT_EQ(p.clock, c.clock);
            EXPECT_EQ(p.hold, c.hold);
        }
    }
    // The same 47 bytes with zeros for the hold do parse. So the row of 37 ones fails on its
    // value, while the row of 48 bytes, also zeros, fails on its length.
    std::string zeros47 = "SKNTHP1Q1 " + std::string(37, '0');
    SkntTaggedProbe z{};
    EXPECT_EQ(sknt_probe_tagged_parse("SKNTHP1", zeros47.data(), zeros47.size(), &z), 1);

    // Echo samples: arrival - clock - hold, the hold larger gives 0, none from the future or a
    // minute late.
    SkntTaggedProbe e{'Q', 1000, 4};
    int32_t s = -1;
    EXPECT_EQ(sknt_probe_echo_sample(&e, 1030, &s), 1);
    EXPECT_EQ(s, 26);
    // The age is 30 and the hold 50, so the sample is 0 rather than -20.
    e.hold = 50;
    EXPECT_EQ(sknt_probe_echo_sample(&e, 1030, &s), 1);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(sknt_probe_echo_sample(&e, 999, &s), 0);
    // The one-minute limit applies to the age before the hold is taken off: with a hold of 50, an
    // age of 60000 would leave 59950, yet it is refused.
    EXPECT_EQ(sknt_probe_echo_sample(&e, 1000 + 59999, &s), 1);
    EXPECT_EQ(sknt_probe_echo_sample(&e, 1000 + 60000, &s), 0);

    // Line ends may be LF or CR LF, and the last may be missing. The third line is optional, which
    // has_third reports. The final row passes its length explicitly because the text holds a NUL
    // byte, where a plain C string would end.
    struct UdpCase {
        std::string text;
        int ok, pong = 0, has_third = 0;
        const char* third = "";
    } udp[] = {
        {"SKNTDJ1\nPING\n5000\n", 1, 0, 1, "5000"},
        {"SKNTDJ1\r\nPONG\r\n77\r\n", 1, 1, 1, "77"},
        {"SKNTDJ1\nPING\n", 1, 0, 0, ""},
        {"SKNTDJ1\nPING", 1, 0, 0, ""},
        {"SKNTDJ1\nPINGS\n1\n", 0},
        {"SKNTDJ2\nPING\n1\n", 0},
        {"SKNTDJ1", 0},
        {"", 0},
        {"SKNTDJ1\nPONG\n" + std::string(243, '9'), 0}, // 256 bytes pass, more do not
        {std::string("SKNTDJ1\nPONG\n12\r\0x\n", 18), 0},
    };
    for (const UdpCase& c : udp) {
        SkntUdpProbeText t{};
        int ok = sknt_probe_udp_parse(c.text.data(), c.text.size(), &t);
        // The row of 13 + 243 = 256 bytes is expected to parse despite the 0 in its ok column;
        // that 0 only keeps its fields from being compared below.
        ASSERT_EQ(ok, c.text.size() == 256 ? 1 : c.ok) << c.text.size();
        if (ok && c.ok) {
            EXPECT_EQ(t.pong, c.pong);
            EXPECT_EQ(t.has_third, c.has_third);
            EXPECT_STREQ(t.third, c.third);
        }
    }
    uint64_t clock = 0;
    EXPECT_EQ(sknt_probe_udp_clock("123", &clock), 1);
    EXPECT_EQ(clock, 123u);
    // No sign, space or trailing letter is let through, and twenty nines exceed the 64-bit range.
    for (const char* junk : {"", "12a", "-1", " 1", "99999999999999999999"})
        EXPECT_EQ(sknt_probe_udp_clock(junk, &clock), 0) << junk;
}

TEST_F(Probes, UdpProbeAnswersLearnsItsPeerOnceAndMeasures)
{
    // Stays null through both failed opens, so a failure leaves the caller nothing to close.
    SkntRttProbe* bad = nullptr;
    EXPECT_EQ(sknt_rtt_probe_open(&bad, "127.0.0.1:0"), -1);
    EXPECT_EQ(sknt_rtt_probe_open(&bad, "nonsense"), -1);
    EXPECT_EQ(bad, nullptr);

    SkntRttProbe* p = nullptr;
    ASSERT_EQ(sknt_rtt_probe_open(&p, nullptr), 0);
    Raw echo_side;
    const SkntSockaddrIn raw_addr = bound_addr(echo_side.s);
    // Swaps the two bytes of the network-order port. On a little-endian machine port 5000 (0x1388)
    // is read as 0x8813, and the swap gives 0x1388 back.
    const int raw_port = (raw_addr.port_be >> 8) | ((raw_addr.port_be & 0xFF) << 8);
    EXPECT_EQ(sknt_rtt_probe_set_peer(p, ("127.0.0.1:" + std::to_string(raw_port)).c_str()), 0);
    EXPECT_TRUE(sknt_rtt_probe_peer_known(p));
    uint64_t sent_clock = 0;
    ASSERT_EQ(sknt_rtt_probe_ping_ts(p, &sent_clock), 0);
    // The caller gets the same clock value that goes out in the ping's third line, so it can match
    // a later echo to this ping.
    EXPECT_EQ(sent_clock, 100000u);
    SkntSockaddrIn from;
    char buf[512];
    ASSERT_EQ(sknt_os_poll_recv(echo_side.s, 2000), 1);
    int n = sknt_os_recvfrom(echo_side.s, buf, sizeof buf, &from, nullptr);
    ASSERT_EQ(std::string(buf, size_t(n)), "SKNTDJ1\nPING\n100000\n");
    // A pong without a clock in the third line, one from the future, one with junk, then a
    // good one 37 ms later.
    auto reply = [&](const std::string& text) {
        // Goes to the address the ping came from, since the probe was opened without a named port.
        // The poll then waits until the probe's socket is readable, without taking the datagram.
        sknt_os_sendto(echo_side.s, text.data(), int(text.size()), &from);
        sknt_os_poll_recv(p->socket, 2000);
    };
    int rtt = -1;
    uint64_t echoed = 0;
    reply("SKNTDJ1\nPONG\n100050\n");
    // The return value tells whether a round trip was measured, and echoed is filled independently
    // of it: this pong gives 0 and leaves rtt at -1, but its clock is still reported.
    EXPECT_EQ(sknt_rtt_probe_pump_ex(p, &rtt, &echoed), 0);
    EXPECT_EQ(echoed, 100050u) << "a clock in the future: echoed, no round trip";
    EXPECT_EQ(rtt, -1);
    reply("SKNTDJ1\nPONG\n1x\n");
    EXPECT_EQ(sknt_rtt_probe_pump(p, &rtt), 0);
    s_now = 100037;
    // Both pongs are sent before the next pump. A pump stops at the first one that gives a round
    // trip, 100037 - 100000 = 37, and leaves the other for the next call.
    reply("SKNTDJ1\nPONG\n100000\n");
    reply("SKNTDJ1\nPONG\n0\n");
    EXPECT_EQ(sknt_rtt_probe_pump(p, &rtt), 1);
    EXPECT_EQ(rtt, 37);
    // Here the elapsed time is 100037 ms, and this probe cuts it to 60000, whereas
    // sknt_probe_echo_sample refuses a sample that old.
    EXPECT_EQ(sknt_rtt_probe_pump(p, &rtt), 1) << "the second pong stayed queued";
    EXPECT_EQ(rtt, 60000) << "a pong of \"0\" gives the whole clock, clamped";

    // As a responder: a ping without a third line is answered with "0"; a probe without a
    // peer takes the first pinger and keeps it.
    SkntRttProbe* resp = nullptr;
    // A fixed port, because the two pingers must know where to send. It lies outside the 47300 to
    // 47399 range that bound_addr tries.
    ASSERT_EQ(sknt_rtt_probe_open(&resp, "127.0.0.1:47250"), 0);
    Raw first, second;
    first.send("SKNTDJ1\nPING\n", 47250);
    sknt_os_poll_recv(resp->socket, 2000);
    // Answering a ping is not a measurement, so the pump returns 0 although it sent a pong.
    EXPECT_EQ(sknt_rtt_probe_pump(resp, &rtt), 0);
    EXPECT_EQ(first.recv(), "SKNTDJ1\nPONG\n0\n");
    EXPECT_TRUE(sknt_rtt_probe_peer_known(resp));
    const SkntSockaddrIn learned = resp->peer;
    // The second pinger gets its answer although it is not the peer: a pong goes back to the
    // sender. The CR is dropped, so the echo ends in a bare LF.
    second.send("SKNTDJ1\nPING\n55\r\n", 47250);
    sknt_os_poll_recv(resp->socket, 2000);
    sknt_rtt_probe_pump(resp, &rtt);
    EXPECT_EQ(second.recv(), "SKNTDJ1\nPONG\n55\n");
    // Comparing the port is enough, as both pingers are on 127.0.0.1.
    EXPECT_EQ(resp->peer.port_be, learned.port_be) << "the second pinger does not replace the first";
    // At 13 + 241 + 1 = 255 bytes the datagram stays within the 256 the parser takes, so the
    // silence that follows comes from the limit on the echoed line.
    second.send("SKNTDJ1\nPING\n" + std::string(241, '7') + "\n", 47250);
    sknt_os_poll_recv(resp->socket, 2000);
    sknt_rtt_probe_pump(resp, &rtt);
    EXPECT_EQ(sknt_os_poll_recv(second.s, 200), 0) << "a third line over 240 characters is not echoed";

    for (const char* peer : {"nonsense", "127.0.0.1:0", ":5000", "127.0.0.1:x"})
        EXPECT_EQ(sknt_rtt_probe_set_peer(resp, peer), -1) << peer;
    // The peer learned from the first pinger is gone: a refused address clears the old peer
    // instead of keeping it.
    EXPECT_FALSE(sknt_rtt_probe_peer_known(resp));
    EXPECT_EQ(sknt_rtt_probe_set_peer(resp, ""), 0);
    EXPECT_EQ(sknt_rtt_probe_ping(resp), -1) << "no peer";
    sknt_rtt_probe_close(&resp);
    sknt_rtt_probe_close(&p);
    sknt_rtt_probe_close(nullptr);
}

// Without turn the relay fields stay zeroed, which leaves the probe no relay to fall back to. The
// strings are literals, so the pointers stay valid in the returned copy.
SkntIceConfig ice_config(bool controlling, bool turn)
{
    SkntIceConfig c{};
    c.bind_address = "127.0.0.1";
    c.controlling = controlling;
    if (turn) {
        c.turn_host = "127.0.0.1";
        c.turn_port = 9;
        c.turn_username = "u";
        c.turn_password = "p";
    }
    return c;
}

// There is no other side here. The test calls the agent's state and receive callbacks itself, and
// the pump then works through what they queued.
TEST_F(Probes, IceProbeEchoArithmeticAndPingers)
{
    SkntIceConfig c = ice_config(true, false);
    SkntIceRtt* p = nullptr;
    ASSERT_EQ(sknt_ice_rtt_open(&p, &c, nullptr, nullptr), 0);
    char path[16];
    sknt_ice_rtt_selected_path(p, path, sizeof path);
    EXPECT_STREQ(path, "pending");
    EXPECT_EQ(sknt_ice_rtt_ms(p), -1);
    ice_on_state_changed(p->agent, 3);
    s_now = 2041;
    ice_on_recv(p->agent, "SKNTIR2Q2000 3", 14);
    // Counted, this text would give the same 38 as the line before, so it is the sample count of 1
    // below that shows it was ignored.
    ice_on_recv(p->agent, "SKNTHP1Q2000 3", 14); // the hub's magic: not ours
    sknt_ice_rtt_pump(p);
    // 2041 - 2000 - 3 = 38: arrival less the echoed clock less the time the other side held the
    // ping.
    EXPECT_EQ(sknt_ice_rtt_ms(p), 38);
    EXPECT_EQ(sknt_ice_rtt_samples(p), 1);
    EXPECT_EQ(p->next_ping_at, 2041u + 250);
    s_now = 2045;
    // 2045 - 2000 - 0 = 45. It counts as a second sample, but the reported value is the smallest
    // one so far.
    ice_on_recv(p->agent, "SKNTIR2Q2000 0", 14);
    sknt_ice_rtt_pump(p);
    EXPECT_EQ(sknt_ice_rtt_ms(p), 38) << "45 does not replace the best";
    EXPECT_EQ(sknt_ice_rtt_samples(p), 2);
    sknt_ice_rtt_selected_path(p, path, sizeof path);
    EXPECT_STREQ(path, "unknown");
    sknt_ice_rtt_close(&p);
    EXPECT_EQ(p, nullptr);

    SkntIceConfig answer_cfg = ice_config(false, false);
    SkntIceRtt* answer = nullptr;
    ASSERT_EQ(sknt_ice_rtt_open(&answer, &answer_cfg, nullptr, nullptr), 0);
    ice_on_state_changed(answer->agent, 4);
    ice_on_recv(answer->agent, "SKNTIR2P2000 0", 14);
    sknt_ice_rtt_pump(answer);
    // Zero means that no ping was ever scheduled, while the controlling probe above had its next
    // one set 250 ms ahead.
    EXPECT_EQ(answer->next_ping_at, 0u) << "the controlled side never pings";
    EXPECT_EQ(sknt_ice_rtt_ms(answer), -1);
    EXPECT_EQ(answer->agent->recv_count, 0u) << "the ping was taken and answered";
    sknt_ice_rtt_close(&answer);

    sknt_ice_rtt_selected_path(nullptr, path, sizeof path);
    EXPECT_STREQ(path, "none");
    EXPECT_EQ(sknt_ice_rtt_ms(nullptr), -1);
    EXPECT_EQ(sknt_ice_rtt_state(nullptr), 0);
    EXPECT_EQ(sknt_ice_rtt_open(&answer, nullptr, nullptr, nullptr), -1);
}

// The window is counted from the peer's first signal: a peer that answers seconds after the
// probe opened (it joined late or starts slowly) gives the direct path its whole 3.5 s.
TEST_F(Probes, IceProbeFallsBackToRelayOnce3500msAfterThePeerAnswered)
{
    struct Case {
        bool turn;
        int state;
        uint64_t heard; // the peer's first signal after opening, or never
        uint32_t type;  // that signal's: the description 2, a candidate 4, the end of gathering 5
        // Counted from the opening, not from heard: with heard at 3000, a time of 6499 is 3499 ms
        // into the window and 6500 is exactly 3500, which is enough.
        uint64_t at;
        // Whether the agent should have been restarted on the relay. Besides the elapsed window
        // this needs a configured relay and a state of 1 or 2; in states 3 and 5 the rows expect
        // no restart.
        bool restarted;
    } cases[] = {
        {true, 2, 0, 5, 3499, false},    {true, 2, 0, 5, 3500, true},     {true, 1, 0, 2, 3500, true},
        {false, 2, 0, 4, 10000, false},  {true, 5, 0, 5, 3500, false},    {true, 3, 0, 5, 3500, false},
        {true, 2, 3000, 4, 3500, false}, {true, 2, 3000, 2, 6499, false}, {true, 2, 3000, 5, 6500, true},
        {true, 1, ~0ull, 5, 60000, false},
        {true, 2, 0, 6, 60000, false}, // the role signal is not the peer's answer
    };
    for (const Case& k : cases) {
        s_now = 100000;
        SkntIceConfig c = ice_config(true, k.turn);
        SkntIceRtt* p = nullptr;
        ASSERT_EQ(sknt_ice_rtt_open(&p, &c, nullptr, nullptr), 0);
        if (k.state)
            ice_on_state_changed(p->agent, k.state);
        if (k.heard != ~0ull) {
            // The clock moves before the signal is pushed because the push must note the time
            // itself. The next pump is already at k.at, and a window started there could not be
            // 3,500 ms old.
            s_now = 100000 + k.heard;
            sknt_ice_rtt_pump(p);
            SkntIceSignal peer{};
            peer.type = k.type;
            peer.flag = 1;
            peer.slot = 255;
            sknt_ice_rtt_push_signal(p, &peer);
        }
        s_now = 100000 + k.at;
        sknt_ice_rtt_pump(p);
        EXPECT_EQ(sknt_ice_agent_is_force_relay(p->agent), k.restarted)
            << k.turn << " " << k.state << " " << k.heard << " " << k.at;
        if (k.restarted) {
            // The restart begins a new attempt: its start time is now and the path goes back to
            // pending.
            EXPECT_EQ(p->start_at, s_now);
            EXPECT_EQ(p->relay_fallback_done, 1u);
            char path[16];
            sknt_ice_rtt_selected_path(p, path, sizeof path);
            EXPECT_STREQ(path, "pending");
            // An unchanged agent pointer after another 10 s, far more than a second window, is
            // taken as proof that no further restart happened.
            PlatIceAgent* after = p->agent->juice;
            s_now += 10000;
            sknt_ice_rtt_pump(p);
            EXPECT_EQ(p->agent->juice, after) << "only once";
        }
        if (k.state == 5) {
            char path[16];
            sknt_ice_rtt_selected_path(p, path, sizeof path);
            EXPECT_STREQ(path, "failed");
        }
        sknt_ice_rtt_close(&p);
    }
}

} // namespace
