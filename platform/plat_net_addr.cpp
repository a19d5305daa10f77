// netplay_hostport_addr on the BSD socket calls (inet_pton, getaddrinfo).
#include "platform/plat_net_addr.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

int netplay_hostport_addr(const char* text, sockaddr_in* out)
{
    if (!text || !out)
        return -1;
    const char* colon = std::strrchr(text, ':');
    if (!colon || !colon[1] || colon - text > 127)
        return -1;
    const std::string host(text, size_t(colon - text));
    unsigned long port = 0;
    for (const char* p = colon + 1; *p; p++) {
        if (*p < '0' || *p > '9')
            return -1;
        port = port * 10 + unsigned(*p - '0');
        if (port >= 65536)
            return -1;
    }
    std::memset(out, 0, sizeof(*out));
    out->sin_family = AF_INET;
    out->sin_port = htons(u_short(port));
    if (host.empty() || host == "0.0.0.0") {
        out->sin_addr.s_addr = htonl(INADDR_ANY);
        return 0;
    }
    if (inet_pton(AF_INET, host.c_str(), &out->sin_addr) == 1)
        return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
        return -1;
    int rc = -1;
    for (const addrinfo* a = res; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            out->sin_addr = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
            rc = 0;
            break;
        }
    }
    freeaddrinfo(res);
    return rc;
}
