// The launcher's social and seat callbacks over the lobby client seated by server messages (its
// queued ops read back as JSON): chat text cleaning, chat and player rows, the room chat
// emptied when the player enters or leaves a room, the account state lines, automatch and
// spectators and their LAN guards, seat requests, and the room's mod rows against test
// packages of the mod provider in a child process.
#include "host/startup/launcher_bridge.h"
#include "mods/runtime/mod_launcher_provider.h"
#include "netplay/lib/sknt_account.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/lobby_automatch.h"
#include "netplay/lobby/np_lan_seats.h"
#include "netplay/lobby/np_match.h"
#include "tests/mods/runtime/netplay_fixture.h"
#include "tests/netplay/lobby/np_match_fixture.h"
#include "tests/support/child_process.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The tests call through the same table the launcher receives, so they check which function sits
// in each slot as well as what it does. Being a reference, it sees the table as fill_table last
// left it.
SkiffLauncherCNetplayCallbacks& np = g_lnch_netplay_callbacks;

// The table as start-up hands it to the launcher, with the room's mod slots.
void fill_table(void)
{
    // The flag is raised only while the table is filled, which brings in the room's mod slots, and
    // goes back to 0 so that the tests themselves run with negotiation off.
    g_netplay_content_negotiation = 1;
    ae_fill_psx_launcher_game_info(nullptr, "T", nullptr, 2, 0, 0, 0, 0, nullptr, 0, 0);
    g_netplay_content_negotiation = 0;
}

// Automatch state, the LAN chat ring and the seated flag are globals that outlive a test. They are
// cleared on the way in and again on the way out, so neither an earlier test nor a later one is
// affected by this one.
struct NpSocial : NpMatchTest {
    NpSocial()
    {
        fill_table();
        automatch_welcome_reset();
        ae_np_lan_chat_clear();
        g_lnch_chat_was_seated = 0;
    }
    ~NpSocial() override
    {
        automatch_welcome_reset();
        ae_np_lan_chat_clear();
        g_lnch_chat_was_seated = 0;
    }
};

// Text of the newest queued message with this op. The two placeholders keep apart a message that
// was not queued at all and one that was queued without a text field.
std::string last_text(const char* op)
{
    const auto sent = queued(op);
    return sent.empty() ? std::string("<none>") : sent.back().value("text", std::string("<no text>"));
}

} // namespace

TEST_F(NpSocial, ChatTextIsCutCleanedAndRefusedWhenNothingIsLeft)
{
    // The cut falls inside the second run of letters: 255 characters are the 200 a's and the first
    // 55 b's, so a cut at the wrong length or from the wrong end shows in the comparison.
    const std::string long_line = std::string(200, 'a') + std::string(100, 'b');
    // When adding rows, remember that a \x escape takes in each hex digit that follows it. The
    // letters after the escapes here are x and y, which are not hex digits; an a or a 1 in their
    // place would become part of the character.
    struct Case {
        const char* name;
        const char* text;
        int rc;
        std::string sent;
    } cases[] = {
        {"300 characters", long_line.c_str(), 0, long_line.substr(0, 255)},
        {"line breaks become spaces", "a\r\nb", 0, "a  b"},
        {"other control characters go", "\x01x\x1fy\t", 0, "xy"},
        {"bytes 127 and above stay", "\x7f\xc3\xa9~", 0, "\x7f\xc3\xa9~"},
        {"control characters only", "\x01\x02\x1b\x1f", -1, "<none>"},
        {"empty", "", -1, "<none>"},
        {"null", nullptr, -1, "<none>"},
    };
    host_room();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        clear_queue();
        // Both chats are held to the same expectations, return value and cleaned text alike, so a
        // change to the cleaning has to reach both.
        EXPECT_EQ(np.chat_send(np.user, k.text), k.rc);
        EXPECT_EQ(last_text("chat"), k.sent);
        EXPECT_EQ(np.server_chat_send(np.user, k.text), k.rc);
        EXPECT_EQ(last_text("server_chat"), k.sent);
    }
    // Outside a room the room chat is refused by the client; the server chat still goes.
    psx_lobby_leave();
    // Emptied after leaving, so that a message queued by the departure itself is not counted.
    clear_queue();
    EXPECT_EQ(np.chat_send(np.user, "hi"), -1);
    EXPECT_EQ(np.server_chat_send(np.user, "hi"), 0);
    // In LAN mode the server chat, reports and block lists are refused; not connected, the server chat too.
    g_lnch_hosting_lan = 1;
    clear_queue();
    const char* ids[] = {"m1"};
    EXPECT_EQ(np.server_chat_send(np.user, "hi"), -1);
    EXPECT_EQ(np.chat_report(np.user, ids, 1, "spam", ""), -1);
    EXPECT_EQ(np.set_blocks(np.user, "acc1"), -1);
    EXPECT_EQ(np.server_chat_count(np.user), 0);
    // The refusals happen on this side: no message was put in the queue by any of the calls above.
    EXPECT_EQ(g_lc.pending_count, 0);
    g_lnch_hosting_lan = 0;
    // Clearing the client's connection flag stands in for a lost connection; no socket is
    // involved. It is set again below because the block list needs it.
    g_lc.tcp_connected = 0;
    EXPECT_EQ(np.server_chat_send(np.user, "hi"), -1);
    EXPECT_EQ(np.online_count(np.user), 0);
    g_lc.tcp_connected = 1;
    EXPECT_EQ(np.set_blocks(np.user, "acc1;acc2"), 0);
    // The launcher hands over one string with semicolons between the accounts, and the message
    // carries them as a JSON array.
    EXPECT_EQ(queued("set_blocks").at(0)["accounts"], nlohmann::json({"acc1", "acc2"}));
}

TEST_F(NpSocial, ChatLinesAndPlayersOnlineAreCopiedFieldByField)
{
    host_room();
    lobby_msg(R"({"op":"chat","text":"hello","from_player_id":"g","from":"Gus","mid":"m-7","from_account":"acc-g"})");
    lobby_msg(R"({"op":"chat","text":"Gus joined","from":"","system":true})");
    lobby_msg(R"({"op":"server_chat","text":"anyone?","from_player_id":"x","from":"Xi","mid":"s-1","from_account":"acc-x"})");
    ASSERT_EQ(np.chat_count(np.user), 2);
    SkiffLauncherCNetplayChatMessage m;
    // Filling the struct with 0x5a makes a field the callback forgets to write show up as garbage.
    // With a zeroed struct, a forgotten flag or empty string would pass unnoticed. The same trick
    // is used for the other structs below.
    std::memset(&m, 0x5a, sizeof m);
    ASSERT_EQ(np.chat_get(np.user, 0, &m), 1);
    EXPECT_STREQ(m.from, "Gus");
    EXPECT_STREQ(m.text, "hello");
    EXPECT_STREQ(m.mid, "m-7");
    EXPECT_STREQ(m.from_account, "acc-g");
    // The sender id "g" is another player's, so the line is not marked as this player's own.
    EXPECT_EQ(m.is_self, 0);
    EXPECT_EQ(m.system, 0);
    ASSERT_EQ(np.chat_get(np.user, 1, &m), 1);
    EXPECT_EQ(m.system, 1);
    // One past the last line and a null target both return 0, so a launcher loop that runs too far
    // gets a refusal, not a stale row.
    EXPECT_EQ(np.chat_get(np.user, 2, &m), 0);
    EXPECT_EQ(np.chat_get(np.user, 0, nullptr), 0);
    ASSERT_EQ(np.server_chat_count(np.user), 1);
    ASSERT_EQ(np.server_chat_get(np.user, 0, &m), 1);
    EXPECT_STREQ(m.from, "Xi");
    EXPECT_STREQ(m.mid, "s-1");

    // The rows cover three situations: this player hosting a room, a player in no room, and one
    // with an empty tag. The last matters because an empty string is a prefix of any id, so a
    // plain prefix test would mark Nobody as this player.
    lobby_msg(R"({"op":"lobby_list","lobbies":[],"players":[)"
              R"({"display_name":"Me","tag":"me","account":"acc-me","country":"FI","lobby_id":"L1","lobby_name":"Den","hosting":true},)"
              R"({"display_name":"Ann","tag":"an","account":"acc-a","country":"SE"},)"
              R"({"display_name":"Nobody","tag":""}]})");
    ASSERT_EQ(np.online_count(np.user), 3);
    // What each copied row must hold. Fields absent from the JSON, such as Ann's room and Nobody's
    // country and account, are expected as empty strings and zeros.
    struct Row {
        const char* name;
        const char* country;
        const char* account;
        const char* room;
        int in_room, hosting, self;
    } rows[] = {{"Me", "FI", "acc-me", "Den", 1, 1, 1}, {"Ann", "SE", "acc-a", "", 0, 0, 0}, {"Nobody", "", "", "", 0, 0, 0}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(rows[i].name);
        SkiffLauncherCNetplayOnlinePlayer p;
        std::memset(&p, 0x5a, sizeof p);
        ASSERT_EQ(np.online_get(np.user, i, &p), 1);
        EXPECT_STREQ(p.display_name, rows[i].name);
        EXPECT_STREQ(p.country, rows[i].country);
        EXPECT_STREQ(p.account, rows[i].account);
        EXPECT_STREQ(p.lobby_name, rows[i].room);
        EXPECT_EQ(p.in_lobby, rows[i].in_room);
        EXPECT_EQ(p.hosting, rows[i].hosting);
        EXPECT_EQ(p.is_self, rows[i].self) << "a short tag the local id begins with";
    }
    SkiffLauncherCNetplayOnlinePlayer p{};
    EXPECT_EQ(np.online_get(np.user, 3, &p), 0);
    EXPECT_EQ(np.online_get(np.user, 0, nullptr), 0);
}

TEST_F(NpSocial, EnteringOrLeavingARoomEmptiesTheRoomChat)
{
    auto push = [](const char* text) { ae_np_lan_chat_push("id-a", "Ann", text, false); };
    // The steps are one story and not separate cases: the ring and the seated flag carry over from
    // row to row, so reordering or removing a row changes what the next ones expect. For example,
    // the 3 lines pushed in the LAN room are still in the ring after the move online, where the
    // shown count is 0 because the online room has its own chat.
    struct Step {
        const char* name;
        int lan, online_room;
        int pushed;  // lines put into the LAN ring before the call
        int count;   // the count the launcher is shown
        int ring;    // lines the ring holds after the call
    } steps[] = {
        {"no room yet: the ring is left alone", 0, 0, 2, 0, 2},
        {"into a LAN room: emptied", 1, 0, 0, 0, 0},
        {"lines in the LAN room", 1, 0, 3, 3, 3},
        {"LAN room to online room: both seated, kept", 0, 1, 0, 0, 3},
        {"out of every room: emptied", 0, 0, 0, 0, 0},
        {"lines while outside", 0, 0, 1, 0, 1},
        {"into an online room: emptied", 0, 1, 0, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        g_lnch_hosting_lan = uint8_t(s.lan);
        // A room is entered only when there is none yet, and left when the row wants none, so
        // consecutive rows in the same place do not cause an extra change of seat.
        if (s.online_room && !psx_lobby_in_lobby())
            host_room();
        if (!s.online_room)
            psx_lobby_leave();
        for (int i = 0; i < s.pushed; i++)
            push("line");
        // This call does more than count. It compares the present seat with the remembered one and
        // empties the ring when they differ: on the step into the LAN room nothing else runs
        // between the old 2 lines and the empty ring. The checks below must therefore come after
        // it.
        EXPECT_EQ(np.chat_count(np.user), s.count);
        EXPECT_EQ(g_lnch_lan_chat_count, s.ring);
        // A LAN room and an online room both count as seated, which is why moving straight from
        // one to the other keeps the ring.
        EXPECT_EQ(g_lnch_chat_was_seated, s.lan || s.online_room ? 1 : 0);
        if (s.ring == 0)
            EXPECT_EQ(g_lnch_lan_chat_seq_base, g_lnch_lan_chat_seq) << "numbering goes on after the emptied lines";
    }
    // A LAN row: the ring's entry, local by id, numbered from the base; no message id or account.
    g_lnch_hosting_lan = 1;
    // The last step left the player in an online room with an empty ring. Turning LAN mode on is
    // thus a move between two rooms, and the two lines pushed here stay at indexes 0 and 1. With
    // both modes on, the LAN ring is the one that is read.
    ae_np_lan_chat_push(ae_np_lan_local_player_id(), "Me", "mine", false);
    ae_np_lan_chat_push("", "", "Ann has left.", true);
    SkiffLauncherCNetplayChatMessage m;
    std::memset(&m, 0x5a, sizeof m);
    ASSERT_EQ(np.chat_get(np.user, 0, &m), 1);
    EXPECT_STREQ(m.from, "Me");
    EXPECT_STREQ(m.text, "mine");
    EXPECT_STREQ(m.mid, "");
    EXPECT_STREQ(m.from_account, "");
    EXPECT_EQ(m.is_self, 1);
    EXPECT_EQ(m.system, 0);
    EXPECT_EQ(uint32_t(m.seq), g_lnch_lan_chat_seq_base);
    ASSERT_EQ(np.chat_get(np.user, 1, &m), 1);
    // The system line was pushed with an empty player id, which must not be taken for the local
    // player.
    EXPECT_EQ(m.is_self, 0);
    EXPECT_EQ(m.system, 1);
    EXPECT_EQ(uint32_t(m.seq), g_lnch_lan_chat_seq_base + 1);
    EXPECT_EQ(np.chat_get(np.user, 2, &m), 0);
    EXPECT_EQ(np.chat_get(np.user, -1, &m), 0);
}

TEST(NpAccount, StateIsLoggedOncePerChange)
{
    // The sign-in is process-wide: a child signs in against a port nobody listens on.
    fill_table();
    ScratchDir dir;
    EXPECT_EQ(in_child([&] {
        // Keeps the stored secret inside the scratch folder, away from the one a real player may
        // have. It is set before the account code is initialised.
        sknt_account_set_secret_path((dir / "netplay_secret").c_str());
        sknt_account_init("ws://127.0.0.1:9/");
        testing::internal::CaptureStderr();
        // Polling before a sign-in must write nothing: the expected log below begins with the
        // sign-in request, so a line from these three calls would fail the comparison.
        for (int i = 0; i < 3; i++)
            np.account_state(np.user);
        const int accepted = np.account_login_begin(np.user);
        int state = 0;
        // Waits for state 3, where the failed sign-in ends, for at most 400 polls with 10 ms of
        // sleep each, or about four seconds. The limit keeps a sign-in that hangs from hanging the
        // test.
        for (int i = 0; i < 400 && state != 3; i++) {
            state = np.account_state(np.user);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Further polls in the final state must not repeat its lines, which is the "once per
        // change" half of the test.
        for (int i = 0; i < 5; i++)
            np.account_state(np.user);
        const std::string log = testing::internal::GetCapturedStderr();
        // The failure text is taken from the account code and not spelled out, as the reason for a
        // refused connection can be worded differently from one system to another.
        const std::string failure = std::string("netplay.account: failure=") + sknt_account_error() + "\n";
        EXPECT_EQ(accepted, 1);
        EXPECT_EQ(state, 3);
        EXPECT_STRNE(sknt_account_error(), "");
        // The sign-in runs on its own thread: a refusal that comes at once can pass the connecting
        // state between two polls, so that state is seen once or not at all, never twice.
        const std::string asked = "netplay.account: sign-in request accepted=1\n";
        const std::string ended = "netplay.account: state=3\n" + failure;
        EXPECT_TRUE(log == asked + "netplay.account: state=1\n" + ended || log == asked + ended) << log;
        // A failed EXPECT inside the child is recorded in the child alone. Returning whether there
        // was one, and comparing the result of in_child with 1 outside, is what makes the parent's
        // test fail too.
        return !testing::Test::HasFailure();
    }, false), 1);
}

TEST_F(NpSocial, AutomatchOnlyOnlineWithRulesetsAskedOnce)
{
    psx_lobby_set_disc_fp(std::string(64, 'a').c_str());
    // Each situation that rules automatch out. The LAN host row keeps the connection up, so there
    // it is the LAN flag by itself that must refuse.
    const struct {
        const char* name;
        int lan, connected;
    } guards[] = {{"LAN host", 1, 1}, {"not connected", 0, 0}};
    for (const auto& g : guards) {
        SCOPED_TRACE(g.name);
        g_lnch_hosting_lan = uint8_t(g.lan);
        g_lc.tcp_connected = g.connected;
        clear_queue();
        EXPECT_EQ(np.automatch_available(np.user), 0);
        EXPECT_EQ(np.automatch_queue(np.user, "r0"), -1);
        EXPECT_EQ(g_lc.pending_count, 0) << "nothing asked of the server";
    }
    g_lnch_hosting_lan = 0;
    g_lc.tcp_connected = 1;
    clear_queue();
    // The first call finds no rulesets and asks for them; the second comes while the answer is
    // still outstanding. Both say "not available", and the queue must hold a single request.
    EXPECT_EQ(np.automatch_available(np.user), 0);
    EXPECT_EQ(np.automatch_available(np.user), 0);
    EXPECT_EQ(queued("automatch_rulesets").size(), 1u) << "the rulesets are asked for once";
    // The first ruleset has a seat count of 0 and the second leaves out the summary and version,
    // so the reply exercises the fallback as well as the plain copy.
    lobby_msg(R"({"op":"automatch_rulesets_ok","rulesets":[)"
              R"({"id":"duel","label":"Duel","caps_summary":"rollback","game_version":"1.0","max_slots":0},)"
              R"({"id":"trio","label":"Trio","max_slots":3}]})");
    EXPECT_EQ(np.automatch_available(np.user), 1);
    ASSERT_EQ(np.automatch_ruleset_count(np.user), 2);
    SkiffLauncherCNetplayRuleset r{};
    ASSERT_EQ(np.automatch_ruleset_get(np.user, 0, &r), 1);
    EXPECT_STREQ(r.id, "duel");
    EXPECT_STREQ(r.name, "Duel");
    EXPECT_STREQ(r.description, "rollback");
    EXPECT_STREQ(r.tag, "1.0");
    EXPECT_EQ(r.players, 2) << "a seat count below 1 shows 2";
    ASSERT_EQ(np.automatch_ruleset_get(np.user, 1, &r), 1);
    EXPECT_EQ(r.players, 3);
    EXPECT_EQ(np.automatch_ruleset_get(np.user, 2, &r), 0);
    EXPECT_EQ(np.automatch_ruleset_get(np.user, 0, nullptr), 0);
    // With a round trip time already in place the queue message goes out within the call, so it
    // can be looked for straight away.
    g_am.rtt_ms = 30; // measured: no probe
    clear_queue();
    EXPECT_EQ(np.automatch_queue(np.user, "duel"), 0);
    const auto q = queued("automatch_queue");
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0]["titles"][0]["ruleset_id"], "duel");
    EXPECT_EQ(q[0]["mods_enabled"], false);
    EXPECT_EQ(q[0]["mod_exempt"], nlohmann::json::array());
    // The first request is still waiting, so a second is refused, even for the same ruleset.
    EXPECT_EQ(np.automatch_queue(np.user, "duel"), -1) << "one queue at a time";
    lobby_msg(R"({"op":"automatch_found","match_id":"M1","opponent":{"handle":"Zed","discord_username":"zed#1","country":"DE"},)"
              R"("ruleset_id":"duel","ruleset_label":"Duel","est_rtt_ms":42,"accept_secs":15})");
    EXPECT_EQ(np.automatch_state(np.user), 2);
    SkiffLauncherCNetplayFound f;
    std::memset(&f, 0x5a, sizeof f);
    ASSERT_EQ(np.automatch_found_get(np.user, &f), 1);
    EXPECT_STREQ(f.opponent, "Zed");
    EXPECT_STREQ(f.opponent_account, "zed#1");
    EXPECT_STREQ(f.country, "DE");
    EXPECT_STREQ(f.ruleset, "Duel");
    EXPECT_EQ(f.latency_ms, 42);
    // The time left runs down from the 15 seconds in the message, so a second may have begun to
    // pass by the time it is read. Either 14 or 15 is right.
    EXPECT_GE(f.accept_secs, 14);
    EXPECT_LE(f.accept_secs, 15);
    EXPECT_EQ(np.automatch_found_get(np.user, nullptr), 0);
    // Accepting moves the state from 2, match found, to 3 without waiting for a reply from the
    // server.
    EXPECT_EQ(np.automatch_accept(np.user, 1), 0);
    EXPECT_EQ(np.automatch_state(np.user), 3);
}

TEST_F(NpSocial, SpectatorsOnlyInAnOnlineRoom)
{
    // Expected answers for each place the player can be in. Spectator seats are numbered from 64,
    // so index 0 is seat 64 and index 3 is seat 67. Index 4 gives -1, while index 3 is valid
    // although this room allows only two spectators: the seat lookup goes by the fixed range and
    // not by the room's maximum.
    struct Case {
        const char* name;
        int lan;       // 0 online, 1 LAN host, 2 LAN guest
        bool room;     // an online room (the host's, with two spectator places)
        int allow, max, count, slot0, slot3, slot4, can_spectate;
    } cases[] = {
        {"online host", 0, true, 1, 2, 1, 64, 67, -1, 1},
        {"no room", 0, false, 0, 0, 0, -1, -1, -1, 0},
        {"LAN host", 1, true, 0, 0, 0, -1, -1, -1, 0},
        {"LAN guest", 2, true, 0, 0, 0, -1, -1, -1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        psx_lobby_leave();
        // The LAN rows get the online room too. Their zeros then show that LAN mode hides a room
        // that is really there, and not just that there was no room to report.
        if (k.room)
            host_room("", R"("allow_spectators":true,"max_spectators":2,"spectator_count":1,"spectators":[)" +
                              lobby_member("s", 64) + "],");
        g_lnch_hosting_lan = k.lan == 1;
        g_lnch_joined_lan = k.lan == 2;
        EXPECT_EQ(np.lobby_allow_spectators(np.user), k.allow);
        EXPECT_EQ(np.lobby_max_spectators(np.user), k.max);
        EXPECT_EQ(np.lobby_spectator_count(np.user), k.count);
        EXPECT_EQ(np.local_is_spectator(np.user), 0);
        EXPECT_EQ(np.spectator_slot(np.user, 0), k.slot0);
        EXPECT_EQ(np.spectator_slot(np.user, 3), k.slot3);
        EXPECT_EQ(np.spectator_slot(np.user, 4), k.slot4);
        EXPECT_EQ(np.spectator_slot(np.user, -1), -1);
        EXPECT_EQ(np.host_can_spectate(np.user), k.can_spectate);
        // The preference for rooms this player creates changes only outside LAN mode.
        psx_lobby_set_allow_spectators(0);
        // The preference was put to 0 directly in the lobby client just before. If the callback
        // refuses the change in LAN mode, the getter still reads 0; online it reads the new 1.
        np.allow_spectators_set(np.user, 1);
        EXPECT_EQ(np.allow_spectators_get(np.user), k.lan ? 0 : 1);
    }
    // Both LAN flags are cleared first, so that the 0 below is due to being a guest and not to the
    // LAN guard.
    g_lnch_hosting_lan = g_lnch_joined_lan = 0;
    psx_lobby_leave();
    guest_room();
    EXPECT_EQ(np.host_can_spectate(np.user), 0) << "a guest of an online room";
}

TEST_F(NpSocial, OnlineSeatRequestsGoToTheServer)
{
    // This player sits in seat 1 as a guest and x in seat 2, which leaves seat 3 free for the move
    // and seat 2 taken for the swap.
    guest_room(", " + lobby_member("x", 2));
    clear_queue();
    EXPECT_EQ(np.seat_move_self(np.user, 3), 0);
    EXPECT_EQ(np.seat_swap_request(np.user, 2), 0);
    EXPECT_EQ(queued("seat_move").size(), 1u);
    EXPECT_EQ(queued("seat_swap_request").size(), 1u);
    EXPECT_EQ(np.seat_swap_outgoing(np.user), psx_lobby_seat_swap_outgoing());
    lobby_msg(R"({"op":"seat_swap_ask","asker_player_id":"x","asker_name":"Xi","from_slot":2})");
    // The buffer starts full of # without a terminator, so the comparison below passes only if the
    // callback writes the name and ends it within the size given.
    char name[8] = "#######";
    int32_t seat = -1;
    ASSERT_EQ(np.seat_swap_incoming(np.user, name, sizeof name, &seat), 1);
    EXPECT_STREQ(name, "Xi");
    EXPECT_EQ(seat, 2);
    EXPECT_EQ(np.seat_swap_respond(np.user, 1), 0);
    ASSERT_EQ(queued("seat_swap_answer").size(), 1u);
    lobby_msg(R"({"op":"seat_swap_result","accept":true})");
    // An accepted swap reads as 2 and stays so until it is cleared. After seat_swap_clear both the
    // outgoing result and the incoming question are gone.
    EXPECT_EQ(np.seat_swap_outgoing(np.user), 2);
    np.seat_swap_clear(np.user);
    EXPECT_EQ(np.seat_swap_outgoing(np.user), 0);
    EXPECT_EQ(np.seat_swap_incoming(np.user, name, sizeof name, &seat), 0);
    psx_lobby_leave();
    EXPECT_EQ(np.seat_move_self(np.user, 1), -1) << "outside a room";
}

TEST_F(NpSocial, MissingModsAndTheirTransferComeFromTheServer)
{
    host_room();
    // The list of missing mods arrives as part of an error message from the server and is kept by
    // the lobby client, from which the callbacks below read it.
    lobby_msg(R"({"op":"error","code":"need_mods","can_transfer":true,"need_mods":[)"
              R"({"id":"pack.a","ver":"2.0","name":"Pack A","builtin":false,"size":1234}]})");
    ASSERT_EQ(np.need_mods_count(np.user), 1);
    SkiffLauncherCNetplayNeedMod m;
    std::memset(&m, 0x5a, sizeof m);
    ASSERT_EQ(np.need_mods_get(np.user, 0, &m), 1);
    EXPECT_STREQ(m.id, "pack.a");
    EXPECT_STREQ(m.version, "2.0");
    EXPECT_STREQ(m.name, "Pack A");
    EXPECT_EQ(m.builtin, 0);
    EXPECT_EQ(m.size, 1234u);
    EXPECT_EQ(np.need_mods_get(np.user, 1, &m), 0);
    EXPECT_EQ(np.need_mods_get(np.user, 0, nullptr), 0);
    // The lobby client offers no transfer from the host: the slots say what it says.
    EXPECT_EQ(np.need_mods_can_transfer(np.user), psx_lobby_need_mods_can_transfer());
    EXPECT_EQ(np.lobby_mods_can_download(np.user), psx_lobby_need_mods_can_transfer());
    // The expected values come from the client's own functions instead of fixed numbers, so these
    // checks are about each slot reaching the right function. Two pairs of slots share one
    // function each: the transfer question and the transfer start.
    EXPECT_EQ(np.mod_xfer_start(np.user), psx_lobby_mod_xfer_start());
    EXPECT_EQ(np.lobby_mods_download(np.user), psx_lobby_mod_xfer_start());
    np.mod_xfer_cancel(np.user);
    EXPECT_EQ(np.mod_xfer_progress(np.user), psx_lobby_mod_xfer_progress());
    char why[32] = "untouched";
    // Both calls write to the same buffer and only their return values are compared, so its
    // content afterwards is not checked.
    EXPECT_EQ(np.mod_xfer_failed(np.user, why, sizeof why), psx_lobby_mod_xfer_failed(why, sizeof why));
}

TEST_F(NpSocial, RoomModRowsSayWhatIsMissingHere)
{
    ScratchDir dir;
    netplay_test::write_package(dir / "mods", {"pack.one", "1.0.0", netplay_test::feature("f", true)});
    // The same package in two versions, so that a room asking for the version that is not current
    // can be tested as well.
    netplay_test::write_package(dir / "mods", {"pack.two", "1.0.0"});
    netplay_test::write_package(dir / "mods", {"pack.two", "2.0.0"});
    netplay_test::peer([&] {
        netplay_test::init_mods(dir / "mods");
        // Without valid caps there is nothing to show.
        psx_lobby_set_local_match_caps(nullptr);
        // With no caps set the count is 0, and asking for row 0 is refused instead of returning an
        // empty row.
        SkiffLauncherCNetplayLobbyMod row{};
        EXPECT_EQ(np.lobby_mods_count(np.user), 0);
        EXPECT_EQ(np.lobby_mods_get(np.user, 0, &row), 0);
        EXPECT_EQ(np.lobby_mods_missing(np.user), 0);
        // The versions pack.two holds here: its current one and the other.
        SkiffLauncherCModPackage two{};
        ASSERT_TRUE(ae_np_find_mod_package(mod_runtime_launcher_provider(), "pack.two", &two));
        // Which of the two versions is current is asked of the provider and not assumed, and the
        // other follows from it. The order of the two names matters, since other is worked out
        // from current.
        const std::string current = two.version, other = current == "2.0.0" ? "1.0.0" : "2.0.0";
        // Longer than the row can show, to test the cut: of its 302 characters the row keeps 191,
        // which are "f=" and 189 x's.
        const std::string feats = "f=" + std::string(300, 'x');
        // An empty version accepts whatever is installed, while "9" and "1.0.1" must not pass as
        // near matches of 1.0.0. The last row has no id: it counts as not installed but gets no
        // note.
        struct Row {
            const char* id;
            std::string ver;
            int installed;
            const char* note;
        } rows[] = {
            {"pack.one", "1.0.0", 1, ""},
            {"pack.one", "", 1, ""},
            {"pack.gone", "1.0.0", 0, "not installed"},
            {"pack.one", "9.9.9", 0, "version mismatch"},
            {"pack.one", "9", 0, "version mismatch"},
            {"pack.one", "1.0.1", 0, "version mismatch"},
            {"pack.two", current, 1, ""},
            {"pack.two", other, 1, ""},
            {"pack.two", "0.0.0", 0, "version mismatch"},
            {"", "1.0.0", 0, ""},
        };
        PsxLobbyMatchCaps caps{};
        // The caps are reset first and given their version after that; with v left unset they
        // would not count as valid and no rows would be shown.
        psx_lobby_caps_reset(&caps);
        caps.v = 1;
        caps.mod_count = int32_t(std::size(rows));
        for (int i = 0; i < caps.mod_count; i++) {
            netplay_test::put_text(caps.mods[i].id, rows[i].id);
            netplay_test::put_text(caps.mods[i].ver, rows[i].ver);
            netplay_test::put_text(caps.mods[i].name, std::string("Name ") + rows[i].id);
            netplay_test::put_text(caps.mods[i].feats, feats);
            // Builtin alternates and the size grows with the index, so a row filled from the wrong
            // entry gives itself away.
            caps.mods[i].builtin = uint32_t(i & 1);
            caps.mods[i].size = uint32_t(100 + i);
        }
        psx_lobby_set_local_match_caps(&caps);
        ASSERT_EQ(np.lobby_mods_count(np.user), caps.mod_count);
        for (int i = 0; i < caps.mod_count; i++) {
            SCOPED_TRACE(std::string(rows[i].id) + " " + rows[i].ver);
            std::memset(&row, 0x5a, sizeof row);
            ASSERT_EQ(np.lobby_mods_get(np.user, i, &row), 1);
            EXPECT_STREQ(row.id, rows[i].id);
            EXPECT_EQ(row.version, rows[i].ver);
            EXPECT_EQ(row.name, std::string("Name ") + rows[i].id);
            EXPECT_EQ(row.installed, rows[i].installed);
            EXPECT_STREQ(row.local_note, rows[i].note);
            EXPECT_EQ(row.builtin, i & 1);
            EXPECT_EQ(row.size, uint32_t(100 + i));
            EXPECT_EQ(std::string(row.features), feats.substr(0, 191));
            EXPECT_EQ(row.features[sizeof row.features - 1], 0) << "the rest stays zero";
            // The old text must be replaced even when the package is installed, in which case the
            // reason becomes an empty string.
            char reason[96] = "stale";
            EXPECT_EQ(ae_mod_pkg_installed(&caps.mods[i], reason, sizeof reason), rows[i].installed);
            EXPECT_STREQ(reason, rows[i].note);
        }
        // Six of the ten rows are not installed: pack.gone, the versions 9.9.9, 9, 1.0.1 and
        // 0.0.0, and the row without an id.
        EXPECT_EQ(np.lobby_mods_missing(np.user), 6);
        EXPECT_EQ(np.lobby_mods_get(np.user, caps.mod_count, &row), 0);
        EXPECT_EQ(np.lobby_mods_get(np.user, -1, &row), 0);
        EXPECT_EQ(np.lobby_mods_get(np.user, 0, nullptr), 0);
        // Four bytes hold three characters and the terminator, so "not installed" has to come back
        // as "not", cut and still ended properly.
        char small[4];
        EXPECT_EQ(ae_mod_pkg_installed(&caps.mods[2], small, sizeof small), 0);
        EXPECT_STREQ(small, "not");
        caps.mod_count = -3;
        psx_lobby_set_local_match_caps(&caps);
        EXPECT_EQ(np.lobby_mods_count(np.user), 0) << "never negative";
        EXPECT_EQ(np.lobby_mods_missing(np.user), 0);
    });
}

TEST_F(NpSocial, MemberRecordsCarryTheModStandingAndTheSpectatorFlag)
{
    // Another player's standing as the server passes it on, a member without one, a spectator.
    guest_room(", " +
                   lobby_member("x", 2,
                                R"(,"mods_status":{"v":1,"missing_mods":0,"missing_files":2,"file_keys":"pk/hd;pk/mu;"})") +
                   ", " + lobby_member("y", 3, R"(,"mods_status":{"v":1,"missing_mods":250,"missing_files":-3})"),
               R"("allow_spectators":true,"max_spectators":2,"spectators":[)" + lobby_member("s", 64) + "],");
    // Works out this player's own standing, which the member row for seat 1 is then filled from.
    // Without it that row would depend on what an earlier call left behind.
    ae_np_refresh_mod_status();
    // Rows in the order the member list gives them, players by seat and then the spectator at seat
    // 64. The known flag keeps "published nothing" apart from "published, nothing missing": seats
    // 0 and 1 differ in that field alone, apart from which of them is this player. Seat 3 sent 250
    // and -3, which become 99 and 0.
    struct Want {
        int slot, self, spectator, known, mods, files;
        const char* keys;
    } want[] = {
        {0, 0, 0, 0, 0, 0, ""},              // the host published nothing
        {1, 1, 0, 1, 0, 0, ""},              // this player: its own standing (no room mods)
        {2, 0, 0, 1, 0, 2, "pk/hd;pk/mu;"},
        {3, 0, 0, 1, 99, 0, ""},             // counts kept within 0..99
        {64, 0, 1, 0, 0, 0, ""},
    };
    ASSERT_EQ(np.member_count(np.user), int32_t(std::size(want)));
    for (int i = 0; i < int(std::size(want)); i++) {
        SkiffLauncherCNetplayMember m;
        std::memset(&m, 0x5a, sizeof m);
        ASSERT_EQ(np.member_get(np.user, i, &m), 1);
        SCOPED_TRACE(m.slot);
        EXPECT_EQ(m.slot, want[i].slot);
        EXPECT_EQ(m.is_self, want[i].self);
        EXPECT_EQ(m.is_spectator, want[i].spectator);
        EXPECT_EQ(m.mods_known, want[i].known);
        EXPECT_EQ(m.missing_mods, want[i].mods);
        EXPECT_EQ(m.missing_files, want[i].files);
        EXPECT_STREQ(m.missing_file_keys, want[i].keys);
    }

    // The ready message carries this player's standing, its keys cut at a whole key so that
    // the member object the server passes on stays within what the member reader copies.
    PsxLobbyModStatus st{1, 1, 3, {}};
    std::string keys;
    // Each key is 25 characters while its number has one digit, so the loop stops after ten keys
    // at exactly 250. That still fits the status field but is more than the ready message may
    // carry.
    for (int i = 0; keys.size() < 250; i++)
        keys += "package.number." + std::to_string(i) + "/feature;";
    netplay_test::put_text(st.file_keys, keys);
    psx_lobby_set_mods_status(&st);
    char buf[1024];
    ASSERT_EQ(psx_lobby_ready_message(1, buf, sizeof buf), 0);
    const nlohmann::json ready = nlohmann::json::parse(buf);
    ASSERT_TRUE(ready.contains("mods_status")) << buf;
    const nlohmann::json& ms = ready["mods_status"];
    EXPECT_EQ(ms.value("missing_mods", -1), 1);
    EXPECT_EQ(ms.value("missing_files", -1), 3);
    const std::string sent = ms.value("file_keys", std::string());
    // The two bounds together say that the cut is neither too long nor needlessly short. Dropping
    // a partial key costs fewer than 25 characters here, well within the margin of 40.
    EXPECT_LE(sent.size(), PSX_LOBBY_MODS_KEYS_MAX);
    EXPECT_GT(sent.size(), PSX_LOBBY_MODS_KEYS_MAX - 40);
    // rfind with position 0 tests for a prefix: the keys sent must be the beginning of the full
    // list, unchanged and in order.
    EXPECT_EQ(keys.rfind(sent, 0), 0u);
    EXPECT_EQ(sent.back(), ';');
    // Passed back by the server in a long member object, it reads back whole.
    const std::string obj = lobby_member("z", 4, (R"(,"country":"GB","account":")" + std::string(39, 'a') +
                                                  R"(","bios_offer":{"v":1,"prefer":"scph1001","can_openbios":true,)"
                                                  R"("can_scph1001":true,"retail_crc":"0123ABCD"},"memcard_offer":)"
                                                  R"({"v":1,"has_card":true,"share":true},"mods_status":)" +
                                                  ms.dump() + "")
                                                     .c_str());
    // The new guest room replaces the earlier one, so the members are the host, this player and z,
    // which puts z at index 2.
    guest_room(", " + obj);
    SkiffLauncherCNetplayMember z{};
    ASSERT_EQ(np.member_get(np.user, 2, &z), 1);
    EXPECT_EQ(z.mods_known, 1);
    EXPECT_STREQ(z.missing_file_keys, sent.c_str());
    EXPECT_EQ(z.share, 1);
    // Withdrawing the status must remove the field from the message altogether; a field full of
    // zeros would tell the others that nothing is missing.
    psx_lobby_set_mods_status(nullptr);
    ASSERT_EQ(psx_lobby_ready_message(1, buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf).find("mods_status"), std::string::npos);
    psx_lobby_leave();
}

TEST_F(NpSocial, OwnModStandingCountsMissingModsAndEachLabelOnce)
{
    ScratchDir dir;
    // Builds one resource table of a package manifest. The label is what the player would read,
    // and two features may use the same one for the same file, which is the case counted below.
    auto resource = [](const char* feature, const char* id, const char* label, bool required) {
        return std::string("[[resource]]\nfeature = \"") + feature + "\"\nid = \"" + id + "\"\nlabel = \"" + label +
               "\"\nformat = \"file\"\nrequired = " + (required ? "true" : "false") + "\n\n";
    };
    // Feature f needs "Donor disc" and has an optional extra, g needs the same disc and a
    // soundtrack, and h needs no files. None of the files is supplied, so each required one is
    // missing.
    netplay_test::write_package(dir / "mods", {"pack.one", "1.0.0",
                                               netplay_test::feature("f", true) + netplay_test::feature("g", true) +
                                                   netplay_test::feature("h", true) +
                                                   resource("f", "a", "Donor disc", true) +
                                                   resource("f", "b", "Extras", false) +
                                                   resource("g", "c", "Donor disc", true) +
                                                   resource("g", "d", "Soundtrack", true)});
    std::string many, many_feats;
    // Sixteen features with one required file each, named ff000 to ff015. The fixed width gives
    // all their keys the same length, which the arithmetic at the end of the test relies on.
    for (int i = 0; i < 16; i++) {
        char id[8];
        std::snprintf(id, sizeof id, "ff%03d", i);
        many += netplay_test::feature(id, true) + resource(id, "r", (std::string("File ") + id).c_str(), true);
        many_feats += (i ? "," : "") + std::string(id);
    }
    netplay_test::write_package(dir / "mods", {"pack.many", "1.0.0", many});
    netplay_test::peer([&] {
        netplay_test::init_mods(dir / "mods");
        psx_lobby_set_local_match_caps(nullptr);
        PsxLobbyModStatus st = ae_np_local_mod_status();
        EXPECT_EQ(st.valid, 1) << "known, with nothing missing, without room mods";
        EXPECT_EQ(st.missing_mods + st.missing_files, 0);
        PsxLobbyMatchCaps caps{};
        psx_lobby_caps_reset(&caps);
        caps.v = 1;
        caps.mod_count = 3;
        netplay_test::put_text(caps.mods[0].id, "pack.one");
        netplay_test::put_text(caps.mods[0].ver, "1.0.0");
        // Holds an empty piece and f a second time; neither may add a file or a key.
        netplay_test::put_text(caps.mods[0].feats, "f,,h,g,f");
        netplay_test::put_text(caps.mods[1].id, "pack.gone");
        netplay_test::put_text(caps.mods[1].ver, "1.0.0");
        netplay_test::put_text(caps.mods[1].feats, "f");
        netplay_test::put_text(caps.mods[2].id, "pack.one");
        netplay_test::put_text(caps.mods[2].ver, "9.9.9"); // another version: missing, its files not asked
        netplay_test::put_text(caps.mods[2].feats, "g");
        psx_lobby_set_local_match_caps(&caps);
        st = ae_np_local_mod_status();
        EXPECT_EQ(st.valid, 1);
        // Missing are pack.gone, which is not installed, and version 9.9.9 of pack.one. The
        // installed entry is the only one whose files are looked at.
        EXPECT_EQ(st.missing_mods, 2);
        EXPECT_EQ(st.missing_files, 2) << "Donor disc once, Soundtrack; the optional file does not count";
        // A key names the package and the feature, not the file. Feature f is listed for the disc;
        // g shares that disc but is listed for its soundtrack, and h has nothing to list.
        EXPECT_STREQ(st.file_keys, "pack.one/f;pack.one/g;");
        // The standing refreshed and handed to this player's member record.
        EXPECT_TRUE(ae_np_refresh_mod_status());
        EXPECT_FALSE(ae_np_refresh_mod_status()) << "unchanged";
        SkiffLauncherCNetplayMember self{};
        ae_np_member_mod_fields(g_lnch_mod_status, &self);
        EXPECT_EQ(self.mods_known, 1);
        EXPECT_EQ(self.missing_files, 2);
        EXPECT_STREQ(self.missing_file_keys, "pack.one/f;pack.one/g;");
        // A negative count lists no mods.
        caps.mod_count = -3;
        psx_lobby_set_local_match_caps(&caps);
        st = ae_np_local_mod_status();
        EXPECT_EQ(st.missing_mods + st.missing_files, 0);
        EXPECT_STREQ(st.file_keys, "");
        // All twelve places of the caps are read.
        caps.mod_count = 12;
        // The first eleven entries ask for h, which needs no files, and only the last asks for g.
        // The key can appear only if index 11 is read. Although g lacks two files, its key is
        // listed once.
        for (int i = 0; i < 12; i++) {
            netplay_test::put_text(caps.mods[i].id, "pack.one");
            netplay_test::put_text(caps.mods[i].ver, "1.0.0");
            netplay_test::put_text(caps.mods[i].feats, i == 11 ? "g" : "h");
        }
        psx_lobby_set_local_match_caps(&caps);
        st = ae_np_local_mod_status();
        EXPECT_STREQ(st.file_keys, "pack.one/g;");
        // Keys that would pass the field's 255 bytes stop at the last whole key: sixteen keys of
        // sixteen bytes would need the 256th byte for themselves.
        caps.mod_count = 1;
        // Only the id and the features are replaced; the version 1.0.0 written by the loop above
        // still stands and matches this package.
        netplay_test::put_text(caps.mods[0].id, "pack.many");
        netplay_test::put_text(caps.mods[0].feats, many_feats);
        psx_lobby_set_local_match_caps(&caps);
        st = ae_np_local_mod_status();
        // The count covers all sixteen files even though their keys do not all fit, so it must not
        // be derived from the length of the key list.
        EXPECT_EQ(st.missing_files, 16);
        // A key such as "pack.many/ff000;" takes 16 characters. Fifteen of them make 240; a
        // sixteenth would make 256 and leave no room for the terminator. The last key kept is
        // ff014, starting at 14 times 16, which is 224.
        EXPECT_EQ(std::strlen(st.file_keys), 240u);
        EXPECT_EQ(st.file_keys[sizeof st.file_keys - 1], 0);
        EXPECT_EQ(std::string(st.file_keys).rfind("pack.many/ff014;"), 224u);
        psx_lobby_set_local_match_caps(nullptr);
    });
}
