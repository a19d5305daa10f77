// The room page's body and seat tables over the scriptable netplay table without a window: the
// drop rules of the seat tables as a table of cases with the table's call log, the kick box
// and status texts, the BIOS agreement lines, "Keep my seat" declining for 30 s with its
// countdown, "Game ROM needed" with Later and its reset, and "Leaving lobby…".
#include <cstdio>
#include <string>

#include "launcher/ui/launcher_lobby.h"
#include "launcher/ui/launcher_pages.h"
#include "tests/launcher/ui/lobby/lobby_ui.h"

namespace {

// Fixture for the room page's tests. The usual path is to fill the fake table's members and ints,
// run frames through the body that page() installs, and read back the frame's text, the model's
// lobby_status or the table's call log. The drop and kick tests call their rule functions directly
// and draw nothing.
class LobbyPage : public LobbyUi {
protected:
    // Joins a room of two seats, so a member in slot 2 or above has no seat row here. The body
    // keeps a reference to the model and runs only when a frame is drawn.
    LauncherModel& page(bool host, bool verified = true)
    {
        LauncherModel& m = joined(host, verified, 2);
        body = [&m, this] { draw_lobby(&m, theme); };
        return m;
    }
};

TEST_F(LobbyPage, DropsMoveSwapOrRefuseByRole)
{
    LauncherModel& m = page(true);
    SkiffLauncherCNetplayMember players[8] = {fake_member(0, "Hana", true, true), fake_member(1, "Ann")};
    bool present[8] = {true, true};
    SkiffLauncherCNetplayMember specs[4] = {fake_member(8, "Sue")};
    bool spresent[4] = {true};
    // Both tables look into the arrays above, so changing a row's is_self later needs no rebuild.
    // The fourth value is the first slot and the last is the label's letter: slot 3 reads as P4,
    // and slot 8 in the table starting at 8 reads as S1.
    const LobbySeatTable tables[2] = {{players, present, 4, 0, false, "P"}, {specs, spresent, 2, 8, true, "S"}};
    // target is the index of the table dropped on, while from and to are room slots: target 1 with
    // to 9 is the second spectator seat.
    struct Case {
        const char* what;
        bool host, self_is_ann, can_spectate, swap_slot;
        int target, from, to;
        const char* call;   // expected call ("" none)
        const char* status; // expected lobby_status
    } cases[] = {
        {"own seat", true, false, true, true, 0, 1, 1, "", ""},
        {"host moves a guest to a spectator seat", true, false, false, true, 1, 1, 9, "move_member(1,9)", ""},
        {"host moves a guest to an open seat", true, false, false, true, 0, 1, 2, "move_member(1,2)", ""},
        {"host into the spectators, allowed", true, false, true, true, 1, 0, 9, "move_member(0,9)", ""},
        {"host into the spectators, refused", true, false, false, true, 1, 0, 9, "",
         "This room cannot run the match with the host in the spectator table."},
        {"guest drops a foreign row", false, true, false, true, 0, 8, 2, "", ""},
        {"guest onto the host's occupied seat asks to swap", false, true, false, true, 0, 1, 0,
         "seat_swap_request(0)", ""},
        {"guest to an open seat", false, true, false, true, 0, 1, 3, "seat_move_self(3)", ""},
        {"guest to a spectator seat already taken, no swap slot", false, true, false, false, 1, 1, 8, "",
         "S1 is taken."},
        {"a seat of no table", false, true, false, true, 0, 5, 1, "", ""},
    };
    // The model, rows and fake table carry over between cases, so every input a case depends on is
    // set again here.
    for (const Case& c : cases) {
        np.calls.clear();
        np.ints["is_host"] = c.host;
        np.ints["host_can_spectate"] = c.can_spectate;
        players[0].is_self = !c.self_is_ann;
        players[1].is_self = c.self_is_ann;
        // A case without swapping clears this entry, so the others take it back from a fresh fake.
        // Only the function pointer is copied, which stays valid after the temporary is gone.
        np.table.seat_swap_request = c.swap_slot ? FakeNetplay().table.seat_swap_request : nullptr;
        m.lobby_status[0] = 0;
        lobby_seat_drop(&m, tables, 2, c.target, c.from, c.to);
        std::string made;
        // Log entries without an argument list are passed over. With no matching entry the string
        // stays empty, which is what the cases expecting no call compare against.
        for (const std::string& call : np.calls)
            if (call.find('(') != std::string::npos)
                made = call;
        EXPECT_EQ(made, c.call) << c.what;
        EXPECT_STREQ(m.lobby_status, c.status) << c.what;
    }
    // Refusals by the back end become texts.
    np.ints["is_host"] = 1;
    np.ints["move_member"] = -1;
    // The last case left Ann as the own row, so the host's row must be made the own one again to
    // match is_host.
    players[0].is_self = 1;
    players[1].is_self = 0;
    lobby_seat_drop(&m, tables, 2, 0, 1, 3);
    EXPECT_STREQ(m.lobby_status, "Could not move Ann to P4.");
    np.ints["is_host"] = 0;
    players[0].is_self = 0;
    players[1].is_self = 1;
    np.ints["seat_move_self"] = -1;
    // Slot 2 is named P3 in the text, as labels count from one.
    lobby_seat_drop(&m, tables, 2, 0, 1, 2);
    EXPECT_STREQ(m.lobby_status, "Could not move to P3 (seat refused by the host).");
}

// The viewer's role is judged before the seat: a guest over an empty seat still reads that only
// the host can kick. The last argument only changes the wording of an empty row, slot or seat.
TEST_F(LobbyPage, KickBoxTexts)
{
    struct Case {
        bool host, present, row_host, can_kick, spectator;
        const char* why;
    } cases[] = {
        {false, true, false, true, false, "Only the host can kick"},
        {false, false, false, true, true, "Only the host can kick"},
        {true, false, false, true, false, "Open slot"},
        {true, false, false, true, true, "Open seat"},
        {true, true, true, true, false, "Cannot kick the host"},
        {true, true, false, false, false, "Kick unavailable"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(lobby_kick_refusal(c.host, c.present, c.row_host, c.can_kick, c.spectator), c.why);
    // A null result means the kick is allowed; there is no text for that case.
    EXPECT_EQ(lobby_kick_refusal(true, true, false, true, false), nullptr);
}

TEST_F(LobbyPage, RowsStatusLatencyAndTheBiosAgreement)
{
    LauncherModel& m = page(false);
    np.members = {fake_member(0, "Hana", true), fake_member(1, "Me", false, true), fake_member(3, "Nope")};
    np.members[0].bios_offer_present = 1;
    np.members[0].can_scph1001 = 1;
    np.members[1].bios_offer_present = 1;
    np.members[1].can_scph1001 = 1;
    frame(2);
    EXPECT_TRUE(shows("2 / 2 seated"));
    EXPECT_TRUE(shows("Hana"));
    EXPECT_FALSE(shows("Nope")); // beyond the room's two seats
    EXPECT_TRUE(shows("20 ms"));
    EXPECT_TRUE(shows("\xE2\x80\x94")); // the own row's latency
    EXPECT_TRUE(shows("Host"));
    EXPECT_TRUE(shows("Connected"));
    EXPECT_TRUE(shows("All users agree on the retail BIOS for this session."));
    // One member without the retail BIOS is enough to switch the line for the whole room.
    np.members[1].can_scph1001 = 0;
    frame();
    EXPECT_TRUE(shows("1 or more users lacks the retail BIOS, using the built-in BIOS for this session instead."));
    // The own row still lacks the retail BIOS here, so this shows that the host's preference is
    // looked at before what the members have.
    np.members[0].prefer_openbios = 1;
    frame();
    EXPECT_TRUE(shows("Host has selected the built-in BIOS for this session."));
    np.members[0].is_host = 0; // no host row: no line
    frame();
    // This fragment is common to the three agreement lines above, so one check rules them all out.
    EXPECT_FALSE(shows("BIOS for this session"));
    EXPECT_FALSE(shows("Drag a row")); // guests get no hint
    np.ints["in_lobby"] = 0;
    frame();
    EXPECT_TRUE(shows("Leaving lobby\xE2\x80\xA6"));
    EXPECT_FALSE(shows("PLAYERS"));
    (void)m;
}

TEST_F(LobbyPage, RowsSayWhoNeedsModsOrFilesAndTheFooterListsThem)
{
    LauncherModel& m = joined(true, true, 4);
    body = [&m, this] { draw_lobby(&m, theme); };
    mods.add_package("pk", "Pack");
    FakeModFeature& hd = mods.add_feature("pk", "hd");
    SkiffLauncherCModResource donor{};
    std::snprintf(donor.label, sizeof donor.label, "Donor disc");
    donor.required = 1;
    hd.resources = {donor};
    // mods_known is what makes the two missing counts valid. The keys are package/feature pairs,
    // each closed by a semicolon.
    auto standing = [](SkiffLauncherCNetplayMember r, int mods_missing, int files, const char* keys) {
        r.mods_known = 1;
        r.missing_mods = mods_missing;
        r.missing_files = files;
        std::snprintf(r.missing_file_keys, sizeof r.missing_file_keys, "%s", keys);
        return r;
    };
    SkiffLauncherCNetplayMember unknown = fake_member(3, "Cy");
    unknown.missing_mods = 4; // not known: not counted
    // Ann lacks a mod as well as a file; Out sits beyond the room's four seats.
    np.members = {standing(fake_member(0, "Hana", true, true), 0, 1, "pk/hd;"),
                  standing(fake_member(1, "Ann"), 1, 1, "pk/hd;"), standing(fake_member(2, "Bob"), 0, 1, "pk/hd;pk/x;"),
                  unknown, standing(fake_member(4, "Out"), 0, 1, "pk/hd;")};
    frame(2);
    EXPECT_TRUE(shows("Needs mods")) << text;
    EXPECT_TRUE(shows("Needs files"));
    EXPECT_TRUE(shows("Host"));
    EXPECT_TRUE(shows("Connected")) << "Cy's standing is not known";
    LobbySnapshot s;
    np_lobby_snapshot(&m, &np.table, &s);
    // Of the five members only Bob counts: Hana is the host, Ann goes to the not-ready list, Cy's
    // standing is unknown and Out has no seat.
    EXPECT_EQ(s.needs_files_count, 1) << "Ann lacks mods first, the host is not counted";
    // pk/hd resolves to its feature's file label. No feature pk/x exists, so the part after the
    // slash stands in for it.
    EXPECT_STREQ(s.needs_files_text, "Bob (Donor disc, x)");
    EXPECT_EQ(s.not_ready_count, 1);
    EXPECT_STREQ(s.not_ready_names, "Ann");
    EXPECT_STREQ(lobby_play_blocked(s), "Waiting for every player to be ready (their copy of the game, or this lobby's mods)");
}

TEST_F(LobbyPage, KeepMySeatDeclinesForThirtySecondsWithItsCountdown)
{
    page(false);
    np.members = {fake_member(0, "Hana", true), fake_member(1, "Me", false, true)};
    // Reports the same request from slot 0 on every poll while "incoming" is set, so an answer
    // does not make it go away. That is what lets the test see repeated refusals and the
    // question's return.
    np.table.seat_swap_incoming = [](void* u, char* name, size_t size, int32_t* from) -> int32_t {
        FakeNetplay* f = static_cast<FakeNetplay*>(u);
        if (!f->ints["incoming"])
            return 0;
        std::snprintf(name, size, "%s", "Hana");
        *from = 0;
        return 1;
    };
    np.ints["incoming"] = 1;
    frame(2);
    EXPECT_TRUE(shows("Hana wants to swap seats with you."));
    EXPECT_TRUE(shows("They are in P1; you would move there."));
    press("Swap seats?", {"Keep my seat"});
    EXPECT_GE(count("seat_swap_respond(0)"), 1);
    // Drops the answer given by the button, so the count at the end covers only the automatic
    // ones.
    np.calls.clear();
    std::vector<int> shown;
    // Runs 1860 frames, about 31 s at 60 frames a second: 1800 for the declining time and some 60
    // more for the question to come back.
    for (int i = 0; i < 31 * 60; i++) {
        frame();
        int left = 0;
        // Reads the seconds left and records a value only when it changes, so 30 down to 1 gives
        // thirty entries however many frames show each number.
        if (std::sscanf(text.c_str() + (text.find("another ") == std::string::npos ? 0 : text.find("another ")),
                        "another %d s", &left) == 1 &&
            (shown.empty() || shown.back() != left))
            shown.push_back(left);
        if (shows("Declining seat requests")) {
            EXPECT_FALSE(shows("wants to swap seats")) << i;
        }
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 30);
    EXPECT_EQ(shown.back(), 1);
    EXPECT_EQ(shown.size(), 30u);
    EXPECT_GE(count("seat_swap_respond(0)"), 1700); // every request in the 30 s answered no
    EXPECT_TRUE(shows("Hana wants to swap seats with you.")); // asked again after the 30 s
}

// The room page shows the back end's errors in its own status line: a code as its text, and the
// sentence a match that ended left (the way back to the room) as it is.
TEST_F(LobbyPage, ErrorsAndTheLastMatchsEndShowUnderPlayers)
{
    LauncherModel& m = page(true);
    np.members = {fake_member(0, "Hana", true, true), fake_member(1, "Ann")};
    np.texts["last_error"] = "The match ended: the other player left or stopped responding.";
    frame(2);
    EXPECT_STREQ(m.lobby_status, "The match ended: the other player left or stopped responding.");
    EXPECT_TRUE(shows("The match ended: the other player left or stopped responding.")) << text;
    // The page empties the error once it has taken it, while lobby_status keeps the text. Each
    // later error is therefore set anew before its frame.
    EXPECT_EQ(np.texts["last_error"], "");
    np.texts["last_error"] = "peer_disconnected";
    frame();
    EXPECT_STREQ(m.lobby_status, "The other player stopped responding. Rejoin to retry.");
    // A code with no text of its own is shown raw behind a general prefix.
    np.texts["last_error"] = "no_such_code";
    frame();
    EXPECT_STREQ(m.lobby_status, "Lobby error: no_such_code");
    EXPECT_STREQ(m.netplay_status, "");
}

TEST_F(LobbyPage, GameRomNeededLaterAndItsReset)
{
    LauncherModel& m = page(false, false);
    np.members = {fake_member(0, "Hana", true), fake_member(1, "Me", false, true)};
    frame(2);
    EXPECT_TRUE(shows("Every player runs the match from their own copy of")) << text;
    EXPECT_TRUE(shows("Select your Disc so the")) << text;
    press("Game ROM needed", {"Later"});
    frame(2);
    EXPECT_FALSE(shows("Every player runs the match"));
    // The dismissal is kept outside the model, as the call takes no argument. It is cleared while
    // drawing, so a frame must run after the image is set before the flag is read again.
    EXPECT_TRUE(lobby_rom_dismissed());
    launcher_model_set_rom(&m, file("game.cue").c_str());
    frame();
    EXPECT_FALSE(lobby_rom_dismissed()); // the image came: a later loss asks again
    // A path that does not exist leaves the room without a usable image again. The box returns
    // only because the frame before cleared the dismissal; with the flag still set it would stay
    // hidden.
    launcher_model_set_rom(&m, "/nonexistent/gone.cue");
    frame(2);
    EXPECT_TRUE(shows("Every player runs the match")) << text;
}

} // namespace
