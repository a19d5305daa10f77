// The generic two-player key file: the default file byte for byte, where it lies, the
// reading rules, a save after a change, the button word of a keyboard state, and a file that
// cannot be read left alone.
#include "tests/launcher/core/binds_fixture.h"

#include <sys/stat.h>

#include <filesystem>

#include "launcher/core/launcher_generic_binds.h"
#include "tests/support/child_process.h"

namespace {

// Checks the key file that two players share across systems, from the first default file to the
// button word a game reads. The bindings and the chosen file belong to the library and not to an
// object: skiffui_keybinds_init picks the file from a path and loads or creates it, and
// skiffui_keybinds_save later writes without being given a path. That state outlives a test, so
// the fixture puts both players back to defaults before each one. The text built here is the
// reference that a newly created file must match byte for byte.
std::string default_file()
{
    // The order of the rows is the button index the other tests use: row 3 is y and row 7 is
    // select. A button left unbound is written as None and has code 0.
    const char* const rows[16][2] = {{"a", "X"},     {"b", "Z"},           {"x", "S"},    {"y", "A"},
                                     {"l", "C"},     {"r", "V"},           {"start", "Return"}, {"select", "Right Shift"},
                                     {"up", "Up"},   {"down", "Down"},     {"left", "Left"},    {"right", "Right"},
                                     {"l2", "Q"},    {"r2", "E"},          {"l3", "None"},      {"r3", "None"}};
    std::string out = "# Controller Keybinds\n"
                      "# Edit values to customize. Restart the game to apply.\n"
                      "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
                      "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
                      "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
                      "#\n"
                      "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
                      "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
                      "#\n"
                      "# Both players default to the same keys. Only a player whose Input\n"
                      "# source is Keyboard reads them, so this is not a conflict unless you\n"
                      "# put BOTH players on the keyboard -- rebind one if you do.\n\n";
    for (const char* player : {"[player1]\n", "[player2]\n"}) {
        out += player;
        for (const auto& r : rows) {
            std::string key = r[0];
            // Names are padded to seven characters, one more than the longest, select, so the
            // equals signs line up: a gives the letter, six spaces and then " = X".
            key.resize(7, ' ');
            out += key + " = " + r[1] + "\n";
        }
        // The blank line follows the second section too, so the file ends with two line breaks.
        out += "\n";
    }
    return out;
}

class GenericBindsTest : public LauncherModelTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first; then the resets remove whatever an earlier test bound in
        // this process.
        LauncherModelTest::SetUp();
        skiffui_keybinds_reset_player(1);
        skiffui_keybinds_reset_player(2);
    }
    // Returns what the load printed, since that message tells a file that was read from one that
    // was created. The result of init itself is dropped.
    std::string init_quietly(const char* path)
    {
        // GoogleTest allows one capture of stdout at a time, so each capture is closed before the
        // helper returns.
        testing::internal::CaptureStdout();
        skiffui_keybinds_init(path);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(GenericBindsTest, NoFileWritesTheDefaultFileInTheFolderOfThePath)
{
    // A null path means keybinds.ini in the working directory, which has to be the scratch folder
    // for the next line to find it. The second call finds the file and reports Loaded.
    EXPECT_EQ(init_quietly(nullptr), "[Keybinds] Wrote keybinds.ini\n");
    EXPECT_EQ(read_file_text(dir_ / "keybinds.ini"), default_file());
    EXPECT_EQ(init_quietly(nullptr), "[Keybinds] Loaded keybinds.ini\n");

    std::filesystem::create_directory(dir_ / "sub");
    // Only the folder part of the path counts, so game.exe need not exist.
    const std::string game = (dir_ / "sub" / "game.exe").string();
    EXPECT_EQ(init_quietly(game.c_str()), "[Keybinds] Wrote " + (dir_ / "sub" / "keybinds.ini").string() + "\n");
    const std::string windows = (dir_ / "sub").string() + "\\game.exe"; // no "/" after sub: the backslash ends the folder
    init_quietly(windows.c_str());
    // A backslash is an ordinary character in a Linux file name, so the result is a single file
    // called sub\keybinds.ini lying beside the folder sub, not in it.
    EXPECT_TRUE(std::filesystem::exists((dir_ / "sub").string() + "\\keybinds.ini"));
    // The folder part is the slash and 498 letters, 499 characters, one too many. The path then
    // falls back to keybinds.ini in the working directory, which exists by now, hence Loaded.
    const std::string deep = "/" + std::string(498, 'd') + "/game";
    EXPECT_EQ(init_quietly(deep.c_str()), "[Keybinds] Loaded keybinds.ini\n") << "a folder part over 498 characters";
}

TEST_F(GenericBindsTest, ReadingRules)
{
    // Cases that expect 229 for select or 4 for y on player 1 after an ignored line are seeing the
    // defaults, Right Shift and A. An empty value is not ignored: it unbinds like None and gives
    // 0.
    const struct {
        const char* name;
        std::string file;
        int player, row;
        int32_t code;
    } cases[] = {
        {"rshift", "[player1]\nselect = rshift\n", 1, 7, 229},
        {"SDL's name", "[player1]\nselect = Right Shift\n", 1, 7, 229},
        {"None unbinds", "[player1]\nselect = None\n", 1, 7, 0},
        {"empty unbinds", "[player1]\nselect =\n", 1, 7, 0},
        {"Player1 is not a player", "[Player1]\nselect = Tab\n", 1, 7, 229},
        {"player2", "[player2]\ny = esc\n", 2, 3, 41},
        {"keys in any case", "[player2]\n  Y   =   Tab  \n", 2, 3, 43},
        {"a line outside any player", "y = Tab\n[player1]\n", 1, 3, 4},
        {"3,000 characters", "[player1]\ny = " + std::string(3000, 'T') + "\n", 1, 3, 4},
        {"CRLF", "[player1]\r\ny = Tab\r\n", 1, 3, 43},
    };
    for (const auto& c : cases) {
        // A line that is skipped leaves the old binding in place, so without these resets a case
        // would see the keys of the case before it.
        skiffui_keybinds_reset_player(1);
        skiffui_keybinds_reset_player(2);
        write_file(dir_ / "keybinds.ini", c.file);
        EXPECT_EQ(init_quietly(nullptr), "[Keybinds] Loaded keybinds.ini\n") << c.name;
        EXPECT_EQ(skiffui_keybinds_get_button(c.player, c.row), c.code) << c.name;
        // Loading must not tidy the file: odd spacing, CRLF and the overlong line stay on disk as
        // they were.
        EXPECT_EQ(read_file_text(dir_ / "keybinds.ini"), c.file) << c.name;
    }
    // Index 16 is one past the last row and gives 0 and "?" instead of a read beyond the table.
    EXPECT_EQ(skiffui_keybinds_get_button(1, 16), 0);
    EXPECT_STREQ(skiffui_keybinds_button_name(16), "?");
    EXPECT_STREQ(skiffui_keybinds_button_name(7), "select");
    EXPECT_EQ(skiffui_keybinds_button_count(), 16);
}

TEST_F(GenericBindsTest, SavesAChangeAndReadsAKeyboardState)
{
    init_quietly(nullptr);
    skiffui_keybinds_set_button(2, 3, 4);
    skiffui_keybinds_set_button(7, 0, 41); // any player but 2 is the first
    testing::internal::CaptureStdout();
    EXPECT_EQ(skiffui_keybinds_save(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote keybinds.ini\n");
    const std::string text = read_file_text(dir_ / "keybinds.ini");
    // Both sections can hold the same y line, so the search for player 2's starts at that player's
    // header.
    const size_t p2 = text.find("[player2]\n");
    ASSERT_NE(p2, std::string::npos);
    EXPECT_NE(text.find("y       = A\n", p2), std::string::npos);
    EXPECT_NE(text.find("[player1]\na       = Escape\n"), std::string::npos);
    const nlohmann::json j = configparser_read({(dir_ / "keybinds.ini").string()});
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["player2"]["y"], "A");
    EXPECT_EQ(j[0]["player1"]["select"], "Right Shift");

    // Player 1's a was just set to Escape; the reset brings X back, so that the same two held keys
    // give both players the same word.
    skiffui_keybinds_reset_player(1);
    uint8_t keys[512] = {};
    keys[27] = keys[229] = 1; // X and Right Shift
    // Two held keys set two bits, 3 and 9, which makes 8 + 512 = 520. Player 2 gets the same
    // because both players share these defaults.
    EXPECT_EQ(skiffui_keybinds_read_player(keys, 1), (1u << 3) | (1u << 9));
    EXPECT_EQ(skiffui_keybinds_read_player(keys, 2), (1u << 3) | (1u << 9));
    keys[20] = keys[4] = 1; // Q (l2, no bit) and A (player 2's y)
    // Two more keys are down but only one bit is added: y gives bit 10, so 520 becomes 1544, while
    // l2 has no place in this word.
    EXPECT_EQ(skiffui_keybinds_read_player(keys, 2), (1u << 3) | (1u << 9) | (1u << 10));
    // A missing keyboard state reads as nothing held.
    EXPECT_EQ(skiffui_keybinds_read_player(nullptr, 1), 0);
}

TEST_F(GenericBindsTest, AFileThatCannotBeReadIsNeverWrittenOver)
{
    const std::filesystem::path folder = dir_ / "keys";
    // The file binds a to Tab, so the 27 expected in the child, the default X, shows that nothing
    // was taken from it.
    const std::string path = unreadable_file(folder, "keybinds.ini", "[player1]\na = Tab\n");
    const std::string base = (folder / "game").string();
    EXPECT_EQ(in_child(
                  [&] {
                      testing::internal::CaptureStderr();
                      const int r = skiffui_keybinds_init(base.c_str());
                      const std::string said = testing::internal::GetCapturedStderr();
                      // A save after the failed load must refuse as well; writing here would
                      // replace the player's file with the defaults held in memory.
                      return r == 0 && skiffui_keybinds_save() == 0 && said.find("Cannot read") != std::string::npos &&
                             skiffui_keybinds_get_button(1, 0) == 27;
                  },
                  true),
              1);
    ::chmod(path.c_str(), 0644);
    // The file can be opened again after the chmod, and its text must be exactly what was put
    // there before the child ran.
    EXPECT_EQ(read_file_text(path), "[player1]\na = Tab\n");
}

} // namespace
