// The chat filter on a list of the test's own: what it sees through (capitals, accents,
// repeats, look-alikes, joiners), word boundaries and anywhere words, the switch, invalid
// UTF-8 and long texts; the report's fixed failures. Random texts against Python's decoder
// and the reports through json run in chat_filter.py.
#include "netplay/lib/sknt_chat_filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

const char k_list[] = "bad\n~heck\ndarn\r\nsnake\nhello world\nборщ\n\n~\n";

struct FilterTest : ::testing::Test {
    void SetUp() override
    {
        unsetenv("SKNT_CHAT_FILTER");
        sknt_chat_filter_load_list(k_list, sizeof k_list - 1);
    }
    static std::pair<int, std::string> apply(const std::string& text)
    {
        std::string buf = text;
        buf.resize(text.size() + 1);
        const int n = sknt_chat_filter_apply(&buf[0], buf.size());
        return { n, std::string(buf.c_str()) };
    }
};

TEST_F(FilterTest, MasksWhatTheFilterSeesThrough)
{
    EXPECT_EQ(sknt_chat_filter_word_count(), 6); // blank lines and a lone marker are no words
    EXPECT_EQ(sknt_chat_filter_enabled(), 1);
    const struct {
        const char* text;
        int matches;
        const char* out;
    } cases[] = {
        { "so BAD today", 1, "so *** today" },
        { "b\xc3\xa1\xc3\x90!", 1, "***!" },                     // accents: one '*' per code point
        { "baaaad", 1, "******" },
        { "b4d and d4rn", 2, "*** and ****" },
        { "d.a-r.n it", 1, "******* it" },                       // four letters: joiners masked too
        { "b.a.d", 0, "b.a.d" },                                 // three letters: no joiners
        { "badge", 0, "badge" },                                 // not inside a word
        { "abad", 0, "abad" },
        { "oheckno", 1, "o****no" },                             // an anywhere word
        { "\xd0\x91\xd0\x9e\xd0\xa0\xd0\xa9!", 1, "****!" },     // Cyrillic capitals
        { "\xef\xbc\xa2\xef\xbc\xa1\xef\xbc\xa4", 1, "***" },    // full-width letters
        { "snaakke", 1, "*******" },
        { "helo world", 0, "helo world" },                       // a listed double letter wants two
        { "hellllo world", 1, "*************" },
        { "hello  world", 1, "************" },                   // spaces inside a listed phrase
        { "", 0, "" },
        { "nothing here", 0, "nothing here" },
    };
    for (const auto& c : cases) {
        const auto [n, out] = apply(c.text);
        EXPECT_EQ(n, c.matches) << c.text;
        EXPECT_EQ(out, c.out) << c.text;
    }
}

TEST_F(FilterTest, LeavesInvalidOrLongTextsAndObeysTheSwitch)
{
    EXPECT_EQ(apply("bad \xc3").first, 0);
    EXPECT_EQ(apply("bad \xed\xa0\x80").first, 0);    // a surrogate
    EXPECT_EQ(apply("bad \xc0\xaf").first, 0);        // an overlong form
    EXPECT_EQ(apply(std::string(1021, 'x') + " bad").first, 0); // 1,025 code points
    EXPECT_EQ(apply(std::string(1020, 'x') + " bad").first, 1);
    char small[4] = { 'b', 'a', 'd', 'x' };            // no NUL: the last code point makes room
    EXPECT_EQ(sknt_chat_filter_apply(small, 3), 1);
    EXPECT_STREQ(small, "**");
    char copy[8];
    EXPECT_EQ(sknt_chat_filter_copy("bad news", copy, sizeof copy), 1);
    EXPECT_STREQ(copy, "*** new");
    EXPECT_EQ(sknt_chat_filter_copy(nullptr, copy, sizeof copy), 0);
    EXPECT_STREQ(copy, "");
    EXPECT_EQ(sknt_chat_filter_copy("bad", nullptr, 4), 0);
    for (const char* value : { "no", "0", "False", "n" }) {
        setenv("SKNT_CHAT_FILTER", value, 1);
        sknt_chat_filter_load_list(k_list, sizeof k_list - 1);
        EXPECT_EQ(sknt_chat_filter_enabled(), 0) << value;
        EXPECT_EQ(apply("bad").first, 0) << value;
    }
    for (const char* value : { "yes", "1", "" }) {
        setenv("SKNT_CHAT_FILTER", value, 1);
        sknt_chat_filter_load_list(k_list, sizeof k_list - 1);
        EXPECT_EQ(sknt_chat_filter_enabled(), 1) << value;
        EXPECT_EQ(apply("bad").first, 1) << value;
    }
    unsetenv("SKNT_CHAT_FILTER");
}

TEST(ChatFold, RangeEdgesOfEveryTable)
{
    const int cases[][2] = {
        { 'Q', 'q' }, { '!', 'i' }, { '1', 'i' }, { '$', 's' }, { '5', 's' }, { '+', 't' }, { '7', 't' },
        { '0', 'o' }, { '3', 'e' }, { '4', 'a' }, { '@', 'a' }, { '|', 'l' }, { '2', '2' }, { 0xBF, 0xBF },
        { 0xC0, 'a' }, { 0xC7, 'c' }, { 0xD7, 0xD7 }, { 0xDE, 't' }, { 0xDF, 's' }, { 0xE0, 'a' }, { 0xF7, 0xF7 },
        { 0xFE, 't' }, { 0xFF, 'y' }, { 0x100, 'a' }, { 0x106, 'c' }, { 0x138, 'k' }, { 0x139, 'l' },
        { 0x17E, 'z' }, { 0x17F, 's' }, { 0x180, 0x180 }, { 0x390, 0x390 }, { 0x391, 0x3B1 }, { 0x3A9, 0x3C9 },
        { 0x3AA, 0x3AA }, { 0x386, 0x3B1 }, { 0x3CE, 0x3C9 }, { 0x3C2, 0x3C3 }, { 0x40F, 0x40F }, { 0x410, 0x430 },
        { 0x42F, 0x44F }, { 0x430, 0x430 }, { 0x401, 0x435 }, { 0x451, 0x435 }, { 0x404, 0x454 }, { 0x407, 0x457 },
        { 0x490, 0x491 }, { 0xFF20, 'a' }, { 0xFF21, 'a' }, { 0xFF3A, 'z' }, { 0xFF10, 'o' }, { 0xFF5E, '~' },
        { 0xFF5F, 0xFF5F }, { 0xFF00, 0xFF00 }, { 0x20AC, 'e' },
    };
    for (const auto& c : cases)
        EXPECT_EQ(sknt_chat_fold(c[0]), c[1]) << std::hex << c[0];
}

TEST(ChatReport, RefusesWhatCannotBeAReport)
{
    char out[512];
    const char* ids[] = { "m1" };
    const char* empty[] = { "", nullptr, "" };
    EXPECT_EQ(sknt_chat_report_build(out, sizeof out, empty, 3, "spam", "", nullptr), 0);
    EXPECT_EQ(sknt_chat_report_build(out, sizeof out, ids, 0, "spam", "", nullptr), 0);
    EXPECT_EQ(sknt_chat_report_build(out, 63, ids, 1, "spam", "", nullptr), 0);
    EXPECT_EQ(sknt_chat_report_build(out, 80, ids, 1, "spam", std::string(100, 'n').c_str(), nullptr), 0);
    const int n = sknt_chat_report_build(out, sizeof out, ids, 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(out, size_t(n)),
              R"({"op":"chat_report","v":1,"reason":"other","note":"","game":"","game_version":"","platform":"",)"
              R"("server":"","lobby":"","scope":"","mids":["m1"]})");
}

} // namespace
