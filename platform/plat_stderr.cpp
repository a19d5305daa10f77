// POSIX side of the standard-error descriptors (see plat_stderr.h).
#include "platform/plat_stderr.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

// Thin wrappers over descriptor calls that keep no state of their own and reduce each outcome to a
// flag, a descriptor or a count. Loops restart interrupted reads, writes and waits, so EINTR does
// not surface as a failure there. plat_fd_set_nonblocking has to come before plat_fd_read_now,
// which relies on the descriptor's mode to return at once.
int plat_fd_is_open(int fd)
{
    return fd >= 0 && fcntl(fd, F_GETFD) != -1 ? 1 : 0;
}

int plat_fd_duplicate(int fd)
{
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int plat_fd_duplicate_onto(int from, int to)
{
    for (;;) {
        if (dup2(from, to) >= 0)
            return 1;
        if (errno != EINTR)
            return 0;
    }
}

int plat_pipe_private(int fds[2], int buffer_bytes)
{
    if (pipe2(fds, O_CLOEXEC) != 0)
        return 0;
    if (buffer_bytes > 0)
        (void)fcntl(fds[1], F_SETPIPE_SZ, buffer_bytes); // a smaller pipe still works
    return 1;
}

int plat_create_new_private(const char* path)
{
    for (;;) {
        // O_EXCL makes an existing path, even a symbolic link, an error instead of opening it.
        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

long plat_fd_read(int fd, void* buf, size_t size)
{
    for (;;) {
        const ssize_t n = read(fd, buf, size);
        if (n >= 0 || errno != EINTR)
            return long(n);
    }
}

int plat_fd_write_all(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes ends the loop too, since retrying it could spin without progress.
        if (n <= 0)
            return 0;
        p += n;
        size -= size_t(n);
    }
    return 1;
}

int plat_fd_set_nonblocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 ? 1 : 0;
}

int plat_fd_wait_readable(int fd)
{
    for (;;) {
        pollfd p = { fd, POLLIN, 0 };
        const int r = poll(&p, 1, -1);
        // A hang-up also gives 1 here, so the reader then finds the end from a read of 0.
        if (r == 1)
            return 1;
        if (r < 0 && errno != EINTR)
            return 0;
    }
}

long plat_fd_read_now(int fd, void* buf, size_t size)
{
    for (;;) {
        const ssize_t n = read(fd, buf, size);
        if (n >= 0)
            return long(n);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
    }
}

int plat_fd_write_if_room(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        pollfd q = { fd, POLLOUT, 0 };
        if (poll(&q, 1, 0) != 1 || !(q.revents & POLLOUT))
            return 0;
        // A pipe with room reported has at least PIPE_BUF (4,096) bytes free.
        const size_t piece = size < 4096 ? size : 4096;
        // Room is asked for again before each piece: 10,000 bytes go as 4,096, 4,096 and 1,808. A
        // refusal midway leaves the earlier pieces written.
        if (!plat_fd_write_all(fd, p, piece))
            return 0;
        p += piece;
        size -= piece;
    }
    return 1;
}
