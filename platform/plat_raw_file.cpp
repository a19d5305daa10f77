// POSIX side of the signal-safe file writes (see plat_raw_file.h).
#include "platform/plat_raw_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

// Builds whole-file replacement from single descriptor steps that report failure through their
// return values and retry where a signal interrupts an open or a write. plat_raw_replace chains
// them, and renames only after the write, the flush and the close have all succeeded.
int plat_raw_create(const char* path)
{
    if (!path || !*path)
        return -1;
    for (;;) {
        const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

int plat_raw_write_all(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t w = write(fd, p, size);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        // Without this, a write that accepts nothing and reports no error would loop for ever.
        if (w == 0)
            return 0;
        p += w;
        size -= size_t(w);
    }
    return 1;
}

int plat_raw_close(int fd, int sync)
{
    int ok = 1;
    if (sync && fsync(fd) != 0)
        ok = 0;
    if (close(fd) != 0)
        ok = 0;
    return ok;
}

int plat_raw_unlink(const char* path) { return path && unlink(path) == 0; }

int plat_raw_replace(const char* path, const char* tmp_path, const void* data, size_t size)
{
    const int fd = plat_raw_create(tmp_path);
    if (fd < 0)
        return 0;
    int ok = plat_raw_write_all(fd, data, size);
    // The close stands left of &&, so the descriptor is released even when the write failed.
    ok = plat_raw_close(fd, 1) && ok;
    if (ok)
        ok = rename(tmp_path, path) == 0;
    if (!ok)
        unlink(tmp_path);
    return ok;
}
