// This machine's IPv4 addresses, for the netplay library's ranked address list: the addresses
// of every interface that is up with the interface's name (getifaddrs), and the local address
// the routing table would pick toward a destination (a connected UDP socket; nothing is sent);
// for the home-router code the kernel's route table. Any thread.
#pragma once

#include "platform/plat_net_addr.h"

#include <cstddef>
#include <cstdint>

// each is called once per address, in host byte order, with the interface's name. 0, or -1
// when the list cannot be read.
int plat_ipv4_interfaces(void (*each)(void* user, uint32_t addr, const char* name), void* user);
// The same without loopback interfaces.
int plat_ipv4_interfaces_no_loopback(void (*each)(void* user, uint32_t addr, const char* name), void* user);

// The source address (host byte order) of a route toward dest: 0 and *out, or -1 (no route,
// no socket).
int plat_ipv4_route_source(const PlatSockaddrIn* dest, uint32_t* out);

// The kernel's IPv4 route table in its text form (/proc/net/route: a header line, then one
// line per route with the interface, destination and gateway in hexadecimal), terminated and
// cut to capacity - 1 bytes: the bytes read, or -1 when it cannot be read.
long plat_ipv4_route_table(char* out, size_t capacity);
