// POSIX side of the folder helpers: mkdir, stat, opendir, and renameat2 with
// RENAME_NOREPLACE (link then unlink where the file system refuses it), so a move can never
// overwrite a file that is already there.
#include "platform/plat_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// Wraps POSIX calls on paths into plain integer answers, keeping nothing between calls. Most
// checks use stat and so judge a link's target; plat_mkdir_user_only and the file case of
// plat_path_privacy use lstat and refuse a link. The two filtered listings share each_entry, while
// plat_dir_each_entry has its own loop that reads types from the listing.
int plat_mkdir(const char* path)
{
    if (!path || !*path)
        return 0;
    if (mkdir(path, 0777) == 0)
        return 1;
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int plat_mkdirs_private(const char* path)
{
    if (!path || !*path)
        return 0;
    const std::string whole = path;
    // Starting at 1 skips a leading slash, so "/a/b" is tried as "/a" and then, with at at npos,
    // as the whole path.
    for (size_t at = whole.find('/', 1);; at = whole.find('/', at + 1)) {
        const std::string part = whole.substr(0, at);
        struct stat st;
        // EEXIST is accepted because another process may create the folder between the stat and
        // the mkdir. If the entry is not a folder, the next level or the final stat fails.
        if (!part.empty() && stat(part.c_str(), &st) != 0 && (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST))
            return 0;
        if (at == std::string::npos)
            break;
    }
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int plat_mkdir_user_only(const char* path)
{
    if (!plat_mkdirs_private(path))
        return 0;
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return 0;
    // The mask takes in the setuid, setgid and sticky bits, so a folder with mode 02700 is also
    // set to 0700.
    return (st.st_mode & 07777) == 0700 || chmod(path, 0700) == 0;
}

int plat_file_info(const char* path, uint64_t* out_size, int64_t* out_mtime)
{
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    if (out_size)
        *out_size = uint64_t(st.st_size);
    if (out_mtime)
        *out_mtime = int64_t(st.st_mtime);
    return 1;
}

int plat_file_identity(const char* path, PlatFileIdentity* out)
{
    struct stat st;
    if (!path || !out || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    *out = PlatFileIdentity{uint64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                            uint64_t(st.st_ino), uint64_t(st.st_dev)};
    return 1;
}

int plat_path_exists(const char* path)
{
    struct stat st;
    return path && stat(path, &st) == 0 ? 1 : 0;
}

// Others may still read the file: mode 0644 passes and 0664 does not.
int plat_file_is_private(const char* path)
{
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                   (st.st_mode & (S_IWGRP | S_IWOTH)) == 0
               ? 1
               : 0;
}

// Returns 1 even when fn stops the walk early. The name belongs to the directory stream and may be
// overwritten by the next readdir, so fn must copy what it wants to keep.
static int each_entry(const char* dir, bool folders, int (*fn)(void* user, const char* name), void* user)
{
    DIR* d = dir ? opendir(dir) : nullptr;
    if (!d)
        return 0;
    const std::string base = std::string(dir) + "/";
    while (const dirent* e = readdir(d)) {
        if (folders && (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0))
            continue;
        struct stat st;
        // An entry that vanished since it was listed, or a dangling link, fails stat and is
        // skipped.
        if (stat((base + e->d_name).c_str(), &st) != 0 || !(folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)))
            continue;
        if (!fn(user, e->d_name))
            break;
    }
    closedir(d);
    return 1;
}

int plat_dir_each_file(const char* dir, int (*fn)(void* user, const char* name), void* user)
{
    return each_entry(dir, false, fn, user);
}

int plat_dir_each_subdir(const char* dir, int (*fn)(void* user, const char* name), void* user)
{
    return each_entry(dir, true, fn, user);
}

int plat_dir_each_entry(const char* dir, int (*fn)(void* user, const char* name, int is_dir, int is_file),
                        void* user)
{
    DIR* d = dir && *dir ? opendir(dir) : nullptr;
    // The tests on dir come first because errno speaks for opendir only if it was called.
    if (!d)
        return dir && *dir && errno == EACCES ? 1 : 0;
    // The descriptor belongs to d and is closed with it. It lets fstatat resolve bare names inside
    // the folder.
    const int fd = dirfd(d);
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        int is_dir = e->d_type == DT_DIR, is_file = e->d_type == DT_REG;
        // Only links and entries without a listed type need a status call. Sockets, pipes and
        // devices reach fn with both flags 0.
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(fd, e->d_name, &st, 0) != 0)
                continue;
            is_dir = S_ISDIR(st.st_mode), is_file = S_ISREG(st.st_mode);
        }
        if (!fn(user, e->d_name, is_dir, is_file))
            break;
    }
    closedir(d);
    return 1;
}

PlatPrivacy plat_path_privacy(const char* path, int folder)
{
    struct stat st;
    // With lstat, a link to a regular file comes out as PLAT_PRIVACY_WRONG_KIND.
    if (!path || (folder ? stat(path, &st) : lstat(path, &st)) != 0)
        return PLAT_PRIVACY_MISSING;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return PLAT_PRIVACY_WRONG_KIND;
    if (!folder && st.st_uid != geteuid())
        return PLAT_PRIVACY_OTHER_OWNER;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) ? PLAT_PRIVACY_SHARED_WRITE : PLAT_PRIVATE;
}

int plat_rename_noreplace(const char* from, const char* to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 1;
    if (errno == EEXIST)
        return 0;
    // EINVAL means the file system does not support the flag and ENOSYS that the kernel lacks the
    // call; only these two lead to the link fallback.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // No RENAME_NOREPLACE here: a hard link fails on an existing target just the same.
    if (link(from, to) != 0)
        return errno == EEXIST ? 0 : -1;
    // If the old name cannot be removed, the new one is taken away again so the file does not keep
    // both. errno is saved because the second unlink may overwrite it.
    if (unlink(from) != 0) {
        const int e = errno;
        unlink(to);
        errno = e;
        return -1;
    }
    return 1;
}
