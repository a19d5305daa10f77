// The discovered-room table's rules and a browse's lifetime.
#include "netplay/lobby/np_lan_browse.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Only these three fields are set and the rest stay zero, so a check can't depend on anything else
// in the row.
AeLanRoomRow row(const char* address, uint32_t seen, int32_t latency = 5)
{
    AeLanRoomRow r{};
    std::snprintf(r.address, sizeof r.address, "%s", address);
    r.last_seen_ms = seen;
    r.latency_ms = latency;
    return r;
}

} // namespace

TEST(LanBrowse, RoomsAreKeyedByAddressReplacedByAgeAndExpireAfter8s)
{
    g_lnch_lan_discovered_n = 0;
    // A row without an address has no key, so it is refused and the count stays 0.
    ae_np_lan_room_insert(row("", 1));
    EXPECT_EQ(g_lnch_lan_discovered_n, 0);
    ae_np_lan_room_insert(row("10.0.0.1:7777", 100, 5));
    ae_np_lan_room_insert(row("10.0.0.1:7777", 150, 9)); // the same room heard again
    ASSERT_EQ(g_lnch_lan_discovered_n, 1);
    EXPECT_EQ(g_lnch_lan_discovered[0].last_seen_ms, 150u);
    EXPECT_EQ(g_lnch_lan_discovered[0].latency_ms, 9);
    for (int i = 1; i < 16; i++) {
        char a[32];
        std::snprintf(a, sizeof a, "10.0.0.%d:7777", i + 1);
        ae_np_lan_room_insert(row(a, i == 7 ? 50 : 1000 + i)); // row 7 heard longest ago
    }
    ASSERT_EQ(g_lnch_lan_discovered_n, 16);
    // The table is full at 16, so the newcomer is written over index 7 and the count stays put.
    ae_np_lan_room_insert(row("10.9.9.9:7777", 2000));
    EXPECT_EQ(g_lnch_lan_discovered_n, 16);
    EXPECT_STREQ(g_lnch_lan_discovered[7].address, "10.9.9.9:7777");

    // Heard 8000 ms ago stays, 8001 ms ago goes; the order of the rest is kept.
    ae_np_lan_rooms_expire(150 + 8000);
    EXPECT_EQ(g_lnch_lan_discovered_n, 16);
    // At 9002 row 0 (150) is 8852 ms old and row 1 (1001) is 8001 ms old, so both go. Row 2 (1002)
    // is exactly 8000 ms old and becomes row 0, and index 7 slides to 5.
    ae_np_lan_rooms_expire(1002 + 8000);
    ASSERT_EQ(g_lnch_lan_discovered_n, 14);
    EXPECT_STREQ(g_lnch_lan_discovered[0].address, "10.0.0.3:7777");
    EXPECT_STREQ(g_lnch_lan_discovered[5].address, "10.9.9.9:7777");
    g_lnch_lan_discovered_n = 0;
}

TEST(LanBrowse, ABrowseEndsOnTheFirstFrameAtItsDeadline)
{
    g_lnch_lan_discovered_n = 0;
    // Adding 300 gives 44 in 32 bits, so the browse is still open at 43 and closes at 44.
    const uint32_t start = 0xFFFFFF00u; // the deadline wraps past 0
    ASSERT_TRUE(ae_np_lan_browse_start(start, 300));
    const int64_t sock = g_lan_browse_sock;
    ASSERT_NE(sock, -1);
    EXPECT_TRUE(ae_np_lan_browse_start(start + 10, 300)); // a second start changes nothing
    EXPECT_EQ(g_lan_browse_sock, sock);
    // Had the second start counted, the deadline would be start + 310.
    EXPECT_EQ(g_lan_browse_deadline, start + 300);
    ae_np_lan_browse_receive(start + 299);
    EXPECT_EQ(g_lan_browse_sock, sock);
    ae_np_lan_browse_receive(start + 300);
    EXPECT_EQ(g_lan_browse_sock, -1);
    EXPECT_EQ(g_lan_browse_deadline, 0u);
    EXPECT_EQ(g_lan_browse_t0, 0u);
}
