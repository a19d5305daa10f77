// The STUN Binding client: the response parser on the published IPv4 test vector and on
// hand-built answers (attribute order, malformed addresses and lengths, another
// transaction), and queries against a responder of ours on loopback (malformed answers give
// -5 at the time limit, a foreign transaction is skipped, bad binds and servers fail before
// anything is sent, an output too small). Request timings and a real NAT are host_stun.py's.
#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_stun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The IPv4 Binding success response of RFC 5769 (2.2): 192.0.2.1 port 32853, with SOFTWARE,
// MESSAGE-INTEGRITY and FINGERPRINT around the XOR-MAPPED-ADDRESS.
const Bytes k_rfc5769_response = {
    0x01, 0x01, 0x00, 0x3c, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86,
    0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22, 0x00, 0x0b, 0x74, 0x65, 0x73, 0x74, 0x20, 0x76, 0x65, 0x63,
    0x74, 0x6f, 0x72, 0x20, 0x00, 0x20, 0x00, 0x08, 0x00, 0x01, 0xa1, 0x47, 0xe1, 0x12, 0xa6, 0x43,
    0x00, 0x08, 0x00, 0x14, 0x2b, 0x91, 0xf5, 0x99, 0xfd, 0x9e, 0x90, 0xc3, 0x8c, 0x74, 0x89, 0xf9,
    0x2a, 0xf9, 0xba, 0x53, 0xf0, 0x6b, 0xe7, 0xd7, 0x80, 0x28, 0x00, 0x04, 0xc0, 0x7d, 0x4c, 0x96,
};
// The same twelve bytes stand at offset 8 of the response above, after type, length and cookie.
const uint8_t k_rfc5769_txid[12] = {0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae};

// The value is kept without padding, because its true size goes into the length field; response
// adds the padding.
struct Attr {
    uint16_t type;
    Bytes value;
};

// An IPv4 address attribute value, XORed as XOR-MAPPED-ADDRESS wants when xored.
Bytes addr_value(uint32_t addr, uint16_t port, bool xored, uint8_t family = 1)
{
    if (xored) {
        addr ^= SKNT_STUN_MAGIC_COOKIE;
        port ^= 0x2112;
    }
    // Eight bytes: a zero, the family, then port and address with the high byte first.
    return {0, family, uint8_t(port >> 8), uint8_t(port), uint8_t(addr >> 24), uint8_t(addr >> 16), uint8_t(addr >> 8),
            uint8_t(addr)};
}

// A success response (or another type) carrying the attributes, padded to 4.
Bytes response(const uint8_t* txid, const std::vector<Attr>& attrs, uint16_t type = 0x0101)
{
    Bytes body;
    for (const Attr& a : attrs) {
        body.push_back(uint8_t(a.type >> 8));
        body.push_back(uint8_t(a.type));
        body.push_back(uint8_t(a.value.size() >> 8));
        body.push_back(uint8_t(a.value.size()));
        body.insert(body.end(), a.value.begin(), a.value.end());
        // The padding is not part of the attribute's own length but does count in the body's. A
        // value of three bytes is written with length 3 and one zero after it, so the next
        // attribute starts on a multiple of 4.
        while (body.size() % 4)
            body.push_back(0);
    }
    // The length field counts the body alone, without the 20 bytes of the header.
    Bytes out = {uint8_t(type >> 8), uint8_t(type), uint8_t(body.size() >> 8), uint8_t(body.size()), 0x21, 0x12, 0xa4, 0x42};
    out.insert(out.end(), txid, txid + 12);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

constexpr uint32_t k_public = 0xCB007107; // 203.0.113.7
constexpr uint32_t k_other = 0xC6336401;  // 198.51.100.1

// The transaction defaults to that of the published response, which the hand-built answers use
// too.
int parse(const Bytes& b, uint32_t* addr, uint16_t* port, const uint8_t* txid = k_rfc5769_txid)
{
    return sknt_stun_parse_binding_response_ex(b.data(), b.size(), txid, addr, port);
}

TEST(StunParse, PublishedVectorGivesItsAddressAndChecksTheTransaction)
{
    uint32_t addr = 0;
    uint16_t port = 0;
    ASSERT_EQ(parse(k_rfc5769_response, &addr, &port), 0);
    EXPECT_EQ(addr, 0xC0000201u); // 192.0.2.1
    EXPECT_EQ(port, 32853);
    uint8_t other[12];
    std::memcpy(other, k_rfc5769_txid, 12);
    // One flipped bit makes it another transaction. That gives 1 and not the -1 of a malformed
    // answer, so a caller can tell an answer to skip from a broken one.
    other[11] ^= 1;
    EXPECT_EQ(parse(k_rfc5769_response, &addr, &port, other), 1);
    // The short form gives the address alone.
    addr = 0;
    EXPECT_EQ(sknt_stun_parse_binding_response(k_rfc5769_response.data(), k_rfc5769_response.size(), k_rfc5769_txid,
                                               &addr),
              0);
    EXPECT_EQ(addr, 0xC0000201u);
}

TEST(StunParse, XorMappedWinsInEitherOrderAndMappedServesAlone)
{
    const uint8_t* t = k_rfc5769_txid;
    // The two attributes carry different addresses and ports, so the result shows which one was
    // used. The three-byte value checks that padding is stepped over, and the empty one that a
    // zero length at the very end is still valid.
    struct Case {
        const char* what;
        std::vector<Attr> attrs;
        uint32_t addr;
        uint16_t port;
    } cases[] = {
        {"xor first", {{0x0020, addr_value(k_public, 40001, true)}, {0x0001, addr_value(k_other, 5000, false)}}, k_public, 40001},
        {"mapped first", {{0x0001, addr_value(k_other, 5000, false)}, {0x0020, addr_value(k_public, 40001, true)}}, k_public, 40001},
        {"mapped alone", {{0x0001, addr_value(k_other, 5000, false)}}, k_other, 5000},
        {"unknown attributes skipped", {{0x8022, {'a', 'b', 'c'}}, {0x0020, addr_value(k_public, 9, true)}}, k_public, 9},
        {"empty attribute last", {{0x0020, addr_value(k_public, 9, true)}, {0x8023, {}}}, k_public, 9},
        {"first xor kept", {{0x0020, addr_value(k_public, 7, true)}, {0x0020, addr_value(k_other, 8, true)}}, k_public, 7},
    };
    for (const Case& c : cases) {
        uint32_t addr = 0;
        uint16_t port = 0;
        EXPECT_EQ(parse(response(t, c.attrs), &addr, &port), 0) << c.what;
        EXPECT_EQ(addr, c.addr) << c.what;
        EXPECT_EQ(port, c.port) << c.what;
    }
}

TEST(StunParse, MalformedAnswersAreRefused)
{
    const uint8_t* t = k_rfc5769_txid;
    // The sound answer that several cases are cut from: 20 bytes of header and 12 of attribute.
    // Each copy breaks one thing, so its refusal has one cause.
    const Bytes good = response(t, {{0x0020, addr_value(k_public, 4000, true)}});
    Bytes bad_length = good;
    // The field now says 16 while 12 bytes follow the header.
    bad_length[3] += 4;
    Bytes bad_cookie = good;
    bad_cookie[5] ^= 1;
    Bytes truncated_attr = response(t, {{0x8022, Bytes(8, 'x')}});
    // The first attribute starts at byte 20 with its type, and its length is in bytes 22 and 23.
    // Forty is claimed where eight bytes follow.
    truncated_attr[23] = 40; // the value claims to run past the end
    Bytes odd_length = good;
    odd_length.push_back(0);
    odd_length.push_back(0);
    // Two bytes are added and the field grows by two as well, so the lengths agree at 14 and only
    // the multiple-of-4 rule is broken.
    odd_length[3] += 2;
    // One bad address spoils the whole answer, even with a good one beside it. The last case is
    // one byte short of a header.
    struct Case {
        const char* what;
        Bytes datagram;
    } cases[] = {
        {"xor port 0", response(t, {{0x0020, addr_value(k_public, 0, true)}})},
        {"address 0.x", response(t, {{0x0020, addr_value(0x00010203, 4000, true)}})},
        {"address 224.0.0.0", response(t, {{0x0020, addr_value(0xE0000000, 4000, true)}})},
        {"address 255.255.255.255", response(t, {{0x0001, addr_value(0xFFFFFFFF, 4000, false)}})},
        {"mapped port 0 beside a good xor", response(t, {{0x0020, addr_value(k_public, 4000, true)}, {0x0001, addr_value(k_other, 0, false)}})},
        {"IPv6 family", response(t, {{0x0020, addr_value(k_public, 4000, true, 2)}})},
        {"7-byte address", response(t, {{0x0020, Bytes(7, 1)}})},
        {"no address attribute", response(t, {{0x8022, {'x'}}})},
        {"request type", response(t, {{0x0020, addr_value(k_public, 4000, true)}}, 0x0001)},
        {"error response", response(t, {{0x0020, addr_value(k_public, 4000, true)}}, 0x0111)},
        {"empty body", response(t, {})},
        {"length field off", bad_length},
        {"length not a multiple of 4", odd_length},
        {"cookie", bad_cookie},
        {"attribute past the end", truncated_attr},
        {"19 bytes", Bytes(good.begin(), good.begin() + 19)},
    };
    for (const Case& c : cases) {
        uint32_t addr = 0x55;
        EXPECT_EQ(parse(c.datagram, &addr, nullptr), -1) << c.what;
    }
    uint32_t addr = 0;
    // The length of 20 is plausible, so the null pointer itself must be what is refused.
    EXPECT_EQ(sknt_stun_parse_binding_response_ex(nullptr, 20, t, &addr, nullptr), -1);
    EXPECT_EQ(sknt_stun_parse_binding_response_ex(good.data(), good.size(), nullptr, &addr, nullptr), -1);
}

// A STUN server of ours on 127.0.0.1: answers each request through reply (which may return
// several datagrams or none) until stopped; counts the requests.
class Responder {
public:
    // Takes the first free port from 47500 to 47599 and leaves it in port_ for config_for. The
    // thread starts last, because run uses the socket at once.
    explicit Responder(std::function<std::vector<Bytes>(const uint8_t* txid)> reply) : reply_(std::move(reply))
    {
        s_ = sknt_os_socket_create_dgram();
        SkntSockaddrIn a;
        sknt_os_resolve_sockaddr("127.0.0.1", 0, &a);
        for (port_ = 47500; port_ < 47600; port_++) {
            // The field wants network byte order, so the two bytes are swapped: 47500 is 0xB98C
            // and is stored as 0x8CB9.
            a.port_be = uint16_t((port_ >> 8) | (port_ << 8));
            if (sknt_os_bind(s_, &a) == 0)
                break;
        }
        thread_ = std::thread([this] { run(); });
    }
    // The order matters: the thread must have ended before its socket is destroyed. It looks at
    // the flag at least after each 20 ms poll, so the join is short.
    ~Responder()
    {
        stop_ = true;
        thread_.join();
        sknt_os_socket_destroy(&s_);
    }
    std::string server() const { return "127.0.0.1"; }
    int port() const { return port_; }
    // The count is atomic because the responder's thread raises it while the test reads it.
    int requests() const { return requests_; }

private:
    void run()
    {
        while (!stop_) {
            if (sknt_os_poll_recv(s_, 20) <= 0)
                continue;
            uint8_t buf[1500];
            SkntSockaddrIn from;
            const int n = sknt_os_recvfrom(s_, buf, sizeof buf, &from, nullptr);
            // A Binding request without attributes is exactly the 20-byte header. Anything else is
            // neither answered nor counted.
            if (n != 20)
                continue;
            requests_++;
            // The transaction id begins at byte 8, and reply runs on this thread rather than the
            // test's.
            for (const Bytes& b : reply_(buf + 8))
                sknt_os_sendto(s_, b.data(), int(b.size()), &from);
        }
    }
    std::function<std::vector<Bytes>(const uint8_t*)> reply_;
    SkntSocket s_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

SkntExternalIpv4Config config_for(const Responder& r, int timeout)
{
    // The config holds only a pointer to the host name, so the string must outlive this call.
    // Being static, it is shared by all the configs made here.
    static std::string host;
    host = r.server();
    SkntExternalIpv4Config c;
    sknt_external_ipv4_config_init(&c);
    c.stun_host = host.c_str();
    c.port = r.port();
    c.timeout = timeout;
    return c;
}

TEST(StunQuery, AnswersThroughTheBoundPortAndSkipsOtherTransactions)
{
    Responder r([](const uint8_t* txid) {
        uint8_t other[12];
        std::memcpy(other, txid, 12);
        other[0] ^= 0xFF;
        // The foreign answer goes out first and is well formed, so a query that took the first
        // datagram would report 198.51.100.1.
        return std::vector<Bytes>{response(other, {{0x0020, addr_value(k_other, 1, true)}}),
                                  response(txid, {{0x0020, addr_value(k_public, 41234, true)}})};
    });
    const SkntExternalIpv4Config c = config_for(r, 750);
    char out[64];
    // The bind text names both address and port here; the calls below leave the address out and
    // begin with the colon.
    ASSERT_EQ(sknt_external_udp_endpoint_discover(&c, "127.0.0.1:47611", out, sizeof out), 0);
    EXPECT_STREQ(out, "203.0.113.7:41234");
    ASSERT_EQ(sknt_external_ipv4_discover(&c, out, sizeof out), 0);
    EXPECT_STREQ(out, "203.0.113.7");
    // The endpoint does not fit ten bytes: -1 and an empty text.
    char small[10] = "xxxxxxxxx";
    EXPECT_EQ(sknt_external_udp_endpoint_discover(&c, ":47612", small, sizeof small), -1);
    EXPECT_STREQ(small, "");
}

TEST(StunQuery, MalformedAnswersOnlyEndAtTheTimeLimitWithMinusFive)
{
    Responder r([](const uint8_t* txid) {
        return std::vector<Bytes>{response(txid, {{0x0020, addr_value(k_public, 0, true)}})};
    });
    const SkntExternalIpv4Config c = config_for(r, 750);
    char out[64];
    const auto t0 = std::chrono::steady_clock::now();
    // A malformed answer does not end the query early, as a good one could still come. It only
    // changes the result at the limit from timed out to malformed.
    EXPECT_EQ(sknt_external_udp_endpoint_discover(&c, ":47613", out, sizeof out), SKNT_STUN_MALFORMED);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // The lower bound leaves 10 ms for rounding, the upper one leaves slack for a busy machine.
    EXPECT_GE(ms, 740);
    EXPECT_LT(ms, 1100);
    // The request was sent a second time within the 750 ms although an answer had already come.
    EXPECT_EQ(r.requests(), 2);
}

TEST(StunQuery, SilenceTimesOutAndBadArgumentsFailBeforeSending)
{
    Responder r([](const uint8_t*) { return std::vector<Bytes>{}; });
    SkntExternalIpv4Config c = config_for(r, 300);
    char out[64];
    EXPECT_EQ(sknt_external_udp_endpoint_discover(&c, ":47614", out, sizeof out), SKNT_STUN_TIMED_OUT);
    // The count is noted after the one query that does send. None of the calls below may raise it.
    const int sent = r.requests();
    // A port of 0 and a missing port are bad binds, while an empty or null text is a bad argument
    // with its own result of -1.
    EXPECT_EQ(sknt_external_udp_endpoint_discover(&c, "127.0.0.1:0", out, sizeof out), SKNT_STUN_BAD_BIND);
    EXPECT_EQ(sknt_external_udp_endpoint_discover(&c, "127.0.0.1", out, sizeof out), SKNT_STUN_BAD_BIND);
    EXPECT_EQ(sknt_external_udp_endpoint_discover(&c, "", out, sizeof out), -1);
    EXPECT_EQ(sknt_external_udp_endpoint_discover(&c, nullptr, out, sizeof out), -1);
    // The .invalid domain is reserved and never resolves, so this fails with or without a network.
    c.stun_host = "no-such-stun-server.invalid";
    EXPECT_EQ(sknt_external_udp_endpoint_discover(&c, ":47615", out, sizeof out), SKNT_STUN_UNRESOLVED);
    EXPECT_EQ(sknt_external_ipv4_discover(&c, out, sizeof out), SKNT_STUN_UNRESOLVED);
    // The responder counts on its own thread, so a stray request gets time to be noticed before
    // the comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(r.requests(), sent);
}

TEST(StunQuery, DefaultsAndRequestLayout)
{
    SkntExternalIpv4Config c{};
    sknt_external_ipv4_config_init(&c);
    EXPECT_STREQ(c.stun_host, SKNT_DEFAULT_STUN_HOST);
    EXPECT_EQ(c.port, 19302);
    EXPECT_EQ(c.timeout, 750);
    uint8_t req[20];
    // A request is the header alone: type 0x0001, length 0, the cookie, then the caller's twelve
    // transaction bytes.
    sknt_stun_binding_request(req, k_rfc5769_txid);
    const Bytes expect = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xa4, 0x42};
    EXPECT_EQ(Bytes(req, req + 8), expect);
    EXPECT_EQ(0, std::memcmp(req + 8, k_rfc5769_txid, 12));
}

} // namespace
