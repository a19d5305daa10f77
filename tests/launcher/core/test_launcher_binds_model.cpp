// The binding model's dispatch with the fake host: the console's keyboard file and pad store
// behind every label, key, slot and pad write and reset, players beyond the file's five and
// out-of-range controls ignored; and another console's generic key rows.
#include "tests/launcher/core/binds_fixture.h"

#include <cstring>
#include <filesystem>
#include <tuple>

#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_generic_binds.h"
#include "launcher/core/launcher_profiles.h"
#include "launcher/core/launcher_psx_binds.h"

namespace {

// Serves three places that must agree: the player's setting, the [mapping.<guid>] section name and
// the key under [gamepads].
const char k_guid[] = "030000005e0400008e02000010010000";

class BindsModelTest : public LauncherModelTest {
protected:
    // Keeps the profile that init() leaves in the model. Changes to settings_ must be made before
    // this call to reach the model.
    LauncherModel& load()
    {
        LauncherModel& m = init();
        launcher_binds_load(&m, config_.c_str(), keybinds_.c_str());
        return m;
    }
    const std::string config_ = (dir_ / "config.ini").string();
    const std::string keybinds_ = (dir_ / "keybinds.ini").string();
    // Never passed to the load. The pad store is found by its place next to the keyboard file.
    const std::string input_ = (dir_ / "input.ini").string();
};

TEST_F(BindsModelTest, ConsoleLabelsComeFromItsFiles)
{
    // A value lists up to two keys, first slot then second. Control 6 is cross and control 4 is
    // triangle, so "X, Mouse3" fills the two label arrays at index 6.
    write_file(keybinds_, std::string("[player1]\ncross = X, Mouse3\n[player2]\ntriangle = G\n"));
    // Cross has different sources in the global mapping and in the pad's own section, so the
    // labels show which one was used for each player.
    write_file(input_, std::string("[mapping]\ncross = rightshoulder, a\nls_up = lefty-\n[mapping.") + k_guid +
                           "]\ncross = x\n[gamepads]\n" + k_guid + " = Pad Two\n");
    const std::string pads = read_file_text(input_);
    std::strcpy(settings_.player_pad_guid[1], k_guid);
    settings_.player_source[1] = 2;
    LauncherModel& m = load();
    EXPECT_STREQ(m.key_labels[0][6], "X");
    EXPECT_STREQ(m.key_alt_labels[0][6], "Mouse3");
    EXPECT_STREQ(m.key_labels[0][4], "A");
    EXPECT_STREQ(m.key_alt_labels[0][4], "(unbound)");
    EXPECT_STREQ(m.key_labels[1][4], "G");
    EXPECT_STREQ(m.key_labels[5][0], "(unbound)") << "the file keeps five players";
    EXPECT_STREQ(m.pad_labels[0][6], "rightshoulder") << "no pad: the global mapping's first source";
    EXPECT_STREQ(m.pad_labels[1][6], "x") << "the player's pad";
    // Player 8 has no pad and the file says nothing about this control, so the label is the
    // default of the global mapping.
    EXPECT_STREQ(m.pad_labels[7][20], "righty-");
    EXPECT_EQ(read_file_text(input_), pads) << "nothing rewritten on load";
}

TEST_F(BindsModelTest, KeyAndPadWritesLandInTheirFiles)
{
    LauncherModel& m = load();
    launcher_binds_set_button(&m, 1, 4, 10);
    EXPECT_STREQ(m.key_labels[0][4], "G");
    // A key can sit in one slot of a control only. G is already in slot 0, so that slot empties
    // and the file line becomes "None, G", where None holds the first place.
    launcher_binds_set_button_slot(&m, 1, 4, 1, 10);
    EXPECT_STREQ(m.key_labels[0][4], "(unbound)") << "the key moved to the second slot";
    EXPECT_STREQ(m.key_alt_labels[0][4], "G");
    // Codes above 512 are mouse buttons: 515 - 512 = 3, so Mouse3. Player 5 and control 23 are the
    // last the file holds.
    launcher_binds_set_button_slot(&m, 5, 23, 0, 515);
    EXPECT_STREQ(m.key_labels[4][23], "Mouse3");
    const std::string keys = read_file_text(keybinds_);
    // One value out of range in each tuple: players 6 and 0, controls 24 and -1, slot 2.
    for (auto [player, control, slot] : {std::tuple{6, 0, 0}, {1, 24, 0}, {1, -1, 0}, {0, 0, 0}, {1, 0, 2}})
        launcher_binds_set_button_slot(&m, player, control, slot, 4);
    launcher_binds_set_button(&m, 9, 0, 4);
    EXPECT_EQ(read_file_text(keybinds_), keys) << "out of range: nothing written";
    EXPECT_NE(keys.find("triangle  = None, G\n"), std::string::npos);
    EXPECT_NE(keys.find("rs_right  = Mouse3\n"), std::string::npos);

    // A pad write needs the player's pad.
    const std::string pads = read_file_text(input_);
    launcher_binds_set_pad_button(&m, 1, 6, 1, 3, 0);
    EXPECT_EQ(read_file_text(input_), pads);
    std::strcpy(m.settings.player_pad_guid[0], k_guid);
    // A line break inside the name would split the entry in the store, so it must be dropped:
    // "StickPad" is expected below.
    std::strcpy(m.player_pad_name[0], "Stick\nPad");
    m.settings.player_source[0] = 2;
    launcher_binds_set_pad_button(&m, 1, 6, 1, 3, 0);
    launcher_binds_set_pad_button(&m, 1, 11, 2, 5, 1);
    launcher_binds_set_pad_button(&m, 1, 24, 1, 3, 0);
    EXPECT_STREQ(m.pad_labels[0][6], "y");
    EXPECT_STREQ(m.pad_labels[0][11], "righttrigger+");
    const nlohmann::json j = configparser_read({input_, keybinds_});
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0]["gamepads"][k_guid], "StickPad");
    EXPECT_EQ(j[0][std::string("mapping.") + k_guid]["cross"], "y");
    // The write went to the section of this pad only, and the global mapping keeps its default.
    EXPECT_EQ(j[0]["mapping"]["cross"], "a");
    EXPECT_EQ(j[1]["player1"]["triangle"], "None, G");

    // Reset: the pad's mapping for a gamepad player, the keys otherwise.
    const std::string keys_now = read_file_text(keybinds_);
    launcher_binds_reset_player(&m, 1);
    EXPECT_EQ(read_file_text(keybinds_), keys_now);
    EXPECT_STREQ(m.pad_labels[0][6], "a");
    EXPECT_STREQ(m.key_alt_labels[0][4], "G");
    // An emptied GUID means no pad even though the source still says gamepad, so the same reset
    // call now restores the keys.
    m.settings.player_pad_guid[0][0] = 0;
    launcher_binds_reset_player(&m, 1);
    EXPECT_STREQ(m.key_labels[0][4], "A");
    EXPECT_STREQ(m.key_alt_labels[0][4], "(unbound)");
    EXPECT_NE(read_file_text(keybinds_), keys_now);
}

TEST_F(BindsModelTest, OtherConsolesUseTheGenericKeyRows)
{
    int count = 0;
    const LauncherSystemProfile* profiles = launcher_system_profiles(&count);
    const LauncherSystemProfile* gba = nullptr;
    const LauncherSystemProfile* snes = nullptr;
    for (int i = 0; i < count; i++) {
        if (std::string(profiles[i].console_id) == "gba")
            gba = &profiles[i];
        if (std::string(profiles[i].console_id) == "snes")
            snes = &profiles[i];
    }
    ASSERT_TRUE(gba && snes);
    // The generic rows are shared by the whole process and not held in the model, so both players
    // start from the defaults whatever ran earlier.
    skiffui_keybinds_reset_player(1);
    skiffui_keybinds_reset_player(2);
    LauncherModel& m = init();
    m.system_profile = snes;
    testing::internal::CaptureStdout();
    launcher_binds_load(&m, config_.c_str(), keybinds_.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote keybinds.ini\n") << "in the working folder";
    EXPECT_STREQ(m.key_labels[0][0], "Up");
    EXPECT_STREQ(m.key_labels[0][4], "X") << "page a is row a";
    EXPECT_STREQ(m.key_labels[1][11], "Right Shift");
    testing::internal::CaptureStdout();
    // Only this write counts: page index 10 is start here. The next four name a third player, a
    // control past the last, a second slot and a pad, none of which the generic rows have.
    launcher_binds_set_button(&m, 2, 10, 44);
    launcher_binds_set_button(&m, 3, 0, 44);
    launcher_binds_set_button(&m, 1, 12, 44);
    launcher_binds_set_button_slot(&m, 1, 0, 1, 44);
    launcher_binds_set_pad_button(&m, 1, 0, 1, 0, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(m.key_labels[1][10], "Space");
    const nlohmann::json j = configparser_read({(dir_ / "keybinds.ini").string()});
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["player2"]["start"], "Space");
    EXPECT_EQ(j[0]["player1"]["start"], "Return");
    EXPECT_EQ(j[0]["player1"]["up"], "Up");

    // Changing the profile does not touch the rows; the refresh maps the same rows to another page
    // order.
    m.system_profile = gba;
    launcher_binds_refresh(&m);
    EXPECT_STREQ(m.key_labels[0][6], "C") << "gba's page 6 is l";
    testing::internal::CaptureStdout();
    launcher_binds_set_button(&m, 1, 10, 44);
    launcher_binds_reset_player(&m, 2);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(m.key_labels[1][8], "Return");
    // Row numbers and page indexes differ: start is row 6 but page index 8 on gba. Code 40 is
    // Return, so the reset undid player 2's Space.
    EXPECT_EQ(skiffui_keybinds_get_button(2, 6), 40);
    EXPECT_EQ(skiffui_keybinds_get_button(1, 6), 40) << "page index 10 is ignored on gba";
}

TEST_F(BindsModelTest, NullModelsAndMissingProfilesDoNothing)
{
    // These calls pass by returning without a crash.
    launcher_binds_load(nullptr, nullptr, nullptr);
    launcher_binds_refresh(nullptr);
    launcher_binds_set_button(nullptr, 1, 0, 4);
    launcher_binds_set_hotkey(nullptr, 0, 4, 0);
    launcher_binds_reset_player(nullptr, 1);
    LauncherModel& m = init();
    m.system_profile = nullptr;
    launcher_binds_set_button(&m, 1, 0, 4);
    launcher_binds_reset_player(&m, 1);
    EXPECT_FALSE(std::filesystem::exists(keybinds_));
    // 0 and 512 stand for no key, since mouse buttons begin at 513.
    EXPECT_STREQ(scancode_label(0), "(unbound)");
    EXPECT_STREQ(scancode_label(512), "(unbound)");
    EXPECT_STREQ(scancode_label(517), "Mouse5");
    EXPECT_STREQ(scancode_label(41), "Escape");
}

} // namespace
