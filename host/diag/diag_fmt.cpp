// Signal-safe formatting of the diagnostic files (see diag_fmt.h). Everything works on the
// caller's buffers and the stack; no library call may allocate or take a lock here.
#include "host/diag/diag_fmt.h"

#include <cstring>

namespace {

// Builds diagnostic text in fixed buffers. diag_vformat parses the format and sends each character
// through Sink, which stores what fits but counts everything, so callers can tell a cut text from
// a whole one by comparing the returned length with the room. append_fmt uses that to take a piece
// whole or leave *length alone, and the other append functions measure before they write.
// diag_escape works by itself, copying valid characters whole with the help of diag_utf8_length,
// and diag_utc_text computes a date and prints it with diag_format.
struct Sink {
    char* out;
    size_t cap;
    size_t len; // the length the whole text needs
    void put(char c)
    {
        // One byte stays free for the NUL: with cap 4, "abcdef" stores abc while len reaches 6.
        if (len + 1 < cap)
            out[len] = c;
        len++;
    }
    void put_n(char c, int n)
    {
        for (int i = 0; i < n; i++)
            put(c);
    }
};

// Writes the digits of v in base (10 or 16) into tmp from its end; returns the count.
int digits(uint64_t v, int base, int upper, char* tmp_end)
{
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    do {
        *--tmp_end = set[v % unsigned(base)];
        v /= unsigned(base);
        n++;
    } while (v);
    return n;
}

void put_padded(Sink& s, const char* text, int n, int width, int left, char pad, const char* prefix)
{
    const int pre = prefix ? int(std::strlen(prefix)) : 0;
    // The prefix counts towards the width and goes before zeros but after spaces: -42 in width 6
    // has fill 3 and gives -00042, or three spaces and -42.
    const int fill = width > n + pre ? width - n - pre : 0;
    if (!left && pad == ' ')
        s.put_n(' ', fill);
    for (int i = 0; i < pre; i++)
        s.put(prefix[i]);
    if (!left && pad == '0')
        s.put_n('0', fill);
    for (int i = 0; i < n; i++)
        s.put(text[i]);
    if (left)
        s.put_n(' ', fill);
}

// Division in C++ truncates towards zero; this rounds down, so -1 over 86400 gives -1 instead of
// 0, as times before 1970 need.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

} // namespace

// Length of the valid UTF-8 character at p (at most n bytes), or 0.
size_t diag_utf8_length(const unsigned char* p, size_t n)
{
    // The first byte is read before n is looked at, so n must be at least 1.
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    // The index is tested first, so a character cut off by the end of the text yields 0 without
    // reading past it.
    auto cont
        = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) { return i < n && p[i] >= lo && p[i] <= hi; };
    // C0 and C1 could only begin overlong forms and fall through to 0. The narrowed second-byte
    // ranges below do the same for E0 and F0, keep surrogates out after ED and stop F4 at
    // U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF)
        return cont(1) ? 2 : 0;
    if (b == 0xE0)
        return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    if (b == 0xED)
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (b == 0xF0)
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (b >= 0xF1 && b <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (b == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

int diag_vformat(char* out, size_t cap, const char* fmt, va_list ap)
{
    Sink s { out, cap, 0 };
    for (const char* f = fmt; *f; f++) {
        if (*f != '%') {
            s.put(*f);
            continue;
        }
        f++;
        int left = 0;
        char pad = ' ';
        for (;; f++) {
            if (*f == '-')
                left = 1;
            else if (*f == '0')
                pad = '0';
            else
                break;
        }
        int width = 0;
        if (*f == '*') {
            width = va_arg(ap, int);
            f++;
        } else {
            while (*f >= '0' && *f <= '9')
                width = width * 10 + (*f++ - '0');
        }
        // -1 stands for no limit; a dot without digits means precision 0, which makes %s print an
        // empty string.
        int precision = -1;
        if (*f == '.') {
            f++;
            precision = 0;
            if (*f == '*') {
                precision = va_arg(ap, int);
                f++;
            } else {
                while (*f >= '0' && *f <= '9')
                    precision = precision * 10 + (*f++ - '0');
            }
        }
        int longs = 0;
        int size_t_arg = 0;
        while (*f == 'l') {
            longs++;
            f++;
        }
        if (*f == 'z') {
            size_t_arg = 1;
            f++;
        }
        if (left)
            pad = ' ';
        char tmp[32];
        char* tmp_end = tmp + sizeof tmp;
        switch (*f) {
        case '%':
            s.put('%');
            break;
        case 'c': {
            const char c = char(va_arg(ap, int));
            put_padded(s, &c, 1, width, left, ' ', nullptr);
            break;
        }
        case 's': {
            const char* t = va_arg(ap, const char*);
            if (!t)
                t = "(null)";
            size_t n = 0;
            while (t[n] && (precision < 0 || n < size_t(precision)))
                n++;
            put_padded(s, t, int(n), width, left, ' ', nullptr);
            break;
        }
        case 'd':
        case 'i': {
            const int64_t v = longs >= 2   ? int64_t(va_arg(ap, long long))
                : longs == 1 || size_t_arg ? int64_t(va_arg(ap, long))
                                           : int64_t(va_arg(ap, int));
            // Negating as unsigned also handles the smallest int64_t, whose magnitude does not fit
            // in the signed type.
            const uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
            const int n = digits(mag, 10, 0, tmp_end);
            put_padded(s, tmp_end - n, n, width, left, pad, v < 0 ? "-" : nullptr);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            const uint64_t v = longs >= 2  ? uint64_t(va_arg(ap, unsigned long long))
                : longs == 1 || size_t_arg ? uint64_t(va_arg(ap, unsigned long))
                                           : uint64_t(va_arg(ap, unsigned));
            const int n = digits(v, *f == 'u' ? 10 : 16, *f == 'X', tmp_end);
            put_padded(s, tmp_end - n, n, width, left, pad, nullptr);
            break;
        }
        case 'p': {
            const uint64_t v = uint64_t(reinterpret_cast<uintptr_t>(va_arg(ap, void*)));
            const int n = digits(v, 16, 0, tmp_end);
            put_padded(s, tmp_end - n, n, width, left, ' ', "0x");
            break;
        }
        default: // an unknown conversion is written as it stands
            s.put('%');
            // A format ending in a lone percent sign must leave here, or the loop's f++ would step
            // past the NUL.
            if (!*f)
                goto done;
            s.put(*f);
            break;
        }
    }
done:
    if (cap > 0)
        out[s.len < cap ? s.len : cap - 1] = '\0';
    return int(s.len);
}

int diag_format(char* out, size_t cap, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = diag_vformat(out, cap, fmt, ap);
    va_end(ap);
    return n;
}

int append_fmt(char* buffer, size_t capacity, size_t* length, const char* format, ...)
{
    if (*length >= capacity)
        return 0;
    va_list ap;
    va_start(ap, format);
    const size_t room = capacity - *length;
    const int n = diag_vformat(buffer + *length, room, format, ap);
    va_end(ap);
    // A length equal to the room is also a miss, as the NUL needs a byte: 3 characters in 3 bytes
    // are dropped. diag_vformat has already written part of them, so the NUL goes back at the old
    // end.
    if (n < 0 || size_t(n) >= room) {
        buffer[*length] = '\0';
        return 0;
    }
    *length += size_t(n);
    return 1;
}

int diag_append(char* buffer, size_t capacity, size_t* length, const char* text)
{
    const size_t n = std::strlen(text);
    if (*length >= capacity || n >= capacity - *length)
        return 0;
    std::memcpy(buffer + *length, text, n + 1);
    *length += n;
    return 1;
}

int diag_append_hex(char* buffer, size_t capacity, size_t* length, const uint8_t* bytes, size_t n)
{
    if (*length >= capacity || n * 2 >= capacity - *length)
        return 0;
    static const char k_hex[] = "0123456789abcdef";
    char* p = buffer + *length;
    for (size_t i = 0; i < n; i++) {
        *p++ = k_hex[bytes[i] >> 4];
        *p++ = k_hex[bytes[i] & 15];
    }
    *p = '\0';
    *length += n * 2;
    return 1;
}

size_t diag_escape(char* out, size_t cap, const char* text, DiagEscape mode)
{
    if (cap == 0)
        return 0;
    size_t len = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    size_t rest = std::strlen(reinterpret_cast<const char*>(p));
    auto fits = [&](size_t n) { return len + n <= cap - 1; };
    while (rest > 0) {
        const unsigned char b = *p;
        char piece[8];
        size_t n = 0;
        size_t used = 1;
        if (b == '\\' || b == '"') {
            if (mode == DIAG_ESCAPE_UNDERSCORE) {
                piece[n++] = '_';
            } else {
                piece[n++] = '\\';
                piece[n++] = char(b);
            }
        } else if (b < 0x20 || (b == 0x20 && mode == DIAG_ESCAPE_SPACE_BLANKS)) {
            // Dropping leaves n at 0 while used stays 1, so the byte is consumed with nothing
            // written.
            if (mode == DIAG_ESCAPE_UNDERSCORE)
                piece[n++] = '_';
            else if (mode != DIAG_ESCAPE_DROP_CONTROL)
                piece[n++] = ' ';
        } else {
            used = diag_utf8_length(p, rest);
            if (used == 0) {
                static const char k_hex[] = "0123456789abcdef";
                std::memcpy(piece, "\\u00", 4);
                piece[4] = k_hex[b >> 4];
                piece[5] = k_hex[b & 15];
                n = 6;
                used = 1;
            } else {
                std::memcpy(piece, p, used);
                n = used;
            }
        }
        // Whole pieces only: cutting inside one would leave half an escape or character in the
        // JSON string.
        if (!fits(n))
            break;
        std::memcpy(out + len, piece, n);
        len += n;
        p += used;
        rest -= used;
    }
    out[len] = '\0';
    return len;
}

void diag_utc_text(int64_t epoch_seconds, char out[32])
{
    // Days to the civil date (proleptic Gregorian), after H. Hinnant's algorithm.
    const int64_t days = floor_div(epoch_seconds, 86400);
    // Between 0 and 86399 even before 1970, because days was rounded down.
    const int64_t secs = epoch_seconds - days * 86400;
    // Day 0 of z is 1 March of year 0, so that the leap day falls at the end of a counted year.
    // For epoch 0, z is 719468, era 4, doe 135080, yoe 369 and doy 306; mp is then 10, giving day
    // 1 of month 1.
    const int64_t z = days + 719468;
    const int64_t era = floor_div(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the counted year that began the March before, hence the added
    // 1: 369 + 1600 + 1 is 1970.
    const int64_t y = yoe + era * 400 + (m <= 2);
    // A year that does not fit four digits gives an empty text.
    if (y < 0 || y > 9999) {
        out[0] = '\0';
        return;
    }
    diag_format(out, 32, "%04d-%02d-%02dT%02d:%02d:%02dZ", int(y), int(m), int(d), int(secs / 3600),
        int(secs / 60 % 60), int(secs % 60));
}
