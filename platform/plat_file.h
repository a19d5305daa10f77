// Atomic file publication: the new content goes to a temporary file in the target's own
// folder, is flushed to the disk, and is then renamed over the target, so a reader (or a
// crash, or a full disk) sees either the whole old file or the whole new one. Used by
// every configuration writer; also plain writes and syncs for files a caller publishes by
// moving their folder. Keeps no state.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes size bytes as the new content of path. Returns 1 on success; 0 on any failure,
// in which case the previous file (if any) is left exactly as it was, no temporary file
// remains and errno says why. An existing target keeps its permission bits.
int plat_file_write_atomic(const char* path, const void* data, size_t size);
// The same publication with the permission bits given (0600 for a file only its user may
// read): the temporary file is created with them, so the content is never readable by others
// at any step, and the published file has exactly them, an existing target's bits replaced.
int plat_file_write_atomic_mode(const char* path, const void* data, size_t size, unsigned mode);

// The same publication through a temporary file of the caller's name (in the target's
// folder): tmp is created or truncated, written, synced and closed, renamed over path, and
// the folder synced. Returns the step that failed, errno saying why: the target is then
// untouched, and tmp stays behind unless it could not be opened.
enum PlatPublishResult { PLAT_PUBLISHED = 0, PLAT_PUBLISH_OPEN_FAILED, PLAT_PUBLISH_WRITE_FAILED, PLAT_PUBLISH_RENAME_FAILED };
PlatPublishResult plat_file_publish_via(const char* path, const char* tmp, const void* data, size_t size);

// Publishes a file already written at tmp (in path's folder) as path: tmp's content is
// synced, tmp renamed over path and the folder synced, so a crash never leaves a path whose
// data did not reach the disk. 1 on success; 0 with errno, path then untouched and tmp left
// for the caller to remove.
int plat_file_publish_written(const char* tmp, const char* path);

// Creates or truncates path (mode 0644, a link at path not followed) and writes size bytes.
// Returns 1 on success; 0 with errno on failure, the file then holding an unknown part of
// the bytes. Nothing is flushed (see plat_file_start_writeback and plat_file_sync).
int plat_file_write_whole(const char* path, const void* data, size_t size);
// Starts writing the file's content to the disk without waiting; 1 on success, 0 with
// errno. Started on many files before each is synced, the writes go out together and the
// syncs then find little left to wait for.
int plat_file_start_writeback(const char* path);
// Flushes the file's content, or a folder's entries, to the disk; 1 on success, 0 with errno.
int plat_file_sync(const char* path);

// 1 when the process may create files in the folder (access W_OK and X_OK).
int plat_dir_writable(const char* path);

// Opens a file for binary writing (created or truncated, close-on-exec) by a relative name
// that must stay inside the working folder: an absolute name, a ".." part or a symbolic link
// leading out is refused (null, errno EXDEV or EACCES), as is a name that is empty or null.
// The debug server's requests name their files with it. A returned stream is the caller's to
// fclose.
std::FILE* plat_file_open_in_cwd(const char* path);
