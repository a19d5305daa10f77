// Descriptor-checked opens and canonical paths (see plat_file_handle.h) over open(2) with
// O_NOFOLLOW, fstat, realpath and /proc/self/fd.
#include "platform/plat_file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Copies the text with its terminator or nothing at all: 5 characters need a cap of at least 6.
int copy_out(const char* text, char* out, size_t cap)
{
    const size_t n = std::strlen(text);
    if (!out || n + 1 > cap)
        return 0;
    std::memcpy(out, text, n + 1);
    return 1;
}

} // namespace

// The verdict comes apart from the descriptor: a file that fails a check is still returned open,
// with *privacy naming the first check that failed, and the caller has to close it.
int plat_open_nofollow(const char* path, PlatPrivacy* privacy)
{
    // Set before the first return, so a failed open also leaves a defined verdict.
    if (privacy)
        *privacy = PLAT_PRIVACY_MISSING;
    if (!path)
        return -1;
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st;
    PlatPrivacy p = PLAT_PRIVATE;
    // The first test that matches decides, so a FIFO of another owner counts as the wrong kind.
    // Putting a regular file back into blocking mode is part of the chain: success makes that
    // condition false and the owner and write-bit tests still run.
    if (fstat(fd, &st) != 0)
        p = PLAT_PRIVACY_MISSING;
    else if (S_ISREG(st.st_mode) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        p = PLAT_PRIVACY_MISSING;
    else if (!S_ISREG(st.st_mode))
        p = PLAT_PRIVACY_WRONG_KIND;
    else if (st.st_uid != geteuid())
        p = PLAT_PRIVACY_OTHER_OWNER;
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        p = PLAT_PRIVACY_SHARED_WRITE;
    if (privacy)
        *privacy = p;
    return fd;
}

void plat_close_fd(int fd)
{
    if (fd >= 0)
        close(fd);
}

PlatReadResult plat_read_regular_file(const char* path, int follow_links, std::string& out)
{
    out.clear();
    if (!path || !*path) {
        errno = ENOENT;
        return PLAT_READ_MISSING;
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (errno == ENOENT)
            return PLAT_READ_MISSING;
        // With O_NOFOLLOW a link as the last component fails with ELOOP, which is a refusal and
        // not an I/O failure.
        return errno == ELOOP ? PLAT_READ_REFUSED : PLAT_READ_FAILED;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // close may overwrite errno, so the value the caller is to see is kept across it.
        const int e = errno;
        close(fd);
        errno = e;
        return PLAT_READ_FAILED;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return PLAT_READ_REFUSED;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int e = errno;
        close(fd);
        errno = e;
        return PLAT_READ_FAILED;
    }
    char block[16384];
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n > 0) {
            out.append(block, size_t(n));
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        const int e = errno;
        close(fd);
        // Blocks read before the failure are dropped, so a caller never gets part of a file.
        out.clear();
        errno = e;
        return PLAT_READ_FAILED;
    }
    close(fd);
    return PLAT_READ_OK;
}

int plat_fd_open_path(int fd, char* out, size_t cap)
{
    if (fd < 0 || !out)
        return 0;
    const int n = std::snprintf(out, cap, "/proc/self/fd/%d", fd);
    // snprintf returns the length the whole text needs, so n at or above cap means it was cut.
    return n > 0 && size_t(n) < cap;
}

int plat_fd_canonical_path(int fd, char* out, size_t cap)
{
    char link[64], target[PATH_MAX];
    if (!plat_fd_open_path(fd, link, sizeof link))
        return 0;
    const ssize_t n = readlink(link, target, sizeof target - 1);
    // readlink cuts a long target without an error, so a result that fills the buffer counts as
    // cut.
    if (n <= 0 || size_t(n) >= sizeof target - 1)
        return 0;
    target[n] = '\0';
    // The link of a pipe or socket reads like pipe:[123], which is no path, so only absolute
    // targets pass.
    return target[0] == '/' ? copy_out(target, out, cap) : 0;
}

int plat_canonical_path(const char* path, char* out, size_t cap)
{
    if (!path || !*path)
        return 0;
    char* real = realpath(path, nullptr);
    if (!real)
        return 0;
    const int ok = copy_out(real, out, cap);
    std::free(real);
    return ok;
}
