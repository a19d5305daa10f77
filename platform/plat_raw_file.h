// File writes that a signal handler may make: plain open, write, fsync, close, rename and
// unlink on descriptors, nothing buffered or allocated. The crash report, the freeze
// heartbeat and the freeze dumps write through these; keeps no state.
#pragma once

#include <cstddef>

// Creates (or truncates) path for writing, mode 0644; the descriptor, or -1.
int plat_raw_create(const char* path);
// Writes all size bytes (retrying short writes); 1 on success.
int plat_raw_write_all(int fd, const void* data, size_t size);
// Flushes the file to the disk when sync is set, then closes it; 1 when both succeeded.
int plat_raw_close(int fd, int sync);
// Removes path; 1 on success.
int plat_raw_unlink(const char* path);
// Replaces path whole: the bytes go to tmp_path (in the same folder), are flushed to the
// disk and renamed over path, so a reader sees the old file or the new one, never a part.
// Returns 1 on success; on failure tmp_path is removed and path left as it was.
int plat_raw_replace(const char* path, const char* tmp_path, const void* data, size_t size);
