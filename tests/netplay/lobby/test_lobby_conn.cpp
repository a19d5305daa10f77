// A room's connectivity in one process: the endpoint tests, the relay endpoint rewrite and the
// bind and peer derivation as tables, the ICE capture and its hand-over with real agents, the
// stash's expiry, refused host-ICE senders, the host's advertisement and LAN beacon, and a
// room-list round measured against round-trip responders on loopback.
#include "netplay/lib/sknt_host_ice.h"
#include "netplay/lib/sknt_ice.h"
#include "netplay/lib/sknt_lan_beacon.h"
#include "netplay/lib/sknt_local_addr.h"
#include "netplay/lib/sknt_rtt_probe.h"
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_conn.h"
#include "tests/netplay/lobby/lobby_room_fixture.h"
#include "platform/plat_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {



// Three endpoint helpers are run here on text alone, with no socket opened. Rows carry their
// expected result, and the text streamed after an expectation names the endpoint, so a failing row
// can be found from the log.
TEST(LobbyEndpoints, PublicPortAndRewrite)
{
    struct Public {
        const char* endpoint;
        int is_public;
    } pub[] = {{"100.64.1.2:7777", 1}, {"203.0.113.5:1", 1},  {"172.31.0.1:7777", 0}, {"169.254.3.3:7777", 0},
               {"8.8.8.8:0", 0},       {"127.0.0.1:7777", 0}, {"10.1.1.1:7777", 0},   {"192.168.0.1:7777", 0},
               {"224.0.0.1:7777", 0},  {":7777", 0},          {"1.2.3:7777", 0},      {"1.2.3.4x:7777", 0},
               {"1.2.3.256:7777", 0},  {"", 0},               {"1.2.3.4:65536", 0},   {"172.15.0.1:9", 1}};
    for (const Public& p : pub)
        EXPECT_EQ(endpoint_is_public_ipv4(p.endpoint), p.is_public) << p.endpoint;
    // A missing port, an empty one, a literal 0 and one that is not a number are treated alike, so
    // a caller needs one test for "no usable port". The null pointer below falls into the same
    // group.
    for (const char* zero : {"", "host", "host:", "host:0", "host:abc"})
        EXPECT_EQ(endpoint_port_is_zero(zero), 1) << zero;
    EXPECT_EQ(endpoint_port_is_zero(nullptr), 1);
    EXPECT_EQ(endpoint_port_is_zero("h:1"), 0);

    // The relay text is rewritten in place and its port is kept. A public relay takes the server's
    // IP when that is private or loopback; a loopback relay behind a public server takes the URL's
    // host name, unless that name is localhost itself. An rc of 1 means rewritten, 0 left as it
    // was, -1 that the result did not fit.
    struct Rewrite {
        const char* server_ip;
        const char* url_host;
        const char* relay;
        int rc;
        const char* after;
    } rw[] = {
        {"192.168.1.10", "lobby.example", "203.0.113.7:9000", 1, "192.168.1.10:9000"},
        {"127.0.0.1", "lobby.example", "203.0.113.7:9000", 1, "127.0.0.1:9000"},
        {"198.51.100.1", "lobby.example", "203.0.113.7:9000", 0, "203.0.113.7:9000"},
        {"198.51.100.1", "lobby.example", "127.0.0.1:9000", 1, "lobby.example:9000"},
        {"198.51.100.1", "localhost", "127.0.0.1:9000", 0, "127.0.0.1:9000"},
        {"192.168.1.10", "lobby.example", "10.0.0.7:9000", 0, "10.0.0.7:9000"},
        {"192.168.1.10", "x", "203.0.113.7:0", 0, "203.0.113.7:0"},
        {"192.168.1.10", "x", ":9000", 0, ":9000"},
        {"", "", "127.0.0.1:9000", 0, "127.0.0.1:9000"},
        {"", "", "127.0.0.1:9000", -1, ""}, // a URL host of 59 characters, below: 64 do not fit
    };
    static const std::string long_host(59, 'u');
    // Index 9 is the last of the ten rows, the one with rc -1. A row added before it shifts the
    // index, and this line and the one setting its expected text must follow.
    rw[9].url_host = long_host.c_str();
    const std::string cut = long_host + ":900";
    // After a failed rewrite the buffer holds the cut text: 59 characters and ":900" make 63, and
    // the terminator fills the 64th byte. The port then reads 900 instead of 9000, so only the
    // return value tells that the text is unusable.
    rw[9].after = cut.c_str();
    for (const Rewrite& r : rw) {
        // Constructed first in the loop body, so that the fixture's own setup runs before the
        // row's values go into g_lc.
        LobbyRoomClient c;
        std::strcpy(g_lc.server_ip, r.server_ip);
        std::snprintf(g_lc.url_host, sizeof g_lc.url_host, "%s", r.url_host);
        char ep[64];
        std::snprintf(ep, sizeof ep, "%s", r.relay);
        EXPECT_EQ(rewrite_relay_endpoint_to_lobby_host(ep), r.rc) << r.relay << " via " << r.server_ip;
        EXPECT_STREQ(ep, r.after) << r.relay << " via " << r.server_ip;
    }
}

// Two decisions are checked on one join record: whether the server relays the input, and which
// local address and peer follow from that, from the role and from the room's size.
TEST(LobbyEndpoints, BindAndPeer)
{
    struct Case {
        const char* name;
        bool host;
        int players, slots;
        const char* host_ep;
        const char* guest_ep;
        const char* bind; // host_bind
        int relayed;
        const char* local_bind;
        const char* peer;
    } cases[] = {
        {"guest of three", false, 3, 3, "203.0.113.5:7777", "", "0.0.0.0:7778", 0, "0.0.0.0:0", "203.0.113.5:7777"},
        {"guest of two", false, 2, 2, "203.0.113.5:7777", "", "0.0.0.0:7778", 0, "0.0.0.0:7778", "203.0.113.5:7777"},
        {"guest of one seated, two seats", false, 1, 2, "203.0.113.5:7777", "", "0.0.0.0:7778", 0, "0.0.0.0:7778",
         "203.0.113.5:7777"},
        {"host of two", true, 2, 2, "203.0.113.5:7777", "198.51.100.2:7778", "0.0.0.0:7777", 0, "0.0.0.0:7777",
         "198.51.100.2:7778"},
        {"host of three", true, 3, 3, "203.0.113.5:7777", "198.51.100.2:7778", "0.0.0.0:7777", 0, "0.0.0.0:7777", ""},
        {"equal endpoints: relayed", false, 2, 2, "198.51.100.9:9000", "198.51.100.9:9000", "0.0.0.0:7778", 1,
         "0.0.0.0:0", "198.51.100.9:9000"},
        {"equal to the own bind: not relayed", true, 2, 2, "10.0.0.2:7777", "10.0.0.2:7777", "10.0.0.2:7777", 0,
         "10.0.0.2:7777", "10.0.0.2:7777"},
        {"equal without ports: not relayed", false, 2, 2, "h", "h", "", 0, "", "h"},
    };
    for (const Case& k : cases) {
        LobbyRoomClient c;
        g_lc.is_host = k.host;
        g_lc.in_lobby = 1;
        std::strcpy(g_lc.host_bind, k.bind);
        // A reference into g_lc, not a copy: fill_peer_bind_from_join takes its input from this
        // record and leaves bind_address and peer_address in it, where the expectations below read
        // them.
        PsxLobbyJoinInfo& j = g_lc.join;
        j.player_count = k.players;
        j.max_slots = k.slots;
        std::strcpy(j.host_endpoint, k.host_ep);
        std::strcpy(j.guest_endpoint, k.guest_ep);
        // Asked before the fill, while the record holds just what the row put there.
        EXPECT_EQ(using_server_input_relay(), k.relayed) << k.name;
        fill_peer_bind_from_join();
        EXPECT_STREQ(j.bind_address, k.local_bind) << k.name;
        EXPECT_STREQ(j.peer_address, k.peer) << k.name;
    }
}

// Creates a real agent on loopback with no callbacks. The caller owns it and either places it in
// the stash or ends it with psx_lobby_ice_destroy_agent. EXPECT is used because a fatal ASSERT
// cannot stand in a function that returns a value, so a failed creation is reported and null is
// still returned.
SkntIceAgent* agent(void)
{
    SkntIceConfig c{};
    c.bind_address = "127.0.0.1";
    SkntIceAgent* a = sknt_ice_agent_create(&c, nullptr, nullptr);
    EXPECT_NE(a, nullptr);
    return a;
}

// Works on the global stash g_il directly, without a launch: agents are placed in it by hand, then
// taken by the hub call, taken by the guest call, or left to expire in the pump.
TEST(LobbyIceStash, HandOverDiscardAndExpiry)
{
    LobbyRoomClient c;
    // Three seats: an array of 2 refuses and keeps them, one of 8 takes them all.
    g_il = PsxLobbyIceStash{};
    // is_host decides which take call is served. With it set, the hub call hands out the seats and
    // the guest call returns null.
    g_il.captured = g_il.is_host = 1;
    g_il.seat_count = 3;
    for (int i = 0; i < 3; i++)
        g_il.seats[i] = PsxLobbyIceHubSeat{i + 1, "g", agent()};
    g_il.captured_at_ms = lobby_now_ms();
    PsxLobbyIceHubSeat out[8];
    EXPECT_EQ(psx_lobby_ice_take_hub(out, 0), -1);
    // A refusal for lack of space must leave the stash as it was, which the seat count below
    // confirms. The caller can then come back with a larger array and loses no agent.
    EXPECT_EQ(psx_lobby_ice_take_hub(out, 2), -1);
    EXPECT_STREQ(psx_lobby_ice_launch_error(), "output array too small for 3 seats");
    EXPECT_EQ(g_il.seat_count, 3);
    EXPECT_EQ(psx_lobby_ice_take_guest_agent(), nullptr);
    EXPECT_STREQ(psx_lobby_ice_launch_error(), "output array too small for 3 seats"); // an earlier text is kept
    // The capacity passed is 3 although the array has 8 entries, so an exact fit is accepted. This
    // take also clears captured, and a second one finds nothing.
    ASSERT_EQ(psx_lobby_ice_take_hub(out, 3), 3);
    EXPECT_EQ(out[2].lobby_seat, 3);
    EXPECT_EQ(g_il.captured, 0);
    // Once taken, the agents belong to the caller, and the stash no longer destroys them on
    // expiry. Null is accepted by the destroy call as well.
    for (int i = 0; i < 3; i++)
        psx_lobby_ice_destroy_agent(out[i].agent);
    psx_lobby_ice_destroy_agent(nullptr);
    // Because an earlier text is kept, the error has to be emptied by hand; otherwise the next
    // refusal would still read as the array size message.
    g_il.error[0] = 0;
    EXPECT_EQ(psx_lobby_ice_take_hub(out, 8), -1);
    EXPECT_STREQ(psx_lobby_ice_launch_error(), "no ICE hub handover is pending");

    // A guest's agent; the host side has none to give.
    g_il = PsxLobbyIceStash{};
    // is_host stays 0 from the fresh stash, which makes this a guest's capture. The reset emptied
    // the error as well, so the second take below can store its own text.
    g_il.captured = 1;
    g_il.guest_agent = agent();
    SkntIceAgent* a = psx_lobby_ice_take_guest_agent();
    ASSERT_NE(a, nullptr);
    psx_lobby_ice_destroy_agent(a);
    EXPECT_EQ(psx_lobby_ice_take_guest_agent(), nullptr);
    EXPECT_STREQ(psx_lobby_ice_launch_error(), "no ICE guest handover is pending");

    // A stash not taken is destroyed by the pump after 60 s, not before.
    for (uint64_t age : {59000ull, 60001ull}) {
        g_il = PsxLobbyIceStash{};
        g_il.captured = 1;
        g_il.guest_agent = agent();
        // The capture time is moved back instead of waiting a minute. 59000 leaves a second for
        // the pump to run before the limit of 60000; 60001 is already past it, however quickly the
        // pump follows.
        g_il.captured_at_ms = lobby_now_ms() - age;
        lobby_pump_before_reads();
        EXPECT_EQ(g_il.captured, age < 60000 ? 1 : 0) << age;
    }
    // The pump has cleared the capture by now, so this discard runs with none pending.
    ice_launch_discard();
    EXPECT_EQ(g_il.guest_agent, nullptr);

    // The host relay preference starts on (the caps tests switch the other); any non-zero value is 1.
    EXPECT_EQ(psx_lobby_relay_host_pref(), 1);
    EXPECT_EQ(psx_lobby_set_relay_host_pref(5), 1);
    // The setter returns the value now in force. The preference goes back to 1 on the next line,
    // so the 0 does not outlast this check.
    EXPECT_EQ(psx_lobby_set_relay_via_ice_pref(0), 0);
    psx_lobby_set_relay_via_ice_pref(1);
    // No room has been entered and the output pointer is null: both status calls must cope with
    // that and return 0.
    EXPECT_EQ(psx_lobby_host_relay_status(nullptr), 0);
    EXPECT_EQ(psx_lobby_host_ice_status(nullptr), 0);
}

// A launch over the ICE host relay has to capture connected agents. The rows give one reason each
// why it cannot, and after a refusal nothing may be left half captured.
TEST(LobbyIceStash, CaptureRefusals)
{
    LobbyRoomClient c;
    // With no hub at all the launch would be refused for having no ICE agents, which is a
    // different text from those in the table. An existing hub is reused.
    g_host_ice = g_host_ice ? g_host_ice : sknt_host_ice_create();
    ASSERT_NE(g_host_ice, nullptr);
    // The members text is placed inside the "slots" brackets. The spectator row closes that array
    // itself and opens "spectators", so the final bracket added in the loop closes the second
    // array instead. The names in the errors are display names: lobby_member puts an N before the
    // id.
    struct Case {
        bool host;
        std::string members;
        const char* error;
    } cases[] = {
        {true, lobby_member("me", 0) + "," + lobby_member("g", 1), "\"Ng\" (seat 1) is not connected over ICE"},
        {true, lobby_member("me", 0) + R"(],"spectators":[)" + lobby_member("s", 64), "\"Ns\" is a spectator; spectators are not on the ICE host-relay path"},
        {true, lobby_member("me", 0), "no guest is seated"},
        {false, lobby_member("h", 0) + "," + lobby_member("me", 1), "this client is not connected to the host over ICE"},
    };
    for (const Case& k : cases) {
        // One text serves the room message and the launch, so both describe the same members.
        const std::string room = std::string(R"("lobby_id":"L1","host_player_id":")") + (k.host ? "me" : "h") +
                                 R"(","slots":[)" + k.members + "]";
        lobby_msg(std::string(R"({"op":")") + (k.host ? "created" : "joined") + "\"," + room + "}");
        lobby_msg(R"({"op":"launch","transport":"host","relay_via":"ice",)" + room + "}");
        // A refusal is reported twice: a sentence for the user with the name and seat, and the
        // fixed code in last_error. The rows share one client and still expect their own
        // sentences, so a launch must replace the text of the one before.
        EXPECT_STREQ(psx_lobby_ice_launch_error(), k.error);
        EXPECT_STREQ(psx_lobby_join_info()->last_error, "ice_not_connected");
        EXPECT_EQ(psx_lobby_launch_pending(), 0);
        EXPECT_EQ(g_il.captured, 0);
        EXPECT_EQ(g_il.seat_count, 0);
    }
    // A hub signal from a seated player reaches the hub; one from a spectator or a stranger is
    // refused and its sender named.
    const std::string room = R"("lobby_id":"L1","host_player_id":"me","slots":[)" + lobby_member("me", 0) + "," +
                             lobby_member("g", 1) + R"(],"spectators":[)" + lobby_member("s", 64) + "]";
    lobby_msg(R"({"op":"created",)" + room + "}");
    // A signal that gets to the hub is either held for its sender or counted as rejected there.
    // The sum therefore rises on arrival whatever the hub makes of the text, and stays put when
    // the lobby code refuses the sender first.
    auto reached = [](const char* who) {
        SkntHostIceStatus st{};
        sknt_host_ice_status(g_host_ice, &st);
        return sknt_host_ice_held_count(g_host_ice, who) + int(st.rejected_signals);
    };
    testing::internal::CaptureStderr();
    for (const char* who : {"g", "s", "nobody"}) {
        const int before = reached(who);
        lobby_msg(std::string(R"({"op":"signal","type":131,"flag":1,"text":"desc","from_player_id":")") + who + "\"}");
        // Of the three senders only "g" has a seat, so only its signal may raise the sum.
        EXPECT_EQ(reached(who) > before, std::strcmp(who, "g") == 0) << who;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("host-ice signal from \"g\""), std::string::npos) << log;
    EXPECT_NE(log.find("host-ice signal from \"s\" refused (not a seated player)"), std::string::npos) << log;
    EXPECT_NE(log.find("host-ice signal from \"nobody\" refused (not a seated player)"), std::string::npos) << log;
    // The hub is a global and would otherwise outlive this test.
    sknt_host_ice_destroy(&g_host_ice);
}

TEST(LobbyIceStash, HubSignalsReadWithTheRoomMessageReachTheHub)
{
    // A peer that entered first has its signals relayed right behind this client's room
    // message, in the same read: the hub must already be in the room's role for them, and
    // gathering done, which carries no text, is one of its records too.
    for (bool host : {true, false}) {
        LobbyRoomClient c;
        lobby_pump_before_reads(); // the pump that read the room message began outside the room
        const char* peer = host ? "g" : "h";
        // The match caps choose the host relay over ICE already in the room message, so the hub
        // can get its role before a launch.
        const std::string room = std::string(R"("lobby_id":"L1","host_player_id":")") + (host ? "me" : "h") +
                                 R"(","match_caps":{"v":1,"relay":"host","relay_via":"ice"},"slots":[)" +
                                 (host ? lobby_member("me", 0) + "," + lobby_member("g", 1)
                                       : lobby_member("h", 0) + "," + lobby_member("me", 1)) +
                                 "]";
        testing::internal::CaptureStderr();
        lobby_msg(std::string(R"({"op":")") + (host ? "created" : "joined") + "\"," + room + "}");
        // No pump runs between the room message and these two signals, as when all three come out
        // of one read. Code that set the role in the next pump step would fail here.
        for (const char* sig : {R"("type":131,"flag":1,"text":"desc")", R"("type":135,"flag":1,"text":"")"})
            lobby_msg(std::string(R"({"op":"signal",)") + sig + R"(,"from_player_id":")" + peer + "\"}");
        const std::string log = testing::internal::GetCapturedStderr();
        // Nothing in this test creates the hub itself; handling the messages has to. The ASSERT
        // keeps the status call below from running without one.
        ASSERT_NE(g_host_ice, nullptr);
        SkntHostIceStatus st{};
        sknt_host_ice_status(g_host_ice, &st);
        EXPECT_EQ(st.role, host ? 1 : 2) << host;
        EXPECT_EQ(st.rejected_signals, 0u) << host;
        EXPECT_EQ(log.find("refused"), std::string::npos) << log;
        sknt_host_ice_destroy(&g_host_ice);
    }
}

// Follows the advertisement from state 1 after "created" to state 2 after its deadline, with the
// LAN beacon beside it. The two are independent: the relay row sends no endpoint but still has a
// beacon.
TEST(LobbyAdvertise, LoopbackRelayAndBeacon)
{
    struct Case {
        const char* name;
        const char* host_endpoint;
        const char* guest_endpoint;
        const char* bind;
        const char* op; // null: none sent
        bool beacon;
    } cases[] = {
        {"loopback without STUN", "127.0.0.1:7777", "", "192.168.77.5:7777",
         R"({"op":"set_host_endpoint","host_endpoint":"127.0.0.1:7777"})", true},
        {"server relay: nothing", "198.51.100.9:9000", "198.51.100.9:9000", "192.168.77.5:7777", nullptr, true},
        {"wildcard bind: no beacon", "localhost:7777", "", "0.0.0.0:7777",
         R"({"op":"set_host_endpoint","host_endpoint":"localhost:7777"})", false},
    };
    for (const Case& k : cases) {
        LobbyRoomClient c;
        std::strcpy(g_lc.host_bind, k.bind);
        lobby_msg(std::string(R"({"op":"created","lobby_id":"L1","host_endpoint":")") + k.host_endpoint +
            R"(","guest_endpoint":")" + k.guest_endpoint + "\"}");
        EXPECT_EQ(g_host_adv_state, 1) << k.name;
        EXPECT_EQ(g_lan_beacon_pub != nullptr, k.beacon) << k.name;
        // The deadline is put into the past rather than waited for, and the queue is emptied, so
        // that what it holds afterwards was queued by this pump.
        g_host_adv_deadline_ms = lobby_now_ms() - 1;
        g_lc.pending_count = 0;
        lobby_pump_after_reads();
        EXPECT_EQ(g_host_adv_state, 2) << k.name;
        bool sent = false;
        // The test of k.op comes first because strcmp must not get its null. For the row with a
        // null op, a single message naming set_host_endpoint is enough to fail.
        for (int i = 0; i < g_lc.pending_count; i++)
            sent = sent || (k.op && std::strcmp(g_lc.pending[i], k.op) == 0) ||
                   std::strstr(g_lc.pending[i], "set_host_endpoint");
        EXPECT_EQ(sent, k.op != nullptr) << k.name;
        // The launch withdraws the beacon.
        lobby_msg(std::string(R"({"op":"launch","transport":"ice","host_endpoint":")") + k.host_endpoint + "\"}");
        EXPECT_EQ(psx_lobby_launch_pending(), 1) << k.name;
        EXPECT_EQ(g_lan_beacon_pub, nullptr) << k.name;
    }
}

// Waiting for a UDP round-trip responder on loopback: its probe answers pings.
struct Responder {
    SkntRttProbe* probe = nullptr;
    std::string endpoint;
    Responder()
    {
        // The search starts between 41000 and 42999, picked by the clock's microseconds, so runs
        // close together seldom compete for one port. Each responder opens its port in its
        // constructor, before the next one searches.
        const int port = sknt_udp_find_free_port(41000 + int(plat_mono_ns() / 1000 % 2000), 200);
        endpoint = "127.0.0.1:" + std::to_string(port);
        EXPECT_EQ(sknt_rtt_probe_open(&probe, endpoint.c_str()), 0);
    }
    ~Responder() { sknt_rtt_probe_close(&probe); }
    // Handles waiting datagrams until the probe reports no more; answering pings happens inside
    // that call. The time it gives out is of no use on this side. No thread does this, so a test
    // must call it while a round is running.
    void pump()
    {
        int ms;
        while (sknt_rtt_probe_pump(probe, &ms) == 1) {
        }
    }
};

// One entry of a lobby list, with the id "r" plus the number. The lan text goes in verbatim and
// must already hold quoted, comma-separated strings; when it is empty the member is left out
// altogether.
std::string room(int i, const std::string& host_endpoint, const std::string& lan = "")
{
    return R"({"lobby_id":"r)" + std::to_string(i) + R"(","game_name":"G","game_version":"1.0","host_endpoint":")" +
           host_endpoint + "\"" + (lan.empty() ? "" : R"(,"lan_endpoints":[)" + lan + "]") + "}";
}

TEST(LobbyListRtt, RoundsMeasureAnsweringRoomsAndEndAtTheDeadline)
{
    LobbyRoomClient c;
    Responder a, b;
    // A port found free and left unopened: pings sent there get no answer.
    const std::string dead = "127.0.0.1:" + std::to_string(sknt_udp_find_free_port(43000, 200));
    g_list_rtt_on_next_list = 1;
    lobby_msg(R"({"op":"lobby_list","lobbies":[)" + room(0, a.endpoint) + "," + room(1, dead) + "," + room(2, b.endpoint) +
        "]}");
    ASSERT_EQ(g_list_rtt_active, 1);
    EXPECT_EQ(g_list_rtt_pend_count, 3);
    const uint64_t start = lobby_now_ms();
    // The 3000 ms limit only stops a round that never ends, so that the test fails instead of
    // hanging. Both responders are pumped in the same loop as the client because all of them share
    // this thread.
    while (g_list_rtt_active && lobby_now_ms() - start < 3000) {
        a.pump();
        b.pump();
        lobby_pump_after_reads();
        plat_sleep_ns(2'000'000);
    }
    const uint64_t took = lobby_now_ms() - start;
    EXPECT_EQ(g_list_rtt_active, 0);
    EXPECT_GE(took, 1400u); // the dead room held the round open until its deadline
    EXPECT_LT(took, 2500u);
    EXPECT_GE(g_lc.rooms[0].rtt_ms, 0);
    // -1 stands for unknown: the room was pinged, but nothing came back before the deadline.
    EXPECT_EQ(g_lc.rooms[1].rtt_ms, -1);
    EXPECT_GE(g_lc.rooms[2].rtt_ms, 0);

    // An unforced round pings only the unknown room; a forced one pings every room again.
    lobby_list_rtt_start(0);
    // Rooms 0 and 2 keep the times just measured and need no new ping, which leaves one slot. The
    // index array maps a slot back to its room, here slot 0 to room 1.
    EXPECT_EQ(g_list_rtt_pend_count, 1);
    EXPECT_EQ(g_list_rtt_lobby_idx[0], 1);
    lobby_list_rtt_start(1);
    // A forced start replaces the round begun just above, and sets the known times back to -1
    // before any answer can arrive.
    EXPECT_EQ(g_list_rtt_pend_count, 3);
    EXPECT_EQ(g_lc.rooms[0].rtt_ms, -1);
}

std::string slot_endpoint(int i)
{
    char host[32];
    const uint32_t a = __builtin_bswap32(g_list_rtt_addr_be[i]);
    std::snprintf(host, sizeof host, "%u.%u.%u.%u:%u", a >> 24, a >> 16 & 255, a >> 8 & 255, a & 255,
                  unsigned(__builtin_bswap16(g_list_rtt_port_be[i])));
    return host;
}

// Room 0 is offered six candidates for five places, and room 1 a list with unusable entries. The
// slots that were filled are then compared with the expected order.
TEST(LobbyListRtt, CandidatesBeaconFirstSameSubnetNextHostLastAtMostFive)
{
    LobbyRoomClient c;
    // This machine's first private address, if any, gives the same-subnet endpoints.
    SkntIpv4Address mine[16];
    const int n = sknt_ipv4_enumerate(mine, 16);
    std::string subnet;
    for (int i = 0; i < n && subnet.empty(); i++) {
        unsigned a, b, d, e;
        if (std::sscanf(mine[i].address, "%u.%u.%u.%u", &a, &b, &d, &e) == 4 &&
            (a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168)))
            subnet = std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(d) + ".";
    }
    const std::string same = subnet.empty() ? "" : subnet + "250:7001";
    // Closes a listener that may be open already before the test opens its own on a port it chose.
    sknt_lan_beacon_close(&g_lan_beacon_listen);
    ASSERT_EQ(sknt_lan_beacon_listen_open(&g_lan_beacon_listen, uint16_t(sknt_udp_find_free_port(45000, 200))), 0);
    SkntLanRoom announced{};
    // The announced id must equal the lobby id that room(0, ...) writes, because this is what ties
    // the beacon's endpoint to that room.
    std::strcpy(announced.room_id, "r0");
    std::strcpy(announced.endpoint, "10.9.9.9:7000");
    char datagram[512];
    const int len = sknt_lan_beacon_format_announce(&announced, datagram, sizeof datagram);
    ASSERT_GT(len, 0);
    // The datagram is handed to the listener directly, so the result does not depend on broadcasts
    // passing through this machine's network.
    ASSERT_EQ(sknt_lan_beacon_listen_inject(g_lan_beacon_listen, datagram, size_t(len)), 1);

    std::string lan = "\"172.20.1.1:7002\",\"172.20.1.2:7003\",\"192.168.201.1:7004\"";
    // The same-subnet endpoint is put last in the list, so it can only come second by being moved
    // up. Without a private address an ordinary endpoint takes its place, which keeps the count at
    // six: one beacon, four LAN endpoints and the host's.
    lan += same.empty() ? ",\"192.168.201.2:7008\"" : ",\"" + same + "\"";
    g_list_rtt_on_next_list = 1;
    // Of room 1's four LAN entries one survives: the second repeats the first, the third is public
    // and the fourth has port 0. Its host endpoint follows as the last candidate.
    lobby_msg(R"({"op":"lobby_list","lobbies":[)" + room(0, "127.0.0.1:7005", lan) + "," +
        room(1, "127.0.0.1:7006",
             "\"192.168.202.1:7007\",\"192.168.202.1:7007\",\"8.8.8.8:7003\",\"192.168.202.1:0\"") +
        "]}");
    std::vector<std::string> want = {"10.9.9.9:7000"};
    if (!same.empty())
        want.push_back(same);
    for (const char* e : {"172.20.1.1:7002", "172.20.1.2:7003", "192.168.201.1:7004"})
        want.push_back(e);
    if (same.empty())
        want.push_back("192.168.201.2:7008");
    want.push_back("192.168.202.1:7007");
    want.push_back("127.0.0.1:7006");
    std::vector<std::string> got;
    for (int i = 0; i < g_list_rtt_pend_count; i++)
        got.push_back(slot_endpoint(i));
    // Sends to an unrouted network may fail and take no slot; every slot keeps the order.
    std::vector<std::string> order;
    // Walks the expected list and picks what was really sent. The result equals got only if got
    // has no unexpected entry, no repeat and the right order, while a missing entry is tolerated.
    for (const std::string& w : want)
        for (const std::string& g : got)
            if (g == w)
                order.push_back(w);
    EXPECT_EQ(order, got);
    EXPECT_EQ(got.front(), "10.9.9.9:7000");
    EXPECT_EQ(got.back(), "127.0.0.1:7006");
    // Counts room 0's slots. The limit of five applies per room, so room 1's candidates are not
    // part of it.
    int first_room = 0;
    for (int i = 0; i < g_list_rtt_pend_count; i++)
        first_room += g_list_rtt_lobby_idx[i] == 0;
    EXPECT_LE(first_room, 5);
    EXPECT_EQ(std::count(got.begin(), got.end(), "127.0.0.1:7005"), 0); // the sixth candidate
    EXPECT_EQ(std::count(got.begin(), got.end(), "192.168.202.1:7007"), 1);
    sknt_lan_beacon_close(&g_lan_beacon_listen);
}

} // namespace
