// Emoji rendering: flags from sheets Pillow drew, scaled as the numpy model in
// make_flag_sheets.py scales them, and the colour font through FreeType and HarfBuzz (sizes,
// straight alpha, joiner sequences and flag pairs as one glyph, the 1024-pixel box).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/emoji/skiff_emoji.h"
#include "tests/support/files.h"

namespace {

const std::string k_dir = EMOJI_FIXTURE_DIR;
// U+1F600, four bytes in UTF-8, which is the length the render calls pass with it.
const char k_smile[] = "\xF0\x9F\x98\x80";
// Man, woman, girl, boy joined by U+200D.
const char k_family[] = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F"
                        "\x91\xA6";

// Two regional indicators for two capital letters. U+1F1E6 to U+1F1FF share the bytes F0 9F 87,
// and only the last byte moves, from A6 for A to BF for Z: U is 20 letters on, so it gives BA.
std::string ri_pair(char a, char b)
{
    const char s[9] = {char(0xF0), char(0x9F), char(0x87), char(0xA6 + (a - 'A')),
                       char(0xF0), char(0x9F), char(0x87), char(0xA6 + (b - 'A')), 0};
    // The closing zero ends the string, so the result holds exactly the eight bytes of the pair.
    return s;
}

// Frees the bitmap at the end of the scope, also when an ASSERT leaves the test early. A copy
// would hold the same pixel pointer and free it a second time, so pass it by pointer or reference.
struct Owned {
    EmojiBitmap bm{};
    ~Owned() { skiff_emoji_free(&bm); }
    // Copies the pixels as tightly packed rows of four bytes each: a 32 by 24 bitmap gives 3072
    // bytes.
    std::vector<uint8_t> bytes() const
    {
        return std::vector<uint8_t>(bm.pixels, bm.pixels + size_t(bm.width) * size_t(bm.height) * 4);
    }
};

// What a refused render must leave in its output, so that freeing it later has nothing to release.
bool zeroed(const EmojiBitmap& b) { return b.width == 0 && b.height == 0 && b.pixels == nullptr; }

// ASSERT_EQ returns from this helper only; after a failed load the calling test is marked failed
// but still runs on.
void load_main_sheet() { ASSERT_EQ(skiff_emoji_flags_load((k_dir + "/flags_48x36.png").c_str()), 1); }

} // namespace

// Checks lookup first, then pixels against the stored model images, then that the general render
// entry takes the same flag, and last the refusals.
TEST(EmojiFlags, SheetCellsScaleAsTheBoxFilterModel)
{
    load_main_sheet();
    EXPECT_EQ(skiff_emoji_flags_available(), 1);
    EXPECT_EQ(skiff_emoji_flags_has('U', 'S'), 1);
    EXPECT_EQ(skiff_emoji_flags_has('u', 's'), 1);
    EXPECT_EQ(skiff_emoji_flags_has('J', 'P'), 0) << "a transparent cell holds no flag";
    EXPECT_EQ(skiff_emoji_flags_has('U', '1'), 0);
    // '[' is the character right after 'Z', so this tests the upper end of the letter range.
    EXPECT_EQ(skiff_emoji_flags_has('[', 'A'), 0);

    const nlohmann::json cases = nlohmann::json::parse(read_file_text(k_dir + "/cases.json"));
    ASSERT_EQ(cases.size(), 4u);
    for (const auto& c : cases) {
        const std::string code = c["code"];
        const int size = c["size"], width = c["width"];
        Owned o;
        // Asserted, since the size comparison and the byte loop below need a filled bitmap.
        ASSERT_EQ(skiff_emoji_flags_render(code[0], code[1], size, &o.bm), 1) << code;
        EXPECT_EQ(o.bm.height, size) << code;
        ASSERT_EQ(o.bm.width, width) << code;
        const std::vector<uint8_t> want = read_file_bytes(k_dir + "/" + std::string(c["file"]));
        const std::vector<uint8_t> got = o.bytes();
        ASSERT_EQ(got.size(), want.size());
        int worst = 0;
        for (size_t i = 0; i < got.size(); i++)
            worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
        // A channel may differ by one step, which leaves room for rounding between the renderer
        // and the model but not for another filter.
        EXPECT_LE(worst, 1) << code << " at " << size;
    }
    Owned us;
    ASSERT_EQ(skiff_emoji_flags_render('u', 's', 24, &us.bm), 1);
    // The width follows the cell's shape: 24 * 48 / 36 = 32.
    EXPECT_EQ(us.bm.width, 32);
    EXPECT_EQ(us.bm.height, 24);

    // Through the render entry: the sheet's flag, not the font's.
    Owned via;
    const std::string pair = ri_pair('U', 'S');
    ASSERT_EQ(skiff_emoji_render(pair.data(), pair.size(), 24, &via.bm), 1);
    EXPECT_EQ(via.bytes(), us.bytes());

    for (int bad : {0, -3}) {
        Owned o;
        // A value left over from before, to show that a refused render clears its output and does
        // not merely leave it alone.
        o.bm.width = 5;
        EXPECT_EQ(skiff_emoji_flags_render('U', 'S', bad, &o.bm), 0);
        EXPECT_TRUE(zeroed(o.bm));
    }
    Owned jp;
    EXPECT_EQ(skiff_emoji_flags_render('J', 'P', 24, &jp.bm), 0);
    EXPECT_TRUE(zeroed(jp.bm));
}

// The loaded sheet outlives the call that loaded it, so the same flag is drawn before and after
// the refused loads and compared byte by byte.
TEST(EmojiFlags, RefusedSheetsKeepThePreviousOne)
{
    load_main_sheet();
    Owned before;
    ASSERT_EQ(skiff_emoji_flags_render('G', 'B', 17, &before.bm), 1);
    const std::string refused[] = {k_dir + "/flags_520x395.png", k_dir + "/flags.jpg.png", k_dir + "/cases.json",
                                   k_dir + "/missing.png", ""};
    for (const std::string& p : refused)
        EXPECT_EQ(skiff_emoji_flags_load(p.c_str()), 0) << p;
    EXPECT_EQ(skiff_emoji_flags_load(nullptr), 0);
    // J and P are still without a flag, as in the main sheet, so no part of a refused file took
    // its place.
    EXPECT_EQ(skiff_emoji_flags_has('J', 'P'), 0);
    Owned after;
    ASSERT_EQ(skiff_emoji_flags_render('G', 'B', 17, &after.bm), 1);
    EXPECT_EQ(after.bytes(), before.bytes());

    // A good load replaces it; without an alpha channel every cell holds a flag.
    ASSERT_EQ(skiff_emoji_flags_load((k_dir + "/flags_blue.png").c_str()), 1);
    Owned blue;
    ASSERT_EQ(skiff_emoji_flags_render('G', 'B', 8, &blue.bm), 1);
    // The width comes from the new sheet's cells: 12 by 8 is 3:2, where the main sheet's 32 by 24
    // is 4:3.
    EXPECT_EQ(blue.bm.width, 12);
    // Pixels are in RGBA order, so index 2 is the blue of the first pixel.
    EXPECT_EQ(blue.bytes()[2], 255);
    ASSERT_EQ(skiff_emoji_flags_load((k_dir + "/flags_rgb.png").c_str()), 1);
    EXPECT_EQ(skiff_emoji_flags_has('J', 'P'), 1);
}

TEST(EmojiFont, SmileAtEachSizeIsThatHighWithStraightColours)
{
    ASSERT_STREQ(skiff_emoji_backend_name(), "freetype");
    EXPECT_EQ(skiff_emoji_backend_available(), 1);
    for (int size : {16, 24, 48}) {
        Owned o;
        ASSERT_EQ(skiff_emoji_render(k_smile, 4, size, &o.bm), 1) << size;
        EXPECT_EQ(o.bm.height, size);
        // The glyph need not be square: at size 24 a width from 18 to 30 passes.
        EXPECT_GE(o.bm.width, size * 3 / 4);
        EXPECT_LE(o.bm.width, size * 5 / 4);
        const std::vector<uint8_t> px = o.bytes();
        int opaque = 0, edge = 0;
        double edge_red = 0, opaque_red = 0;
        // Sorts pixels by alpha into solid ones and the rim from 32 to 223. Those nearly clear or
        // nearly solid count in neither group, so they do not blur the comparison of the two
        // average reds.
        for (size_t i = 0; i < px.size(); i += 4) {
            const int a = px[i + 3];
            if (a == 255) {
                opaque++;
                opaque_red += px[i];
            } else if (a >= 32 && a <= 223) {
                edge++;
                edge_red += px[i];
            }
        }
        // At size 24 this asks for more than 144 solid pixels. Both counts are asserted because
        // the averages below divide by them.
        ASSERT_GT(opaque, size * size / 4) << size;
        ASSERT_GT(edge, 0) << size;
        // The face is yellow: its antialiased rim keeps the red of the inside. Premultiplied
        // colours would darken it in proportion to alpha.
        EXPECT_GT(edge_red / edge, 0.8 * (opaque_red / opaque)) << size;
    }
}

// The family is four emoji and three joiners, 25 bytes in all. Drawn without joining it would be
// several glyphs wide, so a width near that of the single smile shows that one glyph came out.
TEST(EmojiFont, JoinerSequencesAndFlagPairsAreOneGlyph)
{
    Owned smile, family, flag;
    // Calls the font backend directly, so a flag sheet still loaded from another test cannot
    // answer for the pair.
    ASSERT_EQ(skiff_emoji_render_freetype(k_smile, 4, 24, &smile.bm), 1);
    ASSERT_EQ(skiff_emoji_render_freetype(k_family, std::strlen(k_family), 24, &family.bm), 1);
    const std::string jp = ri_pair('J', 'P');
    ASSERT_EQ(skiff_emoji_render_freetype(jp.data(), jp.size(), 24, &flag.bm), 1);
    for (const Owned* o : {&family, &flag}) {
        EXPECT_EQ(o->bm.height, 24);
        EXPECT_LE(o->bm.width, smile.bm.width * 5 / 4);
        EXPECT_GE(o->bm.width, smile.bm.width * 3 / 4);
    }
    // A cell the sheet leaves transparent falls through to the font.
    load_main_sheet();
    Owned via;
    // Goes through the general entry this time; the bytes must equal the font's own drawing of the
    // pair from above.
    ASSERT_EQ(skiff_emoji_render(jp.data(), jp.size(), 24, &via.bm), 1);
    EXPECT_EQ(via.bytes(), flag.bytes());
}

TEST(EmojiFont, BoxLimitsAndBadArguments)
{
    std::string wide;
    // Sixty glyphs at size 24 take at least 60 * 18 = 1080 pixels by the lower width bound tested
    // above, which is past the 1024-pixel box.
    for (int i = 0; i < 60; i++)
        wide += k_smile;
    Owned o;
    o.bm.width = 9;
    EXPECT_EQ(skiff_emoji_render(wide.data(), wide.size(), 24, &o.bm), 0);
    EXPECT_TRUE(zeroed(o.bm));
    EXPECT_EQ(skiff_emoji_render(k_smile, 4, 1025, &o.bm), 0);
    Owned tall;
    // The limit itself is allowed; 1025 just above is the first size refused.
    EXPECT_EQ(skiff_emoji_render(k_smile, 4, 1024, &tall.bm), 1);
    EXPECT_EQ(tall.bm.height, 1024);
    EXPECT_EQ(skiff_emoji_render(k_smile, 0, 24, &o.bm), 0);
    EXPECT_EQ(skiff_emoji_render(nullptr, 4, 24, &o.bm), 0);
    EXPECT_EQ(skiff_emoji_render(k_smile, 4, 0, &o.bm), 0);
    EXPECT_EQ(skiff_emoji_render(k_smile, 4, 24, nullptr), 0);
    EXPECT_TRUE(zeroed(o.bm));
    // Freeing null must do nothing, so reaching the end of the test is the check.
    skiff_emoji_free(nullptr);
}
