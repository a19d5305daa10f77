// Pre-parse checks of TOML text: strict UTF-8 validation, and a single pass that skips
// comments and the four string forms (basic and literal, one-line and multi-line) while
// tracking bracket depth and the dots of dotted keys. Unbalanced or malformed text is left
// for the parser to report.
#include "runtime/config/toml/toml_precheck.h"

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
    // open: the brackets open at this point ('[' or '{'). A dotted key nests its value one
    // table deeper per dot, so the dots of the key being read count as levels too; keys are
    // read at the start of a top-level line (and in a table header), after '{' and after a
    // ',' inside an inline table, up to the '=' (or the header's ']').
    std::string open;
    size_t deepest = 0, key_dots = 0;
    bool in_key = true;
    bool in_header = false; // inside "[name]" or "[[name]]"
    const auto note = [&](size_t depth) {
        if (depth > deepest)
            deepest = depth;
    };
    const auto start_key = [&] {
        in_key = true;
        key_dots = 0;
    };
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '#') {
            while (i + 1 < n && text[i + 1] != '\n')
                ++i; // the line end itself is read next
        } else if (c == '"' || c == '\'') {
            const bool multi = text.compare(i, 3, std::string(3, c)) == 0;
            const bool escapes = c == '"';
            i += multi ? 3 : 1;
            for (; i < n; ++i) {
                if (escapes && text[i] == '\\') {
                    ++i;
                } else if (!multi && text[i] == '\n') {
                    --i; // unterminated one-line string: the parser reports it
                    break;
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
        } else if (c == '\n') {
            if (open.empty())
                start_key();
        } else if (c == '.' && in_key) {
            note(open.size() + ++key_dots);
        } else if (c == '=') {
            in_key = false;
        } else if (c == '[') {
            // A '[' where a top-level key would be opens a table header, whose name is a key
            // ("[[" an array-of-tables header).
            if (in_key && (open.empty() || in_header))
                in_header = true;
            else
                in_key = false;
            open.push_back(c);
            note(open.size() + (in_key ? key_dots : 0));
        } else if (c == '{') {
            open.push_back(c);
            note(open.size());
            start_key();
        } else if ((c == ']' || c == '}') && !open.empty()) {
            open.pop_back();
            in_key = false;
            in_header = in_header && !open.empty();
        } else if (c == ',' && !open.empty() && open.back() == '{') {
            start_key();
        }
    }
    return deepest;
}

} // namespace CorvaneV4
