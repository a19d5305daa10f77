// The netplay pages' shared operations and dialog actions on a model with the scriptable
// netplay table, without a window: every lobby error code through the table's last_error, the
// pending launch, joining, connecting and listing, the hosting addresses, the network
// settings file read back by Python and by the next process, the Host Lobby checks with real
// UDP sockets, the join results, the room name following the player name, and the footer's
// host and automatch actions.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/core/skiff_moderation.h"
#include "launcher/ui/launcher_netplay.h"
#include "tests/launcher/core/launcher_model_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_mod_provider.h"
#include "tests/support/fake_netplay.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

// The base fixture plus two scripted back ends. A test sets what the netplay functions answer
// through np_.ints and np_.texts, runs one np_ operation on the model, then checks the model's
// fields and the log in np_.calls. mods_ does the same for mod commits.
class NetplayOps : public LauncherModelTest {
protected:
    // Hands both fake tables to the launcher host info and initialises a model from it. With
    // verified false no disc image is set, which is how tests reach the refusals that come before
    // hosting or launching.
    LauncherModel& model(bool verified = true)
    {
        fake_launcher_host_fill(&info_, &np_.table, &mods_.table);
        LauncherModel& m = init(&info_, &settings_);
        if (verified)
            launcher_model_set_rom(&m, file("game.cue").c_str());
        // Mode 2 is the online mode and 1 the LAN mode: the listing test below expects a connect
        // call only under 2. Tests that need LAN behaviour overwrite this after the call.
        m.netplay_mode = 2;
        // Cleared last, so that counts and log comparisons in a test start from zero and leave out
        // whatever the setup called.
        np_.calls.clear();
        return m;
    }
    // Compares whole log entries, so a call logged with arguments must be spelled with them, as in
    // "automatch_queue()". Where only the start of an entry matters, the tests search np_.calls
    // for a prefix instead.
    int count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : np_.calls)
            n += c == call;
        return n;
    }
    FakeNetplay np_;
    FakeModProvider mods_;
};

// Builds one row for the fake's lobby list. snprintf cuts an id or name that is too long and still
// terminates it.
SkiffLauncherCNetplayLobby room(const char* id, const char* name, int max_slots, bool password)
{
    // The empty braces zero the whole record, so a field not set below reads as 0 or an empty
    // string.
    SkiffLauncherCNetplayLobby r{};
    std::snprintf(r.lobby_id, sizeof r.lobby_id, "%s", id);
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.max_slots = max_slots;
    r.has_password = password;
    r.rtt_ms = -1;
    return r;
}

// Each code is placed in last_error and taken in once. The operation must turn it into the
// player's text and call clear_last_error exactly once, or the same error would be taken in again
// the next time.
TEST_F(NetplayOps, EveryLobbyErrorCodeBecomesItsTextAndIsCleared)
{
    struct Case {
        const char* code;
        const char* text;
        // Decides the text only for relay_unavailable, which is why that code has two rows: with 1
        // the player is told to wait for the seats to connect, with 0 to check port forwarding.
        int ice; // relay_via_ice_get
    } cases[] = {
        {"password_invalid", "That password can't be used. Use a shorter one without control characters.", 0},
        {"need_players", "Need two players before starting.", 0},
        {"missing_endpoints", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play.", 0},
        {"ice_not_connected",
         "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show connected, "
         "remove anyone stuck, and press Play again. Spectators can't join a match carried by the host.",
         0},
        {"host_relay_unproven",
         "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
         "connected, then press Play again.",
         0},
        {"host_relay_spectators", "A match carried by the host can't include spectators. Remove them and press Play again.", 0},
        {"relay_unavailable",
         "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to show connected "
         "and remove any spectators.",
         1},
        {"relay_unavailable",
         "Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. Check port "
         "forwarding/UPnP and remove any spectators.",
         0},
        {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats.", 0},
        {"not_host", "Only the host can start the match.", 0},
        {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy skiff-net-server main.", 0},
        {"connect_timeout_ice", "Online connection timed out. Allow the game through your firewall, then rejoin and retry.", 0},
        {"connect_timeout_lan",
         "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby.", 0},
        {"peer_disconnected", "The other player stopped responding. Rejoin to retry.", 0},
        {"lobby_connection_lost", "The connection to the lobby server was lost. Refresh to connect again.", 0},
        {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal.", 0},
        {"netplay_start_failed", "Netplay could not start. Check the log and retry.", 0},
        {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump.", 0},
        {"version_mismatch", "Game version does not match the lobby.", 0},
        {"game_mismatch", "This lobby is for a different game.", 0},
        {"peer_needs_mods",
         "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off.", 0},
        {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game.", 0},
        {"local_not_ready", "Cannot start yet: select your copy of the game first.", 0},
        {"peer_needs_files",
         "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game).", 0},
        {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again.", 0},
        {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again.", 0},
        {"cooldown", "Matchmaking: Cooldown For Declining", 0},
        {"Need_Players", "Lobby error: Need_Players", 0},
        {"%s%n%x", "Lobby error: %s%n%x", 0},
        {"The match ended: the other player left or stopped responding.",
         "The match ended: the other player left or stopped responding.", 0},
    };
    LauncherModel& m = model();
    // The last four rows cover the fallbacks. A cooldown without an automatch error gets a general
    // text, codes are matched by exact case (Need_Players is unknown, need_players is not), an
    // unknown code full of % signs must come out literally and not act as a format string, and a
    // whole sentence is shown as it is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Emptied for each row so that the text of the previous row can't satisfy the check.
        m.netplay_status[0] = 0;
        np_.ints["relay_via_ice_get"] = c.ice;
        np_.texts["last_error"] = c.code;
        np_.calls.clear();
        np_ingest_last_error(&m, &np_.table);
        EXPECT_STREQ(m.netplay_status, c.text);
        EXPECT_EQ(count("clear_last_error"), 1);
        EXPECT_EQ(np_.texts["last_error"], "");
    }
    // The cooldown with the automatch error's text; an empty code is neither shown nor cleared.
    np_.texts["automatch_error"] = "wait 30 s";
    np_.texts["last_error"] = "cooldown";
    np_ingest_last_error(&m, &np_.table);
    EXPECT_STREQ(m.netplay_status, "Matchmaking: wait 30 s");
    // A marker text. last_error is empty by now, because the call above cleared it, so the next
    // call must leave the status line alone. The marker is checked again at the end of the test.
    std::strcpy(m.netplay_status, "kept");
    np_.calls.clear();
    np_ingest_last_error(&m, &np_.table);
    EXPECT_STREQ(m.netplay_status, "kept");
    EXPECT_EQ(count("clear_last_error"), 0);

    // The name and room-name codes go to their dialogs.
    std::strcpy(m.settings.player_name, "Ann");
    // A refused name is also erased from the settings, so that it isn't used again, and the name
    // dialog opens with the reason. The status line stays untouched.
    np_.texts["last_error"] = "name_rejected";
    np_ingest_last_error(&m, &np_.table);
    EXPECT_STREQ(m.name_error, "That name can't be used. Please pick another one.");
    EXPECT_STREQ(m.settings.player_name, "");
    EXPECT_TRUE(m.name_dialog_open && m.name_prompted);
    // A refused room name goes to the host dialog's own error field and opens that dialog.
    np_.texts["last_error"] = "lobby_name_rejected";
    np_ingest_last_error(&m, &np_.table);
    EXPECT_STREQ(m.host_name_error, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_TRUE(m.host_dialog_open);
    EXPECT_STREQ(m.netplay_status, "kept");
}

// Takes one launch record through refusal, failed commit, success and inactivity. The difference
// that matters is when the record is cleared: on a refusal and on success, but not after a failed
// mod commit, so that the launch can be tried again.
TEST_F(NetplayOps, APendingLaunch)
{
    np_.launch.active = 1;
    np_.launch.session_id = 77;
    // Without a verified image: refused once, the pending launch cleared.
    LauncherModel& refused = model(false);
    // The refusal text below names the medium with this word.
    refused.media_noun = "disc";
    ASSERT_FALSE(launcher_model_can_launch(&refused));
    np_try_launch(&refused);
    EXPECT_STREQ(refused.netplay_status, "Cannot start: select your disc first.");
    EXPECT_EQ(count("clear_launch_pending"), 1);
    EXPECT_EQ(refused.action, 0);

    // A mod commit that fails keeps it pending.
    LauncherModel& m = model();
    // A result of 0 makes the commit fail. The provider's error text then appears twice: alone in
    // mod_status, and after "Cannot start: " in the status line.
    mods_.mutator_result = 0;
    mods_.error_text = "no room on the disk";
    np_try_launch(&m);
    EXPECT_STREQ(m.mod_status, "no room on the disk");
    EXPECT_STREQ(m.netplay_status, "Cannot start: no room on the disk");
    EXPECT_EQ(count("clear_launch_pending"), 0);
    EXPECT_EQ(m.action, 0);
    // When the provider gives no reason, a general sentence takes its place, so that mod_status is
    // never left blank after a failure.
    mods_.error_text.clear();
    np_try_launch(&m);
    EXPECT_STREQ(m.mod_status, "The mod operation failed.");

    // Committed: the record is the settings', and the launcher closes to play.
    mods_.mutator_result = 1;
    // The third try on the same model succeeds only because the two failures left the record
    // pending.
    np_try_launch(&m);
    EXPECT_EQ(m.action, 1);
    EXPECT_EQ(m.settings.netplay_launch.session_id, 77u);
    // The count runs from model() on, so a single clear over all three tries proves that the
    // failures made none.
    EXPECT_EQ(count("clear_launch_pending"), 1);

    // An inactive record is no launch.
    LauncherModel& idle = model();
    // With active at 0 nothing may happen at all: no play action, and no clear of a record that
    // isn't pending.
    np_.launch.active = 0;
    np_try_launch(&idle);
    EXPECT_EQ(idle.action, 0);
    EXPECT_EQ(count("clear_launch_pending"), 0);
}

// Covers the three ways into a room: an open row of the list, a locked row through its password
// dialog, and a typed address. Each reads the same result numbers of the join function but words
// them differently.
TEST_F(NetplayOps, JoiningTheSelectedRoomAndDirect)
{
    LauncherModel& m = model();
    // An id that starts with "lan:" carries the host's endpoint, the others are server ids. The
    // LAN row gives 0 seats, so the seat count has to come from a default.
    np_.rooms = {room("lan:192.168.1.5:7777", "LAN - Ann", 0, false), room("srv42", "Bea's Lobby", 4, false),
                 room("srv43", "locked", 2, true)};
    m.lobby_selected = -1;
    np_join_selected(&m);
    EXPECT_STREQ(m.netplay_status, "Select a lobby from the server list.");
    // The list has three rows, so 7 stands for a selection left over from a longer list. It gets a
    // different text from -1, which means that nothing is selected.
    m.lobby_selected = 7;
    np_join_selected(&m);
    EXPECT_STREQ(m.netplay_status, "Selected lobby is no longer available.");

    // For an open room -2 is worded like any other failure, here -9, since no password was asked
    // for. The locked and direct joins below read the same -2 as a wrong password.
    struct Case {
        int row, result;
        const char* status;
    } results[] = {
        {0, -3, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list."},
        {0, -2, "Could not join lobby."},
        {0, -9, "Could not join lobby."},
    };
    for (const Case& c : results) {
        np_.ints["join"] = c.result;
        m.lobby_selected = c.row;
        np_join_selected(&m);
        EXPECT_STREQ(m.netplay_status, c.status) << c.result;
    }
    np_.ints["join"] = 0;
    m.netplay_status[0] = 0;
    np_.calls.clear();
    np_join_selected(&m);
    // An open room is joined at once: the join is the only call made.
    ASSERT_EQ(np_.calls.size(), 1u);
    // Checks just the start of the entry: the room id and an empty password. Whatever the log adds
    // after them is left open.
    EXPECT_EQ(np_.calls[0].find("join(lan:192.168.1.5:7777,)"), 0u) << np_.calls[0];
    EXPECT_TRUE(m.in_lan_room);
    // The endpoint is the room id without its "lan:" prefix.
    EXPECT_STREQ(m.lan_endpoint, "192.168.1.5:7777");
    // The row's max_slots of 0 is resolved by the model's own rule for the number of seats. The
    // server row further down reports 4, and that number is taken as it is.
    EXPECT_EQ(m.room_seats, launcher_model_netplay_room_max_players(&m, 0));
    m.lobby_selected = 1;
    np_join_selected(&m);
    // Joining a server room must undo what the LAN join set, or the room would still count as a
    // LAN room with the old endpoint.
    EXPECT_FALSE(m.in_lan_room);
    EXPECT_STREQ(m.lan_endpoint, "");
    EXPECT_EQ(m.room_seats, 4);

    // A locked room asks for its password; "Join Lobby" joins with it and reads the results.
    m.lobby_selected = 2;
    // Left over from an earlier dialog. Opening the dialog must empty it, so that an old password
    // isn't sent to another room.
    std::strcpy(m.join_password, "old");
    np_join_selected(&m);
    EXPECT_TRUE(m.join_lobby_open);
    EXPECT_STREQ(m.join_password, "");
    std::strcpy(m.join_password, "pw");
    struct Locked {
        int result;
        const char* status;
        bool open;
    } locked[] = {{-2, "Incorrect password.", true}, {-3, "No LAN/Direct IP lobby at that address.", true},
                  {-1, "Could not join lobby.", true}, {0, "", false}};
    // The selection still points at the locked row. Every failure keeps the dialog open for
    // another try; only 0 closes it, and it also empties the status line that the failure before
    // had filled.
    for (const Locked& c : locked) {
        np_.ints["join"] = c.result;
        np_join_locked(&m);
        EXPECT_STREQ(m.netplay_status, c.status) << c.result;
        EXPECT_EQ(m.join_lobby_open, c.open) << c.result;
    }
    EXPECT_EQ(np_.calls.back().find("join(srv43,pw)"), 0u) << np_.calls.back();

    // Join Direct's room id and its own texts.
    std::strcpy(m.join_ip, "10.1.2.3");
    std::strcpy(m.join_port, "7790");
    m.join_direct_open = true;
    struct Direct {
        int result;
        const char* status;
    } direct[] = {
        {-3, "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and the "
             "firewall allows the game port."},
        {-2, "Incorrect password."},
        {5, "Could not join (lobby full, already started, or game/version mismatch)."},
        {0, ""},
    };
    // The row with result 0 has to stay last: the checks after the loop expect the dialog closed
    // and the endpoint set, which a successful join does.
    for (const Direct& c : direct) {
        np_.ints["join"] = c.result;
        np_join_direct(&m);
        EXPECT_STREQ(m.netplay_status, c.status) << c.result;
    }
    EXPECT_EQ(np_.calls.back().find("join(lan:10.1.2.3:7790,pw)"), 0u) << np_.calls.back();
    EXPECT_FALSE(m.join_direct_open);
    EXPECT_STREQ(m.lan_endpoint, "10.1.2.3:7790");
}

TEST_F(NetplayOps, ConnectingListingAndTheHostingAddresses)
{
    // The calls column is the complete log in order: the list scope and the player's name go out
    // before any connection or request. connect appears only in online mode with no connection
    // made or under way, so a second attempt is never started over a running one.
    struct Case {
        int mode, connected, connecting;
        const char* calls;
        const char* status;
    } cases[] = {
        {2, 0, 0, "list_scope_set(2) set_player_name(Ann) connect request_list ", "Connecting to lobby server\xE2\x80\xA6"},
        {2, 0, 1, "list_scope_set(2) set_player_name(Ann) request_list ", "Connecting to lobby server\xE2\x80\xA6"},
        {2, 1, 0, "list_scope_set(2) set_player_name(Ann) request_list ", ""},
        {1, 0, 0, "list_scope_set(1) set_player_name(Ann) request_list ", ""},
    };
    for (const Case& c : cases) {
        LauncherModel& m = model();
        std::strcpy(m.settings.player_name, "Ann");
        m.netplay_mode = c.mode;
        np_.ints["connected"] = c.connected;
        np_.ints["connecting"] = c.connecting;
        np_connect_and_list(&m);
        // Joining the log into one string lets a single comparison check the calls, their
        // arguments and their order.
        std::string calls;
        for (const std::string& s : np_.calls)
            calls += s + " ";
        EXPECT_EQ(calls, c.calls) << c.mode << c.connected << c.connecting;
        EXPECT_STREQ(m.netplay_status, c.status);
        EXPECT_TRUE(m.netplay_listed);
    }

    // Addresses: empty and repeated ones skipped, the preferred one chosen, else the first.
    LauncherModel& m = model();
    SkiffLauncherCNetplayLocalAddress a{}, b{}, empty{};
    std::strcpy(a.address, "192.168.1.5");
    std::strcpy(a.adapter, "eth0");
    std::strcpy(b.address, "10.0.0.7");
    np_.local_addresses = {a, empty, a, b};
    np_.texts["local_ip"] = "10.9.8.7"; // only asked for when nothing is listed
    std::strcpy(m.preferred_ip, "10.0.0.7");
    np_refresh_host_ip(&m);
    EXPECT_EQ(m.local_addr_count, 2);
    EXPECT_STREQ(m.host_ip, "10.0.0.7");
    // This address isn't among those listed, so the first one is chosen and also replaces the
    // preference.
    std::strcpy(m.preferred_ip, "172.16.0.1");
    np_refresh_host_ip(&m);
    EXPECT_STREQ(m.host_ip, "192.168.1.5");
    EXPECT_STREQ(m.preferred_ip, "192.168.1.5");
    // None listed: the back end's local address, else "Unavailable".
    // An address that fills its field whole is cut at 63 characters.
    SkiffLauncherCNetplayLocalAddress full{};
    // Fills the array with no terminating zero, so the copy has to stop at the field's size and
    // not look for the end of a string.
    std::memset(full.address, '1', sizeof full.address);
    std::strcpy(full.adapter, "eth9");
    np_.local_addresses = {full};
    np_refresh_host_ip(&m);
    EXPECT_EQ(std::string(m.host_ip), std::string(63, '1'));
    EXPECT_STREQ(m.local_addrs[0].adapter, "eth9");
    // With an empty list the single local_ip answer becomes a one-entry list under the adapter
    // name "Local network". When that is empty too, host_ip shows "Unavailable", a text the Host
    // Lobby check refuses.
    np_.local_addresses.clear();
    np_refresh_host_ip(&m);
    ASSERT_EQ(m.local_addr_count, 1);
    EXPECT_STREQ(m.local_addrs[0].adapter, "Local network");
    EXPECT_STREQ(m.host_ip, "10.9.8.7");
    np_.texts["local_ip"] = "";
    np_refresh_host_ip(&m);
    EXPECT_STREQ(m.host_ip, "Unavailable");
}

TEST_F(NetplayOps, TheNetworkSettingsFile)
{
    LauncherModel& m = model();
    std::strcpy(m.lobby_url, "wss://lobby.example:9000/ws");
    std::strcpy(m.host_ip, "10.0.0.7");
    std::strcpy(m.host_port, "7790");
    // The first save writes host_ip as the preferred address. Once preferred_ip is set, the second
    // save below writes that one instead.
    ASSERT_EQ(np_save_network_settings(&m), 1);
    // Another program reads the raw bytes, so the test doesn't depend on the launcher's own
    // reader. The path is relative, which requires the working directory to be dir_. The closing |
    // in the output comes from the newline that ends the file.
    const ProcessRun r = run_process(
        {"python3", "-c",
         "import sys\n"
         "lines = open('saves/netplay/network settings', 'rb').read().decode().split('\\n')\n"
         "print('|'.join(lines))"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "lobby_url=wss://lobby.example:9000/ws|preferred_ip=10.0.0.7|preferred_port=7790|\n");
    std::strcpy(m.preferred_ip, "192.168.1.5");
    ASSERT_EQ(np_save_network_settings(&m), 1);
    EXPECT_EQ(read_file_text(dir_ / "saves/netplay/network settings"),
              "lobby_url=wss://lobby.example:9000/ws\npreferred_ip=192.168.1.5\npreferred_port=7790\n");

    // Reading: whole keys, CR dropped, empty values and unknown keys ignored, fields cut.
    LauncherModel& n = model();
    std::strcpy(n.host_ip, "Detecting...");
    std::strcpy(n.preferred_ip, "keep");
    // Traced line by line: the URL loses its CR, the empty preferred_ip leaves "keep", 8000 is
    // taken at first, lobby_url_x must not pass for lobby_url, and the line without = is skipped.
    // The last line replaces 8000 with forty nines, of which 15 fit.
    const std::string text = "lobby_url=ws://a\r\npreferred_ip=\npreferred_port=8000\nlobby_url_x=ws://b\nnoequals\n"
                             "preferred_port=" + std::string(40, '9') + "\n";
    np_apply_network_settings(&n, text.data(), text.size());
    EXPECT_STREQ(n.lobby_url, "ws://a");
    EXPECT_STREQ(n.host_ip, "Detecting...");
    EXPECT_STREQ(n.preferred_ip, "keep");
    EXPECT_EQ(std::string(n.host_port), std::string(15, '9'));
    // A line longer than 319 characters goes on as the next line.
    const std::string longer = std::string(319, 'x') + "preferred_port=1234\n";
    np_apply_network_settings(&n, longer.data(), longer.size());
    EXPECT_STREQ(n.host_port, "1234");
    // Without a model the save reports failure by returning 0.
    EXPECT_EQ(np_save_network_settings(nullptr), 0);

    // A file named "saves" in the way: the status line says so, nothing crashes.
    std::filesystem::remove_all(dir_ / "saves");
    write_file(dir_ / "saves", "not a folder");
    m.netplay_status[0] = 0;
    EXPECT_EQ(np_save_network_settings(&m), 0);
    EXPECT_STREQ(m.netplay_status, "Could not save the network settings.");
    EXPECT_EQ(read_file_text(dir_ / "saves"), "not a folder");
}

// Rooms of the Host Lobby dialog on real ports (a socket of this test holds the taken one).
TEST_F(NetplayOps, HostLobbyChecksAndTheCreate)
{
    LauncherModel& m = model();
    std::strcpy(m.host_ip, "10.0.0.7");
    // A port must be all digits and lie within 1 to 65535. "+7" and "77a" are listed because a
    // lenient number parser would read them as 7 and 77.
    struct PortCase {
        const char* port;
        bool enabled;
    } ports[] = {{"0", false}, {"65536", false}, {"77a", false}, {"", false}, {"65535", true}, {"1", true}, {"7777", true}, {"+7", false}};
    for (const PortCase& c : ports) {
        std::strcpy(m.host_port, c.port);
        EXPECT_EQ(np_can_create_lobby(&m), c.enabled) << c.port;
    }
    std::strcpy(m.host_port, "7777");
    // The first two are placeholder texts that host_ip holds while there is no address, so they
    // must not be offered to guests as an endpoint.
    for (const char* ip : {"Detecting...", "Unavailable", ""}) {
        std::strcpy(m.host_ip, ip);
        EXPECT_FALSE(np_can_create_lobby(&m)) << ip;
    }
    std::strcpy(m.host_ip, "10.0.0.7");

    // An online room on a taken port moves to the next free one and keeps it.
    const int held = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int port = ntohs(addr.sin_port);
    std::snprintf(m.host_port, sizeof m.host_port, "%d", port);
    m.host_lan_only = false;
    m.host_dialog_open = true;
    std::strcpy(m.host_name, "Ann's Lobby");
    np_.ints["create"] = 0;
    // With a server connection and host_lan_only off, the new room isn't a LAN room.
    np_.ints["connected"] = 1;
    np_create_lobby(&m);
    EXPECT_STREQ(np_host_create_status(), "");
    ASSERT_FALSE(np_.calls.empty());
    // With the typed port held, the search goes one up. The exact value presumes that the next
    // port is free on the machine running the test.
    const std::string expect_endpoint = "10.0.0.7:" + std::to_string(port + 1);
    EXPECT_EQ(np_.calls.back().rfind("create(Ann's Lobby," + expect_endpoint + ",", 0), 0u) << np_.calls.back();
    // The port found must be written back to the dialog's field and used in the endpoint as well,
    // or guests would be given a port the host isn't using.
    EXPECT_EQ(std::string(m.host_port), std::to_string(port + 1));
    EXPECT_EQ(std::string(m.lan_endpoint), expect_endpoint);
    EXPECT_FALSE(m.in_lan_room) << "an online room while connected";
    EXPECT_FALSE(m.host_dialog_open);

    // A LAN room on the taken port is refused; the back end's -4 and other failures.
    m.host_lan_only = true;
    m.host_dialog_open = true;
    std::snprintf(m.host_port, sizeof m.host_port, "%d", port);
    np_create_lobby(&m);
    EXPECT_EQ(std::string(np_host_create_status()),
              "Port " + std::to_string(port) + " is already in use. Choose a different port for this LAN lobby.");
    // Releasing the port lets the launcher's own check pass, so the next create reaches the back
    // end. Its -4 must give the same text as the local check.
    close(held);
    np_.ints["create"] = -4;
    np_create_lobby(&m);
    EXPECT_EQ(std::string(np_host_create_status()),
              "Port " + std::to_string(port) + " is already in use. Choose a different port for this LAN lobby.");
    np_.ints["create"] = -1;
    np_create_lobby(&m);
    EXPECT_STREQ(np_host_create_status(), "Could not create lobby.");
    EXPECT_TRUE(m.host_dialog_open);
    np_.ints["create"] = 0;
    np_create_lobby(&m);
    // host_lan_only decides here, although the fake still reports a server connection.
    EXPECT_TRUE(m.in_lan_room);

    // A room name the back end rejects.
    np_.ints["name_rejected"] = 1;
    m.host_dialog_open = true;
    np_.calls.clear();
    np_create_lobby(&m);
    EXPECT_STREQ(m.host_name_error, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_EQ(np_.calls.size(), 1u) << "only the name check";
}

// Follows the name dialog through Save and Cancel, first with a plain player name and then with an
// account, where the handle is what gets changed.
TEST_F(NetplayOps, ThePlayerNameAndTheRoomNameThatFollowsIt)
{
    LauncherModel& m = model();
    std::strcpy(m.settings.player_name, "Ann");
    // The room name still has the default form made from the old player name, so it changes along
    // with it. "Friday night" below doesn't have that form and is kept.
    std::strcpy(m.host_name, "Ann's Lobby");
    std::strcpy(m.name_edit, "Bea");
    m.name_dialog_open = true;
    np_save_player_name(&m);
    EXPECT_STREQ(m.settings.player_name, "Bea");
    EXPECT_STREQ(m.host_name, "Bea's Lobby");
    EXPECT_FALSE(m.name_dialog_open);
    EXPECT_EQ(np_.calls.back(), "set_player_name(Bea)");
    std::strcpy(m.host_name, "Friday night");
    std::strcpy(m.name_edit, "Cal");
    np_save_player_name(&m);
    EXPECT_STREQ(m.host_name, "Friday night") << "a typed room name stays";

    // A name the server refuses keeps the dialog with its error.
    np_.ints["name_rejected"] = 1;
    std::strcpy(m.name_edit, "bad");
    m.name_dialog_open = true;
    np_save_player_name(&m);
    EXPECT_STREQ(m.name_error, "That name can't be used. Please pick another one.");
    EXPECT_TRUE(m.name_dialog_open);
    // The refused "bad" must not reach the settings; the last accepted name stays.
    EXPECT_STREQ(m.settings.player_name, "Cal");
    // Signed in: the account's handle is set instead.
    np_.ints["name_rejected"] = 0;
    // An account that is available and in state 2 counts as signed in. Saving then goes by the
    // result of account_set_handle: anything but 0 keeps the dialog open, 0 closes it, and the
    // stored player name isn't touched.
    np_.ints["account_available"] = 1;
    np_.ints["account_state"] = 2;
    np_.ints["account_set_handle"] = 1;
    np_save_player_name(&m);
    EXPECT_TRUE(m.name_dialog_open);
    np_.ints["account_set_handle"] = 0;
    np_save_player_name(&m);
    EXPECT_FALSE(m.name_dialog_open);
    EXPECT_STREQ(m.settings.player_name, "Cal");

    // Cancel: signed in, the edit goes back to the handle; with no name ever set, to the Dashboard.
    np_.texts["account_handle"] = "Dee";
    std::strcpy(m.name_edit, "typed");
    m.name_dialog_open = true;
    // Sets the starting page, so that the two cancels can be told apart: the first stays on it,
    // the second leaves it.
    launcher_model_set_view(&m, LAUNCHER_VIEW_NETPLAY);
    np_cancel_player_name(&m);
    EXPECT_STREQ(m.name_edit, "Dee");
    EXPECT_EQ(m.view, LAUNCHER_VIEW_NETPLAY);
    // Signed out and with no name stored, there is nothing to go back to. Cancel therefore empties
    // the edit, leaves the netplay page and resets name_prompted along with the dialog.
    np_.ints["account_state"] = 0;
    m.settings.player_name[0] = 0;
    m.name_prompted = true;
    m.name_dialog_open = true;
    np_cancel_player_name(&m);
    EXPECT_STREQ(m.name_edit, "");
    EXPECT_EQ(m.view, LAUNCHER_VIEW_DASHBOARD);
    EXPECT_FALSE(m.name_prompted || m.name_dialog_open);
}

TEST_F(NetplayOps, FooterHostAndAutomatchActions)
{
    // An unverified disc: the status line, nothing opened.
    LauncherModel& u = model(false);
    // With an empty note the general text is shown. When the disc check has left a note, as below,
    // that more exact text takes its place.
    std::strcpy(u.disc_check.note, "");
    np_host_action(&u);
    EXPECT_STREQ(u.netplay_status, "Mount the supported .cue dump before hosting.");
    EXPECT_FALSE(u.host_dialog_open || u.name_dialog_open);
    std::strcpy(u.disc_check.note, "Tracks differ");
    np_host_action(&u);
    EXPECT_STREQ(u.netplay_status, "Tracks differ");

    // No name at all: the name prompt.
    LauncherModel& n = model();
    n.settings.player_name[0] = 0;
    n.host_name[0] = 0;
    // Leftovers of an earlier visit, which must be gone when the prompt opens.
    std::strcpy(n.name_edit, "stale");
    std::strcpy(n.name_error, "stale");
    np_host_action(&n);
    EXPECT_TRUE(n.name_dialog_open);
    EXPECT_STREQ(n.name_edit, "");
    EXPECT_STREQ(n.name_error, "");
    EXPECT_FALSE(n.host_dialog_open);

    // Signed in without a display name: the room is named after the account.
    LauncherModel& s = model();
    s.settings.player_name[0] = 0;
    s.host_name[0] = 0;
    std::strcpy(s.host_password, "secret");
    // State 2 is the signed-in state. The handle stands in for the missing player name, so the
    // host dialog opens directly and the name prompt is skipped.
    np_.ints["account_state"] = 2;
    np_.texts["account_handle"] = "Dee";
    np_host_action(&s);
    EXPECT_TRUE(s.host_dialog_open);
    EXPECT_STREQ(s.host_name, "Dee's Lobby");
    EXPECT_STREQ(s.host_password, "");
    EXPECT_FALSE(s.host_lan_only);
    EXPECT_EQ(count("request_list"), 1) << "online: connected and listed";
    // In LAN mode the same button presets a LAN-only room and sends no request for the server's
    // list.
    s.netplay_mode = 1;
    np_.calls.clear();
    np_host_action(&s);
    EXPECT_TRUE(s.host_lan_only);
    EXPECT_EQ(count("request_list"), 0);

    // Automatch: queued leaves; two queues open the dialog; one queues at once.
    LauncherModel& a = model();
    // The second argument says whether the player is already queued; with 1 the button leaves the
    // queue.
    np_automatch_action(&a, 1);
    EXPECT_EQ(count("automatch_cancel"), 1);
    np_.rulesets.resize(2);
    np_automatch_action(&a, 0);
    EXPECT_TRUE(a.automatch_dialog_open);
    EXPECT_EQ(count("automatch_queue()"), 0);
    np_.rulesets.resize(1);
    // A result other than 0 is a failure. As automatch_error is empty, the general text is shown,
    // and the successful call at the end has to remove it again.
    np_.ints["automatch_queue"] = 1;
    np_.texts["automatch_error"] = "";
    np_automatch_action(&a, 0);
    EXPECT_EQ(count("automatch_queue()"), 1);
    EXPECT_STREQ(a.netplay_status, "Could not join the automatch queue.");
    np_.ints["automatch_queue"] = 0;
    np_automatch_action(&a, 0);
    EXPECT_STREQ(a.netplay_status, "");
}

// The operation remembers what it last sent and whether it was connected, so calling it repeatedly
// sends the list only after a change or a new connection. The order of the calls below matters for
// that reason.
TEST_F(NetplayOps, TheBlockListFollowsConnectionsAndChanges)
{
    skiff_moderation_load(dir_.path().c_str());
    skiff_moderation_set("acct-9", "spam", 2);
    skiff_moderation_set("acct-5", "rude", 1); // ignored only: not sent
    // Counts by prefix, since the logged entry holds the ids and differs from one send to the
    // next.
    const auto sends = [&] {
        int n = 0;
        for (const std::string& c : np_.calls)
            n += c.rfind("set_blocks(", 0) == 0;
        return n;
    };
    // The second argument is the connection state. Without a connection nothing is sent, even
    // though an entry is waiting.
    np_push_blocks(&np_.table, false);
    EXPECT_EQ(sends(), 0);
    np_push_blocks(&np_.table, true);
    ASSERT_EQ(sends(), 1);
    EXPECT_EQ(np_.calls.back(), "set_blocks(acct-9)");
    np_push_blocks(&np_.table, true);
    EXPECT_EQ(sends(), 1) << "unchanged while connected";
    // A new entry makes the whole list go out again, joined with semicolons, not just the id that
    // was added.
    skiff_moderation_set("acct-7", "", 2);
    np_push_blocks(&np_.table, true);
    EXPECT_EQ(np_.calls.back(), "set_blocks(acct-9;acct-7)");
    // Seeing the connection drop makes the operation forget what it sent, so the next call with
    // true repeats an unchanged list. The three sends are the first, the changed and the repeated
    // one.
    np_push_blocks(&np_.table, false);
    np_push_blocks(&np_.table, true);
    EXPECT_EQ(sends(), 3) << "again after a reconnection";
    // A table without this function must be tolerated.
    np_.table.set_blocks = nullptr;
    np_push_blocks(&np_.table, false);
    // The moderation functions take no object, so their entries would outlast this test. Setting
    // each level back to 0 keeps them from later ones.
    for (const char* id : {"acct-9", "acct-5", "acct-7"})
        skiff_moderation_set(id, "", 0);
}

TEST_F(NetplayOps, RoomSuffixesAndTheAutomatchControl)
{
    // The suffix brings its own two leading spaces, so it can be put straight after a room name.
    // The tag comes before the lock mark, and a room with neither gets an empty string, not null.
    EXPECT_STREQ(np_lobby_suffix(1, true), "  [VIV-Azaz] [locked]");
    EXPECT_STREQ(np_lobby_suffix(1, false), "  [VIV-Azaz]");
    EXPECT_STREQ(np_lobby_suffix(0, true), "  [locked]");
    EXPECT_STREQ(np_lobby_suffix(0, false), "");

    // The rows follow the order in which the facts count: a missing function, a server without the
    // service, an open match offer (states 2 and 3), a place in the queue (state 1, worded by
    // whether the pool is above 0), and idle.
    struct Case {
        bool slot;
        int available, state, pool, secs;
        const char* tooltip;
        bool queued_label;
    } cases[] = {
        {false, 0, 0, 0, 0, "This build has no automatch support yet", false},
        {true, 0, 0, 0, 0, "This lobby server does not offer automatch", false},
        {true, 1, 2, 0, 0, "Answer the match offer to continue", false},
        {true, 1, 3, 0, 0, "Answer the match offer to continue", false},
        {true, 1, 1, 2, 75, "Others are waiting in this queue - click to leave", true},
        {true, 1, 1, 0, 5, "Nobody else is waiting yet - click to leave", true},
        {true, 1, 0, 0, 0, "Queue for a match against anyone else waiting", false},
    };
    for (const Case& c : cases) {
        // A fresh fake for each row, so that neither a removed function nor an answer carries over
        // to the next.
        FakeNetplay np;
        if (!c.slot)
            np.table.automatch_available = nullptr;
        np.ints["automatch_available"] = c.available;
        np.ints["automatch_state"] = c.state;
        np.ints["automatch_pool"] = c.pool;
        np.ints["automatch_queued_secs"] = c.secs;
        const NpAutomatch a = np_automatch_facts(&np.table);
        EXPECT_STREQ(a.tooltip, c.tooltip) << c.state;
        const std::string label = a.label;
        // The label's text after its emoji (in the display form, a private-use glyph or the bolt).
        if (c.queued_label) {
            char tail[32];
            // Minutes are unpadded and seconds have two digits: 75 gives " Queued 1:15" and 5
            // gives " Queued 0:05".
            std::snprintf(tail, sizeof tail, " Queued %d:%02d", c.secs / 60, c.secs % 60);
            EXPECT_EQ(label.substr(label.size() - std::strlen(tail)), tail) << label;
        } else {
            // The last 10 characters are the length of " Automatch" with its space. Comparing from
            // the end leaves the emoji in front free to differ in bytes.
            EXPECT_EQ(label.substr(label.size() - 10), " Automatch") << label;
        }
    }
}

} // namespace
