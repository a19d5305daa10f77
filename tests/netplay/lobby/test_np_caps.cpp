// The match capabilities a host builds and republishes, the launcher's setting slots, the
// memory-card offer and the relay status texts, over the lobby client seated by server
// messages (its ops stay queued and are read back as JSON).
#include "mods/runtime/psx_mod_netplay.h"
#include "netplay/lib/sknt_host_ice.h"
#include "netplay/lib/sknt_host_relay.h"
#include "tests/netplay/lobby/np_match_fixture.h"
#include "tests/support/child_process.h"

#include <cstring>

namespace {

using NpCaps = NpMatchTest;

// The value initialisation leaves the other settings at zero. Turbo loads and FMV skipping are
// switched on so that caps built from settings differ from those built from null, where turbo
// loads read 0.
SkiffLauncherCSettings settings_with(int aspect, int multitap_analog = 1)
{
    SkiffLauncherCSettings s{};
    s.display_aspect = aspect;
    s.turbo_loads = 1;
    s.skip_fmv = 1;
    s.multitap_analog = multitap_analog;
    return s;
}

TEST_F(NpCaps, BuiltFromSettingsAndPreferencesWithClamps)
{
    // The aspect setting is an index: 0, 1 and 2 select 4:3, 16:9 and 21:9. The values 3 and -1
    // lie outside that range and fall back to 4:3.
    struct Case {
        int aspect, num, den;
    } aspects[] = {{0, 4, 3}, {1, 16, 9}, {2, 21, 9}, {3, 4, 3}, {-1, 4, 3}};
    for (const Case& k : aspects) {
        const SkiffLauncherCSettings s = settings_with(k.aspect);
        const PsxLobbyMatchCaps caps = ae_netplay_caps_from_settings(&s);
        EXPECT_EQ(caps.v, 1u);
        EXPECT_EQ(caps.aspect_num, uint32_t(k.num)) << k.aspect;
        EXPECT_EQ(caps.aspect_den, uint32_t(k.den)) << k.aspect;
        EXPECT_EQ(caps.turbo_loads, 1);
        EXPECT_EQ(caps.auto_skip_fmv, 1);
    }
    // Null settings are allowed: the display and loading options take defaults, and the match
    // options still get their values.
    const PsxLobbyMatchCaps none = ae_netplay_caps_from_settings(nullptr);
    // Compares the ratio by cross-multiplying, so 4:3 passes as 4 * 3 = 3 * 4 without fixing the
    // two terms.
    EXPECT_EQ(none.aspect_num * 3, none.aspect_den * 4);
    EXPECT_EQ(none.turbo_loads, 0);
    EXPECT_EQ(none.input_delay, 6);
    EXPECT_EQ(none.input_prediction, 10);
    EXPECT_EQ(none.rollback, 1);
    EXPECT_EQ(none.relay_host, 1);
    EXPECT_EQ(none.relay_via_ice, 0) << "the lobby client sets it when it sends the start";
    EXPECT_EQ(none.guest_memcard, 1);
    EXPECT_EQ(none.guest_memcard_active, 0);

    // Delay is kept within 2 to 20 and prediction within 2 to 16, both ends included. So 25 and 17
    // become 20 and 16, and -5 and 100 become 2 and 16.
    struct Clamp {
        int delay, prediction, want_delay, want_prediction;
    } clamps[] = {{1, 1, 2, 2}, {25, 17, 20, 16}, {2, 2, 2, 2}, {20, 16, 20, 16}, {-5, 100, 2, 16}};
    for (const Clamp& c : clamps) {
        ae_np_input_delay_set(nullptr, c.delay);
        ae_np_input_prediction_set(nullptr, c.prediction);
        EXPECT_EQ(g_lnch_lobby_input_delay, c.want_delay) << c.delay;
        EXPECT_EQ(g_lnch_lobby_input_prediction, c.want_prediction) << c.prediction;
        EXPECT_EQ(ae_np_input_delay_get(nullptr), c.want_delay);
        EXPECT_EQ(ae_np_input_prediction_get(nullptr), c.want_prediction);
        // Preferences written around the setters are clamped when built too.
        g_lnch_lobby_input_delay = c.delay;
        g_lnch_lobby_input_prediction = c.prediction;
        const PsxLobbyMatchCaps caps = ae_netplay_caps_from_settings(nullptr);
        EXPECT_EQ(caps.input_delay, c.want_delay);
        EXPECT_EQ(caps.input_prediction, c.want_prediction);
    }
    // Multitap analog: the settings' value when given, else the preference.
    g_lnch_multitap_analog = 0;
    // The settings say 1 and the preference says 0, so each result shows which of the two was
    // used.
    const SkiffLauncherCSettings analog = settings_with(0, 1);
    EXPECT_EQ(ae_netplay_caps_from_settings(&analog).multitap_analog, 1);
    EXPECT_EQ(ae_netplay_caps_from_settings(nullptr).multitap_analog, 0);
}

// A title profile decides the aspect, and one without rollback refuses it (the profile is
// registered once per process, so each runs in a child).
TEST_F(NpCaps, TitleProfileDecidesAspectAndRollback)
{
    // The child's findings come back as one value, so its checks are folded into a bool instead of
    // being separate expectations.
    EXPECT_EQ(in_child([] {
        // Static storage keeps the pointer handed to the registration valid for the rest of the
        // child's life.
        static const ZUDIvaNetplayProfile profile = {"title.np", "1", 0, 1, 0, 6, nullptr, nullptr, 0,
                                                     nullptr, nullptr, nullptr, nullptr};
        if (!psx_mod_register_netplay_profile(&profile))
            return false;
        bool ok = true;
        const SkiffLauncherCSettings four_three = settings_with(0), wide = settings_with(2);
        // Setting 0 asks for 4:3 and ends up at 16:9, while setting 2 keeps its 21:9. The profile
        // replaces an aspect it does not offer and leaves the others to the player.
        PsxLobbyMatchCaps caps = ae_netplay_caps_from_settings(&four_three);
        ok &= caps.aspect_num == 16 && caps.aspect_den == 9; // 4:3 is not offered
        caps = ae_netplay_caps_from_settings(&wide);
        ok &= caps.aspect_num == 21 && caps.aspect_den == 9;
        ok &= caps.rollback == 0;
        // Asking for rollback leaves the preference itself at 0, not just the caps built from it.
        ae_np_rollback_set(nullptr, 1);
        ok &= g_lnch_rollback == 0 && ae_np_rollback_get(nullptr) == 0;
        return ok;
    }, false), 1);
}

TEST_F(NpCaps, OnlyTheHostRepublishes)
{
    // Outside a room nothing is published.
    ae_np_input_delay_set(nullptr, 9);
    EXPECT_TRUE(queued("set_match_caps").empty());

    guest_room();
    // The queue keeps its ops until it is cleared, so it is emptied after seating to count just
    // what the setters add.
    clear_queue();
    ae_np_input_delay_set(nullptr, 11);
    ae_np_force_turn_set(nullptr, 1);
    EXPECT_TRUE(queued("set_match_caps").empty()) << "a guest's setters change only its preferences";
    EXPECT_EQ(g_lnch_lobby_input_delay, 11);
    // Unlike the setters above, this one refuses a guest outright: it returns -1 and the
    // preference stays 1.
    EXPECT_EQ(ae_np_guest_memcard_set(nullptr, 0), -1);
    EXPECT_EQ(g_lnch_guest_memcard, 1);

    // A new client takes the test out of the guest's room so that it can be seated again as host.
    // The variable is not used afterwards.
    LobbyRoomClient fresh;
    np_match_reset();
    host_room();
    clear_queue();
    // The host's change goes out as one op with the clamped value, 20 for 25. The prediction of 10
    // travels with it, so the op carries more than the field that changed.
    ae_np_input_delay_set(nullptr, 25);
    std::vector<nlohmann::json> ops = queued("set_match_caps");
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0]["match_caps"]["input_delay"], 20);
    EXPECT_EQ(ops[0]["match_caps"]["input_prediction"], 10);
    // The room's caps now hold the agreement: the language and session BIOS they settled stay.
    std::strcpy(g_lc.caps.language, "fr");
    std::strcpy(g_lc.caps.session_bios, "openbios");
    clear_queue();
    EXPECT_EQ(ae_np_guest_memcard_set(nullptr, 0), 0);
    ops = queued("set_match_caps");
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0]["match_caps"]["language"], "fr");
    EXPECT_EQ(ops[0]["match_caps"]["session_bios"], "openbios");
    EXPECT_EQ(ops[0]["match_caps"]["guest_memcard"], false);
    // An explicit push publishes even though no setting changed. The count is two because the
    // memory-card op is still queued.
    EXPECT_EQ(ae_np_push_match_caps_cb(nullptr), 0);
    EXPECT_EQ(queued("set_match_caps").size(), 2u);
}

TEST_F(NpCaps, SetterTableReadsTheRoomsCapsAndGuardsItsRules)
{
    // The host's caps as a guest sees them.
    guest_room("", R"("match_caps":{"v":1,"input_delay":30,"input_prediction":1,"force_input_relay":true,)"
                   R"("force_turn":true,"rollback":false,"multitap_analog":false,"guest_memcard":false,)"
                   R"("relay":"host","relay_via":"ice"},)");
    // Stops the test if the room's caps did not arrive, since the getters below would then have
    // nothing of the host's to show.
    ASSERT_EQ(psx_lobby_match_caps()->v, 1u);
    EXPECT_EQ(ae_np_input_delay_get(nullptr), 20);
    EXPECT_EQ(ae_np_input_prediction_get(nullptr), 2);
    EXPECT_EQ(ae_np_force_input_relay_get(nullptr), 1);
    EXPECT_EQ(ae_np_force_turn_get(nullptr), 1);
    EXPECT_EQ(ae_np_rollback_get(nullptr), 0);
    EXPECT_EQ(ae_np_multitap_analog_get(nullptr), 0);
    EXPECT_EQ(ae_np_guest_memcard_get(nullptr), 0);
    EXPECT_EQ(ae_np_relay_host_get(nullptr), 1);
    // The room asks for relay over ICE, but the getter reports it just when ICE is available here,
    // so the expected value follows that check.
    EXPECT_EQ(ae_np_relay_via_ice_get(nullptr), psx_lobby_ice_available() ? 1 : 0);
    // The preferences stay the guest's own.
    EXPECT_EQ(g_lnch_lobby_input_delay, 6);
    EXPECT_EQ(g_lnch_rollback, 1);

    // LAN mode reads the preferences; TURN cannot be forced there, relays read 0.
    g_lnch_hosting_lan = 1;
    EXPECT_EQ(ae_np_input_delay_get(nullptr), 6);
    EXPECT_EQ(ae_np_force_turn_get(nullptr), 0);
    ae_np_force_turn_set(nullptr, 1);
    EXPECT_EQ(g_lnch_force_turn, 0);
    EXPECT_EQ(ae_np_relay_host_get(nullptr), 0);
    EXPECT_EQ(ae_np_relay_via_ice_get(nullptr), 0);
    // In LAN mode the relay getter reads 0 whatever is stored, so the write is checked in the
    // preference and in the lobby client's copy.
    ae_np_relay_host_set(nullptr, 0);
    EXPECT_EQ(g_lnch_relay_host, 0);
    EXPECT_EQ(psx_lobby_relay_host_pref(), 0);
    ae_np_relay_host_set(nullptr, 1);
    // These mode flags are globals, so the test sets them back before going on to the next rule.
    g_lnch_hosting_lan = 0;

    // Analog multitap sticks are refused while the pads are forced digital.
    g_force_digital_pads = 1;
    ae_np_multitap_analog_set(nullptr, 1);
    EXPECT_EQ(g_lnch_multitap_analog, 0);
    EXPECT_EQ(ae_np_multitap_analog_get(nullptr), 0);
    g_force_digital_pads = 0;
    // Non-zero values are stored as 1, here 5 and below it 7 and 3.
    ae_np_multitap_analog_set(nullptr, 5);
    EXPECT_EQ(g_lnch_multitap_analog, 1);
    ae_np_force_input_relay_set(nullptr, 7);
    EXPECT_EQ(g_lnch_force_input_relay, 1);
    // The relay preferences go to the lobby client too.
    ae_np_relay_via_ice_set(nullptr, 0);
    EXPECT_EQ(g_lnch_relay_via_ice, 0);
    EXPECT_EQ(psx_lobby_relay_via_ice_pref(), 0);
    ae_np_relay_via_ice_set(nullptr, 3);
    EXPECT_EQ(g_lnch_relay_via_ice, 1);
    EXPECT_EQ(psx_lobby_relay_via_ice_pref(), 1);
    // Outside a room the getters read the preferences.
    LobbyRoomClient fresh;
    // A preference of 0 reads 0 even where ICE is available, while a preference of 1 still depends
    // on availability.
    g_lnch_relay_via_ice = 0;
    EXPECT_EQ(ae_np_relay_via_ice_get(nullptr), 0);
    g_lnch_relay_via_ice = 1;
    EXPECT_EQ(ae_np_relay_via_ice_get(nullptr), psx_lobby_ice_available() ? 1 : 0);
    g_lnch_relay_host = 0;
    EXPECT_EQ(ae_np_relay_host_get(nullptr), 0);
}

TEST_F(NpCaps, MemcardOfferIsAnnouncedOncePerChange)
{
    host_room();
    clear_queue();
    // A share of -1 keeps the last choice: after {1, 1} it stays 1, and after {1, 0} it stays 0.
    // An announcement needs a change in the resulting pair, so {1, -1} is silent, while {0, -1} is
    // announced because the card went away.
    struct Step {
        int has_card, share;
        bool announced;
        int want_share;
    } steps[] = {
        {1, 1, true, 1}, {1, 1, false, 1}, {1, -1, false, 1}, {1, 0, true, 0}, {0, -1, true, 0}, {0, 0, false, 0},
    };
    // Running total of the ready ops. The queue is not cleared between steps, so each step is
    // judged by how much the total grew.
    size_t readies = 0;
    for (const Step& s : steps) {
        ae_np_memcard_offer_set(nullptr, s.has_card, s.share);
        const std::vector<nlohmann::json> ops = queued("set_ready");
        EXPECT_EQ(ops.size(), readies + (s.announced ? 1 : 0)) << s.has_card << "/" << s.share;
        readies = ops.size();
        EXPECT_EQ(g_lnch_memcard_offer.valid, 1);
        EXPECT_EQ(g_lnch_memcard_offer.has_card, s.has_card);
        EXPECT_EQ(g_lnch_memcard_offer.share, s.want_share);
        const PsxLobbyMemcardOffer* lobby = psx_lobby_memcard_offer();
        ASSERT_NE(lobby, nullptr);
        EXPECT_EQ(lobby->share, s.want_share);
        // The count check above does not stop the test when it fails, so back() needs its own
        // guard against an empty list.
        if (s.announced && !ops.empty())
            EXPECT_EQ(ops.back()["memcard_offer"]["has_card"], s.has_card != 0);
    }
}

// The host relay's texts per role (the ICE hub absent), and nothing outside a room, in LAN
// mode or into no buffer.
TEST_F(NpCaps, RelayStatusTextsPerRole)
{
    char text[400];
    // Old content in the buffer shows that a call returning 0 also empties the text.
    std::strcpy(text, "x");
    EXPECT_EQ(ae_np_relay_status(nullptr, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(ae_np_relay_status(nullptr, nullptr, 10), 0);
    // Adds a second guest with a fresh direct path, the one counted as reachable in "1 of 2"
    // below.
    host_room(R"(,{"slot":2,"player_id":"g2","path":"direct","path_fresh":true})");
    static SkntHostRelay relay;
    // The global must not keep pointing at the test's relay, so the old pointer goes back on the
    // last line. Just EXPECTs stand in between: a failing ASSERT would return early and skip that.
    SkntHostRelay* const held = g_host_relay; // the lobby's own, put back after
    g_host_relay = &relay;
    // Role 2 is the guest's view: probing, or no path yet, gives the checking text, and an empty
    // endpoint reads "the host". Role 1 is the host's view: the stage while the port is being
    // opened, then the endpoint, or the port's own message when there is none. Another role gives
    // no text.
    struct Case {
        int role;
        bool probing, finished;
        const char* path;
        const char* endpoint;
        const char* want;
    } cases[] = {
        {2, true, false, "", "203.0.113.5:7777", "The host carries the match. Checking you can reach 203.0.113.5:7777..."},
        {2, false, false, "", "", "The host carries the match. Checking you can reach the host..."},
        {2, false, false, "direct", "203.0.113.5:7777",
         "The host carries the match; you reach it directly (203.0.113.5:7777)."},
        {2, false, false, "fail", "203.0.113.5:7777",
         "The host's port did not answer (203.0.113.5:7777): the lobby server will relay this match. Retrying."},
        {1, false, false, "", "", "You carry the match. Opening UDP port 7777 (upnp)..."},
        {1, false, true, "", "198.51.100.4:7777",
         "You carry the match at 198.51.100.4:7777 (upnp). Guests who can reach you: 1 of 2. Any guest who cannot "
         "sends the match through the lobby server's relay."},
        {1, false, true, "", "", "no port could be opened"},
        {3, false, true, "", "", ""},
    };
    for (const Case& k : cases) {
        // Starts each row from a blank status, so that no path or endpoint is left over from the
        // row before.
        relay.status = SkntHostRelayStatus{};
        relay.status.role = k.role;
        relay.status.probing = k.probing;
        std::strcpy(relay.status.path, k.path);
        std::strcpy(relay.status.target_endpoint, k.endpoint);
        relay.status.port_status.finished = k.finished;
        relay.status.port_status.port = 7777;
        std::strcpy(relay.status.port_status.stage_name, "upnp");
        std::strcpy(relay.status.port_status.method, "upnp");
        // The endpoint column serves both roles. For a guest it is the address being checked, so
        // the host's own port endpoint stays empty there.
        std::strcpy(relay.status.port_status.endpoint, k.role == 1 ? k.endpoint : "");
        std::strcpy(relay.status.port_status.message, "no port could be opened");
        // The return value says whether there is a text: 1 with a sentence, 0 with an empty one.
        EXPECT_EQ(ae_np_relay_status(nullptr, text, sizeof text), k.want[0] ? 1 : 0) << k.want;
        EXPECT_STREQ(text, k.want);
    }
    // Every guest reachable: the sentence ends there; a short buffer is cut, never overrun.
    lobby_msg(R"({"op":"lobby_update","slots":[)" + lobby_member("me", 0) + "," +
              R"({"slot":1,"player_id":"g","path":"direct","path_fresh":true}]})");
    relay.status.port_status.finished = 1;
    std::strcpy(relay.status.port_status.endpoint, "198.51.100.4:7777");
    relay.status.role = 1;
    EXPECT_EQ(ae_np_relay_status(nullptr, text, sizeof text), 1);
    EXPECT_STREQ(text, "You carry the match at 198.51.100.4:7777 (upnp). Guests who can reach you: 1 of 1.");
    char small[8];
    std::memset(small, 'z', sizeof small);
    // The size given is 5 although the array has 8 bytes: four characters and the terminator fit,
    // and the byte at index 5 must keep its 'z'.
    EXPECT_EQ(ae_np_relay_status(nullptr, small, 5), 1);
    EXPECT_STREQ(small, "You ");
    EXPECT_EQ(small[5], 'z');
    // The room waits for the ICE hub when its caps ask for relay over ICE.
    g_lc.caps.v = 1;
    // The relay still holds a complete status that gave a sentence just above, so the 0 comes from
    // these caps alone.
    g_lc.caps.relay_host = g_lc.caps.relay_via_ice = 1;
    EXPECT_EQ(ae_np_relay_status(nullptr, text, sizeof text), 0);
    // Takes back the ICE request first, so that the next 0 is due to the LAN flag.
    g_lc.caps.relay_via_ice = 0;
    g_lnch_joined_lan = 1;
    EXPECT_EQ(ae_np_relay_status(nullptr, text, sizeof text), 0);
    g_host_relay = held;
}

// The ICE hub's texts: a seat per line for the host (numbered from 1), a guest's link.
TEST(NpRelayIceText, SeatsAndTheGuestsLink)
{
    // Builds one seat of the status. Seats count from 0 here and from 1 in the text, so seat 1
    // prints as "Seat 2".
    auto peer = [](int seat, int state, const char* path) {
        SkntHostIcePeerStatus p{};
        p.seat = seat;
        p.ice_state = state;
        std::strcpy(p.path, path);
        return p;
    };
    // States 3 and 4 both read as connected, 5 as failed, and 1 and 2 as connecting. The path
    // appears in brackets when it is not empty. For a host, one seat that is not connected is
    // enough to add the closing advice, while a guest gets a single sentence without a seat
    // number.
    struct Case {
        const char* name;
        int role;
        std::vector<SkntHostIcePeerStatus> peers;
        const char* want;
    } cases[] = {
        {"host without seats", 1, {}, "Waiting for guests to connect through you..."},
        {"host, all connected", 1, {peer(1, 4, "direct"), peer(2, 3, "")},
         "Seat 2: connected (direct)\nSeat 3: connected"},
        {"host, one failed", 1, {peer(1, 4, "relay"), peer(3, 5, "")},
         "Seat 2: connected (relay)\nSeat 4: failed\nPlay starts once every seat is connected. A seat that stays on "
         "failed can't reach you; check its firewall."},
        {"host, one connecting", 1, {peer(1, 2, "")},
         "Seat 2: connecting\nPlay starts once every seat is connected. A seat that stays on failed can't reach you; "
         "check its firewall."},
        {"guest without seats", 2, {}, "Connecting to the host..."},
        {"guest failed", 2, {peer(0, 5, "")},
         "Connection to the host failed. Check that your firewall allows the game, then rejoin."},
        {"guest connected", 2, {peer(0, 4, "direct")}, "Connection to the host: connected (direct)."},
        {"guest connecting", 2, {peer(0, 1, "")}, "Connection to the host: connecting."},
    };
    for (const Case& k : cases) {
        SkntHostIceStatus s{};
        s.role = k.role;
        // The count tells the text how many entries of the fixed table to read, so it has to match
        // the number copied in below.
        s.peer_count = int32_t(k.peers.size());
        for (size_t i = 0; i < k.peers.size(); i++)
            s.peers[i] = k.peers[i];
        EXPECT_EQ(ae_np_relay_ice_text(s), k.want) << k.name;
    }
    SkntHostIceStatus many{};
    many.role = 1;
    many.peer_count = 99; // never read past the table
    EXPECT_EQ(ae_np_relay_ice_text(many).find("Seat 9"), std::string::npos);
}

} // namespace
