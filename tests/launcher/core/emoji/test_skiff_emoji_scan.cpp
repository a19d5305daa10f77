// The emoji scanner: the element and sequence rules on hand-made cases, and every sequence of
// Unicode's emoji-test.txt (Debian's unicode-data) found whole inside text.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/core/emoji/skiff_emoji.h"

namespace {

// Encodes code points in one to four bytes and does not check them, so surrogates or values past
// U+10FFFF would be encoded too. U+200D takes the three-byte branch and gives E2 80 8D.
std::string utf8(std::initializer_list<uint32_t> cps)
{
    std::string s;
    for (uint32_t c : cps) {
        if (c < 0x80) {
            s += char(c);
        } else if (c < 0x800) {
            s += char(0xC0 | (c >> 6));
            s += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += char(0xE0 | (c >> 12));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        } else {
            // The lead byte takes the bits above 18 and each following byte takes six: U+1F600
            // gives F0 9F 98 80.
            s += char(0xF0 | (c >> 18));
            s += char(0x80 | ((c >> 12) & 0x3F));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// Offsets and lengths count bytes, not characters, and mean something only when any is true.
struct Found {
    bool any;
    uint64_t start, len;
};

// Only a return of exactly 1 counts as found. The start that comes back is measured from the
// beginning of s, not from the offset given.
Found scan(const std::string& s, uint64_t from = 0)
{
    Found f{false, 0, 0};
    f.any = skiff_emoji_scan(s.data(), s.size(), from, &f.start, &f.len) == 1;
    return f;
}

} // namespace

TEST(EmojiScan, ElementAndSequenceRules)
{
    const std::string smile = utf8({0x1F600}), thumbs = utf8({0x1F44D});
    const std::string zwj = utf8({0x200D});
    // Tag characters mirror ASCII at U+E0000, so these spell gbsct. Five of four bytes each, with
    // the flag before and the cancel tag after, make the 28 bytes expected below.
    const std::string tags = utf8({0xE0067, 0xE0062, 0xE0073, 0xE0063, 0xE0074});
    // Expected positions follow from the encoded sizes. The keycap with VS16 is 1 + 3 + 3 = 7
    // bytes; U+2764 with a joiner takes 3 + 3 bytes and starts nothing, so the match there begins
    // at 6 with the four bytes of U+1F525.
    struct Case {
        const char* what;
        std::string text;
        bool any;
        uint64_t start, len;
    } cases[] = {
        {"keycap with VS16", "#" + utf8({0xFE0F, 0x20E3}), true, 0, 7},
        {"keycap without VS16", "#" + utf8({0x20E3}), true, 0, 4},
        {"keycap base alone", "#", false, 0, 0},
        {"digit with VS16 but no keycap", "1" + utf8({0xFE0F}) + "x", false, 0, 0},
        {"lone regional indicator", utf8({0x1F1FA}) + "x", true, 0, 4},
        {"regional pair", utf8({0x1F1FA, 0x1F1F8}), true, 0, 8},
        {"three regionals: a pair then one", utf8({0x1F1FA, 0x1F1F8, 0x1F1EB}), true, 0, 8},
        {"text-default alone", utf8({0x2600}), false, 0, 0},
        {"text-default with VS16", utf8({0x2600, 0xFE0F}), true, 0, 6},
        {"text-default with VS16 and skin tone", utf8({0x261D, 0xFE0F, 0x1F3FD}), true, 0, 10},
        {"text-default with a skin tone and no VS16", utf8({0x270C, 0x1F3FB}), true, 0, 7},
        {"text-default with a joiner and no VS16", utf8({0x2764, 0x200D, 0x1F525}), true, 6, 4},
        {"skin tone", utf8({0x1F44D, 0x1F3FD}), true, 0, 8},
        {"skin tone after a skin tone stays apart", utf8({0x1F3FB, 0x1F3FC}), true, 0, 4},
        {"presentation, VS16, skin tone", utf8({0x1F44D, 0xFE0F, 0x1F3FD}), true, 0, 11},
        {"joiner chain of three", utf8({0x1F468}) + zwj + utf8({0x1F469}) + zwj + utf8({0x1F467}), true, 0, 18},
        {"joiner at the end left out", smile + zwj, true, 0, 4},
        {"joiner before text left out", smile + zwj + "a", true, 0, 4},
        {"joiner before a text-default without VS16", smile + zwj + utf8({0x2640}), true, 0, 4},
        {"tag flag with cancel", utf8({0x1F3F4}) + tags + utf8({0xE007F}), true, 0, 28},
        {"tag run without cancel", utf8({0x1F3F4}) + tags, true, 0, 4},
        {"stray continuation bytes before", "\x80\xBF" + thumbs, true, 2, 4},
        {"cut lead byte before", "a\xF0\x9F" + smile, true, 3, 4},
        {"plain text", "hello, world", false, 0, 0},
    };
    for (const Case& c : cases) {
        const Found f = scan(c.text);
        EXPECT_EQ(f.any, c.any) << c.what;
        // Positions are compared only when a match was both expected and found; a wrong verdict is
        // already reported by the line above.
        if (c.any && f.any) {
            EXPECT_EQ(f.start, c.start) << c.what;
            EXPECT_EQ(f.len, c.len) << c.what;
        }
    }
}

TEST(EmojiScan, StartOffsetNullsAndFlagCodes)
{
    // Byte layout: a at 0, the first emoji at 1 to 4, b at 5 and U+2B50 at 6 to 8. Offset 2 is
    // therefore a continuation byte.
    const std::string two = "a" + utf8({0x1F600}) + "b" + utf8({0x2B50});
    Found f = scan(two, 2); // inside the first emoji: the scan steps on to the next one
    ASSERT_TRUE(f.any);
    EXPECT_EQ(f.start, 6u);
    EXPECT_EQ(f.len, 3u);
    EXPECT_FALSE(scan(two, two.size()).any);
    // An offset beyond the end must be answered like the end itself, without reading there.
    EXPECT_FALSE(scan(two, two.size() + 10).any);
    uint64_t s = 0, n = 0;
    // Null text and either null output are refused with 0.
    EXPECT_EQ(skiff_emoji_scan(nullptr, 4, 0, &s, &n), 0);
    EXPECT_EQ(skiff_emoji_scan(two.data(), two.size(), 0, nullptr, &n), 0);
    EXPECT_EQ(skiff_emoji_scan(two.data(), two.size(), 0, &s, nullptr), 0);

    // The second pair is A and Z, the two ends of the indicator range.
    const std::string us = utf8({0x1F1FA, 0x1F1F8}), az = utf8({0x1F1E6, 0x1F1FF});
    char a = 0, b = 0;
    ASSERT_EQ(skiff_emoji_flags_code(us.data(), us.size(), &a, &b), 1);
    EXPECT_EQ(std::string() + a + b, "US");
    // The second letter's output may be null; the call still succeeds and gives the first.
    ASSERT_EQ(skiff_emoji_flags_code(az.data(), az.size(), &a, nullptr), 1);
    EXPECT_EQ(a, 'A');
    // Four bytes less leaves a single indicator, which is no flag code.
    EXPECT_EQ(skiff_emoji_flags_code(us.data(), us.size() - 4, &a, &b), 0);
    // One byte more is refused as well: the pair must fill the whole length, not just begin the
    // text.
    EXPECT_EQ(skiff_emoji_flags_code((us + "x").data(), 9, &a, &b), 0);
    const std::string not_ri = utf8({0x1F1E5, 0x1F1FA}); // one below the letters
    EXPECT_EQ(skiff_emoji_flags_code(not_ri.data(), not_ri.size(), &a, &b), 0);
}

namespace {

struct TestLine {
    std::vector<uint32_t> cps;
    std::string status, text;
};

// Reads rows of the form "code points ; status # comment". If the file cannot be opened the result
// is empty rather than an error, so each test using it needs a lower bound on what it checked.
std::vector<TestLine> emoji_test_lines()
{
    std::ifstream in("/usr/share/unicode/emoji/emoji-test.txt");
    std::vector<TestLine> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // The code points are written in hex, even the number sign as 0023, so the first '#' in a
        // row begins its comment.
        const size_t semi = line.find(';'), hash = line.find('#');
        if (semi == std::string::npos || hash == std::string::npos)
            continue;
        TestLine t;
        std::istringstream cps(line.substr(0, semi));
        std::string hex;
        while (cps >> hex)
            t.cps.push_back(uint32_t(std::stoul(hex, nullptr, 16)));
        // Takes what lies between the semicolon and the hash; reading it as a word then drops the
        // padding spaces.
        std::istringstream st(line.substr(semi + 1, hash - semi - 1));
        st >> t.status;
        for (uint32_t c : t.cps)
            t.text += utf8({c});
        out.push_back(t);
    }
    return out;
}

} // namespace

// Gathers the failures and compares the list with an empty one at the end, so a single run shows
// all the sequences missed.
TEST(EmojiScan, EveryFullyQualifiedSequenceOfEmojiTestIsFoundWholeInText)
{
    const std::vector<TestLine> lines = emoji_test_lines();
    ASSERT_GT(lines.size(), 4000u) << "emoji-test.txt missing (unicode-data)";
    int qualified = 0;
    std::vector<std::string> missed;
    for (const TestLine& t : lines) {
        if (t.status != "fully-qualified")
            continue;
        qualified++;
        // The three bytes in front fix the expected start at 3, and the text behind shows whether
        // the match runs on too far.
        const std::string text = "ab " + t.text + " cd";
        const Found f = scan(text);
        if (!f.any || f.start != 3 || f.len != t.text.size()) {
            char buf[16];
            // Names a miss by its first code point only, so several sequences with the same
            // beginning look alike in the list.
            std::snprintf(buf, sizeof buf, "%X", t.cps[0]);
            missed.push_back(buf);
        }
    }
    // Guards against a status column that no longer parses: with no row qualified, the empty list
    // of misses would pass.
    EXPECT_GT(qualified, 3000);
    EXPECT_EQ(missed, std::vector<std::string>{});
}

TEST(EmojiScan, UnqualifiedTextDefaultFormsAreNotEmojiWhereTheyStart)
{
    // A text-default code point without U+FE0F starts nothing; what follows it may.
    const std::vector<TestLine> lines = emoji_test_lines();
    int checked = 0;
    for (const TestLine& t : lines) {
        if (t.status != "unqualified" && t.status != "minimally-qualified")
            continue;
        const uint32_t first = t.cps[0];
        // Keycap rows begin with plain ASCII, so they are told apart by their first code point.
        const bool keycap = first == '#' || first == '*' || (first >= '0' && first <= '9');
        const std::string text = "ab " + t.text;
        const Found f = scan(text);
        // Keycap rows must be found whole. Of the others, those starting below U+1F000 are checked
        // unless VS16 or a skin tone comes second, as either makes the start an emoji. For 2764
        // 200D 1F525 a match at 3 + 6 = 9 is allowed, but not one at 3.
        if (keycap) {
            // "#" + U+20E3: a keycap all the same.
            ASSERT_TRUE(f.any);
            EXPECT_EQ(f.start, 3u);
            EXPECT_EQ(f.len, t.text.size());
        } else if (first < 0x1F000 && (t.cps.size() == 1 || (t.cps[1] != 0xFE0F && (t.cps[1] < 0x1F3FB || t.cps[1] > 0x1F3FF)))) {
            // The text-default ones below the pictograph planes: outside the presentation set.
            EXPECT_TRUE(!f.any || f.start != 3) << std::hex << first;
            checked++;
        }
    }
    // Without this floor the test would pass on an empty list or if no row reached the last
    // branch.
    EXPECT_GT(checked, 100);
}
