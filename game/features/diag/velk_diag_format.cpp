// The recording's stateless texts (see velk_diag_format.h).
#include "game/features/diag/velk_diag_format.h"

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/diag/diag_fmt.h"

namespace velk_diagnostic {

// Turns values into the text a recording uses, and back: raw bytes into a JSON literal, one input
// row into 18 integers, one seat's pad word into a display line. The functions keep no shared data
// and do not call one another. json_string walks the bytes, moving one byte for ASCII and escapes
// and a whole sequence for UTF-8.
std::string json_string(const std::string& text) {
    static const char k_hex[] = "0123456789abcdef";
    std::string out = "\"";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t rest = text.size();
    while (rest > 0) {
        const unsigned char b = *p;
        size_t used = 1;
        if (b == '"' || b == '\\') {
            out += '\\';
            out += char(b);
        } else if (b < 0x80 && b >= 0x20) {
            out += char(b);
        } else if (b >= 0x80 && (used = diag_utf8_length(p, rest)) != 0) {
            out.append(reinterpret_cast<const char*>(p), used);
        } else {
            // Control bytes, NUL and bytes outside UTF-8: a reader must still parse the file.
            used = 1;
            out += "\\u00";
            out += k_hex[b >> 4];
            out += k_hex[b & 15];
        }
        p += used;
        rest -= used;
    }
    out += '"';
    return out;
}

// Null text reads as empty and fails at the first value. On false, values may already be partly
// overwritten, so use it only after true.
bool parse_row(const char* text, int64_t values[18]) {
    std::string copy(text ? text : "");
    for (char& c : copy)
        if (c == ',') c = ' ';
    const char* p = copy.c_str();
    for (int i = 0; i < 18; ++i) {
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (!(std::isdigit(static_cast<unsigned char>(*p)) ||
              ((*p == '-' || *p == '+') && std::isdigit(static_cast<unsigned char>(p[1])))))
            return false;
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it, so an old ERANGE would reject a
        // good number.
        errno = 0;
        const long long v = std::strtoll(p, &end, 10);
        if (errno == ERANGE || end == p) return false;
        values[i] = v;
        p = end;
    }
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // Anything after the 18th value, such as a 19th number, rejects the row.
    if (*p != '\0') return false;
    if (values[0] < 0 || values[1] < 0) return false;
    for (int i = 2; i <= 6; ++i)
        if (values[i] < 0 || values[i] > 65535) return false;
    return values[17] >= 0 && values[17] <= 4294967295LL;
}

void input_line(uint32_t seat, uint16_t word, uint32_t sequence, const char* status, char out[k_input_line_bytes]) {
    static const char* const k_labels[16] = {"Se", "L3", "R3", "St", "U",  "R",  "D", "L",
                                             "L2", "R2", "L1", "R1", "T",  "O",  "X", "[]"};
    size_t n = 0;
    const auto put = [&](const char* text) {
        // Stops one byte short of the buffer, which keeps room for the final NUL; longer text is
        // cut.
        for (; *text && n + 1 < k_input_line_bytes; ++text) out[n++] = *text;
    };
    char number[12];
    std::snprintf(number, sizeof number, "%u", unsigned(seat + 1));
    put("P");
    put(number);
    put(":");
    bool any = false;
    for (int bit = 0; bit < 16; ++bit) {
        // A set bit is a released button: 0xFFFF prints " -" and 0xBFFF, with bit 14 clear, prints
        // " X".
        if (word & (1u << bit)) continue;
        put(" ");
        put(k_labels[bit]);
        any = true;
    }
    if (!any) put(" -");
    std::snprintf(number, sizeof number, "%u", unsigned(sequence));
    put("  F");
    put(number);
    put(status ? status : "");
    out[n] = '\0';
}

} // namespace velk_diagnostic
