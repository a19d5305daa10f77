// The room's "Lobby Settings" dialog over the scriptable netplay table without a window: the
// guest reading the room every frame, the host once per opening, the frame fields' limits and
// sends, the prediction row locked without rollback, the LAN room's address lines with the
// public address asked once, and the online room's server text.
#include <cstdio>
#include <string>

#include "launcher/ui/launcher_frame.h"
#include "launcher/ui/launcher_lobby.h"
#include "tests/launcher/ui/lobby/lobby_ui.h"

namespace {

constexpr const char* k_dialog = "Lobby Settings";

int s_external_ip_calls;

class LobbySettings : public LobbyUi {
protected:
    static constexpr int k_enter = 13;
    bool host = true;

    LauncherModel& dialog(bool as_host)
    {
        host = as_host;
        LauncherModel& m = joined(as_host, false, 2);
        np.ints["input_delay_get"] = 7;
        np.ints["input_prediction_get"] = 9;
        np.ints["rollback_get"] = 1;
        m.lobby_dialogs[0] = true;
        g_lobby_settings_synced = false;
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = k_enter;
        body = [&m, this] { lobby_settings_dialog_draw(&m, theme, host); };
        frame(2);
        return m;
    }
    ImGuiID field(const char* label) const { return id(k_dialog, {label, ""}); }
    // Gives the field the keyboard, types the text over what it holds and presses Enter.
    void type(ImGuiID item, const std::string& text)
    {
        edit(item);
        for (char c : text)
            ImGui::GetIO().AddInputCharacter((unsigned)c);
        frame();
        ImGui::GetIO().KeysDown[k_enter] = true;
        frame();
        ImGui::GetIO().KeysDown[k_enter] = false;
        frame(2);
    }
    bool click(ImGuiID item) { return CardUi::click(k_dialog, item); }
};

TEST_F(LobbySettings, GuestFollowsTheRoomEveryFrameAndCannotEdit)
{
    LauncherModel& m = dialog(false);
    EXPECT_TRUE(shows("(set by the host)"));
    EXPECT_EQ(m.input_delay, 7);
    EXPECT_EQ(m.prediction, 9);
    np.ints["input_delay_get"] = 25; // clamped on the way in
    np.ints["input_prediction_get"] = 1;
    np.ints["rollback_get"] = 0;
    frame();
    EXPECT_EQ(m.input_delay, 20);
    EXPECT_EQ(m.prediction, 2);
    EXPECT_FALSE(m.rollback);
    EXPECT_FALSE(click(id(k_dialog, {"##manual_input_delay"})));
    EXPECT_FALSE(m.input_delay_manual);
    EXPECT_TRUE(m.lobby_dialogs[0]);
    press(k_dialog, {"Close"});
    EXPECT_FALSE(m.lobby_dialogs[0]);
    EXPECT_FALSE(shows("MATCH SETTINGS"));
}

TEST_F(LobbySettings, HostReadsOncePerOpeningAndSendsClampedEdits)
{
    LauncherModel& m = dialog(true);
    EXPECT_FALSE(shows("(set by the host)"));
    EXPECT_EQ(m.input_delay, 7);
    np.ints["input_delay_get"] = 12;
    frame();
    EXPECT_EQ(m.input_delay, 7); // the host's own value is not read again
    g_lobby_settings_synced = false; // as the footer's Settings does
    frame();
    EXPECT_EQ(m.input_delay, 12);

    // The value field is locked until the manual box is ticked.
    EXPECT_FALSE(click(field("##lobby_input_delay")));
    EXPECT_TRUE(click(id(k_dialog, {"##manual_input_delay"})));
    ASSERT_TRUE(m.input_delay_manual);
    struct Case {
        const char* field;
        const char* typed;
        int LauncherModel::*value;
        int want;
        const char* sent;
    } cases[] = {
        {"##lobby_input_delay", "1", &LauncherModel::input_delay, 2, "input_delay_set(2)"},
        {"##lobby_input_delay", "25", &LauncherModel::input_delay, 20, "input_delay_set(20)"},
        {"##lobby_input_delay", "9", &LauncherModel::input_delay, 9, "input_delay_set(9)"},
        {"##lobby_input_prediction", "40", &LauncherModel::prediction, 16, "input_prediction_set(16)"},
        {"##lobby_input_prediction", "1", &LauncherModel::prediction, 2, "input_prediction_set(2)"},
    };
    press(k_dialog, {"##manual_input_prediction"});
    ASSERT_TRUE(m.prediction_manual);
    for (const Case& c : cases) {
        np.calls.clear();
        type(field(c.field), c.typed);
        EXPECT_EQ(m.*c.value, c.want) << c.field << " " << c.typed;
        EXPECT_GE(count(c.sent), 1) << c.field << " " << c.typed;
    }

    // Without rollback the prediction row is locked, for the host too.
    np.ints["rollback_get"] = 0;
    g_lobby_settings_synced = false;
    frame();
    ASSERT_FALSE(m.rollback);
    EXPECT_FALSE(click(id(k_dialog, {"##manual_input_prediction"})));
    EXPECT_TRUE(m.prediction_manual); // unchanged
    EXPECT_FALSE(click(field("##lobby_input_prediction")));
    EXPECT_TRUE(click(field("##lobby_input_delay"))); // the delay row stays open
}

TEST_F(LobbySettings, LanRoomAddressPortAndThePublicAddressAskedOnce)
{
    np.table.external_ip = [](void*, char* out, size_t size) -> int32_t {
        s_external_ip_calls++;
        std::snprintf(out, size, "%s", "");
        return 1;
    };
    LauncherModel& m = dialog(true);
    ASSERT_FALSE(shows("LAN IP Address"));
    m.in_lan_room = true;
    std::snprintf(m.lan_endpoint, sizeof m.lan_endpoint, "%s", "192.168.1.5");
    frame(3);
    EXPECT_TRUE(shows("192.168.1.5"));
    EXPECT_TRUE(shows("7777"));
    EXPECT_TRUE(shows("Unavailable")); // an empty answer
    std::snprintf(m.lan_endpoint, sizeof m.lan_endpoint, "%s", "[::1]:4100");
    press(k_dialog, {"Close"});
    m.lobby_dialogs[0] = true;
    frame(3);
    EXPECT_TRUE(shows("[::1]"));
    EXPECT_TRUE(shows("4100"));
    EXPECT_FALSE(shows("7777"));
    EXPECT_EQ(s_external_ip_calls, 1);
}

TEST_F(LobbySettings, OnlineRoomServerTextAndRelayLine)
{
    LauncherModel& m = dialog(false);
    struct Case {
        const char* url;
        const char* stored;
        const char* shown;
    } cases[] = {{"wss://lobby.example", "wss://stored", "wss://lobby.example"},
                 {"", "wss://stored", "wss://stored"},
                 {"", "", "lobby server"}};
    for (const Case& c : cases) {
        np.texts["default_url"] = c.url;
        std::snprintf(m.lobby_url, sizeof m.lobby_url, "%s", c.stored);
        frame();
        EXPECT_TRUE(shows(c.shown)) << c.url << " " << c.stored << "\n" << text;
    }
    EXPECT_FALSE(shows("Match Relay"));
    np.texts["relay_status"] = "Relay through the host";
    frame();
    EXPECT_TRUE(shows("Match Relay"));
    EXPECT_TRUE(shows("Relay through the host"));
}

} // namespace
