// Pre-parse checks of TOML text: strict UTF-8 validation, and a single pass that skips
// comments and the four string forms (basic and literal, one-line and multi-line) while
// tracking bracket depth. Unbalanced or malformed text is left for the parser to report.
#include "runtime/config/toml_precheck.h"

#include <cstdint>

namespace CorvaneV4 {

size_t toml_invalid_utf8_offset(const std::string& text)
{
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t b = uint8_t(text[i]);
        size_t len = 0;
        uint32_t cp = 0, min = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4, cp = b & 0x07, min = 0x10000;
        } else {
            return i;
        }
        if (i + len > n)
            return i;
        for (size_t k = 1; k < len; ++k) {
            const uint8_t c = uint8_t(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return i;
            cp = cp << 6 | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += len;
    }
    return std::string::npos;
}

size_t toml_nesting_depth(const std::string& text)
{
    size_t depth = 0, deepest = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '#') {
            while (i < n && text[i] != '\n')
                ++i;
        } else if (c == '"' || c == '\'') {
            const bool multi = text.compare(i, 3, std::string(3, c)) == 0;
            const bool escapes = c == '"';
            i += multi ? 3 : 1;
            for (; i < n; ++i) {
                if (escapes && text[i] == '\\') {
                    ++i;
                } else if (!multi && text[i] == '\n') {
                    break; // unterminated one-line string: the parser reports it
                } else if (text[i] == c && (!multi || text.compare(i, 3, std::string(3, c)) == 0)) {
                    // A multi-line string may end with up to two extra quotes ("""a"""").
                    if (multi) {
                        i += 2;
                        while (i + 1 < n && text[i + 1] == c)
                            ++i;
                    }
                    break;
                }
            }
        } else if (c == '[' || c == '{') {
            if (++depth > deepest)
                deepest = depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

} // namespace CorvaneV4
