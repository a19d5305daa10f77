// The automatch, moderation and room mod dialogs over the scriptable netplay table and the
// fake mod provider without a window: "Automatch" and "Match found" with the offer's life and
// countdown colours, "Report Message" with its reason table and both answers, "Ignored &
// Blocked" redrawn after a removal, "Lobby Mods" for guests (vanilla, one or two missing, a
// failing download, no downloads) and the host (a switched feature re-sent to the room), and
// "Mod files needed" with its labels and when it reopens.
#include <algorithm>
#include <cstdio>
#include <string>

#include "launcher/core/skiff_moderation.h"
#include "launcher/ui/launcher_lobby.h"
#include "launcher/ui/launcher_netplay.h"
#include "tests/launcher/ui/lobby/lobby_ui.h"

namespace {

// Taking the field as an array reference lets the compiler supply its size, so a long text is cut
// and still terminated. A plain pointer does not compile here.
template <size_t N> void put(char (&field)[N], const char* text) { std::snprintf(field, N, "%s", text); }

// Zero initialisation leaves every field not named here empty, among them local_note, which a test
// fills when it needs one. features holds several ids in one string, separated by newlines in one
// test and by commas in another.
SkiffLauncherCNetplayLobbyMod plan_mod(const char* id, const char* name, bool installed, const char* features = "")
{
    SkiffLauncherCNetplayLobbyMod r{};
    put(r.id, id);
    put(r.name, name);
    put(r.version, "1.0");
    r.installed = installed;
    put(r.features, features);
    return r;
}

// present starts out false and is what a test flips to play the player choosing the file.
SkiffLauncherCModResource request(const char* id, const char* label, bool present = false)
{
    SkiffLauncherCModResource r{};
    put(r.id, id);
    put(r.label, label);
    r.required = 1;
    r.present = present;
    return r;
}

// Adds two starting points to the room fixture, each setting the body that the frames draw:
// dialogs() draws the match dialogs alone, and room() draws the whole page with two members. A
// test then changes the model or the fake table and draws again to see the effect.
class LobbyDialogs : public LobbyUi {
protected:
    // Whether the run holding s was drawn in colour c.
    bool drawn_in(const std::string& s, const LauncherThemeColor& c) const
    {
        // The theme's colour goes through the same packing Dear ImGui applies to a text colour, so
        // the two 32-bit values can be compared exactly. One matching run is enough when the text
        // was drawn more than once.
        const ImU32 want = ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a));
        for (const Run& r : find(s))
            if (r.col == want)
                return true;
        return false;
    }
    LauncherModel& dialogs()
    {
        LauncherModel& m = joined(false, true, 2);
        // The moderation calls take no model, so their list is not part of m. It is loaded here,
        // before a test adds its own entries.
        skiff_moderation_load(".");
        // Capturing the local reference m by reference binds the lambda to the model it names, so
        // the body remains usable after this function returns.
        body = [&m, this] { launcher_match_dialogs_draw(&m, theme); };
        return m;
    }
    LauncherModel& room(bool host)
    {
        LauncherModel& m = joined(host, true, 2);
        // Hana has the first seat and is the host; Ann is P2. The last argument marks which of
        // them is this player, so room(true) looks through Hana's eyes and room(false) through
        // Ann's.
        np.members = {fake_member(0, "Hana", true, host), fake_member(1, "Ann", false, !host)};
        body = [&m, this] { draw_lobby(&m, theme); };
        return m;
    }
};

TEST_F(LobbyDialogs, AutomatchQueuesDirectlyWithOneRulesetAndOffersAChoiceOfTwo)
{
    LauncherModel& m = dialogs();
    SkiffLauncherCNetplayRuleset a{}, b{};
    put(a.id, "ranked");
    put(a.name, "Ranked");
    put(a.description, "Best of three");
    put(a.tag, "1.2");
    put(b.id, "casual");
    np.rulesets = {a};
    np.ints["automatch_available"] = 1;
    // With a single ruleset there is nothing to choose, so the call queues and the dialog stays
    // closed. The logged call carries no queue id.
    np_automatch_action(&m, 0);
    EXPECT_FALSE(m.automatch_dialog_open);
    EXPECT_EQ(count("automatch_queue()"), 1) << "one queue: the footer queues at once";
    np.rulesets = {a, b};
    np_automatch_action(&m, 0);
    ASSERT_TRUE(m.automatch_dialog_open);
    frame(2);
    EXPECT_TRUE(shows("Best of three"));
    EXPECT_TRUE(shows("Release 1.2"));
    EXPECT_TRUE(shows("casual")) << "a queue without a name shows its id";
    // The table refuses the queue. The dialog closes all the same, and the reason goes to the
    // page's status line.
    np.ints["automatch_queue"] = -1;
    np.texts["automatch_error"] = "";
    // Index 1 picks the second of the two rulesets, the one without a name.
    press(id("Automatch", 1, "casual"));
    EXPECT_EQ(count("automatch_queue(casual)"), 1);
    EXPECT_STREQ(m.netplay_status, "Could not join the automatch queue.");
    EXPECT_FALSE(m.automatch_dialog_open);
    np.rulesets.clear();
    // The dialog is opened through its flag, to show what it says once the server's list has
    // become empty.
    m.automatch_dialog_open = true;
    frame(2);
    EXPECT_TRUE(shows("This server has no automatch queues."));
}

TEST_F(LobbyDialogs, MatchFoundOpensOncePerOfferWithItsCountdownColours)
{
    LauncherModel& m = dialogs();
    put(np.found.opponent, "Rival");
    put(np.found.opponent_account, "rival");
    put(np.found.ruleset, "Ranked");
    // A negative latency means it was not measured and is shown as unknown; the 42 set further
    // down is shown in milliseconds.
    np.found.latency_ms = -1;
    // Six seconds is the last value in the ordinary text colour; at five, set below, the countdown
    // changes to the warning colour.
    np.found.accept_secs = 6;
    np.ints["automatch_found_get"] = 1;
    // The states this test goes through: 2 while an offer waits for an answer, 3 after this player
    // accepted and the opponent has not, and 0 when there is no offer.
    np.ints["automatch_state"] = 2;
    frame(2);
    ASSERT_TRUE(shows("Rival")) << text;
    EXPECT_TRUE(shows("@rival"));
    EXPECT_TRUE(shows("Queue: Ranked"));
    EXPECT_TRUE(shows("Estimated latency: unknown"));
    EXPECT_TRUE(drawn_in("Auto-declines in 6s", theme.text));
    np.found.accept_secs = 5;
    np.found.latency_ms = 42;
    frame();
    EXPECT_TRUE(drawn_in("Auto-declines in 5s", theme.warn));
    EXPECT_TRUE(shows("Estimated latency: ~42 ms"));
    press("Match found", {"Accept"});
    EXPECT_EQ(count("automatch_accept(1)"), 1);
    np.ints["automatch_state"] = 3;
    frame();
    EXPECT_TRUE(drawn_in("Waiting for Rival to accept...", theme.link));
    np.ints["automatch_state"] = 0; // the offer lapsed
    frame(2);
    EXPECT_FALSE(shows("Rival"));
    // The flag has to fall when the offer ends, because it keeps one offer from opening the dialog
    // twice; left set, it would hold back the next offer too.
    EXPECT_FALSE(m.match_popup_shown);
    np.ints["automatch_state"] = 2; // a new one
    // The state announces an offer but its record cannot be read. The dialog still opens, with a
    // general sentence in place of the name.
    np.ints["automatch_found_get"] = 0;
    frame(2);
    EXPECT_TRUE(shows("An opponent is ready."));
    EXPECT_FALSE(shows("Auto-declines")) << "no countdown without the offer's record";
}

TEST_F(LobbyDialogs, ReportSendsTheReasonKeyAndNoteAndKeepsTheDialogOnFailure)
{
    LauncherModel& m = dialogs();
    put(m.report_message_id, "mid-9");
    put(m.report_player, "Bob");
    put(m.report_note, "spam links");
    m.report_reason = 7; // out of the table: the first reason
    m.report_open = true;
    frame(2);
    EXPECT_TRUE(shows("Bob"));
    EXPECT_TRUE(shows("Harassment"));
    // The report is refused. The dialog stays open with the note as typed, so the second press
    // below sends the same text again.
    np.ints["chat_report"] = -1;
    press("Report Message", {"Send Report"});
    EXPECT_EQ(count("chat_report(mid-9|,harassment,spam links)"), 1) << testing::PrintToString(np.calls);
    EXPECT_TRUE(m.report_open);
    EXPECT_TRUE(shows("Could not send the report. Are you still connected?"));
    np.ints["chat_report"] = 0;
    // The number is a position in the reason table, while the server is sent the key found there,
    // here "spam".
    m.report_reason = 4;
    press("Report Message", {"Send Report"});
    EXPECT_EQ(count("chat_report(mid-9|,spam,spam links)"), 1);
    EXPECT_FALSE(m.report_open);
    EXPECT_STREQ(m.netplay_status, "Report sent to the moderation queue.");
    // Without a message id nothing can be sent.
    m.report_message_id[0] = 0;
    m.report_open = true;
    // An empty log afterwards shows that the press made no call at all, not just no report.
    np.calls.clear();
    press("Report Message", {"Send Report"});
    EXPECT_TRUE(np.calls.empty());
}

TEST_F(LobbyDialogs, RemoveInTheModerationListRedrawsFromTheNextFrame)
{
    LauncherModel& m = dialogs();
    // The last argument is the state: 1 is ignored and drawn dim, 2 is blocked and drawn in the
    // warning colour, and 0, used further down, takes the entry off the list.
    skiff_moderation_set("acct-a", "Alpha", 1);
    skiff_moderation_set("acct-b", "", 2);
    m.moderation_list_open = true;
    frame(2);
    EXPECT_TRUE(shows("Alpha"));
    EXPECT_TRUE(shows("(unknown)"));
    EXPECT_TRUE(drawn_in("Blocked", theme.warn));
    EXPECT_TRUE(drawn_in("Ignored", theme.text_dim));
    ImGuiWindow* w = window("Ignored & Blocked");
    ASSERT_NE(w, nullptr);
    // The button's ID is rebuilt the way Dear ImGui makes it: the table's name hashed with the
    // window's ID, then the row number's bytes, then the label. Every row has a "Remove", so the
    // row number is what tells them apart; row 0 is Alpha, added first.
    const int first = 0;
    const ImGuiID table = ImHashStr("##mod_list", 0, w->ID);
    press(ImHashStr("Remove", 0, ImHashData(&first, sizeof first, table)));
    // One entry goes and the other stays, so the removal during drawing must not disturb the row
    // that follows.
    EXPECT_EQ(skiff_moderation_count(), 1);
    EXPECT_FALSE(shows("Alpha"));
    EXPECT_TRUE(shows("(unknown)"));
    skiff_moderation_set("acct-b", "", 0);
    frame();
    EXPECT_TRUE(shows("Nobody is ignored or blocked."));
    press("Ignored & Blocked", {"Close"});
    EXPECT_FALSE(m.moderation_list_open);
}

TEST_F(LobbyDialogs, GuestPlanDownloadsAndTheirSentences)
{
    LauncherModel& m = room(false);
    // Index 1 is the flag of "Lobby Mods"; its Close button clears the same one at the end of this
    // test.
    m.lobby_dialogs[1] = true;
    frame(2);
    EXPECT_TRUE(shows("The host has not enabled any mods \xE2\x80\x94 vanilla match.")) << text;
    EXPECT_FALSE(shows("Download"));
    // Alpha is missing here and Beta is installed. Beta's two features stand on separate lines of
    // one string, and each gets its own "host runs" sentence.
    np.lobby_mods = {plan_mod("a.pkg", "Alpha", false), plan_mod("b.pkg", "Beta", true, "hud\nmusic")};
    np.ints["lobby_mods_missing"] = 1;
    np.ints["lobby_mods_can_download"] = 1;
    // Makes the download refuse to start, so the press below has to end in an explanation and not
    // in a progress display.
    np.ints["lobby_mods_download"] = -1;
    np.ints["mod_xfer_progress"] = -1;
    frame();
    EXPECT_TRUE(shows("1.0 \xE2\x80\x94 not installed")) << text;
    EXPECT_TRUE(shows("host runs: hud"));
    EXPECT_TRUE(shows("host runs: music"));
    EXPECT_TRUE(shows("1 mod(s) unavailable."));
    press("Lobby Mods", {"Download"});
    EXPECT_EQ(count("lobby_mods_download"), 1);
    EXPECT_STREQ(m.mod_status, "The download did not start. Leave and re-join to be offered these mods, or install "
                               "them yourself.");
    EXPECT_TRUE(shows("The download did not start.")) << text;
    // A second missing mod turns the button's label from "Download" to "Download All".
    np.lobby_mods.push_back(plan_mod("c.pkg", "Gamma", false));
    // Entry 2 is Gamma, just added. A note on one mod is enough for the general sentence about a
    // different dump.
    put(np.lobby_mods[2].local_note, "does not match your game image");
    np.ints["lobby_mods_missing"] = 2;
    frame();
    EXPECT_TRUE(shows("Download All"));
    EXPECT_TRUE(shows("One or more mods target a different dump of this game than yours."));
    np.table.lobby_mods_can_download = nullptr; // no such slot: downloads are taken as possible
    frame();
    EXPECT_TRUE(shows("Download All"));
    // Puts the table's own function back. Only the function pointer is taken from the temporary
    // fake, which is gone at the end of the statement.
    np.table.lobby_mods_can_download = FakeNetplay().table.lobby_mods_can_download;
    // With the slot present and answering 0, the button gives way to a sentence, although two mods
    // are still missing.
    np.ints["lobby_mods_can_download"] = 0;
    np.texts["mod_xfer_failed"] = "host left";
    frame();
    EXPECT_FALSE(shows("Download All"));
    EXPECT_TRUE(shows("This build cannot download mods from the host yet."));
    EXPECT_TRUE(shows("Transfer failed: host left"));
    press("Lobby Mods", {"Close"});
    EXPECT_FALSE(m.lobby_dialogs[1]);
    EXPECT_FALSE(shows("Lobby Mods"));
}

TEST_F(LobbyDialogs, HostSwitchesAFeatureAndTheRoomHearsOfIt)
{
    LauncherModel& m = room(true);
    mods.add_package("a.pkg", "Alpha Pack");
    FakeModFeature& f = mods.add_feature("a.pkg", "hud");
    put(f.record.name, "Big HUD");
    m.lobby_dialogs[1] = true;
    frame(2);
    EXPECT_TRUE(shows("Everyone in this lobby runs the mods you pick here."));
    ASSERT_TRUE(shows("Big HUD")) << text;
    EXPECT_TRUE(shows("(Alpha Pack 1.0.0)"));
    ImGuiWindow* list = window("##lobby_mod_list");
    ASSERT_NE(list, nullptr);
    // The switch's ID is nested under the package id and then the feature id, since "##en" is the
    // same for each feature. The hashing here has to follow that nesting from the list's window
    // down.
    press(ImHashStr("##en", 0, ImHashStr("hud", 0, ImHashStr("a.pkg", 0, list->ID))));
    EXPECT_EQ(std::count(mods.calls.begin(), mods.calls.end(), "feature_enable(a.pkg,hud,1)"), 1)
        << testing::PrintToString(mods.calls);
    // The room is told once, and after the provider accepted the change, so guests are not sent a
    // set of mods the host does not run.
    EXPECT_EQ(count("push_match_caps"), 1);
    // The provider now refuses changes. Its error text goes to the status, and the count of calls
    // to the room stays at the 1 from before.
    mods.mutator_result = 0;
    mods.error_text = "locked";
    press(ImHashStr("##en", 0, ImHashStr("hud", 0, ImHashStr("a.pkg", 0, list->ID))));
    EXPECT_EQ(count("push_match_caps"), 1) << "a refused switch is not sent";
    EXPECT_STREQ(m.mod_status, "locked");
}

TEST_F(LobbyDialogs, ModFilesNeededListsEachLabelOnceAndReopensOnlyWhenTheSetGrows)
{
    LauncherModel& m = room(false);
    mods.add_package("a.pkg", "Alpha");
    // Three requests in two features, with "Soundtrack disc" named by both. The dialog goes by
    // label, so two entries remain, each still "Not selected".
    mods.add_feature("a.pkg", "music").resources = {request("ost", "Soundtrack disc")};
    mods.add_feature("a.pkg", "voices").resources = {request("ost2", "Soundtrack disc"), request("vo", "Voice pack")};
    np.lobby_mods = {plan_mod("a.pkg", "Alpha", true, "music,voices")};
    frame(2);
    ASSERT_TRUE(shows("The host enabled mods that use files from your own copy of other games.")) << text;
    EXPECT_EQ(find("Soundtrack disc").size(), 1u) << "one entry per label";
    EXPECT_TRUE(shows("Voice pack"));
    EXPECT_TRUE(shows("(Alpha)"));
    EXPECT_EQ(find("Not selected").size(), 2u);
    // The argument is a list of package/feature keys separated by semicolons. The first voices key
    // gives "Soundtrack disc" and "Voice pack", its repeat adds nothing, "nokey" has no slash and
    // is skipped, and the unknown feature "none" appears under its own id.
    EXPECT_EQ(lobby_files_labels(&m, "a.pkg/voices;a.pkg/voices;nokey;a.pkg/none"), "Soundtrack disc, Voice pack, none");
    EXPECT_EQ(lobby_files_labels(&m, "nokey"), "");
    press("Mod files needed", {"Later"});
    EXPECT_FALSE(shows("Voice pack"));
    // Feature 1 is voices and its resource 1 is the voice pack. The soundtrack is still missing,
    // yet after "Later" a smaller set is no reason to ask again.
    mods.features[1].resources[1].present = 1; // one of the two chosen: the set shrank
    frame(2);
    EXPECT_FALSE(shows("Mod files needed"));
    EXPECT_FALSE(shows("Soundtrack disc"));
    mods.add_feature("a.pkg", "maps").resources = {request("map", "Map pack")};
    // The host's plan has to name the new feature as well as the provider; its file was not in the
    // set the player put off, so the dialog returns.
    np.lobby_mods[0] = plan_mod("a.pkg", "Alpha", true, "music,voices,maps");
    frame(2);
    EXPECT_TRUE(shows("Map pack")) << "a new file reopens it";
    // While Lobby Mods is open, or without a game image, it waits.
    m.lobby_dialogs[1] = true;
    frame(2);
    EXPECT_FALSE(shows("Map pack"));
}

} // namespace

namespace {

// P2's memory card: the facts as a table of the offer's flags, then the pictogram in a room
// (hovered for its tooltip, clicked by the host and by P2) and the page's line.
TEST_F(LobbyDialogs, MemoryCardPictogramStatesTipsAndClicks)
{
    // The first six flags are the situation: whether P2's launcher can offer a card, whether there
    // is one, whether it is offered, whether the viewer is P2, whether the host admits guest
    // cards, and whether the viewer is the host. The next three are what the pictogram must do.
    // The rows with guest cards off show that this wins over the state of P2's own card.
    struct Case {
        bool capable, has, share, self, guests_ok, host;
        bool in, clickable, lit;
        const char* tip; // the start of the tooltip
    } cases[] = {
        {true, true, true, false, true, true, true, true, true, "P2's memory card is in: Ann brings"},
        {true, true, true, false, true, false, true, false, true, "P2's memory card is in"},
        {true, true, true, false, false, true, false, true, true, "Guest memory cards are turned off by the host"},
        {true, false, false, false, false, false, false, false, true, "Guest memory cards are turned off"},
        {false, true, true, false, true, true, false, false, false, "Ann's launcher cannot bring a memory card"},
        {true, false, false, true, true, false, false, false, false, "No memory card enabled in your slot 1."},
        {true, false, false, false, true, true, false, false, false, "Ann has no slot-1 memory card to bring."},
        {true, true, false, true, true, false, false, true, true, "Bring your memory card:"},
        {true, true, false, false, true, true, false, false, true, "Ann has a memory card but has not offered it."},
    };
    for (const Case& c : cases) {
        SkiffLauncherCNetplayMember r = fake_member(1, "Ann", false, c.self);
        r.memcard_offer_present = c.capable;
        r.has_card = c.has;
        r.share = c.share;
        const LobbyCardFacts f = lobby_memcard_facts(r, c.guests_ok, c.host);
        const std::string what = c.tip;
        EXPECT_EQ(f.in, c.in) << what;
        EXPECT_EQ(f.clickable, c.clickable) << what;
        EXPECT_EQ(f.lit, c.lit) << what;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // tooltip begins with the row's text.
        EXPECT_EQ(std::string(f.tip).rfind(c.tip, 0), 0u) << f.tip;
    }
    SkiffLauncherCNetplayMember r = fake_member(1, "Ann", false, false);
    r.memcard_offer_present = r.has_card = r.share = 1;
    // The same offer seen by the host and by another player: the invitation to click belongs only
    // to the one whose click would do something.
    EXPECT_NE(std::string(lobby_memcard_facts(r, true, true).tip).find("\nClick to turn it off."), std::string::npos);
    EXPECT_EQ(std::string(lobby_memcard_facts(r, true, false).tip).find("Click"), std::string::npos);

    LauncherModel& m = room(true);
    np.members[1].memcard_offer_present = np.members[1].has_card = np.members[1].share = 1;
    np.ints["guest_memcard_get"] = 1;
    // This player's own slot 1 holds no card, which is published as the -1 in the calls counted
    // below.
    m.settings.memcard_enabled[0] = -1;
    frame(2);
    EXPECT_TRUE(shows("P2 (Ann) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match.")) << text;
    EXPECT_EQ(count("memcard_offer_set(0,-1)"), 2) << "each frame publishes this player's card (none here)";
    ImGuiWindow* seats = window("lobby_seats");
    ASSERT_NE(seats, nullptr);
    // The seat's number is part of the pictogram's ID and is hashed as the bytes of an int,
    // between the table's ID and the label.
    const int p2 = 1;
    const ImGuiID table = ImHashStr("lobby_players", 0, seats->ID);
    const ImGuiID card = ImHashStr("##p2_memcard", 0, ImHashData(&p2, sizeof p2, table));
    EXPECT_TRUE(hover("lobby_seats", card).find("Click to turn it off.") != std::string::npos);
    press(card);
    // The host's click turns guest cards off for the room, and the sentence about P2's card goes
    // with it.
    EXPECT_EQ(count("guest_memcard_set(0)"), 1) << testing::PrintToString(np.calls);
    frame();
    EXPECT_FALSE(shows("P2 (Ann) brings"));
    // A spectator seat numbered 1 gets no pictogram and no line.
    np.ints["guest_memcard_get"] = 0;
    np.ints["lobby_allow_spectators"] = 1;
    np.ints["lobby_max_spectators"] = 2;
    np.ints["spectator_slot[0]"] = 1;
    np.members[1].is_spectator = 1;
    frame(2);
    ASSERT_TRUE(shows("Spectators")) << text;
    // The same ID path as before with the spectator table in place of the players' one: where the
    // pictogram would be if a spectator had it.
    const ImGuiID spect =
        ImHashStr("##p2_memcard", 0, ImHashData(&p2, sizeof p2, ImHashStr("lobby_spectators", 0, seats->ID)));
    np.calls.clear();
    press(spect);
    // Guest cards are off at this point, so a live pictogram would answer the host's click by
    // turning them on, hence the 1.
    EXPECT_EQ(count("guest_memcard_set(1)"), 0) << "the host's click on a hidden card";
    np.ints["lobby_allow_spectators"] = 0;
    np.members[1].is_spectator = 0;
    // P2 itself turns its offer on with its slot-1 card.
    np.ints["is_host"] = 0;
    np.members[0].is_self = 0;
    np.members[1].is_self = 1;
    np.members[1].share = 0;
    // The host has to admit guest cards here, because P2's pictogram cannot be clicked while they
    // are off.
    np.ints["guest_memcard_get"] = 1;
    m.settings.memcard_enabled[0] = 1;
    m.settings.memcard_path[0][0] = 0;
    press(card);
    // Compared with the 0,-1 published earlier, the first number is now the offer switched on and
    // the second the setting of this player's slot 1.
    EXPECT_EQ(count("memcard_offer_set(1,1)"), 1) << testing::PrintToString(np.calls);
}

} // namespace
