// The LAN room beacon's texts and its listener's table under a test clock (the datagrams
// between machines are checked inside namespaces by netns_beacons.py): the announcement both
// ways, the endpoint test, what a listener refuses, how long a room counts and which room the
// 33rd replaces.
#include "netplay/lib/sknt_lan_beacon.h"
#include "netplay/lib/sknt_local_addr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

uint64_t s_now = 0;

class LanBeacon : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_now = 50000;
        static const SkntOsClock clock{[](void*) { return s_now; }, nullptr, nullptr, nullptr};
        sknt_os_clock_set(&clock);
        listener = static_cast<SkntLanBeacon*>(std::calloc(1, sizeof(SkntLanBeacon)));
        listener->socket = SKNT_SOCKET_INVALID;
    }
    void TearDown() override
    {
        sknt_lan_beacon_close(&listener);
        sknt_os_clock_set(nullptr);
    }
    int inject(const std::string& text) { return sknt_lan_beacon_listen_inject(listener, text.data(), text.size()); }
    static std::string announce(const std::string& id, const std::string& endpoint, const std::string& rest = "g\n\n\n")
    {
        return "SKNTBC1\nANNOUNCE\n" + id + "\n" + endpoint + "\n" + rest;
    }
    std::string lookup(const char* id)
    {
        char out[64] = "unset";
        return sknt_lan_beacon_lookup(listener, id, out, sizeof out) ? out : "-";
    }

    SkntLanBeacon* listener = nullptr;
};

TEST_F(LanBeacon, FormattedAnnouncementsReadBack)
{
    SkntLanRoom room{};
    std::strcpy(room.room_id, "room\r\n1");
    std::strcpy(room.endpoint, "172.16.4.2:7000");
    std::strcpy(room.game_name, "Line\nBreak");
    std::strcpy(room.extra1, "x1");
    std::strcpy(room.extra2, "x2");
    room.password = 5;
    room.players = 3;
    room.max_players = 8;
    room.started = -1;
    char text[512];
    const int n = sknt_lan_beacon_format_announce(&room, text, sizeof text);
    const std::string want =
        "SKNTBC1\nANNOUNCE\nroom  1\n172.16.4.2:7000\nLine Break\nx1\nx2\npw=1 players=3 max=8 started=1\n";
    ASSERT_EQ(n, int(want.size()));
    EXPECT_EQ(std::string(text), want);
    EXPECT_EQ(sknt_lan_beacon_format_announce(&room, text, want.size()), -1) << "no room for the terminator";
    EXPECT_EQ(sknt_lan_beacon_format_announce(&room, text, 31), -1);
    EXPECT_EQ(sknt_lan_beacon_format_announce(nullptr, text, sizeof text), -1);

    ASSERT_EQ(sknt_lan_beacon_listen_inject(listener, text, size_t(n)), 1);
    SkntLanRoom got{};
    ASSERT_EQ(sknt_lan_beacon_get(listener, 0, &got), 1);
    EXPECT_STREQ(got.room_id, "room  1");
    EXPECT_STREQ(got.game_name, "Line Break");
    EXPECT_STREQ(got.extra2, "x2");
    EXPECT_EQ(got.password, 1);
    EXPECT_EQ(got.players, 3);
    EXPECT_EQ(got.max_players, 8);
    EXPECT_EQ(got.started, 1);
    EXPECT_EQ(sknt_lan_beacon_get(listener, 1, &got), 0);
    EXPECT_EQ(sknt_lan_beacon_count(listener), 1);
}

TEST_F(LanBeacon, WhatAListenerRefuses)
{
    const struct {
        std::string text;
        int accepted;
    } cases[] = {
        {announce("r", "192.168.1.5:7777"), 1},
        {announce("r", "10.255.255.255:65535"), 1},
        {announce("r", "172.16.0.1:1"), 1},
        {announce("r", "172.31.9.9:1\r\r"), 1},
        {announce("r", "203.0.113.9:7777"), 0},
        {announce("r", "172.32.0.1:7777"), 0},
        {announce("r", "172.15.0.1:7777"), 0},
        {announce("r", "192.169.0.1:7777"), 0},
        {announce("r", "127.0.0.1:7777"), 0},
        {announce("r", "192.168.1.5:0"), 0},
        {announce("r", "192.168.1.5:65536"), 0},
        {announce("r", "192.168.1.256:5"), 0},
        {announce("r", "192.168.1:5"), 0},
        {announce("r", "192.168.1.5.6:5"), 0},
        {announce("r", "192.168.1.5:5 "), 0},
        {announce("r", " 192.168.1.5:5"), 0},
        {announce("r", "192.168.1.5"), 0},
        {announce("r", "192.168.1.5:" + std::string(51, '0') + "5"), 0}, // 64 characters: cut in the field
        {announce("r", "192.168.1.5:" + std::string(50, '0') + "5"), 1},
        {announce("", "192.168.1.5:5"), 0},
        {"SKNTBC1\nANNOUNCE\nroom-without-endpoint\n", 0},
        {"SKNTBC1\nANNOUNCE\nroom-without-endpoint", 0},
        {"SKNTBC2\nANNOUNCE\nr\n192.168.1.5:5\n", 0},
        {"SKNTBC1\nannounce\nr\n192.168.1.5:5\n", 0},
        {"SKNTBC1\r\nANNOUNCE\r\nr\r\n192.168.1.5:5\r\n", 1},
        {"SKNTBC1\nANNOUNCE\nr\n192.168.1.5:5", 1}, // the last line needs no break
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(inject(c.text), c.accepted);
    }
    EXPECT_EQ(sknt_lan_beacon_count(listener), 1) << "one room id, refreshed";
    EXPECT_EQ(sknt_lan_beacon_listen_inject(listener, nullptr, 4), 0);
    EXPECT_EQ(sknt_lan_beacon_listen_inject(nullptr, "x", 1), 0);
}

TEST_F(LanBeacon, NumbersLineAndFieldLimits)
{
    const struct {
        const char* line;
        int pw, players, max, started;
    } cases[] = {
        {"pw=1 players=2 max=4 started=0", 1, 2, 4, 0},
        {"pw=7 players=-3 max=+9 started=2", 1, -3, 9, 1},
        {"pw=0  players=2\tmax=4 started=1", 0, 2, 4, 1},
        {"pw=0 players=2 max=4", 0, 0, 0, 0},
        {"pw=x players=2 max=4 started=1", 0, 0, 0, 0},
        {"pw=1 players=99999999999 max=4 started=1", 1, 0x7FFFFFFF, 4, 1},
        {"", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(inject(announce("n", "10.0.0.1:1", "game\nx1\nx2\n" + std::string(c.line) + "\n")), 1);
        SkntLanRoom got{};
        ASSERT_EQ(sknt_lan_beacon_get(listener, 0, &got), 1);
        EXPECT_EQ(got.password, c.pw);
        EXPECT_EQ(got.players, c.players);
        EXPECT_EQ(got.max_players, c.max);
        EXPECT_EQ(got.started, c.started);
    }
    const std::string id(60, 'i'), game(80, 'g'), x1(40, 'a'), x2(70, 'b');
    ASSERT_EQ(inject(announce(id, "10.0.0.1:1", game + "\n" + x1 + "\n" + x2 + "\n")), 1);
    SkntLanRoom got{};
    ASSERT_EQ(sknt_lan_beacon_get(listener, 1, &got), 1);
    EXPECT_EQ(std::string(got.room_id), id.substr(0, 39));
    EXPECT_EQ(std::string(got.game_name), game.substr(0, 63));
    EXPECT_EQ(std::string(got.extra1), x1.substr(0, 31));
    EXPECT_EQ(std::string(got.extra2), x2.substr(0, 63));
    // Only the first 511 bytes are read: a numbers line past them is not seen.
    const std::string padded = announce("far", "10.0.0.1:1", std::string(500, 'p') + "\n\n\npw=1 players=1 max=1 started=1\n");
    ASSERT_EQ(inject(padded), 1);
    ASSERT_EQ(sknt_lan_beacon_get(listener, 2, &got), 1);
    EXPECT_EQ(got.players, 0);
}

TEST_F(LanBeacon, ARoomCountsForFiveSeconds)
{
    ASSERT_EQ(inject(announce("r1", "192.168.0.9:4000")), 1);
    s_now += 5000;
    EXPECT_EQ(lookup("r1"), "192.168.0.9:4000");
    EXPECT_EQ(sknt_lan_beacon_count(listener), 1);
    s_now += 1;
    EXPECT_EQ(lookup("r1"), "-");
    EXPECT_EQ(sknt_lan_beacon_count(listener), 0);
    SkntLanRoom got;
    EXPECT_EQ(sknt_lan_beacon_get(listener, 0, &got), 0);
    // Heard again, from another host: the latest endpoint replaces the first.
    ASSERT_EQ(inject(announce("r1", "192.168.0.10:4001")), 1);
    EXPECT_EQ(lookup("r1"), "192.168.0.10:4001");
    EXPECT_EQ(listener->seen_filled, 1u);
    char tiny[8];
    EXPECT_EQ(sknt_lan_beacon_lookup(listener, "r1", tiny, sizeof tiny), 1);
    EXPECT_STREQ(tiny, "192.168") << "cut to the output";
    EXPECT_EQ(lookup("r"), "-") << "ids compare whole";
}

TEST_F(LanBeacon, TheThirtyThirdRoomReplacesTheOneHeardLongestAgo)
{
    for (int i = 0; i < SKNT_LAN_BEACON_ROOMS; i++) {
        ASSERT_EQ(inject(announce("room" + std::to_string(i), "10.0.0.1:" + std::to_string(1000 + i))), 1);
        s_now += 10;
    }
    // Refresh room 0, so room 1 is now the one heard longest ago.
    ASSERT_EQ(inject(announce("room0", "10.0.0.1:1000")), 1);
    s_now += 10;
    ASSERT_EQ(inject(announce("room32", "10.0.0.2:2000")), 1);
    EXPECT_EQ(listener->seen_filled, 32u);
    EXPECT_EQ(lookup("room1"), "-");
    EXPECT_EQ(lookup("room32"), "10.0.0.2:2000");
    EXPECT_EQ(lookup("room0"), "10.0.0.1:1000");
    EXPECT_EQ(lookup("room2"), "10.0.0.1:1002");
    EXPECT_EQ(sknt_lan_beacon_count(listener), 32);
    EXPECT_STREQ(listener->seen[1].room.room_id, "room32") << "in the replaced slot";
    ASSERT_EQ(inject(announce("room33", "10.0.0.2:2001")), 1);
    EXPECT_EQ(lookup("room2"), "-");
}

// An opened listener reads what arrives on its port (here over loopback) and a second one
// can share the port; publishers each take an ephemeral port of their own.
TEST_F(LanBeacon, OpenedListenersAndPublishers)
{
    const int port = sknt_udp_find_free_port(41000 + int(getpid() % 5000), 200);
    ASSERT_GT(port, 0);
    SkntLanBeacon *l1 = nullptr, *l2 = nullptr, *p1 = nullptr, *p2 = nullptr;
    ASSERT_EQ(sknt_lan_beacon_listen_open(&l1, uint16_t(port)), 0);
    ASSERT_EQ(sknt_lan_beacon_listen_open(&l2, uint16_t(port)), 0) << "the port is shared";
    sknt_lan_beacon_close(&l2); // a unicast datagram would go to one of the two
    EXPECT_EQ(l1->publisher, 0u);
    EXPECT_EQ(l1->port, port);
    ASSERT_EQ(sknt_lan_beacon_publish_open(&p1, uint16_t(port)), 0);
    ASSERT_EQ(sknt_lan_beacon_publish_open(&p2, uint16_t(port)), 0) << "publishers bind ephemeral ports";
    EXPECT_EQ(p1->publisher, 1u);
    EXPECT_EQ(sknt_lan_beacon_listen_pump(l1), 0);
    SkntSocket s = sknt_os_socket_create_dgram();
    SkntSockaddrIn to;
    ASSERT_EQ(sknt_os_resolve_sockaddr("127.0.0.1", uint16_t(port), &to), 0);
    const std::string good = announce("lo-room", "192.168.3.3:3000"), bad = announce("x", "8.8.8.8:53");
    ASSERT_EQ(sknt_os_sendto(s, bad.data(), int(bad.size()), &to), int(bad.size()));
    ASSERT_EQ(sknt_os_sendto(s, good.data(), int(good.size()), &to), int(good.size()));
    ASSERT_EQ(sknt_os_poll_recv(l1->socket, 2000), 1);
    int accepted = 0;
    for (int i = 0; i < 100 && accepted == 0; i++) {
        accepted += sknt_lan_beacon_listen_pump(l1);
        sknt_os_poll_recv(l1->socket, 20);
    }
    EXPECT_EQ(accepted, 1);
    char out[64];
    EXPECT_EQ(sknt_lan_beacon_lookup(l1, "lo-room", out, sizeof out), 1);
    EXPECT_STREQ(out, "192.168.3.3:3000");
    EXPECT_EQ(sknt_lan_beacon_lookup(l1, "x", out, sizeof out), 0);
    sknt_os_socket_destroy(&s);
    for (SkntLanBeacon** b : {&l1, &l2, &p1, &p2})
        sknt_lan_beacon_close(b);
    EXPECT_EQ(sknt_lan_beacon_listen_open(nullptr, 0), -1);
}

TEST_F(LanBeacon, PublishersRefuseRoomsTheyCannotAnnounce)
{
    SkntLanBeacon* pub = nullptr;
    ASSERT_EQ(sknt_lan_beacon_publish_open(&pub, 0), 0);
    EXPECT_EQ(pub->port, SKNT_LAN_BEACON_PORT);
    EXPECT_EQ(sknt_lan_beacon_publish_tick(pub), 0) << "nothing set: nothing sent";
    for (const char* endpoint : {"203.0.113.9:7777", "192.168.1.5:0", "", "192.168.1.5"}) {
        SCOPED_TRACE(endpoint);
        ASSERT_EQ(sknt_lan_beacon_publish_set(pub, "room", endpoint, "game"), -1);
        EXPECT_EQ(pub->room.room_id[0], 0) << "the announced room is cleared";
        EXPECT_EQ(sknt_lan_beacon_publish_tick(pub), 0) << "and nothing is sent";
    }
    EXPECT_EQ(sknt_lan_beacon_publish_set(pub, "", "192.168.1.5:7777", "game"), -1);
    EXPECT_EQ(sknt_lan_beacon_publish_set(pub, nullptr, "192.168.1.5:7777", "game"), -1);
    ASSERT_EQ(sknt_lan_beacon_publish_set(pub, "room", "192.168.1.5:7777", nullptr), 0);
    EXPECT_EQ(pub->next_announce_ms, 0u) << "sent at the next tick";
    SkntLanRoom room{};
    std::strcpy(room.room_id, "r");
    std::strcpy(room.endpoint, "8.8.8.8:53");
    EXPECT_EQ(sknt_lan_beacon_publish_set_room(pub, &room), -1);
    EXPECT_EQ(pub->room.endpoint[0], 0);
    // A publisher takes no announcements, and a listener publishes nothing.
    const std::string a = announce("r", "10.0.0.1:1");
    EXPECT_EQ(sknt_lan_beacon_listen_inject(pub, a.data(), a.size()), 0);
    EXPECT_EQ(sknt_lan_beacon_listen_pump(pub), 0);
    EXPECT_EQ(sknt_lan_beacon_publish_set(listener, "r", "10.0.0.1:1", "g"), -1);
    EXPECT_EQ(sknt_lan_beacon_publish_tick(listener), -1);
    EXPECT_EQ(sknt_lan_beacon_publish_tick(nullptr), -1);
    sknt_lan_beacon_close(&pub);
    EXPECT_EQ(pub, nullptr);
    sknt_lan_beacon_close(&pub);
    sknt_lan_beacon_close(nullptr);
}

} // namespace
