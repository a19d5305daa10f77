// Buffered diagnostic files (see diag_file.h) over the platform's signal-safe writes.
#include "host/diag/diag_file.h"

#include <cstring>

#include "host/diag/diag_fmt.h"
#include "platform/plat_raw_file.h"

namespace {

// Collects text in the caller's buffer and hands it to the descriptor through flush, which empties
// the buffer whether or not the write succeeded. Opening sets the fields the other calls rely on,
// so it comes first. Once failed is set, writes add nothing, and closing reports it.
void flush(DiagFile* f)
{
    if (f->len > 0 && !f->failed && !plat_raw_write_all(f->fd, f->buf, f->len))
        f->failed = 1;
    f->len = 0;
}

} // namespace

int diag_file_open(DiagFile* f, const char* path, char* buf, size_t cap)
{
    f->fd = plat_raw_create(path);
    f->failed = f->fd < 0;
    f->len = 0;
    f->buf = buf;
    f->cap = cap;
    return f->fd >= 0;
}

void diag_file_write(DiagFile* f, const char* text, size_t n)
{
    while (n > 0 && !f->failed) {
        if (f->len == f->cap)
            flush(f);
        size_t take = f->cap - f->len;
        if (take > n)
            take = n;
        std::memcpy(f->buf + f->len, text, take);
        f->len += take;
        text += take;
        n -= take;
    }
}

void diag_file_puts(DiagFile* f, const char* text) { diag_file_write(f, text, std::strlen(text)); }

void diag_file_printf(DiagFile* f, const char* fmt, ...)
{
    if (f->failed)
        return;
    // The first try uses the space left; if the piece does not fit, the flush frees the whole
    // buffer for a second.
    for (int attempt = 0; attempt < 2; attempt++) {
        va_list ap;
        va_start(ap, fmt);
        const size_t room = f->cap - f->len;
        const int n = diag_vformat(f->buf + f->len, room, fmt, ap);
        va_end(ap);
        if (n >= 0 && size_t(n) < room) {
            f->len += size_t(n);
            return;
        }
        flush(f);
    }
    f->failed = 1; // a single piece longer than the buffer: never in our formats
}

int diag_file_close(DiagFile* f)
{
    if (f->fd < 0)
        return 0;
    // A file that has already failed is still closed, so the descriptor is released.
    flush(f);
    const int closed = plat_raw_close(f->fd, 0);
    f->fd = -1;
    return closed && !f->failed;
}
