// Descriptor operations for keeping the process's standard error in a log file: whether
// descriptor 2 is open, duplicates, the pipe that stands in for it, a private log created new,
// and reads and writes that retry interrupted calls; reads and writes that never wait, for
// draining the pipe inside a signal handler. The start-up log is the one user.
#pragma once

#include <cstddef>

// 1 when fd is an open descriptor.
int plat_fd_is_open(int fd);
// A duplicate of fd not inherited by child programs, or -1.
int plat_fd_duplicate(int fd);
// Makes to a copy of from (inherited by child programs); 1 on success.
int plat_fd_duplicate_onto(int from, int to);
// A pipe whose two ends are not inherited by child programs, its buffer set to buffer_bytes
// where the system allows: fds[0] reads, fds[1] writes; 1 on success.
int plat_pipe_private(int fds[2], int buffer_bytes);
// Creates path new (failing when it exists), write-only, mode 0600; the descriptor, or -1.
int plat_create_new_private(const char* path);
// Reads up to size bytes, retrying an interrupted read: the count, 0 at the end, -1 on error.
long plat_fd_read(int fd, void* buf, size_t size);
// Writes all size bytes, retrying interrupted and short writes; 0 when a write failed or wrote
// nothing (the rest is abandoned), 1 otherwise.
int plat_fd_write_all(int fd, const void* data, size_t size);
// Makes reads of fd never wait; 1 on success.
int plat_fd_set_nonblocking(int fd);
// Waits until fd has data to read or is at its end: 1, or 0 on error.
int plat_fd_wait_readable(int fd);
// Never waits (async-signal-safe; fd non-blocking): the count read, 0 at the end, -1 when
// nothing is there now, -2 on error.
long plat_fd_read_now(int fd, void* buf, size_t size);
// Writes all size bytes where that never waits (async-signal-safe): in pieces of at most 4,096
// bytes, each only while the descriptor has room for it now. 1 when all went, 0 otherwise.
int plat_fd_write_if_room(int fd, const void* data, size_t size);
