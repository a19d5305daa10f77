// The room footer and the room's one-frame copy over the scriptable netplay table, drawn in
// the card tests' Dear ImGui context without a window: the start's delay and prediction from
// the round trips, PLAY's reasons in order, the guest's prompt, the start's calls and its
// results, Leave Lobby, and the snapshot's seats, spectators, lists and file labels.
#include <cstring>
#include <string>

#include "launcher/ui/launcher_lobby.h"
#include "launcher/ui/launcher_pages.h"
#include "tests/launcher/ui/lobby/lobby_ui.h"

namespace {

SkiffLauncherCNetplayMember member(int slot, const char* name, int rtt = -1, bool ready = true, bool host = false,
                                   bool self = false)
{
    SkiffLauncherCNetplayMember r{};
    r.slot = slot;
    std::snprintf(r.display_name, sizeof r.display_name, "%s", name);
    r.latency_ms = rtt;
    r.ready = ready;
    r.is_host = host;
    r.is_self = self;
    return r;
}

class LobbyFooter : public LobbyUi {
protected:
    LauncherModel& room(bool host = true, bool verified = true)
    {
        LauncherModel& m = joined(host, verified, 4);
        np.ints["request_start"] = 0;
        m.view = LAUNCHER_VIEW_LOBBY;
        m.rollback = true; // the fake's rollback_get answers 0 at the model's start
        body = [&m, this] {
            if (m.view == LAUNCHER_VIEW_LOBBY) // as the frame: the room footer only on its page
                draw_lobby_footer(&m, theme);
        };
        return m;
    }
    bool called(const std::string& prefix) const
    {
        for (const std::string& c : np.calls)
            if (c.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    // The frame's text with the mouse on the footer's button at x from the row's left (a
    // negative x: from its right), as laid out in the 46-pixel row.
    std::string hover_at(float x)
    {
        ImGuiWindow* w = window("page");
        const ImVec2 p = w->DC.CursorStartPos;
        const float left = x >= 0 ? p.x + x : p.x + (page_w - 2 * ctx->Style.WindowPadding.x) + x;
        ImGui::GetIO().MousePos = ImVec2(left + 20, p.y + 23.75f + 23);
        frame(3);
        const std::string seen = text;
        ImGui::GetIO().MousePos = ImVec2(-1, -1);
        frame();
        return seen;
    }
    LobbySnapshot snap(LauncherModel& m)
    {
        LobbySnapshot s;
        np_lobby_snapshot(&m, &np.table, &s);
        return s;
    }
};

TEST(LobbyStartRules, DelayAndPredictionFromTheWorstRoundTrip)
{
    struct Case {
        bool rollback;
        unsigned rtt;
        int delay, prediction;
    } cases[] = {
        {true, 0, 4, 8},     {true, 49, 4, 8},    {true, 50, 5, 9},    {true, 79, 5, 9},  {true, 80, 7, 11},
        {true, 119, 7, 11},  {true, 120, 8, 12},  {true, 159, 8, 12},  {true, 160, 9, 13}, {true, 199, 9, 13},
        {true, 200, 10, 14}, {true, 5000, 10, 14}, {false, 0, 4, 8},   {false, 1, 4, 8},  {false, 33, 4, 8},
        {false, 34, 5, 9},   {false, 600, 20, 16}, {false, 4000000000u, 20, 16},
    };
    for (const Case& c : cases) {
        const int d = lobby_start_delay(c.rollback, c.rtt);
        EXPECT_EQ(d, c.delay) << c.rollback << " " << c.rtt;
        EXPECT_EQ(lobby_start_prediction(d), c.prediction) << c.rollback << " " << c.rtt;
    }
    EXPECT_EQ(lobby_start_prediction(0), 6); // at least 2 before the 4 on top
    EXPECT_EQ(lobby_start_prediction(1), 6);
}

TEST_F(LobbyFooter, StartSettlesDelayFromTheOthersAndTakesAPendingLaunch)
{
    LauncherModel& m = room();
    np.members = {member(0, "Me", 300, true, true, true), member(1, "Ann", 49), member(2, "Bob", -1)};
    m.settings.netplay_launch.active = 0;
    np.launch.active = 1;
    np.launch.session_id = 77;
    np.ints["launch_pending"] = 1;
    frame();
    press("page", {"##lobby_play"});
    EXPECT_EQ(m.input_delay, 4); // the own 300 ms is skipped
    EXPECT_EQ(m.prediction, 8);
    EXPECT_EQ(count("rollback_set(1)"), 1);
    EXPECT_EQ(count("input_delay_set(4)"), 1);
    EXPECT_EQ(count("input_prediction_set(8)"), 1);
    EXPECT_EQ(count("set_ready(1)"), 1);
    EXPECT_EQ(count("request_start"), 1);
    EXPECT_EQ(m.action, 1);
    EXPECT_EQ(m.settings.netplay_launch.active, 1);
    EXPECT_EQ(m.settings.netplay_launch.session_id, 77u);
    EXPECT_STREQ(m.netplay_status, "");
}

TEST_F(LobbyFooter, ManualDelayRollbackOffAndStartResults)
{
    LauncherModel& m = room();
    np.members = {member(0, "Me", 0, true, true, true), member(1, "Ann", 200)};
    // A manual delay stays; the prediction still follows it.
    m.input_delay_manual = true;
    m.input_delay = 12;
    lobby_start_match(&m);
    EXPECT_FALSE(called("input_delay_set"));
    EXPECT_EQ(m.prediction, 16);
    EXPECT_EQ(count("input_prediction_set(16)"), 1);
    EXPECT_STREQ(m.netplay_status, "Starting match\xE2\x80\xA6");
    EXPECT_EQ(m.action, 0);

    // Rollback off: the delay from the table's off column, no prediction; mods missing make
    // the host not ready.
    np.calls.clear();
    m.input_delay_manual = false;
    m.rollback = false;
    np.members[1].latency_ms = 600;
    np.ints["lobby_mods_missing"] = 2;
    lobby_start_match(&m);
    EXPECT_EQ(count("rollback_set(0)"), 1);
    EXPECT_EQ(count("input_delay_set(20)"), 1);
    EXPECT_FALSE(called("input_prediction_set"));
    EXPECT_EQ(count("set_ready(0)"), 1);

    // The server refuses, or the back end has no start at all.
    const char* refused = "Could not start lobby (need at least two players, or server rejected start).";
    np.ints["request_start"] = -1;
    lobby_start_match(&m);
    EXPECT_STREQ(m.netplay_status, refused);
    m.netplay_status[0] = 0;
    np.table.request_start = nullptr;
    np.table.member_get = nullptr; // no rows: the worst round trip is 0
    lobby_start_match(&m);
    EXPECT_STREQ(m.netplay_status, refused);
    EXPECT_EQ(m.input_delay, 4);
}

TEST_F(LobbyFooter, PlayIsBlockedByTheFirstReasonThatApplies)
{
    LauncherModel& m = room(true, false);
    np.members = {member(0, "Me", 0, true, true, true)};
    // Every reason applies below: the first one wins, and so on as each is mended.
    LobbySnapshot s{};
    s.seated_count = 1;
    s.needs_game_image = true;
    s.local_missing_count = 1;
    s.not_ready_count = 1;
    s.needs_files_count = 1;
    const char* order[] = {"Waiting for another player to join", "Select your copy of the game first",
                           "Select the files this lobby's mods need first",
                           "Waiting for every player to be ready (their copy of the game, or this lobby's mods)",
                           "Waiting for every player to select the files this lobby's mods need"};
    ASSERT_STREQ(lobby_play_blocked(s), order[0]);
    s.seated_count = 2;
    EXPECT_STREQ(lobby_play_blocked(s), order[1]);
    s.needs_game_image = false;
    EXPECT_STREQ(lobby_play_blocked(s), order[2]);
    s.local_missing_count = 0;
    EXPECT_STREQ(lobby_play_blocked(s), order[3]);
    s.not_ready_count = 0;
    EXPECT_STREQ(lobby_play_blocked(s), order[4]);
    s.needs_files_count = 0;
    EXPECT_EQ(lobby_play_blocked(s), nullptr);

    // Drawn: the disabled PLAY shows its reason on hover and a click starts nothing.
    frame();
    EXPECT_NE(hover_at(-210).find(order[0]), std::string::npos);
    press("page", {"##lobby_play"});
    EXPECT_FALSE(called("request_start"));
    np.members.push_back(member(1, "Ann", 10, false));
    frame();
    EXPECT_NE(hover_at(-210).find(order[1]), std::string::npos);
    launcher_model_set_rom(&m, file("game.cue").c_str());
    frame();
    EXPECT_NE(hover_at(-210).find(order[3]), std::string::npos);
    np.members[1].ready = 1;
    frame();
    press("page", {"##lobby_play"});
    EXPECT_EQ(count("request_start"), 1);
}

TEST_F(LobbyFooter, GuestSeesWaitingOrSelectWithTheMediaNoun)
{
    LauncherModel& m = room(false, false);
    np.members = {member(0, "Host", 10, true, true), member(1, "Me", 0, true, false, true)};
    frame();
    EXPECT_TRUE(shows("Room Info"));
    EXPECT_TRUE(shows("View Mods"));
    EXPECT_FALSE(shows("PLAY"));
    EXPECT_NE(hover_at(160).find("Room address and the settings the host chose"), std::string::npos);
    EXPECT_NE(hover_at(300).find("See the mods the host has enabled for this lobby"), std::string::npos);
    // The call-to-action draws its label only in the running front end's theme; its press
    // opens the picker titled with the same noun.
    for (const char* noun : {(const char*)nullptr, "", "Disc"}) {
        m.media_noun = noun;
        g_picker = BuiltinPickerState();
        frame();
        press("page", {"##lobby_select_rom"});
        EXPECT_TRUE(g_picker.open);
        EXPECT_EQ(std::string(g_picker.title), std::string("Select ") + (noun && *noun ? noun : "ROM"));
    }
    g_picker = BuiltinPickerState();
    frame();
    EXPECT_NE(hover_at(-210).find(
                  "The match cannot start until you select your copy of the game."),
              std::string::npos);
    launcher_model_set_rom(&m, file("game.cue").c_str());
    frame();
    EXPECT_TRUE(shows("Waiting for the host to start\xE2\x80\xA6"));
    // Without a mod provider there is no mods button; with netplay off no footer at all.
    m.mod_provider = nullptr;
    frame();
    EXPECT_FALSE(shows("View Mods"));
    EXPECT_TRUE(shows("Leave Lobby"));
    m.netplay_enabled = false;
    frame();
    EXPECT_FALSE(shows("Leave Lobby"));
}

TEST_F(LobbyFooter, SettingsModsAndLeave)
{
    LauncherModel& m = room();
    np.members = {member(0, "Me", 0, true, true, true)};
    frame();
    EXPECT_TRUE(shows("Settings"));
    EXPECT_NE(hover_at(160).find("Room address, match settings, and the mod plan"),
              std::string::npos);
    EXPECT_NE(hover_at(300).find("Pick the mods everyone in this lobby will run"), std::string::npos);
    g_lobby_settings_synced = true;
    press("page", {"Settings"});
    EXPECT_TRUE(m.lobby_dialogs[0]);
    EXPECT_FALSE(g_lobby_settings_synced);
    press("page", {"Mods"});
    EXPECT_TRUE(m.lobby_dialogs[1]);
    m.in_lan_room = true;
    m.netplay_listed = true;
    ASSERT_EQ(m.room_seats, 4); // taken from the back end's room size
    press("page", {"Leave Lobby"});
    EXPECT_EQ(count("leave"), 1);
    EXPECT_EQ(m.view, LAUNCHER_VIEW_NETPLAY);
    EXPECT_FALSE(m.in_lan_room || m.lobby_dialogs[0] || m.lobby_dialogs[1] || m.netplay_listed);
    EXPECT_EQ(m.room_seats, 0);
}

TEST_F(LobbyFooter, SnapshotSeatsSpectatorsAndLists)
{
    LauncherModel& m = room();
    // Room sizes clamp to 2..8; a size the back end does not give falls back to the model's.
    for (auto [size, seats] : {std::pair{9, 8}, {8, 8}, {3, 3}, {2, 2}}) {
        np.ints["lobby_max_slots"] = size;
        EXPECT_EQ(snap(m).seat_count, seats) << size;
        EXPECT_EQ(m.room_seats, size);
    }
    np.ints["lobby_max_slots"] = 1;
    m.room_seats = 6;
    EXPECT_EQ(snap(m).seat_count, 6);

    np.ints["lobby_max_slots"] = 4;
    np.ints["lobby_allow_spectators"] = 1;
    np.ints["lobby_max_spectators"] = 9;
    np.ints["spectator_slot[0]"] = 8;
    np.members = {member(0, "Me", 0, true, true, true), member(1, "Ann", 5, false), member(3, "Bob", 5, false),
                  member(5, "Out", 5, false), member(8, "Sue"), member(11, "Tim"), member(12, "Far"),
                  member(2, "")};
    for (SkiffLauncherCNetplayMember& r : np.members)
        r.is_spectator = r.slot >= 8;
    LobbySnapshot s = snap(m);
    EXPECT_TRUE(s.is_host);
    EXPECT_EQ(s.spectator_capacity, 4);
    EXPECT_EQ(s.spectator_base, 8);
    EXPECT_EQ(s.seated_count, 3); // seat 5 lies beyond the room's 4, seat 2 has no name
    EXPECT_TRUE(s.player_present[5]);
    EXPECT_FALSE(s.player_present[2]);
    EXPECT_STREQ(s.spectators[0].display_name, "Sue");
    EXPECT_STREQ(s.spectators[3].display_name, "Tim");
    EXPECT_EQ(s.not_ready_count, 2);
    EXPECT_STREQ(s.not_ready_names, "Ann, Bob");
    EXPECT_FALSE(s.needs_game_image);
    for (int i = 0; i < 4; i++)
        EXPECT_STRNE(s.spectators[i].display_name, "Far");

    // Spectator seats may start at seat 1; one below 1 removes them, and their members are not
    // shown.
    np.ints["spectator_slot[0]"] = 1;
    EXPECT_EQ(snap(m).spectator_capacity, 4);
    np.ints["spectator_slot[0]"] = 0;
    s = snap(m);
    EXPECT_EQ(s.spectator_capacity, 0);
    EXPECT_FALSE(s.spectator_present[0]);
    for (const auto& p : s.players)
        EXPECT_STRNE(p.display_name, "Far");

    // A name that fills its record without an end is cut at its last byte.
    np.members = {member(1, "")};
    std::memset(np.members[0].display_name, 'n', sizeof np.members[0].display_name);
    s = snap(m);
    EXPECT_EQ(std::strlen(s.players[1].display_name), sizeof s.players[1].display_name - 1);

    // The not-ready list keeps whole names within its 160 bytes.
    np.ints["lobby_max_slots"] = 8;
    np.members.clear();
    for (int i = 0; i < 8; i++) {
        std::string name(40, char('a' + i));
        np.members.push_back(member(i, name.c_str(), 5, false));
    }
    s = snap(m);
    EXPECT_EQ(s.not_ready_count, 8);
    EXPECT_LT(std::strlen(s.not_ready_names), 160u);
    EXPECT_EQ(std::string(s.not_ready_names), std::string(40, 'a') + ", " + std::string(40, 'b') + ", " +
                                                  std::string(40, 'c'));
}

TEST_F(LobbyFooter, LocalMissingFilesAndFileLabels)
{
    LauncherModel& m = room();
    mods.add_package("pk", "Pack");
    FakeModFeature& a = mods.add_feature("pk", "hd");
    auto request = [](const char* label, bool required, bool present) {
        SkiffLauncherCModResource r{};
        std::snprintf(r.label, sizeof r.label, "%s", label);
        r.required = required;
        r.present = present;
        return r;
    };
    a.resources = {request("Donor disc", true, false), request("Optional", false, false),
                   request("Chosen", true, true)};
    FakeModFeature& b = mods.add_feature("pk", "music");
    b.resources = {request("Donor disc", true, false), request("Soundtrack", true, false)};
    SkiffLauncherCNetplayLobbyMod row{};
    std::snprintf(row.id, sizeof row.id, "pk");
    std::snprintf(row.name, sizeof row.name, "Pack");
    std::snprintf(row.features, sizeof row.features, "hd,,music");
    row.installed = 1;
    SkiffLauncherCNetplayLobbyMod absent = row;
    absent.installed = 0;
    np.lobby_mods = {absent, row};
    const std::vector<LobbyMissingFile> miss = lobby_local_missing_files(&m, &np.table);
    ASSERT_EQ(miss.size(), 2u); // one label listed once, the optional and chosen ones left out
    EXPECT_STREQ(miss[0].request.label, "Donor disc");
    EXPECT_EQ(miss[0].feature_id, "hd");
    EXPECT_STREQ(miss[1].request.label, "Soundtrack");
    EXPECT_EQ(miss[1].feature_id, "music");
    const LobbySnapshot s = snap(m);
    EXPECT_EQ(s.local_missing_count, 2);
    EXPECT_STREQ(s.local_missing_names, "Donor disc, Soundtrack");
    EXPECT_STREQ(lobby_play_blocked(s), "Waiting for another player to join");

    EXPECT_EQ(lobby_files_labels(&m, "pk/hd;pk/hd;nokey;;pk/music;pk/none"), "Donor disc, Chosen, Soundtrack, none");
    EXPECT_EQ(lobby_files_labels(&m, "nokey"), "");
    EXPECT_EQ(lobby_files_labels(&m, nullptr), "");
}

} // namespace
