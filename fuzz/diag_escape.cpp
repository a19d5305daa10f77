// JSON escaping of the run's diagnostic texts (reasons, module paths, symbols): whatever the
// bytes, every mode and every buffer size must give a valid JSON string body in UTF-8 that
// fits its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/diag/diag_fmt.h"

namespace {

// Walks the body one unit at a time, an escape or a whole UTF-8 character, so a body cut inside
// either one fails.
bool valid_utf8_json_body(const unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x20 || b == '"')
            return false;
        if (b == '\\') {
            if (i + 1 >= n)
                return false;
            if (p[i + 1] == '\\' || p[i + 1] == '"') {
                i += 2;
                continue;
            }
            if (i + 5 >= n || std::memcmp(p + i + 1, "u00", 3) != 0)
                return false;
            i += 6;
            continue;
        }
        // The lead byte gives the length: 0xE2 & 0xF0 is 0xE0, so 3. A stray continuation byte
        // such as 0x80 gives 0 and is refused.
        size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (!len || i + len > n)
            return false;
        for (size_t k = 1; k < len; k++)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += len;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Ranges over 1..64 (a first byte of 64 gives 1), so there is always room for the terminator,
    // at 1 for nothing else.
    const size_t cap = 1 + data[0] % 64;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (DiagEscape mode :
        { DIAG_ESCAPE_DROP_CONTROL, DIAG_ESCAPE_SPACE_CONTROL, DIAG_ESCAPE_SPACE_BLANKS, DIAG_ESCAPE_UNDERSCORE }) {
        for (size_t c : { cap, size_t(512) }) {
            char out[512];
            const size_t n = diag_escape(out, c, text.c_str(), mode);
            // n < c is tested first, which keeps the read of out[n] inside the buffer.
            if (!(n < c && out[n] == '\0' && std::strlen(out) == n))
                std::abort();
            if (!(valid_utf8_json_body(reinterpret_cast<const unsigned char*>(out), n)))
                std::abort();
        }
    }
    char line[96];
    // The text can be longer than line, so the check below is on termination within 96 bytes, not
    // on n.
    const int n = diag_format(
        line, sizeof line, "%s|%.7s|%5u|%08X", text.c_str(), text.c_str(), unsigned(size), unsigned(data[0]));
    if (!(n >= 0 && std::strlen(line) < sizeof line))
        std::abort();
    return 0;
}
