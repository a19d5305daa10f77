// The player input sections of the shared settings file: loading rules as a table, the first
// change creating only that player's section, the rewrite of an existing section (missing keys
// before the blank lines, a duplicate's first line, other sections and long lines of the
// runner's own settings byte for byte), round trips of pad sources, read back by configparser.
#include "tests/launcher/core/binds_fixture.h"

#include <filesystem>

#include "launcher/core/launcher_genesis_binds.h"

namespace {

// Checks how each player's keys and pad sources are kept in sections of a settings file that also
// holds other settings. Loading fills the bindings in memory and leaves the file alone; a set or
// reset changes memory and rewrites one player's section, creating it if it is absent. The tests
// compare the whole file text, then load it again or hand it to Python's configparser, so the
// writer is not judged by its own reader alone. Players and buttons are counted from 0 in the
// calls, while the sections run from input.p1 to input.p4.
class GenesisBindsTest : public LauncherModelTest {
protected:
    std::tuple<int32_t, int32_t, int32_t> pad(uint32_t player, uint32_t button)
    {
        // Starting from 9 makes an output the call failed to fill show up, since the expected
        // results do not have 9 in all three places. The return value has to repeat the sign.
        int32_t kind = 9, number = 9, sign = 9;
        const int32_t r = skf_genesis_binds_get_pad(path_.c_str(), player, button, &kind, &number, &sign);
        EXPECT_EQ(r, sign);
        return {kind, number, sign};
    }
    // The base fixture is built before this member, so the scratch folder already exists when the
    // path is formed.
    const std::string path_ = (dir_ / "settings.ini").string();
};

using Pad = std::tuple<int32_t, int32_t, int32_t>;

TEST_F(GenesisBindsTest, NoFileWritesNothingAndTheFirstChangeMakesOneSection)
{
    // With no file the load returns 0 and the defaults apply; with a file it returns 1, as the
    // loading table checks.
    EXPECT_EQ(skf_genesis_binds_init(path_.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(path_));
    EXPECT_EQ(skf_genesis_binds_get_key(path_.c_str(), 0, 0), 82);
    EXPECT_EQ(skf_genesis_binds_get_key(path_.c_str(), 1, 6), 54);
    // Player index 2 has no default key for Up, so 0 is its real binding. The next two calls get 0
    // because player 4 and button 12 lie one past the end.
    EXPECT_EQ(skf_genesis_binds_get_key(path_.c_str(), 2, 0), 0);
    EXPECT_EQ(skf_genesis_binds_get_key(path_.c_str(), 4, 0), 0);
    EXPECT_EQ(skf_genesis_binds_get_key(path_.c_str(), 0, 12), 0);
    EXPECT_EQ(pad(3, 11), Pad(1, 4, 0));
    EXPECT_EQ(pad(4, 0), Pad(0, 0, 0));

    // A change to one key writes the player's whole section, 12 key lines and then 12 pad lines.
    // The 44 takes the last place in p2; everything else there is a default.
    skf_genesis_binds_set_key(path_.c_str(), 1, 11, 44);
    std::string want = "[input.p2]\n";
    const int32_t p2[12] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 44};
    const int32_t buttons[12] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};
    for (int b = 0; b < 12; b++)
        want += "key." + std::string(kGenKeyName[b]) + " = " + std::to_string(p2[b]) + "\n";
    for (int b = 0; b < 12; b++)
        want += "pad." + std::string(kGenKeyName[b]) + " = button:" + std::to_string(buttons[b]) + "\n";
    EXPECT_EQ(read_file_text(path_), want);
    // Player 4 and button 12 are just out of range, and the file must not change by a byte. A
    // reset for such a player must not create a section either.
    skf_genesis_binds_set_key(path_.c_str(), 4, 0, 44);
    skf_genesis_binds_set_pad(path_.c_str(), 0, 12, 1, 1, 0);
    skf_genesis_binds_reset(path_.c_str(), 4);
    EXPECT_EQ(read_file_text(path_), want) << "out of range: nothing";
}

TEST_F(GenesisBindsTest, LoadingRules)
{
    // A bad key number and a bad pad source both unbind instead of falling back to the default: x
    // gives key 0 and Button:7 gives no source. An axis without a sign counts as positive. A key
    // number too large for 32 bits stops at INT32_MAX, 2147483647. A header without its closing
    // bracket neither opens a section nor ends the one before it.
    const struct {
        const char* file;
        uint32_t player, button;
        int32_t key;
        Pad pad;
    } cases[] = {
        {"[input.p1]\nkey.Up = 44\n", 0, 0, 44, {1, 11, 0}},
        {"[input.p1]\nkey.up = 44\n", 0, 0, 82, {1, 11, 0}},           // names are case-sensitive
        {"[input.p1]\n  key.Up\t=  44  \r\n", 0, 0, 44, {1, 11, 0}},
        {"[input.p1]\nkey.Up = x\n", 0, 0, 0, {1, 11, 0}},              // no number
        {"[input.p1]\npad.Up = axis:1:-\n", 0, 0, 82, {2, 1, -1}},
        {"[input.p1]\npad.Up = axis:1\n", 0, 0, 82, {2, 1, 1}},
        {"[input.p1]\npad.Up = axis:5:+\n", 0, 0, 82, {2, 5, 1}},
        {"[input.p1]\npad.Up = button:7\n", 0, 0, 82, {1, 7, 0}},
        {"[input.p1]\npad.Up = Button:7\n", 0, 0, 82, {0, 0, 0}},       // anything else: none
        {"[input.p1]\npad.Up = none\n", 0, 0, 82, {0, 0, 0}},
        {"[input.p4]\nkey.Mode = 9\n", 3, 11, 9, {1, 4, 0}},
        {"[input.p5]\nkey.Up = 9\n", 0, 0, 82, {1, 11, 0}},
        {"[input.p1\nkey.Up = 9\n", 0, 0, 82, {1, 11, 0}},              // "[" without "]": no change
        {"[input.p1]\n[input.p1\nkey.Up = 9\n", 0, 0, 9, {1, 11, 0}},
        {"[input.p1]\n# key.Up = 9\n; key.Up = 8\n", 0, 0, 82, {1, 11, 0}},
        {"key.Up = 9\n[input.p1]\n", 0, 0, 82, {1, 11, 0}},
        {"[input.p1]\nkey.Up = 9\n[video]\nkey.Up = 8\n", 0, 0, 9, {1, 11, 0}},
        {"[input.p1]\nkey.Up = 9\nkey.Up = 8\n", 0, 0, 8, {1, 11, 0}},
        {"[input.p1]\nkey.Up = 99999999999\n", 0, 0, INT32_MAX, {1, 11, 0}},
    };
    for (const auto& c : cases) {
        write_file(path_, std::string(c.file));
        // Each load has to start again from the defaults, or bindings from the previous row would
        // show through wherever a line is ignored.
        EXPECT_EQ(skf_genesis_binds_init(path_.c_str()), 1);
        EXPECT_EQ(skf_genesis_binds_get_key(path_.c_str(), c.player, c.button), c.key) << c.file;
        EXPECT_EQ(pad(c.player, c.button), c.pad) << c.file;
        EXPECT_EQ(read_file_text(path_), c.file) << "loading never writes";
    }
    // The lookup is as strict about case as the loader; an unknown or null name gives -1.
    EXPECT_EQ(gen_button_by_name("Mode"), 11);
    EXPECT_EQ(gen_button_by_name("mode"), -1);
    EXPECT_EQ(gen_button_by_name(nullptr), -1);
}

TEST_F(GenesisBindsTest, TheSectionRewriteKeepsEverythingElse)
{
    // The name and equals sign take 14 characters, so 586 more make a line of 600; below, 9 and
    // 1,991 make 2,000.
    const std::string long600 = "shader_path = " + std::string(586, 'a');
    const std::string long2000 = "recent = " + std::string(1991, 'b');
    // The section mixes what a rewrite could spoil: an indented key.Up, a comment, a second
    // key.Up, the unknown name key.up, a long foreign line and two blank lines before the next
    // header.
    const std::string file = "# runner settings\r\n[general]\r\n" + long600 + "\r\n[video]\r\nscale = 3\r\n" + long2000 +
                             "\r\n[input.p1]\r\n  key.Up = 5 \r\n; player one\r\nkey.Up = 6\r\npad.Up = axis:1:-\r\n"
                             "key.up = 7\r\n" + long600 + "\r\n\r\n\r\n[input.p2]\r\nkey.Up = 1\r\n";
    write_file(path_, file);
    skf_genesis_binds_init(path_.c_str());
    EXPECT_EQ(skf_genesis_binds_get_key(path_.c_str(), 0, 0), 6) << "the later line wins";
    EXPECT_EQ(pad(0, 0), Pad(2, 1, -1));
    skf_genesis_binds_set_key(path_.c_str(), 0, 1, 45);

    // The first key.Up line, which held 5, takes the value in memory, 6, and loses its spacing.
    // The later duplicate stays and also says 6, so the next load gets the same key.
    std::string section = "[input.p1]\nkey.Up = 6\n; player one\nkey.Up = 6\npad.Up = axis:1:-\nkey.up = 7\n" + long600 + "\n";
    const int32_t keys[12] = {6, 45, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
    const int32_t buttons[12] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};
    // Starts at 1 because key.Up and pad.Up already have lines in the section; the other 11 of
    // each kind are added.
    for (int b = 1; b < 12; b++)
        section += "key." + std::string(kGenKeyName[b]) + " = " + std::to_string(keys[b]) + "\n";
    for (int b = 1; b < 12; b++)
        section += "pad." + std::string(kGenKeyName[b]) + " = button:" + std::to_string(buttons[b]) + "\n";
    // The added lines go before the two blank lines, which therefore still separate the sections.
    // Line ends become LF across the file; the text of the other sections is otherwise untouched.
    const std::string want = "# runner settings\n[general]\n" + long600 + "\n[video]\nscale = 3\n" + long2000 + "\n" + section +
                             "\n\n[input.p2]\nkey.Up = 1\n";
    EXPECT_EQ(read_file_text(path_), want);

    // Long lines inside the section are skipped by the loader, never read in pieces.
    skf_genesis_binds_init(path_.c_str());
    EXPECT_EQ(skf_genesis_binds_get_key(path_.c_str(), 0, 1), 45);
    EXPECT_EQ(skf_genesis_binds_get_key(path_.c_str(), 1, 0), 1);

    // key.Up stands twice in this section, a duplicate that Python's configparser rejects in its
    // default strict mode.
    const nlohmann::json j = configparser_read({path_}, true);
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["input.p1"]["key.Down"], "45");
    EXPECT_EQ(j[0]["input.p1"]["pad.Up"], "axis:1:-");
    EXPECT_EQ(j[0]["input.p1"]["shader_path"], long600.substr(14));
    EXPECT_EQ(j[0]["video"]["recent"], long2000.substr(9));
    EXPECT_EQ(j[0]["general"]["shader_path"], long600.substr(14));
}

TEST_F(GenesisBindsTest, PadSourcesRoundTripAndResetRestores)
{
    write_file(path_, std::string("[input.p1]\npad.Up = axis:1\n"));
    skf_genesis_binds_init(path_.c_str());
    // Only the direction of the last argument matters: -7 is written as "-" and the 0 on the next
    // line as "+".
    skf_genesis_binds_set_pad(path_.c_str(), 0, 1, 2, 3, -7);
    skf_genesis_binds_set_pad(path_.c_str(), 0, 2, 2, 4, 0);
    // Kind 0 is no source, so the number and sign given with it are dropped. The unknown kind 7 on
    // the next line is stored as none too.
    skf_genesis_binds_set_pad(path_.c_str(), 0, 3, 0, 5, 1);
    skf_genesis_binds_set_pad(path_.c_str(), 0, 4, 7, 5, 1);
    skf_genesis_binds_set_key(path_.c_str(), 0, 5, 0);
    const nlohmann::json j = configparser_read({path_});
    ASSERT_EQ(j.size(), 1u);
    const nlohmann::json& s = j[0]["input.p1"];
    // 12 keys and 12 pad sources: the file began with a single line, and the first change filled
    // in the rest.
    EXPECT_EQ(s.size(), 24u);
    // The line was read as axis:1 and comes back with its sign spelled out.
    EXPECT_EQ(s["pad.Up"], "axis:1:+");
    EXPECT_EQ(s["pad.Down"], "axis:3:-");
    EXPECT_EQ(s["pad.Left"], "axis:4:+");
    EXPECT_EQ(s["pad.Right"], "none");
    EXPECT_EQ(s["pad.A"], "none");
    EXPECT_EQ(s["key.B"], "0");
    // Loads from disk so that the loop compares the text configparser saw with what the loader
    // makes of the same lines.
    skf_genesis_binds_init(path_.c_str());
    for (int b = 0; b < 12; b++) {
        const Pad p = pad(0, (uint32_t)b);
        const int32_t kind = std::get<0>(p);
        const std::string text = kind == 1   ? "button:" + std::to_string(std::get<1>(p))
                                 : kind == 2 ? "axis:" + std::to_string(std::get<1>(p)) + (std::get<2>(p) < 0 ? ":-" : ":+")
                                             : "none";
        EXPECT_EQ(s["pad." + std::string(kGenKeyName[b])], text) << b;
        EXPECT_EQ(s["key." + std::string(kGenKeyName[b])], std::to_string(skf_genesis_binds_get_key(path_.c_str(), 0, b)));
    }
    skf_genesis_binds_reset(path_.c_str(), 0);
    // Player index 2 has no section yet, so this reset creates one from the defaults.
    skf_genesis_binds_reset(path_.c_str(), 2);
    skf_genesis_binds_init(path_.c_str());
    EXPECT_EQ(pad(0, 1), Pad(1, 12, 0));
    EXPECT_EQ(skf_genesis_binds_get_key(path_.c_str(), 0, 5), 27);
    // A section added to a file that has text is set off by a blank line; its key.Up is 0, as this
    // player has no default key there.
    EXPECT_NE(read_file_text(path_).find("\n\n[input.p3]\nkey.Up = 0\n"), std::string::npos);
}

} // namespace
