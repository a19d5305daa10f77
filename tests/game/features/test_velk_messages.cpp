// Dialogue banks against the Python reference (velk_bank.py) and the layout's corner cases;
// the native character map, the 30 accent cells composed into a synthetic font
// (velk_font.py) and the reserved-cell check.
#include <gtest/gtest.h>

#include <stdexcept>

#include "game/features/velk_glyphs.h"
#include "tests/game/features/velk_fixture.h"

using namespace velk_localization;

namespace {

std::vector<uint8_t> from_hex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(k, 2), nullptr, 16)));
    return out;
}

template <class F> std::string error_of(F&& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

std::string split_error(const std::vector<uint8_t>& bank)
{
    return error_of([&] { VelkLanguage::messages(bank); });
}

} // namespace

TEST(VelkBank, SplitAndJoinAgreeWithThePythonModel)
{
    const ScratchDir dir;
    const ProcessRun run = run_process(
        {"python3", CORVANE_SOURCE_DIR "/tests/game/features/velk_bank.py", "cases", dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json cases = nlohmann::json::parse(read_file_text(dir / "cases.json"));
    size_t errors = 0;
    for (const nlohmann::json& c : cases) {
        SCOPED_TRACE(c["file"].get<std::string>());
        const std::vector<uint8_t> bank = read_file_bytes(c["file"].get<std::string>());
        if (c.contains("error")) {
            errors++;
            EXPECT_EQ(split_error(bank), c["error"].get<std::string>());
            continue;
        }
        const auto got = VelkLanguage::messages(bank);
        ASSERT_EQ(got.size(), c["messages"].size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_EQ(got[i], from_hex(c["messages"][i].get<std::string>())) << i;
        EXPECT_EQ(VelkLanguage::message_bank(got), from_hex(c["joined"].get<std::string>()));
    }
    EXPECT_EQ(errors, 3u);
}

TEST(VelkBank, LayoutCornersAndErrors)
{
    // First offset 2: one message starting at byte 2.
    EXPECT_EQ(VelkLanguage::messages({2, 0, 0x41, 0x00, 0x42, 0x80}),
              (std::vector<std::vector<uint8_t>> {{0x41, 0x00, 0x42, 0x80}}));
    // Two offsets naming one body: two equal messages, written twice by the join.
    const auto shared = VelkLanguage::messages({4, 0, 4, 0, 0x07, 0x90});
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0], shared[1]);
    EXPECT_EQ(VelkLanguage::message_bank(shared), (std::vector<uint8_t> {4, 0, 6, 0, 0x07, 0x90, 0x07, 0x90}));
    // A body whose first unit ends it; a low byte with bit 7 is no terminator.
    EXPECT_EQ(VelkLanguage::messages({4, 0, 6, 0, 0x01, 0x80, 0xFF, 0x7F, 0x02, 0x80}),
              (std::vector<std::vector<uint8_t>> {{0x01, 0x80}, {0xFF, 0x7F, 0x02, 0x80}}));
    // An unpadded bank in index order joins back to itself with zero padding.
    const std::vector<uint8_t> plain = {4, 0, 6, 0, 0x01, 0x80, 0x02, 0x00, 0x03, 0x80};
    std::vector<uint8_t> padded = plain;
    padded.insert(padded.end(), {0, 0});
    EXPECT_EQ(VelkLanguage::message_bank(VelkLanguage::messages(plain)), padded);
    EXPECT_TRUE(VelkLanguage::message_bank({}).empty());

    const struct {
        std::vector<uint8_t> bank;
        const char* error;
    } bad[] = {
        {{}, "Missing Velk message table"},
        {{2}, "Missing Velk message table"},
        {{0, 0, 0, 0x80}, "Invalid Velk message table"},
        {{3, 0, 0, 0x80}, "Invalid Velk message table"},
        {{6, 0, 0, 0x80}, "Invalid Velk message table"},
        {{4, 0, 2, 0, 0, 0x80}, "Invalid Velk message offset"},
        {{4, 0, 5, 0, 0, 0x80}, "Invalid Velk message offset"},
        {{4, 0, 6, 0, 0, 0x80}, "Invalid Velk message offset"},
        {{2, 0, 0x80, 0x7F}, "Unterminated Velk message"},
        {{2, 0, 0, 0x80, 0}, ""},
        {{2, 0}, "Invalid Velk message offset"}, // a table and no body
    };
    for (const auto& c : bad)
        EXPECT_EQ(split_error(c.bank), c.error) << c.bank.size();
}

TEST(VelkBank, CapacityAndOffsetBounds)
{
    // 2 bytes of table + one message: 40,960 in all is accepted; 40,961 before padding is not.
    auto message = [](size_t bytes) {
        std::vector<uint8_t> m(bytes, 0x10);
        m.back() = 0x80;
        return m;
    };
    EXPECT_EQ(VelkLanguage::message_bank({message(40958)}).size(), 40960u);
    EXPECT_EQ(error_of([&] { VelkLanguage::message_bank({message(40959)}); }),
              "Translated Velk message bank exceeds reserved capacity");
    // A message starting past byte 65,535 overflows its u16 offset.
    EXPECT_EQ(error_of([&] { VelkLanguage::message_bank({message(65532), message(2)}); }),
              "Velk message offset overflow");
    EXPECT_EQ(error_of([&] { VelkLanguage::message_bank({message(65530), message(2)}); }),
              "Translated Velk message bank exceeds reserved capacity");
}

TEST(VelkGlyphs, CharacterMapTable)
{
    std::map<uint32_t, uint16_t> map = native_character_map();
    const std::pair<uint32_t, uint16_t> expect[] = {
        {'0', 0x40}, {'9', 0x49}, {'A', 0x4A}, {'Z', 0x63}, {'a', 0x64}, {'z', 0x7D}, {'/', 0x7E},
        {0x2193, 0x7F}, {0x2191, 0x80}, {0x2190, 0x81}, {0x2192, 0x82}, {'+', 0x83}, {'-', 0x84},
        {',', 0x85}, {'.', 0x86}, {'!', 0x87}, {'?', 0x88}, {'"', 0x8A}, {'\'', 0x8B},
    };
    for (const auto& [cp, code] : expect)
        EXPECT_EQ(map.at(cp), code) << cp;
    EXPECT_EQ(map.size(), 10u + 26 + 26 + 13);
    for (const auto& [cp, code] : map)
        EXPECT_NE(code, 0x89) << cp;
    EXPECT_FALSE(map.count(' '));

    CorvaneV4::NativeFontAtlas atlas = native_font_atlas(std::vector<uint8_t>(32768, 0));
    EXPECT_NE(error_of([&] { compose_accent_cells(atlas, map); }), ""); // blank sources
    std::vector<uint16_t> codes;
    std::string error;
    for (const auto& [cp, text] : {std::pair<uint32_t, const char*> {0xE8, "U+00E8"}, {0xDF, "U+00DF"}, {9, "U+0009"}}) {
        std::string utf8;
        if (cp < 0x80)
            utf8 = char(cp);
        else
            utf8 = {char(0xC0 | cp >> 6), char(0x80 | (cp & 0x3F))};
        CorvaneV4::NativeTextLayout layout {20, 3, 0x1FF, 0x4000, 0x2000, 0x8000, 0, 0x1000};
        EXPECT_FALSE(CorvaneV4::native_text_encode("a" + utf8, map, layout, codes, error));
        EXPECT_EQ(error, std::string("Unsupported native glyph ") + text);
    }
}

namespace {

uint8_t pixel(const CorvaneV4::NativeFontAtlas& a, uint32_t cell, uint32_t x, uint32_t y)
{
    const size_t i = size_t((cell / 16) * 16 + y) * 256 + (cell % 16) * 16 + x;
    return (i & 1) ? a.pixels[i / 2] >> 4 : a.pixels[i / 2] & 15;
}

} // namespace

TEST(VelkGlyphs, AccentCellsComeFromTheirBaseLetters)
{
    const ScratchDir dir;
    ASSERT_EQ(run_process({"python3", CORVANE_SOURCE_DIR "/tests/game/features/velk_font.py",
                           (dir / "font.bin").string()})
                  .status,
              0);
    const std::vector<uint8_t> font = read_file_bytes(dir / "font.bin");
    ASSERT_EQ(font.size(), 32768u);
    CorvaneV4::NativeFontAtlas atlas = native_font_atlas(font);
    std::map<uint32_t, uint16_t> map = native_character_map();
    compose_accent_cells(atlas, map);

    EXPECT_EQ(map.at(0xF1), 0xE6); // ñ
    EXPECT_EQ(map.at(0xC7), 0xDD); // Ç
    EXPECT_EQ(map.at(0xBF), 0xEE); // ¿
    EXPECT_EQ(map.at(0xE0), 0xD0); // à
    EXPECT_EQ(map.size(), 75u + 30);

    // Base rows 4..12 are kept as they were (the marks sit above row 4, the cedilla below 12).
    const struct {
        uint32_t cp;
        char base;
        uint32_t first_kept_row; // rows of the base compared from here down
    } cells[] = {{0xE1, 'a', 4}, {0xF1, 'n', 4}, {0xDC, 'U', 4}, {0xE7, 'c', 0}, {0xC7, 'C', 0},
                 {0xED, 'i', 6}, {0xEA, 'e', 4}, {0xC3, 'A', 4}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.cp);
        const uint32_t dst = map.at(c.cp), src = map.at(uint32_t(c.base));
        for (uint32_t y = c.first_kept_row; y < 13; y++)
            for (uint32_t x = 0; x < 16; x++)
                ASSERT_EQ(pixel(atlas, dst, x, y), pixel(atlas, src, x, y)) << x << "," << y;
        int extra = 0;
        for (uint32_t y = 0; y < 16; y++)
            for (uint32_t x = 0; x < 16; x++)
                extra += pixel(atlas, dst, x, y) != (y >= 4 && y < 13 ? pixel(atlas, src, x, y) : 0);
        EXPECT_GE(extra, 4); // the mark
    }
    // í: the dot of i (rows 1..2) is gone; the acute lies in rows 3..4 (the stripped glyph's top at 6).
    const uint32_t i_acute = map.at(0xED);
    for (uint32_t y : {0u, 1u, 2u, 5u})
        for (uint32_t x = 0; x < 16; x++)
            EXPECT_EQ(pixel(atlas, i_acute, x, y), 0) << x << "," << y;
    // ¿ and ¡: the base turned by 180 degrees.
    for (const auto& [cp, base] : {std::pair<uint32_t, char> {0xBF, '?'}, {0xA1, '!'}})
        for (uint32_t y = 0; y < 16; y++)
            for (uint32_t x = 0; x < 16; x++)
                ASSERT_EQ(pixel(atlas, map.at(cp), x, y), pixel(atlas, map.at(uint32_t(base)), 15 - x, 15 - y));
    // The game's cells are untouched.
    for (uint32_t cell = 0; cell < 256; cell++)
        if (cell < 0xD0 || cell > 0xEF)
            for (uint32_t y = 0; y < 16; y++)
                for (uint32_t x = 0; x < 16; x++)
                    ASSERT_EQ(pixel(atlas, cell, x, y), pixel(native_font_atlas(font), cell, x, y));

    // An occupied destination and a font of the wrong size refuse with the service's text.
    CorvaneV4::NativeFontAtlas used = native_font_atlas(font);
    used.pixels[(0xD5 / 16) * 16 * 128 + 5 * 128 + (0xD5 % 16) * 8 + 3] = 0x11;
    std::map<uint32_t, uint16_t> fresh = native_character_map();
    EXPECT_EQ(error_of([&] { compose_accent_cells(used, fresh); }), "Destination glyph cell is occupied");
    CorvaneV4::NativeFontAtlas small = native_font_atlas(std::vector<uint8_t>(font.begin(), font.end() - 1));
    EXPECT_EQ(error_of([&] { compose_accent_cells(small, fresh); }), "Invalid native font atlas");
}

TEST(VelkGlyphs, ReservedCells)
{
    const struct {
        std::vector<uint8_t> message;
        bool reserved;
    } cases[] = {
        {{0xE5, 0x20}, true},                // glyph 0xE5 with the page-end bit
        {{0xD0, 0x80}, true},  {{0xEF, 0x10}, true}, {{0xDE, 0x80}, true},
        {{0xDF, 0x01}, false},               // glyph 0x1DF
        {{0xD0, 0x81}, false},               // glyph 0x1D0
        {{0xCF, 0x80}, false}, {{0xF0, 0x80}, false},
        {{0x40, 0x10, 0xD3, 0x90}, true},    // a later unit
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { check_reserved_cells({{0x41, 0x80}, c.message}); }),
                  c.reserved ? "Native message uses a reserved accent cell" : "")
            << int(c.message[0]) << " " << int(c.message[1]);
}
