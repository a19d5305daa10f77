// Reply builders and request parsers several command families share: word arrays, the
// memory-card transaction object, the function-trace dumps' filter keys and address range
// lists.
#include <cerrno>
#include <cstdarg>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/debug_cmd.h"

namespace {

// The position in this list is the end_reason number a transaction carries. The lookup in
// debug_card_end_reason_name tests against a literal 7, so a name added here needs that bound
// raised too.
const char* const k_end_reasons[] = { "open", "success", "abort_reselect", "abort_reset", "abort_slot",
    "abort_bad_cmd", "abort_other" };

// Takes at most 256 bytes: each costs up to seven characters (comma, two quotes, 0x and two
// digits), which is what the buffer is sized for. emit_card_txn_json caps its count before
// calling.
void byte_array(const u8* bytes, u32 n)
{
    char text[256 * 7 + 4];
    size_t pos = 0;
    text[pos++] = '[';
    for (u32 i = 0; i < n; i++)
        pos += size_t(std::snprintf(text + pos, sizeof text - pos, "%s\"0x%02X\"", i ? "," : "", bytes[i]));
    text[pos++] = ']';
    text[pos] = '\0';
    debug_server_send_line(text);
}

// Base 0 lets the text be decimal, 0x hex or octal with a leading zero, so "010" reads as 8. A
// missing key gives 0.
u64 number_key(const char* line, const char* key)
{
    char text[32];
    return json_get_str(line, key, text, sizeof text) ? std::strtoull(text, nullptr, 0) : 0;
}

// The cast to u8 matters: isspace is undefined for the negative values a plain char can hold.
const char* skip_space(const char* p)
{
    while (std::isspace(u8(*p)))
        p++;
    return p;
}

// One bound: a C number that converts without overflow and is no negative; else false.
bool bound(const char** p, u32* out)
{
    const char* s = skip_space(*p);
    // C number rules take a leading plus; only a minus sign is refused.
    if (*s == '-' || !(std::isdigit(u8(*s)) || (*s == '+' && std::isdigit(u8(s[1])))))
        return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // refuse a good number.
    errno = 0;
    const unsigned long long v = std::strtoull(s, &end, 0);
    if (end == s || errno == ERANGE || v > 0xFFFFFFFFull)
        return false;
    *out = u32(v);
    *p = end;
    return true;
}

} // namespace

// At least one byte is allocated so the terminator has a place. When the allocation fails data
// stays null, and every append then leaves the text alone.
DebugText::DebugText(u64 n)
    : data(static_cast<char*>(std::malloc(size_t(n ? n : 1)))), size(n ? n : 1), len(0)
{
    if (data)
        data[0] = '\0';
}

DebugText::~DebugText() { std::free(data); }

// All or nothing: the text grows only when the whole piece and its terminator fit. With size 8 and
// len 5, three characters are refused, because only two fit before the terminator.
bool DebugText::add(const char* format, ...)
{
    if (!data)
        return false;
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(data + len, size_t(size - len), format, ap);
    va_end(ap);
    if (n < 0 || u64(n) >= size - len) {
        // vsnprintf has already written the part that fitted, so the old end is restored.
        data[len] = '\0';
        return false;
    }
    len += u64(n);
    return true;
}

// Unlike add, this keeps what fits: each byte needs room for two digits and the terminator, so a
// cut falls between bytes and never inside one.
void DebugText::hex(const u8* bytes, u32 n, bool upper)
{
    static const char lower_digits[] = "0123456789abcdef", upper_digits[] = "0123456789ABCDEF";
    const char* digits = upper ? upper_digits : lower_digits;
    for (u32 i = 0; i < n && data && len + 3 <= size; i++) {
        data[len++] = digits[bytes[i] >> 4];
        data[len++] = digits[bytes[i] & 15];
    }
    if (data)
        data[len] = '\0';
}

void DebugText::text(const char* literal)
{
    const size_t n = std::strlen(literal);
    if (!data || len + n >= size)
        return;
    std::memcpy(data + len, literal, n + 1);
    len += n;
}

// Negating in unsigned arithmetic keeps the lowest s64 well defined. Digits are collected from the
// right and copied backwards: -305 is stored as 5, 0, 3, minus. The do loop makes zero print one
// digit.
void DebugText::dec(s64 v)
{
    char digits[24];
    int n = 0;
    u64 m = v < 0 ? 0 - u64(v) : u64(v);
    do
        digits[n++] = char('0' + m % 10);
    while (m /= 10);
    if (v < 0)
        digits[n++] = '-';
    if (!data || len + u64(n) >= size)
        return;
    while (n)
        data[len++] = digits[--n];
    data[len] = '\0';
}

// Writes exactly the given number of digits, padding with zeros and dropping higher ones: 0x1F
// with 4 digits gives 0x001F.
void DebugText::hex_word(u32 v, int digits)
{
    if (!data || len + u64(digits) + 2 >= size)
        return;
    data[len++] = '0';
    data[len++] = 'x';
    for (int i = digits - 1; i >= 0; i--)
        data[len++] = "0123456789ABCDEF"[(v >> (4 * i)) & 15];
    data[len] = '\0';
}

// Leaves the entries array and the object open; the caller has to close both.
void DebugText::ring_head(int id, u64 total, u64 oldest)
{
    add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, (unsigned long long)total,
        (unsigned long long)oldest);
}

// Always base 16, with or without the prefix, so "10" means 16. Without the key, out is untouched,
// which debug_hex_key relies on for its default.
bool debug_hex_text(const char* line, const char* key, u32* out)
{
    char text[32];
    if (!json_get_str(line, key, text, sizeof text))
        return false;
    const char* p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    *out = u32(std::strtoul(p, nullptr, 16));
    return true;
}

u32 debug_hex_key(const char* line, const char* key, u32 def)
{
    u32 v = def;
    debug_hex_text(line, key, &v);
    return v;
}

// The default passes through the same clamp as a given count. The lower bound is tested first, so
// the result is 1 even when hi is 0.
int debug_count_key(const char* line, const char* key, int def, int hi)
{
    const int v = json_read_int(line, key, def);
    return v < 2 ? 1 : v > hi ? hi : v;
}

// The message goes into the JSON string unescaped, so it must hold no quote or backslash.
void debug_send_err(int id, const char* message)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"err\":\"%s\"}", id, message);
}

// Appends at pos and moves it; the text's length is read from there, not from the return value,
// which is 0 when refused.
int append_word_array(char* buf, u64 size, u64* pos, const u32* words, u32 count)
{
    if (!buf || !pos || size < 2 || *pos + 2 > size)
        return 0;
    buf[(*pos)++] = '[';
    // An element takes at most 13 characters, so the margin of 16 keeps room for the closing
    // bracket and terminator. Words that do not fit are dropped and the array still closes.
    for (u32 i = 0; i < count && *pos + 16 < size; i++) {
        const int n = std::snprintf(buf + *pos, size_t(size - *pos), "%s\"0x%08X\"", i ? "," : "", words[i]);
        if (n < 0 || *pos + u64(n) >= size)
            break;
        *pos += u64(n);
    }
    const int n = std::snprintf(buf + *pos, size_t(size - *pos), "]");
    *pos += u64(n > 0 ? n : 0);
    return n;
}

const char* debug_card_end_reason_name(u32 index) { return index < 7 ? k_end_reasons[index] : "unknown"; }

void emit_card_txn_json(const DebugCardTxn* t, int live)
{
    debug_server_send_fmt("{\"txn_seq\":%u,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":\"0x%04X\",\"bytes\":%u,"
                          "\"acks\":%u,\"start_byte_seq\":%u,\"end_byte_seq\":%u,",
        t->txn_seq, t->slot, t->cmd, t->sector, t->bytes, t->acks, t->start_byte_seq, t->end_byte_seq);
    debug_server_send_fmt("\"start_func\":\"0x%08X\",\"end_func\":\"0x%08X\",\"end_reason\":\"%s\","
                          "\"terminal_state\":%u,\"live\":%s,\"tx\":",
        t->start_func, t->end_func, debug_card_end_reason_name(t->end_reason), t->terminal_state,
        live ? "true" : "false");
    // The arrays show the first 256 bytes at most, while the bytes field above keeps the full
    // count.
    const u32 n = t->bytes < 256 ? t->bytes : 256;
    byte_array(t->tx, n);
    debug_server_send_line(",\"rx\":");
    byte_array(t->rx, n);
    debug_server_send_line("}");
}

// The stored count is held to 1 to 2,048, but the return value is capped only from below: a
// request for 5,000 stores 2,048 and returns 5,000.
int fn_dump_parse(const char* line, u64* seq_lo, u64* seq_hi, u32* addr_lo, u32* addr_hi, int* count)
{
    *seq_lo = number_key(line, "seq_lo");
    *seq_hi = number_key(line, "seq_hi");
    *addr_lo = debug_hex_key(line, "addr_lo", 0);
    *addr_hi = debug_hex_key(line, "addr_hi", 0xFFFFFFFFu);
    const int c = json_read_int(line, "count", 256);
    *count = c < 1 ? 1 : c > 2048 ? 2048 : c;
    return c < 1 ? 1 : c;
}

// Reads "lo,hi;lo,hi" and returns the number of pairs: 0 for blank text, -1 for malformed text, -2
// for more pairs than capacity. Pairs read before a failure are already in out.
int psx_debug_parse_trace_ranges(const char* text, DebugAddrRange* out, u32 capacity)
{
    if (!text || !out)
        return -1;
    const char* p = skip_space(text);
    if (!*p)
        return 0;
    u32 n = 0;
    for (;;) {
        u32 lo, hi;
        if (!bound(&p, &lo))
            return -1;
        p = skip_space(p);
        if (*p != ',')
            return -1;
        p++;
        if (!bound(&p, &hi))
            return -1;
        // The top three bits are dropped before the comparison, so 0x80010000 becomes 0x00010000.
        // The pair 0x80000000,0xA0000000 becomes 0,0 and is refused as empty.
        lo &= 0x1FFFFFFFu;
        hi &= 0x1FFFFFFFu;
        if (lo >= hi)
            return -1;
        if (n >= capacity)
            return -2;
        out[n++] = DebugAddrRange{ lo, hi };
        p = skip_space(p);
        if (!*p)
            return int(n);
        if (*p != ';')
            return -1;
        p = skip_space(p + 1);
        if (!*p)
            return -1; // a semicolon followed only by white space
    }
}

// Each character is escaped into a piece first and copied whole or not at all, so a cut never
// splits an escape. With size 4, two letters and a quote come out as the two letters. A size of 0
// writes nothing.
void debug_json_escape_cut(char* out, u32 size, const char* text)
{
    u32 n = 0;
    for (const u8* p = reinterpret_cast<const u8*>(text ? text : ""); *p; p++) {
        char piece[8];
        u32 len = 1;
        if (*p < 32)
            len = u32(std::snprintf(piece, sizeof piece, "\\u%04X", *p));
        else if (*p == '"' || *p == '\\')
            piece[0] = '\\', piece[1] = char(*p), len = 2;
        else
            piece[0] = char(*p);
        if (n + len >= size)
            break;
        std::memcpy(out + n, piece, len);
        n += len;
    }
    if (size)
        out[n] = '\0';
}
