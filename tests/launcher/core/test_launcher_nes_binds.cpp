// The light-gun and camera keybinds file: the default file byte for byte and read back by
// configparser, an older file gaining the camera section with its other lines unchanged, the
// reading rules as a table, single-key writes, resets and the light-gun flags.
#include "tests/launcher/core/binds_fixture.h"

#include <filesystem>

#include "launcher/core/launcher_nes_binds.h"

namespace {

// Checks the keyboard bindings file through the binds, camera and zapper calls, starting from a
// file at path_ that a test writes first or leaves absent. skf_nes_binds_init reads the file again
// even when that path was loaded before, so the tests reuse one path and load it after each edit.
// Loading can also write: a missing file gets the full default text, and a file without camera
// keys gains them. Players, controls and camera keys go by zero-based index, so player 0 is
// [player1]. configparser_read serves as a second reader of what was written.
class NesBindsTest : public LauncherModelTest {
protected:
    const std::string path_ = (dir_ / "keybinds.ini").string();
};

// The file is compared as one string, so a changed comment, blank line or key order fails the
// test. The three backslashes and n after select are one backslash and a newline: the value is the
// backslash key itself, not escaped in the file.
const char k_default_file[] =
    "# Controller Keybinds\n"
    "# Edit key names to customize. Use SDL key names.\n"
    "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
    "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
    "\n"
    "[player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\ndown = Down\nleft = Left\nright = Right\n\n"
    "[player2]\na = K\nb = L\nselect = Right Shift\nstart = \\\nup = W\ndown = S\nleft = A\nright = D\n\n"
    "[zapper]\n"
    "# Mouse as the light gun (default on for light-gun games):\n"
    "# left click = trigger, mouse position = aim.  Set false to disable.\n"
    "mouse = true\n"
    "# Show a crosshair at the aim point (and hide the OS cursor).\n"
    "crosshair = true\n\n"
    "[camera]\n"
    "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n"
    "look_up = Keypad 8\nlook_down = Keypad 2\nlook_left = Keypad 4\nlook_right = Keypad 6\nroll_left = Keypad 7\n"
    "roll_right = Keypad 9\nzoom_in = Keypad +\nzoom_out = Keypad -\nsprite_smaller = Keypad 1\n"
    "sprite_larger = Keypad 3\nreset = Keypad 5\ntoggle = Keypad 0\n\n"
    "# Gamepad bindings (SDL game-controller button names).\n"
    "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
    "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
    "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
    "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
    "# Names are positional (a=bottom, b=right, x=left, y=top on a common pad).\n"
    "\n"
    "[gamepad1]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
    "right = dpright\ndeadzone = 16000\nanalog = true\n\n"
    "[gamepad2]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
    "right = dpright\ndeadzone = 16000\nanalog = true\n\n";

TEST_F(NesBindsTest, NoFileWritesTheDefaultFile)
{
    skf_nes_binds_init(path_.c_str());
    EXPECT_EQ(read_file_text(path_), k_default_file);
    // Control 6 is start and 7 is select; 49 is the SDL scancode of the backslash key.
    EXPECT_EQ(skf_nes_binds_get(path_.c_str(), 0, 7), 49);
    EXPECT_EQ(skf_nes_binds_get(path_.c_str(), 1, 6), 49) << "backslash is select of 1 and start of 2";
    // Player index 2 is in range but has no default keys, while player 4 and control 8 are one
    // past the end. The getter returns 0 for all three, so a caller cannot tell an unbound key
    // from a bad index.
    EXPECT_EQ(skf_nes_binds_get(path_.c_str(), 2, 0), 0);
    EXPECT_EQ(skf_nes_binds_get(path_.c_str(), 4, 0), 0);
    EXPECT_EQ(skf_nes_binds_get(path_.c_str(), 0, 8), 0);
    const nlohmann::json j = configparser_read({path_});
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["player1"]["select"], "\\");
    EXPECT_EQ(j[0]["player2"]["start"], "\\");
    EXPECT_EQ(j[0]["zapper"]["mouse"], "true");
    // Each name as Python read it is turned back into a scancode and must equal what the store
    // holds, which ties the text on disk to the bindings in memory.
    for (uint32_t i = 0; i < SKF_NES_CAMERA_KEYS; i++)
        EXPECT_EQ(nes_kb_name_to_scancode(j[0]["camera"][kNesCameraKeyName[i]].get<std::string>().c_str()),
                  skf_nes_camera_bind_get(path_.c_str(), i))
            << i;
    EXPECT_EQ(j[0]["gamepad2"]["deadzone"], "16000");
    skf_nes_binds_init(path_.c_str());
    EXPECT_EQ(read_file_text(path_), k_default_file) << "a second load writes nothing";
}

TEST_F(NesBindsTest, AnOlderFileGainsTheCameraSection)
{
    const std::string old = "# mine\r\n[player1]\r\nup = W\r\n; note\r\n\r\n[other]\r\nx = 1\r\n";
    write_file(path_, old);
    skf_nes_binds_init(path_.c_str());
    // Loading turns the CRLF endings into LF and adds the new section after a blank line. The
    // absent [player2] and [zapper] sections are not written.
    std::string want = "# mine\n[player1]\nup = W\n; note\n\n[other]\nx = 1\n\n[camera]\n";
    // The literal is indexed by camera key: i = 0 gives 8 for look_up, and i = 6 gives + for
    // zoom_in, whose scancode 87 is checked below.
    for (uint32_t i = 0; i < SKF_NES_CAMERA_KEYS; i++)
        want += std::string(kNesCameraKeyName[i]) + " = Keypad " + "824679+-1350"[i] + "\n";
    EXPECT_EQ(read_file_text(path_), want);
    EXPECT_EQ(skf_nes_binds_get(path_.c_str(), 0, 0), 26);
    EXPECT_EQ(skf_nes_camera_bind_get(path_.c_str(), 6), 87);

    // A file with every camera key gains nothing.
    write_file(path_, want + "[camera]\nreset = None\n");
    skf_nes_binds_init(path_.c_str());
    EXPECT_EQ(read_file_text(path_), want + "[camera]\nreset = None\n");
    EXPECT_EQ(skf_nes_camera_bind_get(path_.c_str(), 10), 0) << "the last line of a key wins";
}

TEST_F(NesBindsTest, ReadingRules)
{
    // In rows for player 0 and control 0 the default is 82 (Up) and W is 26, so a result of 82
    // means the line was ignored. Section names are case-sensitive; key names and values are not.
    // An unknown or empty value gives 0, not the default. For flags, yes, 1 and true read as on,
    // but the word on reads as off.
    const struct {
        const char* file;
        uint32_t player, control; // control 8: the mouse flag, 9: the crosshair flag
        int32_t want;
    } cases[] = {
        {"[zapper]\nmouse = Yes\n", 0, 8, 1},      {"[zapper]\nmouse = on\n", 0, 8, 0},
        {"[zapper]\ncrosshair = 1\n", 0, 9, 1},    {"[zapper]\ncrosshair = TRUE \n", 0, 9, 1},
        {"[zapper]\nmouse = false\n", 0, 9, 1},    {"[zapper]\nMOUSE = no\n", 0, 8, 0},
        {"[Player1]\nup = W\n", 0, 0, 82},         {"[player1]\nUP = W\n", 0, 0, 26},
        {"[player1]\n  up   =   W  \n", 0, 0, 26}, {"[player4]\nstart = space\n", 3, 6, 44},
        {"[player5]\nup = W\n", 0, 0, 82},         {"[player1]\nup = Gibberish\n", 0, 0, 0},
        {"[player1]\nup = lshift\n", 0, 0, 225},   {"[player1]\nup = ESC\n", 0, 0, 41},
        {"[player1]\nup\n", 0, 0, 82},             {"[gamepad1]\nup = W\n", 0, 0, 82},
        {"up = W\n", 0, 0, 82},                    {"[player1]\n#up = W\n", 0, 0, 82},
        {"[player2]\nselect =\n", 1, 7, 0},        {"[player1]\r\nup = W\r\n", 0, 0, 26},
    };
    for (const auto& c : cases) {
        write_file(path_, std::string(c.file));
        skf_nes_binds_init(path_.c_str());
        // Starting at -1 makes a flag that is never filled in fail, since the rows want 0 or 1.
        int32_t mouse = -1, crosshair = -1;
        skf_nes_zapper_get(path_.c_str(), &mouse, &crosshair);
        const int32_t got = c.control == 8 ? mouse : c.control == 9 ? crosshair : skf_nes_binds_get(path_.c_str(), c.player, c.control);
        EXPECT_EQ(got, c.want) << c.file;
    }
}

TEST_F(NesBindsTest, WritesAndResets)
{
    write_file(path_, std::string("[player1]\nup = W # mine\n[zapper]\nmouse = false\n"));
    skf_nes_binds_init(path_.c_str());
    // Of these three writes only the first lands. Control 8 and player 4 are out of range, and the
    // single key counted in [player1] below shows that control 8 added no line.
    skf_nes_binds_set(path_.c_str(), 0, 0, 44);
    skf_nes_binds_set(path_.c_str(), 0, 8, 44);
    skf_nes_binds_set(path_.c_str(), 4, 0, 44);
    // Scancode 0 is written as the name None. Index 12 is one past toggle, the last camera key.
    skf_nes_camera_bind_set(path_.c_str(), 11, 0);
    skf_nes_camera_bind_set(path_.c_str(), 12, 44);
    // Player 3 has no default keys, so its reset writes eight None lines; index 4 names no player
    // and must not create [player5].
    skf_nes_binds_reset(path_.c_str(), 2);
    skf_nes_binds_reset(path_.c_str(), 4);
    const nlohmann::json j = configparser_read({path_});
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["player1"]["up"], "Space");
    EXPECT_EQ(j[0]["player1"].size(), 1u);
    EXPECT_EQ(j[0]["camera"]["toggle"], "None");
    EXPECT_EQ(j[0]["zapper"]["mouse"], "false");
    ASSERT_TRUE(j[0].contains("player3")) << "resetting player 3 creates its section";
    EXPECT_EQ(j[0]["player3"].size(), 8u);
    for (const char* k : kNesKbKeyName)
        EXPECT_EQ(j[0]["player3"][k], "None") << k;
    EXPECT_FALSE(j[0].contains("player5"));

    // Control 4 is a: player 2 gets scancode 4 (A), and the reset brings back 14 (K). The load
    // that follows reads the file again, so the values checked come from disk. Player 1 keeps
    // Space because a reset touches one player.
    skf_nes_binds_set(path_.c_str(), 1, 4, 4);
    skf_nes_binds_reset(path_.c_str(), 1);
    skf_nes_camera_bind_reset(path_.c_str());
    skf_nes_binds_init(path_.c_str());
    EXPECT_EQ(skf_nes_binds_get(path_.c_str(), 1, 4), 14);
    EXPECT_EQ(skf_nes_binds_get(path_.c_str(), 0, 0), 44);
    EXPECT_EQ(skf_nes_camera_bind_get(path_.c_str(), 11), 98);
}

TEST_F(NesBindsTest, LightGunFlagsWrittenBeforeAnyLoadReadBack)
{
    write_file(path_, std::string("[player1]\nup = W\n"));
    // The 7 counts as on, is written as true and reads back as 1. A load before this call would
    // add the camera keys, and the exact text below would no longer match.
    skf_nes_zapper_set(path_.c_str(), 0, 7);
    EXPECT_EQ(read_file_text(path_), "[player1]\nup = W\n\n[zapper]\nmouse = false\ncrosshair = true\n");
    skf_nes_binds_init(path_.c_str());
    int32_t mouse = -1, crosshair = -1;
    skf_nes_zapper_get(path_.c_str(), &mouse, &crosshair);
    EXPECT_EQ(mouse, 0);
    EXPECT_EQ(crosshair, 1);
    // Null is accepted for both results; the call only has to return.
    skf_nes_zapper_get(path_.c_str(), nullptr, nullptr);
}

} // namespace
