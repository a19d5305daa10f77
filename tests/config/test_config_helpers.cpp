// The small helpers every configuration reader leans on: setting-word parsers, parse_hex,
// derive_out_stem and find_project_root's search depth (the host path rules are tested with
// the host, tests/host).
#include "runtime/config/game_config.h"
#include "runtime/config/setting_values.h"
#include "runtime/config/toml/toml_precheck.h"

#include "tests/config/config_test_util.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Runs small parsers over tables of input and expected result, and checks refusals as closely as
// successes: output arguments must keep their old value, and parse_hex must throw the exact text.
// A refusal is marked in the tables by a value that no accepted row has, such as 0 lines. The
// later tests build real folders in a ScratchDir to see where the search for the project root ends
// and how a relative config path is resolved. The last one changes the working directory of the
// process and has to put it back.
TEST(SettingValues, InternalResolutionWords)
{
    // Words are matched without regard to case. Of the bare numbers 2 and 8640 pass, while 1 and
    // 8641 do not, although "Native" gives 1. Blanks and signs are not skipped.
    const struct {
        const char* text;
        int lines; // 0: refused
    } rows[] = {
        { "DISPLAY", -1 },
        { "Native", 1 },
        { "720P", 720 },
        { "720", 720 },
        { "0720", 720 },
        { "2", 2 },
        { "4", 4 },
        { "4k", 2160 },
        { "5K", 2880 },
        { "8k", 4320 },
        { "1440p", 1440 },
        { "8640", 8640 },
        { "8641", 0 },
        { "99999", 0 },
        { "1", 0 },
        { "0", 0 },
        { "", 0 },
        { " 720", 0 },
        { "720p ", 0 },
        { "+720", 0 },
        { "72a", 0 },
    };
    for (const auto& r : rows) {
        // 12345 is no valid result, so finding it afterwards shows that a refused text leaves the
        // output alone.
        int out = 12345;
        const int ok = psx_ir_parse(r.text, &out);
        EXPECT_EQ(ok, r.lines != 0) << r.text;
        EXPECT_EQ(out, r.lines != 0 ? r.lines : 12345) << r.text;
    }
    int out = 7;
    EXPECT_EQ(psx_ir_parse(nullptr, &out), 0);
    EXPECT_EQ(out, 7);
}

TEST(SettingValues, AspectRatios)
{
    // The ratio must lie between 4:3 and 32:9 and is stored unreduced, 32:18 as 32 and 18. That is
    // not the only limit: 100:50 is 2:1, well inside, and is still refused. A leading blank
    // passes, a trailing one does not.
    const struct {
        const char* text;
        int w, h; // 0: refused
    } rows[] = {
        { "4:3", 4, 3 },
        { "32:9", 32, 9 },
        { "16:10", 16, 10 },
        { " 16:9", 16, 9 },
        { "32:18", 32, 18 },
        { "3:4", 0, 0 },
        { "33:9", 0, 0 },
        { "100:50", 0, 0 },
        { "0:1", 0, 0 },
        { ":9", 0, 0 },
        { "16:", 0, 0 },
        { "169", 0, 0 },
        { "16:9:1", 0, 0 },
        { "16:9 ", 0, 0 },
        { "a:b", 0, 0 },
    };
    for (const auto& r : rows) {
        int w = -1, h = -1;
        const bool ok = CorvaneV4::parse_aspect_ratio(r.text, &w, &h);
        EXPECT_EQ(ok, r.w != 0) << r.text;
        EXPECT_EQ(w, r.w ? r.w : -1) << r.text;
        EXPECT_EQ(h, r.h ? r.h : -1) << r.text;
    }
}

TEST(SettingValues, TomlNumberAndPadModes)
{
    std::istringstream in("i = 3\nf = 0.25\ns = \"x\"\n");
    const toml::value t = toml::parse(in, "inline");
    EXPECT_EQ(CorvaneV4::toml_number(t, "i"), 3.0);
    EXPECT_EQ(CorvaneV4::toml_number(t, "f"), 0.25);
    EXPECT_THROW(CorvaneV4::toml_number(t, "s"), toml::type_error);

    // 1 is analog and 2 digital. The second argument comes back for an unknown word, which the 7
    // below, no mode at all, makes visible. The two readers part at "hybrid": the strict one
    // throws, the settings one gives analog even with a fallback of 2.
    EXPECT_EQ(CorvaneV4::pad_mode_from_string("Digital", 1), 2);
    EXPECT_EQ(CorvaneV4::pad_mode_from_settings_string("Digital", 1), 2);
    EXPECT_EQ(CorvaneV4::pad_mode_from_string("ANALOG", 2), 1);
    EXPECT_THROW(CorvaneV4::pad_mode_from_string("HYBRID", 1), std::runtime_error);
    EXPECT_EQ(CorvaneV4::pad_mode_from_settings_string("HYBRID", 2), 1);
    EXPECT_EQ(CorvaneV4::pad_mode_from_string("dualshock", 7), 7);
    EXPECT_EQ(CorvaneV4::pad_mode_from_settings_string("dualshock", 7), 7);
    EXPECT_STREQ(CorvaneV4::pad_mode_to_string(0), "analog");
    EXPECT_STREQ(CorvaneV4::pad_mode_to_string(2), "digital");
}

TEST(ConfigHelpers, ParseHex)
{
    // The digits are scanned to their end before the size is judged, so "1000000000000000000z"
    // reports the trailing character and not the overflow. A minus is applied after the range
    // check: " -0x10" gives 0x100000000 - 0x10 = 0xFFFFFFF0, while "-100000000" is out of range.
    const struct {
        const char* text;
        uint32_t value;
        const char* reason; // nullptr: accepted
    } rows[] = {
        { "80010000", 0x80010000, nullptr },
        { "0x80010000", 0x80010000, nullptr },
        { " \t0X80010000", 0x80010000, nullptr },
        { "0x0000000080010000", 0x80010000, nullptr }, // leading zeros are not significant
        { "ffffffff", 0xFFFFFFFF, nullptr },
        { "", 0, "stoul: no conversion" },
        { "0x", 0, "stoul: no conversion" },
        { "xyz", 0, "stoul: no conversion" },
        { "100000000", 0, "stoul: out of range" },
        { "-1", 0xFFFFFFFF, nullptr }, // a minus negates modulo 2^32
        { " -0x10", 0xFFFFFFF0, nullptr },
        { "+80010000", 0x80010000, nullptr },
        { "0x80010000 \t", 0x80010000, nullptr }, // blanks after the digits too
        { "-", 0, "stoul: no conversion" },
        { "--1", 0, "stoul: no conversion" },
        { "-100000000", 0, "stoul: out of range" },
        { "0x8001_0000", 0, "trailing characters after the digits" }, // would read 0x8001
        { "12G", 0, "trailing characters after the digits" },
        { "80010000h", 0, "trailing characters after the digits" },
        { "0x80010000 1", 0, "trailing characters after the digits" },
        { "1000000000000000000z", 0, "trailing characters after the digits" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        if (!r.reason) {
            EXPECT_EQ(CorvaneV4::parse_hex(r.text, "f"), r.value);
            continue;
        }
        try {
            CorvaneV4::parse_hex(r.text, "game.entry_pc");
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                std::string("config field 'game.entry_pc': expected hex string, got '") + r.text + "' (" + r.reason
                    + ")");
        }
    }
}

TEST(ConfigHelpers, DeriveOutStem)
{
    EXPECT_EQ(CorvaneV4::derive_out_stem("GAME.BIN"), "GAME");
    EXPECT_EQ(CorvaneV4::derive_out_stem("main.ExE"), "main");
    // A name that is nothing but the extension gives an empty stem; without the dot, as in "exe"
    // below, nothing is cut.
    EXPECT_EQ(CorvaneV4::derive_out_stem(".exe"), "");
    EXPECT_EQ(CorvaneV4::derive_out_stem("GAME.ELF"), "GAME.ELF");
    EXPECT_EQ(CorvaneV4::derive_out_stem("exe"), "exe");
    EXPECT_EQ(CorvaneV4::derive_out_stem("a.bin.txt"), "a.bin.txt");
}

TEST(ConfigHelpers, ProjectRootSearchDepth)
{
    ScratchDir scratch;
    std::filesystem::path deep = scratch.path();
    // Makes d0 to d8. The seventh ancestor of d8 is d1 and the eighth d0, so even the folder just
    // out of reach lies inside the scratch folder, and markers outside it cannot affect the
    // result.
    for (int i = 0; i < 9; ++i)
        deep /= "d" + std::to_string(i);
    std::filesystem::create_directories(deep);
    const std::filesystem::path config = deep / "game.toml";

    // The marker in the seventh ancestor of the file's folder is found...
    const std::filesystem::path seventh
        = deep.parent_path().parent_path().parent_path().parent_path().parent_path().parent_path().parent_path();
    std::filesystem::create_directory(seventh / ".git");
    EXPECT_EQ(CorvaneV4::find_project_root(config), seventh);
    // ...one in the eighth is not, and the file's own folder comes back.
    std::filesystem::remove(seventh / ".git");
    write_file(seventh.parent_path() / ".gitignore", "");
    EXPECT_EQ(CorvaneV4::find_project_root(config), deep);
    // The nearest marker wins, whatever its kind.
    write_file(deep.parent_path() / "CMakeLists.txt", "");
    EXPECT_EQ(CorvaneV4::find_project_root(config), deep.parent_path());
}

TEST(ConfigHelpers, Utf8Check)
{
    const size_t ok = std::string::npos;
    const struct {
        std::string text;
        // Where the broken sequence starts, not the byte that breaks it: in the last row byte 1 is
        // wrong, yet the offset is 0.
        size_t offset;
    } rows[] = {
        { "plain", ok }, { "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", ok }, { "a\xff", 1 },
        { "ab\xc3", 2 }, // truncated sequence
        { "\xc0\xaf", 0 }, // overlong '/'
        { "x\xed\xa0\x80", 1 }, // surrogate
        { "\xf4\x90\x80\x80", 0 }, // above U+10FFFF
        { "\xe2\x28\xa1", 0 }, // bad continuation
    };
    for (const auto& r : rows)
        EXPECT_EQ(CorvaneV4::toml_invalid_utf8_offset(r.text), r.offset) << r.text;
}

// Brackets and the dots of dotted keys (in key/value lines, table headers and inline tables)
// are levels; dots in values, strings and comments are none.
TEST(ConfigHelpers, NestingDepth)
{
    // 65 keys joined by 64 dots: depth 64 as a plain key and 65 in a table header, whose bracket
    // adds one.
    const std::string dots64 = [] {
        std::string k;
        for (int i = 0; i < 64; ++i)
            k += "a.";
        return k + "a";
    }();
    // The depth is the deepest point, not a sum: in "{a.b.c = 1, d.e = 2}" the bracket gives 1 and
    // the longer key 2 more, so 3. The levels of a dotted key end with its value, so the next key
    // starts afresh.
    const struct {
        std::string text;
        size_t depth;
    } rows[] = {
        { "a = 1\n", 0 },
        { "a = [[1], [2, [3]]]\n", 3 },
        { "a = {b = {c = 1}}\n", 2 },
        { "a.b.c = 1\n", 2 },
        { "\"a.b\".c = 1\n", 1 },
        { "'a.b.c' = 'x.y.z'\n", 0 },
        { "a = 1.5\nb = 1979-05-27T07:32:00.999\nc = [1.5, 2.5]\n", 1 },
        { "[a.b.c]\nx = 1\n", 3 },
        { "[[a.b]]\nx = 1\n", 3 },
        { "[[feature]]\nid = \"x\"\n", 2 },
        { "t = {a.b.c = 1, d.e = 2}\n", 3 },
        { "t = [{a.b = 1}, 2.5]\n", 3 },
        { "t = { x = 1, a.b.c.d = 2 }\n", 4 },
        { "# a.b.c.d.e = 1\nx = 1 # a.b.c.d\n", 0 },
        { "a = [\n  1.5,\n  2.5,\n]\nb.c = 1\n", 1 },
        { "a = \"x\ny.z.w = 1\n", 2 }, // an unterminated string ends at its line
        { "s = \"\"\"x.y \"\" [[[\"\"\"\nt = [[1]]\n", 2 }, // closed by three quotes only
        { "x = 1 # [", 0 }, // a comment running to the end of the text
        { "x = 1 # [[\ny = 2\n", 0 },
        { dots64 + " = 1\n", 64 },
        { "[" + dots64 + "]\n", 65 },
    };
    for (const auto& r : rows)
        EXPECT_EQ(CorvaneV4::toml_nesting_depth(r.text), r.depth) << r.text;
}

TEST(ConfigHelpers, RelativeConfigPathIsMadeAbsolute)
{
    ScratchDir scratch;
    write_file(scratch.path() / ".git", "");
    // Address and size are given, so m.exe need not exist for its header to be read.
    write_file(scratch.path() / "game.toml",
        "[game]\nname = \"T\"\nexe = \"m.exe\"\nload_address = \"0\"\ntext_size = \"1\"\n"
        "[recompiler]\nseeds = \"s\"\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    CorvaneV4::GameConfig cfg;
    // EXPECT_NO_THROW keeps a failing load from leaving the test before the next line restores the
    // working directory; later tests in the same process would otherwise start in the wrong
    // folder.
    EXPECT_NO_THROW(cfg = CorvaneV4::load_game_config("game.toml"));
    std::filesystem::current_path(before);
    EXPECT_EQ(cfg.config_path, scratch.path() / "game.toml");
    EXPECT_EQ(cfg.project_root, scratch.path());
    EXPECT_EQ(cfg.exe_path, scratch.path() / "m.exe");
}

} // namespace
