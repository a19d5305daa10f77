// TCP on the BSD calls for the debug server (see plat_tcp.h). Waits use poll so an
// interrupted wait is restarted with what is left of its time.
#include "platform/plat_tcp.h"

#include <cerrno>
#include <fcntl.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>

namespace {

// Wraps TCP sockets in calls whose waits are mostly bounded in milliseconds. A server goes through
// socket, bind and listen, then accept; the timed accept and receive first wait in wait_for, which
// measures against this monotonic clock, and then make the socket call. Outgoing connections
// either start without waiting and are polled for completion, or go through connect_bounded, which
// tries each resolved address with connect_one. The immediate and plain transfers share move_now.
// The socket's own mode and time-outs are the only state carried from one call to the next.
int64_t now_ms(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// 1 when fd has the event within ms, 0 on the time-out, -1 on an error.
int wait_for(int fd, short events, int ms)
{
    // The end is fixed once, so signals cannot stretch the wait: of 500 ms, an interruption after
    // 200 leaves 300 for the next poll. A negative ms becomes a single check.
    const int64_t end = now_ms() + (ms < 0 ? 0 : ms);
    for (;;) {
        pollfd p = { fd, events, 0 };
        const int64_t left = end - now_ms();
        const int r = poll(&p, 1, left > 0 ? int(left) : 0);
        // Error and hang-up conditions also count as ready; the socket call that follows reports
        // what happened.
        if (r >= 0)
            return r > 0 ? 1 : 0;
        if (errno != EINTR)
            return -1;
    }
}

} // namespace

int64_t plat_tcp_socket(void)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? -1 : fd;
}

int64_t plat_tcp_bind_loopback_listen(int64_t s, uint16_t port, int backlog)
{
    const int one = 1;
    // Must precede bind to have effect; it lets a restarted server take the port while old
    // connections linger in TIME_WAIT.
    if (setsockopt(int(s), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        return -1;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(int(s), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        return -1;
    return listen(int(s), backlog) == 0 ? 0 : -1;
}

uint16_t plat_tcp_local_port(int64_t s)
{
    sockaddr_in a = {};
    socklen_t len = sizeof a;
    if (getsockname(int(s), reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

int64_t plat_tcp_accept(int64_t listener, int ms)
{
    const int w = wait_for(int(listener), POLLIN, ms);
    if (w <= 0) {
        // A poll that times out does not set errno, so it is set here to let the caller tell a
        // time-out from a failure.
        if (w == 0)
            errno = EAGAIN;
        return -1;
    }
    for (;;) {
        const int fd = accept4(int(listener), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0 || errno != EINTR)
            return fd < 0 ? -1 : fd;
    }
}

long plat_tcp_recv(int64_t s, void* buf, size_t capacity, int ms)
{
    const int w = wait_for(int(s), POLLIN, ms);
    if (w <= 0)
        return w == 0 ? -2 : -1;
    for (;;) {
        // Readiness can be gone by the time of this call, so MSG_DONTWAIT keeps a blocking socket
        // from waiting past ms; that case is reported as nothing received.
        const ssize_t n = recv(int(s), buf, capacity, MSG_DONTWAIT);
        if (n >= 0)
            return long(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return -2;
        if (errno != EINTR)
            return -1;
    }
}

long plat_tcp_send(int64_t s, const void* data, size_t length, int ms)
{
    // Splits milliseconds into seconds and microseconds: 1500 gives 1 and 500,000. The option
    // stays on the socket after this call.
    timeval tv = { ms / 1000, (ms % 1000) * 1000 };
    setsockopt(int(s), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    for (;;) {
        const ssize_t n = send(int(s), data, length, MSG_NOSIGNAL);
        // May be fewer bytes than length; the caller sends the rest.
        if (n > 0)
            return long(n);
        if (n < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

int plat_tcp_connect_start(int64_t s, const PlatSockaddrIn* to)
{
    if (s < 0 || !to)
        return -1;
    const int fd = int(s);
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(to), sizeof(*to)) == 0)
        return 0;
    // An interrupted connect carries on in the kernel, so it counts as under way like EINPROGRESS,
    // and plat_tcp_connect_ready settles the outcome.
    return (errno == EINPROGRESS || errno == EAGAIN || errno == EINTR) ? 0 : -1;
}

int plat_tcp_connect_ready(int64_t s)
{
    if (s < 0)
        return -1;
    pollfd p = { int(s), POLLOUT, 0 };
    const int r = poll(&p, 1, 0);
    if (r < 0)
        return errno == EINTR ? 0 : -1;
    if (r == 0)
        return 0;
    // A socket also becomes writable when its connect fails, so POLLOUT alone proves nothing; the
    // pending error decides. Reading SO_ERROR clears it.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(int(s), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
        return -1;
    if (p.revents & (POLLERR | POLLNVAL))
        return -1;
    return (p.revents & POLLOUT) ? 1 : -1;
}

namespace {

// One send or receive (with MSG_DONTWAIT unless in the socket's own mode), interrupted calls
// restarted.
long move_now(int64_t s, void* buf, size_t length, bool sending, int* would_block, bool own_mode = false)
{
    if (would_block)
        *would_block = 0;
    // In the socket's own mode no flag is added, so a blocking socket waits, up to its SO_RCVTIMEO
    // or SO_SNDTIMEO if one is set.
    const int dontwait = own_mode ? 0 : MSG_DONTWAIT;
    for (;;) {
        const ssize_t n = sending ? send(int(s), buf, length, MSG_NOSIGNAL | dontwait)
                                  : recv(int(s), buf, length, dontwait);
        if (n >= 0)
            return long(n);
        if (errno == EINTR)
            continue;
        if (would_block && (errno == EAGAIN || errno == EWOULDBLOCK))
            *would_block = 1;
        return -1;
    }
}

} // namespace

long plat_tcp_send_now(int64_t s, const void* data, size_t length, int* would_block)
{
    // The const is dropped only to share move_now's parameter; its sending branch just reads the
    // buffer.
    return move_now(s, const_cast<void*>(data), length, true, would_block);
}

long plat_tcp_recv_now(int64_t s, void* buf, size_t capacity, int* would_block)
{
    return move_now(s, buf, capacity, false, would_block);
}

namespace {

// One address: connected within ms, then blocking with both time-outs; -1 otherwise.
int connect_one(const addrinfo* ai, int ms)
{
    // Non-blocking from creation, so connect returns EINPROGRESS and the poll below, not the
    // kernel's own long time-out, limits the wait.
    const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0)
        return -1;
    bool ok = connect(fd, ai->ai_addr, ai->ai_addrlen) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd p = { fd, POLLOUT, 0 };
        int rc;
        while ((rc = poll(&p, 1, ms)) < 0 && errno == EINTR) {
        }
        int err = 0;
        socklen_t len = sizeof err;
        ok = rc == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    const int flags = fcntl(fd, F_GETFL, 0);
    // Only O_NONBLOCK is removed; the other status flags keep their values.
    if (ok)
        ok = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    if (ok) {
        timeval tv = { ms / 1000, (ms % 1000) * 1000 };
        ok = setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
             setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
    }
    // Every failure after the socket was made ends here, so the descriptor is closed exactly once.
    if (!ok) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

namespace {

int64_t connect_bounded(const char* host, const char* port, int ms, int* failure, int family)
{
    // Set in advance to cover null arguments and a failed lookup, and changed to 2 once addresses
    // have been tried. A successful connection leaves 1 behind, so read it only when the result is
    // -1.
    if (failure)
        *failure = 1;
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (!host || !port || getaddrinfo(host, port, &hints, &list) != 0 || !list)
        return -1;
    int fd = -1;
    // The limit applies to each address: three that do not answer, at 2000 ms each, take about 6
    // seconds, plus the lookup, which ms does not bound.
    for (const addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next)
        fd = connect_one(ai, ms < 0 ? 0 : ms);
    freeaddrinfo(list);
    if (fd < 0 && failure)
        *failure = 2;
    return fd;
}

} // namespace

int64_t plat_tcp_connect_bounded(const char* host, const char* port, int ms, int* failure)
{
    return connect_bounded(host, port, ms, failure, AF_UNSPEC);
}

int64_t plat_tcp_connect_bounded_ipv4(const char* host, const char* port, int ms, int* failure)
{
    return connect_bounded(host, port, ms, failure, AF_INET);
}

int plat_tcp_send_all(int64_t s, const void* data, size_t length, int ms)
{
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        // MSG_DONTWAIT applies even on a blocking socket, so a full send buffer leads to wait_for
        // and its limit.
        const ssize_t n = send(int(s), p, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            length -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Each wait gets the full ms, so a slow peer that keeps taking data can hold the call much
        // longer in total.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(int(s), POLLOUT, ms) > 0)
            continue;
        // Part of the data may already have gone, and the count is not returned, so the stream
        // cannot be resumed from here.
        return -1;
    }
    return 0;
}

long plat_tcp_recv_plain(int64_t s, void* buf, size_t capacity, int* would_block)
{
    // On a socket from connect_bounded, an expired SO_RCVTIMEO shows as EAGAIN, so it sets
    // would_block as well.
    return move_now(s, buf, capacity, false, would_block, true);
}

int plat_tcp_peer_ip(int64_t s, char* out, size_t size)
{
    if (!out || size == 0)
        return -1;
    out[0] = 0;
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (getpeername(int(s), reinterpret_cast<sockaddr*>(&ss), &len) != 0)
        return -1;
    const void* a = ss.ss_family == AF_INET6 ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr)
                                             : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&ss)->sin_addr);
    // The family is checked before inet_ntop reads the address chosen above, so another family
    // fails without being converted. A buffer too small for the text fails too.
    if ((ss.ss_family != AF_INET && ss.ss_family != AF_INET6) || !inet_ntop(ss.ss_family, a, out, socklen_t(size))) {
        out[0] = 0;
        return -1;
    }
    return 0;
}
