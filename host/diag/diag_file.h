// A buffered diagnostic file on a plain descriptor, safe inside a signal handler: text is
// gathered in the caller's buffer and written out when it fills and at the end. The freeze
// dumps are written through it; the first failure is remembered and turns later writes off.
#pragma once

#include <cstddef>

struct DiagFile {
    int fd;
    int failed;
    size_t len;
    char* buf;
    size_t cap;
};

// Opens path for writing (created or truncated) with buf as its buffer; 1 on success.
int diag_file_open(DiagFile* f, const char* path, char* buf, size_t cap);
void diag_file_write(DiagFile* f, const char* text, size_t n);
void diag_file_puts(DiagFile* f, const char* text);
// Formats with diag_vformat; one piece at most the buffer's size.
void diag_file_printf(DiagFile* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Writes what is buffered and closes the file; 1 when nothing failed.
int diag_file_close(DiagFile* f);
