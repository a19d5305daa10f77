// The member finder walks the object's top level only; the readers read the value after it.
#include "netplay/lobby/lobby_json.h"

#include "netplay/lib/sknt_utf8.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Longest key: the quoted key must fit the 80-byte key buffer readers have always had.
constexpr size_t k_max_key = 77;

// The C locale's blanks, without a library call per character (member scans pass every byte).
bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* skip_blanks(const char* p)
{
    while (*p && blank(*p))
        p++;
    return p;
}

// Just past the closing quote of the string whose opening quote is at p, or null.
const char* skip_string(const char* p)
{
    for (p++; *p; p++) {
        if (*p == '\\') {
            // A backslash takes the next byte with it, so an escaped quote does not close the
            // string; a text that ends right after the backslash counts as unterminated.
            if (!*++p)
                return nullptr;
        } else if (*p == '"') {
            return p + 1;
        }
    }
    return nullptr;
}

// Bytes of the UTF-8 sequence a lead byte opens (1 for ASCII and stray bytes).
size_t utf8_len(unsigned char c)
{
    return c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

bool token_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '/' || c == ':' || c == '_';
}

} // namespace

// Each step writes a whole unit or ends the text: with budget 3, a"b gives a and the escaped quote
// (1 + 2 = 3 bytes), and b no longer fits.
size_t lobby_json_escape(char* out, size_t budget, const char* text)
{
    size_t o = 0;
    for (const char* p = text ? text : ""; *p;) {
        const unsigned char c = static_cast<unsigned char>(*p);
        char esc = 0;
        if (c == '"' || c == '\\')
            esc = char(c);
        else if (c == '\t')
            esc = 't';
        else if (c == '\n')
            esc = 'n';
        else if (c == '\r')
            esc = 'r';
        else if (c < 0x20) {
            p++;
            continue;
        }
        if (esc) {
            // Half a pair must not go out: a lone backslash at the end would escape the quote that
            // closes the value.
            if (o + 2 > budget)
                break;
            out[o++] = '\\';
            out[o++] = esc;
            p++;
            continue;
        }
        size_t n = utf8_len(c);
        // The terminating null is no continuation byte either, so a sequence cut off by the end of
        // the text stops here and nothing past the null is read.
        for (size_t k = 1; k < n; k++)
            if ((static_cast<unsigned char>(p[k]) & 0xC0) != 0x80) {
                n = k; // a sequence cut short by the text: copy what is there
                break;
            }
        if (o + n > budget)
            break;
        std::memcpy(out + o, p, n);
        o += n;
        p += n;
    }
    out[o] = 0;
    return o;
}

size_t lobby_copy_text(char* dst, size_t cap, const char* src)
{
    if (!dst || !cap)
        return 0;
    src = src ? src : "";
    size_t n = std::strlen(src);
    if (n > cap - 1)
        n = sknt_utf8_cut(src, cap - 1);
    std::memmove(dst, src, n);
    dst[n] = 0;
    return n;
}

// p must stand on a quote, { or [: the depth starts at 0 and the value ends where a closing
// bracket brings it back there. One counter serves both kinds of bracket.
const char* lobby_json_skip_value(const char* p)
{
    if (*p == '"')
        return skip_string(p);
    int depth = 0;
    for (; *p; p++) {
        if (*p == '"') {
            p = skip_string(p);
            if (!p)
                return nullptr;
            // skip_string stopped past the quote, and the loop's p++ would step over one more
            // character, perhaps the closing bracket.
            p--;
        } else if (*p == '{' || *p == '[') {
            depth++;
        } else if (*p == '}' || *p == ']') {
            if (--depth == 0)
                return p + 1;
        }
    }
    return nullptr;
}

// at_key tells names from values: in {"a":"b","b":1} the search for b passes the value "b",
// because the name a cleared the flag, and finds the name once the comma has set it again. The
// first of duplicate names wins.
const char* lobby_json_member(const char* text, const char* key, int* found)
{
    if (found)
        *found = 0;
    if (!text || !key)
        return nullptr;
    const size_t kl = std::strlen(key);
    if (kl > k_max_key)
        return nullptr;
    const char* p = skip_blanks(text);
    if (*p == '{')
        p++;
    bool at_key = true;
    while (*p) {
        const char c = *p;
        if (c == '"') {
            const char* end = skip_string(p);
            if (!end)
                return nullptr;
            // The span holds both quotes: "slot" spans 6 bytes, and 6 - 2 = 4 is the length of
            // slot. Escapes in the name are compared as written.
            if (at_key && size_t(end - p - 2) == kl && std::memcmp(p + 1, key, kl) == 0) {
                if (found)
                    *found = 1;
                const char* q = skip_blanks(end);
                // *found is already 1 here, so a key without its colon differs from a missing key:
                // json_get_mod_str rejects the first and accepts the second.
                return *q == ':' ? q + 1 : nullptr;
            }
            at_key = false;
            p = end;
        } else if (c == '{' || c == '[') {
            p = lobby_json_skip_value(p);
            if (!p)
                return nullptr;
            at_key = false;
        } else if (c == '}' || c == ']') {
            return nullptr;
        } else if (c == ',') {
            at_key = true;
            p++;
        } else {
            if (!blank(c))
                at_key = false;
            p++;
        }
    }
    return nullptr;
}

char* json_get_str(const char* text, const char* key, char* dst, size_t cap)
{
    int found = 0;
    const char* p = lobby_json_member(text, key, &found);
    if (!found) {
        if (dst && cap)
            dst[0] = 0;
        return nullptr;
    }
    if (!p || !dst || !cap)
        return nullptr;
    p = skip_blanks(p);
    if (*p != '"')
        return nullptr;
    size_t o = 0;
    // o + 1 < cap keeps a byte for the terminator: cap 4 turns abcdef into abc. The end of the
    // text closes the value as a quote does, so an object cut to its buffer still yields the start
    // of its last string.
    for (p++; *p && *p != '"' && o + 1 < cap; p++) {
        char c = *p;
        if (c == '\\' && p[1]) {
            c = *++p;
            c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
        dst[o++] = c;
    }
    dst[o] = 0;
    return dst;
}

int json_get_int(const char* text, const char* key, int def)
{
    const char* p = lobby_json_member(text, key, nullptr);
    if (!p)
        return def;
    // strtol skips blanks itself and stops at the first character that is no digit, so 12.7 gives
    // 12 and a quoted number gives 0. 3000000000 is clamped to 2147483647.
    const long v = std::strtol(p, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

int json_get_bool(const char* text, const char* key, int def)
{
    const char* p = lobby_json_member(text, key, nullptr);
    if (!p)
        return def;
    p = skip_blanks(p);
    if (std::strncmp(p, "true", 4) == 0)
        return 1;
    if (std::strncmp(p, "false", 5) == 0)
        return 0;
    return def;
}

int psx_lobby_json_str(const char* json, const char* key, char* out, size_t size)
{
    if (out && size)
        out[0] = 0;
    if (!json || !key)
        return 0;
    return json_get_str(json, key, out, size) != nullptr;
}

int json_get_mod_str(const char* text, const char* key, char* dst, size_t cap)
{
    if (!dst || !cap)
        return 0;
    dst[0] = 0;
    int found = 0;
    const char* p = lobby_json_member(text, key, &found);
    if (!found)
        return 1;
    if (!p)
        return 0;
    p = skip_blanks(p);
    if (*p != '"')
        return 0;
    size_t o = 0;
    for (p++;; p++) {
        char c = *p;
        // The closing quote is tested before the room left, so a value of exactly cap - 1 bytes
        // passes: with cap 4, abc is read and abcd fails at d, where o + 1 = 4.
        if (c == '"') {
            dst[o] = 0;
            return 1;
        }
        if (static_cast<unsigned char>(c) < 0x20 || o + 1 >= cap)
            break; // also the end of the text
        if (c == '\\') {
            // A text ending after the backslash puts the terminator in c, which fails the escape
            // test below instead of being stepped over.
            c = *++p;
            if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
            else if (c == 't')
                c = '\t';
            else if (c != '"' && c != '/' && c != '\\')
                break;
        }
        dst[o++] = c;
    }
    dst[0] = 0;
    return 0;
}

int json_token_ok(const char* text)
{
    if (!text || !*text)
        return 0;
    for (; *text; text++)
        if (!token_char(*text))
            return 0;
    return 1;
}

int json_feats_ok(const char* text)
{
    if (!text)
        return 0;
    // The loop test keeps the null away from strchr, which would find it as the end of its own
    // list.
    for (; *text; text++)
        if (!token_char(*text) && !std::strchr("+,=~", *text))
            return 0;
    return 1;
}
