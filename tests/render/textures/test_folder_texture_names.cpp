// Folder-layout names: the grammar as a table of names taken and refused (field counts, kind
// and format texts, the "ST" mark, hash widths, numbers, dimensions, extensions, length, folder
// parts, page and palette rules), the canonical form written back, format-then-parse round
// trips over random valid keys, and the number, dimension and text helpers config.yaml shares.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "render/textures/folder_texture_names.h"

namespace {

// One hash has capitals and the other small letters, so the tests show that both are read and that
// capitals are written back.
const std::string H1 = "00000000000000AB";
const std::string H2 = "00000000000000cd";
// A valid 4-bit upload name without extension.
const std::string U = "texupload-P4-" + H1 + "-" + H2 + "-64x256-0-0-16x16-P0-15";

// Compares field by field. A field added to the key must be added here too, or the round trip test
// would not notice its loss.
bool same(const FolderTextureKey& a, const FolderTextureKey& b)
{
    return a.texture_hash == b.texture_hash && a.palette_hash == b.palette_hash && a.source_width == b.source_width
           && a.source_height == b.source_height && a.offset_x == b.offset_x && a.offset_y == b.offset_y
           && a.width == b.width && a.height == b.height && a.kind == b.kind && a.format == b.format
           && a.semi_transparent == b.semi_transparent && a.palette_min == b.palette_min
           && a.palette_max == b.palette_max;
}

// A refused key comes back as "(none)", which can't be mistaken for a name, since names start with
// texupload or texpage.
std::string formatted(const FolderTextureKey& k)
{
    char buf[FOLDER_TEXTURE_NAME_MAX];
    return folder_texture_format_name(&k, buf, sizeof buf) ? std::string(buf) : std::string("(none)");
}

TEST(FolderTextureNames, TheUploadExampleParsesAndFormatsCanonically)
{
    FolderTextureKey k{};
    ASSERT_EQ(folder_texture_parse_name((U + ".png").c_str(), &k), 1);
    EXPECT_EQ(k.kind, FOLDER_TEXTURE_KIND_UPLOAD);
    EXPECT_EQ(k.format, FOLDER_TEXTURE_P4);
    EXPECT_EQ(k.semi_transparent, 0);
    EXPECT_EQ(k.texture_hash, 0xABu);
    EXPECT_EQ(k.palette_hash, 0xCDu);
    EXPECT_EQ(k.source_width, 64);
    EXPECT_EQ(k.source_height, 256);
    EXPECT_EQ(k.offset_x, 0);
    EXPECT_EQ(k.offset_y, 0);
    EXPECT_EQ(k.width, 16);
    EXPECT_EQ(k.height, 16);
    EXPECT_EQ(k.palette_min, 0);
    EXPECT_EQ(k.palette_max, 15);
    EXPECT_EQ(formatted(k), "texupload-P4-00000000000000AB-00000000000000CD-64x256-0-0-16x16-P0-15");
    // The two ways to get a name must agree, here and for refused keys, where the stem is empty.
    EXPECT_EQ(folder_texture_stem(k), formatted(k));

    // k still holds the palette fields of the name before, so the palette hash of 0 below shows
    // that parsing a C16 name resets it.
    ASSERT_EQ(folder_texture_parse_name("texpage-STC16-0123456789abcdef-256x256-016-0-0240x0016", &k), 1);
    EXPECT_EQ(k.kind, FOLDER_TEXTURE_KIND_PAGE);
    EXPECT_EQ(k.format, FOLDER_TEXTURE_C16);
    EXPECT_EQ(k.semi_transparent, 1);
    EXPECT_EQ(k.palette_hash, 0u);
    // The canonical form drops leading zeros, 016 becoming 16 and 0240x0016 becoming 240x16, and
    // writes the hash in capitals.
    EXPECT_EQ(formatted(k), "texpage-STC16-0123456789ABCDEF-256x256-16-0-240x16");
}

TEST(FolderTextureNames, NamesTakenAndRefused)
{
    const std::string tail = "-" + H1 + "-" + H2 + "-";
    const std::string P8_PAGE = "texpage-P8" + tail + "128x256-0-0-256x256-P0-255";
    // 192 bytes with the extension: offset_x written with leading zeros.
    const std::string head = "texupload-P4" + tail + "64x256-";
    const std::string rest = "0-0-16x16-P0-15.png";
    // The zeros go in front of the "0" that rest begins with, so offset_x gets longer while its
    // value stays 0. The name is valid but for its length, and the limit alone decides.
    const std::string at_limit = head + std::string(192 - head.size() - rest.size(), '0') + rest;
    const std::string past_limit = head + std::string(193 - head.size() - rest.size(), '0') + rest;
    ASSERT_EQ(at_limit.size(), 192u);
    ASSERT_EQ(past_limit.size(), 193u);
    struct Case {
        std::string name;
        bool ok;
    };
    // substr(9) drops "texupload" and substr(12) drops "texupload-P4", so those cases change the
    // start of a valid name and nothing else. Offsets and widths must be multiples of 4 texels for
    // P4 and 2 for P8, and must end inside the source: 64 words of P4 are 256 texels, so 240 + 16
    // fits and 244 + 16 = 260 does not.
    const Case cases[] = {
        {U, true},
        {U + ".png", true},
        {U + ".PNG", true},
        {U + ".Jpeg", true},
        {U + ".jpg", true},
        {U + ".webp", true},
        {U + ".WebP", true},
        {U + ".bmp", false},
        {U + ".dds", false},
        {U + ".png.bmp", false},
        {U + ".bmp.png", true}, // the last extension counts, the name ends at the first dot
        {U + ".", false},
        {".png", false},
        {"", false},
        {at_limit, true},
        {past_limit, false},
        {"packs/" + U, false},
        {"packs\\" + U, false},
        // kind and format
        {"TEXUPLOAD" + U.substr(9), false},
        {"Texupload" + U.substr(9), false},
        {"texPage-C16-" + H1 + "-256x256-0-0-16x16", false},
        {"texupload-STP4" + U.substr(12), true},
        {"texupload-ST" + U.substr(12), false},
        {"texupload-stP4" + U.substr(12), false},
        {"texupload-P4ST" + U.substr(12), false},
        {"texupload-P16" + U.substr(12), false},
        {"texupload-STC16-" + H1 + "-16x16-0-0-16x16", true},
        {"texupload-ST-" + H1 + "-16x16-0-0-16x16", false},
        {"texupload-C16-" + H1 + "-16x16-1-0-15x16", true}, // C16 needs no alignment
        // field counts
        {"texupload-C16-" + H1 + "-" + H2 + "-16x16-0-0-16x16-P0-15", false},
        {"texupload-C16-" + H1 + "-16x16-0-0-16x16-P0-15-0", false}, // a whole C16 key, then three fields more
        {"texupload-P4-" + H1 + "-64x256-0-0-16x16", false},
        {"texupload-P4-" + H1 + "--" + H2 + "-64x256-0-0-16x16-P0-15", false},
        {U + "-", false},
        // hashes
        {"texupload-P4-0000000000000AB-" + H2 + "-64x256-0-0-16x16-P0-15", false},
        {"texupload-P4-000000000000000AB-" + H2 + "-64x256-0-0-16x16-P0-15", false},
        {"texupload-P4-0x000000000000AB-" + H2 + "-64x256-0-0-16x16-P0-15", false},
        {"texupload-P4-000000000000000g-" + H2 + "-64x256-0-0-16x16-P0-15", false},
        {"texupload-P4-" + H1 + "-000000000000000G-64x256-0-0-16x16-P0-15", false},
        {"texupload-P4-FFFFFFFFFFFFFFFF-ffffffffffffffff-64x256-0-0-16x16-P0-15", true},
        // numbers and dimensions
        {"texupload-P4" + tail + "64x256-+0-0-16x16-P0-15", false},
        {"texupload-P4" + tail + "64x256- 0-0-16x16-P0-15", false},
        {"texupload-P4" + tail + "64X256-0-0-16x16-P0-15", false},
        {"texupload-P4" + tail + "64x256-0-0-16X16-P0-15", false},
        {"texupload-P4" + tail + "0x256-0-0-16x16-P0-15", false},
        {"texupload-P4" + tail + "64x256-0-0-16x0-P0-15", false},
        {"texupload-P4" + tail + "64x256-0-0-016x0016-P0-15", true},
        {"texupload-P4" + tail + "64x256-0-0-16x16x1-P0-15", false},
        {"texupload-P4" + tail + "64x256-65536-0-16x16-P0-15", false},
        {"texupload-P4" + tail + "1024x512-0-0-16x16-P0-15", true},
        {"texupload-P4" + tail + "1025x512-0-0-16x16-P0-15", false},
        {"texupload-P4" + tail + "1024x513-0-0-16x16-P0-15", false},
        // the texture inside its source: alignment and extent (64 units are 256 4-bit texels)
        {"texupload-P4" + tail + "64x256-2-0-16x16-P0-15", false},
        {"texupload-P4" + tail + "64x256-0-0-18x16-P0-15", false},
        {"texupload-P4" + tail + "64x256-240-0-16x16-P0-15", true},
        {"texupload-P4" + tail + "64x256-244-0-16x16-P0-15", false},
        {"texupload-P4" + tail + "64x256-0-240-16x16-P0-15", true},
        {"texupload-P4" + tail + "64x256-0-241-16x16-P0-15", false},
        {"texupload-P8" + tail + "64x16-1-0-16x16-P0-255", false},
        {"texupload-P8" + tail + "64x16-112-0-16x16-P0-255", true},
        {"texupload-P8" + tail + "64x16-114-0-16x16-P0-255", false},
        // pages
        {P8_PAGE, true},
        {"texpage-P8" + tail + "128x255-0-0-256x255-P0-255", false},
        {"texpage-P8" + tail + "128x256-4-0-256x256-P0-255", false},
        {"texpage-P8" + tail + "256x256-0-0-16x16-P0-255", false},
        {"texpage-P4" + tail + "64x256-0-0-256x256-P0-15", true},
        {"texpage-P4" + tail + "128x256-0-0-256x256-P0-15", false},
        {"texpage-C16-" + H1 + "-256x256-0-0-256x256", true},
        {"texpage-C16-" + H1 + "-255x256-0-0-16x16", false},
        // palette ranges
        {"texupload-P4" + tail + "64x256-0-0-16x16-P0-16", false},
        {"texupload-P4" + tail + "64x256-0-0-16x16-P3-9", true},
        {"texupload-P4" + tail + "64x256-0-0-16x16-P9-3", false},
        {"texupload-P8" + tail + "64x16-0-0-16x16-P200-100", false},
        {"texupload-P8" + tail + "64x16-0-0-16x16-P0-255", true},
        {"texupload-P8" + tail + "64x16-0-0-16x16-P0-256", false},
        {"texupload-P8" + tail + "64x16-0-0-16x16-P256-0", false},
        {"texupload-P4" + tail + "64x256-0-0-16x16-Q0-15", false},
        {"texupload-P4" + tail + "64x256-0-0-16x16-p0-15", false},
        {"texupload-P4" + tail + "64x256-0-0-16x16-P-15", false},
        {"texupload-P4" + tail + "64x256-0-0-16x16-P0-", false},
        {"texupload-P4" + tail + "64x256-0-0-16x16-P00000000015-000015", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FolderTextureKey k{};
        // A mark to show whether a refused name writes to the key; 0xBEEF is larger than any
        // source, so no valid name gives this width.
        k.width = 0xBEEF;
        const int got = folder_texture_parse_name(c.name.c_str(), &k);
        EXPECT_EQ(got, c.ok ? 1 : 0);
        if (!c.ok)
            EXPECT_EQ(k.width, 0xBEEF) << "a refused name leaves the key alone";
        else
            EXPECT_EQ(folder_texture_parse_name((formatted(k) + ".png").c_str(), &k), 1) << "formats back";
    }
    // A null name or a null key is refused with 0 rather than read or written.
    FolderTextureKey k{};
    EXPECT_EQ(folder_texture_parse_name(nullptr, &k), 0);
    EXPECT_EQ(folder_texture_parse_name(U.c_str(), nullptr), 0);
}

TEST(FolderTextureNames, FormattingNeedsAValidKeyAndRoom)
{
    FolderTextureKey c16{};
    ASSERT_EQ(folder_texture_parse_name(("texupload-C16-" + H1 + "-16x16-0-0-16x16").c_str(), &c16), 1);
    const std::string name = formatted(c16);
    EXPECT_EQ(name, "texupload-C16-00000000000000AB-16x16-0-0-16x16");
    char buf[FOLDER_TEXTURE_NAME_MAX];
    // The size counts the closing NUL, so a buffer of exactly the name's length is one byte short.
    EXPECT_EQ(folder_texture_format_name(&c16, buf, name.size()), 0) << "no room for the NUL";
    EXPECT_EQ(folder_texture_format_name(&c16, buf, name.size() + 1), 1);
    EXPECT_EQ(name, buf);
    EXPECT_EQ(folder_texture_format_name(&c16, buf, 0), 0);
    EXPECT_EQ(folder_texture_format_name(&c16, nullptr, 10), 0);
    EXPECT_EQ(folder_texture_format_name(nullptr, buf, sizeof buf), 0);

    // spoil breaks one rule of a valid key, so a refusal can be put down to that rule.
    struct Bad {
        const char* what;
        void (*spoil)(FolderTextureKey&);
    };
    // All start from a C16 key of 16 x 16 in a source of 16 x 16. That is why an offset_y of 1 is
    // already past the source: 1 + 16 = 17 rows.
    const Bad bad[] = {
        {"C16 with a palette hash", [](FolderTextureKey& k) { k.palette_hash = 1; }},
        {"C16 with a palette bound", [](FolderTextureKey& k) { k.palette_max = 1; }},
        {"kind 2", [](FolderTextureKey& k) { k.kind = 2; }},
        {"format 3", [](FolderTextureKey& k) { k.format = 3; }},
        {"mark 2", [](FolderTextureKey& k) { k.semi_transparent = 2; }},
        {"no width", [](FolderTextureKey& k) { k.width = 0; }},
        {"source 0 wide", [](FolderTextureKey& k) { k.source_width = 0; }},
        {"source too tall", [](FolderTextureKey& k) { k.source_height = 513; }},
        {"past the source", [](FolderTextureKey& k) { k.offset_y = 1; }},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        // A fresh copy for each case, so that the faults do not add up.
        FolderTextureKey k = c16;
        b.spoil(k);
        std::strcpy(buf, "left");
        EXPECT_EQ(folder_texture_format_name(&k, buf, sizeof buf), 0);
        EXPECT_EQ(folder_texture_stem(k), "");
    }
}

// A random key that keeps every rule.
FolderTextureKey random_key(std::mt19937_64& rng)
{
    // Picks from lo to hi, both included. The count is worked out in 64 bits so that a range over
    // all u32 values would not wrap to 0 and divide by it.
    auto pick = [&](u32 lo, u32 hi) { return u32(lo + rng() % (u64(hi) - lo + 1)); };
    FolderTextureKey k{};
    k.kind = u8(pick(0, 1));
    k.format = u8(pick(0, 2));
    k.semi_transparent = u8(pick(0, 1));
    k.texture_hash = rng();
    // Texels per word as a power of two: 4 for P4, 2 for P8, 1 for C16. The same step is the
    // alignment that offsets and widths must keep.
    const unsigned shift = k.format == FOLDER_TEXTURE_P4 ? 2 : k.format == FOLDER_TEXTURE_P8 ? 1 : 0;
    const u32 align = 1u << shift;
    if (k.kind == FOLDER_TEXTURE_KIND_PAGE) {
        // A page is 256 texels wide, so its width in words is 64, 128 or 256 by format, and its
        // height is fixed at 256.
        k.source_width = u16(256 >> shift);
        k.source_height = 256;
    } else {
        k.source_width = u16(pick(1, 1024));
        k.source_height = u16(pick(1, 512));
    }
    // The source's width in texels, the unit of width and offset_x: an upload of 10 words holds 40
    // P4 texels.
    const u32 texels = k.kind == FOLDER_TEXTURE_KIND_PAGE ? 256 : u32(k.source_width) << shift;
    // Picking whole steps keeps the alignment, and starting at 1 avoids an empty image. With 40
    // texels and a step of 4, a width of 12 leaves offsets of 0 to 28, and 28 + 12 = 40 just fits.
    // The width must be chosen before the offset, which depends on it.
    k.width = u16(align * pick(1, texels / align));
    k.offset_x = u16(align * pick(0, (texels - k.width) / align));
    k.height = u16(pick(1, k.source_height));
    // Rows have no alignment; the offset just has to leave room for the height.
    k.offset_y = u16(pick(0, k.source_height - k.height));
    // For C16 the palette hash and bounds stay 0 from the initialiser, as formatting refuses a C16
    // key that has them.
    if (k.format != FOLDER_TEXTURE_C16) {
        k.palette_hash = rng();
        const u32 top = k.format == FOLDER_TEXTURE_P4 ? 15 : 255;
        // The upper bound comes first, so that the lower one can be picked from 0 up to it and the
        // range is never reversed.
        k.palette_max = u8(pick(0, top));
        k.palette_min = u8(pick(0, k.palette_max));
    }
    return k;
}

TEST(FolderTextureNames, RandomValidKeysSurviveFormatAndParse)
{
    // A fixed seed gives the same keys on each run, and pick uses % instead of a library
    // distribution, whose results may differ between standard libraries.
    std::mt19937_64 rng(73);
    for (int i = 0; i < 20000; i++) {
        const FolderTextureKey k = random_key(rng);
        const std::string name = formatted(k);
        SCOPED_TRACE(name);
        ASSERT_NE(name, "(none)");
        // One more for the NUL: formatted() uses a buffer of this size.
        ASSERT_LE(name.size() + 1, FOLDER_TEXTURE_NAME_MAX);
        FolderTextureKey back{};
        // Odd rounds parse the name with an extension and even ones without.
        ASSERT_EQ(folder_texture_parse_name((name + (i % 2 ? ".webp" : "")).c_str(), &back), 1);
        ASSERT_TRUE(same(k, back));
        // Formatting the parsed key must give the same text, so a key has one canonical name.
        ASSERT_EQ(formatted(back), name);
    }
}

TEST(FolderTextureNames, NumbersAndDimensions)
{
    struct N16 {
        const char* text;
        bool ok;
        u16 value;
    };
    // The type of the output variable sets the range: 65536 is refused for a u16, while the u32
    // below goes up to 4294967295. Leading zeros are taken; signs, blanks and trailing letters are
    // not.
    for (const N16& c : {N16{"0", true, 0}, N16{"65535", true, 65535}, N16{"000065535", true, 65535},
                         N16{"65536", false, 0}, N16{"", false, 0}, N16{"+1", false, 0}, N16{"-1", false, 0},
                         N16{" 1", false, 0}, N16{"1 ", false, 0}, N16{"1a", false, 0}}) {
        SCOPED_TRACE(c.text);
        // 7 is not the value of any case, so finding it again proves that a refused text leaves
        // the variable alone.
        u16 v = 7;
        EXPECT_EQ(folder_texture_number(c.text, v, 10), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : 7);
    }
    u32 v32 = 0;
    EXPECT_TRUE(folder_texture_number("4294967295", v32, 10));
    EXPECT_EQ(v32, 4294967295u);
    EXPECT_FALSE(folder_texture_number("4294967296", v32, 10));
    // Hex letters are digits in base 16 alone.
    EXPECT_FALSE(folder_texture_number("ff", v32, 10));
    u64 v64 = 0;
    EXPECT_TRUE(folder_texture_number("FFFFFFFFFFFFFFFF", v64, 16));
    EXPECT_EQ(v64, ~0ull);
    // Twenty digits, but the value is 1: overflow is judged by the value and not by the length.
    EXPECT_TRUE(folder_texture_number("00000000000000000001", v64, 16)) << "leading zeros do not overflow";
    EXPECT_EQ(v64, 1u);
    // A 1 and sixteen zeros is 2^64, one more than a u64 holds.
    EXPECT_FALSE(folder_texture_number("10000000000000000", v64, 16));
    // Base 16 takes no "0x" prefix; the x is simply not a digit.
    EXPECT_FALSE(folder_texture_number("0x1", v64, 16));
    EXPECT_TRUE(folder_texture_number("aBcD", v64, 16));
    EXPECT_EQ(v64, 0xABCDu);

    struct D {
        const char* text;
        bool ok;
        u16 w, h;
    };
    // This helper knows just the 16-bit limit and refuses 0, so 1x65535 passes here; the bounds of
    // 1024 x 512 belong to the name's own check of its source.
    for (const D& c : {D{"16x16", true, 16, 16}, D{"016x0016", true, 16, 16}, D{"1x65535", true, 1, 65535},
                       D{"16X16", false, 0, 0}, D{"0x16", false, 0, 0}, D{"16x0", false, 0, 0},
                       D{"x16", false, 0, 0}, D{"16x", false, 0, 0}, D{"16x16x1", false, 0, 0},
                       D{"65536x1", false, 0, 0}, D{"16", false, 0, 0}}) {
        SCOPED_TRACE(c.text);
        // In "16x0" the first number is good, yet w must stay 9: both outputs are written or
        // neither is.
        u16 w = 9, h = 9;
        EXPECT_EQ(folder_texture_dimensions(c.text, w, h), c.ok);
        EXPECT_EQ(w, c.ok ? c.w : 9);
        EXPECT_EQ(h, c.ok ? c.h : 9);
    }
}

TEST(FolderTextureNames, ImageExtensions)
{
    // Capitals do not matter, and the last dot decides, so "dir/a.b.png" counts as png.
    for (const char* yes : {"a.png", "a.PNG", "a.Jpeg", "a.JPG", "a.jpeg", "a.webp", "a.WebP", "dir/a.b.png"})
        EXPECT_TRUE(folder_texture_image_extension(yes)) << yes;
    // An extension needs a dot with something before it, which refuses both "png" and ".png", and
    // it must match in full, which refuses "a.jp" and "a.pngx".
    for (const char* no : {"a.bmp", "a.dds", "a", ".png", "a.png.bmp", "a.pngx", "a.jp", "a.", "png"})
        EXPECT_FALSE(folder_texture_image_extension(no)) << no;
}

TEST(FolderTextureNames, TrimAndUnquote)
{
    struct T {
        const char* in;
        const char* trimmed;
        const char* unquoted;
    };
    // A # starts a note only after a space, so "val#ue", "a\t# b" and "# x" stay whole. Quotes go
    // when the same mark stands at both ends, and a lone ' is too short for that. The quotes are
    // looked at before the note is cut, so "x" keeps its quotes when a note follows it.
    const T cases[] = {
        {"  a b \t\r\n", "a b", "a b"},
        {"\t\r\n ", "", ""},
        {"", "", ""},
        {"\va\v", "\va\v", "\va\v"}, // only space, tab, CR and LF are blanks
        {"'a #b'", "'a #b'", "a #b"},
        {"  'a #b'  ", "'a #b'", "a #b"},
        {"\" spaced \"", "\" spaced \"", " spaced "},
        {"value # note", "value # note", "value"},
        {"value   # note", "value   # note", "value"},
        {"val#ue", "val#ue", "val#ue"},
        {"\"x\" # c", "\"x\" # c", "\"x\""},
        {"'mixed\"", "'mixed\"", "'mixed\""},
        {"\"\"", "\"\"", ""},
        {"'", "'", "'"},
        {"# x", "# x", "# x"},
        {"a\t# b", "a\t# b", "a\t# b"},
        {"'a' # 'b'", "'a' # 'b'", "a' # 'b"}, // quoted at both ends: the inside as it stands
    };
    for (const T& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(folder_texture_trim(c.in), c.trimmed);
        // Gets the raw text, not the trimmed one, so unquoting has to drop the outer blanks
        // itself, as the case with blanks around the quotes shows.
        EXPECT_EQ(folder_texture_unquote(c.in), c.unquoted);
    }
}

} // namespace
