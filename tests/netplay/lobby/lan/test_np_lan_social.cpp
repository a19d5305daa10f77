// The launcher's chat, seat and swap callbacks in a LAN room on loopback, through the table as
// start-up fills it: the host's chat into its ring and out to the guests, its moves and swap
// requests with every outcome, a network guest's requests to a scripted host and the host's
// answers, a guest on the host's own machine that cannot chat, and the callbacks that only an
// online room offers refusing in LAN mode.
#include "host/startup/launcher_bridge.h"
#include "netplay/lobby/np_lan_host.h"
#include "tests/netplay/lobby/lan/lan_launcher_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

void fill_late_slots(void)
{
    ae_fill_psx_launcher_game_info(nullptr, "T", nullptr, 2, 0, 0, 0, 0, nullptr, 0, 0);
}

void reset_social(void)
{
    g_lnch_lan_swap = AeLanSwapState{};
    g_lnch_chat_was_seated = 0;
}

// A hosted room of three seats with Ann (id-ann) joined at seat 1 from 127.0.0.1.
struct LanSocial : LanHost {
    Sock ann{0x7F000001u, 0};
    void SetUp() override
    {
        fill_late_slots();
        reset_social();
        LanHost::SetUp();
        AeLanLobbyState r = file_room();
        r.seat_count = 3;
        ASSERT_TRUE(ae_np_write_lan_state(r));
        join(ann, "id-ann", "Ann");
    }
    void TearDown() override
    {
        LanHost::TearDown();
        reset_social();
    }
    std::string last_line() const
    {
        const AeLanChatLine& l = g_lnch_lan_chat[(g_lnch_lan_chat_head + g_lnch_lan_chat_count - 1) % 64];
        return std::string(l.sender_name) + ": " + l.text;
    }
};

std::string only(const std::vector<std::string>& got, const std::string& head)
{
    std::string found;
    for (const std::string& g : got)
        if (g.rfind(head, 0) == 0)
            found = g;
    return found;
}

// Pumps until done() or about 2 s.
bool pump_until(const std::function<bool()>& done)
{
    for (int i = 0; i < 100 && !done(); i++) {
        usleep(20000);
        np.pump(np.user);
    }
    return done();
}

} // namespace

TEST_F(LanSocial, HostChatGoesIntoItsRingAndToEveryGuest)
{
    const std::string me = ae_np_lan_local_player_id();
    const std::string long_line(300, 'z');
    struct Case {
        const char* name;
        const char* text;
        int rc;
        std::string kept; // the line as the ring and the guests get it, empty: nothing
    } cases[] = {
        {"a line with a break", "hello\nthere", 0, "hello there"},
        {"300 characters", long_line.c_str(), 0, long_line.substr(0, 255)},
        {"control characters only", "\x01\x02\x03", -1, ""},
        {"null", nullptr, -1, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ann.drain();
        const int before = np.chat_count(np.user);
        EXPECT_EQ(np.chat_send(np.user, k.text), k.rc);
        const std::string chat = only(ann.drain(), "VRAX5 CHAT\n");
        if (k.kept.empty()) {
            EXPECT_EQ(np.chat_count(np.user), before);
            EXPECT_EQ(chat, "");
            continue;
        }
        EXPECT_EQ(np.chat_count(np.user), before + 1);
        EXPECT_EQ(last_line(), "Host: " + k.kept);
        EXPECT_EQ(chat, "VRAX5 CHAT\n" + me + "\nHost\n" + k.kept + "\n");
        SkiffLauncherCNetplayChatMessage m{};
        ASSERT_EQ(np.chat_get(np.user, np.chat_count(np.user) - 1, &m), 1);
        EXPECT_EQ(m.is_self, 1);
        EXPECT_EQ(std::string(m.text), k.kept);
    }
    // Ann's line comes back through the host under her seat's name.
    ann.send(host(), "VRAX5 CHATREQ\nid-ann\nhi all\n");
    frames();
    EXPECT_EQ(last_line(), "Ann: hi all");
    SkiffLauncherCNetplayChatMessage m{};
    ASSERT_EQ(np.chat_get(np.user, np.chat_count(np.user) - 1, &m), 1);
    EXPECT_EQ(m.is_self, 0);
}

TEST_F(LanSocial, HostMovesAndSwapsWithEveryOutcome)
{
    const std::string me = ae_np_lan_local_player_id();
    // Moves: only to a free seat of the room other than its own.
    for (int seat : {-1, 0, 1, 3, 8})
        EXPECT_EQ(np.seat_move_self(np.user, seat), -1) << seat;
    ann.drain();
    EXPECT_EQ(np.seat_move_self(np.user, 2), 0);
    EXPECT_EQ(members(), (Rows{"1:Ann", "2:Host:host:self"}));
    EXPECT_TRUE(any_starts(ann.drain(), "VRAX3 UPDATE\n")) << "the room update follows";
    // Swap requests: only to a seated guest, one at a time.
    for (int seat : {2, 0, 3, -1})
        EXPECT_EQ(np.seat_swap_request(np.user, seat), -1) << seat;
    ASSERT_EQ(np.seat_swap_request(np.user, 1), 0);
    EXPECT_EQ(only(ann.drain(), "VRAX5 SWAPASK\n"), "VRAX5 SWAPASK\n" + me + "\nHost\n2\n");
    EXPECT_EQ(np.seat_swap_outgoing(np.user), 1);
    EXPECT_EQ(np.seat_swap_request(np.user, 1), -1) << "the first request still waits";
    np.seat_swap_clear(np.user);
    EXPECT_EQ(np.seat_swap_outgoing(np.user), 1) << "a waiting request is not cleared";
    struct Answer {
        const char* name;
        int accept;
        int outgoing;
        Rows seats;
    } answers[] = {
        {"declined", 0, -1, {"1:Ann", "2:Host:host:self"}},
        {"accepted", 1, 2, {"1:Host:host:self", "2:Ann"}},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        if (np.seat_swap_outgoing(np.user) != 1) {
            const int ann_seat = file_room().seat_ids[1] == "id-ann" ? 1 : 2;
            ASSERT_EQ(np.seat_swap_request(np.user, ann_seat), 0);
        }
        ann.send(host(), "VRAX5 SWAPANS\nid-ann\n" + me + "\n" + std::to_string(a.accept) + "\n");
        frames();
        EXPECT_EQ(np.seat_swap_outgoing(np.user), a.outgoing);
        EXPECT_EQ(members(), a.seats);
        np.seat_swap_clear(np.user);
        EXPECT_EQ(np.seat_swap_outgoing(np.user), 0);
    }
    // Ann asks for the host's seat: the host is prompted and answers.
    EXPECT_EQ(np.seat_swap_incoming(np.user, nullptr, 0, nullptr), 0);
    EXPECT_EQ(np.seat_swap_respond(np.user, 1), -1) << "no prompt waits";
    ann.send(host(), "VRAX5 SEATMOVE\nid-ann\n1\n");
    frames();
    char name[3] = "##";
    int32_t seat = -1;
    ASSERT_EQ(np.seat_swap_incoming(np.user, name, sizeof name, &seat), 1);
    EXPECT_STREQ(name, "An") << "cut to the buffer";
    EXPECT_EQ(seat, 2);
    EXPECT_EQ(np.seat_swap_incoming(np.user, nullptr, 0, nullptr), 1);
    EXPECT_EQ(np.seat_swap_respond(np.user, 1), 0);
    EXPECT_EQ(np.seat_swap_incoming(np.user, nullptr, 0, nullptr), 0);
    EXPECT_EQ(np.seat_swap_respond(np.user, 1), -1);
    EXPECT_EQ(members(), (Rows{"1:Ann", "2:Host:host:self"}));
    EXPECT_EQ(only(ann.drain(), "VRAX5 SWAPRES\n"), "VRAX5 SWAPRES\n1\n");
    // The last seat of a room of eight can be asked too.
    AeLanLobbyState r = file_room();
    r.seat_count = 8;
    ASSERT_TRUE(ae_np_write_lan_state(r));
    ASSERT_EQ(np.move_member(np.user, 1, 7), 0);
    ann.drain();
    EXPECT_EQ(np.seat_swap_request(np.user, 7), 0);
    EXPECT_EQ(only(ann.drain(), "VRAX5 SWAPASK\n"), "VRAX5 SWAPASK\n" + me + "\nHost\n2\n");
}

TEST_F(LanSocial, OnlineOnlyCallbacksRefuseInLanMode)
{
    psx_lobby_set_allow_spectators(0);
    np.allow_spectators_set(np.user, 1);
    EXPECT_EQ(np.allow_spectators_get(np.user), 0);
    for (int i : {0, 3, 4})
        EXPECT_EQ(np.spectator_slot(np.user, i), -1) << i;
    EXPECT_EQ(np.lobby_allow_spectators(np.user), 0);
    EXPECT_EQ(np.lobby_max_spectators(np.user), 0);
    EXPECT_EQ(np.lobby_spectator_count(np.user), 0);
    EXPECT_EQ(np.local_is_spectator(np.user), 0);
    EXPECT_EQ(np.host_can_spectate(np.user), 0);
    EXPECT_EQ(np.automatch_available(np.user), 0);
    EXPECT_EQ(np.automatch_queue(np.user, "duel"), -1);
    const char* ids[] = {"m1"};
    EXPECT_EQ(np.chat_report(np.user, ids, 1, "spam", ""), -1);
    EXPECT_EQ(np.set_blocks(np.user, "acc"), -1);
    EXPECT_EQ(np.server_chat_send(np.user, "hi"), -1);
    EXPECT_EQ(np.server_chat_count(np.user), 0);
}

TEST_F(LanFolder, NetworkGuestAsksTheHostForSeatsSwapsAndChat)
{
    fill_late_slots();
    reset_social();
    const std::string me = ae_np_lan_local_player_id();
    ScriptedHost h([&](const std::string&) { return "VRAX3 UPDATE\n3\n0\n0\n7\nid-host\nHost\n" + me + "\nPlayer\n\n"; });
    ASSERT_EQ(np.join(np.user, h.id().c_str(), "pw", nullptr), 0);
    EXPECT_EQ(np.seat_move_self(np.user, 2), 0);
    EXPECT_TRUE(pump_until([&] { return h.last_of("VRAX5 SEATMOVE\n") == "VRAX5 SEATMOVE\n" + me + "\n2\n"; }));
    EXPECT_EQ(np.seat_swap_request(np.user, 0), 0);
    EXPECT_EQ(np.seat_swap_outgoing(np.user), 1);
    EXPECT_EQ(np.seat_swap_request(np.user, 0), -1) << "the first request still waits";
    EXPECT_TRUE(pump_until([&] { return h.last_of("VRAX5 SEATMOVE\n") == "VRAX5 SEATMOVE\n" + me + "\n0\n"; }));
    h.say("VRAX5 SWAPRES\n0\n");
    EXPECT_TRUE(pump_until([] { return np.seat_swap_outgoing(np.user) == -1; }));
    np.seat_swap_clear(np.user);
    EXPECT_EQ(np.seat_swap_outgoing(np.user), 0);
    // The host asks on behalf of another player: the guest is prompted and answers through the host.
    EXPECT_EQ(np.seat_swap_respond(np.user, 1), -1);
    h.say("VRAX5 SWAPASK\nid-host\nHost\n0\n");
    EXPECT_TRUE(pump_until([] { return np.seat_swap_incoming(np.user, nullptr, 0, nullptr) == 1; }));
    char name[16];
    int32_t seat = -1;
    ASSERT_EQ(np.seat_swap_incoming(np.user, name, sizeof name, &seat), 1);
    EXPECT_STREQ(name, "Host");
    EXPECT_EQ(seat, 0);
    EXPECT_EQ(np.seat_swap_respond(np.user, 0), 0);
    EXPECT_EQ(np.seat_swap_respond(np.user, 0), -1) << "answered once";
    EXPECT_TRUE(pump_until([&] { return h.last_of("VRAX5 SWAPANS\n") == "VRAX5 SWAPANS\n" + me + "\nid-host\n0\n"; }));
    // Chat goes to the host only; the host's echo is what shows.
    const int before = np.chat_count(np.user);
    EXPECT_EQ(np.chat_send(np.user, "gg\r\n"), 0);
    EXPECT_TRUE(pump_until([&] { return h.last_of("VRAX5 CHATREQ\n") == "VRAX5 CHATREQ\n" + me + "\ngg  \n"; }));
    EXPECT_EQ(np.chat_count(np.user), before);
    EXPECT_EQ(np.chat_send(np.user, "\x01"), -1);
    np.leave(np.user);
}

TEST_F(LanFolder, SameMachineGuestCannotChatOrAskTheHost)
{
    fill_late_slots();
    reset_social();
    Ponger ponger;
    AeLanLobbyState room;
    room.room_name = "Den";
    room.host_endpoint = "127.0.0.1:" + std::to_string(ponger.sock.port);
    room.seat_count = 3;
    room.seat_names[0] = "Host";
    room.seat_ids[0] = "id-host";
    ASSERT_TRUE(ae_np_write_lan_state(room));
    ASSERT_EQ(np.join(np.user, ("lan:" + room.host_endpoint).c_str(), "", nullptr), 0);
    ASSERT_EQ(g_lnch_remote_lan, 0);
    EXPECT_EQ(np.chat_send(np.user, "hello"), -1);
    EXPECT_EQ(np.seat_move_self(np.user, 2), -1);
    EXPECT_EQ(np.seat_swap_request(np.user, 0), -1);
    EXPECT_EQ(np.seat_swap_outgoing(np.user), 0) << "nothing was sent";
    // A prompt it cannot answer (no socket to the host) is refused and gone.
    g_lnch_lan_swap.incoming = 1;
    EXPECT_EQ(np.seat_swap_respond(np.user, 1), -1);
    EXPECT_EQ(np.seat_swap_incoming(np.user, nullptr, 0, nullptr), 0);
    EXPECT_EQ(np.chat_count(np.user), 0);
    np.leave(np.user);
}
