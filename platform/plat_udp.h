// IPv4 UDP sockets for the netplay library's OS layer (netplay/lib/sknt_os.h), which owns
// every rule above the system calls: a socket is a descriptor, -1 when invalid; addresses are
// PlatSockaddrIn records. Results follow the socket calls (0 or -1, byte counts or -1) with
// errno kept for plat_socket_last_error. Any thread.
#pragma once

#include "platform/plat_net_addr.h"

#include <cstddef>
#include <cstdint>

inline constexpr int64_t k_plat_socket_invalid = -1;

enum PlatSockFlag : uint8_t {
    PLAT_SOCK_REUSEADDR, // SO_REUSEADDR
    PLAT_SOCK_BROADCAST, // SO_BROADCAST
    PLAT_SOCK_RCVBUF,    // SO_RCVBUF, the value in bytes
};

int64_t plat_udp_socket(void);    // a new IPv4 UDP socket, or -1
void plat_socket_close(int64_t s); // -1 is ignored
int plat_socket_set(int64_t s, PlatSockFlag flag, int value);
int plat_socket_bind(int64_t s, const PlatSockaddrIn* addr);
int plat_socket_set_nonblocking(int64_t s);
// One datagram into buf; from (may be null) gets the sender. would_block (may be null) is
// cleared, and set to 1 when the socket is non-blocking and nothing is waiting. Interrupted
// calls are restarted.
int plat_socket_recvfrom(int64_t s, void* buf, size_t capacity, PlatSockaddrIn* from, int* would_block);
int plat_socket_sendto(int64_t s, const void* data, size_t length, const PlatSockaddrIn* to);
// poll for input for up to ms milliseconds (a negative wait is 0): -1 and 0 as poll gives them,
// else 1 when the socket is readable or in error or hung up, 0 otherwise.
int plat_socket_poll_recv(int64_t s, int ms);
// The errno of the calling thread's last failing call.
int plat_socket_last_error(void);
