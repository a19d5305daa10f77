// The shared value rules against value_rules_model.py (models written from the rules'
// definitions, run over the named edge cases and seeded generated ones), plus the small
// rules whose whole domain fits in a table here: ids, channels, web links, encodings, hex
// text, lookups and the package-relative join.
#include "mods/packages/mod_files.h"
#include "mods/packages/mod_values.h"

#include "tests/support/process_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using namespace CorvaneV4;
using nlohmann::json;

// The ModValueRulesModel tests run the Python model once, turn each case's text from hex into raw
// bytes and compare the C++ rule's answer with the model's. The other tests need no child process
// and check tables and literals written in place. Hex carries the text because it may hold bytes
// that a JSON string cannot. The decoding goes through parse_hex_bytes, which is itself under
// test, so a break there shows across the model tests.
std::string unhex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(parse_hex_bytes(hex, bytes)) << hex;
    return std::string(bytes.begin(), bytes.end());
}

// Quoted with escapes, so a failure shows NULs and high bytes.
std::string shown(const std::string& text)
{
    return json(std::vector<uint8_t>(text.begin(), text.end())).dump();
}

// The script runs at the first call and later calls share the parsed document, so a run filtered
// to the other suites does not start Python.
const json& model()
{
    static const json cases = [] {
        const ProcessRun r
            = run_process({ "python3", CORVANE_SOURCE_DIR "/tests/mods/packages/value_rules_model.py", "79" });
        // ASSERT_ macros return void and do not compile in a lambda that returns json. The failure
        // is recorded here, and the next line keeps a failed script's output away from
        // json::parse, which throws on malformed text.
        EXPECT_EQ(r.status, 0) << r.err;
        return r.status == 0 ? json::parse(r.out) : json::object();
    }();
    return cases;
}

int sign(int v)
{
    // compare_semver is held to the sign of its answer, not its size: 7 gives 1 - 0 = 1, -7 gives
    // 0 - 1 = -1.
    return (v > 0) - (v < 0);
}

TEST(ModValueRulesModel, SemverParseAndOrder)
{
    // Each model list has such a floor: with an empty or cut-short list the loop would pass having
    // checked little or nothing.
    ASSERT_GT(model()["semver"].size(), 600u);
    for (const json& c : model()["semver"]) {
        const std::string text = unhex(c["text"]);
        const SemanticVersion v = parse_semver(text);
        EXPECT_EQ(v.valid, c["valid"].get<bool>()) << shown(text);
        // The numbers and the prerelease are compared for invalid text as well, so what
        // parse_semver leaves in a refused version is part of the rule.
        EXPECT_EQ(v.major, c["major"].get<int64_t>()) << shown(text);
        EXPECT_EQ(v.minor, c["minor"].get<int64_t>()) << shown(text);
        EXPECT_EQ(v.patch, c["patch"].get<int64_t>()) << shown(text);
        EXPECT_EQ(v.prerelease, unhex(c["pre"])) << shown(text);
    }
    ASSERT_GT(model()["compare"].size(), 5000u);
    for (const json& c : model()["compare"]) {
        const std::string a = unhex(c["a"]), b = unhex(c["b"]);
        EXPECT_EQ(sign(compare_semver(a, b)), c["order"].get<int>()) << shown(a) << " vs " << shown(b);
    }
}

TEST(ModValueRulesModel, CanonicalIntegersHexAndFingerprints)
{
    ASSERT_GT(model()["canonical_int64"].size(), 400u);
    for (const json& c : model()["canonical_int64"]) {
        const std::string text = unhex(c["text"]);
        // The non-zero start exposes a parser that reports success without storing the number.
        // After a refusal v is not looked at.
        int64_t v = 12345;
        EXPECT_EQ(parse_canonical_int64(text, v), c["ok"].get<bool>()) << shown(text);
        if (c["ok"].get<bool>()) {
            EXPECT_EQ(v, c["value"].get<int64_t>()) << shown(text);
        }
    }
    ASSERT_GT(model()["hex"].size(), 500u);
    for (const json& c : model()["hex"]) {
        const std::string text = unhex(c["text"]);
        // The byte already present shows whether parsing replaces old content: "01" must read back
        // as 01, not ee01. The comparison below also runs for refused text, so the model fixes
        // what is left after a refusal too.
        std::vector<uint8_t> bytes { 0xEE };
        EXPECT_EQ(parse_hex_bytes(text, bytes), c["ok"].get<bool>()) << shown(text);
        EXPECT_EQ(hex_bytes(bytes), c["bytes"].get<std::string>()) << shown(text);
    }
    ASSERT_GT(model()["fingerprint"].size(), 30u);
    for (const json& c : model()["fingerprint"])
        EXPECT_EQ(fingerprint_text(unhex(c["text"])), c["sha256"].get<std::string>());
}

TEST(ModValueRulesModel, OptionValues)
{
    ASSERT_GT(model()["option_value"].size(), 500u);
    for (const json& c : model()["option_value"]) {
        const json& o = c["option"];
        ModOption option;
        const std::string type = o["type"];
        // A type name other than boolean or choice is taken as integer, so a new type in the model
        // needs a branch here or it is tested under the integer rule.
        option.type = type == "boolean" ? ModOptionType::boolean
            : type == "choice"          ? ModOptionType::choice
                                        : ModOptionType::integer;
        option.min = o["min"].get<int64_t>();
        option.max = o["max"].get<int64_t>();
        option.step = o["step"].get<int64_t>();
        for (const json& choice : o.value("choices", json::array()))
            option.choices.push_back({ unhex(choice), "label" });
        const std::string value = unhex(c["value"]);
        EXPECT_EQ(valid_option_value(option, value), c["ok"].get<bool>())
            << type << " " << option.min << ".." << option.max << " step " << option.step << ": " << shown(value);
    }
}

TEST(ModValueRulesModel, SafeArchiveNames)
{
    ASSERT_GT(model()["safe_archive_name"].size(), 800u);
    for (const json& c : model()["safe_archive_name"]) {
        const std::string name = unhex(c["text"]);
        EXPECT_EQ(safe_archive_name(name), c["ok"].get<bool>()) << shown(name);
    }
}

// A name with a NUL is refused even when the rest would pass: the path opened would end at
// the NUL ("a/../.." climbs out of the package).
TEST(ModValueRules, SafeArchiveNameRefusesNul)
{
    // The length is given because construction from a plain literal stops at the first NUL, which
    // would leave "a/../.." and test no NUL. Seven characters of path, the NUL and the x make 9.
    const std::string climbs("a/../..\0x", 9);
    EXPECT_FALSE(safe_archive_name(climbs));
    EXPECT_FALSE(safe_archive_name(std::string("a\0", 2)));
    EXPECT_FALSE(safe_archive_name(std::string("\0", 1)));
    EXPECT_TRUE(safe_archive_name("a/../x"));
}

// Lexical normalisation collapses repeated separators, so a doubled one inside a name is
// the single one; a trailing separator stays refused, doubled or not.
TEST(ModValueRules, SafeArchiveNameCollapsesRepeatedSeparators)
{
    // Both kinds of slash count as separators, alone or mixed. a//../b comes down to b and passes,
    // while a//..//.. comes down to a bare .. above the package and is refused.
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        { "a//b", true }, { "a\\\\b", true }, { "a/\\b", true }, { "a///b//c", true }, { "a//../b", true },
        { "a//..//..", false }, { "x/", false }, { "x//", false }, { "x\\", false }, { "a//b/", false },
        { "a/.//", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(safe_archive_name(c.name), c.ok) << c.name;
}

TEST(ModValueRules, IdRule)
{
    // The id is a std::string so that the last row can carry a NUL. The longest accepted id has 96
    // characters, and a dot may stand inside an id but not at either end.
    const struct {
        std::string id;
        bool ok;
    } cases[] = {
        { std::string(96, 'a'), true }, { std::string(97, 'a'), false }, { "a.b", true }, { ".ab", false },
        { "ab.", false }, { ".", false }, { "", false }, { "Ab", false }, { "a-b_c.9", true }, { "a b", false },
        { "a/b", false }, { "a:b", false }, { "0", true }, { "-", true }, { "_", true }, { "\xc3\xa9", false },
        { std::string("a\0", 2), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(valid_mod_id(c.id), c.ok) << shown(c.id);
}

TEST(ModValueRules, ChannelsLinksAndEncodings)
{
    ModChannel ch = ModChannel::developer;
    const struct {
        const char* name;
        bool ok;
        ModChannel channel;
    } names[] = {
        { "stable", true, ModChannel::stable }, { "experimental", true, ModChannel::experimental },
        { "developer", true, ModChannel::developer }, { "Stable", false, ModChannel::stable },
        { "STABLE", false, ModChannel::stable }, { "", false, ModChannel::stable },
        { "stable ", false, ModChannel::stable }, { "dev", false, ModChannel::stable },
    };
    for (const auto& c : names) {
        // 77 is none of the named channels, so a call that answers true without storing one fails
        // the comparison below instead of passing on the previous row's value.
        ch = ModChannel(77);
        EXPECT_EQ(mod_channel_from_name(c.name, ch), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(ch, c.channel) << c.name;
            EXPECT_STREQ(mod_channel_name(ch), c.name);
        }
    }
    EXPECT_STREQ(mod_channel_name(ModChannel(3)), "stable");
    EXPECT_STREQ(mod_channel_name(ModChannel(0xFFFFFFFFu)), "stable");
    EXPECT_EQ(uint32_t(ModChannel::developer), 2u);
    EXPECT_EQ(uint32_t(ModValueEncoding::mips_lui_ori_u32), 3u);
    EXPECT_EQ(uint32_t(ModIntegerOp::ge), 5u);

    const struct {
        const char* url;
        bool ok;
    } urls[] = {
        { "http://", true }, { "https://", true }, { "https://example.org/x", true }, { "HTTP://x", false },
        { "Https://x", false }, { "ftp://x", false }, { "http:/x", false }, { "", false }, { " http://x", false },
        { "httpx://", false }, { "https:", false },
    };
    for (const auto& c : urls)
        EXPECT_EQ(valid_web_url(c.url), c.ok) << c.url;

    const struct {
        const char* text;
        bool ok;
        ModValueEncoding encoding;
    } encodings[] = {
        { "u8", true, ModValueEncoding::u8 }, { "u16le", true, ModValueEncoding::u16le },
        { "u32le", true, ModValueEncoding::u32le }, { "mips_lui_ori_u32", true, ModValueEncoding::mips_lui_ori_u32 },
        { "U8", false, {} }, { "u16", false, {} }, { "u32be", false, {} }, { "", false, {} },
        { "u8 ", false, {} },
    };
    for (const auto& c : encodings) {
        ModValueEncoding e = ModValueEncoding(99);
        EXPECT_EQ(parse_value_encoding(c.text, e), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(e, c.encoding) << c.text;
        }
    }
}

TEST(ModValueRules, HexBytesRoundTripAndLookups)
{
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[size_t(i)] = uint8_t(i);
    const std::string text = hex_bytes(all);
    ASSERT_EQ(text.size(), 512u);
    EXPECT_EQ(text.substr(0, 8), "00010203");
    EXPECT_EQ(text.substr(504), "fcfdfeff");
    std::vector<uint8_t> back;
    ASSERT_TRUE(parse_hex_bytes(text, back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(hex_bytes({}), "");
    const std::string print = fingerprint_text("");
    EXPECT_EQ(print.find_first_of("ABCDEF"), std::string::npos);

    std::vector<ModFeature> features(3);
    features[0].id = "a";
    features[1].id = "b";
    features[1].name = "first b";
    features[2].id = "b";
    // Comparing addresses tells the two features with id b apart: the first match wins, and the
    // result points into the caller's vector, not at a copy.
    EXPECT_EQ(find_feature(features, "b"), &features[1]);
    EXPECT_EQ(find_feature(features, "c"), nullptr);
    EXPECT_EQ(find_feature({}, "a"), nullptr);
    std::vector<ModOption> options(4);
    // Rows 0 and 1 each match g and x in one field only, so a lookup that tested a single field
    // would stop before row 2. Row 3 repeats row 2 and must lose to it.
    const char* const owners[4][2] = { { "f", "x" }, { "g", "y" }, { "g", "x" }, { "g", "x" } };
    for (size_t i = 0; i < 4; ++i) {
        options[i].feature = owners[i][0];
        options[i].id = owners[i][1];
    }
    EXPECT_EQ(find_option(options, "g", "x"), &options[2]);
    EXPECT_EQ(find_option(options, "f", "y"), nullptr);
    EXPECT_EQ(find_option(options, "x", "g"), nullptr);
}

TEST(ModFiles, PackageFileJoinsWithForwardSlashes)
{
    // The join turns backslashes into slashes and does not normalise: a .. and a trailing
    // separator are kept as written.
    const struct {
        const char* name;
        const char* joined;
    } cases[] = {
        { "a", "/mods/p/a" }, { "a\\b.bin", "/mods/p/a/b.bin" }, { "a/b\\c", "/mods/p/a/b/c" },
        { "dir\\sub\\", "/mods/p/dir/sub/" }, { "a\\..\\b", "/mods/p/a/../b" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(mod_package_file("/mods/p", c.name).string(), c.joined) << c.name;
    EXPECT_EQ(mod_package_file("rel", "x\\y").string(), "rel/x/y");
    // An empty package folder gives a relative path, with no slash put in front.
    EXPECT_EQ(mod_package_file("", "x\\y").string(), "x/y");
}

} // namespace
