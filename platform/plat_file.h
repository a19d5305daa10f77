// Atomic file publication: the new content goes to a temporary file in the target's own
// folder, is flushed to the disk, and is then renamed over the target, so a reader (or a
// crash, or a full disk) sees either the whole old file or the whole new one. Used by
// every configuration writer; keeps no state.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes size bytes as the new content of path. Returns 1 on success; 0 on any failure,
// in which case the previous file (if any) is left exactly as it was, no temporary file
// remains and errno says why. An existing target keeps its permission bits.
int plat_file_write_atomic(const char* path, const void* data, size_t size);

// The same publication through a temporary file of the caller's name (in the target's
// folder): tmp is created or truncated, written, synced and closed, renamed over path, and
// the folder synced. Returns the step that failed, errno saying why: the target is then
// untouched, and tmp stays behind unless it could not be opened.
enum PlatPublishResult { PLAT_PUBLISHED = 0, PLAT_PUBLISH_OPEN_FAILED, PLAT_PUBLISH_WRITE_FAILED, PLAT_PUBLISH_RENAME_FAILED };
PlatPublishResult plat_file_publish_via(const char* path, const char* tmp, const void* data, size_t size);

// 1 when the process may create files in the folder (access W_OK and X_OK).
int plat_dir_writable(const char* path);

// Opens a file for binary writing (created or truncated, close-on-exec) by a relative name
// that must stay inside the working folder: an absolute name, a ".." part or a symbolic link
// leading out is refused (null, errno EXDEV or EACCES), as is a name that is empty or null.
// The debug server's requests name their files with it. A returned stream is the caller's to
// fclose.
std::FILE* plat_file_open_in_cwd(const char* path);
