// IPv4 TCP sockets for the debug server: one listening socket on the loopback address and
// the connections it accepts, every wait bounded so the server's thread can notice a stop;
// non-blocking outgoing connections for the netplay library's HTTP client; and the stream
// calls of the lobby's WebSocket (whole sends, plain receives, the peer's address).
// Sockets are descriptors (-1 invalid, closed with plat_socket_close of plat_udp.h), made
// close-on-exec; sends never raise SIGPIPE. Results follow the socket calls with errno kept
// (plat_socket_last_error). Any thread.
#pragma once

#include "platform/plat_net_addr.h"

#include <cstddef>
#include <cstdint>

// A TCP socket over IPv4, or -1.
int64_t plat_tcp_socket(void);
// SO_REUSEADDR, bound to 127.0.0.1:port and listening with the backlog: 0, or -1.
int64_t plat_tcp_bind_loopback_listen(int64_t s, uint16_t port, int backlog);
// The port a bound socket has (useful after binding port 0), 0 when unknown.
uint16_t plat_tcp_local_port(int64_t s);
// Waits up to ms milliseconds for a connection: its descriptor (close-on-exec), -1 when none
// came in time or the socket failed (errno says which: EAGAIN for the time-out).
int64_t plat_tcp_accept(int64_t listener, int ms);
// Receives into buf, waiting up to ms milliseconds: the byte count, 0 when the peer closed,
// -1 on an error, -2 when nothing came in time.
long plat_tcp_recv(int64_t s, void* buf, size_t capacity, int ms);
// Sends one piece with SO_SNDTIMEO of ms milliseconds: the bytes sent (at least 1), or -1 on
// an error, a closed peer or the time-out.
long plat_tcp_send(int64_t s, const void* data, size_t length, int ms);

// A blocking connection to host and port (decimal text), IPv4 or IPv6 as the resolver answers
// (getaddrinfo, stream sockets), each address tried in turn with its connect bounded to ms
// milliseconds (a non-blocking connect and poll); the connected socket is blocking with
// SO_RCVTIMEO and SO_SNDTIMEO of ms. The socket, or -1 with *failure (may be null) 1 when the
// name did not resolve, 2 when no address connected.
int64_t plat_tcp_connect_bounded(const char* host, const char* port, int ms, int* failure);
// The same over IPv4 addresses only.
int64_t plat_tcp_connect_bounded_ipv4(const char* host, const char* port, int ms, int* failure);

// Non-blocking outgoing connections, for the netplay library's small HTTP client: a socket of
// plat_tcp_socket made non-blocking and connecting to an IPv4 address. 0 when the connection
// is made or under way, -1 on any other failure.
int plat_tcp_connect_start(int64_t s, const PlatSockaddrIn* to);
// Whether a started connection has finished, without waiting: 1 connected, 0 still under way,
// -1 failed (the socket's pending error, or an error or hang-up condition).
int plat_tcp_connect_ready(int64_t s);
// One send or receive that never waits: the bytes moved (a receive gives 0 when the peer
// closed), or -1; would_block (may be null) is cleared and set to 1 when the failure is only
// that the socket cannot move data now. Sends never raise SIGPIPE.
long plat_tcp_send_now(int64_t s, const void* data, size_t length, int* would_block);
long plat_tcp_recv_now(int64_t s, void* buf, size_t capacity, int* would_block);

// The lobby's WebSocket stream. Sends all length bytes, waiting up to ms milliseconds each
// time the socket cannot take more (interrupted calls restarted): 0, or -1 on an error, a
// closed peer or the time-out.
int plat_tcp_send_all(int64_t s, const void* data, size_t length, int ms);
// One receive as the socket's own mode has it (a blocking socket waits): the bytes, 0 when the
// peer closed, or -1; would_block (may be null) as for plat_tcp_recv_now.
long plat_tcp_recv_plain(int64_t s, void* buf, size_t capacity, int* would_block);
// The connected peer's address as numeric text (IPv4 or IPv6) into out: 0, or -1 with out
// emptied.
int plat_tcp_peer_ip(int64_t s, char* out, size_t size);
