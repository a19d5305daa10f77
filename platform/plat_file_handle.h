// Opening a file so that what is checked is what is used: the name is opened without
// following a symbolic link, the checks run on the open descriptor, and the descriptor's own
// path (/proc/self/fd/N) names the very file to a loader. Canonical paths of names and of
// open descriptors. Keeps no state; any thread.
#pragma once

#include <cstddef>
#include <string>

#include "platform/plat_dir.h"

// Opens path for reading (a symbolic link as the last component fails). The descriptor, or
// -1; *privacy (may be null) says whether the open file is the user's alone. The open never
// waits: a FIFO or device at path opens at once and is reported as the wrong kind.
int plat_open_nofollow(const char* path, PlatPrivacy* privacy);
void plat_close_fd(int fd);

// Reads the whole of the regular file at path into out (emptied first). A FIFO, device or
// folder is refused without waiting on it, and so is a symbolic link as the last component
// unless follow_links. PLAT_READ_OK; PLAT_READ_MISSING when nothing is at path; otherwise
// PLAT_READ_REFUSED (not a regular file, or a link not followed) or PLAT_READ_FAILED (the
// open or a read failed; errno says why), out then empty.
enum PlatReadResult { PLAT_READ_OK = 0, PLAT_READ_MISSING, PLAT_READ_REFUSED, PLAT_READ_FAILED };
PlatReadResult plat_read_regular_file(const char* path, int follow_links, std::string& out);
// The path a loader opens to reach the descriptor's file; 0 when it does not fit.
int plat_fd_open_path(int fd, char* out, size_t cap);
// The canonical path of the descriptor's file; 0 when unknown or it does not fit.
int plat_fd_canonical_path(int fd, char* out, size_t cap);
// The canonical path of a file or folder that exists; 0 otherwise or when it does not fit.
int plat_canonical_path(const char* path, char* out, size_t cap);
