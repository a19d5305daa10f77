// The LAN room as the launcher drives it through the back end's table, on loopback: a hosted
// room with guests as raw sockets (127.0.0.1, and 127.0.0.2 as another machine), its members,
// moves, kicks, start, launch record, rematch and leave; a guest joining a scripted host over
// the network and a room of this machine through its file; the list rows; the room file
// removed when a hosting process exits.
#include "host/host_settings.h"
#include "host/startup/startup_bios.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan.h"
#include "netplay/lobby/np_lan_browse.h"
#include "netplay/lobby/np_lan_host.h"
#include "netplay/lobby/np_lan_mods.h"
#include "netplay/lobby/np_lan_seats.h"
#include "netplay/lobby/np_lan_state.h"
#include "netplay/lobby/np_local_addr.h"
#include "netplay/lobby/np_match.h"
#include "platform/plat_udp.h"
#include "tests/netplay/lobby/lan/lan_launcher_fixture.h"
#include "tests/support/private_network.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

TEST_F(LanHost, CreatesTheRoomFileAndSeatsGuestsThroughThePump)
{
    EXPECT_EQ(bind, "127.0.0.1:" + std::to_string(port));
    struct stat st{};
    ASSERT_EQ(stat(g_lnch_lan_file_path.c_str(), &st), 0);
    // st_mode also carries the file type, so the mask keeps the permission bits alone; a bit for
    // group or others fails the check.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the room file holds the password";
    AeLanLobbyState r = file_room();
    EXPECT_EQ(r.room_name, "Den");
    EXPECT_EQ(r.password, "pw");
    EXPECT_EQ(r.seat_ids[0], ae_np_lan_local_player_id());
    EXPECT_EQ(np.in_lobby(np.user), 1);
    EXPECT_EQ(np.is_host(np.user), 1);
    EXPECT_EQ(np.lobby_max_slots(np.user), 2);
    // A row reads seat:name, with host and self marked after it, and a free seat gives no row.
    // Tests that empty a seat rely on that.
    EXPECT_EQ(members(), (Rows{"0:Host:host:self"}));
    Sock bob(0x7F000001u, 0);
    Sock ann(0x7F000001u, 0);
    EXPECT_TRUE(any_starts(join(ann, "id-ann", "Ann"), "VRAX3 UPDATE\n"));
    EXPECT_EQ(members(), (Rows{"0:Host:host:self", "1:Ann"}));
    EXPECT_EQ(np.member_count(np.user), 2);
    // Host and Ann already fill both seats, so Bob is refused although his socket was opened
    // first: the order of the joins counts.
    EXPECT_TRUE(any_starts(join(bob, "id-bob", "Bob"), "VRAX1 ERR\nfull\n"));
    // A ping is answered, as a joiner's reachability check needs.
    bob.send(host(), "VRAX1 PING\n");
    // The host runs in this test's own thread, so frames have to pass between the ping and the
    // read, or there is no answer to receive yet.
    frames(2);
    EXPECT_EQ(bob.recv(), "VRAX1 PONG\n");
}

TEST_F(LanHost, MovesAndKicksOnlyWhatItMay)
{
    Sock ann(0x7F000001u, 0);
    join(ann, "id-ann", "Ann");
    // The whole file is kept so that the refusals below can be compared byte for byte, which also
    // catches a change in a field no other check reads.
    const std::string before = read_file(g_lnch_lan_file_path);
    // Seat 0 is the host's own, 2 and 5 lie past a room of two, and -1 lies below the range. That
    // leaves seat 1 as the one seat that could be kicked here.
    for (int seat : {0, 2, 5, -1})
        EXPECT_EQ(np.kick_member(np.user, seat), -1) << seat;
    EXPECT_EQ(np.move_member(np.user, 0, 2), -1) << "seat 2 lies outside a room of two";
    // A move from a seat to itself is refused even though Ann sits there.
    EXPECT_EQ(np.move_member(np.user, 1, 1), -1);
    EXPECT_EQ(read_file(g_lnch_lan_file_path), before) << "refusals leave the room as it was";
    // The host moves itself to seat 1: the host seat and Ann's address follow.
    EXPECT_EQ(np.move_member(np.user, 0, 1), 0);
    // Seat 1 was taken, so the move exchanges the two players instead of being refused: Ann lands
    // in seat 0.
    EXPECT_EQ(members(), (Rows{"0:Ann", "1:Host:host:self"}));
    EXPECT_EQ(file_room().host_seat, 1);
    EXPECT_TRUE(any_starts(ann.drain(), "VRAX3 UPDATE\n")) << "the move reaches Ann at her new seat";
    // The same seat number was refused above. The protection follows the host's seat, now 1, and
    // is not tied to the number 0.
    EXPECT_EQ(np.kick_member(np.user, 0), 0);
    const std::vector<std::string> got = ann.drain();
    EXPECT_TRUE(any_starts(got, "VRAX1 KICK\n"));
    EXPECT_EQ(members(), (Rows{"1:Host:host:self"}));
    // The chat is a ring of 64 lines, and the newest stands at head + count - 1, wrapped. With
    // head 63 and count 2 that is 64 % 64, index 0.
    EXPECT_STREQ(g_lnch_lan_chat[(g_lnch_lan_chat_head + g_lnch_lan_chat_count - 1) % 64].text, "Ann was kicked.");
    // The flag is kept per seat, so it has to be cleared with the kick, or the next player in seat
    // 0 would inherit Ann's.
    EXPECT_EQ(g_lnch_lan_peer_ok[0], 0);
    // A join Ann sent before the kick reached her gets the kick again, not a seat.
    EXPECT_EQ(join(ann, "id-ann", "Ann"), (Rows{"VRAX1 KICK\n"}));
    EXPECT_EQ(members(), (Rows{"1:Host:host:self"}));
}

TEST_F(LanHost, StartsWithTwoPlayersAndGivesTheLaunchRecord)
{
    SkiffLauncherCSettings settings{};
    EXPECT_EQ(np.request_start(np.user, &settings), -1) << "the host alone cannot start";
    EXPECT_FALSE(file_room().started);
    EXPECT_EQ(np.launch_pending(np.user), 0) << "nothing to launch in a room not started";
    Sock ann(0x7F000002u, 0);
    join(ann, "id-ann", "Ann");
    // The session number after 0xFFFFFFFF is 1, never 0.
    AeLanLobbyState r = file_room();
    r.session = 0xFFFFFFFFu;
    // The host takes the room's state from the file, so writing it back is enough to set the
    // number the start counts on from. In 32 bits 0xFFFFFFFF + 1 wraps to 0, and the 1 expected
    // below shows that 0 is skipped.
    ASSERT_TRUE(ae_np_write_lan_state(r));
    // The settled BIOS and memory-card choice are printed during the start, so the capture has to
    // open before the call and be read straight after it.
    testing::internal::CaptureStdout();
    EXPECT_EQ(np.request_start(np.user, &settings), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("corvane: LAN settled session BIOS = openbios\n"), std::string::npos) << out;
    EXPECT_NE(out.find("corvane: LAN guest memcard (P2 card as slot 2) = off\n"), std::string::npos) << out;
    r = file_room();
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.session, 1u);
    const std::vector<std::string> got = ann.drain();
    // The first three numbers return in the launch record below as session_id 1, input_delay 6 and
    // input_prediction 10; the BIOS token matches the one printed.
    ASSERT_TRUE(any_starts(got, "VRAX1 START\n1\n6\n10\n1\nopenbios\n0\n\n")) << (got.empty() ? "" : got.back());
    ASSERT_EQ(np.launch_pending(np.user), 1);
    SkiffLauncherCNetplayLaunch l{};
    // The record is read while the launch is still pending; clear_launch_pending comes only after
    // the checks.
    ASSERT_EQ(np.fill_launch(np.user, &l), 1);
    EXPECT_EQ(l.active, 1);
    EXPECT_EQ(l.local_slot, 0);
    EXPECT_EQ(l.local_port, -1);
    // The host listens on all interfaces at the room's own port and has no peer address, since the
    // guests come to it. A guest's record is the other way round: port 0 and the host's address as
    // peer.
    EXPECT_STREQ(l.bind_address, ("0.0.0.0:" + std::to_string(port)).c_str());
    EXPECT_STREQ(l.peer_address, "");
    EXPECT_EQ(l.session_id, 1u);
    EXPECT_EQ(l.input_delay, 6);
    EXPECT_EQ(l.input_prediction, 10);
    EXPECT_EQ(l.player_count, 2);
    // wire_seat is indexed by match slot and holds the room seat, with -1 for a slot nobody plays.
    // Here both orders agree; they differ once the host sits in another seat than 0.
    EXPECT_EQ(l.wire_seat[0], 0);
    EXPECT_EQ(l.wire_seat[1], 1);
    EXPECT_EQ(l.wire_seat[2], -1);
    EXPECT_EQ(l.plan_valid, 1);
    EXPECT_EQ(l.rollback, 1);
    EXPECT_EQ(g_lnch_lan_udp, -1) << "the match takes over: the room's socket is closed";
    np.clear_launch_pending(np.user);
    // Rematch: the room is open again and answers on its port.
    ae_np_prepare_lobby_rematch();
    EXPECT_FALSE(file_room().started);
    // -1 marks a closed socket. The rematch has to open a new one on the same port, because Ann
    // still sends to the address she knew before the match.
    ASSERT_NE(g_lnch_lan_udp, -1);
    ann.send(host(), "VRAX1 PING\n");
    frames(2);
    EXPECT_EQ(ann.recv(), "VRAX1 PONG\n");
}

TEST_F(LanHost, NegotiatingHostPublishesCapsAndStartsWithThem)
{
    g_netplay_content_negotiation = 1;
    SkiffLauncherCSettings settings{};
    Sock ann(0x7F000001u, 0);
    join(ann, "id-ann", "Ann");
    // The caps are pushed before the start, so this step alone must put them into the room file
    // and out to the guests.
    EXPECT_EQ(ae_np_push_match_caps(&settings), 0);
    EXPECT_EQ(file_room().match_caps.rfind("{\"v\":1,\"match_caps\":{", 0), 0u) << file_room().match_caps;
    EXPECT_TRUE(any_starts(ann.drain(), "VRAX6 MODS\n1\n{"));
    testing::internal::CaptureStdout();
    ASSERT_EQ(np.request_start(np.user, &settings), 0);
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> got = ann.drain();
    // Other datagrams may arrive beside the start, so the loop picks it out by its head; if none
    // came, the string stays empty and the next assertion stops the test.
    std::string start;
    for (const std::string& g : got)
        if (g.rfind("VRAX6 START\n", 0) == 0)
            start = g;
    // The lines follow the order of the plain VRAX1 START, but a JSON object stands where that one
    // ends in an empty line.
    ASSERT_EQ(start.rfind("VRAX6 START\n2\n6\n10\n1\nopenbios\n0\n{", 0), 0u) << start;
    PsxLobbyMatchCaps caps{};
    // The decoder wants the JSON alone, so the text is passed from its first brace. The assertion
    // above guarantees that there is one; without it, find could return npos and the pointer would
    // be wild.
    ASSERT_EQ(psx_lobby_decode_match_caps(start.c_str() + start.find('{'), &caps), 1);
    EXPECT_STREQ(caps.session_bios, "openbios");
    EXPECT_EQ(np.launch_pending(np.user), 1);
}

TEST_F(LanHost, LeavingKicksTheGuestsAndRemovesTheFile)
{
    Sock ann(0x7F000001u, 0);
    join(ann, "id-ann", "Ann");
    // The host's memory-card offer goes into its own seat's row and out to the guests.
    ae_np_memcard_offer_set(nullptr, 1, 0);
    // The offer's arguments 1 and 0 come back as has_card and share, stored under seat 0 because
    // the host sits there.
    EXPECT_EQ(g_lnch_lan_slot_memcard[0].valid, 1);
    EXPECT_EQ(g_lnch_lan_slot_memcard[0].has_card, 1);
    EXPECT_EQ(g_lnch_lan_slot_memcard[0].share, 0);
    // Draining here also empties Ann's queue, so the kick looked for next can only come from the
    // host's leaving.
    EXPECT_TRUE(any_starts(ann.drain(), "VRAX5 UPDATE\n"));
    np.leave(np.user);
    EXPECT_TRUE(any_starts(ann.drain(), "VRAX1 KICK\n"));
    EXPECT_FALSE(std::filesystem::exists(g_lnch_lan_file_path));
    EXPECT_EQ(np.in_lobby(np.user), 0);
    EXPECT_EQ(np.is_host(np.user), 0);
    EXPECT_EQ(g_lnch_lan_udp, -1);
}

TEST_F(LanHost, ListsItsOwnRoomWithLatencyZero)
{
    np.request_list(np.user);
    // Other rooms on the network may be listed too, so the count is only a lower bound and the
    // loop finds this room by its id, "lan:" plus the bind address.
    ASSERT_GE(np.list_count(np.user), 1);
    SkiffLauncherCNetplayLobby row{};
    bool found = false;
    for (int i = 0; i < np.list_count(np.user); i++)
        if (np.list_get(np.user, i, &row) && std::string(row.lobby_id) == "lan:" + bind) {
            found = true;
            EXPECT_STREQ(row.name, "LAN - Den");
            EXPECT_EQ(row.player_count, 1);
            EXPECT_EQ(row.max_slots, 2);
            EXPECT_EQ(row.has_password, 1);
            // A hosted room reports 0 for itself, whereas a room listed from another host's file
            // reports -1.
            EXPECT_EQ(row.rtt_ms, 0);
        }
    EXPECT_TRUE(found);
}

TEST_F(LanFolder, HostingProcessRemovesItsRoomFileAtExit)
{
    // The process id picks a starting number from 45700 to 45899, so test processes running side
    // by side tend to start apart: process 12345 gives 12345 % 200 = 145, so 45845.
    const uint16_t port = free_port(uint16_t(45700 + getpid() % 200));
    const std::string path = g_lnch_lan_file_path;
    // The block runs in a child process, so its room and its exit leave this one alone. _Exit(3)
    // skips the exit handlers and tells a failed setup from a good run; std::exit(0) runs them,
    // which is what the removal depends on.
    EXPECT_EXIT(
        {
            char bind[96];
            std::snprintf(bind, sizeof bind, "127.0.0.1:%u", port);
            if (np.create(np.user, "Den", bind, "", nullptr, 1, 0) != 0 || !std::filesystem::exists(path))
                std::_Exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(path));
}


TEST_F(LanFolder, NetworkJoinTakesTheHostsAnswerOnly)
{
    const std::string me = ae_np_lan_local_player_id();
    {
        ScriptedHost h([](const std::string&) { return std::string("VRAX1 ERR\nbad_password\n"); });
        // Each failed join has its own result: -2 for a wrong password, -1 for an answer that does
        // not seat this player, -3 when nobody answers.
        EXPECT_EQ(np.join(np.user, h.id().c_str(), "nope", nullptr), -2);
        EXPECT_EQ(np.in_lobby(np.user), 0);
    }
    {
        // The first number is the seat count, read back below as 3. After the four numbers come an
        // id and a name for each seat in order, so this player's id in second place makes its seat
        // 1.
        ScriptedHost h([&](const std::string&) {
            return "VRAX3 UPDATE\n3\n0\n0\n7\nid-host\nHost\n" + me + "\nPlayer\n\n";
        });
        ASSERT_EQ(np.join(np.user, h.id().c_str(), "pw", nullptr), 0);
        EXPECT_EQ(h.last().rfind("VRAX3 JOIN\n" + me + "\nPlayer\npw\n", 0), 0u) << h.last();
        EXPECT_EQ(np.in_lobby(np.user), 1);
        EXPECT_EQ(np.is_host(np.user), 0);
        EXPECT_EQ(g_lnch_lan_my_slot, 1);
        EXPECT_EQ(np.lobby_max_slots(np.user), 3);
        EXPECT_EQ(np.member_count(np.user), 2);
        // substr(4) cuts the "lan:" off the room id, leaving the plain address and port.
        EXPECT_EQ(g_lnch_lan_endpoint, h.id().substr(4));
        np.leave(np.user);
        // The scripted host receives in its own time, so the leave message is waited for, up to 25
        // times 20 ms, instead of being expected at once.
        for (int i = 0; i < 25 && h.last().rfind("VRAX3 LEAVE\n", 0) != 0; i++)
            usleep(20000);
        EXPECT_EQ(h.last(), "VRAX3 LEAVE\n" + me + "\n");
        EXPECT_EQ(np.in_lobby(np.user), 0);
        EXPECT_EQ(g_lnch_lan_udp, -1);
    }
    {
        // Seat 1 is filled, but by id-x. The guest looks for its own id in the update, so a
        // well-formed answer is not enough to count as joined.
        ScriptedHost h([&](const std::string&) { return std::string("VRAX3 UPDATE\n2\n0\n0\n7\nid-host\nHost\nid-x\nX\n"); });
        EXPECT_EQ(np.join(np.user, h.id().c_str(), "pw", nullptr), -1) << "an update without this player";
        EXPECT_EQ(g_lnch_joined_lan, 0);
    }
    // Nobody on the port: not reachable.
    EXPECT_EQ(np.join(np.user, "lan:127.0.0.1:9", "pw", nullptr), -3);
}

TEST_F(LanFolder, SameMachineGuestJoinsThroughTheFile)
{
    // On a network of its own: on a shared machine another room would answer the list's
    // broadcast.
    PrivateNetwork net;
    // Where the system does not allow a private network the test is skipped, not failed.
    if (!net.ok())
        GTEST_SKIP() << net.why();
    Ponger ponger;
    Sock& pong = ponger.sock;
    AeLanLobbyState room;
    room.room_name = "Den";
    room.host_endpoint = "127.0.0.1:9";
    room.password = "pw";
    room.started = true;
    room.seat_names[0] = "Host";
    room.seat_ids[0] = "id-host";
    // A room file its host left behind (nobody answers on its port) is not joined.
    ASSERT_TRUE(ae_np_write_lan_state(room));
    const std::string stale = read_file(g_lnch_lan_file_path);
    EXPECT_EQ(np.join(np.user, "lan:127.0.0.1:9", "pw", nullptr), -3);
    EXPECT_EQ(read_file(g_lnch_lan_file_path), stale);
    // From here the room's port answers pings, so a join gets past the reachability check and the
    // password decides.
    room.host_endpoint = "127.0.0.1:" + std::to_string(pong.port);
    ASSERT_TRUE(ae_np_write_lan_state(room));
    const std::string id = "lan:" + room.host_endpoint;
    EXPECT_EQ(np.join(np.user, id.c_str(), "wrong", nullptr), -2);
    // The refused join must not have written a guest into the free seat.
    EXPECT_EQ(file_room().seat_names[1], "");
    // The room listed from the file before joining (a started room is not).
    room.started = false;
    ASSERT_TRUE(ae_np_write_lan_state(room));
    np.request_list(np.user);
    // The browse socket returns to -1 when the search ends. The loop waits for that at most 30
    // times 20 ms, and the comma makes the sleep and the pump both part of its body.
    for (int i = 0; i < 30 && g_lan_browse_sock != -1; i++)
        usleep(20000), np.pump(np.user);
    ASSERT_EQ(np.list_count(np.user), 1);
    SkiffLauncherCNetplayLobby row{};
    ASSERT_EQ(np.list_get(np.user, 0, &row), 1);
    EXPECT_EQ(std::string(row.lobby_id), id);
    EXPECT_EQ(row.rtt_ms, -1);
    ASSERT_EQ(np.join(np.user, id.c_str(), "pw", nullptr), 0);
    EXPECT_EQ(file_room().seat_names[1], "Player");
    EXPECT_EQ(file_room().seat_ids[1], ae_np_lan_local_player_id());
    // 0 means the guest joined through the file, with no connection to a host over the network.
    EXPECT_EQ(g_lnch_remote_lan, 0);
    EXPECT_EQ(np.in_lobby(np.user), 1);
    EXPECT_EQ(np.member_count(np.user), 2);
    // The host moves the guest to seat 0 in the file: the guest's seat follows by id.
    room = file_room();
    // Names and ids have to be swapped together, and host_seat with them, or the file would
    // describe a different room.
    std::swap(room.seat_names[0], room.seat_names[1]);
    std::swap(room.seat_ids[0], room.seat_ids[1]);
    room.host_seat = 1;
    ASSERT_TRUE(ae_np_write_lan_state(room));
    // This call does the work as well as the check: nothing else runs between the write and the
    // next line, so it is what rereads the file and finds the guest's new seat.
    EXPECT_EQ(np.in_lobby(np.user), 1);
    EXPECT_EQ(g_lnch_lan_my_slot, 0);
    // The host's start marks the file started: this guest launches only once the start's
    // session BIOS is known.
    room.started = true;
    room.session = 5;
    ASSERT_TRUE(ae_np_write_lan_state(room));
    EXPECT_EQ(np.launch_pending(np.user), 0);
    ae_np_set_session_bios_token("openbios", 0);
    // The token was the only thing missing: the file is unchanged since the call that gave 0.
    ASSERT_EQ(np.launch_pending(np.user), 1);
    SkiffLauncherCNetplayLaunch l{};
    ASSERT_EQ(np.fill_launch(np.user, &l), 1);
    np.clear_launch_pending(np.user);
    EXPECT_STREQ(l.bind_address, "0.0.0.0:0");
    EXPECT_STREQ(l.peer_address, room.host_endpoint.c_str());
    EXPECT_EQ(l.session_id, 5u);
    EXPECT_EQ(l.local_slot, 1) << "seat 0 is the guest's, the host's seat 1 is match slot 0";
    // Match slot 0 is the host in room seat 1, and slot 1 is the guest in room seat 0, so the
    // table crosses over.
    EXPECT_EQ(l.wire_seat[0], 1);
    EXPECT_EQ(l.wire_seat[1], 0);
    np.leave(np.user);
    EXPECT_EQ(file_room().seat_names[0], "") << "leaving frees the seat in the file";
    EXPECT_EQ(file_room().seat_names[1], "Host");
    // A host that removed its room: the guest notices it has left.
    room = file_room();
    room.started = true;
    ASSERT_TRUE(ae_np_write_lan_state(room));
    // A started room is left out of the list, but it can still be joined by its id.
    ASSERT_EQ(np.join(np.user, id.c_str(), "pw", nullptr), 0);
    EXPECT_FALSE(file_room().started) << "a join opens a started room again";
    std::filesystem::remove(g_lnch_lan_file_path);
    // With the file gone there are no seats to count, so the guest is told 1 member and 2 slots,
    // not zeros.
    EXPECT_EQ(np.member_count(np.user), 1);
    EXPECT_EQ(np.lobby_max_slots(np.user), 2);
    EXPECT_EQ(np.in_lobby(np.user), 0);
    EXPECT_EQ(g_lnch_joined_lan, 0);
}

namespace {

// The seat records of the last "VRAX5 MODROOM" among the datagrams (false: none).
bool last_mod_room(const std::vector<std::string>& got, PsxLobbyModStatus (&seats)[8])
{
    bool found = false;
    // The parser stands left of the || so that it runs on every datagram; with found first, the
    // search would stop filling seats after the first match. A datagram that does not parse leaves
    // the earlier records as they were.
    for (const std::string& g : got)
        found = ae_np_lan_parse_mod_room(g.data(), g.size(), seats) || found;
    return found;
}

SkiffLauncherCNetplayMember member_at(int32_t seat)
{
    // member_get counts through the members, not the seats, so the seat has to be matched through
    // m.slot. If no member has it, the test is marked failed and goes on with a zeroed record.
    for (int i = 0; i < 8; i++) {
        SkiffLauncherCNetplayMember m{};
        if (np.member_get(np.user, i, &m) && m.slot == seat)
            return m;
    }
    ADD_FAILURE() << "no member in seat " << seat;
    return SkiffLauncherCNetplayMember{};
}

} // namespace

TEST(LanModStanding, DatagramsReadBackAndRefuseWhatIsMissing)
{
    PsxLobbyModStatus seats[8]{};
    // The fields are valid, missing mods, missing files and the keys of those files. Seats 0 and 3
    // are set and the others left at zero, so the round trip covers unknown seats as well.
    seats[0] = PsxLobbyModStatus{1, 0, 0, {}};
    seats[3] = PsxLobbyModStatus{1, 2, 1, "pk/hd;"};
    const std::string room = ae_np_lan_format_mod_room(7, seats);
    PsxLobbyModStatus back[8];
    // The target starts as garbage, so the byte comparison passes only if the parser writes every
    // part of all eight records, including unused seats and the rest of each key buffer.
    std::memset(back, 0x5a, sizeof back);
    ASSERT_TRUE(ae_np_lan_parse_mod_room(room.data(), room.size(), back));
    EXPECT_EQ(std::memcmp(back, seats, sizeof seats), 0);
    // A datagram cut short changes nothing.
    PsxLobbyModStatus kept[8]{};
    EXPECT_FALSE(ae_np_lan_parse_mod_room(room.data(), room.size() - 4, kept));
    EXPECT_EQ(kept[3].valid, 0);
    // The second case shows the clamping: -4 becomes 0, 100000 becomes 99, and the space, quote,
    // angle bracket and control byte drop out of the keys, leaving "pk/ab;". The keys line may be
    // absent, as in the third case, but a missing count, an empty id or another message's head is
    // refused.
    struct Case {
        const char* text;
        bool ok;
        int mods, files;
        const char* keys;
    } cases[] = {
        {"VRAX5 MODNEED\nid-a\n1\n2\npk/hd;pk/mu;\n", true, 1, 2, "pk/hd;pk/mu;"},
        {"VRAX5 MODNEED\nid-a\n-4\n100000\npk/a b\"<\x01;\n", true, 0, 99, "pk/ab;"},
        {"VRAX5 MODNEED\nid-a\n0\n0\n", true, 0, 0, ""},
        {"VRAX5 MODNEED\nid-a\n0\n", false, 0, 0, ""},
        {"VRAX5 MODNEED\n\n0\n0\n\n", false, 0, 0, ""},
        {"VRAX5 MODROOM\nid-a\n0\n0\n\n", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string id;
        PsxLobbyModStatus st{};
        ASSERT_EQ(ae_np_lan_parse_mod_need(c.text, std::strlen(c.text), &id, &st), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(id, "id-a");
        EXPECT_EQ(st.valid, 1);
        EXPECT_EQ(st.missing_mods, c.mods);
        EXPECT_EQ(st.missing_files, c.files);
        EXPECT_STREQ(st.file_keys, c.keys);
    }
    // The length is given because a plain C string would end at the NUL: 14 bytes of head, 5 of id
    // and 4 of counts make 23.
    const std::string nul_id("VRAX5 MODNEED\nid\0a\n0\n0\n", 23);
    std::string nul_read;
    PsxLobbyModStatus nul_st{};
    EXPECT_FALSE(ae_np_lan_parse_mod_need(nul_id.data(), nul_id.size(), &nul_read, &nul_st)) << "an id with a NUL byte";
    const PsxLobbyModStatus st{1, 3, 4, "a/b;c/d;"};
    const std::string need = ae_np_lan_format_mod_need("id-z", st);
    std::string id;
    PsxLobbyModStatus got{};
    ASSERT_TRUE(ae_np_lan_parse_mod_need(need.data(), need.size(), &id, &got));
    EXPECT_EQ(id, "id-z");
    EXPECT_EQ(std::memcmp(&got, &st, sizeof st), 0);
}

TEST_F(LanHost, GuestsModStandingReachesEveryMemberRecord)
{
    Sock ann(0x7F000001u, 0);
    PsxLobbyModStatus seats[8];
    // The room's standing follows every update: the host's own (no room mods: nothing missing),
    // Ann's not yet known.
    ASSERT_TRUE(last_mod_room(join(ann, "id-ann", "Ann"), seats));
    EXPECT_EQ(seats[0].valid, 1);
    EXPECT_EQ(seats[0].missing_files, 0);
    EXPECT_EQ(seats[1].valid, 0);
    EXPECT_EQ(member_at(0).mods_known, 1);
    EXPECT_EQ(member_at(1).mods_known, 0);

    ann.send(host(), "VRAX5 MODNEED\nid-ann\n0\n2\npk/hd;pk/mu;\n");
    frames();
    SkiffLauncherCNetplayMember a = member_at(1);
    EXPECT_EQ(a.mods_known, 1);
    EXPECT_EQ(a.missing_mods, 0);
    EXPECT_EQ(a.missing_files, 2);
    EXPECT_STREQ(a.missing_file_keys, "pk/hd;pk/mu;");
    ASSERT_TRUE(last_mod_room(ann.drain(), seats)) << "a changed standing goes to the room at once";
    EXPECT_EQ(seats[1].missing_files, 2);
    EXPECT_STREQ(seats[1].file_keys, "pk/hd;pk/mu;");

    // Another machine speaking in Ann's name changes nothing, nor does a claim on the host's seat.
    Sock other(0x7F000002u, 0);
    other.send(host(), "VRAX5 MODNEED\nid-ann\n5\n0\n\n");
    ann.send(host(), std::string("VRAX5 MODNEED\n") + ae_np_lan_local_player_id() + "\n5\n0\n\n");
    frames();
    // Both datagrams claimed 5 missing mods, so a 0 in each record shows that neither was taken.
    EXPECT_EQ(member_at(1).missing_mods, 0);
    EXPECT_EQ(member_at(0).missing_mods, 0);

    // A move takes the standing along; a kick forgets it.
    ASSERT_EQ(np.move_member(np.user, 1, 0), 0);
    EXPECT_EQ(member_at(0).missing_files, 2);
    EXPECT_EQ(member_at(1).mods_known, 1) << "the host's own, now in seat 1";
    EXPECT_EQ(member_at(1).missing_files, 0);
    ASSERT_EQ(np.kick_member(np.user, 0), 0);
    // The seat is empty after the kick and has no member record, so member_at would fail here; the
    // stored standing is read directly.
    EXPECT_EQ(g_lnch_lan_slot_mods[0].valid, 0);
}

TEST_F(LanFolder, NetworkGuestTellsItsStandingAndTakesTheRooms)
{
    const std::string me = ae_np_lan_local_player_id();
    ScriptedHost h([&](const std::string&) { return "VRAX3 UPDATE\n2\n0\n0\n7\nid-host\nHost\n" + me + "\nPlayer\n"; });
    ASSERT_EQ(np.join(np.user, h.id().c_str(), "pw", nullptr), 0);
    // Counts exact copies of this player's report of nothing missing. The host's list is shared
    // with the thread that fills it, hence the lock, which must not already be held by the caller.
    auto told = [&] {
        std::lock_guard<std::mutex> lock(h.m);
        int n = 0;
        for (const std::string& s : h.seen)
            n += s == "VRAX5 MODNEED\n" + me + "\n0\n0\n\n";
        return n;
    };
    // The loop runs for its full 200 ms instead of stopping at the first report, so that a
    // repeated one would have time to arrive and be counted.
    for (int i = 0; i < 10; i++) {
        np.pump(np.user);
        usleep(20000);
    }
    EXPECT_EQ(told(), 1) << "told once, not every frame";
    // The host's view: its own seat needs files; it has this player's seat wrong, so this player
    // tells it again.
    PsxLobbyModStatus seats[8]{};
    seats[0] = PsxLobbyModStatus{1, 0, 1, "pk/hd;"};
    seats[1] = PsxLobbyModStatus{1, 4, 0, ""};
    {
        // The inner block releases the lock before the pumping starts; held any longer, it would
        // keep the scripted host from sending what was queued.
        std::lock_guard<std::mutex> lock(h.m);
        h.to_say.push_back(ae_np_lan_format_mod_room(7, seats));
    }
    for (int i = 0; i < 15; i++) {
        np.pump(np.user);
        usleep(20000);
    }
    const SkiffLauncherCNetplayMember host = member_at(0), self = member_at(1);
    EXPECT_EQ(host.mods_known, 1);
    EXPECT_EQ(host.missing_files, 1);
    EXPECT_STREQ(host.missing_file_keys, "pk/hd;");
    EXPECT_EQ(self.mods_known, 1);
    EXPECT_EQ(self.missing_mods, 0) << "this player's own standing, not the host's copy";
    // The host's copy said 4 missing mods against this player's 0, and that difference brings the
    // second report.
    EXPECT_EQ(told(), 2);
    // A host that has it right hears nothing more.
    seats[1] = g_lnch_mod_status;
    {
        std::lock_guard<std::mutex> lock(h.m);
        h.to_say.push_back(ae_np_lan_format_mod_room(7, seats));
    }
    for (int i = 0; i < 15; i++) {
        np.pump(np.user);
        usleep(20000);
    }
    EXPECT_EQ(told(), 2);
}
