// The native text catalogue, UTF-8 decoder, layout encoder and glyph composition against
// native_text_model.py (Python's json and strict UTF-8 decoder, a numpy model of the marks),
// plus the encoder's layout cases as a table.
#include "mods/runtime/native_text.h"

#include "tests/support/hex.h"
#include "tests/support/process_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using namespace CorvaneV4;
using nlohmann::json;

// Runs the Python model at the first call and keeps its parsed output for the rest of the process,
// so the tests share one run and the reference stays valid. If the script fails, the failure is
// recorded with its error output and the result is an empty object.
const json& model()
{
    static const json cases = [] {
        const ProcessRun r = run_process(
            { CORVANE_NUMPY_PYTHON, CORVANE_SOURCE_DIR "/tests/mods/runtime/native_text_model.py", "7" }, 240000);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.status == 0 ? json::parse(r.out) : json::object();
    }();
    return cases;
}

TEST(NativeTextModel, Utf8AcceptsExactlyWhatPythonDecodesButNul)
{
    // A floor on the number of cases, so that a model which produced few or none can't let the
    // loop pass without testing much.
    ASSERT_GT(model()["utf8"].size(), 30000u);
    std::vector<uint32_t> cps;
    std::string error;
    for (const json& c : model()["utf8"]) {
        const std::string hex = c["hex"];
        const bool ok = native_text_utf8(unhex_text(hex), cps, error);
        // ASSERT stops at the first disagreement rather than reporting thousands.
        ASSERT_EQ(ok, c["ok"].get<bool>()) << hex << " " << error;
        EXPECT_EQ(cps, c["cps"].get<std::vector<uint32_t>>()) << hex;
        // The error text is empty exactly when decoding succeeded.
        EXPECT_EQ(error.empty(), ok) << hex;
    }
}

TEST(NativeTextUtf8, EachFaultHasItsMessage)
{
    // The last four rows are well-formed in shape but name no scalar: E0 9F BF is an overlong
    // 0x7FF, F0 8F BF BF an overlong 0xFFFF, ED A0 80 the surrogate 0xD800, and F4 90 80 80 is
    // 0x110000, one past the last code point. C1 and F5 are refused as lead bytes, before their
    // continuations matter.
    const struct {
        const char* bytes;
        const char* error;
    } rows[] = {
        { "\x00", "Invalid UTF-8 text" },          { "a\x80", "Invalid UTF-8 text" },
        { "\xC1\xBF", "Invalid UTF-8 text" },      { "\xF5\x80\x80\x80", "Invalid UTF-8 text" },
        { "\xE3\x81", "Truncated UTF-8 text" },    { "\xF0\x9F\x98", "Truncated UTF-8 text" },
        { "\xC3\x41", "Invalid UTF-8 continuation" }, { "\xE3\xC1\x82", "Invalid UTF-8 continuation" },
        { "\xE0\x9F\xBF", "Invalid Unicode scalar" }, { "\xF0\x8F\xBF\xBF", "Invalid Unicode scalar" },
        { "\xED\xA0\x80", "Invalid Unicode scalar" }, { "\xF4\x90\x80\x80", "Invalid Unicode scalar" },
    };
    for (const auto& row : rows) {
        // Filled beforehand, so the checks show that a failure clears the code points and replaces
        // the old message.
        std::vector<uint32_t> cps { 1, 2 };
        std::string error = "stale";
        // A C string can't carry the NUL of the first row: its literal reads as empty. That row is
        // rebuilt as a string of one zero byte.
        const std::string bytes = row.bytes[0] ? std::string(row.bytes) : std::string(1, '\0');
        EXPECT_FALSE(native_text_utf8(bytes, cps, error));
        // The bytes are shown as a list of numbers, since the json library refuses to dump
        // ill-formed UTF-8 as a string.
        EXPECT_EQ(error, row.error) << json(std::vector<uint8_t>(bytes.begin(), bytes.end())).dump();
        EXPECT_TRUE(cps.empty());
    }
}

TEST(NativeTextModel, CatalogsLoadOrFailWithTheirMessage)
{
    ASSERT_GT(model()["catalogs"].size(), 20u);
    for (const json& c : model()["catalogs"]) {
        const std::string name = c["name"];
        NativeTextCatalog cat;
        std::string error;
        // Each case starts from a loaded catalogue. A failing load must then empty it, and a good
        // one must replace its entries rather than add to them.
        ASSERT_TRUE(cat.load(model()["catalogs"][0]["text"], "", error)) << error;
        const bool ok = cat.load(c["text"], c["language"], error);
        EXPECT_EQ(ok, c["ok"].get<bool>()) << name << ": " << error;
        if (!ok) {
            EXPECT_EQ(error, c["error"].get<std::string>()) << name;
            EXPECT_EQ(cat.size(), 0u) << name;
            continue;
        }
        EXPECT_TRUE(error.empty()) << name;
        // The expected entries come from a separate parse of the same text, not from what the
        // catalogue reports.
        const json source = json::parse(c["text"].get<std::string>());
        // Compared with the model's list of ids, so extra entries would show as well as lost ones.
        ASSERT_EQ(cat.size(), c["ids"].size()) << name;
        for (const json& e : source["entries"]) {
            const NativeTextEntry* got = cat.find(e["id"]);
            ASSERT_NE(got, nullptr) << name;
            EXPECT_EQ(got->original, e["original"].get<std::string>()) << name;
            EXPECT_EQ(got->translation, e["translation"].get<std::string>()) << name;
            EXPECT_EQ(got->source_sha256, e["source_sha256"].get<std::string>()) << name;
        }
        EXPECT_EQ(cat.find("missing"), nullptr);
    }
}

TEST(NativeTextCatalog, SizeLimitAndParseErrors)
{
    const std::string text = model()["catalogs"][0]["text"];
    NativeTextCatalog cat;
    std::string error;
    // JSON allows blanks after the value, so padding reaches the limit exactly without changing
    // the content. The limit itself is accepted; one more byte is refused.
    std::string padded = text + std::string(NATIVE_TEXT_MAX_CATALOG_BYTES - text.size(), ' ');
    EXPECT_TRUE(cat.load(padded, "en", error)) << error;
    EXPECT_EQ(cat.size(), 3u);
    padded.push_back(' ');
    EXPECT_FALSE(cat.load(padded, "en", error));
    EXPECT_EQ(error, "Translation catalog exceeds 8 MiB");
    EXPECT_EQ(cat.size(), 0u);

    // Comments are not JSON; ill-formed UTF-8 and lone surrogates are refused by the reader.
    for (const std::string& bad : { std::string("{\"schema\":1 // x\n}"), text.substr(0, text.size() - 1),
                                   std::string("{\"schema\":1,\"language\":\"\xC3\x28\",\"entries\":[]}"),
                                   std::string("{\"schema\":1,\"language\":\"\\ud800\",\"entries\":[]}") }) {
        // Loaded again before each bad text, so the size of 0 below means the failed load dropped
        // the entries.
        ASSERT_TRUE(cat.load(text, "", error));
        EXPECT_FALSE(cat.load(bad, "", error)) << bad;
        // The json library puts parse_error in its exception text. Only that part is checked, not
        // the library's full wording.
        EXPECT_NE(error.find("parse_error"), std::string::npos) << error;
        EXPECT_EQ(cat.size(), 0u);
    }
}

// Letters a-z are glyphs 1-26; the layout's marks sit in high bits so each is visible.
const std::map<uint32_t, uint16_t>& letters()
{
    static const std::map<uint32_t, uint16_t> map = [] {
        std::map<uint32_t, uint16_t> m;
        // 'a' becomes 1 and 'z' 26, so no letter has code 0.
        for (uint32_t c = 'a'; c <= 'z'; ++c)
            m[c] = static_cast<uint16_t>(c - 'a' + 1);
        m[0xE9] = 0x30; // é
        return m;
    }();
    return map;
}

// SP and the glyph codes stay below 0x100 and each mark is a bit of its own above them, so marks
// combine with OR and none hides another. A final 'f' is 6 | PB | EOT | M1 | M2 = 0x3606.
constexpr uint16_t SP = 0x3F, LB = 0x100, PB = 0x200, EOT = 0x400, M1 = 0x1000, M2 = 0x2000;

// Only the line width and lines per page vary between cases; the marks are fixed, so expect() can
// assume them.
NativeTextLayout layout(uint32_t width, uint32_t lines)
{
    NativeTextLayout l;
    l.line_width = width;
    l.page_lines = lines;
    l.space_code = SP;
    l.line_break = LB;
    l.page_break = PB;
    l.end_of_text = EOT;
    l.or_mask_1 = M1;
    l.or_mask_2 = M2;
    return l;
}

// Takes only a to z and the blank; other characters would give codes that letters() does not hold.
std::vector<uint16_t> plain(const std::string& word)
{
    std::vector<uint16_t> out;
    for (char c : word)
        out.push_back(c == ' ' ? SP : static_cast<uint16_t>(c - 'a' + 1));
    return out;
}

// Codes of the given words joined by their marks: each piece is (text, bits on its last code).
std::vector<uint16_t> expect(std::initializer_list<std::pair<const char*, uint16_t>> pieces)
{
    std::vector<uint16_t> out;
    for (const auto& [text, bits] : pieces) {
        std::vector<uint16_t> w = plain(text);
        // A break is a bit on the code before it, not a code of its own. Each piece needs at least
        // one character, or back() has nothing to mark.
        w.back() |= bits;
        out.insert(out.end(), w.begin(), w.end());
    }
    // Both masks go on every code, blanks included.
    for (uint16_t& c : out)
        c |= M1 | M2;
    return out;
}

TEST(NativeTextEncode, LayoutCases)
{
    // With width 10, "abcd efghi" is 4 + 1 + 5 = 10 and fits. "abcd efghij" would be 11, so the
    // second word wraps: the blank is dropped and 'd' carries LB. Where that line was the last of
    // its page, as with 1 line per page, it carries PB instead. The last code of a message carries
    // PB and EOT together.
    const struct {
        const char* name;
        std::string message;
        uint32_t width, lines;
        std::vector<uint16_t> codes;
        const char* error;
    } rows[] = {
        { "exact line", "abcd efghi", 10, 4, expect({ { "abcd efghi", PB | EOT } }), "" },
        { "wrapped word", "abcd efghij", 10, 4, expect({ { "abcd", LB }, { "efghij", PB | EOT } }), "" },
        { "word too long", "abcdefghijk", 10, 4, {}, "A translated word exceeds the native line width" },
        { "long word after blank", "ab abcdefghijk", 10, 4, {}, "A translated word exceeds the native line width" },
        { "line feed", "ab\ncd", 10, 4, expect({ { "ab", LB }, { "cd", PB | EOT } }), "" },
        { "page full", "ab\ncd\nef", 10, 2, expect({ { "ab", LB }, { "cd", PB }, { "ef", PB | EOT } }), "" },
        { "wrap fills page", "abcd efghij kl", 10, 1,
          expect({ { "abcd", PB }, { "efghij kl", PB | EOT } }), "" },
        { "form feed", "ab\fcd", 10, 4, expect({ { "ab", PB }, { "cd", PB | EOT } }), "" },
        { "blank at line start", "ab\n  cd", 10, 4, expect({ { "ab", LB }, { "cd", PB | EOT } }), "" },
        { "leading blank", " ab", 10, 4, expect({ { "ab", PB | EOT } }), "" },
        { "one per line", "a b", 1, 128, expect({ { "a", LB }, { "b", PB | EOT } }), "" },
        { "trailing line feed", "ab\n", 10, 4, {}, "Translation ends with an empty line/page" },
        { "trailing wrap", "abcdefghij ", 10, 4, {}, "Translation ends with an empty line/page" },
        { "leading line feed", "\nab", 10, 4, {}, "Empty translated line/page" },
        { "double line feed", "ab\n\ncd", 10, 4, {}, "Empty translated line/page" },
        { "empty", "", 10, 4, {}, "Empty translated message" },
        { "width 0", "ab", 0, 4, {}, "Invalid native text layout" },
        { "width 1025", "ab", 1025, 4, {}, "Invalid native text layout" },
        { "page 0", "ab", 10, 0, {}, "Invalid native text layout" },
        { "page 129", "ab", 10, 129, {}, "Invalid native text layout" },
        { "missing glyph", "ab!", 10, 4, {}, "Unsupported native glyph U+0021" },
        { "missing wide glyph", "a\xF0\x9F\x98\x80", 10, 4, {}, "Unsupported native glyph U+1F600" },
        { "bad utf-8", "a\xFF", 10, 4, {}, "Invalid UTF-8 text" },
    };
    for (const auto& row : rows) {
        // A leftover code and message, so that a failed row must clear the codes and a good one
        // must clear the error.
        std::vector<uint16_t> codes { 7 };
        std::string error = "stale";
        const bool ok = native_text_encode(row.message, letters(), layout(row.width, row.lines), codes, error);
        // An empty error in the row stands for success.
        EXPECT_EQ(ok, row.error[0] == 0) << row.name << ": " << error;
        EXPECT_EQ(error, row.error) << row.name;
        EXPECT_EQ(codes, row.codes) << row.name;
    }
}

TEST(NativeTextEncode, NonAsciiGlyphAndBufferLimit)
{
    std::vector<uint16_t> codes;
    std::string error;
    ASSERT_TRUE(native_text_encode("\xC3\xA9", letters(), layout(4, 1), codes, error)) << error;
    // The only code is also the last, so it gets the page and end marks with both masks.
    EXPECT_EQ(codes, std::vector<uint16_t>({ 0x30 | PB | EOT | M1 | M2 }));

    // 32 full lines of 1,024 letters are exactly the 32,768 codes the game's buffer holds.
    std::string message;
    for (int i = 0; i < 32; ++i)
        message += (i ? "\n" : "") + std::string(1024, 'a');
    // The 31 line feeds become bits on existing codes and add none, so 32 * 1024 stays 32,768.
    // With 128 lines allowed, all of it is one page.
    ASSERT_TRUE(native_text_encode(message, letters(), layout(1024, 128), codes, error)) << error;
    EXPECT_EQ(codes.size(), NATIVE_TEXT_MAX_CODES);
    // One letter on a new line makes 32,769 codes, the smallest overflow.
    message += "\na";
    ASSERT_FALSE(native_text_encode(message, letters(), layout(1024, 128), codes, error));
    EXPECT_EQ(error, "Translated message exceeds native buffer limit");
    EXPECT_TRUE(codes.empty());
}

TEST(NativeTextModel, ComposeMatchesThePixelModelAndFailuresChangeNothing)
{
    ASSERT_GT(model()["compose"].size(), 500u);
    for (const json& c : model()["compose"]) {
        const std::string name = c["name"];
        NativeFontAtlas atlas;
        atlas.width = c["w"];
        atlas.height = c["h"];
        atlas.cell_width = c["cw"];
        atlas.cell_height = c["ch"];
        // Kept as the reference for the failing cases, whose atlas must come back byte for byte
        // the same.
        const std::string before = unhex_text(c["pixels"]);
        atlas.pixels.assign(before.begin(), before.end());
        std::string error = "stale";
        const bool ok
            = native_font_compose(atlas, c["src"].get<uint16_t>(), c["dst"].get<uint16_t>(), c["mark"], error, c["strip"]);
        const std::string after(atlas.pixels.begin(), atlas.pixels.end());
        // The model gives a null error for a composition that must succeed; otherwise it gives the
        // exact message.
        if (c["error"].is_null()) {
            ASSERT_TRUE(ok) << name << ": " << error;
            EXPECT_TRUE(error.empty()) << name;
            EXPECT_EQ(after, unhex_text(c["result"])) << name;
        } else {
            ASSERT_FALSE(ok) << name;
            EXPECT_EQ(error, c["error"].get<std::string>()) << name;
            EXPECT_EQ(after, before) << name;
        }
    }
}

} // namespace
