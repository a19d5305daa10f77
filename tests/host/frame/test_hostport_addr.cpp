// Host-and-port texts as IPv4 socket addresses, compared with Python's socket module: the
// address and port bytes Python packs for the same host and port, or a refusal.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <string>

#include "platform/plat_net_addr.h"
#include "tests/support/process_run.h"

namespace {

// Python's answer: "-1", or the 4 address bytes and the 2 port bytes in network order, hex.
std::string python_answer(const char* text)
{
    const std::string script = std::string(
        "import socket,struct,sys\n"
        "t=sys.argv[1]\n"
        "host,sep,port=t.rpartition(':')\n"
        "ok=sep==':' and port.isdigit() and port.isascii() and int(port)<65536 and len(host)<=127\n"
        "if not ok:\n"
        "    print(-1); sys.exit()\n"
        "if host in ('','0.0.0.0'):\n"
        "    a=socket.inet_aton('0.0.0.0')\n"
        "else:\n"
        "    try:\n"
        "        a=socket.inet_pton(socket.AF_INET,host)\n"
        "    except OSError:\n"
        "        a=socket.inet_aton(socket.getaddrinfo(host,None,socket.AF_INET,socket.SOCK_DGRAM,"
        "socket.IPPROTO_UDP)[0][4][0])\n"
        "print((a+struct.pack('!H',int(port))).hex())\n");
    const ProcessRun py = run_process({"python3", "-c", script, text});
    EXPECT_EQ(py.status, 0) << py.err;
    std::string out = py.out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string ours(const char* text)
{
    sockaddr_in a{};
    if (netplay_hostport_addr(text, &a) != 0)
        return "-1";
    EXPECT_EQ(a.sin_family, AF_INET);
    const unsigned char* ip = reinterpret_cast<const unsigned char*>(&a.sin_addr.s_addr);
    const unsigned char* port = reinterpret_cast<const unsigned char*>(&a.sin_port);
    char hex[13];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%02x", ip[0], ip[1], ip[2], ip[3], port[0], port[1]);
    return hex;
}

TEST(HostportAddr, AgreesWithPythonOverTheTable)
{
    const char* cases[] = {":7000",          "10.0.0.2:0",  "10.0.0.2:65536", "10.0.0.2:7000x", "10.0.0.2",
                           "localhost:7000", "0.0.0.0:99", "10.0.0.2:",      "10.0.0.2:65535", "[::1]:7000x", "10.0.0.2:0007000"};
    for (const char* text : cases)
        EXPECT_EQ(ours(text), python_answer(text)) << text;
    EXPECT_EQ(ours(":7000"), "000000001b58");
    EXPECT_EQ(ours("localhost"), "-1") << "no port";
}

TEST(HostportAddr, RefusesAnOverlongHostAndNull)
{
    const std::string host(128, 'a');
    EXPECT_EQ(ours((host + ":1").c_str()), "-1");
    sockaddr_in a{};
    EXPECT_EQ(netplay_hostport_addr(nullptr, &a), -1);
}

} // namespace
