// The UDP port and endpoint helpers (see launcher_udp.h); the sockets through platform/.
#include "launcher/core/launcher_udp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/plat_net_addr.h"
#include "platform/plat_udp.h"

namespace {

// Finds UDP ports that can be bound and edits the port in endpoint texts. Availability is tested
// by binding a socket and closing it again, so the answer holds only for that moment and the
// caller's own bind can still fail. The endpoint functions work on text alone.
constexpr int k_default_port = 7777;
constexpr int k_guest_first = 7778, k_guest_ports = 32;

// Swaps the two low bytes: 7777 is 0x1E61 and becomes 0x611E, stored as 1E 61 on a little-endian
// machine.
uint16_t to_be16(int port) { return uint16_t(((port & 0xFF) << 8) | ((port >> 8) & 0xFF)); }

} // namespace

int launcher_udp_port_available(int port)
{
    if (port < 1 || port > 65535)
        return 0;
    const int64_t s = plat_udp_socket();
    if (s < 0)
        return 0;
    PlatSockaddrIn addr{};
    addr.family = k_plat_af_inet;
    addr.port_be = to_be16(port);
    const bool bound = plat_socket_bind(s, &addr) == 0;
    plat_socket_close(s);
    return bound ? 1 : 0;
}

int launcher_udp_find_free_port(int start, int count)
{
    if (start < 1 || start > 65535)
        start = k_default_port;
    if (count < 1)
        count = 32;
    // Near the top the range is shortened: start 65530 with count 32 tries six ports.
    for (int i = 0; i < count && start + i <= 65535; i++)
        if (launcher_udp_port_available(start + i))
            return start + i;
    return -1;
}

int launcher_udp_prepare_guest_bind(char* buffer, size_t capacity)
{
    int port = -1;
    for (int i = 0; i < k_guest_ports && port < 0; i++)
        if (launcher_udp_port_available(k_guest_first + i))
            port = k_guest_first + i;
    if (port < 0 || !buffer || capacity < 16)
        return -1;
    const int n = std::snprintf(buffer, capacity, "0.0.0.0:%d", port);
    return n > 0 && size_t(n) < capacity ? 0 : -1;
}

int launcher_endpoint_port(const char* endpoint)
{
    const char* colon = endpoint ? std::strrchr(endpoint, ':') : nullptr;
    if (!colon || !colon[1])
        return k_default_port;
    // atoi gives 0 for text without a leading number, which falls back to the default port.
    const int port = std::atoi(colon + 1);
    return port >= 1 && port <= 65535 ? port : k_default_port;
}

int launcher_endpoint_set_port(char* buffer, size_t capacity, int port)
{
    if (!buffer || capacity < 4 || port < 1 || port > 65535)
        return -1;
    char host[64];
    const char* colon = std::strrchr(buffer, ':');
    size_t length = colon ? size_t(colon - buffer) : std::strlen(buffer);
    if (length > sizeof host - 1)
        length = sizeof host - 1;
    std::memcpy(host, buffer, length);
    host[length] = 0;
    char out[80];
    const int n = std::snprintf(out, sizeof out, "%s:%d", host[0] ? host : "0.0.0.0", port);
    if (n < 0 || size_t(n) >= capacity)
        return -1;
    // The buffer is touched only after the fit check, so a failed call leaves the old endpoint
    // intact.
    std::memcpy(buffer, out, size_t(n) + 1);
    return 0;
}
