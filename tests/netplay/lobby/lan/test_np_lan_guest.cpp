// A network guest on loopback against a scripted host socket (127.0.0.1) and another machine
// (127.0.0.2): the repeated join, updates of every layout, chat, swap prompts, both starts,
// kick, and the same host messages from the other machine, which change nothing.
#include "host/host_settings.h"
#include "host/startup/startup_bios.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan_guest.h"
#include "netplay/lobby/np_lan_host.h"
#include "netplay/lobby/np_lan_seats.h"
#include "netplay/lobby/np_lan_state.h"
#include "netplay/lobby/np_match.h"
#include "platform/plat_udp.h"
#include "tests/netplay/lobby/lan/lan_addr.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// A UDP socket held for the object's lifetime; the destructor closes it.
struct Sock {
    int64_t s;
    uint16_t port = 0;
    PlatSockaddrIn last_from{};
    explicit Sock(uint32_t ip, uint16_t want)
    {
        s = plat_udp_socket();
        // The member itself is the loop counter, so the break leaves port at the number that was
        // bound, which the join endpoint and the second socket's starting port are built from.
        for (port = want; port < want + 200; port++) {
            PlatSockaddrIn a = lan_addr(ip, port);
            if (plat_socket_bind(s, &a) == 0)
                break;
        }
        plat_socket_set_nonblocking(s);
    }
    ~Sock() { plat_socket_close(s); }
    // Gives one datagram, or an empty string when the wait runs out or the read fails, so a test
    // can check for silence by comparing with "". The sender's address is left in last_from.
    std::string recv()
    {
        char buf[9000];
        if (plat_socket_poll_recv(s, 300) != 1)
            return "";
        int wb = 0;
        const int n = plat_socket_recvfrom(s, buf, sizeof buf, &last_from, &wb);
        return n < 0 ? "" : std::string(buf, size_t(n));
    }
    void send_to_guest(const PlatSockaddrIn& guest, const std::string& text)
    {
        plat_socket_sendto(s, text.data(), text.size(), &guest);
    }
};

// Runs the guest's real pump against sockets the test scripts by hand. The guest's state is
// global, so SetUp and TearDown must reset it around each test.
struct Guest : ::testing::Test {
    // The process id picks a starting port from 46100 to 46499, which keeps test processes running
    // side by side mostly apart.
    Sock host{0x7F000001u, uint16_t(46100 + getpid() % 400)};
    // Must be declared after host, whose bound port it reads. It starts from the same port number,
    // so a guest that compared only ports could mistake it for the host.
    Sock spoof{0x7F000002u, host.port};
    PlatSockaddrIn guest{};
    // Simulated milliseconds that advance only in pump(), so the timing checks don't depend on how
    // long the sockets really take.
    uint32_t now = 5000;
    std::string me;

    void SetUp() override
    {
        me = ae_np_lan_local_player_id();
        join();
    }
    // Joined to the scripted host, whose socket learns the guest's address from its JOIN.
    void join()
    {
        g_lnch_joined_lan = 1;
        g_lnch_remote_lan = 1;
        g_lnch_lan_endpoint = "127.0.0.1:" + std::to_string(host.port);
        g_lnch_remote_lan_state = AeLanLobbyState{};
        g_lnch_remote_lan_state.host_endpoint = g_lnch_lan_endpoint;
        g_lnch_remote_lan_state.password = "pw";
        // With the last join at 0 and the clock past 5000, the 400 ms interval has already run out
        // and the next pump sends a JOIN at once.
        g_lnch_lan_join_pulse_ms = 0;
        g_lnch_lan_swap = AeLanSwapState{};
        ae_np_lan_chat_clear();
        pump();
        // Past what the guest sent before (a card offer after an update seated it).
        std::string join = host.recv();
        // Skips at most eight other datagrams and stops early at a JOIN or at silence.
        for (int i = 0; i < 8 && !join.empty() && join.rfind("VRAX3 JOIN\n", 0) != 0; i++)
            join = host.recv();
        // Only the start of the message is compared: id, name, password and BIOS name, in that
        // order.
        ASSERT_EQ(join.rfind("VRAX3 JOIN\n" + me + "\nPlayer\npw\nopenbios\n", 0), 0u) << join;
        // Valid only right after the JOIN was received, since last_from changes with the next
        // datagram. Both scripted sockets send to this address.
        guest = host.last_from;
    }
    void TearDown() override
    {
        ae_np_lan_socket_close();
        g_lnch_joined_lan = g_lnch_remote_lan = 0;
        g_lnch_lan_endpoint.clear();
        g_lnch_remote_lan_state = AeLanLobbyState{};
        g_netplay_content_negotiation = 0;
    }
    // Advances the clock, gives a datagram already sent time to arrive, then lets the guest handle
    // it. The socket is -1 before the first join and after the guest leaves, so there is nothing
    // to wait on then.
    void pump(uint32_t advance = 10)
    {
        now += advance;
        if (g_lnch_lan_udp != -1)
            plat_socket_poll_recv(g_lnch_lan_udp, 100);
        usleep(10000);
        ae_np_lan_guest_pump(now);
    }
    void from_host(const std::string& t)
    {
        host.send_to_guest(guest, t);
        pump();
    }
    std::string seated(int seat) // a VRAX5 update with this guest at seat
    {
        // Three seats, session 9. Each seat takes nine lines: id, name and seven numbers. The host
        // holds seat 0; a seat other than the guest's has an empty id and name.
        std::string t = "VRAX5 UPDATE\n3\n0\n0\n9\n1\nh\nHost\n1\n1\n1\n0\n0\n0\n0\n";
        for (int i = 1; i < 3; i++)
            t += (i == seat ? me + "\nPlayer\n" : "\n\n") + "0\n1\n1\n0\n0\n0\n0\n";
        return t;
    }
};

} // namespace

TEST_F(Guest, RepeatsItsJoinEvery400ms)
{
    pump(300);
    // The last JOIN went out at 5010, so at 5310 only 300 ms have passed; the next pump reaches
    // 5410, exactly 400.
    EXPECT_EQ(host.recv(), "");
    pump(100);
    EXPECT_EQ(host.recv().rfind("VRAX3 JOIN\n", 0), 0u);
}

TEST_F(Guest, HostMessagesOfEveryLayoutAreApplied)
{
    from_host(seated(2));
    EXPECT_EQ(g_lnch_lan_my_slot, 2);
    EXPECT_EQ(g_lnch_remote_lan_state.seat_count, 3);
    EXPECT_EQ(g_lnch_remote_lan_state.session, 9u);
    // The update carries no endpoint, so the one the guest joined with has to survive the new room
    // copy.
    EXPECT_EQ(g_lnch_remote_lan_state.host_endpoint, g_lnch_lan_endpoint);
    // Here the guest is found by its id, and the last line counts even without its newline.
    from_host("VRAX3 UPDATE\n2\n0\n0\n9\nh\nHost\n" + me + "\nPlayer");
    EXPECT_EQ(g_lnch_lan_my_slot, 1);
    // The two-player layouts find the guest by name.
    from_host("VRAX2 UPDATE\n4\n0\n0\n9\nHost\nX\nPlayer\n"); // the own seat, still named, stays
    EXPECT_EQ(g_lnch_lan_my_slot, 1);
    // Seat 1 is now empty, so the guest looks for its name again and finds it in seat 2.
    from_host("VRAX2 UPDATE\n4\n0\n0\n9\nHost\n\nPlayer\n");
    EXPECT_EQ(g_lnch_lan_my_slot, 2);
    // This layout carries names only, so the ids from the earlier update are gone.
    EXPECT_EQ(g_lnch_remote_lan_state.seat_ids[0], "");
    // The third line is the host's seat. With the host in seat 1, the guest gets seat 0.
    from_host("VRAX1 UPDATE\nHost\nPlayer\n1\n0");
    EXPECT_EQ(g_lnch_lan_my_slot, 0);
    EXPECT_EQ(g_lnch_remote_lan_state.host_seat, 1);

    from_host("VRAX5 CHAT\nid-b\nBob\nhi\n");
    // An empty id and name mark a system line rather than a player's message.
    from_host("VRAX5 CHAT\n\n\nBob has joined.\n");
    ASSERT_EQ(g_lnch_lan_chat_count, 2);
    EXPECT_STREQ(g_lnch_lan_chat[0].sender_name, "Bob");
    EXPECT_EQ(g_lnch_lan_chat[0].system, 0);
    EXPECT_EQ(g_lnch_lan_chat[1].system, 1);
    from_host("VRAX5 SWAPASK\nid-b\nBob\n2\n");
    EXPECT_EQ(g_lnch_lan_swap.incoming, 1);
    EXPECT_STREQ(g_lnch_lan_swap.asker_name, "Bob");
    EXPECT_EQ(g_lnch_lan_swap.asker_seat, 2);
    // The answer is stored as -1 for refused and 2 for accepted.
    from_host("VRAX5 SWAPRES\n0\n");
    EXPECT_EQ(g_lnch_lan_swap.outgoing, -1);
    from_host("VRAX5 SWAPRES\n1\n");
    EXPECT_EQ(g_lnch_lan_swap.outgoing, 2);

    // A start whose second line is empty: started, session taken, settings kept, openbios.
    from_host(seated(1));
    // Values the next start must leave alone (the delay) or clear (the card), so either outcome
    // shows.
    g_lnch_lobby_input_delay = 4;
    g_lnch_lan_guest_memcard_active = 1;
    // The empty delay line makes the guest disregard the lines after it too: the card flag ends at
    // 0 although the message says 1, and the BIOS is openbios rather than scph1001.
    from_host("VRAX1 START\n12\n\n3\n1\nscph1001\n1\nabcd\n");
    EXPECT_TRUE(g_lnch_remote_lan_state.started);
    EXPECT_EQ(g_lnch_remote_lan_state.session, 12u);
    EXPECT_EQ(g_lnch_lobby_input_delay, 4);
    EXPECT_EQ(g_lnch_lan_guest_memcard_active, 0);
    EXPECT_STREQ(g_lnch_session_bios, "openbios");
    // A complete start is applied with limits: a delay of 30 is cut to 20 and a prediction of 1 is
    // raised to 2.
    from_host("VRAX1 START\n13\n30\n1\n0\nscph1001\n1\n");
    EXPECT_EQ(g_lnch_lobby_input_delay, 20);
    EXPECT_EQ(g_lnch_lobby_input_prediction, 2);
    EXPECT_EQ(g_lnch_rollback, 0);
    EXPECT_EQ(g_lnch_lan_guest_memcard_active, 1);
    EXPECT_STREQ(g_lnch_session_bios, "scph1001");
    g_lnch_lobby_input_delay = 6;
    g_lnch_lobby_input_prediction = 10;
    g_lnch_rollback = 1;
    // VRAX6 START is ignored without content negotiation, and with bad JSON.
    from_host("VRAX6 START\n14\n6\n10\n1\nopenbios\n0\n{}");
    EXPECT_EQ(g_lnch_remote_lan_state.session, 13u);
    // With negotiation on, the malformed JSON is the one reason left to refuse session 14.
    g_netplay_content_negotiation = 1;
    from_host("VRAX6 START\n14\n6\n10\n1\nopenbios\n0\nnot json");
    EXPECT_EQ(g_lnch_remote_lan_state.session, 13u);

    // An update without this guest drops it, keeping the last room copy.
    from_host("VRAX3 UPDATE\n2\n0\n0\n9\nh\nHost\nx\nX\n");
    // Being dropped clears the slot and closes the socket, yet the names from the update that did
    // it remain.
    EXPECT_EQ(g_lnch_joined_lan, 0);
    EXPECT_EQ(g_lnch_lan_my_slot, -1);
    EXPECT_EQ(g_lnch_remote_lan_state.seat_names[1], "X");
    EXPECT_EQ(g_lnch_lan_udp, -1);
}

TEST_F(Guest, KickStartAndUpdateFromAnotherMachineAreIgnored)
{
    from_host(seated(1));
    ASSERT_EQ(g_lnch_lan_my_slot, 1);
    // If obeyed, each of these would show: the kick, the error and the update without the guest
    // end the membership, the start sets started, seated(2) moves the slot, and the last two add a
    // chat line or a prompt.
    for (const std::string& t : {std::string("VRAX1 KICK\n"), std::string("VRAX1 ERR\nfull\n"),
                                 std::string("VRAX1 START\n77\n6\n10\n1\nopenbios\n0\n\n"),
                                 std::string("VRAX3 UPDATE\n2\n0\n0\n9\nh\nHost\nx\nX\n"), seated(2),
                                 std::string("VRAX5 CHAT\n\n\nfake\n"), std::string("VRAX5 SWAPASK\na\nb\n0\n")}) {
        spoof.send_to_guest(guest, t);
        pump();
        EXPECT_EQ(g_lnch_joined_lan, 1) << t;
        EXPECT_EQ(g_lnch_lan_my_slot, 1) << t;
        EXPECT_FALSE(g_lnch_remote_lan_state.started) << t;
    }
    EXPECT_EQ(g_lnch_lan_chat_count, 0);
    EXPECT_EQ(g_lnch_lan_swap.incoming, 0);
    // The same kick from the host's own address works, so the messages above were ignored for
    // their sender and not because the guest had stopped listening.
    from_host("VRAX1 KICK\n");
    EXPECT_EQ(g_lnch_joined_lan, 0);
    EXPECT_EQ(g_lnch_remote_lan, 0);
    EXPECT_EQ(g_lnch_lan_endpoint, "");
    // Unlike an update that drops the guest, a kick resets the room copy to its default of two
    // unnamed seats.
    EXPECT_EQ(g_lnch_remote_lan_state.seat_count, 2);
    EXPECT_EQ(g_lnch_remote_lan_state.seat_names[1], "");
}

// Once joined, any refusal from the host ends the membership as a kick does, whatever its
// reason line.
TEST_F(Guest, AnyErrorFromTheHostOnceJoinedLeavesTheRoom)
{
    for (const std::string& t : {std::string("VRAX1 ERR\nfull\n"), std::string("VRAX1 ERR\nbad_password\n"),
                                 std::string("VRAX1 ERR\nsomething else\n"), std::string("VRAX1 ERR\n")}) {
        SCOPED_TRACE(t);
        // SetUp joined for the first round; each error then ends the membership, so later rounds
        // have to join again.
        if (!g_lnch_joined_lan)
            join();
        from_host(seated(1));
        ASSERT_EQ(g_lnch_lan_my_slot, 1);
        from_host(t);
        EXPECT_EQ(g_lnch_joined_lan, 0);
        EXPECT_EQ(g_lnch_remote_lan, 0);
        EXPECT_EQ(g_lnch_lan_endpoint, "");
        EXPECT_EQ(g_lnch_remote_lan_state.seat_names[1], "") << "the room copy is reset";
        // The closed socket means the next round's join opens a new one, and the guest's address
        // is learned afresh from its JOIN.
        EXPECT_EQ(g_lnch_lan_udp, -1);
    }
}
