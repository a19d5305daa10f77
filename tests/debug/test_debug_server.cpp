// The server over real loopback sockets, this test's thread being the emulation thread: a
// reply only when it polls, the time-out while it does not, replies paired with their own
// requests, a client leaving in the middle of a large reply, and the state after shutdown.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "debug/debug_server.h"
#include "tests/debug/debug_test_util.h"
#include "tests/support/process_run.h"

namespace {

int connect_to(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(u16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends the line and reads the reply until the server closes (at most keep bytes, then
// closes early).
std::string exchange(int port, const std::string& line, size_t keep = ~size_t(0))
{
    const int fd = connect_to(port);
    if (fd < 0)
        return "<no connection>";
    send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[65536];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        got.append(buf, size_t(n));
        if (got.size() >= keep)
            break;
    }
    close(fd);
    return got;
}

int free_port()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

void handle_big(int id, const char*)
{
    static const std::string piece(1 << 20, 'y');
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"data\":\"", id);
    for (int i = 0; i < 8; i++)
        debug_server_send_line(piece.c_str());
    debug_server_send_line("\"}");
}

void handle_nested_poll(int id, const char*)
{
    debug_server_poll(); // a poll reached from inside a handler does nothing
    send_ok(id);
}

const DebugCommand k_commands[] = {
    { "test_big", handle_big },
    { "test_nested_poll", handle_nested_poll },
    { nullptr, nullptr },
};

class DebugServerSocket : public ::testing::Test {
protected:
    static int port;
    static void SetUpTestSuite()
    {
        port = free_port();
        debug_command_set_extra(k_commands);
    }
    static void TearDownTestSuite() { debug_command_set_extra(nullptr); }
    // Listening at every test's start (nothing when it already does), whichever test stopped it.
    void SetUp() override { debug_server_init(port); }

    // The reply of one request, polling (as the emulation thread) until it has come.
    static std::string ask(const std::string& line, size_t keep = ~size_t(0))
    {
        auto reply = std::async(std::launch::async, [&] { return exchange(port, line, keep); });
        while (reply.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            debug_server_poll();
        return reply.get();
    }
};
int DebugServerSocket::port;

} // namespace

TEST_F(DebugServerSocket, RepliesComeFromThePoll)
{
    int listening = 0, reported = 0, error = -1;
    debug_server_get_status(&listening, &reported, &error);
    ASSERT_EQ(listening, 1);
    EXPECT_EQ(reported, port);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ask("{\"cmd\":\"history\",\"id\":9}\n"), "{\"id\":9,\"ok\":true,\"count\":0,\"oldest\":0,\"newest\":0}\n");
    EXPECT_EQ(exchange(port, "{\"cmd\":\"ping\",\"id\":9}\n"), "{\"id\":9,\"ok\":true,\"pong\":true,\"io_thread\":true}\n")
        << "the pong needs no poll and answers the request's id";
    EXPECT_EQ(exchange(port, "{\"cmd\":\"ping\"}\n"), "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
    // The listening socket's backlog, as the kernel reports it (ss's Send-Q of a listener).
    const ProcessRun ss = run_process({ "ss", "-Hltn", "sport = :" + std::to_string(port) });
    EXPECT_NE(ss.out.find(" 16 "), std::string::npos) << ss.out;
    EXPECT_EQ(ask("\r\n"), "");
    EXPECT_EQ(ask("{\"cmd\":\"test_nested_poll\",\"id\":2}\n"), "{\"id\":2,\"ok\":true}\n");
    debug_server_poll(); // nothing pending: nothing happens
    EXPECT_EQ(debug_server_is_connected(), 0);
}

TEST_F(DebugServerSocket, ALineOf8191CharactersWithoutALineFeedIsServed)
{
    // The client sends no line feed and keeps the connection open: the full line is the request.
    std::string line = "{\"cmd\":\"history\",\"id\":7,\"pad\":\"";
    line += std::string(8191 - line.size() - 2, 'x') + "\"}";
    ASSERT_EQ(line.size(), 8191u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(line), "{\"id\":7,\"ok\":true,\"count\":0,\"oldest\":0,\"newest\":0}\n");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0)
        << "answered at once, not after the wait for the rest of a line";
}

TEST_F(DebugServerSocket, AClientLeavingALargeReplyStopsOnlyItsSend)
{
    const std::string part = ask("{\"cmd\":\"test_big\",\"id\":1}\n", 4096);
    EXPECT_GE(part.size(), 4096u);
    const std::string whole = ask("{\"cmd\":\"test_big\",\"id\":2}\n");
    EXPECT_EQ(whole.size(), (8u << 20) + 38) << whole.substr(0, 40);
    EXPECT_EQ(ask("{\"cmd\":\"history\",\"id\":3}\n").substr(0, 16), "{\"id\":3,\"ok\":tru");
}

TEST_F(DebugServerSocket, TimeOutThenTheNextRequestGetsItsOwnReply)
{
    // Nobody polls: the io thread gives up after about 30 s with its own reply.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange(port, "{\"cmd\":\"history\",\"id\":41}\n"), "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n");
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 29.0);
    EXPECT_LT(waited, 40.0);
    // The abandoned request still runs at the next poll, for nobody; the next client gets
    // the reply of its own request, not that one.
    debug_server_poll();
    EXPECT_EQ(ask("{\"cmd\":\"no_such\",\"id\":42}\n"), "{\"id\":42,\"ok\":false,\"error\":\"unknown command\"}\n");
}

TEST_F(DebugServerSocket, ShutdownStopsListening)
{
    debug_server_shutdown();
    int listening = 1;
    debug_server_get_status(&listening, nullptr, nullptr);
    EXPECT_EQ(listening, 0);
    EXPECT_EQ(connect_to(port), -1) << "the socket is closed";
    debug_server_poll(); // and the poll is a no-op
    debug_server_shutdown(); // twice is fine
}
