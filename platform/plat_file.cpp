// POSIX side of atomic publication: O_EXCL temporary beside the target (the file a link
// names, when the path is a link), full writes, fsync of the file, rename, then fsync of
// the folder so the new name is durable too.
#include "platform/plat_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <linux/openat2.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <string>

namespace {

bool write_all(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void sync_folder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd); // best effort: some file systems refuse fsync on folders
        close(fd);
    }
}

// Runs op on path opened for reading (a link at path not followed); 1 when op succeeded,
// else 0 with errno.
int on_descriptor(const char* path, bool (*op)(int fd))
{
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const bool ok = op(fd);
    const int e = errno;
    close(fd);
    errno = e;
    return ok;
}

} // namespace

namespace {

// keep_mode < 0: a new file 0666 less the umask, an existing target's bits kept; else exactly
// those bits from the first byte on.
int write_atomic(const char* path, const void* data, size_t size, int mode)
{
    if (!path || !*path || (size > 0 && !data)) {
        errno = EINVAL;
        return 0;
    }
    std::string target(path);
    if (target.back() == '/') {
        errno = EISDIR;
        return 0;
    }
    // A link is followed so the file it names gets the content and the link stays.
    struct stat link_st;
    if (lstat(path, &link_st) == 0 && S_ISLNK(link_st.st_mode)) {
        char* real = realpath(path, nullptr);
        if (real) {
            target = real;
            std::free(real);
        }
    }
    path = target.c_str();

    struct stat old_st;
    const bool had_target = stat(path, &old_st) == 0;
    if (had_target && !S_ISREG(old_st.st_mode)) {
        errno = S_ISDIR(old_st.st_mode) ? EISDIR : EEXIST;
        return 0; // never replace a folder or a device by a file
    }

    static unsigned s_counter = 0;
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = target + ".tmp." + std::to_string(getpid()) + "." + std::to_string(++s_counter);
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode < 0 ? 0666 : mode);
        if (fd < 0 && errno != EEXIST)
            return 0;
    }
    if (fd < 0)
        return 0;

    // The first failing step's errno is the one the caller sees.
    int error = 0;
    auto step = [&error](bool ok) {
        if (!ok && !error)
            error = errno ? errno : EIO;
        return ok;
    };
    bool ok = true;
    if (mode >= 0)
        ok = step(fchmod(fd, static_cast<mode_t>(mode)) == 0); // the umask may have taken bits
    if (ok)
        ok = step(write_all(fd, static_cast<const char*>(data), size));
    if (ok && had_target && mode < 0)
        ok = step(fchmod(fd, old_st.st_mode & 07777) == 0);
    if (ok)
        ok = step(fsync(fd) == 0);
    if (!step(close(fd) == 0))
        ok = false;
    if (ok)
        ok = step(rename(tmp.c_str(), path) == 0);
    if (!ok) {
        unlink(tmp.c_str());
        errno = error;
        return 0;
    }
    sync_folder(folder_of(target));
    return 1;
}

} // namespace

int plat_file_write_atomic(const char* path, const void* data, size_t size)
{
    return write_atomic(path, data, size, -1);
}

int plat_file_write_atomic_mode(const char* path, const void* data, size_t size, unsigned mode)
{
    return write_atomic(path, data, size, static_cast<int>(mode & 07777));
}

PlatPublishResult plat_file_publish_via(const char* path, const char* tmp, const void* data, size_t size)
{
    if (!path || !*path || !tmp || !*tmp || (size > 0 && !data)) {
        errno = EINVAL;
        return PLAT_PUBLISH_OPEN_FAILED;
    }
    const int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return PLAT_PUBLISH_OPEN_FAILED;
    int error = 0;
    if (!write_all(fd, static_cast<const char*>(data), size) || fsync(fd) != 0)
        error = errno ? errno : EIO;
    if (close(fd) != 0 && !error)
        error = errno ? errno : EIO;
    if (error) {
        errno = error;
        return PLAT_PUBLISH_WRITE_FAILED;
    }
    if (rename(tmp, path) != 0)
        return PLAT_PUBLISH_RENAME_FAILED;
    sync_folder(folder_of(path));
    return PLAT_PUBLISHED;
}

int plat_file_publish_written(const char* tmp, const char* path)
{
    if (!tmp || !*tmp || !path || !*path) {
        errno = EINVAL;
        return 0;
    }
    if (!plat_file_sync(tmp) || rename(tmp, path) != 0)
        return 0;
    sync_folder(folder_of(path));
    return 1;
}

int plat_file_write_whole(const char* path, const void* data, size_t size)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    if (!write_all(fd, static_cast<const char*>(data), size)) {
        const int e = errno;
        close(fd);
        errno = e;
        return 0;
    }
    return close(fd) == 0;
}

int plat_file_start_writeback(const char* path)
{
    return on_descriptor(path, [](int fd) { return sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0; });
}

int plat_file_sync(const char* path)
{
    return on_descriptor(path, [](int fd) { return fsync(fd) == 0; });
}

int plat_dir_writable(const char* path) { return path && access(path, W_OK | X_OK) == 0; }

std::FILE* plat_file_open_in_cwd(const char* path)
{
    if (!path || !path[0]) {
        errno = ENOENT;
        return nullptr;
    }
    if (path[0] == '/' || path[0] == '\\') {
        errno = EXDEV;
        return nullptr;
    }
    for (const char* p = path; *p;) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\')
            end++;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') {
            errno = EXDEV;
            return nullptr;
        }
        p = *end ? end + 1 : end;
    }
    // The kernel resolves every part, links too, and refuses whatever would leave the folder.
    open_how how = {};
    how.flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    how.mode = 0644;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
    if (fd < 0)
        return nullptr;
    std::FILE* f = fdopen(int(fd), "wb");
    if (!f)
        close(int(fd));
    return f;
}
