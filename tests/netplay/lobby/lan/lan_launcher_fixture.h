// The LAN room as the launcher drives it through the back end's table, on loopback: raw-socket
// guests, a folder of the test's own for the room file, a room hosted on 127.0.0.1 with its
// members read back, and a host played by a test thread.
#pragma once

#include "host/host_settings.h"
#include "host/startup/startup_bios.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan_browse.h"
#include "netplay/lobby/np_lan_seats.h"
#include "netplay/lobby/np_lan_state.h"
#include "netplay/lobby/np_local_addr.h"
#include "netplay/lobby/np_match.h"
#include "platform/plat_udp.h"
#include "tests/netplay/lobby/lan/lan_addr.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

inline SkiffLauncherCNetplayCallbacks& np = g_lnch_netplay_callbacks;

struct Sock {
    int64_t s;
    uint16_t port = 0;
    PlatSockaddrIn from{};
    Sock(uint32_t ip, uint16_t want)
    {
        s = plat_udp_socket();
        for (port = want; want && port < want + 200; port++) {
            PlatSockaddrIn a = lan_addr(ip, port);
            if (plat_socket_bind(s, &a) == 0)
                break;
        }
        if (!want) {
            PlatSockaddrIn a = lan_addr(ip, 0);
            plat_socket_bind(s, &a);
        }
        plat_socket_set_nonblocking(s);
    }
    ~Sock() { plat_socket_close(s); }
    void send(const PlatSockaddrIn& to, const std::string& text) { plat_socket_sendto(s, text.data(), text.size(), &to); }
    std::string recv(int wait_ms = 300)
    {
        char buf[9000];
        if (plat_socket_poll_recv(s, wait_ms) != 1)
            return "";
        int wb = 0;
        const int n = plat_socket_recvfrom(s, buf, sizeof buf, &from, &wb);
        return n < 0 ? "" : std::string(buf, size_t(n));
    }
    std::vector<std::string> drain()
    {
        std::vector<std::string> got;
        for (std::string g = recv(); !g.empty(); g = recv(60))
            got.push_back(g);
        return got;
    }
};

inline bool any_starts(const std::vector<std::string>& got, const std::string& head)
{
    for (const std::string& g : got)
        if (g.compare(0, head.size(), head) == 0)
            return true;
    return false;
}

inline std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline uint16_t free_port(uint16_t from)
{
    while (!ae_np_udp_port_available(from))
        from++;
    return from;
}

struct LanFolder : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override
    {
        char tmpl[] = "/tmp/np_lan_launcher_XXXXXX";
        dir = mkdtemp(tmpl);
        g_lnch_lan_file_path = (dir / "netplay_lan_lobby.txt").string();
        g_netplay_content_negotiation = 0;
        ae_np_lan_chat_clear();
        g_lnch_lan_discovered_n = 0;
    }
    void TearDown() override
    {
        np.leave(np.user);
        std::filesystem::remove_all(dir);
        g_lnch_lan_file_path.clear();
        g_netplay_content_negotiation = 0;
        ae_np_set_session_bios_token(nullptr, 0);
    }
    AeLanLobbyState file_room()
    {
        AeLanLobbyState r;
        const uint8_t remote = g_lnch_remote_lan;
        g_lnch_remote_lan = 0;
        EXPECT_TRUE(ae_np_read_lan_state(r));
        g_lnch_remote_lan = remote;
        return r;
    }
};

struct LanHost : LanFolder {
    uint16_t port = 0;
    std::string bind;
    void SetUp() override
    {
        LanFolder::SetUp();
        port = free_port(uint16_t(45100 + getpid() % 500));
        char text[96];
        std::snprintf(text, sizeof text, "127.0.0.1:%u", port);
        ASSERT_EQ(np.create(np.user, "Den", text, "pw", nullptr, 1, 0), 0);
        bind = text;
    }
    void frames(int n = 3)
    {
        for (int i = 0; i < n; i++) {
            usleep(15000);
            np.pump(np.user);
        }
    }
    PlatSockaddrIn host() const { return lan_addr(0x7F000001u, port); }
    // A guest joined under id and name: the datagrams it got.
    std::vector<std::string> join(Sock& g, const std::string& id, const std::string& name, const std::string& pw = "pw")
    {
        g.send(host(), "VRAX3 JOIN\n" + id + "\n" + name + "\n" + pw + "\nopenbios\n1\n0\n1\n0\n\n");
        frames();
        return g.drain();
    }
    std::vector<std::string> members()
    {
        std::vector<std::string> out;
        const int n = np.member_count(np.user);
        for (int i = 0; i < n + 1; i++) {
            SkiffLauncherCNetplayMember m{};
            if (np.member_get(np.user, i, &m))
                out.push_back(std::to_string(m.slot) + ":" + m.display_name + (m.is_host ? ":host" : "") +
                              (m.is_self ? ":self" : ""));
        }
        return out;
    }
};

using Rows = std::vector<std::string>;

// A room's host port that only answers pings (a room of this machine whose host runs elsewhere
// in the test), played by a test thread.
struct Ponger {
    Sock sock{0x7F000001u, uint16_t(44700 + getpid() % 300)};
    std::atomic<bool> stop{false};
    std::thread t{[this] {
        while (!stop)
            if (sock.recv(50) == "VRAX1 PING\n")
                sock.send(sock.from, "VRAX1 PONG\n");
    }};
    ~Ponger()
    {
        stop = true;
        t.join();
    }
};

// A host played by a test thread: answers pings, a join with the text answer(join) gives, and
// sends what the test says to the guest that joined.
struct ScriptedHost {
    Sock sock{0x7F000001u, uint16_t(44100 + getpid() % 500)};
    Sock other{0x7F000002u, sock.port};
    std::atomic<bool> stop{false};
    std::mutex m;
    std::vector<std::string> seen; // every datagram but the pings
    std::vector<std::string> to_say;
    PlatSockaddrIn guest{};
    bool joined = false;
    std::thread t;
    template <class F> explicit ScriptedHost(F answer)
    {
        t = std::thread([this, answer] {
            while (!stop) {
                const std::string got = sock.recv(50);
                if (got == "VRAX1 PING\n")
                    sock.send(sock.from, "VRAX1 PONG\n");
                else if (!got.empty()) {
                    std::lock_guard<std::mutex> lock(m);
                    seen.push_back(got);
                }
                if (got.rfind("VRAX3 JOIN\n", 0) == 0) {
                    // Another machine answers first in the host's name: ignored.
                    other.send(sock.from, "VRAX1 ERR\nfull\n");
                    usleep(20000);
                    sock.send(sock.from, answer(got));
                    std::lock_guard<std::mutex> lock(m);
                    guest = sock.from;
                    joined = true;
                }
                std::lock_guard<std::mutex> lock(m);
                for (const std::string& text : to_say)
                    if (joined)
                        sock.send(guest, text);
                if (joined)
                    to_say.clear();
            }
        });
    }
    ~ScriptedHost()
    {
        stop = true;
        t.join();
    }
    std::string id() const { return "lan:127.0.0.1:" + std::to_string(sock.port); }
    std::string last()
    {
        std::lock_guard<std::mutex> lock(m);
        return seen.empty() ? "" : seen.back();
    }
    // The last datagram received that begins with head, or "".
    std::string last_of(const std::string& head)
    {
        std::lock_guard<std::mutex> lock(m);
        for (auto i = seen.rbegin(); i != seen.rend(); ++i)
            if (i->rfind(head, 0) == 0)
                return *i;
        return "";
    }
    // Sent to the joined guest from the host's port (once a guest has joined).
    void say(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m);
        to_say.push_back(text);
    }
};
