// The address ranking on given adapter lists (the machine's own list is checked inside a
// namespace by netns_addresses.py), and the endpoint port rewrite.
#include "netplay/lib/sknt_local_addr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t ip(const char* dotted)
{
    unsigned a, b, c, d;
    EXPECT_EQ(std::sscanf(dotted, "%u.%u.%u.%u", &a, &b, &c, &d), 4);
    return a << 24 | b << 16 | c << 8 | d;
}

SkntIpv4Candidate cand(const char* dotted, const char* name)
{
    SkntIpv4Candidate c{};
    c.address = ip(dotted);
    std::snprintf(c.name, sizeof c.name, "%s", name);
    return c;
}

// The ranked list as "address name" strings, and the count returned.
std::vector<std::string> ranked(const std::vector<SkntIpv4Candidate>& in, const char* preferred, int capacity,
                                int* count)
{
    std::vector<SkntIpv4Address> out(size_t(capacity) + 1);
    std::memset(out.data(), 0x5A, out.size() * sizeof out[0]);
    *count = sknt_ipv4_normalize_candidates(in.data(), in.size(), preferred ? ip(preferred) : 0, out.data(), capacity);
    std::vector<std::string> names;
    for (int i = 0; i < *count && i < capacity; i++)
        names.push_back(std::string(out[size_t(i)].address) + " " + out[size_t(i)].name);
    EXPECT_EQ(static_cast<unsigned char>(out[size_t(capacity)].address[0]), 0x5A) << "written past the capacity";
    return names;
}

TEST(SkntLocalAddr, RankingOfTheWorkedExample)
{
    const std::vector<SkntIpv4Candidate> in = {
        cand("192.168.1.10", "Wi-Fi"),   cand("10.8.0.2", "VPN"),         cand("100.64.5.6", "CGNAT"),
        cand("169.254.3.4", "Ethernet 2"), cand("127.0.0.1", "Loopback"), cand("203.0.113.7", "Public"),
        cand("0.1.2.3", "Zero"),         cand("224.0.0.1", "Multicast"),  cand("255.255.255.255", "Broadcast"),
    };
    int n = 0;
    EXPECT_EQ(ranked(in, "10.8.0.2", 16, &n),
              (std::vector<std::string>{"10.8.0.2 VPN", "192.168.1.10 Wi-Fi", "100.64.5.6 CGNAT", "203.0.113.7 Public",
                                        "169.254.3.4 Ethernet 2", "127.0.0.1 Loopback"}));
    EXPECT_EQ(n, 6);
    // Without a preferred address 10.8.0.2 still leads: both class 0, the lower number wins.
    EXPECT_EQ(ranked(in, nullptr, 16, &n)[0], "10.8.0.2 VPN");
    // A preferred address of a worse class leads all the same.
    EXPECT_EQ(ranked(in, "169.254.3.4", 16, &n)[0], "169.254.3.4 Ethernet 2");
    EXPECT_EQ(ranked(in, "192.168.1.10", 16, &n)[1], "10.8.0.2 VPN");
    // The count is every distinct address even past the capacity; none past it is written.
    EXPECT_EQ(ranked(in, "10.8.0.2", 2, &n), (std::vector<std::string>{"10.8.0.2 VPN", "192.168.1.10 Wi-Fi"}));
    EXPECT_EQ(n, 6);
    EXPECT_EQ(sknt_ipv4_normalize_candidates(in.data(), in.size(), 0, nullptr, 0), 6);
}

TEST(SkntLocalAddr, ClassesDuplicatesAndNames)
{
    const std::vector<SkntIpv4Candidate> in = {
        cand("172.31.0.1", "b"),  cand("172.32.0.1", "c"),  cand("172.15.0.1", "d"),   cand("100.127.0.1", "e"),
        cand("100.128.0.1", "f"), cand("192.169.0.1", "g"), cand("10.0.0.1", "zeta"),  cand("10.0.0.1", "alpha"),
        cand("10.0.0.1", "mid"),  cand("127.5.5.5", ""),    cand("169.254.0.1", "h"), cand("223.255.255.255", "i"),
    };
    int n = 0;
    EXPECT_EQ(ranked(in, nullptr, 32, &n),
              (std::vector<std::string>{"10.0.0.1 alpha", "172.31.0.1 b", "100.127.0.1 e", "100.128.0.1 f",
                                        "172.15.0.1 d", "172.32.0.1 c", "192.169.0.1 g", "223.255.255.255 i",
                                        "169.254.0.1 h", "127.5.5.5 Unnamed interface"}));
    EXPECT_EQ(n, 10) << "an address on three adapters counts once";

    // A name that fills its field without a terminator is read within it.
    SkntIpv4Candidate full = cand("10.1.1.1", "");
    std::memset(full.name, 'n', sizeof full.name);
    SkntIpv4Address out{};
    ASSERT_EQ(sknt_ipv4_normalize_candidates(&full, 1, 0, &out, 1), 1);
    EXPECT_EQ(std::strlen(out.name), sizeof out.name - 1);
    // Two such names on one address are compared within their fields too (the sanitizer
    // build sees a read past the last one).
    const SkntIpv4Candidate pair[2] = {full, full};
    ASSERT_EQ(sknt_ipv4_normalize_candidates(pair, 2, 0, &out, 1), 1);

    EXPECT_EQ(sknt_ipv4_normalize_candidates(nullptr, 0, 0, &out, 1), 0);
    EXPECT_EQ(sknt_ipv4_normalize_candidates(nullptr, 1, 0, &out, 1), -1);
    EXPECT_EQ(sknt_ipv4_normalize_candidates(&full, 1, 0, nullptr, 1), -1);
    EXPECT_EQ(sknt_ipv4_normalize_candidates(&full, size_t(0x80000000u), 0, &out, 1), -1);
    EXPECT_EQ(sknt_ipv4_enumerate(nullptr, 3), -1);
    EXPECT_GE(sknt_ipv4_enumerate(nullptr, 0), 1) << "this machine has at least its loopback";
}

TEST(SkntLocalAddr, EndpointSetPort)
{
    const struct {
        const char* text;
        size_t capacity;
        int port;
        int rc;
        const char* after;
    } cases[] = {
        {":7777", 64, 9000, 0, "0.0.0.0:9000"},
        {"myhost", 64, 9000, 0, "myhost:9000"},
        {"10.0.0.2:abc", 64, 9000, 0, "10.0.0.2:9000"},
        {"10.0.0.2:7777", 64, 1, 0, "10.0.0.2:1"},
        {"", 64, 65535, 0, "0.0.0.0:65535"},
        {":", 64, 5, 0, "0.0.0.0:5"},
        {"a:b:9", 64, 10, 0, "a:b:10"},
        {"host:", 64, 12, 0, "host:12"},
        {"h:1", 64, 0, -1, "h:1"},
        {"h:1", 64, 65536, -1, "h:1"},
        {"h:1", 3, 5, -1, "h:1"},
        {"h:1", 4, 5, 0, "h:5"},
        {"hh:1", 5, 50, -1, "hh:1"},   // "hh:50" needs 6 bytes: unchanged
        {"hh:1", 6, 50, 0, "hh:50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " -> " + std::to_string(c.port));
        char buf[128] = {};
        std::snprintf(buf, sizeof buf, "%s", c.text);
        EXPECT_EQ(sknt_endpoint_set_port(buf, c.capacity, c.port), c.rc);
        EXPECT_STREQ(buf, c.after);
    }
    // A host longer than 63 characters is cut to 63.
    std::string longer(70, 'x');
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s:1", longer.c_str());
    ASSERT_EQ(sknt_endpoint_set_port(buf, sizeof buf, 2), 0);
    EXPECT_EQ(std::string(buf), std::string(63, 'x') + ":2");
    EXPECT_EQ(sknt_endpoint_set_port(nullptr, 64, 2), -1);
}

} // namespace
