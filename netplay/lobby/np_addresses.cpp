// The addresses the launcher shows for hosting: this machine's local ones, and its public IPv4
// address as an HTTP IP-echo service sees it (one bounded request: connect, send and the reply
// each limited to 3 s, so a dead route cannot hold the launcher for minutes).
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_local_addr.h"
#include "platform/plat_clock.h"
#include "platform/plat_tcp.h"
#include "platform/plat_udp.h"
#include "runtime/core/util/psx_switches.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* k_ip_echo_host = "api.ipify.org";
constexpr int k_ip_echo_wait_ms = 3000;

// The reply until the service closes, the buffer is full or 3 s have passed: a reply may come
// in more than one piece (headers and body are often written apart), so one receive can miss
// the address. The bytes received, 0 when none.
long receive_reply(int64_t s, char* reply, size_t capacity)
{
    const uint64_t end = plat_mono_ns() / 1000000 + k_ip_echo_wait_ms;
    size_t got = 0;
    while (got < capacity) {
        const uint64_t now = plat_mono_ns() / 1000000;
        if (now >= end)
            break;
        const long n = plat_tcp_recv(s, reply + got, capacity - got, int(end - now));
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return long(got);
}

} // namespace

void ae_np_ip_echo_service(char* host, size_t host_size, char* port, size_t port_size)
{
    const char* set = psx_switch_text("PSX_NET_IP_ECHO");
    const char* text = set && *set ? set : k_ip_echo_host;
    const char* colon = std::strrchr(text, ':');
    const size_t host_len = colon ? size_t(colon - text) : std::strlen(text);
    if (host && host_size)
        std::snprintf(host, host_size, "%.*s", int(host_len), text);
    if (port && port_size)
        std::snprintf(port, port_size, "%s", colon && colon[1] ? colon + 1 : "80");
}

int32_t ae_np_local_ip(void*, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    SkiffLauncherCNetplayLocalAddress rows[AE_NP_LOCAL_ADDRESS_MAX];
    const int n = ae_np_collect_local_addresses(rows, AE_NP_LOCAL_ADDRESS_MAX);
    std::snprintf(buffer, size, "%s", n > 0 ? rows[0].address : "Unavailable");
    return n > 0;
}

int32_t ae_np_local_address_get(void*, int32_t index, SkiffLauncherCNetplayLocalAddress* out)
{
    if (!out || index < 0)
        return 0;
    *out = SkiffLauncherCNetplayLocalAddress{};
    SkiffLauncherCNetplayLocalAddress rows[AE_NP_LOCAL_ADDRESS_MAX];
    const int n = ae_np_collect_local_addresses(rows, AE_NP_LOCAL_ADDRESS_MAX);
    if (index >= n)
        return 0;
    *out = rows[index];
    return static_cast<unsigned char>(out->address[0]);
}

int32_t ae_np_external_ip(void*, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    char host[256], port[16];
    ae_np_ip_echo_service(host, sizeof host, port, sizeof port);
    const int64_t s = plat_tcp_connect_bounded_ipv4(host, port, k_ip_echo_wait_ms, nullptr);
    if (s < 0)
        return 0;
    char request[512];
    const int len = std::snprintf(request, sizeof request,
                                  "GET / HTTP/1.1\r\nHost: %s\r\nUser-Agent: corvane-netplay/1.0\r\n"
                                  "Connection: close\r\n\r\n",
                                  host);
    char reply[1024];
    const long got = len > 0 && size_t(len) < sizeof request && plat_tcp_send(s, request, size_t(len), k_ip_echo_wait_ms) == len
                         ? receive_reply(s, reply, sizeof reply - 1)
                         : 0;
    plat_socket_close(s);
    if (got <= 0)
        return 0;
    reply[got] = 0;
    return ae_np_parse_ip_echo_reply(reply, buffer, size);
}
