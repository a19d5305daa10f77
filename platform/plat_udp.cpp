// IPv4 UDP sockets on the BSD calls; interrupted receives and waits are restarted so a signal
// (the program's SIGINT and SIGTERM handlers) never reads as a socket error.
#include "platform/plat_udp.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Wraps IPv4 datagram sockets, passing results through as 0, a count or -1 and leaving the cause
// in errno. A socket is created, given options, bound and possibly made non-blocking, then used
// with plat_socket_poll_recv and the receive and send calls. plat_socket_last_error has to be read
// before another call on the thread changes errno.
int64_t plat_udp_socket(void)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return fd < 0 ? k_plat_socket_invalid : fd;
}

void plat_socket_close(int64_t s)
{
    if (s >= 0)
        close(int(s));
}

int plat_socket_set(int64_t s, PlatSockFlag flag, int value)
{
    // Any flag other than the first two is treated as the receive buffer size.
    const int name = flag == PLAT_SOCK_REUSEADDR ? SO_REUSEADDR : flag == PLAT_SOCK_BROADCAST ? SO_BROADCAST : SO_RCVBUF;
    return setsockopt(int(s), SOL_SOCKET, name, &value, sizeof value) == 0 ? 0 : -1;
}

int plat_socket_bind(int64_t s, const PlatSockaddrIn* addr)
{
    if (!addr) {
        // No system call has failed here, so errno is set by hand for plat_socket_last_error.
        errno = EINVAL;
        return -1;
    }
    return bind(int(s), reinterpret_cast<const sockaddr*>(addr), sizeof(*addr)) == 0 ? 0 : -1;
}

int plat_socket_set_nonblocking(int64_t s)
{
    const int flags = fcntl(int(s), F_GETFL);
    if (flags < 0)
        return -1;
    return fcntl(int(s), F_SETFL, flags | O_NONBLOCK) == 0 ? 0 : -1;
}

int plat_socket_recvfrom(int64_t s, void* buf, size_t capacity, PlatSockaddrIn* from, int* would_block)
{
    if (would_block)
        *would_block = 0;
    ssize_t n;
    do {
        // Reset on each attempt because recvfrom uses it for both the space offered and the size
        // returned.
        socklen_t len = sizeof(PlatSockaddrIn);
        n = recvfrom(int(s), buf, capacity, 0, reinterpret_cast<sockaddr*>(from), from ? &len : nullptr);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (would_block && (errno == EAGAIN || errno == EWOULDBLOCK))
            *would_block = 1;
        return -1;
    }
    // Zero is an empty datagram, not a closed peer; one longer than capacity is cut to fit and its
    // remainder lost.
    return int(n);
}

int plat_socket_sendto(int64_t s, const void* data, size_t length, const PlatSockaddrIn* to)
{
    // With a null destination the length is 0 too, which suits only a connected socket.
    const ssize_t n = sendto(int(s), data, length, 0, reinterpret_cast<const sockaddr*>(to), to ? sizeof(*to) : 0);
    return n < 0 ? -1 : int(n);
}

int plat_socket_poll_recv(int64_t s, int ms)
{
    pollfd p{};
    p.fd = int(s);
    p.events = POLLIN | POLLRDNORM | POLLRDBAND;
    int rc;
    do
        rc = poll(&p, 1, ms < 0 ? 0 : ms);
    while (rc < 0 && errno == EINTR);
    if (rc <= 0)
        return rc;
    // Errors and hang-ups count as readable so that the caller's next receive collects them.
    return (p.revents & (POLLIN | POLLRDNORM | POLLRDBAND | POLLERR | POLLHUP)) ? 1 : 0;
}

int plat_socket_last_error(void)
{
    return errno;
}
