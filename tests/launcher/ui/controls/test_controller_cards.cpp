// The Dashboard's controller card and the pak and light-sensor cards drawn in a Dear ImGui
// context without a window: the player tabs and their reset, the merged source list, the
// locked analog mode, the netplay heading from the fake table's launch record, pak cards in
// columns with Remove keeping the pak on, and the light-sensor rows of both sources.
#include "tests/launcher/ui/controls/controls_cards.h"

#include <cstring>

#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_model_input.h"
#include "launcher/core/launcher_model_saves.h"
#include "launcher/core/launcher_profiles.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_controls.h"
#include "tests/support/fake_netplay.h"
#include "tests/support/files.h"

namespace {

const char k_guid_a[] = "030000005e0400008e02000010010000";
const char k_twin[] = "03000000341200007856000011010000";
const char k_plain[] = "03000000341200009999000011010000";

class ControllerCards : public ControlsCardUi {
protected:
    LauncherModel& psx() { return load_binds(); }
    // A heading as the text reader sees it: letters spread apart, a space between each.
    static std::string tracked(const std::string& s)
    {
        std::string out;
        for (char c : s)
            if (c != ' ')
                out += (out.empty() ? "" : " ") + std::string(1, c);
        return out;
    }
};

TEST_F(ControllerCards, SourceListMergesRememberedListedAndHeldPads)
{
    write_file(dir_ / "input.ini", std::string("[gamepads]\n") + k_guid_a + " = Remembered Pad\n");
    LauncherModel& m = psx();
    g_pads[0] = listed_pad(5, "Twin", k_twin);
    g_pads[1] = listed_pad(6, "Twin", k_twin);
    g_pads[2] = listed_pad(7, "Gamepad", k_plain);
    g_pad_count = 3;
    launcher_model_set_source(&m, 1, 2, 6, "Twin", k_twin); // player 2 holds the second twin
    body = [&] { draw_source_selectables(&m, 0); };
    frame(2);
    for (const char* s : {"None", "Keyboard", "Remembered Pad (disconnected)", "Twin #1", "Twin #2", "Controller"})
        EXPECT_TRUE(shows(s)) << s << "\n" << text;
    EXPECT_FALSE(shows("Gamepad"));
    EXPECT_FALSE(shows("(no gamepad connected)"));
    EXPECT_TRUE(disabled("Twin #2")) << "held by player 2";
    EXPECT_FALSE(disabled("Twin #1"));
    EXPECT_FALSE(disabled("Remembered Pad (disconnected)"));
    // A remembered pad is chosen although it is not connected; the instance is cleared.
    press(id("page", 0, "Remembered Pad (disconnected)"));
    EXPECT_EQ(m.settings.player_source[0], 2);
    EXPECT_STREQ(m.settings.player_pad_guid[0], k_guid_a);
    EXPECT_EQ(m.settings.player_pad_bound[0], 0);
    // The held twin cannot be taken; the free one can.
    press(id("page", 2, "Twin #2"));
    EXPECT_STREQ(m.settings.player_pad_guid[0], k_guid_a);
    press(id("page", 1, "Twin #1"));
    EXPECT_EQ(m.settings.player_pad_bound[0], 6) << "instance 5 + 1";
    // Nothing listed or remembered.
    g_pad_count = 0;
    std::filesystem::remove(dir_ / "input.ini");
    LauncherModel& bare = psx();
    body = [&] { draw_source_selectables(&bare, 1); };
    frame(2);
    EXPECT_TRUE(shows("(no gamepad connected)")) << text;
}

TEST_F(ControllerCards, TabsFollowTheVisiblePlayersAndTheAnalogModeStaysLocked)
{
    info_.max_players = 1;
    LauncherModel& one = psx();
    body = [&] { panel_controller_draw(&one, theme); };
    frame(2);
    EXPECT_EQ(rect("page", id("page", {"PLAYER 1###ptab0"})).GetWidth(), 0) << "no tab row for one player";
    EXPECT_TRUE(shows(tracked("PLAYER 1"))) << "the heading:\n" << text;
    info_.max_players = 4;
    LauncherModel& m = psx();
    m.settings.multitap = 1;
    body = [&] { panel_controller_draw(&m, theme); };
    frame(2);
    EXPECT_TRUE(shows("PLAYER 4")) << text;
    press(id("page", {"PLAYER 4###ptab3"}));
    frame(2); // the new card's first frame is one line high
    EXPECT_TRUE(shows(tracked("PLAYER 4"))) << text;
    m.settings.multitap = 0; // two players left: tab 4 goes back to player 1
    frame(2);
    EXPECT_FALSE(shows("PLAYER 4"));
    press(id("player0", 0, "Configure"));
    EXPECT_EQ(m.player, 0) << "the card shows player 1 again";
    EXPECT_EQ(m.view, LAUNCHER_VIEW_CONTROLLER);
    // A keyboard player cannot pick the analog mode.
    launcher_model_set_view(&m, LAUNCHER_VIEW_DASHBOARD);
    launcher_model_set_source(&m, 0, 1, 0, nullptr, nullptr);
    m.settings.pad_mode[0] = 2;
    frame(2);
    press(nested("player0", {0, 0}, "Analog"));
    EXPECT_EQ(m.settings.pad_mode[0], 2);
    EXPECT_TRUE(disabled("Analog"));
}

TEST_F(ControllerCards, NetplayHeadingNamesTheLaunchRecordsSeat)
{
    FakeNetplay np;
    np.launch.active = 1;
    np.launch.local_slot = 2;
    info_.netplay = &np.table;
    LauncherModel& m = psx();
    m.netplay_enabled = true;
    m.netplay = &np.table;
    body = [&] { panel_controller_draw(&m, theme); };
    frame(2);
    EXPECT_TRUE(shows(tracked("PLAYER 3 / NETPLAY"))) << text;
    np.launch.active = 0; // no record: the member named like the player, else seat 0
    std::snprintf(m.settings.player_name, sizeof m.settings.player_name, "Ann");
    SkiffLauncherCNetplayMember ann{};
    ann.slot = 1;
    std::snprintf(ann.display_name, sizeof ann.display_name, "Ann");
    np.members = {SkiffLauncherCNetplayMember{}, ann};
    np.ints["member_count"] = 2;
    frame(2);
    EXPECT_TRUE(shows(tracked("PLAYER 2 / NETPLAY"))) << text;
}

TEST_F(ControllerCards, PakCardsTakeTwoColumnsOnSevenHundredPixelsAndRemoveKeepsThePak)
{
    LauncherModel& m = psx();
    m.system_profile = profile_by_id("n64");
    m.max_players = 4;
    m.pak_port_count = 4;
    for (int p = 0; p < 3; p++)
        m.settings.tpak_enabled[p] = 1;
    std::snprintf(m.settings.tpak_rom_path[0], 512, "%s", (dir_ / "carts" / "red.gb").string().c_str());
    page_w = 700 + 2 * ImGui::GetStyle().WindowPadding.x;
    body = [&] { panel_tpak_draw(&m, theme); };
    frame(3);
    ImGuiWindow* cards[3] = {window("pk0"), window("pk1"), window("pk2")};
    for (ImGuiWindow* w : cards)
        ASSERT_NE(w, nullptr) << text;
    EXPECT_FLOAT_EQ(cards[0]->Size.x, 342);
    EXPECT_FLOAT_EQ(cards[1]->Size.x, 342);
    EXPECT_FLOAT_EQ(cards[1]->Pos.x - cards[0]->Pos.x, 342 + theme.space_m);
    EXPECT_GT(cards[2]->Pos.y, cards[0]->Pos.y) << "the third card starts a second row";
    EXPECT_FLOAT_EQ(cards[2]->Pos.x, cards[0]->Pos.x);
    EXPECT_TRUE(shows("red.gb")) << "no header read: the file name";
    EXPECT_TRUE(shows("No save data"));
    EXPECT_TRUE(shows("Default (runtime chooses)"));
    press(id("pak0", 0, "Remove"));
    EXPECT_STREQ(m.settings.tpak_rom_path[0], "");
    EXPECT_EQ(launcher_model_tpak_enabled(&m, 0), 1) << "Remove empties the pak, it stays on";
    frame();
    EXPECT_TRUE(shows("Empty")) << text;
    EXPECT_TRUE(shows("No cartridge"));
}

TEST_F(ControllerCards, LightSensorRowsFollowTheSource)
{
    LauncherModel& m = psx();
    m.has_solar_sensor = true;
    m.settings.solar_source = 0;
    m.settings.solar_zip[0] = 0;
    m.settings.solar_country[0] = 0;
    body = [&] { panel_solar_draw(&m, theme); };
    frame(2);
    for (const char* s : {"Postal code", "(not set \xE2\x80\x94 sensor stays dark)", "Country", "us", "Full sun", "900 W/m\xC2\xB2"})
        EXPECT_TRUE(shows(s)) << s << "\n" << text;
    EXPECT_FALSE(shows("Level"));
    EXPECT_TRUE(shows("Live \xE2\x9C\x93") || shows("Live")) << text;
    m.settings.solar_source = 1;
    m.settings.solar_manual_step = 3;
    frame(2);
    EXPECT_TRUE(shows("3 / 8")) << text;
    for (const char* s : {"Postal code", "Country", "Full sun"})
        EXPECT_FALSE(shows(s)) << s;
}

} // namespace
