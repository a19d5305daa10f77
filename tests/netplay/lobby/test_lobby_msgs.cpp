// The server's messages applied to the client record, read back through the getters: the
// identity and TURN credentials, the room list and players online with their cuts, filters
// and carried round trips, rooms entered, updated, launched and left, seat swaps, chats,
// signals with the peer filter and round-trip reports, and errors.
#include "netplay/lib/sknt_ice.h"
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_conn.h"
#include "tests/netplay/lobby/lobby_room_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Copies the queued outgoing messages in order. The strings are independent of g_lc, so a test can
// go on changing the queue while it reads them.
std::vector<std::string> pending_ops(void)
{
    std::vector<std::string> out;
    for (int i = 0; i < g_lc.pending_count; i++)
        out.emplace_back(g_lc.pending[i]);
    return out;
}



// A room of a guest "me" in seat 1 with host "h" in seat 0 (and a spectator "s" in seat 64).
void guest_room(const char* endpoints = R"("host_endpoint":"203.0.113.5:7777","guest_endpoint":"")")
{
    // The endpoints text consists of raw JSON members without a comma at the end.
    // LaunchAcceptedOrRefused passes its own to enter rooms with empty or different endpoints.
    lobby_msg(std::string(R"({"op":"joined","lobby_id":"L1","host_player_id":"h",)") + endpoints + R"(,"slots":[)" +
        lobby_member("h", 0) + "," + lobby_member("me", 1) + R"(],"spectators":[)" + lobby_member("s", 64) + "]}");
}

// Covers the start of a session: what the welcome queues, which answers count as valid
// credentials, and when they are asked for again.
TEST(LobbyMessages, WelcomeAndTurnCredentials)
{
    LobbyRoomClient c;
    lobby_msg(R"({"op":"welcome","player_id":"p-42"})");
    EXPECT_STREQ(psx_lobby_player_id(), "p-42");
    const std::vector<std::string> ops = pending_ops();
    ASSERT_EQ(ops.size(), 3u);
    // Only the beginning of the hello is compared, because more members follow. The other two
    // messages must match in full.
    EXPECT_EQ(ops[0].rfind(R"({"op":"hello","display_name":"Me","game_name":"G")", 0), 0u);
    EXPECT_EQ(ops[1], R"({"op":"list","game_name":"G","game_version":"1.0"})");
    EXPECT_EQ(ops[2], R"({"op":"get_turn_credentials"})");
    EXPECT_EQ(g_lc.turn.requested, 1);
    // The list requested by the welcome is to be followed by a forced round of pings.
    EXPECT_EQ(g_list_rtt_on_next_list, 1);

    // Credentials count only with "ok" true and a password that is not empty. The first row sends
    // no stun_port and gets 3478. The failing rows come after the valid one and expect empty
    // fields, so a refused answer also wipes what was stored.
    struct Case {
        const char* json;
        int valid;
        const char* user;
        int turn_port, stun_port;
        uint64_t ttl;
    } cases[] = {
        {R"({"op":"turn_credentials","ok":true,"stun_host":"s.example","turn_host":"t.example","username":"u1","password":"pw","turn_port":5349,"ttl_secs":600})",
         1, "u1", 5349, 3478, 600},
        {R"({"op":"turn_credentials","ok":true,"turn_host":"t.example","username":"u1","password":""})", 0, "", 0, 0, 0},
        {R"({"op":"turn_credentials","ok":false,"error":"no_turn","turn_host":"t","username":"u","password":"p"})", 0, "",
         0, 0, 0},
    };
    for (const Case& k : cases) {
        // Set before each answer to show that any of the three, a refusal included, ends the
        // outstanding request. Otherwise no new one could be told from it.
        g_lc.turn.requested = 1;
        lobby_msg(k.json);
        const PsxLobbyTurnCredentials* t = psx_lobby_turn_credentials();
        EXPECT_EQ(t->valid, k.valid) << k.json;
        EXPECT_STREQ(t->user, k.user) << k.json;
        EXPECT_EQ(t->turn_port, k.turn_port) << k.json;
        EXPECT_EQ(t->stun_port, k.stun_port) << k.json;
        EXPECT_EQ(t->lifetime, k.ttl) << k.json;
        EXPECT_EQ(t->requested, 0) << k.json;
    }

    // Renewed with 59 s of the lifetime left, not with 61 s; an expired record reads as none.
    for (int left : {59, 61}) {
        lobby_msg(cases[0].json);
        // The issue time is moved back so that the wanted seconds remain: for 59 it is 541 seconds
        // ago, out of a lifetime of 600.
        g_lc.turn.issued = uint64_t(std::time(nullptr)) - (600 - uint64_t(left));
        g_lc.pending_count = 0;
        // Returns 0 in both cases, because credentials that are still good are a success as well.
        // Only the queue shows whether a request went out.
        EXPECT_EQ(psx_lobby_request_turn_credentials(), 0);
        EXPECT_EQ(g_lc.pending_count, left == 59 ? 1 : 0) << left;
    }
    // At an age of exactly 600 seconds nothing of the lifetime is left, and the getter reports the
    // record as not valid.
    g_lc.turn.issued = uint64_t(std::time(nullptr)) - 600;
    EXPECT_EQ(psx_lobby_turn_credentials()->valid, 0);
    g_lc.tcp_connected = 0;
    // Without a connection the request cannot be queued and fails.
    EXPECT_EQ(psx_lobby_request_turn_credentials(), -1);
}

// The version argument is a whole JSON member with its comma, so an empty string removes the
// member and does not send an empty version. The text in more has to start with a comma for the
// same reason.
std::string room(const std::string& id, const char* game = "G", const char* version = "\"game_version\":\"1.0\",",
                 const std::string& more = "")
{
    return R"({"lobby_id":")" + id + R"(","name":"R )" + id + R"(","game_name":")" + game + "\"," + version +
           R"("player_count":1,"host_endpoint":"192.0.2.1:7777")" + more + "}";
}

// Filters run before the cuts: entries for another game or version take no place in the fixed
// arrays. The later messages replace the list again and again to see which round trips are carried
// over.
TEST(LobbyMessages, RoomListAndPlayersOnline)
{
    LobbyRoomClient c;
    std::string players, rooms;
    // A player without a name and one in another game come first. Both are skipped, so P0 ends up
    // at index 0.
    players += R"({"display_name":"","game_name":"G"},{"display_name":"other","game_name":"H"},)";
    for (int i = 0; i < 65; i++)
        players += std::string(i ? "," : "") + R"({"display_name":"P)" + std::to_string(i) +
                   R"(","game_name":"G","hosting":true,"tag":"0123456789abcdef"})";
    rooms += room("other-game", "H") + "," + room("other-version", "G", "\"game_version\":\"2.0\",") + ",";
    rooms += room("dev", "G", "", R"(,"lan_endpoints":["10.0.0.1:1", "", "10.0.0.2:2",7,"10.0.0.3:3"])") + ",";
    rooms += room("five-lan", "G", "\"game_version\":\"1.0\",",
                  R"(,"lan_endpoints":["10.0.0.1:1","10.0.0.2:2","10.0.0.3:3","10.0.0.4:4","10.0.0.5:5"])");
    // With "dev" and "five-lan", 35 rooms pass the filter for 32 places. Index 0 is "dev", 1 is
    // "five-lan" and 2 is r0, so the last index, 31, holds r29.
    for (int i = 0; i < 33; i++)
        rooms += "," + room("r" + std::to_string(i));
    lobby_msg(R"({"op":"lobby_list","players":[)" + players + R"(],"lobbies":[)" + rooms + "]}");

    ASSERT_EQ(psx_lobby_online_count(), 64);
    PsxLobbyOnlinePlayer p{};
    ASSERT_TRUE(psx_lobby_online_get(0, &p));
    EXPECT_STREQ(p.display_name, "P0");
    EXPECT_EQ(p.hosting, 1);
    // The 16 characters sent are cut to 11.
    EXPECT_STREQ(p.tag, "0123456789a");
    ASSERT_TRUE(psx_lobby_online_get(63, &p));
    EXPECT_STREQ(p.display_name, "P63");

    ASSERT_EQ(psx_lobby_list_count(), 32);
    PsxLobbyListEntry r{};
    ASSERT_TRUE(psx_lobby_list_get(0, &r));
    EXPECT_STREQ(r.lobby_id, "dev");
    // A room that states no version is stored as "dev" and is listed although the local version is
    // 1.0.
    EXPECT_STREQ(r.game_version, "dev");
    // The message gave no max_slots, so this is the default.
    EXPECT_EQ(r.max_slots, 2);
    ASSERT_EQ(r.lan_endpoint_count, 2); // the empty string is skipped, the number ends the list
    EXPECT_STREQ(r.lan_endpoints[1], "10.0.0.2:2");
    ASSERT_TRUE(psx_lobby_list_get(1, &r));
    // Five endpoints were sent; the fifth is dropped.
    EXPECT_EQ(r.lan_endpoint_count, 4);
    ASSERT_TRUE(psx_lobby_list_get(31, &r));
    EXPECT_STREQ(r.lobby_id, "r29");

    // A local version of "dev" filters no room by version.
    psx_lobby_set_game_identity("G", "dev");
    lobby_msg(R"({"op":"lobby_list","lobbies":[)" + room("other-version", "G", "\"game_version\":\"2.0\",") + "]}");
    EXPECT_EQ(psx_lobby_list_count(), 1);
    // Back to 1.0, the version carried by the rooms used from here on.
    psx_lobby_set_game_identity("G", "1.0");

    // Round trips: kept for a room with the same id and endpoints, reset for a changed LAN list,
    // reset for all after an explicit request.
    const std::string a = room("A", "G", "\"game_version\":\"1.0\",", R"(,"lan_endpoints":["10.1.0.1:7777"])");
    lobby_msg(R"({"op":"lobby_list","lobbies":[)" + a + "," + room("B") + "]}");
    // Times are planted by hand, since no round has to run for this check. The next list repeats A
    // unchanged and gives B a LAN endpoint it did not have.
    g_lc.rooms[0].rtt_ms = 33;
    g_lc.rooms[1].rtt_ms = 44;
    lobby_msg(R"({"op":"lobby_list","lobbies":[)" + a + "," +
        room("B", "G", "\"game_version\":\"1.0\",", R"(,"lan_endpoints":["10.1.0.2:7777"])") + "]}");
    EXPECT_EQ(g_lc.rooms[0].rtt_ms, 33);
    EXPECT_EQ(g_lc.rooms[1].rtt_ms, -1);
    // A room without an id never takes a remembered round trip.
    const std::string anon = R"({"name":"anon","game_name":"G","game_version":"1.0","host_endpoint":"192.0.2.9:7777"})";
    lobby_msg(R"({"op":"lobby_list","lobbies":[)" + anon + "]}");
    g_lc.rooms[0].rtt_ms = 55;
    lobby_msg(R"({"op":"lobby_list","lobbies":[)" + anon + "]}");
    EXPECT_EQ(g_lc.rooms[0].rtt_ms, -1);
    lobby_msg(R"({"op":"lobby_list","lobbies":[)" + a + "]}");
    g_list_rtt_on_next_list = 1;
    lobby_msg(R"({"op":"lobby_list","lobbies":[)" + a + "]}");
    EXPECT_EQ(g_lc.rooms[0].rtt_ms, -1);
    EXPECT_EQ(g_list_rtt_on_next_list, 0);

    // Without "lobbies" the list empties, the request is consumed and no round starts.
    lobby_list_rtt_stop();
    // Any round still running was stopped on the line above, so an active one afterwards could
    // only have been started by this message.
    g_list_rtt_on_next_list = 1;
    lobby_msg(R"({"op":"lobby_list","players":[]})");
    EXPECT_EQ(psx_lobby_list_count(), 0);
    EXPECT_EQ(g_list_rtt_on_next_list, 0);
    EXPECT_EQ(g_list_rtt_active, 0);
}

// One client goes through a whole series of rooms. Later steps build on the state left by earlier
// ones, so their order matters.
TEST(LobbyMessages, RoomsEnteredUpdatedAndLeft)
{
    LobbyRoomClient c;
    // "created" without "slots" lists this player as member 0 and arms the advertisement.
    lobby_msg(R"({"op":"created","lobby_id":"L9","host_endpoint":"203.0.113.9:7777"})");
    EXPECT_EQ(psx_lobby_in_lobby(), 1);
    EXPECT_EQ(psx_lobby_is_host(), 1);
    // The message names no host; for a room this client created, the host is the client itself.
    EXPECT_STREQ(psx_lobby_host_player_id(), "me");
    // The pointer is fetched once and used to the end of the test. It refers to the live record,
    // so each later message shows through it.
    const PsxLobbyJoinInfo* j = psx_lobby_join_info();
    EXPECT_EQ(j->valid, 1);
    EXPECT_EQ(j->local_seat, 0);
    EXPECT_EQ(j->player_count, 1);
    EXPECT_EQ(j->session_id, 1u);
    ASSERT_EQ(psx_lobby_member_count(), 1);
    PsxLobbyMember m{};
    ASSERT_TRUE(psx_lobby_member_get(0, &m));
    EXPECT_STREQ(m.player_id, "me");
    EXPECT_STREQ(m.display_name, "Me");
    EXPECT_EQ(g_host_adv_state, 1);

    // "joined" without "local_slot" seats this player in 1; 13 members are cut to 12; offers read.
    std::string slots;
    // Eight players in seats 0 to 7, with this player in seat 3. Only that entry carries the ready
    // flag and the two offers, so reading them from the wrong member would show.
    for (int i = 0; i < 8; i++)
        slots += std::string(i ? "," : "") +
                 lobby_member(i == 3 ? "me" : ("g" + std::to_string(i)).c_str(), i,
                        i == 3 ? R"(,"ready":true,"bios_offer":{"can_openbios":false,"can_scph1001":true,"prefer":"openbios","retail_crc":"37157331"},"memcard_offer":{"has_card":true})"
                               : "");
    std::string specs;
    for (int i = 0; i < 5; i++)
        specs += std::string(i ? "," : "") + lobby_member(("s" + std::to_string(i)).c_str(), 64 + i);
    lobby_msg(R"({"op":"joined","lobby_id":"L1","host_player_id":"g0","max_slots":8,"slots":[)" + slots +
        R"(],"spectators":[)" + specs + "]}");
    EXPECT_EQ(psx_lobby_is_host(), 0);
    EXPECT_EQ(psx_lobby_member_count(), 12);
    // No local_slot was sent, so the seat comes from finding the own id among the slots. The 1
    // named above is used only when there is no such entry, as in the room without "slots" further
    // down.
    EXPECT_EQ(j->local_seat, 3);
    EXPECT_EQ(psx_lobby_local_ready(), 1);
    ASSERT_TRUE(psx_lobby_member_get(3, &m));
    EXPECT_EQ(m.bios_offer_present, 1);
    EXPECT_EQ(m.can_openbios, 0);
    EXPECT_EQ(m.prefer_openbios, 1);
    // The checksum travels as text and is read as hexadecimal.
    EXPECT_EQ(m.retail_crc, 0x37157331u);
    EXPECT_EQ(m.has_card, 1);
    ASSERT_TRUE(psx_lobby_member_get(11, &m));
    // Index 11 is the twelfth member: eight players, then s0 to s3. Spectators follow the players,
    // so the cut removes s4.
    EXPECT_STREQ(m.player_id, "s3");
    EXPECT_EQ(m.spectator, 1);
    EXPECT_EQ(g_host_adv_state, 1); // joining leaves a host's state alone; leaving resets it

    lobby_msg(R"({"op":"joined","lobby_id":"L2","slots":[)" + lobby_member("h", 0) + "," + lobby_member("me", 2) + "]}");
    EXPECT_EQ(j->local_seat, 2);
    lobby_msg(R"({"op":"joined","lobby_id":"L2","host_player_id":"h"})");
    EXPECT_EQ(j->local_seat, 1);

    // lobby_update: the host changes to this player; counts keep their values by default.
    lobby_msg(R"({"op":"lobby_update","host_player_id":"me","all_ready":true,"player_count":2,"slots":[)" + lobby_member("me", 0) +
        "," + lobby_member("h", 1) + "]}");
    EXPECT_EQ(psx_lobby_is_host(), 1);
    EXPECT_EQ(g_lc.all_ready, 1);
    // An update without the member must leave the count from the one before, not set it to a
    // default.
    lobby_msg(R"({"op":"lobby_update"})");
    EXPECT_EQ(j->player_count, 2);

    // Seat swaps.
    lobby_msg(R"({"op":"seat_swap_ask","asker_player_id":"h","asker_name":"Hal","from_slot":1})");
    char name[64];
    // No seat has this number, so the check below proves that the output was written.
    int from = -9;
    EXPECT_EQ(psx_lobby_seat_swap_incoming(name, sizeof name, &from), 1);
    EXPECT_STREQ(name, "Hal");
    EXPECT_EQ(from, 1);
    lobby_msg(R"({"op":"seat_swap_result","accept":true})");
    EXPECT_EQ(psx_lobby_seat_swap_outgoing(), 2);
    lobby_msg(R"({"op":"seat_swap_result"})");
    // The first result, with "accept" true, gave 2. A result without the member counts as a
    // refusal and gives -1.
    EXPECT_EQ(psx_lobby_seat_swap_outgoing(), -1);

    // Three ways out of a room must leave the same state. The room is entered anew for each, and a
    // chat line and a round trip are put in first, so that there is something to clear.
    for (const char* op : {"lobby_closed", "left", "kicked"}) {
        guest_room();
        lobby_msg(R"({"op":"chat","text":"hi","from_player_id":"h"})");
        g_lc.member_rtt_ms[0] = 50;
        lobby_msg(std::string(R"({"op":")") + op + "\"}");
        EXPECT_EQ(psx_lobby_in_lobby(), 0) << op;
        EXPECT_EQ(j->valid, 0) << op;
        EXPECT_STREQ(j->lobby_id, "") << op;
        EXPECT_EQ(psx_lobby_member_count(), 0) << op;
        EXPECT_EQ(psx_lobby_chat_count(), 0) << op;
        EXPECT_EQ(g_lc.member_rtt_ms[0], -1) << op;
        EXPECT_STREQ(psx_lobby_host_player_id(), "") << op;
        // The match settings go back to their defaults, of which the input delay of 6 is checked
        // here.
        EXPECT_EQ(g_lc.caps.input_delay, 6) << op;
        EXPECT_EQ(g_host_adv_state, 0) << op;
    }
}

// An accepted launch sets the pending flag, suspends the waiting-room round trips and opens the
// signal ring. A refused one leaves all three off and stores an error code.
TEST(LobbyMessages, LaunchAcceptedOrRefused)
{
    // The endpoints in room go into the room message and again into the launch. Direct play needs
    // the host's endpoint, and a two-player host also needs the guest's; ice needs neither. A
    // relay endpoint stands in for both when they are empty.
    struct Case {
        const char* name;
        bool host;
        const char* room; // endpoints of the room
        const char* launch;
        const char* error; // "" accepted
        const char* host_endpoint;
    } cases[] = {
        {"ice needs no endpoints", false, R"("host_endpoint":"","guest_endpoint":"")", R"("transport":"ice")", "", ""},
        {"ice_p2p is refused", false, R"("host_endpoint":"203.0.113.5:7777","guest_endpoint":"")",
         R"("transport":"ice_p2p")", "sfu_required", "203.0.113.5:7777"},
        {"a two-player host needs a guest endpoint", true, R"("host_endpoint":"203.0.113.5:7777","guest_endpoint":"")",
         R"("transport":"direct")", "missing_endpoints", "203.0.113.5:7777"},
        {"a two-player host with one", true,
         R"("host_endpoint":"203.0.113.5:7777","guest_endpoint":"198.51.100.2:7778")", R"("transport":"direct")", "",
         "203.0.113.5:7777"},
        {"a guest without a host endpoint", false, R"("host_endpoint":"","guest_endpoint":"")",
         R"("transport":"direct")", "missing_endpoints", ""},
        {"a relay endpoint becomes both", false, R"("host_endpoint":"","guest_endpoint":"")",
         R"("transport":"relay","relay_endpoint":"198.51.100.7:9000")", "", "198.51.100.7:9000"},
        {"the ICE hub without agents", false, R"("host_endpoint":"","guest_endpoint":"")",
         R"("transport":"host","relay_via":"ice")", "ice_not_connected", ""},
    };
    for (const Case& k : cases) {
        LobbyRoomClient c;
        if (k.host) {
            lobby_msg(std::string(R"({"op":"created","lobby_id":"L1",)") + k.room + R"(,"slots":[)" + lobby_member("me", 0) + "," +
                lobby_member("g", 1) + "]}");
            // The update brings the player count to 2, which makes this the two-player host that
            // the missing guest endpoint matters to.
            lobby_msg(std::string(R"({"op":"lobby_update","player_count":2,)") + k.room + R"(,"slots":[)" + lobby_member("me", 0) +
                "," + lobby_member("g", 1) + "]}");
        } else {
            guest_room(k.room);
        }
        // Entering the room has already switched this on. It is cleared so that a 1 afterwards can
        // only come from the launch.
        g_lc.ice_signal_accept = 0;
        lobby_msg(std::string(R"({"op":"launch",)") + k.room + "," + k.launch + "}");
        const PsxLobbyJoinInfo* j = psx_lobby_join_info();
        EXPECT_STREQ(j->last_error, k.error) << k.name;
        EXPECT_EQ(psx_lobby_launch_pending(), k.error[0] ? 0 : 1) << k.name;
        // The getter and the join record must agree on the flag.
        EXPECT_EQ(j->launch_pending, psx_lobby_launch_pending()) << k.name;
        EXPECT_EQ(g_lc.rtt_suspended, k.error[0] ? 0 : 1) << k.name;
        EXPECT_EQ(g_lc.ice_signal_accept, k.error[0] ? 0 : 1) << k.name;
        EXPECT_STREQ(j->host_endpoint, k.host_endpoint) << k.name;
        if (std::strcmp(k.error, "ice_not_connected") == 0) {
            // The hub launch is recognised and marked as such even though it is refused; the
            // marking does not mean that agents were handed over.
            EXPECT_EQ(j->launch_ice_hub, 1);
            EXPECT_STREQ(psx_lobby_ice_launch_error(),
                         "no ICE agents exist (this build cannot run ICE, or the room was not seated)");
        }
        if (std::strstr(k.launch, "relay_endpoint")) {
            // With the relay endpoint on both sides the endpoints are equal, which is what marks a
            // relayed match. The peer is then the relay, and the local port is left to the system.
            EXPECT_STREQ(j->guest_endpoint, k.host_endpoint);
            EXPECT_EQ(g_lc.caps.force_input_relay, 1);
            EXPECT_STREQ(j->peer_address, k.host_endpoint);
            EXPECT_STREQ(j->bind_address, "0.0.0.0:0");
        }
    }
}

// Room chat and server chat are kept in separate rings, each with its own numbering.
TEST(LobbyMessages, ChatRings)
{
    LobbyRoomClient c;
    guest_room();
    for (int i = 1; i <= 65; i++)
        lobby_msg(R"({"op":"chat","text":"line )" + std::to_string(i) + R"(","from_player_id":")" + (i == 2 ? "me" : "h") +
            R"(","mid":"m)" + std::to_string(i) + R"("})");
    lobby_msg(R"({"op":"chat","text":"","from_player_id":"h"})");
    ASSERT_EQ(psx_lobby_chat_count(), 64);
    PsxLobbyChatLine l{};
    ASSERT_TRUE(psx_lobby_chat_get(0, &l));
    EXPECT_STREQ(l.text, "line 2");
    EXPECT_EQ(l.is_self, 1);
    // Sequence numbers belong to the lines and not to their places, so the oldest line kept has
    // number 2 and not 1.
    EXPECT_EQ(l.seq, 2);
    ASSERT_TRUE(psx_lobby_chat_get(63, &l));
    EXPECT_STREQ(l.text, "line 65");
    EXPECT_EQ(l.seq, 65);
    EXPECT_STREQ(l.mid, "m65");
    lobby_msg(R"({"op":"chat","text":"h joined","system":true,"mid":"x","from_account":"acc"})");
    // The ring is full, so the newest line is again at 63. A system line keeps neither message id
    // nor account, even though the server sent both.
    ASSERT_TRUE(psx_lobby_chat_get(63, &l));
    EXPECT_EQ(l.system, 1);
    EXPECT_STREQ(l.mid, "");
    EXPECT_STREQ(l.from_account, "");
    lobby_msg(R"({"op":"server_chat","text":"hello all","from":"Hal","from_player_id":"me"})");
    ASSERT_EQ(psx_lobby_server_chat_count(), 1);
    ASSERT_TRUE(psx_lobby_server_chat_get(0, &l));
    EXPECT_STREQ(l.from, "Hal");
    EXPECT_EQ(l.is_self, 1);
    // Numbering starts at 1 here, although the room chat has already passed 65.
    EXPECT_EQ(l.seq, 1);
}

// Signals take two paths: round-trip reports are stored per seat and may come from any member,
// while the match's own signals go into a ring open to the room's peer alone.
TEST(LobbyMessages, SignalsAndRoundTripReports)
{
    LobbyRoomClient c;
    guest_room();
    // The base turns a spectator's seat into an index after the eight player seats: "s" in seat 65
    // gets 8 + (65 - 64) = 9, the index its report is looked up under.
    g_lc.join.spectator_seat_base = 64;
    lobby_msg(R"({"op":"joined","lobby_id":"L1","host_player_id":"h","slots":[)" + lobby_member("h", 0) + "," + lobby_member("me", 1) +
        "," + lobby_member("g2", 2) + R"(],"spectators":[)" + lobby_member("s", 65) + "]}");
    // Reports keep the largest value per seat; 60,001 and unknown senders are dropped.
    struct Report {
        // The rows build on one another. The 40 and the 60001 must leave the 60 from the first row
        // standing, and the report from "nobody" is checked against the host's 70. Negative and
        // non-numeric texts leave the seat at -1.
        const char* from;
        const char* text;
        int index, want;
    } reports[] = {{"h", "60", 0, 60},    {"h", "40", 0, 60},    {"h", "60001", 0, 60}, {"h", "70", 0, 70},
                   {"s", "25", 9, 25},    {"nobody", "5", 0, 70}, {"g2", "-3", 2, -1},   {"g2", "x", 2, -1}};
    for (const Report& r : reports) {
        lobby_msg(std::string(R"({"op":"signal","type":102,"from_player_id":")") + r.from + R"(","text":")" + r.text + "\"}");
        EXPECT_EQ(g_lc.member_rtt_ms[r.index], r.want) << r.from << " " << r.text;
    }

    // Only the room's peer (the host, for a guest) reaches the ring, and only while accepted.
    auto sig = [](const char* from, int type, const std::string& text) {
        lobby_msg(std::string(R"({"op":"signal","type":)") + std::to_string(type) + R"(,"flag":1,"from_player_id":")" + from +
            R"(","text":")" + text + "\"}");
    };
    g_lc.ice_signal_accept = 0;
    // This comes from the right peer, so the closed ring is the one reason for dropping it.
    sig("h", 2, "off");
    EXPECT_EQ(g_lc.signal_count, 0);
    g_lc.ice_signal_accept = 1;
    // Another player, a spectator, this client itself and an empty sender: none of them is the
    // host.
    for (const char* other : {"g2", "s", "me", ""})
        sig(other, 2, "not the peer");
    // These two types are kept out of the ring even when the peer sends them.
    sig("h", 100, "ignored");
    sig("h", 101, "ignored");
    EXPECT_EQ(g_lc.signal_count, 0);
    for (int i = 0; i < 33; i++)
        sig("h", 3, "c" + std::to_string(i));
    EXPECT_EQ(g_lc.signal_count, 32);
    int type = 0, flag = 0;
    // Room for seven characters and the terminator, which is enough for the short texts queued
    // here.
    char text[8];
    ASSERT_EQ(psx_lobby_poll_signal(&type, &flag, text, sizeof text), 1);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(flag, 1);
    EXPECT_STREQ(text, "c1"); // the 33rd pushed out the first
    psx_lobby_clear_signals();
    // Polling an empty ring returns 0 and must manage without output pointers.
    EXPECT_EQ(psx_lobby_poll_signal(nullptr, nullptr, nullptr, 0), 0);
    // A long text is cut to 2,047 characters.
    sig("h", 4, std::string(3000, 'z'));
    // The ring was cleared before, so the entry at its head is the long text just sent.
    EXPECT_EQ(std::strlen(g_lc.signals[g_lc.signal_head].text), 2047u);

    // For a host of a two-player room the peer is the guest; a spectator never is.
    lobby_msg(R"({"op":"lobby_update","host_player_id":"me","slots":[)" + lobby_member("me", 0) + R"(],"spectators":[)" +
        lobby_member("s", 64) + "," + lobby_member("g", 65) + "]}");
    EXPECT_STREQ(lobby_room_peer_id(), "");
    lobby_msg(R"({"op":"lobby_update","host_player_id":"me","slots":[)" + lobby_member("me", 0) + "," + lobby_member("g", 1) +
        R"(],"spectators":[)" + lobby_member("s", 64) + "]}");
    EXPECT_STREQ(lobby_room_peer_id(), "g");

    // Entering a room takes the peer's signals at once: a host's first ones can arrive in the
    // same read as the room message, before any pump step.
    for (const char* op : {"joined", "created"}) {
        // Closed and emptied first, so that the signal can be stored only if the room message
        // itself opens the ring.
        g_lc.ice_signal_accept = 0;
        psx_lobby_clear_signals();
        const bool host = std::strcmp(op, "created") == 0;
        lobby_msg(std::string(R"({"op":")") + op + R"(","lobby_id":"L2","host_player_id":")" + (host ? "me" : "h") +
            R"(","slots":[)" + lobby_member(host ? "me" : "h", 0) + "," + lobby_member(host ? "g" : "me", 1) + "]}");
        sig(host ? "g" : "h", 1, "offer");
        EXPECT_EQ(g_lc.signal_count, 1) << op;
    }
}

// Checks which errors end the join and which leave it standing, and when a list of missing
// packages is taken over.
TEST(LobbyMessages, Errors)
{
    // Of the codes tried, rate_limited alone leaves the join valid. The last row's package has a
    // number for an id; the strict array reader refuses it, so the count stays 0 although the code
    // is need_mods.
    struct Case {
        bool in_room;
        const char* json;
        int join_ok;
        int need_mods;
    } cases[] = {
        {false, R"({"op":"error","code":"whatever"})", 0, 0},
        {true, R"({"op":"error","code":"full"})", 0, 0},
        {true, R"({"op":"error","code":"rate_limited"})", 1, 0},
        {true,
         R"({"op":"error","code":"need_mods","can_transfer":true,"need_mods":[{"id":"m.one","ver":"1","name":"One","feats":"","builtin":false,"size":10}]})",
         0, 1},
        {true, R"({"op":"error","code":"need_mods","can_transfer":true,"need_mods":[{"id":7}]})", 0, 0},
    };
    for (const Case& k : cases) {
        LobbyRoomClient c;
        // Outside a room the valid flag is set by hand, since without it the row could not show
        // that the error clears it.
        if (k.in_room)
            guest_room();
        else
            g_lc.join.valid = 1;
        lobby_msg(k.json);
        const PsxLobbyJoinInfo* j = psx_lobby_join_info();
        EXPECT_EQ(j->valid, k.join_ok) << k.json;
        EXPECT_EQ(psx_lobby_need_mods_count(), k.need_mods) << k.json;
        // The stored error must be a part of the message, as the code sent by the server is. An
        // empty text is found in any string, which is why the next line rules it out.
        EXPECT_NE(std::strstr(k.json, j->last_error), nullptr) << k.json;
        EXPECT_NE(j->last_error[0], 0) << k.json;
    }
}

// A record replays the room message and the launch that another process received, together with
// the player id to act as. Both messages go through the same checks as when they arrive from the
// server.
TEST(LobbyMessages, HandOffReplay)
{
    LobbyRoomClient c;
    char err[128];
    // The complete "joined" message is nested as an object, with this player in seat 1.
    const std::string seat = R"("handoff_seat":{"op":"joined","lobby_id":"L1","host_player_id":"h","slots":[)" +
                             lobby_member("h", 0) + "," + lobby_member("me", 1) + "]}";
    EXPECT_EQ(psx_lobby_ingest_record(("{\"handoff_player_id\":\"me\"," + seat + "}").c_str(), err, sizeof err), -1);
    EXPECT_STREQ(err, "the launch record has no launch");
    EXPECT_EQ(psx_lobby_ingest_record(("{\"handoff_player_id\":\"me\"," + seat +
                                       R"(,"handoff_launch":{"op":"launch","transport":"ice_p2p"}})")
                                          .c_str(),
                                      err, sizeof err),
              -1);
    // The error text ends with the code of the refused launch, so the caller learns why the replay
    // failed.
    EXPECT_STREQ(err, "the match could not be joined: sfu_required");
    // A refused replay must not leave the client in hand-off mode.
    EXPECT_EQ(psx_lobby_handoff_active(), 0);
    EXPECT_EQ(psx_lobby_ingest_record(("{\"handoff_player_id\":\"me\"," + seat +
                                       R"(,"handoff_launch":{"op":"launch","transport":"ice"}})")
                                          .c_str(),
                                      err, sizeof err),
              0);
    EXPECT_EQ(psx_lobby_handoff_active(), 1);
    EXPECT_EQ(psx_lobby_launch_pending(), 1);
    // Taking note of the launch ends the pending flag alone. Signals stay open until the waiting
    // room is resumed, which also lifts the suspension.
    psx_lobby_clear_launch_pending();
    EXPECT_EQ(psx_lobby_launch_pending(), 0);
    EXPECT_EQ(g_lc.ice_signal_accept, 1); // still suspended: the match reads the signals
    psx_lobby_resume_waiting_room_rtt();
    EXPECT_EQ(g_lc.rtt_suspended, 0);
    EXPECT_EQ(g_lc.ice_signal_accept, 0);
}

TEST(LobbyMessages, UnknownAndMalformedMessagesChangeNothing)
{
    LobbyRoomClient c;
    guest_room();
    // Copies the whole record, so that the byte comparison below notices a change in any field,
    // including ones added later.
    const PsxLobbyClient before = g_lc;
    // The nested "left" must not be taken for the message's own op, and "welcomeX" must not match
    // "welcome" by its beginning. The host_endpoint_ok message is a plain acknowledgement with
    // nothing to store.
    for (const char* json : {"", "{", "[]", R"({"op":7})", R"({"op":"nope"})", R"({"op":"host_endpoint_ok"})",
                             R"({"x":{"op":"left"}})", R"({"op":"welcomeX"})"})
        lobby_msg(json);
    EXPECT_EQ(std::memcmp(&before, &g_lc, sizeof g_lc), 0);
    // A null message just has to return. It comes after the comparison and is not covered by it.
    handle_server_json(nullptr);
}

} // namespace
