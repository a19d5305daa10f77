// IPv4 addresses on the BSD socket calls (inet_pton, getaddrinfo).
#include "platform/plat_net_addr.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

// Turns host texts into IPv4 socket addresses, trying the wildcard, then a dotted quad, then the
// resolver. The host-and-port form checks its port itself and passes the host on to the same
// steps. Records are copied bytewise between PlatSockaddrIn and sockaddr_in, which holds only
// while these layout checks do.
static_assert(sizeof(sockaddr_in) == sizeof(PlatSockaddrIn));
static_assert(offsetof(sockaddr_in, sin_family) == offsetof(PlatSockaddrIn, family));
static_assert(offsetof(sockaddr_in, sin_port) == offsetof(PlatSockaddrIn, port_be));
static_assert(offsetof(sockaddr_in, sin_addr) == offsetof(PlatSockaddrIn, addr_be));
static_assert(AF_INET == k_plat_af_inet);

int plat_ipv4_resolve(const char* host, uint16_t port, PlatSockaddrIn* out)
{
    if (!out)
        return -1;
    // Clears the padding as well. A failed lookup leaves the address zero, which reads as the
    // wildcard, so the result must be checked before out is used.
    std::memset(out, 0, sizeof(*out));
    out->family = AF_INET;
    out->port_be = htons(port);
    if (!host || !host[0] || std::strcmp(host, "0.0.0.0") == 0) {
        out->addr_be = htonl(INADDR_ANY);
        return 0;
    }
    in_addr a{};
    if (inet_pton(AF_INET, host, &a) == 1) {
        out->addr_be = a.s_addr;
        return 0;
    }
    // Room for the longest port, "65535", and its NUL.
    char service[8];
    std::snprintf(service, sizeof service, "%u", unsigned(port));
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, service, &hints, &res) != 0)
        return -1;
    int rc = -1;
    for (const addrinfo* ai = res; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
            // Replaces the port set above too; it comes back the same because the service text
            // carried it.
            std::memcpy(out, ai->ai_addr, sizeof(*out));
            rc = 0;
            break;
        }
    }
    freeaddrinfo(res);
    return rc;
}

int netplay_hostport_addr(const char* text, sockaddr_in* out)
{
    if (!text || !out)
        return -1;
    const char* colon = std::strrchr(text, ':');
    // An empty port is refused, an empty host is not: ":7000" becomes the wildcard with port 7000.
    if (!colon || !colon[1] || colon - text > 127)
        return -1;
    const std::string host(text, size_t(colon - text));
    unsigned long port = 0;
    for (const char* p = colon + 1; *p; p++) {
        if (*p < '0' || *p > '9')
            return -1;
        port = port * 10 + unsigned(*p - '0');
        // Checked after each digit, so a long run of digits cannot overflow: "70000" stops at its
        // fifth.
        if (port >= 65536)
            return -1;
    }
    PlatSockaddrIn a;
    if (plat_ipv4_resolve(host.c_str(), uint16_t(port), &a) != 0)
        return -1;
    std::memcpy(out, &a, sizeof(a));
    return 0;
}
