// Folders and file facts: creating a folder, a file's size and modification time, the
// regular files and the sub-folders of a folder, whether a file or folder is the user's
// alone, and a move that never replaces what is at its target. Keeps no state; any thread.
#pragma once

#include <cstdint>

// 1 when path now is a folder (made here or already there).
int plat_mkdir(const char* path);
// 1 when path now is a folder, every missing folder on the way made with mode 0700 (only
// the user may enter what is made).
int plat_mkdirs_private(const char* path);
// 1 when path now is a folder of this user's with mode 0700 alone: missing folders on the way
// made as plat_mkdirs_private makes them, an existing last folder of the user's narrowed to
// 0700; 0 otherwise (not a folder, another user's, or the change refused).
int plat_mkdir_user_only(const char* path);
// 1 when path names a regular file; its size and modification time (seconds since the Unix
// epoch) go to the non-null outputs.
int plat_file_info(const char* path, uint64_t* out_size, int64_t* out_mtime);
// What changes when a file's content may have changed: its size, modification time in
// nanoseconds, inode and device. A cache of something computed from a file keys it by these.
struct PlatFileIdentity {
    uint64_t size;
    int64_t mtime_ns;
    uint64_t inode;
    uint64_t device;
    bool operator==(const PlatFileIdentity&) const = default;
};
// 1 when path (links followed) names a regular file; its identity goes to *out.
int plat_file_identity(const char* path, PlatFileIdentity* out);
// 1 when the file system has an entry of any kind at path (links followed).
int plat_path_exists(const char* path);
// 1 when path is a regular file owned by this process's user and not writable by group or
// others (a file others could change must not steer what the process reads or runs).
int plat_file_is_private(const char* path);
// Calls fn with the name (no folder) of every regular file in dir, in no particular order,
// until fn returns 0. Returns 0 when dir cannot be read, else 1.
int plat_dir_each_file(const char* dir, int (*fn)(void* user, const char* name), void* user);
// The same for every folder in dir (not "." or ".."; symbolic links to folders count).
int plat_dir_each_subdir(const char* dir, int (*fn)(void* user, const char* name), void* user);
// Calls fn with the name of every entry of dir but "." and "..", in no particular order, and
// whether it is a folder or a regular file, links followed (a dangling link is left out); the
// entry's type comes from the listing where it has one, so plain entries cost no status call.
// Stops when fn returns 0. Returns 0 when dir cannot be opened (a folder this user may not
// read lists nothing and returns 1), else 1.
int plat_dir_each_entry(const char* dir, int (*fn)(void* user, const char* name, int is_dir, int is_file),
                        void* user);

// Whether another user could change what is at path: a file must be a regular file (not a
// symbolic link) owned by this process's user, a folder a folder; neither may be writable
// by group or others.
enum PlatPrivacy {
    PLAT_PRIVATE = 0,
    PLAT_PRIVACY_MISSING,
    PLAT_PRIVACY_WRONG_KIND,
    PLAT_PRIVACY_OTHER_OWNER,
    PLAT_PRIVACY_SHARED_WRITE,
};
PlatPrivacy plat_path_privacy(const char* path, int folder);

// Moves from to to unless something is already at to: 1 moved, 0 refused (the target
// exists; nothing changed), -1 failed (errno says why).
int plat_rename_noreplace(const char* from, const char* to);
