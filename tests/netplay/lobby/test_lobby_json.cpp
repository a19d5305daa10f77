// The member readers, the escape with its budgets and the strict package arrays, as tables of
// their cases; a member named inside a string or a nested object never shadows the real one.
#include "netplay/lobby/lobby_json.h"
#include "netplay/lobby/lobby_pkgs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The return value tells whether a string was read; dst alone does not. A missing member empties
// dst, but a member that is present without being a string leaves the old content there.
TEST(LobbyJson, StringReader)
{
    const std::string long_key(78, 'k'); // one past the longest key
    // This reader is lenient: a value too long for dst is cut and still counts as read, and so
    // does a text that stops after a backslash. json_get_mod_str refuses both kinds.
    struct Case {
        const char* text;
        const char* key;
        size_t cap;
        bool read;
        const char* want; // dst afterwards (it starts as "keep")
    } cases[] = {
        {R"({"name":"Bob"})", "name", 64, true, "Bob"},
        {R"({"a":1})", "name", 64, false, ""},                   // missing: emptied
        {R"({"name":12})", "name", 64, false, "keep"},           // not a string: left as it was
        {R"({"name")", "name", 64, false, "keep"},               // no colon
        {R"({"name":  )", "name", 64, false, "keep"},            // text ends
        {R"({"name":"abcdef"})", "name", 4, true, "abc"},        // cut at cap - 1
        {R"({"name":"a\"b\\c\td\ne\rf\/g"})", "name", 64, true, "a\"b\\c\td\ne\rf/g"},
        {"{\"name\":\"ab\\", "name", 64, true, "ab\\"},          // backslash at the very end
        {R"({"name":"x", "name":"y"})", "name", 64, true, "x"},  // first member
        // A key written as a value or inside a nested object is not the member.
        {R"({"text":"from_account","from_account":"real"})", "from_account", 64, true, "real"},
        {R"({"text":"\"from_account\":\"fake\"","from_account":"real"})", "from_account", 64, true, "real"},
        {R"({"inner":{"from_account":"fake"},"from_account":"real"})", "from_account", 64, true, "real"},
        {R"({"list":[{"from_account":"fake"}]})", "from_account", 64, false, ""},
        {R"({"a":"b"})", long_key.c_str(), 64, false, ""},
    };
    for (const Case& c : cases) {
        char dst[64] = "keep";
        const char* r = json_get_str(c.text, c.key, dst, c.cap);
        EXPECT_EQ(r != nullptr, c.read) << c.text;
        EXPECT_STREQ(dst, c.want) << c.text;
    }
}

// The number reader falls back on its default only when the member is missing; a value that does
// not start like a number gives 0. The default of 7 keeps the two outcomes apart.
TEST(LobbyJson, IntBoolAndWrapper)
{
    EXPECT_EQ(json_get_int(R"({"n": -42})", "n", 7), -42);
    EXPECT_EQ(json_get_int(R"({"n":"5"})", "n", 7), 0); // a quote is no digit
    EXPECT_EQ(json_get_int(R"({"m":5})", "n", 7), 7);
    // The string holds the characters "n":3 ahead of the real member. A plain text search would
    // find them first and return 3.
    EXPECT_EQ(json_get_int(R"({"s":"\"n\":3","n":9})", "n", 7), 9);
    EXPECT_EQ(json_get_bool(R"({"b": false})", "b", 1), 0);
    EXPECT_EQ(json_get_bool(R"({"b":true})", "b", 0), 1);
    // A value that is neither true nor false gives the default back unchanged. 5 shows this, as it
    // is not turned into 1.
    EXPECT_EQ(json_get_bool(R"({"b":yes})", "b", 5), 5);
    EXPECT_EQ(json_get_bool(R"({"c":true})", "b", 5), 5);
    char out[16] = "x";
    EXPECT_EQ(psx_lobby_json_str(R"({"k":"v"})", "k", out, sizeof out), 1);
    EXPECT_STREQ(out, "v");
    // The wrapper differs here from json_get_str, which leaves dst alone when the value is not a
    // string. Callers of the wrapper can use the output without looking at the result.
    EXPECT_EQ(psx_lobby_json_str(R"({"k":1})", "k", out, sizeof out), 0);
    EXPECT_STREQ(out, ""); // emptied first
    EXPECT_EQ(psx_lobby_json_str(nullptr, "k", out, sizeof out), 0);
}

// Strict reading for package fields: an absent member is valid and empty, while a malformed one
// returns 0 and empties dst. A caller must therefore check the result to tell the two apart.
TEST(LobbyJson, StrictStringsAndTokens)
{
    struct Case {
        const char* text;
        int ok;
        const char* want;
    } cases[] = {
        {R"({"id":"a\"\/\\\ne"})", 1, "a\"/\\\ne"},
        {R"({"x":1})", 1, ""},           // absent: valid and empty
        {R"({"id":"\u0041"})", 0, ""},   // \u is not taken
        {"{\"id\":\"a\x01\"}", 0, ""},   // raw control character
        {R"({"id":"abc)", 0, ""},        // unterminated
        {R"({"id":5})", 0, ""},
        {R"({"id":"0123456789"})", 0, ""}, // does not fit cap 8
    };
    for (const Case& c : cases) {
        // Eight bytes hold seven characters and the terminator. The first row needs six after
        // unescaping; the ten digits are refused rather than cut.
        char dst[8] = "keep";
        EXPECT_EQ(json_get_mod_str(c.text, "id", dst, sizeof dst), c.ok) << c.text;
        EXPECT_STREQ(dst, c.want) << c.text;
    }
    EXPECT_EQ(json_token_ok("a-b.c/d:e_f9"), 1);
    // A token must not be empty, whereas a feature list may be, as the next group shows.
    EXPECT_EQ(json_token_ok(""), 0);
    EXPECT_EQ(json_token_ok("a b"), 0);
    EXPECT_EQ(json_feats_ok(""), 1);
    EXPECT_EQ(json_feats_ok("a+b,c=d~e"), 1);
    EXPECT_EQ(json_feats_ok("a;b"), 0);
}

// The number passed is a budget for output bytes without the terminator, and the result is the
// count written. Input that no longer fits is dropped at a character boundary.
TEST(LobbyJson, EscapeAndBudgets)
{
    char out[300];
    // Seven plain letters and five two-byte escapes make 17. The control characters 0x01 and 0x1f
    // have no short escape and are left out.
    EXPECT_EQ(lobby_json_escape(out, 134, "a\"b\\c\td\ne\rf\x01g\x1f"), 17u);
    EXPECT_STREQ(out, "a\\\"b\\\\c\\td\\ne\\rfg");
    // An escape pair is never split: 133 plain bytes and a quote leave the quote out.
    std::string s(133, 'x');
    s += '"';
    // The quote needs two bytes and 133 are used, so it would end at 135. The output stops at 133
    // instead of leaving a lone backslash.
    EXPECT_EQ(lobby_json_escape(out, 134, s.c_str()), 133u);
    // Plain bytes may use the budget to the last one.
    EXPECT_EQ(lobby_json_escape(out, 134, std::string(200, 'n').c_str()), 134u);
    // A UTF-8 sequence is never split: 44 three-byte signs make 132 bytes within 134.
    std::string euro;
    for (int i = 0; i < 100; i++)
        euro += "\xe2\x82\xac";
    // A 45th sign would bring the count to 135.
    EXPECT_EQ(lobby_json_escape(out, 134, euro.c_str()), 132u);
    std::string two;
    for (int i = 0; i < 100; i++)
        two += "\xc3\xa9";
    // An odd budget for two-byte signs: 66 of them make 132, and the one byte left stays unused.
    EXPECT_EQ(lobby_json_escape(out, 133, two.c_str()), 132u);
    EXPECT_EQ(lobby_json_escape(out, 10, nullptr), 0u);
}

namespace {

// Builds one package object. The size is text, not a number, so that rows can pass a negative, an
// oversized or a malformed one.
std::string pkg(const char* id, const char* size = "10", const char* extra = "")
{
    return std::string("{\"id\":\"") + id + "\",\"ver\":\"1.0\",\"name\":\"N\",\"feats\":\"a,b\",\"builtin\":true,\"size\":" +
           size + extra + "}";
}

} // namespace

// One bad element makes the whole array -1; there is no partial result. A missing member counts as
// an empty array and gives 0.
TEST(LobbyPkgs, StrictArrays)
{
    // One package more than the twelve that out can hold. Its packages are valid by themselves, so
    // only their number can cause the refusal.
    std::string thirteen = "{\"mods\":[";
    for (int i = 0; i < 13; i++)
        thirteen += (i ? "," : "") + pkg("m");
    thirteen += "]}";
    std::string twelve = "{\"mods\":[";
    for (int i = 0; i < 12; i++)
        twelve += (i ? "," : "") + pkg("m");
    twelve += "]}";
    // The size limit is that of an unsigned 32-bit number: 4294967295 passes and 4294967296 does
    // not. The rows with a trailing comma, a missing comma and a missing end check the array's
    // syntax. In the "]" row the bracket is part of a string and must not be taken for the end of
    // the array.
    struct Case {
        std::string text;
        int want;
    } cases[] = {
        {"{\"mods\":[]}", 0},
        {"{\"other\":1}", 0},
        {"{\"mods\":[" + pkg("a.b/c:d_e-f") + "]}", 1},
        {"{\"mods\":[" + pkg("") + "]}", -1},
        {"{\"mods\":[" + pkg("a b") + "]}", -1},
        {"{\"mods\":[" + pkg("a", "-1") + "]}", -1},
        {"{\"mods\":[" + pkg("a", "4294967296") + "]}", -1},
        {"{\"mods\":[" + pkg("a", "4294967295") + "]}", 1},
        {"{\"mods\":[" + pkg("a", "12x") + "]}", -1},
        {"{\"mods\":[" + pkg("a") + ",]}", -1},
        {"{\"mods\":[" + pkg("a") + " " + pkg("b") + "]}", -1},
        {"{\"mods\":[" + pkg("a") + "," + pkg("b") + "]}", 2},
        {"{\"mods\":[" + pkg("a"), -1},
        {"{\"mods\":[1]}", -1},
        {"{\"mods\":{}}", -1},
        {"{\"mods\":[\"]\"]}", -1},
        {twelve, 12},
        {thirteen, -1},
    };
    PsxLobbyModPkg out[12];
    for (const Case& c : cases)
        EXPECT_EQ(parse_mod_pkg_array(c.text.c_str(), "mods", out), c.want) << c.text;
    ASSERT_EQ(parse_mod_pkg_array(("{\"mods\":[" + pkg("x.y", "77") + "]}").c_str(), "mods", out), 1);
    EXPECT_STREQ(out[0].id, "x.y");
    EXPECT_STREQ(out[0].ver, "1.0");
    EXPECT_STREQ(out[0].feats, "a,b");
    EXPECT_EQ(out[0].builtin, 1u);
    EXPECT_EQ(out[0].size, 77u);
}

// The writer applies the same rules as the reader, and one bad package voids the whole output.
TEST(LobbyPkgs, WriterRefusesAnyBadPackage)
{
    PsxLobbyModPkg p[13] = {};
    char out[PSX_LOBBY_MOD_ARRAY_SIZE];
    // A null array is accepted with a count of 0 and gives "[]", but refused as soon as the count
    // claims an element.
    EXPECT_EQ(append_mod_pkg_array(out, nullptr, 0), 1);
    EXPECT_STREQ(out, "[]");
    EXPECT_EQ(append_mod_pkg_array(out, nullptr, 1), 0);
    std::strcpy(p[0].id, "good.id");
    std::strcpy(p[0].name, "Say \"hi\"");
    std::strcpy(p[0].feats, "x=1");
    p[0].size = 5;
    ASSERT_EQ(append_mod_pkg_array(out, p, 1), 1);
    EXPECT_STREQ(out, R"([{"id":"good.id","ver":"","name":"Say \"hi\"","feats":"x=1","builtin":false,"size":5}])");
    PsxLobbyModPkg back[12];
    // Reads the written text back, so that the escaped quotes in the name pass through both
    // directions.
    std::string obj = std::string("{\"mods\":") + out + "}";
    EXPECT_EQ(parse_mod_pkg_array(obj.c_str(), "mods", back), 1);
    EXPECT_STREQ(back[0].name, "Say \"hi\"");
    // Starts from a copy of the valid package, which leaves the blank in the id as the sole reason
    // for the refusal. The good first package must not remain in the output.
    p[1] = p[0];
    std::strcpy(p[1].id, "has blank");
    EXPECT_EQ(append_mod_pkg_array(out, p, 2), 0);
    EXPECT_STREQ(out, "");
    std::memset(p[1].ver, 'v', sizeof p[1].ver); // no NUL within its width
    // The id is made valid again, so that this time the unterminated version is what gets refused.
    std::strcpy(p[1].id, "ok");
    EXPECT_EQ(append_mod_pkg_array(out, p, 2), 0);
    EXPECT_EQ(append_mod_pkg_array(out, p, 13), 0);
}
