// The LAN host on loopback: real sockets for the host and its guests (guests on 127.0.0.1, a
// second machine on 127.0.0.2), the room file in a folder of the test's own. Joins with their
// passwords, unique names and offers, moves, chat, memory cards, leaves, the old forms, a full
// room, and requests made in another player's name from another address.
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan_host.h"
#include "netplay/lobby/np_lan_seats.h"
#include "netplay/lobby/np_lan_state.h"
#include "netplay/lobby/np_local_addr.h"
#include "platform/plat_udp.h"
#include "tests/netplay/lobby/lan/lan_addr.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Peer {
    int64_t s = -1;
    explicit Peer(uint32_t ip)
    {
        s = plat_udp_socket();
        PlatSockaddrIn a = lan_addr(ip, 0);
        EXPECT_EQ(plat_socket_bind(s, &a), 0);
        plat_socket_set_nonblocking(s);
    }
    ~Peer() { plat_socket_close(s); }
    void send(uint16_t host_port, const std::string& text)
    {
        PlatSockaddrIn to = lan_addr(0x7F000001u, host_port);
        plat_socket_sendto(s, text.data(), text.size(), &to);
    }
    std::vector<std::string> drain()
    {
        std::vector<std::string> got;
        char buf[9000];
        while (plat_socket_poll_recv(s, got.empty() ? 300 : 30) == 1) {
            int wb = 0;
            const int n = plat_socket_recvfrom(s, buf, sizeof buf, nullptr, &wb);
            if (n < 0)
                break;
            got.emplace_back(buf, size_t(n));
        }
        return got;
    }
};

bool has_first_line(const std::vector<std::string>& got, const std::string& header)
{
    for (const std::string& g : got)
        if (g.compare(0, header.size(), header) == 0)
            return true;
    return false;
}

struct HostRoom : ::testing::Test {
    std::filesystem::path dir;
    uint16_t port = 0;
    uint32_t now = 1000;

    void SetUp() override
    {
        char tmpl[] = "/tmp/np_lan_host_XXXXXX";
        dir = mkdtemp(tmpl);
        g_lnch_lan_file_path = (dir / "netplay_lan_lobby.txt").string();
        for (port = 47100 + uint16_t(getpid() % 500); !ae_np_udp_port_available(port); port++) {
        }
        AeLanLobbyState room;
        room.room_name = "Den";
        room.host_endpoint = "127.0.0.1:" + std::to_string(port);
        room.password = "pw";
        room.seat_count = 4;
        room.seat_names[0] = "Host";
        room.seat_ids[0] = ae_np_lan_local_player_id();
        ASSERT_TRUE(ae_np_write_lan_state(room));
        g_lnch_hosting_lan = 1;
        ae_np_lan_reset_slot_tables();
        ae_np_lan_chat_clear();
        g_lnch_lan_swap = AeLanSwapState{};
        pump();
        ASSERT_NE(g_lnch_lan_udp, -1);
    }
    void TearDown() override
    {
        ae_np_lan_socket_close();
        g_lnch_hosting_lan = 0;
        std::filesystem::remove_all(dir);
        g_lnch_lan_file_path.clear();
    }
    void pump(uint32_t advance = 10)
    {
        now += advance;
        plat_socket_poll_recv(g_lnch_lan_udp, 100);
        usleep(20000);
        ae_np_lan_host_pump(now);
    }
    AeLanLobbyState room()
    {
        AeLanLobbyState r;
        EXPECT_TRUE(ae_np_read_lan_state(r));
        return r;
    }
    std::string join(Peer& p, const std::string& id, const std::string& name, const std::string& pw = "pw",
                     const std::string& tail = "openbios\n1\n0\n1\n1\n\n")
    {
        p.send(port, "VRAX3 JOIN\n" + id + "\n" + name + "\n" + pw + "\n" + tail);
        pump();
        std::string all;
        for (const std::string& g : p.drain())
            all += g + "|";
        return all;
    }
    std::string last_chat() { return g_lnch_lan_chat_count ? g_lnch_lan_chat[(g_lnch_lan_chat_head + g_lnch_lan_chat_count - 1) % 64].text : ""; }
};

} // namespace

TEST_F(HostRoom, JoinsSeatPlayersUnderUniqueNamesWithTheirOffers)
{
    Peer a(0x7F000001u), b(0x7F000001u), c(0x7F000001u), d(0x7F000001u), old(0x7F000001u);
    EXPECT_EQ(join(a, "id-a", "Ann", "wrong"), "VRAX1 ERR\nbad_password\n|");
    EXPECT_EQ(room().seat_names[1], "");
    const std::string first = join(a, "id-a", "Ann");
    EXPECT_NE(first.find("VRAX3 UPDATE\n4\n0\n0\n1\n"), std::string::npos) << first;
    EXPECT_NE(first.find("VRAX5 CHAT\n\n\nAnn has joined.\n"), std::string::npos) << first;
    EXPECT_EQ(room().seat_names[1], "Ann");
    EXPECT_EQ(g_lnch_lan_slot_memcard[1].has_card, 1);
    EXPECT_EQ(g_lnch_lan_slot_bios[1].valid, 1);
    join(b, "id-b", "Ann", "pw", "");
    EXPECT_EQ(room().seat_names[2], "Ann (2)");
    EXPECT_EQ(g_lnch_lan_slot_bios[2].valid, 0); // no tail: the default record
    // A repeat refreshes without a new announcement.
    const int32_t lines = g_lnch_lan_chat_count;
    join(b, "id-b", "Ann", "pw", "");
    EXPECT_EQ(g_lnch_lan_chat_count, lines);
    EXPECT_EQ(room().seat_names[2], "Ann (2)");
    // The old join form gets an id of its address and port.
    old.send(port, "VRAX1 JOIN\nAnn\npw\n");
    pump();
    const AeLanLobbyState r = room();
    EXPECT_EQ(r.seat_names[3], "Ann (3)");
    EXPECT_EQ(r.seat_ids[3].rfind("vrax1-7f000001-", 0), 0u) << r.seat_ids[3];
    EXPECT_EQ(r.seat_ids[3].size(), 19u);
    EXPECT_EQ(join(c, "id-c", "Cy"), "VRAX1 ERR\nfull\n|");
    EXPECT_EQ(join(d, ae_np_lan_local_player_id(), "Host"), "VRAX1 ERR\nfull\n|");

    d.send(port, "VRAX1 PING\n");
    d.send(port, "VRAX1 BROWSE\n");
    pump();
    const std::vector<std::string> got = d.drain();
    EXPECT_TRUE(has_first_line(got, "VRAX1 PONG\n"));
    EXPECT_TRUE(has_first_line(got, "VRAX1 BEACON\nDen\nPSX\n127.0.0.1:"));
}

TEST_F(HostRoom, GuestsMoveChatOfferCardsAndLeaveAsThemselves)
{
    Peer a(0x7F000001u), b(0x7F000001u);
    join(a, "id-a", "Ann");
    join(b, "id-b", "Bob");
    a.send(port, "VRAX5 SEATMOVE\nid-a\n3\n");
    pump();
    EXPECT_EQ(room().seat_names[3], "Ann");
    EXPECT_EQ(room().seat_names[1], "");
    a.drain();
    b.drain();
    // Asking for Bob's seat sends Bob the prompt; Bob accepts.
    a.send(port, "VRAX5 SEATMOVE\nid-a\n2\n");
    pump();
    const std::vector<std::string> ask = b.drain();
    ASSERT_TRUE(has_first_line(ask, "VRAX5 SWAPASK\nid-a\nAnn\n3\n"));
    b.send(port, "VRAX5 SWAPANS\nid-b\nid-a\n1\n");
    pump();
    EXPECT_EQ(room().seat_names[2], "Ann");
    EXPECT_EQ(room().seat_names[3], "Bob");
    EXPECT_TRUE(has_first_line(a.drain(), "VRAX5 SWAPRES\n1\n"));
    // Asking for the host's seat raises the host's own prompt.
    a.send(port, "VRAX5 SEATMOVE\nid-a\n0\n");
    pump();
    EXPECT_EQ(g_lnch_lan_swap.incoming, 1);
    EXPECT_STREQ(g_lnch_lan_swap.asker_id, "id-a");
    EXPECT_EQ(g_lnch_lan_swap.asker_seat, 2);

    a.send(port, "VRAX5 CHATREQ\nid-a\nhello\tthere\n");
    pump();
    EXPECT_EQ(last_chat(), "hellothere");
    EXPECT_TRUE(has_first_line(b.drain(), "VRAX5 CHAT\nid-a\nAnn\nhellothere\n"));
    a.send(port, "VRAX5 MEMCARD\nid-a\n0\n1\n");
    pump();
    EXPECT_EQ(g_lnch_lan_slot_memcard[2].valid, 1);
    EXPECT_EQ(g_lnch_lan_slot_memcard[2].has_card, 0);
    EXPECT_EQ(g_lnch_lan_slot_memcard[2].share, 1);

    a.send(port, "VRAX3 LEAVE\nid-a\n");
    pump();
    EXPECT_EQ(room().seat_names[2], "");
    EXPECT_EQ(last_chat(), "Ann has left.");
    EXPECT_EQ(g_lnch_lan_peer_ok[2], 0);
    b.send(port, "VRAX1 LEAVE\n\n");
    pump();
    EXPECT_EQ(room().seat_names[3], "");
    EXPECT_EQ(last_chat(), "Bob has left.");
}

TEST_F(HostRoom, RequestsCutShortOfTheirLastLineChangeNothing)
{
    Peer a(0x7F000001u), b(0x7F000001u);
    join(a, "id-a", "Ann");
    join(b, "id-b", "Bob");
    a.send(port, "VRAX5 MEMCARD\nid-a\n1\n1\n");
    pump();
    const std::string before = ae_np_lan_format_state(room());
    // A move without its seat line is not a move to seat 0 (the host's, which would raise the
    // host's prompt); an answer and an offer without their last line are no answer and no offer.
    for (const char* text : {"VRAX5 SEATMOVE\nid-a\n", "VRAX5 SEATMOVE\nid-a\n\n", "VRAX5 SEATMOVE\nid-a\nx\n",
                             "VRAX5 SWAPANS\nid-b\nid-a\n", "VRAX5 SWAPANS\nid-b\nid-a\n\n",
                             "VRAX5 MEMCARD\nid-a\n0\n", "VRAX5 MEMCARD\nid-a\n0\n\n"}) {
        SCOPED_TRACE(text);
        (std::strncmp(text, "VRAX5 SWAPANS", 13) == 0 ? b : a).send(port, text);
        pump();
        EXPECT_FALSE(has_first_line(a.drain(), "VRAX5 SWAPRES\n"));
        EXPECT_EQ(ae_np_lan_format_state(room()), before);
        EXPECT_EQ(g_lnch_lan_swap.incoming, 0);
        EXPECT_EQ(g_lnch_lan_slot_memcard[1].has_card, 1);
        EXPECT_EQ(g_lnch_lan_slot_memcard[1].share, 1);
    }
    // Whole, the same move raises the prompt.
    a.send(port, "VRAX5 SEATMOVE\nid-a\n0\n");
    pump();
    EXPECT_EQ(g_lnch_lan_swap.incoming, 1);
}

TEST_F(HostRoom, RequestsInAnotherPlayersNameFromAnotherAddressChangeNothing)
{
    Peer a(0x7F000001u), b(0x7F000001u), spoof(0x7F000002u);
    join(a, "id-a", "Ann");
    join(b, "id-b", "Bob");
    const std::string before = ae_np_lan_format_state(room());
    const uint32_t chat_seq = g_lnch_lan_chat_seq;
    const AeLanSlotMemcard card = g_lnch_lan_slot_memcard[1];
    for (const char* text : {"VRAX5 SEATMOVE\nid-a\n3\n", "VRAX5 SWAPANS\nid-b\nid-a\n1\n", "VRAX5 CHATREQ\nid-a\nspoofed\n",
                             "VRAX5 MEMCARD\nid-a\n0\n0\n", "VRAX3 LEAVE\nid-a\n", "VRAX1 LEAVE\n\n", "VRAX1 LEAVE\nAnn\n",
                             "VRAX5 SEATMOVE\n\n3\n", "VRAX3 LEAVE\n\n"}) {
        spoof.send(port, text);
        pump();
        EXPECT_EQ(ae_np_lan_format_state(room()), before) << text;
    }
    // Bob cannot act for Ann either, though he is seated.
    b.send(port, "VRAX3 LEAVE\nid-a\n");
    b.send(port, "VRAX5 CHATREQ\nid-a\nspoofed\n");
    pump();
    EXPECT_EQ(ae_np_lan_format_state(room()), before);
    EXPECT_EQ(g_lnch_lan_chat_seq, chat_seq);
    EXPECT_EQ(g_lnch_lan_slot_memcard[1].has_card, card.has_card);
    EXPECT_EQ(g_lnch_lan_slot_memcard[1].valid, card.valid);

    // A join with Ann's id from the other machine does not take her seat while she keeps
    // joining; once her address has been silent for 2 s it may.
    for (int i = 0; i < 5; i++) {
        join(a, "id-a", "Ann");
        EXPECT_EQ(join(spoof, "id-a", "Eve"), "");
        now += 400;
    }
    EXPECT_EQ(room().seat_names[1], "Ann");
    spoof.send(port, "VRAX5 CHATREQ\nid-a\nspoofed\n");
    pump();
    EXPECT_EQ(g_lnch_lan_chat_seq, chat_seq);
    now += 2100;
    join(spoof, "id-a", "Ann");
    a.send(port, "VRAX5 CHATREQ\nid-a\nold address\n");
    pump();
    EXPECT_EQ(g_lnch_lan_chat_seq, chat_seq); // the seat now answers only to its new address
}

// A room with match capabilities sends them to each guest ahead of its three updates, so the
// guest holds the capabilities the updates' room refers to; a room without sends the updates
// only. The seats' mod standing follows the updates either way.
TEST_F(HostRoom, MatchCapabilitiesGoToEachGuestBeforeItsUpdates)
{
    Peer a(0x7F000001u), b(0x7F000001u);
    join(a, "id-a", "Ann");
    join(b, "id-b", "Bob");
    a.drain();
    for (const char* caps : {"{\"v\":1,\"match_caps\":{}}", ""}) {
        SCOPED_TRACE(caps);
        AeLanLobbyState r = room();
        r.match_caps = caps;
        ae_np_lan_send_room_to_peers(r);
        for (Peer* p : {&a, &b}) {
            std::vector<std::string> heads;
            for (const std::string& g : p->drain())
                heads.push_back(g.substr(0, g.find('\n')));
            const std::vector<std::string> updates{"VRAX3 UPDATE", "VRAX4 UPDATE", "VRAX5 UPDATE", "VRAX5 MODROOM"};
            std::vector<std::string> want = updates;
            if (*caps)
                want.insert(want.begin(), "VRAX6 MODS");
            EXPECT_EQ(heads, want);
        }
    }
}
