// The netplay library's OS layer: IPv4 UDP sockets and their options, datagram send and
// receive, a readiness wait, the clocks and sleeps, random bytes, and host-and-port texts
// parsed and resolved. Everything else in the library reaches the system only through these
// sknt_os_ calls (which make theirs through platform/), so transport, sessions and the
// connectivity code are written against one small surface.
//
// Words: a socket is a handle, SKNT_SOCKET_INVALID when there is none (handle variables the
// library owns start there and go back there when closed); an address is a 16-byte
// SkntSockaddrIn (family, port and address in network byte order). Clocks are milliseconds,
// unsigned 64-bit; the monotonic one is the library's time base for every deadline.
//
// The clocks have one seam: sknt_os_clock_set puts a table of the caller's in front of the
// monotonic clock, the wall clock and the sleep, so tests drive the library's time rules
// without waiting. Every call may be made from any thread.
#pragma once

#include "platform/plat_net_addr.h"

#include <cstddef>
#include <cstdint>

typedef int64_t SkntSocket;
#define SKNT_SOCKET_INVALID ((SkntSocket)-1)

typedef PlatSockaddrIn SkntSockaddrIn;

// Start-up of the socket layer: nothing to do here, always 0.
int sknt_os_startup(void);
int sknt_os_socket_valid(SkntSocket s); // 1 unless s is the invalid handle
// A new UDP socket (IPv4), or SKNT_SOCKET_INVALID.
SkntSocket sknt_os_socket_create_dgram(void);
// Closes *s when s is set and *s valid, and stores the invalid handle.
void sknt_os_socket_destroy(SkntSocket* s);
// The socket option with 1 for any non-zero flag, 0 otherwise (rcvbuf: the byte count as
// given); 0 on success, -1 on failure.
int sknt_os_setsockopt_reuseaddr(SkntSocket s, int flag);
int sknt_os_setsockopt_broadcast(SkntSocket s, int flag);
int sknt_os_setsockopt_recvbuf(SkntSocket s, int bytes);
int sknt_os_bind(SkntSocket s, const SkntSockaddrIn* addr); // 0 on success
int sknt_os_set_nonblocking(SkntSocket s);                   // 0 on success
// One datagram: its byte count, or -1. from and would_block may be null; would_block is
// cleared, then set to 1 when the failure is only that nothing is waiting on a non-blocking
// socket.
int sknt_os_recvfrom(SkntSocket s, void* buf, int capacity, SkntSockaddrIn* from, int* would_block);
int sknt_os_sendto(SkntSocket s, const void* data, int length, const SkntSockaddrIn* to); // bytes or -1
// Waits up to ms milliseconds (negative: 0) for the socket to be readable: -1 for the invalid
// socket or a failed wait, 0 on time-out, 1 when readable (or in error, or hung up).
int sknt_os_poll_recv(SkntSocket s, int ms);
int sknt_os_last_error(void); // the system's code of the last failing call on this thread

uint64_t sknt_os_wall_ms(void);      // milliseconds since 1970-01-01 UTC
uint64_t sknt_os_monotonic_ms(void); // milliseconds since an arbitrary fixed point
void sknt_os_sleep_micros(uint32_t micros); // 0 returns at once

// Fills buf with random bytes: 0, or -1 for a null buffer with a length or a failing
// generator. Length 0 succeeds, whatever buf is.
int sknt_os_random_bytes(void* buf, size_t length);

// "host:port" split at its last ':' (so "a:b:9" is host "a:b"; bracketed IPv6 is not read).
// With a host buffer of non-zero capacity the host is written first ("0.0.0.0" when empty;
// a host as long as the capacity or longer fails), so a call that then fails on the port may
// already have written it. The port is a decimal below 65536 that takes the whole rest (0 is
// allowed). 0, or -1 (no text, no out port, no colon, nothing after it, a bad port).
int sknt_os_parse_hostport(const char* text, char* host, size_t host_capacity, uint16_t* port);
// host and port as an IPv4 address (the rules of plat_ipv4_resolve): null, empty or "0.0.0.0"
// the wildcard, a dotted quad as it is, else the resolver's first IPv4 answer. 0 or -1.
int sknt_os_resolve_sockaddr(const char* host, uint16_t port, SkntSockaddrIn* out);

// The clock seam. Slots left null keep the real clock; user is passed to each. The table is
// the caller's and must stay valid until it is replaced; null puts the real clocks back.
struct SkntOsClock {
    uint64_t (*monotonic_ms)(void* user);
    uint64_t (*wall_ms)(void* user);
    void (*sleep_micros)(void* user, uint32_t micros);
    void* user;
};
void sknt_os_clock_set(const SkntOsClock* clock);
