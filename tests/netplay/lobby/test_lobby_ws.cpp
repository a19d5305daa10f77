// The WebSocket pieces without a server: SHA-1 against Python's hashlib, the accept value of
// RFC 6455's example, the frame writer's forms and the blocking reader over a loopback pair,
// the client's frame reader on its buffer, the URL rules and the identity kept by resets.
#include "netplay/lib/sknt_sha1.h"
#include "netplay/lib/sknt_ws.h"
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_state.h"
#include "platform/plat_clock.h"
#include "platform/plat_tcp.h"
#include "platform/plat_udp.h"

#include "tests/support/files.h"
#include "tests/support/process_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Pair {
    int64_t client = -1, server = -1;
    Pair()
    {
        const int64_t l = plat_tcp_socket();
        EXPECT_EQ(plat_tcp_bind_loopback_listen(l, 0, 1), 0);
        const std::string port = std::to_string(plat_tcp_local_port(l));
        client = plat_tcp_connect_bounded("127.0.0.1", port.c_str(), 2000, nullptr);
        server = plat_tcp_accept(l, 2000);
        plat_socket_close(l);
    }
    ~Pair()
    {
        plat_socket_close(client);
        plat_socket_close(server);
    }
    std::vector<uint8_t> take(size_t n) const
    {
        std::vector<uint8_t> b(n);
        size_t got = 0;
        while (got < n) {
            const long r = plat_tcp_recv(server, b.data() + got, n - got, 2000);
            if (r <= 0)
                break;
            got += size_t(r);
        }
        b.resize(got);
        return b;
    }
};

// Feeds bytes into the client's receive buffer as the pump would and handles them.
void feed(const std::vector<uint8_t>& bytes)
{
    std::memcpy(g_lc.rx_buf + g_lc.rx_len, bytes.data(), bytes.size());
    g_lc.rx_len += bytes.size();
    drain_ws_pending();
}

std::vector<uint8_t> frame(int opcode, size_t len, char fill, bool masked = false, bool long_form = false)
{
    std::vector<uint8_t> f{uint8_t(0x80 | opcode)};
    if (long_form) {
        f.push_back(127);
        for (int i = 7; i >= 0; i--)
            f.push_back(uint8_t(uint64_t(len) >> (8 * i)));
    } else if (len > 125) {
        f.push_back(126);
        f.push_back(uint8_t(len >> 8));
        f.push_back(uint8_t(len));
    } else {
        f.push_back(uint8_t(len));
    }
    if (masked) {
        f[1] |= 0x80;
        f.insert(f.end(), {0, 0, 0, 0});
    }
    f.insert(f.end(), len, uint8_t(fill));
    return f;
}

// A text frame of len bytes holding a server chat line whose text is label.
std::vector<uint8_t> chat_frame(size_t len, const std::string& label)
{
    std::vector<uint8_t> f = frame(1, len, ' ');
    std::string json = R"({"op":"server_chat","text":")" + label + R"(","pad":")";
    json += std::string(len - json.size() - 2, 'p') + "\"}";
    std::memcpy(f.data() + f.size() - len, json.data(), len);
    return f;
}

std::string chat_text(int i)
{
    PsxLobbyChatLine line{};
    return psx_lobby_server_chat_get(i, &line) ? line.text : "(none)";
}

} // namespace

TEST(LobbyWs, Sha1AgainstHashlibAndTheAcceptExample)
{
    std::mt19937 rng(1);
    std::string lines;
    for (size_t len : {0, 1, 55, 56, 63, 64, 65, 119, 120, 1000, 4097}) {
        std::string data;
        for (size_t i = 0; i < len; i++)
            data += char(rng());
        uint8_t d[20];
        sknt_sha1(data.data(), data.size(), d);
        std::string hex_data, hex_digest;
        char h[3];
        for (unsigned char c : data)
            std::snprintf(h, sizeof h, "%02x", c), hex_data += h;
        for (uint8_t c : d)
            std::snprintf(h, sizeof h, "%02x", c), hex_digest += h;
        lines += (hex_data.empty() ? "-" : hex_data) + " " + hex_digest + "\n";
    }
    const std::string path = write_test_file("sha1.txt", lines);
    const ProcessRun r = run_process(
        {"python3", "-c",
         "import hashlib,sys\n"
         "for l in open(sys.argv[1]):\n"
         "  d,h=l.split(); d=b'' if d=='-' else bytes.fromhex(d)\n"
         "  assert hashlib.sha1(d).hexdigest()==h, len(d)\n"
         "print('ok')\n",
         path});
    EXPECT_EQ(r.out, "ok\n") << r.err;
    char accept[SKNT_WS_ACCEPT_SIZE];
    ASSERT_EQ(sknt_ws_accept_key("dGhlIHNhbXBsZSBub25jZQ==", accept), 0);
    EXPECT_STREQ(accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_EQ(sknt_ws_accept_key(std::string(91, 'k').c_str(), accept), 0);
    EXPECT_EQ(sknt_ws_accept_key(std::string(92, 'k').c_str(), accept), -1); // 128 with the GUID
    EXPECT_EQ(sknt_ws_accept_key(nullptr, accept), -1);
}

TEST(LobbyWs, WriterFormsAndBlockingReader)
{
    Pair p;
    ASSERT_GE(p.client, 0);
    ASSERT_GE(p.server, 0);
    struct Case {
        size_t len;
        std::vector<uint8_t> header;
    } cases[] = {
        {125, {0x81, 125}},
        {126, {0x81, 126, 0, 126}},
        {65535, {0x81, 126, 0xff, 0xff}},
    };
    for (const Case& c : cases) {
        const std::string text(c.len, 't');
        ASSERT_EQ(sknt_ws_write_text(p.client, text.c_str(), 0), 0);
        const std::vector<uint8_t> got = p.take(c.header.size() + c.len);
        ASSERT_EQ(got.size(), c.header.size() + c.len);
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + long(c.header.size())), c.header) << c.len;
    }
    EXPECT_EQ(sknt_ws_write_text(p.client, std::string(65536, 't').c_str(), 1), -1);
    EXPECT_EQ(sknt_ws_write_text(p.client, nullptr, 1), -1);
    // Masked frames come back whole through the reader; a ping reads as nothing.
    ASSERT_EQ(sknt_ws_write_text(p.client, std::string(300, 'm').c_str(), 1), 0);
    char buf[400];
    int closed = 9;
    EXPECT_EQ(sknt_ws_read_text(p.server, buf, sizeof buf, &closed), 300);
    EXPECT_EQ(std::string(buf), std::string(300, 'm'));
    EXPECT_EQ(closed, 0);
    ASSERT_EQ(sknt_ws_write_frame(p.client, 9, "hi", 2, 1), 0);
    EXPECT_EQ(sknt_ws_read_text(p.server, buf, sizeof buf, &closed), 0);
    p.take(4); // the ping's key
    p.take(2);
    ASSERT_EQ(sknt_ws_write_text(p.client, std::string(20, 'x').c_str(), 0), 0);
    EXPECT_EQ(sknt_ws_read_text(p.server, buf, 20, &closed), -1); // not smaller than cap
    ASSERT_EQ(sknt_ws_write_frame(p.client, 8, nullptr, 0, 0), 0);
    p.take(20);
    EXPECT_EQ(sknt_ws_read_text(p.server, buf, sizeof buf, &closed), -1);
    EXPECT_EQ(closed, 1);
    plat_socket_close(p.client);
    p.client = -1;
    closed = 0;
    EXPECT_EQ(sknt_ws_read_text(p.server, buf, sizeof buf, &closed), -1);
    EXPECT_EQ(closed, 1);
}

TEST(LobbyWs, TheStartRecordIsAResetRecord)
{
    // In a fresh run of this binary, before any test has touched the record.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::vector<unsigned char> start(sizeof g_lc);
            std::memcpy(start.data(), &g_lc, sizeof g_lc);
            lobby_client_reset_keep_identity();
            std::exit(std::memcmp(start.data(), &g_lc, sizeof g_lc) == 0 && g_lc.sock == -1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(LobbyWs, ClientFrameReader)
{
    lobby_client_reset_keep_identity();
    g_lc.ws_open = 1;
    g_lc.tcp_connected = 1;
    // The longest text is handled, one byte more is dropped and the next frame still read.
    feed(chat_frame(PSX_LOBBY_OP_MAX, "a"));
    feed(chat_frame(PSX_LOBBY_OP_MAX + 1, "b"));
    feed(chat_frame(60, "ccc"));
    ASSERT_EQ(psx_lobby_server_chat_count(), 2);
    EXPECT_EQ(chat_text(0), "a");
    EXPECT_EQ(chat_text(1), "ccc");
    // Split frames wait for their rest; binary and pong frames are dropped.
    std::vector<uint8_t> f = chat_frame(200, "d");
    feed(std::vector<uint8_t>(f.begin(), f.begin() + 3));
    EXPECT_EQ(psx_lobby_server_chat_count(), 2);
    feed(std::vector<uint8_t>(f.begin() + 3, f.end()));
    EXPECT_EQ(psx_lobby_server_chat_count(), 3);
    feed(frame(2, 5, 'e'));
    feed(frame(0xA, 5, 'e'));
    EXPECT_EQ(g_lc.rx_len, 0u);
    // A masked server frame or a 64-bit length discards everything buffered.
    std::vector<uint8_t> two = frame(1, 4, 'm', true);
    const std::vector<uint8_t> after = chat_frame(60, "z");
    two.insert(two.end(), after.begin(), after.end());
    feed(two);
    EXPECT_EQ(g_lc.rx_len, 0u);
    two = frame(1, 4, 'l', false, true);
    two.insert(two.end(), after.begin(), after.end());
    feed(two);
    EXPECT_EQ(g_lc.rx_len, 0u);
    EXPECT_EQ(psx_lobby_server_chat_count(), 3);
    // A close frame disconnects; the identity stays.
    psx_lobby_set_display_name("Ann");
    psx_lobby_set_game_identity("Game X", "");
    psx_lobby_set_disc_fp(std::string(64, 'A').c_str());
    std::strcpy(g_lc.player_id, "p1");
    feed(frame(8, 0, 0));
    EXPECT_EQ(g_lc.ws_open, 0);
    EXPECT_EQ(g_lc.tcp_connected, 0);
    EXPECT_STREQ(g_lc.player_id, "");
    EXPECT_STREQ(psx_lobby_display_name(), "Ann");
    EXPECT_STREQ(psx_lobby_game_version(), "1.0.17");
    EXPECT_STREQ(g_lc.game_name, "Game X");
    EXPECT_EQ(std::string(psx_lobby_disc_fp()), std::string(64, 'a'));
    // The server's close is a lost connection the pages show.
    EXPECT_STREQ(psx_lobby_join_info()->last_error, "lobby_connection_lost");
}

// An open connection the server drops (the socket closed under it) ends with the lost
// connection's code; one this side ends does not.
TEST(LobbyWs, ADroppedConnectionLeavesItsCodeAndALeaveDoesNot)
{
    {
        Pair p;
        lobby_client_reset_keep_identity();
        g_lc.sock = p.client;
        p.client = -1; // the client's now
        g_lc.tcp_connected = 1;
        g_lc.ws_open = 1;
        psx_lobby_pump();
        EXPECT_EQ(psx_lobby_connected(), 1) << "nothing arrived yet: still open";
        EXPECT_STREQ(psx_lobby_join_info()->last_error, "");
        plat_socket_close(p.server);
        p.server = -1;
        for (int i = 0; i < 50 && psx_lobby_connected(); i++) {
            plat_sleep_ns(10000000);
            psx_lobby_pump();
        }
        EXPECT_EQ(psx_lobby_connected(), 0);
        EXPECT_STREQ(psx_lobby_join_info()->last_error, "lobby_connection_lost");
    }
    Pair p;
    lobby_client_reset_keep_identity();
    g_lc.sock = p.client;
    p.client = -1;
    g_lc.tcp_connected = 1;
    g_lc.ws_open = 1;
    psx_lobby_disconnect();
    EXPECT_EQ(psx_lobby_connected(), 0);
    EXPECT_STREQ(psx_lobby_join_info()->last_error, "");
}

TEST(LobbyWs, UrlsAndFingerprints)
{
    struct Case {
        const char* url;
        int rc;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"wss://secure.example:443/x", -1, "", 0, ""},
        {"lobby.example", 0, "lobby.example", 8765, "/"},
        {"ws://127.0.0.1:9000/rooms/a", 0, "127.0.0.1", 9000, "/rooms/a"},
        {"ws://host:abc", 0, "host", 0, "/"},
        {"ws://[::1]:9000/", 0, "[::1]:9000", 8765, "/"},
    };
    for (const Case& c : cases) {
        char host[128] = "", path[128] = "";
        int port = 0;
        EXPECT_EQ(parse_ws_url(c.url, host, sizeof host, &port, path, sizeof path), c.rc) << c.url;
        if (c.rc == 0) {
            EXPECT_STREQ(host, c.host) << c.url;
            EXPECT_EQ(port, c.port) << c.url;
            EXPECT_STREQ(path, c.path) << c.url;
        }
    }
    EXPECT_EQ(psx_lobby_connect("wss://secure.example/"), -1);
    EXPECT_EQ(psx_lobby_connecting(), 0);
    for (const std::string fp : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g"}) {
        psx_lobby_set_disc_fp(std::string(64, 'b').c_str());
        psx_lobby_set_disc_fp(fp.c_str());
        EXPECT_STREQ(psx_lobby_disc_fp(), "") << fp;
    }
    psx_lobby_set_max_slots(1);
    EXPECT_EQ(g_lobby_max_slots, 2);
    psx_lobby_set_max_slots(9);
    EXPECT_EQ(g_lobby_max_slots, 8);
    psx_lobby_set_max_slots(2);
}

TEST(LobbyWs, RoomChecksAndHandOff)
{
    lobby_client_reset_keep_identity();
    g_lc.in_lobby = 1;
    g_lc.is_host = 1;
    g_lc.join.local_seat = 3;
    EXPECT_EQ(psx_lobby_kick(8), -1);
    EXPECT_EQ(psx_lobby_kick(64), 0); // spectator seat 0 with the default base (queued)
    EXPECT_EQ(psx_lobby_move_member(2, 2), -1);
    EXPECT_EQ(psx_lobby_seat_swap_request(1), 0);
    EXPECT_EQ(psx_lobby_seat_swap_request(2), -1); // one is waiting
    EXPECT_EQ(psx_lobby_member_latency_ms(3), -1);
    g_lc.member_rtt_ms[9] = 40;
    EXPECT_EQ(psx_lobby_member_latency_ms(65), 40);
    EXPECT_EQ(psx_lobby_member_latency_ms(68), -1);
    // The queue holds 8; senders whose op is dropped say so.
    while (g_lc.pending_count < PSX_LOBBY_QUEUE_SLOTS)
        ASSERT_EQ(psx_lobby_send_chat("x"), 0);
    EXPECT_EQ(psx_lobby_send_chat("x"), -1);
    EXPECT_EQ(psx_lobby_kick(1), -1);
    psx_lobby_leave(); // dropped, but the room is left
    EXPECT_EQ(g_lc.in_lobby, 0);
    EXPECT_EQ(g_lc.caps.input_delay, 6);

    lobby_client_reset_keep_identity();
    char err[64];
    const char* record = R"({"handoff_player_id":"p9","handoff_server_ip":"10.0.0.9","handoff_room":{"op":"room"}})";
    EXPECT_EQ(psx_lobby_replay_room(record, err, sizeof err), -1);
    EXPECT_STREQ(err, "the launch record has no seat");
    EXPECT_STREQ(psx_lobby_player_id(), "p9");
    EXPECT_STREQ(g_lc.server_ip, "10.0.0.9");
    EXPECT_EQ(psx_lobby_replay_room(R"({"handoff_seat":{}})", err, sizeof err), -1);
    EXPECT_STREQ(err, "the launch record names no player");
    EXPECT_EQ(psx_lobby_replay_room(
                  R"({"handoff_player_id":"p9","handoff_lobby_url":"ws://h:9100/x","handoff_seat":{"op":"joined","t":"}"},"handoff_room":{"op":"room"}})",
                  err, sizeof err),
              0);
    EXPECT_EQ(g_lc.url_port, 9100);
    // The seat message entered the room as a guest; the room message of no known kind changed nothing.
    EXPECT_EQ(psx_lobby_in_lobby(), 1);
    EXPECT_EQ(psx_lobby_join_info()->local_seat, 1);
    EXPECT_EQ(handoff_object(R"({"handoff_seat":{"a":1)", "handoff_seat"), nullptr);
    EXPECT_EQ(handoff_object(R"({"handoff_seat":[1]})", "handoff_seat"), nullptr);
    lobby_client_reset_keep_identity();
}

TEST(LobbyWs, StoredNamesAndBlockListStayWithinTheirBuffers)
{
    lobby_client_reset_keep_identity();
    // A stored name is cut at a whole UTF-8 sequence, so a later op stays valid text.
    std::string e;
    for (int i = 0; i < 40; i++)
        e += "\xc3\xa9";
    psx_lobby_set_game_identity(e.c_str(), e.c_str());
    EXPECT_EQ(std::strlen(g_lc.game_name), 62u);
    EXPECT_EQ(std::strlen(g_lc.game_version), 62u);
    psx_lobby_set_display_name(e.c_str());
    EXPECT_EQ(std::strlen(psx_lobby_display_name()), 62u);
    // Ids that double when escaped: the list keeps within its limit, the op within its own.
    g_lc.tcp_connected = 1;
    std::string list;
    for (int i = 0; i < 400; i++)
        list += std::string(39, '"') + ";";
    ASSERT_EQ(psx_lobby_set_blocks(list.c_str()), 0);
    ASSERT_EQ(g_lc.pending_count, 1);
    const std::string op = g_lc.pending[0];
    EXPECT_LE(op.size(), 10559u);
    EXPECT_EQ(op.rfind("{\"op\":\"set_blocks\",\"accounts\":[\"", 0), 0u);
    EXPECT_EQ(op.substr(op.size() - 2), "]}");
    // Whole ids only: each is a quote, 39 escaped quotes and a quote, with commas between.
    const std::string body = op.substr(op.find('[') + 1, op.size() - op.find('[') - 3);
    EXPECT_EQ((body.size() + 1) % 81, 0u) << body.size();
    lobby_client_reset_keep_identity();
}
