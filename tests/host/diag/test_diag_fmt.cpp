// The signal-safe formatter against the C library's snprintf, the append rule of the
// diagnostic buffers, JSON escaping (every mode, invalid UTF-8, cuts that never split an
// escape) and the UTC time text.
#include "host/diag/diag_fmt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Holds the diagnostic text helpers to exact results: formatted text and times are compared with
// what the C library makes of the same input, while appending, hex and escaping are compared with
// strings written out by hand. Escaping goes through one helper, which also checks that the
// returned length is that of the text and lets a case pass a small capacity, at most its 512-byte
// buffer, to force a cut.
std::string escaped(const char* text, DiagEscape mode, size_t cap = 256)
{
    char out[512];
    const size_t n = diag_escape(out, cap, text, mode);
    EXPECT_EQ(n, std::strlen(out));
    return out;
}

} // namespace

TEST(DiagFormat, MatchesSnprintfForTheConversionsWeUse)
{
    char ours[128], libc[128];
// A macro, so that one argument list reaches both variadic calls and a failure points at the line
// of its case.
#define SAME(...)                                                                                                      \
    do {                                                                                                               \
        const int a = diag_format(ours, sizeof ours, __VA_ARGS__);                                                     \
        const int b = std::snprintf(libc, sizeof libc, __VA_ARGS__);                                                   \
        EXPECT_EQ(a, b) << libc;                                                                                       \
        EXPECT_STREQ(ours, libc);                                                                                      \
    } while (0)
    SAME("plain %% text");
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    SAME("%d %i %d", 0, -17, -2147483647 - 1);
    SAME("%u %5u %-5u| %05u", 42u, 42u, 42u, 42u);
    SAME("0x%08X 0x%x 0x%04X", 0xDEADBEEFu, 0xABCu, 0x12u);
    SAME("%llu %lld %llX", 18446744073709551615ull, -9223372036854775807ll - 1, 0xFEDCBA9876543210ull);
    SAME("%lu %ld %zu", 123456789ul, -5l, size_t(77));
    SAME("[%s] [%8s] [%-8s] [%.3s] [%.*s]", "abc", "abc", "abc", "abcdef", 2, "xyz");
    SAME("%c%c %05d %-6d|", 'o', 'k', -42, -42);
    // The width comes from the arguments: 7 padded to six columns, first on the left, then on the
    // right.
    SAME("%*d|%-*d|", 6, 7, 6, 7);
#undef SAME
    // The text of %p is left to each C library, so it is checked against a fixed string.
    EXPECT_EQ(diag_format(ours, sizeof ours, "%p", reinterpret_cast<void*>(0x7f00ab)), 8);
    EXPECT_STREQ(ours, "0x7f00ab");
    // A short buffer keeps a NUL-terminated prefix and reports the whole length.
    char small[6];
    // The whole text "abcdef-12" has 9 characters; six bytes hold five of them and the NUL.
    EXPECT_EQ(diag_format(small, sizeof small, "%s-%u", "abcdef", 12u), 9);
    EXPECT_STREQ(small, "abcde");
}

TEST(DiagFormat, AppendsWholeOrNotAtAll)
{
    char buf[16];
    size_t len = 0;
    buf[0] = '\0';
    EXPECT_EQ(append_fmt(buf, sizeof buf, &len, "%s", "0123456789"), 1);
    // 10 + 6 characters and the NUL need 17 bytes of 16, so text and length stay as they were.
    // Five digits below fill the buffer exactly.
    EXPECT_EQ(append_fmt(buf, sizeof buf, &len, "%u", 123456u), 0) << "would leave no room for the NUL";
    EXPECT_EQ(len, 10u);
    EXPECT_STREQ(buf, "0123456789");
    EXPECT_EQ(append_fmt(buf, sizeof buf, &len, "%u", 12345u), 1);
    EXPECT_EQ(len, 15u);
    EXPECT_EQ(diag_append(buf, sizeof buf, &len, "x"), 0);
    const uint8_t bytes[] = { 0x00, 0xAB };
    // Setting the length back to zero is enough to reuse the buffer; the next append writes from
    // its start.
    len = 0;
    EXPECT_EQ(diag_append_hex(buf, sizeof buf, &len, bytes, 2), 1);
    EXPECT_STREQ(buf, "00ab");
}

TEST(DiagFormat, EscapesForJsonInEveryMode)
{
    const char* text = "q\" b\\ lf\n tab\t sp end";
    EXPECT_EQ(escaped(text, DIAG_ESCAPE_DROP_CONTROL), "q\\\" b\\\\ lf tab sp end");
    // Each control character becomes one space, next to the space already there, hence the double
    // gaps.
    EXPECT_EQ(escaped(text, DIAG_ESCAPE_SPACE_CONTROL), "q\\\" b\\\\ lf  tab  sp end");
    EXPECT_EQ(escaped("a b\nc", DIAG_ESCAPE_SPACE_BLANKS), "a b c");
    EXPECT_EQ(escaped(text, DIAG_ESCAPE_UNDERSCORE), "q_ b_ lf_ tab_ sp end");
    EXPECT_EQ(escaped(nullptr, DIAG_ESCAPE_DROP_CONTROL), "");
    // Valid UTF-8 passes; every other byte becomes \u00XX.
    EXPECT_EQ(escaped("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", DIAG_ESCAPE_DROP_CONTROL),
        "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // The literal is split because "\xFF" would take the following b as another hex digit. The bad
    // bytes are a lead byte without its continuation, an encoded surrogate and an overlong form.
    EXPECT_EQ(escaped("a\xFF"
                      "b\xC3(\xED\xA0\x80\xC0\xAF",
                  DIAG_ESCAPE_DROP_CONTROL),
        "a\\u00ffb\\u00c3(\\u00ed\\u00a0\\u0080\\u00c0\\u00af");
    // Cut at the buffer: never inside an escape or a character.
    EXPECT_EQ(escaped("abc\"def", DIAG_ESCAPE_DROP_CONTROL, 5), "abc");
    // The escape takes six bytes: 2 + 6 and the NUL make 9, one more than the buffer has.
    EXPECT_EQ(escaped("ab\xFF", DIAG_ESCAPE_DROP_CONTROL, 8), "ab");
    EXPECT_EQ(escaped("ab\xC3\xA9", DIAG_ESCAPE_DROP_CONTROL, 4), "ab");
}

TEST(DiagFormat, UtcTextMatchesTheCLibrary)
{
    // The epoch, leap day 2000, the last second of 28 February 2024, the start of 2100 and a day
    // before the epoch, where the count is negative.
    for (const int64_t t :
        { int64_t(0), int64_t(951782400), int64_t(1709164799), int64_t(4102444800), int64_t(-86400) }) {
        char ours[32];
        diag_utc_text(t, ours);
        const time_t tt = time_t(t);
        struct tm tm;
        gmtime_r(&tt, &tm);
        char libc[32];
        std::strftime(libc, sizeof libc, "%Y-%m-%dT%H:%M:%SZ", &tm);
        EXPECT_STREQ(ours, libc) << t;
    }
}
