// Gamepad identities with SDL's virtual game controllers listed by the launcher's own pad
// layer, in-process: pads taken by GUID, two pads of one model keeping their instances,
// unplug and replug, names reported by pads against the user's own, the fallback name, a
// shared pad's delete, launch preparation read back by configparser and by the store, and the
// SNES profile section's reader.
#include "tests/launcher/ui/controls/controls_fixture.h"

#include <nlohmann/json.hpp>

#include <memory>

#include "launcher/core/launcher_pad_binds.h"
#include "launcher/core/launcher_pad_identity.h"
#include "launcher/core/launcher_pad_sync.h"
#include "launcher/core/launcher_psx_binds.h"
#include "tests/launcher/core/binds_fixture.h"

namespace {

// Sets up players in a launcher model, runs the pad binding functions over virtual pads or made-up
// pad lists, and compares the outcome in the model with what the ini files then hold. A player's
// pad is kept in two parts: a GUID and name that outlast unplugging, and an instance that exists
// while the pad is plugged in. Tests write the ini file before loading the model when they need
// stored pads, and poll the pads before a sync, since the sync sees just the list it is handed.
// Source 2 stands for a pad and source 1 for the keys.
const char k_guid_a[] = "030000005e0400008e02000010010000";
// The two GUIDs differ in their last eight digits, the part a fallback name shows, so 10010000 and
// 11010000 tell the pads apart in the expected names.
const char k_guid_b[] = "03000000341200007856000011010000";

class PadIdentityTest : public ControlsTest {
protected:
    // The base fixture is set up before the virtual pads start. A failed ASSERT here makes
    // googletest skip the test body, so no test runs without its pads.
    void SetUp() override
    {
        ControlsTest::SetUp();
        std::string error;
        ASSERT_TRUE(virtual_gamepads_init(&error)) << error;
    }
    // Does the pad part of one launcher frame. Polling comes first because it refreshes g_pads and
    // g_pad_count; without it a pad just created or destroyed would go unnoticed.
    void sync(LauncherModel& m)
    {
        poll_pads();
        launcher_binds_sync_psx_pad_sources(&m, g_pads, g_pad_count);
    }
    // Reads the file afresh on each call, so expectations see what reached the disk and not what
    // the model holds in memory.
    nlohmann::json input_ini() { return configparser_read({input_})[0]; }
};

TEST_F(PadIdentityTest, WithoutAListTheFirstKnownPadNobodyHasIsTaken)
{
    // The second pad is stored under the placeholder name "Gamepad", which the expected fallback
    // name further down depends on.
    write_file(input_, std::string("[gamepads]\n") + k_guid_a + " = Pad A\n" + k_guid_b + " = Gamepad\n");
    settings_.player_source[0] = 2;
    settings_.player_source[1] = 2;
    std::strcpy(settings_.player_pad_guid[1], k_guid_a);
    LauncherModel& m = load();
    launcher_binds_sync_psx_pad_sources(&m, g_pads, 0); // the front end's list, empty
    EXPECT_STREQ(m.settings.player_pad_guid[0], k_guid_b) << "player 2 has the first";
    // The ellipsis is three UTF-8 bytes in a literal of its own: a hex escape swallows every hex
    // digit after it, so joining it to the digits would change the last byte.
    EXPECT_STREQ(m.player_pad_name[0], "Controller \xE2\x80\xA6" "11010000") << "the placeholder name falls back";
    // Bound holds the instance plus one, so 0 means that no plugged-in pad is attached. The player
    // knows the pad by GUID alone.
    EXPECT_EQ(m.settings.player_pad_bound[0], 0);
    EXPECT_EQ(m.player_pad_instance[0], 0);
    // Nothing known: the player stays without a pad.
    std::filesystem::remove(input_);
    LauncherModel& fresh = load();
    fresh.settings.player_source[0] = 2;
    fresh.settings.player_pad_guid[0][0] = 0;
    // Player 2 leaves pads altogether, so it can claim nothing in the steps that follow.
    fresh.settings.player_source[1] = 1;
    // A file without a [gamepads] section offers no known pads, so the empty GUID has nothing to
    // be filled from.
    write_file(input_, "[mapping]\n");
    launcher_binds_sync_psx_pad_sources(&fresh, nullptr, 0);
    EXPECT_STREQ(fresh.settings.player_pad_guid[0], "");
    // With a list, the first listed pad nobody holds.
    g_pads[0] = listed_pad(9, "Only Pad", k_guid_b);
    launcher_binds_sync_psx_pad_sources(&fresh, g_pads, 1);
    EXPECT_STREQ(fresh.settings.player_pad_guid[0], k_guid_b);
    EXPECT_EQ(fresh.player_pad_instance[0], 9);
    EXPECT_STREQ(fresh.player_pad_name[0], "Only Pad");
}

TEST_F(PadIdentityTest, TwoPadsOfOneModelKeepTheirInstancesAndReplugRebinds)
{
    auto first = std::make_unique<VirtualGamepad>("Twin Pad", 0x1234, 0x5678);
    auto second = std::make_unique<VirtualGamepad>("Twin Pad", 0x1234, 0x5678);
    // The rest depends on this: with equal GUIDs just the instance can tell the two pads apart.
    ASSERT_EQ(first->guid(), second->guid());
    LauncherModel& m = load();
    // Player 1 gets the second pad by its instance. A match on the GUID alone could hand it the
    // first one.
    launcher_model_set_source(&m, 0, 2, second->id(), "Twin Pad", second->guid().c_str());
    m.settings.player_source[1] = 2; // takes a pad on the next frame
    sync(m);
    EXPECT_EQ(m.player_pad_instance[0], second->id()) << "player 1 keeps the pad it was bound to";
    EXPECT_EQ(m.player_pad_instance[1], first->id()) << "player 2 gets the other one";
    EXPECT_STREQ(m.settings.player_pad_guid[1], first->guid().c_str());
    // Unplugged: GUID and name stay, the instance goes.
    second.reset();
    sync(m);
    EXPECT_EQ(m.player_pad_instance[0], 0);
    EXPECT_EQ(m.settings.player_pad_bound[0], 0);
    EXPECT_STREQ(m.settings.player_pad_guid[0], first->guid().c_str());
    EXPECT_STREQ(m.player_pad_name[0], "Twin Pad");
    EXPECT_EQ(m.player_pad_instance[1], first->id()) << "the other player's pad stays claimed";
    // Plugged back in: the new instance binds on the next frame.
    second = std::make_unique<VirtualGamepad>("Twin Pad", 0x1234, 0x5678);
    sync(m);
    // Player 2 still claims the first pad's instance, so of the two pads sharing this GUID the new
    // one is the one left for player 1.
    EXPECT_EQ(m.player_pad_instance[0], second->id());
    // The offset of one keeps 0 free for "not bound": instance 4, for example, is stored as 5.
    EXPECT_EQ(m.settings.player_pad_bound[0], second->id() + 1);
}

TEST_F(PadIdentityTest, AReportedNameIsRememberedUnlessTheUserNamedThePad)
{
    VirtualGamepad pad("Pad Mk2", 0x1234, 0x0444);
    LauncherModel& m = load();
    // The model starts with a name the pad does not report, so "Pad Mk2" after the sync can come
    // only from the pad list.
    launcher_model_set_source(&m, 0, 2, pad.id(), "Pad Mk1", pad.guid().c_str());
    sync(m);
    EXPECT_STREQ(m.player_pad_name[0], "Pad Mk2");
    EXPECT_EQ(input_ini()["gamepads"][pad.guid()], "Pad Mk2");
    // Rename, save and delete count players from 1, while the model's arrays count from 0: player
    // 1 here is index 0 below.
    launcher_binds_rename_psx_gamepad(&m, 1, "Couch pad");
    launcher_binds_rename_psx_gamepad(&m, 1, ""); // refused
    // The pad still reports "Pad Mk2" in this sync, which must not replace the name the user gave.
    sync(m);
    EXPECT_STREQ(m.player_pad_name[0], "Couch pad");
    EXPECT_EQ(input_ini()["gamepads"][pad.guid()], "Couch pad");
    EXPECT_EQ(launcher_binds_psx_name_is_custom(pad.guid().c_str()), 1);
    EXPECT_EQ(launcher_binds_psx_name_is_custom(""), 0);
}

TEST_F(PadIdentityTest, SavingAPlaceholderNameStoresTheFallbackAndDeleteMovesSharersToKeys)
{
    LauncherModel& m = load();
    m.allow_shared_gamepads = true;
    // Instance 0 with a GUID describes a pad that is not plugged in. Both players hold the same
    // GUID, so the delete further down has two players to move.
    launcher_model_set_source(&m, 0, 2, 0, "Gamepad", k_guid_a);
    launcher_model_set_source(&m, 1, 2, 0, "Shared", k_guid_a);
    m.settings.player_deadzone[0] = 140;
    launcher_binds_save_psx_gamepad(&m, 1);
    const std::string fallback = "Controller \xE2\x80\xA6" "10010000";
    EXPECT_STREQ(m.player_pad_name[0], fallback.c_str());
    nlohmann::json ini = input_ini();
    EXPECT_EQ(ini["gamepads"][k_guid_a], fallback);
    // The deadzone of 140 is stored as 100, the upper bound applied on saving.
    EXPECT_EQ(ini[std::string("mapping.") + k_guid_a]["deadzone"], "100");
    // A key of up to seven characters is named whole; from eight on, by its last eight.
    const struct {
        const char* guid;
        const char* name;
    } names[] = {
        {"", "Controller"},
        {"abc", "Controller abc"},
        {"abcdefg", "Controller abcdefg"},
        {"abcdefgh", "Controller \xE2\x80\xA6" "abcdefgh"},
        {"abcdefghi", "Controller \xE2\x80\xA6" "bcdefghi"},
    };
    for (const auto& c : names) {
        char text[64];
        launcher_pad_fallback_name(c.guid, text, sizeof text);
        EXPECT_STREQ(text, c.name) << c.guid;
    }
    // The delete is asked for player 2, yet player 1 must lose the pad too, or it would keep a
    // GUID whose mapping section is gone.
    launcher_binds_delete_psx_gamepad(&m, 2);
    for (int p = 0; p < 2; p++) {
        EXPECT_EQ(m.settings.player_source[p], 1) << p;
        EXPECT_STREQ(m.settings.player_pad_guid[p], "") << p;
    }
    EXPECT_EQ(input_ini().count(std::string("mapping.") + k_guid_a), 0u);
}

TEST_F(PadIdentityTest, LaunchPreparationWritesEveryPadsNameAndDeadzone)
{
    VirtualGamepad one("Left Pad", 0x1234, 0x0501);
    VirtualGamepad two("Right Pad", 0x1234, 0x0502);
    LauncherModel& m = load();
    // Bound under the placeholder name, so preparation has to take "Left Pad" from the polled
    // list.
    launcher_model_set_source(&m, 0, 2, one.id(), "Gamepad", one.guid().c_str());
    launcher_model_set_source(&m, 1, 2, two.id(), "Right Pad", two.guid().c_str());
    launcher_binds_rename_psx_gamepad(&m, 2, "Mine");
    m.settings.player_deadzone[0] = 25;
    m.settings.player_deadzone[1] = 40;
    poll_pads();
    launcher_binds_prepare_psx_launch(&m, g_pads, g_pad_count);
    const nlohmann::json ini = input_ini();
    EXPECT_EQ(ini["gamepads"][one.guid()], "Left Pad");
    EXPECT_EQ(ini["gamepads"][two.guid()], "Mine") << "the user's name stays";
    EXPECT_EQ(ini["mapping." + one.guid()]["deadzone"], "25");
    EXPECT_EQ(ini["mapping." + two.guid()]["deadzone"], "40");
    EXPECT_EQ(ini["mapping." + two.guid()]["name_custom"], "1");
    // The store's own reader, from the file alone.
    skf_psx_pad_binds_init((dir_ / "absent.ini").string().c_str());
    char name[64];
    skf_psx_pad_binds_name(input_.c_str(), one.guid().c_str(), name, sizeof name);
    EXPECT_STREQ(name, "Left Pad");
    EXPECT_EQ(skf_psx_pad_binds_deadzone(input_.c_str(), one.guid().c_str()), 25);
    EXPECT_EQ(skf_psx_pad_binds_deadzone(input_.c_str(), two.guid().c_str()), 40);
    // A stored profile applied to a player.
    m.settings.player_deadzone[0] = 3;
    // This call counts players from 0, unlike the rename, save and delete calls.
    launcher_binds_apply_psx_pad_profile(&m, 0);
    EXPECT_EQ(m.settings.player_deadzone[0], 25);
}

class SnesProfileTest : public ControlsTest {
protected:
    // The system profile is set before the binds are loaded again from config_, so a test must
    // write that file before calling this. Instance 3 is made up; no virtual pad is created.
    LauncherModel& snes()
    {
        LauncherModel& m = load();
        m.system_profile = profile_by_id("snes");
        launcher_binds_load(&m, config_.c_str(), keybinds_.c_str());
        launcher_model_set_source(&m, 0, 2, 3, "Pad", k_guid_b);
        return m;
    }
};

TEST_F(SnesProfileTest, ProfileKeysReadWithCaseAndHashKeptAndDeadzoneDefaultsToTen)
{
    // The text holds what the reader must cope with: another section with the same key, an
    // indented comment, spaces round the value and a # inside it.
    write_file(config_, std::string("[other]\nName = no\n[controller.") + k_guid_b +
                            "]\n  ; note\n  name =  Pad # two  \nControls = B, A\n");
    LauncherModel& m = snes();
    char v[64];
    // The key is found whatever its case, while the value keeps its own case and loses just the
    // outer spaces.
    EXPECT_EQ(snes_profile_get(k_guid_b, "NAME", v, sizeof v), 1);
    EXPECT_STREQ(v, "Pad # two");
    EXPECT_EQ(snes_profile_get(k_guid_b, "Deadzone", v, sizeof v), 0);
    EXPECT_EQ(snes_profile_get("", "Name", v, sizeof v), 0);
    m.settings.player_deadzone[0] = 33;
    launcher_binds_apply_snes_pad_profile(&m, 1);
    // The profile has no Deadzone key, so applying it replaces 33 with the default of 10 instead
    // of leaving the player's value.
    EXPECT_EQ(m.settings.player_deadzone[0], 10);
    EXPECT_STREQ(m.player_pad_name[0], "Pad # two");
    EXPECT_EQ(launcher_binds_snes_profile_exists(&m, 1), 1);
    const nlohmann::json ini = configparser_read({config_})[0];
    // The file was written without a [GamepadMap] section, so finding the profile's order there
    // shows that it was copied into the active mapping.
    EXPECT_EQ(ini["GamepadMap"]["Controls"], "B, A");
    // Save writes the order, the deadzone and the name; delete empties them.
    m.settings.player_deadzone[0] = 55;
    launcher_binds_save_snes_gamepad(&m, 1);
    EXPECT_EQ(snes_profile_get(k_guid_b, "Deadzone", v, sizeof v), 1);
    EXPECT_STREQ(v, "55");
    launcher_binds_delete_snes_gamepad(&m, 1);
    EXPECT_EQ(launcher_binds_snes_profile_exists(&m, 1), 0);
    // A deleted profile still answers for this key, now with "0". Whether a profile exists can
    // therefore not be judged by a key being readable.
    EXPECT_EQ(snes_profile_get(k_guid_b, "NameCustom", v, sizeof v), 1);
    EXPECT_STREQ(v, "0");
}

} // namespace
