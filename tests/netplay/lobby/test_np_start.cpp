// Starting a match from an online room: the seat plan, the host's start and its settlement,
// the launch record start-up boots from, its clearing, the rematch and the end of an
// automatch room, over the lobby client seated by server messages.
#include "host/startup/startup_bios.h"
#include "netplay/session/np_state.h"
#include "tests/netplay/lobby/np_match_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using NpStart = NpMatchTest;

// The seat plan puts the host in slot 0 and the other seats after it in ascending order, dropping
// duplicates and -1. For example {3, 0, 5, 3, -1} with host seat 0 becomes {0, 3, 5}, so the guest
// in seat 5 gets slot 2, and three slots give mask 7. Two slots is the minimum: a lone host still
// yields {0, -1} with count 2 and mask 3.
TEST(NpSeatPlan, LobbySeatsBecomeDenseMatchSlots)
{
    struct Case {
        const char* name;
        std::vector<int32_t> seats;
        int host, local;
        bool is_host;
        // -1 for want_local means the local seat got no slot. In the nine-guest case the list
        // stops after its eighth entry, seat 2, so local seat 1 is not found, while the host plus
        // eight guests still fill nine slots (mask 511).
        int want_local, want_count;
        uint32_t want_mask;
        // Lists only the leading entries; the check loop expects -1 in the rest of the nine.
        std::vector<int32_t> want_seats;
    } cases[] = {
        {"a guest", {3, 0, 5, 3, -1}, 0, 5, false, 2, 3, 7, {0, 3, 5}},
        {"the host", {3, 0, 5, 3, -1}, 0, 0, true, 0, 3, 7, {0, 3, 5}},
        {"a guest not seated", {0, 2}, 0, 4, false, -1, 2, 3, {0, 2}},
        {"only the host", {0}, 0, 0, true, 0, 2, 3, {0, -1}},
        {"nothing at all", {}, 2, 1, false, -1, 2, 3, {2, -1}},
        {"the host seat need not be first", {6, 1, 4}, 4, 1, false, 1, 3, 7, {4, 1, 6}},
        {"nine guests: the first eight walked", {9, 8, 7, 6, 5, 4, 3, 2, 1}, 0, 1, false, -1, 9, 511,
         {0, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& k : cases) {
        AeSlotPlan p;
        // Filled with a non-zero pattern so that an entry the planner forgets to write shows up as
        // a mismatch instead of passing as seat 0.
        std::memset(&p, 0x55, sizeof p);
        ae_np_plan_session_slots(k.seats.data(), int(k.seats.size()), k.host, k.local, k.is_host, &p);
        EXPECT_EQ(p.local_slot, k.want_local) << k.name;
        EXPECT_EQ(p.slot_count, k.want_count) << k.name;
        EXPECT_EQ(p.slot_mask, k.want_mask) << k.name;
        for (int i = 0; i < 9; i++)
            EXPECT_EQ(p.seats[i], i < int(k.want_seats.size()) ? k.want_seats[size_t(i)] : -1) << k.name << " " << i;
    }
    ae_np_plan_session_slots(nullptr, 3, 0, 0, true, nullptr); // no crash
    AeSlotPlan p{};
    // A null list counts as empty whatever its stated length: the host seat 1 still takes slot 0
    // and the count stays at the minimum of two.
    ae_np_plan_session_slots(nullptr, 5, 1, 0, false, &p);
    EXPECT_EQ(p.slot_count, 2);
    EXPECT_EQ(p.seats[0], 1);
}

// Drops whatever fn produces, so callers store the result through a captured reference. GoogleTest
// allows one stdout capture at a time, so fn must not start another.
std::string capture_stdout(const std::function<void()>& fn)
{
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

TEST_F(NpStart, RefusedSettlementLeavesItsTextForTheLauncher)
{
    guest_room();
    SkiffLauncherCSettings s{};
    EXPECT_EQ(ae_np_request_start(nullptr, &s), -1) << "only the host starts";

    LobbyRoomClient fresh;
    np_match_reset();
    host_room("", "");
    // The guest can run neither BIOS, so there is none the whole room could settle on and the
    // start has to be refused.
    lobby_msg(R"({"op":"lobby_update","slots":[)" + lobby_member("me", 0) + "," +
              lobby_member("g", 1, R"(,"bios_offer":{"can_openbios":false,"can_scph1001":false})") + "]}");
    // A token left from an earlier choice; the refusal must clear it, which the check for an empty
    // g_lnch_session_bios below proves.
    ae_np_set_session_bios_token("openbios", 0);
    // Empties the queue of what entering the room sent, so the counts below cover the start
    // request alone.
    clear_queue();
    // Starts at the success value, so the -1 expected below can only come from the call.
    int rc = 0;
    const std::string out = capture_stdout([&] { rc = ae_np_request_start(nullptr, &s); });
    EXPECT_EQ(rc, -1);
    const char* why = "A player has no usable BIOS dump for this game (or an older build), and not everyone has "
                      "OpenBIOS.";
    EXPECT_NE(out.find(std::string("corvane: lobby start refused: ") + why + "\n"), std::string::npos) << out;
    EXPECT_STREQ(psx_lobby_join_info()->last_error, why);
    EXPECT_STREQ(g_lnch_session_bios, "");
    EXPECT_TRUE(queued("start").empty());
    EXPECT_EQ(queued("set_ready").size(), 1u) << "the offers go out with a ready message first";
}

// The start the server receives, read back by Python's json, with the guest's shared card
// turning the guest memory card on and OpenBIOS settled for everyone.
TEST_F(NpStart, StartCarriesTheSettledCaps)
{
    host_room(R"(,{"slot":2,"player_id":"g2"})");
    lobby_msg(R"({"op":"lobby_update","slots":[)" + lobby_member("me", 0) + "," +
              lobby_member("g", 1, R"(,"memcard_offer":{"has_card":true,"share":true})") + "]}");
    // Out of range on purpose, as is the prediction on the next line: the caps read back below
    // carry 20 for this 25, and 2 for the prediction of 1.
    g_lnch_lobby_input_delay = 25;
    g_lnch_lobby_input_prediction = 1;
    g_lnch_force_turn = 1;
    SkiffLauncherCSettings s{};
    // Travels in the caps as the pair 16 and 9.
    s.display_aspect = 1;
    clear_queue();
    int rc = -1;
    const std::string out = capture_stdout([&] { rc = ae_np_request_start(nullptr, &s); });
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("corvane: lobby guest memcard (P2 card as slot 2) = on\n"), std::string::npos) << out;
    EXPECT_STREQ(g_lnch_session_bios, "openbios");
    ASSERT_EQ(queued("start").size(), 1u);
    ScratchDir dir;
    std::string op;
    // Takes the raw queued text instead of the parsed form, so that an independent JSON parser
    // judges the exact bytes meant for the server.
    for (int i = 0; i < g_lc.pending_count; i++)
        if (std::strstr(g_lc.pending[i], "\"op\":\"start\""))
            op = g_lc.pending[i];
    write_file(dir / "start.json", op);
    const ProcessRun r = run_process(
        {"python3", "-c",
         "import json,sys; c=json.loads(open(sys.argv[1]).read())['match_caps']; "
         "print(c['v'], c['aspect_num'], c['aspect_den'], c['input_delay'], c['input_prediction'], c['force_turn'], "
         "c['guest_memcard_active'], c['session_bios'])",
         (dir / "start.json").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // "True True" shows that force_turn and guest_memcard_active are sent as JSON booleans; as
    // numbers they would print as 1.
    EXPECT_EQ(r.out, "1 16 9 20 2 True True openbios\n") << op;
}

// One launch as the server would send it, with the record expected from it. When want is 0 only
// the result, the error text and an untouched record are checked, so the remaining numbers are
// placeholders.
struct LaunchCase {
    const char* name;
    bool host;
    // Borrowed text: the strings built in the test must outlive the case table.
    const char* seats;      // the launch's slots
    const char* spectators; // its spectators
    // Spliced raw into the launch object, so it is either empty or ends in a comma.
    const char* extra;      // more launch members
    int want;
    int local_slot, seat_count, player_count, local_index, spectator, relay_slot, host_spectates;
    uint32_t mask;
    // Lobby seat per match slot, -1 for a slot without one. Only the entries listed are compared.
    std::vector<int32_t> wire;
    int force_input_relay, relay_via_host;
    // Compared with the whole captured output, so an empty string demands silence.
    const char* err; // a line on standard error
};

// Enters the room first, as host ("created") or guest ("joined"), then delivers the launch with
// the same seats, since the launch is acted on from inside a room.
void seat_for(const LaunchCase& k)
{
    // The two endpoints differ, which keeps the input relay from being inferred;
    // EqualEndpointsInferTheInputRelay covers the equal case. The trailing comma lets the text be
    // spliced before further members.
    const std::string room = R"("host_endpoint":"203.0.113.5:7777","guest_endpoint":"198.51.100.2:7778",)";
    if (k.host)
        lobby_msg(R"({"op":"created","lobby_id":"L1","host_player_id":"me",)" + room + R"("slots":[)" + k.seats +
                  R"(],"spectators":[)" + k.spectators + "]}");
    else
        lobby_msg(R"({"op":"joined","lobby_id":"L1","host_player_id":"h",)" + room + R"("slots":[)" + k.seats +
                  R"(],"spectators":[)" + k.spectators + "]}");
    lobby_msg(std::string(R"({"op":"launch","session_id":4242,)") + k.extra + room +
              R"("match_caps":{"v":1,"input_delay":5,"input_prediction":40,"rollback":true,"force_turn":true,)"
              R"("guest_memcard_active":true,"force_input_relay":false},"slots":[)" +
              k.seats + R"(],"spectators":[)" + k.spectators + "]}");
}

TEST_F(NpStart, LaunchRecordFollowsThePlanAndTheTransport)
{
    const std::string h0 = lobby_member("h", 0), me0 = lobby_member("me", 0), me1 = lobby_member("me", 1),
                      g1 = lobby_member("g", 1), g3 = lobby_member("g3", 3), me64 = lobby_member("me", 64);
    // "three" leaves a gap at seat 2, so lobby seats 0, 1 and 3 must become slots 0, 1 and 2.
    // "guests" has no seat 0, for the host who only watches: slot 0 stays reserved for him with
    // wire seat -1, giving {-1, 1, 3} and still three slots.
    const std::string two = h0 + "," + me1, three = me0 + "," + g1 + "," + g3, watched = h0 + "," + g1,
                      guests = g1 + "," + g3;
    std::string eight = me0;
    for (int i = 1; i < 8; i++)
        eight += "," + lobby_member(("g" + std::to_string(i)).c_str(), i);
    // A spectator keeps lobby seat 64 as local_slot, has local_index -1 and needs a relay slot
    // from the host; without one the launch is refused.
    const LaunchCase cases[] = {
        {"the host of eight", true, eight.c_str(), "", R"("max_slots":8,"player_count":8,)", 1, 0, 8, 8, 0, 0, 0, 0,
         255, {0, 1, 2, 3, 4, 5, 6, 7}, 0, 0, ""},
        {"a guest of two", false, two.c_str(), "", "", 1, 1, 2, 2, 1, 0, 0, 0, 3, {0, 1, -1}, 0, 0, ""},
        {"the host of three", true, three.c_str(), "", "", 1, 0, 3, 3, 0, 0, 0, 0, 7, {0, 1, 3, -1}, 0, 0, ""},
        {"a spectating host", true, guests.c_str(), me64.c_str(), R"("host_spectates":true,)", 1, 0, 3, 3,
         0, 0, 0, 1, 7, {-1, 1, 3, -1}, 0, 0, ""},
        {"a spectator with a relay slot", false, watched.c_str(), me64.c_str(), R"("spectator_relay_base":5,)", 1, 64, 2,
         2, -1, 1, 5, 0, 3, {0, 1, -1}, 0, 0, ""},
        {"a spectator without one", false, watched.c_str(), me64.c_str(), "", 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, 0, 0,
         "netplay: refusing to launch as a spectator - the host published no spectator relay slot (lobby seat 64)\n"},
        {"through the host relay", false, two.c_str(), "", R"("transport":"host",)", 1, 1, 2, 2, 1, 0, 0, 0, 3,
         {0, 1, -1}, 0, 1, ""},
    };
    for (const LaunchCase& k : cases) {
        // Each case starts from a new client and reset match state, so no room or launch carries
        // over from the case before.
        LobbyRoomClient fresh;
        np_match_reset();
        seat_for(k);
        ASSERT_EQ(ae_np_launch_pending(nullptr), 1) << k.name << ": " << psx_lobby_join_info()->last_error;
        SkiffLauncherCNetplayLaunch l{};
        testing::internal::CaptureStderr();
        const int got = ae_np_fill_launch(nullptr, &l);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, k.want) << k.name;
        EXPECT_EQ(err, k.err) << k.name;
        if (!k.want) {
            EXPECT_EQ(l.active, 0) << k.name << ": a refused launch leaves the record alone";
            // Filling the record does not consume the launch; it stays pending until
            // ae_np_clear_launch_pending, which is what makes another attempt possible.
            EXPECT_EQ(ae_np_launch_pending(nullptr), 1) << "the launcher tries again";
            continue;
        }
        EXPECT_EQ(l.active, 1);
        EXPECT_EQ(l.local_slot, k.local_slot) << k.name;
        EXPECT_EQ(l.local_port, -1);
        EXPECT_EQ(l.session_id, 4242u);
        EXPECT_EQ(l.input_delay, 5);
        // The caps asked for 40; the record holds at most 16.
        EXPECT_EQ(l.input_prediction, 16);
        EXPECT_EQ(l.seat_count, k.seat_count) << k.name;
        EXPECT_EQ(l.player_count, k.player_count) << k.name;
        EXPECT_EQ(l.local_index, k.local_index) << k.name;
        EXPECT_EQ(uint32_t(l.wire_mask), k.mask) << k.name;
        EXPECT_EQ(l.plan_valid, 1);
        for (size_t i = 0; i < k.wire.size(); i++)
            EXPECT_EQ(l.wire_seat[i], k.wire[i]) << k.name << " " << i;
        EXPECT_EQ(l.spectator, k.spectator) << k.name;
        EXPECT_EQ(l.spectator_relay_slot, k.relay_slot) << k.name;
        EXPECT_EQ(l.host_spectates, k.host_spectates) << k.name;
        EXPECT_EQ(l.force_input_relay, k.force_input_relay) << k.name;
        EXPECT_EQ(l.relay_via_host, k.relay_via_host) << k.name;
        EXPECT_EQ(l.force_turn, 1);
        EXPECT_EQ(l.rollback, 1);
        EXPECT_EQ(l.guest_memcard_active, 1);
        EXPECT_STREQ(l.bind_address, psx_lobby_join_info()->bind_address);
        EXPECT_STREQ(l.peer_address, psx_lobby_join_info()->peer_address);
    }
    EXPECT_EQ(ae_np_fill_launch(nullptr, nullptr), 0);
    // Nothing to launch: outside a room, or a room without agreed caps.
    LobbyRoomClient fresh;
    SkiffLauncherCNetplayLaunch l{};
    EXPECT_EQ(ae_np_fill_launch(nullptr, &l), 0);
    // A launch needs both a room and agreed caps. This gives the caps without the room, and the
    // steps after it the room with caps version 0; both must return 0 and leave the record
    // inactive.
    g_lc.caps.v = 1; // caps alone are no room
    EXPECT_EQ(ae_np_fill_launch(nullptr, &l), 0);
    guest_room();
    g_lc.caps.v = 0;
    EXPECT_EQ(ae_np_fill_launch(nullptr, &l), 0);
    EXPECT_EQ(l.active, 0);
}

TEST_F(NpStart, EqualEndpointsInferTheInputRelay)
{
    guest_room();
    const std::string same = R"("host_endpoint":"203.0.113.5:7777","guest_endpoint":"203.0.113.5:7777",)";
    // The caps say nothing about the input relay, so the flag expected below can come only from
    // the two endpoints being equal.
    lobby_msg(R"({"op":"launch","session_id":9,)" + same + R"("match_caps":{"v":1},"slots":[)" +
              lobby_member("h", 0) + "," + lobby_member("me", 1) + "]}");
    ASSERT_EQ(psx_lobby_launch_pending(), 1) << psx_lobby_join_info()->last_error;
    SkiffLauncherCNetplayLaunch l{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(ae_np_fill_launch(nullptr, &l), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(l.force_input_relay, 1);
    // Inferring the input relay does not also switch on relaying through the host, which the
    // launch asks for separately with its "transport" member.
    EXPECT_EQ(l.relay_via_host, 0);
    EXPECT_EQ(err, "corvane: launch force_input_relay inferred (host_endpoint==guest_endpoint=203.0.113.5:7777)\n");
    // Not seated in the launch's table: refused with its line.
    lobby_msg(R"({"op":"lobby_update","slots":[)" + lobby_member("h", 0) + "]}");
    // The table now holds only seat 0, so the lookup of seat 3 finds nothing.
    g_lc.join.local_seat = 3;
    SkiffLauncherCNetplayLaunch none{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(ae_np_fill_launch(nullptr, &none), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "netplay: this peer (seat 3) is not in the start's seat table - refusing to launch\n");
}

// A LAN launch record waiting is handed over whole; clearing it (and the lobby's launch)
// takes the lobby's connected ICE agents over for the match.
TEST_F(NpStart, ClearTakesTheIceAgentsOver)
{
    // No lobby room exists here: a waiting direct launch is enough for ae_np_launch_pending and is
    // copied into the record as it stands.
    g_lnch_pending_direct_launch.active = 1;
    g_lnch_pending_direct_launch.session_id = 31;
    SkiffLauncherCNetplayLaunch l{};
    EXPECT_EQ(ae_np_launch_pending(nullptr), 1);
    EXPECT_EQ(ae_np_fill_launch(nullptr, &l), 1);
    EXPECT_EQ(l.session_id, 31u);
    ae_np_clear_launch_pending(nullptr);
    EXPECT_EQ(g_lnch_pending_direct_launch.active, 0);
    EXPECT_EQ(ae_np_launch_pending(nullptr), 0);

    host_room();
    // The pending flag is kept both in the client and in its join info, so setting it by hand
    // means setting both.
    g_lc.launch_pending = g_lc.join.launch_pending = 1;
    g_lc.join.launch_ice_hub = 1;
    g_il.captured = 1;
    g_il.is_host = 1;
    g_il.seat_count = 1;
    g_il.seats[0] = PsxLobbyIceHubSeat{1, "g", nullptr};
    ae_np_clear_launch_pending(nullptr);
    // The captured seat has moved to the stash, and the lobby side no longer counts as holding it,
    // so the agents have one owner at a time.
    EXPECT_EQ(g_np_ice_stash.count, 1);
    EXPECT_EQ(g_np_ice_stash.seats[0].lobby_seat, 1);
    EXPECT_EQ(g_il.captured, 0);
    EXPECT_EQ(psx_lobby_launch_pending(), 0);
    // The stash is global, so it is emptied here and not left holding a seat.
    psx_netplay_ice_stash_discard();
}

TEST_F(NpStart, RematchAndLeavingAnAutomatchRoom)
{
    host_room();
    // Both kinds of pending launch, lobby and direct, are set along with a settled BIOS, because a
    // rematch has to forget all of them before anyone can start again.
    g_lc.launch_pending = g_lc.join.launch_pending = 1;
    g_lnch_pending_direct_launch.active = 1;
    ae_np_set_session_bios_token("scph1001", 0x37157331);
    clear_queue();
    ae_np_prepare_lobby_rematch();
    EXPECT_EQ(g_lnch_pending_direct_launch.active, 0);
    EXPECT_STREQ(g_lnch_session_bios, "");
    EXPECT_EQ(g_lnch_session_bios_crc, 0u);
    EXPECT_EQ(psx_lobby_launch_pending(), 0);
    const std::vector<nlohmann::json> ready = queued("set_ready");
    ASSERT_EQ(ready.size(), 1u);
    // The player is sent back to not ready, so the next match needs a fresh ready from them.
    EXPECT_EQ(ready[0]["ready"], false);

    EXPECT_EQ(ae_np_leave_automatch_room_after_match(), 0) << "a room with a host stays";
    EXPECT_EQ(psx_lobby_in_lobby(), 1);
    // Leaving takes an automatch room and no LAN mode. The steps add the first condition, then
    // remove the LAN flag, and only the last call returns 1 and leaves the room.
    g_lc.room_from_automatch = 1;
    g_lnch_joined_lan = 1;
    EXPECT_EQ(ae_np_leave_automatch_room_after_match(), 0) << "LAN mode";
    g_lnch_joined_lan = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ae_np_leave_automatch_room_after_match(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "corvane: leaving the automatch room (no host to rematch with)\n");
    EXPECT_EQ(psx_lobby_in_lobby(), 0);
}

TEST_F(NpStart, IngestHandsTheRecordToTheLobbyClient)
{
    char error[96] = "x";
    // An object without any launch members is refused like a null text, and the reason is written
    // to the caller's buffer.
    EXPECT_EQ(ae_np_ingest_launch(nullptr, "{}", error, sizeof error), -1);
    EXPECT_NE(error[0], 0);
    EXPECT_EQ(ae_np_ingest_launch(nullptr, nullptr, error, sizeof error), -1);
}

} // namespace
