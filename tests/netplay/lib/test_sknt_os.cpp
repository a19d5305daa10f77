// The library's OS layer on the real system: host-and-port texts, the would-block case and
// datagrams over loopback, the resolver, random bytes, the clocks and their seam; and its
// SKNT_ switch reader with the rows the program's switch table lists for it.
#include "netplay/lib/sknt_env.h"
#include "netplay/lib/sknt_os.h"

#include "runtime/core/util/psx_switch_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// Exercises the OS layer against the real system: it parses endpoint texts, sends datagrams
// between two loopback sockets, resolves names and reads random bytes and clocks. The clock test
// then swaps in a fake through the layer's clock seam and must take it out again, since the seam
// is shared by the whole process. The last tests cover the environment reader, first on a variable
// of their own and then by comparing the names found in the library's sources with the switch
// table.
TEST(SkntOs, HostAndPortTexts)
{
    // The last colon splits the text, so "a:b:9" is host "a:b" and port 9. The host is stored
    // before the port is checked, which is why failing rows still show one; without a colon the
    // buffer is left alone. A port is digits only, up to 65535: " 7", "-1" and "7a" fail, and
    // "007" is 7.
    const struct {
        const char* text;
        int rc;
        const char* host; // what the host buffer holds afterwards
        uint16_t port;
    } cases[] = {
        {":7777", 0, "0.0.0.0", 7777},
        {"a:b:9", 0, "a:b", 9},
        {"10.0.0.2:0", 0, "10.0.0.2", 0},
        {"h:65535", 0, "h", 65535},
        {"h:65536", -1, "h", 0},
        {"h:", -1, "h", 0},          // a bare colon: the host is already written
        {"abc:99999", -1, "abc", 0}, // written before the failing port
        {"h:7a", -1, "h", 0},
        {"h:-1", -1, "h", 0},
        {"h: 7", -1, "h", 0},
        {"h:007", 0, "h", 7},
        {":", -1, "0.0.0.0", 0},
        {"nocolon", -1, "", 0},
        {"", -1, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char host[64] = "";
        uint16_t port = 0;
        EXPECT_EQ(sknt_os_parse_hostport(c.text, host, sizeof host, &port), c.rc);
        EXPECT_STREQ(host, c.host);
        if (c.rc == 0) {
            EXPECT_EQ(port, c.port);
        }
        // Without a host buffer only the port is read.
        uint16_t p2 = 0;
        // The result must not depend on whether the caller wants the host, so each row is run
        // again with a null buffer of size 0.
        EXPECT_EQ(sknt_os_parse_hostport(c.text, nullptr, 0, &p2), c.rc);
    }
    uint16_t port;
    char host[8];
    EXPECT_EQ(sknt_os_parse_hostport(nullptr, host, sizeof host, &port), -1);
    EXPECT_EQ(sknt_os_parse_hostport("a:1", host, sizeof host, nullptr), -1);
}

// A host of exactly the capacity fails; one byte shorter fits with its terminator. An empty
// host needs room for "0.0.0.0".
TEST(SkntOs, HostCapacityEdge)
{
    char host[8];
    uint16_t port = 0;
    // Eight characters and the terminator need 9 bytes, and the buffer has 8. Seven characters
    // fill it exactly.
    EXPECT_EQ(sknt_os_parse_hostport("abcdefgh:1", host, sizeof host, &port), -1);
    EXPECT_EQ(sknt_os_parse_hostport("abcdefg:1", host, sizeof host, &port), 0);
    EXPECT_STREQ(host, "abcdefg");
    EXPECT_EQ(port, 1);
    EXPECT_EQ(sknt_os_parse_hostport(":5", host, 8, &port), 0);
    EXPECT_STREQ(host, "0.0.0.0");
    std::memset(host, 'z', sizeof host);
    EXPECT_EQ(sknt_os_parse_hostport(":5", host, 7, &port), -1) << "\"0.0.0.0\" would overrun 7 bytes";
    EXPECT_EQ(host[0], 'z');
    EXPECT_EQ(sknt_os_parse_hostport("ab:5", host, 1, &port), -1);
}

// Binds s to 127.0.0.1 on a free port (the layer has no getsockname, so the port is chosen
// here), non-blocking; the address in *at.
void bind_loopback(SkntSocket s, SkntSockaddrIn* at)
{
    // Static, so the second socket goes on from the port after the first one's instead of
    // colliding with it. The process id gives test processes running side by side different
    // starting points.
    static uint16_t next = uint16_t(20000 + (getpid() * 7919) % 30000);
    for (int tries = 0; tries < 200; tries++) {
        // The port moves on with every try, so one that is taken isn't tried again.
        ASSERT_EQ(sknt_os_resolve_sockaddr("127.0.0.1", next++, at), 0);
        if (sknt_os_bind(s, at) == 0) {
            // Without this the receive on an empty socket in the loopback test would wait for a
            // datagram that never comes.
            ASSERT_EQ(sknt_os_set_nonblocking(s), 0);
            return;
        }
    }
    FAIL() << "no free loopback port";
}

TEST(SkntOs, DatagramsOverLoopbackAndTheWouldBlockCase)
{
    SkntSocket a = sknt_os_socket_create_dgram(), b = sknt_os_socket_create_dgram();
    ASSERT_TRUE(sknt_os_socket_valid(a) && sknt_os_socket_valid(b));
    ASSERT_EQ(sknt_os_setsockopt_reuseaddr(b, 5), 0);
    SkntSockaddrIn a_at, b_at;
    bind_loopback(a, &a_at);
    bind_loopback(b, &b_at);
    ASSERT_EQ(sknt_os_setsockopt_recvbuf(a, 262144), 0);

    char buf[64];
    // Neither 0 nor 1, so the checks below prove that the call set the flag in both directions.
    int would_block = 7;
    SkntSockaddrIn from{};
    EXPECT_EQ(sknt_os_recvfrom(a, buf, sizeof buf, &from, &would_block), -1);
    EXPECT_EQ(would_block, 1) << "an empty non-blocking socket";
    EXPECT_EQ(sknt_os_poll_recv(a, 0), 0);
    EXPECT_EQ(sknt_os_poll_recv(a, -5), 0) << "a negative wait is none";

    ASSERT_EQ(sknt_os_sendto(a, "hello", 5, &b_at), 5);
    // Waits up to a second for the datagram to arrive, so the non-blocking receive that follows
    // doesn't run ahead of it.
    EXPECT_EQ(sknt_os_poll_recv(b, 1000), 1);
    would_block = 7;
    ASSERT_EQ(sknt_os_recvfrom(b, buf, sizeof buf, &from, &would_block), 5);
    EXPECT_EQ(would_block, 0);
    EXPECT_EQ(std::memcmp(buf, "hello", 5), 0);
    EXPECT_EQ(std::memcmp(&from, &a_at, sizeof from), 0) << "the sender's whole address";
    // Answer to the sender's address as received; a short buffer gets the datagram's start.
    ASSERT_EQ(sknt_os_sendto(b, "back", 4, &from), 4);
    EXPECT_EQ(sknt_os_poll_recv(a, 1000), 1);
    // Two of the four bytes are returned and the rest of the datagram is discarded, not kept for
    // the next call: the poll below finds nothing.
    EXPECT_EQ(sknt_os_recvfrom(a, buf, 2, nullptr, nullptr), 2);
    EXPECT_EQ(std::memcmp(buf, "ba", 2), 0);
    EXPECT_EQ(sknt_os_poll_recv(a, 0), 0);

    // Another failure leaves the flag clear: a closed socket is no would-block.
    SkntSocket closed = a;
    sknt_os_socket_destroy(&a);
    EXPECT_EQ(a, SKNT_SOCKET_INVALID);
    would_block = 7;
    EXPECT_EQ(sknt_os_recvfrom(closed, buf, sizeof buf, nullptr, &would_block), -1);
    EXPECT_EQ(would_block, 0);
    EXPECT_NE(sknt_os_last_error(), 0);
    EXPECT_EQ(sknt_os_poll_recv(SKNT_SOCKET_INVALID, 0), -1);
    EXPECT_EQ(sknt_os_setsockopt_broadcast(SKNT_SOCKET_INVALID, 1), -1);
    sknt_os_socket_destroy(&a); // already invalid: nothing
    sknt_os_socket_destroy(nullptr);
    sknt_os_socket_destroy(&b);
    EXPECT_EQ(sknt_os_socket_valid(SKNT_SOCKET_INVALID), 0);
    EXPECT_EQ(sknt_os_startup(), 0);
}

TEST(SkntOs, Resolving)
{
    SkntSockaddrIn a;
    ASSERT_EQ(sknt_os_resolve_sockaddr("localhost", 7777, &a), 0) << "through getaddrinfo";
    EXPECT_EQ(a.family, k_plat_af_inet);
    // The port is stored in network byte order: 7777 is 0x1E61, so on a little-endian machine the
    // field reads 0x611E.
    EXPECT_EQ(a.port_be, uint16_t((7777 >> 8) | (7777 & 0xFF) << 8));
    // Points into a, so it shows the bytes of each later result as well. The first byte in memory
    // is the first number of the dotted address.
    const uint8_t* ip = reinterpret_cast<const uint8_t*>(&a.addr_be);
    EXPECT_EQ(ip[0], 127);
    // A null, empty or all-zero host gives address 0, the one that binds to every interface.
    for (const char* any : {static_cast<const char*>(nullptr), "", "0.0.0.0"}) {
        ASSERT_EQ(sknt_os_resolve_sockaddr(any, 1, &a), 0);
        EXPECT_EQ(a.addr_be, 0u);
    }
    ASSERT_EQ(sknt_os_resolve_sockaddr("192.168.1.20", 2, &a), 0);
    EXPECT_EQ(ip[0], 192);
    EXPECT_EQ(ip[3], 20);
    // The padding has to be zero because whole addresses are compared with memcmp, as in the
    // loopback test.
    for (uint8_t z : a.zero)
        EXPECT_EQ(z, 0);
    EXPECT_EQ(sknt_os_resolve_sockaddr("localhost", 1, nullptr), -1);
}

TEST(SkntOs, RandomBytes)
{
    EXPECT_EQ(sknt_os_random_bytes(nullptr, 0), 0);
    EXPECT_EQ(sknt_os_random_bytes(nullptr, 4), -1);
    uint8_t a[64] = {}, b[64] = {};
    ASSERT_EQ(sknt_os_random_bytes(a, sizeof a), 0);
    ASSERT_EQ(sknt_os_random_bytes(b, sizeof b), 0);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    // 64 random bytes hold about 57 different values on average, so more than 30 leaves wide room
    // for chance yet catches a constant or short repeating fill.
    std::set<uint8_t> seen(a, a + sizeof a);
    EXPECT_GT(seen.size(), 30u);
    // Large enough that a system source may return it in pieces. Only the last 64 bytes are
    // searched, because a fill that stopped early would leave them zero.
    std::string big(3 << 20, '\0');
    ASSERT_EQ(sknt_os_random_bytes(big.data(), big.size()), 0);
    EXPECT_NE(big.find_first_not_of('\0', big.size() - 64), std::string::npos) << "the tail is filled too";
}

// Time for the clock seam, reached through its user pointer. mono and wall are in milliseconds and
// slept_us is in microseconds; sleeping moves mono but not wall.
struct FakeClock {
    uint64_t mono = 1000, wall = 1700000000000ull;
    uint64_t slept_us = 0;
    int sleeps = 0;
};

TEST(SkntOs, ClocksAndTheirSeam)
{
    const uint64_t real_wall = sknt_os_wall_ms();
    const uint64_t now_s = uint64_t(std::time(nullptr));
    // Two seconds of tolerance, since the two clocks are read one after the other and a second may
    // turn over between them.
    EXPECT_NEAR(double(real_wall / 1000), double(now_s), 2.0);
    const uint64_t m0 = sknt_os_monotonic_ms();
    const auto t0 = std::chrono::steady_clock::now();
    sknt_os_sleep_micros(20000);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::microseconds(20000));
    EXPECT_GE(sknt_os_monotonic_ms() - m0, 19u);
    const auto t1 = std::chrono::steady_clock::now();
    sknt_os_sleep_micros(0);
    EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(5));

    FakeClock fake;
    SkntOsClock seam{};
    seam.user = &fake;
    seam.monotonic_ms = [](void* u) { return static_cast<FakeClock*>(u)->mono; };
    seam.wall_ms = [](void* u) { return static_cast<FakeClock*>(u)->wall; };
    seam.sleep_micros = [](void* u, uint32_t us) {
        FakeClock* f = static_cast<FakeClock*>(u);
        f->slept_us += us;
        f->sleeps++;
        // The sleep comes in microseconds and the clock counts milliseconds: 5000000 / 1000 adds
        // 5000, so mono goes from 1000 to the 6000 expected below.
        f->mono += us / 1000;
    };
    sknt_os_clock_set(&seam);
    EXPECT_EQ(sknt_os_monotonic_ms(), 1000u);
    EXPECT_EQ(sknt_os_wall_ms(), 1700000000000ull);
    const auto t2 = std::chrono::steady_clock::now();
    sknt_os_sleep_micros(5000000);
    EXPECT_LT(std::chrono::steady_clock::now() - t2, std::chrono::seconds(1)) << "the seam sleeps, not the system";
    EXPECT_EQ(fake.slept_us, 5000000u);
    EXPECT_EQ(sknt_os_monotonic_ms(), 6000u);
    sknt_os_sleep_micros(0);
    EXPECT_EQ(fake.sleeps, 1) << "0 returns at once";
    // A slot left null keeps the real clock.
    seam.wall_ms = nullptr;
    EXPECT_NEAR(double(sknt_os_wall_ms() / 1000), double(std::time(nullptr)), 2.0);
    EXPECT_EQ(sknt_os_monotonic_ms(), 6000u);
    // Needed before seam and fake go out of scope, or later calls would read a struct that no
    // longer exists.
    sknt_os_clock_set(nullptr);
    EXPECT_GE(sknt_os_monotonic_ms(), m0);
    EXPECT_LT(sknt_os_monotonic_ms() - m0, 60000u);
}

void set_env(const char* name, const char* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

TEST(SkntEnv, FlagsAndNumbers)
{
    const char* k = "SKNT_TEST_READER";
    // The fallback 42 is for an unset variable only; an empty one gives 0. Numbers are read from
    // the front, so "2001x" is 2001 and "no" is 0, negatives become 0, and 99999999999 stops at
    // 4294967295. The flag doesn't follow the number: "no" and "-5" read as 0 but switch it on.
    const struct {
        const char* value;
        int flag;
        uint32_t number; // fallback 42
    } cases[] = {
        {nullptr, 0, 42},  {"", 0, 0},          {"0", 0, 0},        {"00", 0, 0},
        {"1", 1, 1},       {"no", 1, 0},         {"2000", 1, 2000},  {"2001x", 1, 2001},
        {" 7", 1, 7},      {"+9", 1, 9},         {"-5", 1, 0},       {"x1", 1, 0},
        {"4294967295", 1, 4294967295u},          {"99999999999", 1, 4294967295u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        set_env(k, c.value);
        EXPECT_EQ(sknt_env_flag(k), c.flag);
        EXPECT_EQ(sknt_env_u32(k, 42), c.number);
        if (c.value) {
            EXPECT_STREQ(sknt_env_text(k), c.value);
        } else {
            EXPECT_EQ(sknt_env_text(k), nullptr);
        }
    }
    unsetenv(k);
}

// Every SKNT_ name the library reads is a row of the program's switch table owned by
// netplay/lib, and every such row is read by the library, so --list-switches tells the truth.
TEST(SkntEnv, EveryNameReadIsARowOfTheSwitchTable)
{
    std::set<std::string> read;
    // Finds names as whole string literals, with the quotes outside the captured group. Any such
    // literal in a .cpp file directly in the folder counts as read, so one used for another
    // purpose would need a row too.
    const std::regex name("\"((?:SKNT|RBE|PSX)_[A-Z0-9_]+)\"");
    for (const auto& e : std::filesystem::directory_iterator(CORVANE_SOURCE_DIR "/netplay/lib")) {
        if (e.path().extension() != ".cpp")
            continue;
        std::ifstream f(e.path());
        const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it)
            read.insert((*it)[1]);
    }
    // Guards against a scan that matches nothing, which could otherwise pass by comparing two
    // empty sets.
    EXPECT_TRUE(read.count("SKNT_SIM_LATENCY_MS"));
    std::set<std::string> rows;
    for (const PsxSwitchRow& row : k_psx_switches)
        if (std::string(row.owner) == "netplay/lib")
            rows.insert(row.name);
    // Fails in both directions: for a name without a row and for a row whose name has left the
    // sources.
    EXPECT_EQ(read, rows);
}

} // namespace
