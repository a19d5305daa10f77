// The UDP port and endpoint helpers with real sockets: ports a Python program holds on
// 0.0.0.0 are unavailable and skipped by the search and the guest's bind address; the limits
// of the search and of the buffers; the endpoint texts.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/launcher_udp.h"

namespace {

// A Python program holding UDP sockets bound on 0.0.0.0 until the test ends it.
class PortHolder {
public:
    // ports: those to hold; with none it finds a free pair (base, base + 1) and holds base.
    explicit PortHolder(const std::vector<int>& ports)
    {
        // Each port is followed by a comma, as in "7778,7779,"; the script drops the empty piece
        // after the last one.
        std::string list;
        for (int p : ports)
            list += std::to_string(p) + ",";
        // The line is printed only after every bind has succeeded. If a wanted port is taken, the
        // script ends with no line and held() stays empty, so a list is held whole or not at all.
        // The flush is needed because output to a pipe is buffered and the sleep would keep the
        // line back.
        const std::string script =
            "import os, socket, sys, time\n"
            "want = [int(p) for p in sys.argv[1][1:].split(',') if p]\n"
            "held = []\n"
            "def hold(p):\n"
            "    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
            "    s.bind(('0.0.0.0', p)); held.append(s); return s\n"
            "if not want:\n"
            "    while True:\n"
            "        s = hold(0); base = s.getsockname()[1]\n"
            "        try:\n"
            "            t = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); t.bind(('0.0.0.0', base + 1)); t.close()\n"
            "            want = [base]; break\n"
            "        except OSError:\n"
            "            held.pop().close()\n"
            "else:\n"
            "    for p in want: hold(p)\n"
            "print(os.getpid(), ' '.join(str(s.getsockname()[1]) for s in held), flush=True)\n"
            "time.sleep(60)\n";
        // Passing the script through the environment spares its quotes and line breaks from shell
        // quoting.
        setenv("PORT_HOLDER_SCRIPT", script.c_str(), 1);
        // The dash before the list keeps the argument present when no ports are given; the script
        // cuts it off with [1:].
        pipe_ = popen(("sh -c 'exec python3 -c \"$PORT_HOLDER_SCRIPT\" -" + list + "'").c_str(), "r");
        // Reading blocks until the script reports, so the sockets are already bound when the
        // constructor returns.
        char line[256] = {};
        if (!pipe_ || !std::fgets(line, sizeof line, pipe_))
            return;
        char* p = line;
        // strtol moves p past each number: "4321 7778 7779" gives pid 4321 and the ports 7778 and
        // 7779.
        pid_ = int(std::strtol(p, &p, 10));
        while (*p && *p != '\n')
            held_.push_back(int(std::strtol(p, &p, 10)));
    }
    ~PortHolder()
    {
        // A pid of 0 means no line was read; kill(0, ...) would signal the test's own process
        // group.
        if (pid_ > 0)
            kill(pid_, SIGTERM);
        // pclose waits for the child to end, so the signal has to come first or the test could sit
        // through the script's sleep.
        if (pipe_)
            pclose(pipe_);
    }
    const std::vector<int>& held() const { return held_; }

private:
    FILE* pipe_ = nullptr;
    int pid_ = 0;
    std::vector<int> held_;
};

TEST(LauncherUdp, PortsHeldByAnotherProgramAreUnavailableAndSkipped)
{
    const PortHolder pair({});
    ASSERT_EQ(pair.held().size(), 1u);
    const int base = pair.held()[0];
    EXPECT_EQ(launcher_udp_port_available(base), 0);
    // The holder closed its trial socket on base + 1, so another program may have bound it since.
    // The skip also leaves out the guest check below.
    if (!launcher_udp_port_available(base + 1))
        GTEST_SKIP() << "another program took " << base + 1;
    EXPECT_EQ(launcher_udp_port_available(base + 1), 1);
    EXPECT_EQ(launcher_udp_find_free_port(base, 2), base + 1);
    EXPECT_EQ(launcher_udp_find_free_port(base, 1), -1) << "one port tried, and it is held";

    // The guest's bind address skips held ports of 7778..7809.
    const PortHolder guest({7778, 7779});
    char bind[32];
    ASSERT_EQ(launcher_udp_prepare_guest_bind(bind, sizeof bind), 0);
    int port = 0;
    ASSERT_EQ(std::sscanf(bind, "0.0.0.0:%d", &port), 1) << bind;
    EXPECT_GE(port, 7778);
    EXPECT_LE(port, 7809);
    // The holder may have failed to get both ports; then only the range above is checked.
    if (guest.held().size() == 2) {
        EXPECT_GT(port, 7779) << bind;
        EXPECT_EQ(launcher_udp_port_available(7778), 0);
    }
}

TEST(LauncherUdp, LimitsOfTheSearchAndTheBuffers)
{
    // Binding to port 0 asks the system for any free port, and 65536 cut to 16 bits is 0, so both
    // need refusing by value.
    for (int bad : {0, -1, 65536})
        EXPECT_EQ(launcher_udp_port_available(bad), 0) << bad;
    // From 65535 only 65535 is tried: held, nothing else is offered.
    const PortHolder top({65535});
    if (top.held().size() == 1) {
        EXPECT_EQ(launcher_udp_find_free_port(65535, 32), -1);
    }
    char small[15];
    EXPECT_EQ(launcher_udp_prepare_guest_bind(small, sizeof small), -1) << "capacity 15";
    EXPECT_EQ(launcher_udp_prepare_guest_bind(nullptr, 64), -1);
    char fits[16];
    EXPECT_EQ(launcher_udp_prepare_guest_bind(fits, sizeof fits), 0);
}

TEST(LauncherUdp, EndpointTexts)
{
    // 7777 is the answer whenever no port from 1 to 65535 follows the colon. With several colons
    // the last one counts, so "a:b:7781" gives 7781.
    struct PortCase {
        const char* text;
        int port;
    } ports[] = {{"10.0.0.2:7000", 7000}, {"10.0.0.2:", 7777}, {"host:0", 7777}, {"host:70000", 7777},
                 {"host:65535", 65535}, {"", 7777},          {nullptr, 7777},    {"bare", 7777},
                 {"a:b:7781", 7781}};
    for (const PortCase& c : ports)
        EXPECT_EQ(launcher_endpoint_port(c.text), c.port) << (c.text ? c.text : "(null)");

    struct SetCase {
        const char* before;
        int port;
        int result;
        const char* after;
    } sets[] = {
        {"", 7780, 0, "0.0.0.0:7780"},
        {"myhost", 7780, 0, "myhost:7780"},
        {"10.0.0.2:7777", 7778, 0, "10.0.0.2:7778"},
        {":7777", 9000, 0, "0.0.0.0:9000"},
        {"10.0.0.2:7777", 0, -1, "10.0.0.2:7777"},
        {"10.0.0.2:7777", 65536, -1, "10.0.0.2:7777"},
    };
    for (const SetCase& c : sets) {
        // The endpoint is rewritten in place, so each row works on a writable copy.
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%s", c.before);
        EXPECT_EQ(launcher_endpoint_set_port(buffer, sizeof buffer, c.port), c.result) << c.before;
        EXPECT_STREQ(buffer, c.after) << c.before;
    }
    // A host longer than 63 characters is cut; a result that does not fit is refused whole.
    char longer[128];
    std::snprintf(longer, sizeof longer, "%s:1", std::string(80, 'h').c_str());
    ASSERT_EQ(launcher_endpoint_set_port(longer, sizeof longer, 2), 0);
    EXPECT_EQ(std::string(longer), std::string(63, 'h') + ":2");
    // "abcdefgh:65535" needs 15 bytes with its terminator and the buffer has 12; the old text must
    // survive the refusal.
    char tight[12] = "abcdefgh:1";
    EXPECT_EQ(launcher_endpoint_set_port(tight, sizeof tight, 65535), -1);
    EXPECT_STREQ(tight, "abcdefgh:1");
    EXPECT_EQ(launcher_endpoint_set_port(nullptr, 64, 7777), -1);
    char three[3] = "";
    EXPECT_EQ(launcher_endpoint_set_port(three, sizeof three, 1), -1);
}

} // namespace
