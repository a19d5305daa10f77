// An IPv4 socket address from a host-order address and port, for the LAN tests' sockets.
#pragma once

#include "platform/plat_net_addr.h"

#include <cstdint>

inline PlatSockaddrIn lan_addr(uint32_t ip, uint16_t port)
{
    PlatSockaddrIn a{};
    a.family = k_plat_af_inet;
    a.addr_be = __builtin_bswap32(ip);
    a.port_be = __builtin_bswap16(port);
    return a;
}
