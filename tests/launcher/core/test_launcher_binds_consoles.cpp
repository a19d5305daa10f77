// The binding model's rows for the other console profiles, with the fake host: labels filled
// from each console's file, key and pad writes and resets landing in it, out-of-range players
// and controls ignored, and the camera keys and light-gun flags of the settings record.
#include "tests/launcher/core/binds_fixture.h"

#include <cstring>
#include <filesystem>
#include <tuple>

#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_gb_binds.h"
#include "launcher/core/launcher_genesis_binds.h"
#include "launcher/core/launcher_n64_binds.h"
#include "launcher/core/launcher_nes_binds.h"
#include "launcher/core/launcher_profiles.h"

namespace {

// Stands for one physical pad. gamepad() copies it into the settings, and the same text is the key
// looked up under [gamepads] in the pad store, so both sides must use this exact string.
const char k_guid[] = "030000005e0400008e02000010010000";

class BindsConsolesTest : public LauncherModelTest {
protected:
    // Picks the console by its id and loads its bindings over a model from init(). The profile is
    // cleared before the search, so an id missing from the table fails the expectation below
    // instead of running on whatever profile the model held. The check is an EXPECT because an
    // ASSERT returns void, which a function returning a reference can't do.
    LauncherModel& load(const char* console, const std::string& bindings)
    {
        int count = 0;
        const LauncherSystemProfile* profiles = launcher_system_profiles(&count);
        LauncherModel& m = init();
        m.system_profile = nullptr;
        for (int i = 0; i < count; i++)
            if (std::strcmp(profiles[i].console_id, console) == 0)
                m.system_profile = &profiles[i];
        EXPECT_NE(m.system_profile, nullptr) << console;
        // Callers pass temporaries, so the path is kept in a member and the pointer handed to the
        // load outlives this call.
        bindings_ = bindings;
        launcher_binds_load(&m, config_.c_str(), bindings_.c_str());
        return m;
    }
    // Makes a player a gamepad player: GUID, name and source 2 together. Players count from 1 and
    // the arrays from 0, hence the player - 1.
    void gamepad(LauncherModel& m, int player)
    {
        std::strcpy(m.settings.player_pad_guid[player - 1], k_guid);
        std::strcpy(m.player_pad_name[player - 1], "Pad");
        m.settings.player_source[player - 1] = 2;
    }
    // Built from dir_, which the base class has already constructed by the time this initialiser
    // runs.
    const std::string config_ = (dir_ / "config.ini").string();
    std::string bindings_;
};

TEST_F(BindsConsolesTest, TwoDeviceConsole)
{
    const std::string cfg = (dir_ / "input.cfg").string();
    const std::string store = (dir_ / "input.ini").string();
    // Key codes are scancodes: 4 reads as "A" and 44 as "Space". Controls missing from the file
    // show their defaults, such as Left Shift for control 2.
    write_file(cfg, std::string("kb.A.0=key:4\npad.A.0=button:3\n"));
    LauncherModel& m = load("n64", cfg);
    EXPECT_STREQ(m.key_labels[0][0], "A");
    EXPECT_STREQ(m.key_labels[7][0], "A") << "the keyboard's labels for every player";
    EXPECT_STREQ(m.key_labels[0][2], "Left Shift");
    EXPECT_STREQ(m.pad_labels[0][2], "lefttrigger+") << "the store's global mapping";
    // The test never wrote this file. Loading creates the pad store beside the bindings file.
    EXPECT_TRUE(std::filesystem::exists(store));

    // The keyboard is shared on this console, so a key written for player 2 shows up in player 8's
    // labels too.
    launcher_binds_set_button(&m, 2, 1, 44);
    EXPECT_STREQ(m.key_labels[7][1], "Space");
    // Player 1 has no pad yet, so the field goes to the keyboard device: control 17, slot 1, kind
    // 1, code 7 becomes kb.STICK_RIGHT.1 = key:7. The text read next is the baseline for the
    // writes that must be ignored.
    launcher_binds_set_field(&m, 1, 17, 1, 1, 7);
    const std::string text = read_file_text(cfg);
    // Each tuple breaks a single bound: players 9 and 0, controls 18 and -1 around the valid 0 to
    // 17, and slot 2 past slots 0 and 1.
    for (auto [player, control, slot] : {std::tuple{9, 0, 0}, {0, 0, 0}, {1, 18, 0}, {1, -1, 0}, {1, 0, 2}})
        launcher_binds_set_field(&m, player, control, slot, 1, 9);
    launcher_binds_set_pad_button(&m, 1, 0, 1, 2, 0); // no pad: ignored
    EXPECT_EQ(read_file_text(cfg), text);

    gamepad(m, 1);
    // After the control come kind, code and direction. Kind 2 is an axis, so axis 1 with direction
    // -1 reads "lefty-"; kind 1 is a button, so code 2 reads "x"; kind 0 unbinds. Control 18 is
    // out of range here too.
    launcher_binds_set_pad_button(&m, 1, 14, 2, 1, -1);
    launcher_binds_set_pad_button(&m, 1, 0, 1, 2, 0);
    launcher_binds_set_pad_button(&m, 1, 1, 0, 0, 0);
    launcher_binds_set_pad_button(&m, 1, 18, 1, 2, 0);
    launcher_binds_set_field(&m, 1, 3, 0, 2, 7); // a gamepad player's button field: the pad device
    EXPECT_STREQ(m.pad_labels[0][14], "lefty-");
    EXPECT_STREQ(m.pad_labels[0][0], "x");
    // The readers return one entry for each path given, so the size check guards the j[0] lookups
    // that follow.
    const nlohmann::json j = line_read({cfg});
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["kb.B.0"], "key:44");
    EXPECT_EQ(j[0]["kb.STICK_RIGHT.1"], "key:7");
    EXPECT_EQ(j[0]["pad.STICK_UP.0"], "axis-:1") << "a negative axis is field kind 4";
    EXPECT_EQ(j[0]["pad.A.0"], "button:2");
    EXPECT_EQ(j[0]["pad.B.0"], "none");
    EXPECT_EQ(j[0]["pad.START.0"], "button:7");
    EXPECT_EQ(configparser_read({store})[0]["gamepads"][k_guid], "Pad");

    // Reset: the gamepad player's pad device and mapping, a keyboard player's keys.
    launcher_binds_reset_player(&m, 1);
    // Reset goes back to the console's default, button 0, and not to the button 3 the file held at
    // the start. The shared keys keep player 2's Space, because player 1 is on a gamepad.
    EXPECT_EQ(line_read({cfg})[0]["pad.A.0"], "button:0");
    EXPECT_EQ(line_read({cfg})[0]["kb.B.0"], "key:44");
    EXPECT_STREQ(m.pad_labels[0][0], "a");
    // Player 2 is on the keyboard, so this reset restores the shared keys: B returns to scancode
    // 29, Z, in player 4's labels as well. Player 9 is ignored.
    launcher_binds_reset_player(&m, 2);
    launcher_binds_reset_player(&m, 9);
    EXPECT_EQ(line_read({cfg})[0]["kb.B.0"], "key:29");
    EXPECT_STREQ(m.key_labels[3][1], "Z");
}

TEST_F(BindsConsolesTest, LightGunConsole)
{
    const std::string path = (dir_ / "nes_keys.ini").string();
    // Set before load(), since init() builds the model there and this flag decides whether the
    // bindings live in the file or in the settings record.
    info_.binds_in_settings = 0;
    write_file(path, std::string("[player1]\nup = W\n[player4]\na = Q\n[zapper]\nmouse = no\n"));
    LauncherModel& m = load("nes", path);
    EXPECT_STREQ(m.key_labels[0][0], "W");
    EXPECT_STREQ(m.key_labels[0][7], "\\");
    EXPECT_STREQ(m.key_labels[3][4], "Q");
    EXPECT_STREQ(m.key_labels[4][0], "(unbound)") << "the file keeps four players";
    // "no" reads as false, while the crosshair key is missing from the file and falls back to
    // true.
    EXPECT_FALSE(m.zapper_mouse);
    EXPECT_TRUE(m.zapper_crosshair);
    EXPECT_STREQ(m.camera_labels[0], "Keypad 8");

    // Control 7 is select, the last valid one, and camera key 11 is toggle, also the last. The
    // calls with player 5, control 8 and camera key 12 each go one step too far and must leave no
    // trace.
    launcher_binds_set_button(&m, 3, 7, 44);
    launcher_binds_set_button(&m, 5, 0, 44);
    launcher_binds_set_button(&m, 1, 8, 44);
    launcher_binds_set_camera(&m, 11, 44);
    launcher_binds_set_camera(&m, 12, 44);
    // This call takes no model, so it relies on the file chosen by the load before it. It writes
    // both flags at once.
    launcher_binds_set_zapper(1, 0);
    nlohmann::json j = configparser_read({path});
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["player3"]["select"], "Space");
    // Only the key that was set is written. The player's other controls stay out of the file and
    // keep coming from the defaults.
    EXPECT_EQ(j[0]["player3"].size(), 1u);
    EXPECT_EQ(j[0]["player1"].size(), 1u);
    EXPECT_EQ(j[0]["camera"]["toggle"], "Space");
    EXPECT_EQ(j[0]["zapper"]["mouse"], "true");
    EXPECT_EQ(j[0]["zapper"]["crosshair"], "false");
    EXPECT_STREQ(m.camera_labels[11], "Space");
    EXPECT_STREQ(m.key_labels[2][7], "Space");
    EXPECT_STREQ(m.key_labels[4][0], "(unbound)") << "player 5 is not kept";

    launcher_binds_reset_player(&m, 3);
    launcher_binds_reset_camera(&m);
    j = configparser_read({path});
    // Player 3 has no default key for select, so the reset writes "None" over the entry rather
    // than removing it.
    EXPECT_EQ(j[0]["player3"]["select"], "None");
    EXPECT_EQ(j[0]["camera"]["toggle"], "Keypad 0");
    EXPECT_STREQ(m.camera_labels[11], "Keypad 0");

    // With the bindings in the settings record the file is not touched and the camera does nothing.
    settings_.zapper_mouse_setting = -1;
    // The record now says the opposite of the file: mouse -1 reads as off where the file has true,
    // and crosshair 1 as on where it has false. The checks below can therefore tell which source
    // was used.
    settings_.zapper_crosshair_setting = 1;
    info_.binds_in_settings = 1;
    const std::string text = read_file_text(path);
    LauncherModel& s = load("nes", path);
    ASSERT_TRUE(s.binds_in_settings);
    EXPECT_FALSE(s.zapper_mouse);
    EXPECT_TRUE(s.zapper_crosshair);
    launcher_binds_set_camera(&s, 0, 4);
    launcher_binds_reset_camera(&s);
    // A planted text shows whether the refresh runs: any real refresh would replace it with a key
    // name.
    std::strcpy(s.camera_labels[0], "kept");
    launcher_binds_refresh_camera(&s);
    EXPECT_STREQ(s.camera_labels[0], "kept");
    EXPECT_EQ(read_file_text(path), text);
}

TEST_F(BindsConsolesTest, PlayerSectionsConsole)
{
    const std::string path = (dir_ / "settings.ini").string();
    // Only player 2 has a section, so player 1's labels must be the defaults. The [audio] section
    // is there to prove that unrelated settings survive the rewrites.
    write_file(path, std::string("[audio]\nvolume = 7\n[input.p2]\nkey.A = 4\npad.A = axis:5:+\n"));
    LauncherModel& m = load("genesis", path);
    EXPECT_STREQ(m.key_labels[0][0], "Up");
    EXPECT_STREQ(m.key_labels[1][4], "A");
    EXPECT_STREQ(m.pad_labels[1][4], "righttrigger+");
    EXPECT_STREQ(m.pad_labels[0][0], "dpup");

    launcher_binds_set_button(&m, 1, 11, 44);
    // No gamepad() call is needed first: on this console pad writes work without an assigned pad
    // and land in the player's own section.
    launcher_binds_set_pad_button(&m, 2, 0, 2, 1, -1);
    launcher_binds_set_pad_button(&m, 1, 1, 0, 0, 0);
    // Players 3 and 0 and controls 12 and -1 lie outside the two players and twelve controls. A
    // stray write for player 3 would show up as an input.p3 section, checked below.
    for (auto [player, control] : {std::pair{3, 0}, {0, 0}, {1, 12}, {1, -1}}) {
        launcher_binds_set_button(&m, player, control, 9);
        launcher_binds_set_pad_button(&m, player, control, 1, 1, 0);
    }
    launcher_binds_reset_player(&m, 3);
    launcher_binds_reset_player(&m, 0);
    EXPECT_STREQ(m.key_labels[0][11], "Space");
    EXPECT_STREQ(m.pad_labels[1][0], "lefty-");
    EXPECT_STREQ(m.pad_labels[0][1], "(unbound)");
    nlohmann::json j = configparser_read({path});
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["audio"]["volume"], "7");
    EXPECT_EQ(j[0]["input.p1"]["key.Mode"], "44");
    EXPECT_EQ(j[0]["input.p1"]["pad.Down"], "none");
    EXPECT_EQ(j[0]["input.p2"]["pad.Up"], "axis:1:-");
    EXPECT_EQ(j[0]["input.p2"]["key.A"], "4");
    EXPECT_FALSE(j[0].contains("input.p3"));

    launcher_binds_reset_player(&m, 2);
    EXPECT_STREQ(m.pad_labels[1][0], "dpup");
    // The default for A is N, scancode 17. The 4 that came with the file is not restored.
    EXPECT_STREQ(m.key_labels[1][4], "N");
    EXPECT_EQ(configparser_read({path})[0]["input.p2"]["key.A"], "17");
    // Fallback labels: an axis without a name still reads as an axis, with direction 0 shown as
    // "+", but an unknown button or kind reads as unbound.
    EXPECT_STREQ(genesis_pad_label(2, 9, 0), "axis+");
    EXPECT_STREQ(genesis_pad_label(1, 40, 0), "(unbound)");
    EXPECT_STREQ(genesis_pad_label(3, 0, 0), "(unbound)");
}

TEST_F(BindsConsolesTest, PreferenceLinesConsole)
{
    for (const char* console : {"gb", "gbc"}) {
        const std::string path = (dir_ / (std::string(console) + "_prefs.ini")).string();
        // The file sets only the second slot of a, so the first slot keeps its default Z. The
        // scale line belongs to someone else and must survive.
        write_file(path, std::string("scale=2\nkeyboard.a.1=key:44\n"));
        LauncherModel& m = load(console, path);
        EXPECT_STREQ(m.key_labels[0][4], "Z") << console;
        EXPECT_STREQ(m.key_alt_labels[0][4], "Space");
        EXPECT_STREQ(m.key_alt_labels[0][6], "(unbound)");

        launcher_binds_set_button(&m, 1, 6, 26);          // start takes W from up's second slot
        launcher_binds_set_button_slot(&m, 1, 0, 1, 44);  // up's second slot takes Space from a
        // This console has one player, controls 0 to 7 and slots 0 and 1. Each tuple steps outside
        // one of them, and the two calls for player 2 below are ignored as well.
        for (auto [player, control, slot] : {std::tuple{2, 0, 0}, {1, 8, 0}, {1, 0, 2}, {0, 0, 0}})
            launcher_binds_set_button_slot(&m, player, control, slot, 9);
        launcher_binds_set_button(&m, 2, 0, 9);
        launcher_binds_reset_player(&m, 2);
        EXPECT_STREQ(m.key_labels[0][6], "W");
        EXPECT_STREQ(m.key_alt_labels[0][0], "Space");
        EXPECT_STREQ(m.key_alt_labels[0][4], "(unbound)");
        nlohmann::json j = line_read({path});
        ASSERT_EQ(j.size(), 1u);
        EXPECT_EQ(j[0]["scale"], "2");
        EXPECT_EQ(j[0]["keyboard.start.0"], "key:26");
        EXPECT_EQ(j[0]["keyboard.up.1"], "key:44");
        EXPECT_EQ(j[0]["keyboard.a.1"], "none");
        // Eight controls with two slots each make 16 lines, plus the scale line.
        EXPECT_EQ(j[0].size(), 17u);

        launcher_binds_reset_player(&m, 1);
        EXPECT_STREQ(m.key_alt_labels[0][0], "W");
        // Code 13 is the default for a's second slot, not the 44 the file was loaded with.
        EXPECT_EQ(line_read({path})[0]["keyboard.a.1"], "key:13");
    }
}

TEST_F(BindsConsolesTest, PadOrderInTheConfigurationFile)
{
    write_file(config_, std::string("[Video]\nscale = 2\n[gamepadmap]\nControls = A, , # the rest default\n"
                                    "controlsp2 = Rb,lb,  dpadup  ,Guide,r3,X,Y,B,A,Back,Start,L2,R2\n"));
    // Loading this console can print a message, so the output is captured to keep it out of the
    // test log.
    testing::internal::CaptureStdout();
    LauncherModel& m = load("snes", "");
    testing::internal::GetCapturedStdout();
    // A trailing comma makes an empty entry; a thirteenth entry is dropped. Page order: Up, Down, Left, Right, A, B, X, Y, L, R, Start, Select.
    const char* const p1[12] = {"A", "(unbound)", "(unbound)", "D-Pad Right", "B", "A", "Y", "X", "L1", "R1", "Start", "Back"};
    // File order differs from page order: after the four directions it runs Select, Start, A, B,
    // X, Y, L, R. So r3 at file position 4 lands on page index 11, X at position 5 on index 10,
    // and Y at position 6 on index 4. Names match in any case and with spaces around them.
    const char* const p2[12] = {"R1", "L1", "D-Pad Up", "Guide", "Y", "B", "A", "Back", "Start", "L2", "X", "R3"};
    for (int i = 0; i < 12; i++) {
        EXPECT_STREQ(m.pad_labels[0][i], p1[i]) << i;
        EXPECT_STREQ(m.pad_labels[1][i], p2[i]) << i;
    }

    launcher_binds_set_pad_button(&m, 1, 4, 1, 1, 0);   // page A to pad button 1: "B" at position 6
    launcher_binds_set_pad_button(&m, 1, 9, 2, 5, 1);   // page R to the right trigger
    launcher_binds_set_pad_button(&m, 1, 1, 0, 0, 0);   // unbind
    const std::string text = read_file_text(config_);
    // The first four have no name in the file's format: a stick axis, a trigger pulled the
    // negative way, button 15 and kind 3. The last two are an unknown player and control.
    for (auto [player, control, kind, code, direction] :
         {std::tuple{1, 8, 2, 1, 1}, {1, 8, 2, 4, -1}, {1, 8, 1, 15, 0}, {1, 8, 3, 0, 0}, {3, 0, 1, 0, 0}, {1, 12, 1, 0, 0}})
        launcher_binds_set_pad_button(&m, player, control, kind, code, direction);
    EXPECT_EQ(read_file_text(config_), text) << "inputs without a name change nothing";
    EXPECT_STREQ(m.pad_labels[0][4], "B");
    EXPECT_STREQ(m.pad_labels[0][9], "R2");
    nlohmann::json j = configparser_read({config_});
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["Video"]["scale"], "2");
    // A write spells out all twelve positions, so the defaults the short line left out now appear,
    // and unbound positions stay as empty entries to keep the later ones in place.
    EXPECT_EQ(j[0]["gamepadmap"]["Controls"], "A, , , DpadRight, Back, Start, B, A, Y, X, Lb, R2");
    // Only player 1 was written, so this line keeps its odd spacing and even its thirteenth entry.
    EXPECT_EQ(j[0]["gamepadmap"]["controlsp2"], "Rb,lb,  dpadup  ,Guide,r3,X,Y,B,A,Back,Start,L2,R2");

    launcher_binds_reset_player(&m, 2);
    j = configparser_read({config_});
    EXPECT_EQ(j[0]["gamepadmap"]["ControlsP2"], "DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb");
    EXPECT_STREQ(m.pad_labels[1][0], "D-Pad Up");
    EXPECT_STREQ(m.pad_labels[0][0], "A") << "the other player's order stays";
}

TEST_F(BindsConsolesTest, DefaultFilesInTheWorkingFolder)
{
    // With an empty path each console falls back to its own file name, relative to the working
    // folder.
    for (const char* console : {"n64", "genesis", "gb"}) {
        LauncherModel& m = load(console, "");
        launcher_binds_set_button(&m, 1, 0, 44);
    }
    EXPECT_EQ(line_read({"input.cfg"})[0]["kb.A.0"], "key:44");
    EXPECT_EQ(configparser_read({"settings.ini"})[0]["input.p1"]["key.Up"], "44");
    EXPECT_EQ(line_read({"runtime_prefs.ini"})[0]["keyboard.up.0"], "key:44");
    // Comes from the n64 round, whose pad store sits beside its key file.
    EXPECT_TRUE(std::filesystem::exists("input.ini"));
    info_.binds_in_settings = 0;
    LauncherModel& m = load("nes", "");
    // The load alone creates this file, before any key is set.
    EXPECT_TRUE(std::filesystem::exists("keybinds.ini"));
    launcher_binds_set_button(&m, 1, 0, 44);
    EXPECT_EQ(configparser_read({"keybinds.ini"})[0]["player1"]["up"], "Space");
}

} // namespace
