// IPv4 socket addresses for the netplay code: the 16-byte record it keeps (laid out as the
// system's sockaddr_in, so the socket calls take it as it is), host texts resolved to one, and
// host and port written as one text ("10.0.0.2:7000", ":7000", "name:7000"). Callers: the
// netplay library's OS layer and the netplay start-failure diagnosis (test-binding the bind
// address, checking the peer's). Any thread.
#pragma once

#include <cstdint>

struct sockaddr_in;

// sockaddr_in's layout: family, port and address in network byte order, 8 zero bytes.
struct PlatSockaddrIn {
    uint16_t family;
    uint16_t port_be;
    uint32_t addr_be;
    uint8_t zero[8];
};
static_assert(sizeof(PlatSockaddrIn) == 16);

// The family value of an IPv4 address.
inline constexpr uint16_t k_plat_af_inet = 2;

// out cleared, family IPv4 and port set; a null or empty host or "0.0.0.0" is the wildcard; a
// dotted quad (inet_pton) is taken as it is; else the first IPv4 answer of the resolver
// (getaddrinfo with the port in decimal, UDP), copied whole. 0, or -1 without an answer or
// without out.
int plat_ipv4_resolve(const char* host, uint16_t port, PlatSockaddrIn* out);

// Split at the last ':'; the port a decimal below 65536 with nothing after it; the host (at
// most 127 characters) as plat_ipv4_resolve takes it. 0 with *out filled, -1 for anything
// else (out is then unspecified).
int netplay_hostport_addr(const char* text, sockaddr_in* out);
