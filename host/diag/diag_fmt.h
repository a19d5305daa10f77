// Text formatting for the run's diagnostic files, safe inside a signal handler: a small
// printf of our own (nothing allocated, no locale, no stdio), the report's append rule over
// a fixed buffer, hexadecimal dumps and the JSON escaping of texts. The crash report, the
// freeze heartbeat and dumps and the event ring use it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Formats like snprintf into out (cap bytes, NUL-terminated when cap > 0) and returns the
// length the whole text needs. Conversions: %% %c %s %d %i %u %x %X %p, the length
// modifiers l, ll and z, the flags 0 and -, a width (digits or *), and for %s a precision
// (digits or *). %p writes "0x" and lower-case digits.
int diag_vformat(char* out, size_t cap, const char* fmt, va_list ap);
int diag_format(char* out, size_t cap, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// The append rule of the diagnostic buffers: the text goes at *length; a text that does not
// fit whole (leaving room for the NUL) is dropped and *length stays where it was. Each
// returns 1 when it appended.
int append_fmt(char* buffer, size_t capacity, size_t* length, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int diag_append(char* buffer, size_t capacity, size_t* length, const char* text);
// n bytes as lower-case hexadecimal digit pairs.
int diag_append_hex(char* buffer, size_t capacity, size_t* length, const uint8_t* bytes, size_t n);

// Length of the valid UTF-8 character at p (at most n bytes), or 0.
size_t diag_utf8_length(const unsigned char* p, size_t n);

// How a text is made safe inside a JSON string. Every mode writes a backslash before a
// backslash and a double quote (except DIAG_ESCAPE_UNDERSCORE, which replaces them) and
// writes each byte that is not part of valid UTF-8 as \u00XX, so the file always parses.
enum DiagEscape {
    DIAG_ESCAPE_DROP_CONTROL, // bytes below 0x20 left out
    DIAG_ESCAPE_SPACE_CONTROL, // bytes below 0x20 become spaces
    DIAG_ESCAPE_SPACE_BLANKS, // bytes below 0x21 (the space too) become spaces
    DIAG_ESCAPE_UNDERSCORE, // backslash, double quote and bytes below 0x20 become '_'
};
// Escapes text (null: empty) into out, at most cap - 1 bytes and NUL-terminated; an escape
// or a character that would not fit whole ends the text. Returns the length written.
size_t diag_escape(char* out, size_t cap, const char* text, DiagEscape mode);

// The calendar time of epoch seconds in UTC as "%Y-%m-%dT%H:%M:%SZ" (21 bytes with the NUL).
void diag_utc_text(int64_t epoch_seconds, char out[32]);
