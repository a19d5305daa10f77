// Doors for two players in the stand-in game: the paired door's walk-through step to its
// crossing, the boss entrances that wait for it, its watchdog in the lifecycle tick, the door
// and portal queries, the forced dismount, the controls and terrain of a seat a warp or a
// script holds, the script handed over when its owner is out, and the trace lines.
#include <algorithm>

#include "game/coop/coop_departure.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_state.h"
#include "tests/game/coop/coop_fixture.h"
#include "tests/support/mod_counter.h"

namespace {

constexpr u32 k_update = VELK_PLAYER_UPDATE;
constexpr u32 k_door_step = 0x800C1D90, k_door_query = 0x800C1E7C, k_portal_query = 0x800C7970;
constexpr u32 k_boss_entrance = 0x80052218, k_door_close = 0x80015D60, k_sound = 0x8001540C;
constexpr u32 k_settle = 0x80015DC8, k_door_walk = 0x800338CC, k_script_command = 0x80036AE4;
constexpr u32 k_place = 0x800350A4, k_snap = 0x80035EA4, k_snap_ground = 0x80150200;
// Fourth entry (index 3) of the door table. Its distance from the table start is a whole number of
// entries, which the watchdog test breaks on purpose by adding 4.
constexpr u32 k_door = VELK_DOOR_ACTORS + 3 * VELK_DOOR_ACTOR_BYTES;
constexpr u32 k_camera_max_x = 0x801419D4, k_camera_min_x = 0x801419D6, k_camera_scroll_x = 0x801419BA;
constexpr u32 k_query_answer = 0x80151003, k_terrain_on = 0x80151000, k_terrain_columns = 0x80151040;

VelkCoopLifecycle& life() { return g_velk_coop_life; }

// Every forced dismount, by seat (the dismount itself is combat's, tested with it).
std::vector<int> g_dismounts;

} // namespace

// Takes the place of the real dismount at link time, through the linker's symbol wrapping. The
// name holds the mangled signature (24 is the length of the function's name), so a change to that
// function's name or parameters must be repeated here. It sits between two unnamed namespaces
// because inside one it would have internal linkage and the linker could not bind calls to it.
extern "C" void __wrap__Z24velk_coop_armor_dismountP8CPUStatei(CPUState*, int seat) { g_dismounts.push_back(seat); }

namespace {

// Fixture of all the door tests. SetUp leaves a running pair in phase 2, and table-driven tests
// call prepare again for each case so that no case inherits the last one's positions, phase or
// gates. Changes a test makes to the script serial, the door or the pair must therefore come after
// prepare, which overwrites them.
class CoopDoors : public CoopTest {
protected:
    void SetUp() override
    {
        CoopTest::SetUp();
        prepare();
    }
    // Stage 2 section 1, both players alive (the partner plays the second hero) before an
    // open door of the table that a running script (serial 7) pairs in phase ph.
    void prepare(u8 ph = 2)
    {
        CoopPlan plan;
        // The option has to be in the plan before enrolled_partner takes it; the assertion two
        // lines down confirms that it took effect for both players.
        plan.options["boss_doors"] = "both";
        enrolled_partner(plan);
        ASSERT_EQ(velk_coop_both_door_players(), 1);
        // Clears the whole table first, so the only door with non-zero bytes is the one filled in
        // below.
        std::memset(at(VELK_DOOR_ACTORS), 0, VELK_DOOR_ACTOR_BYTES * VELK_DOOR_ACTOR_COUNT);
        poke(VELK_STAGE_BYTE, 2);
        poke(VELK_SECTION_BYTE, 1);
        poke(VELK_PLAYER_RECORD + 3, 1);
        poke(VELK_PLAYER_RECORD + 5, 2);
        // Positions are 16.16 fixed point with the pixel in the upper half. The first player
        // starts at 120 and the partner at 110, both short of the edge at 150.
        poke_word(VELK_PLAYER_RECORD + 0x08, 120u << 16);
        partner()[2] = 1;
        set_partner_word(0x08, 110 << 16);
        // These four bytes make the door valid to the watchdog: active, kind 8, state 1 and a
        // sub-state other than 0. The watchdog test spoils them one at a time.
        poke(k_door, 1);
        poke(k_door + 1, 8);
        poke(k_door + 4, 1);
        poke(k_door + 5, 3);
        psx_mod_write_half(k_camera_min_x, 40);
        psx_mod_write_half(k_camera_max_x, 300);
        life().script_active = 1;
        // Must equal the pair's serial below. Tests switch this to 8 to make the same pair belong
        // to a script that is no longer the current one.
        life().script_serial = 7;
        life().scene_guard = 1;
        // Value-initialised, so the fields not set here, such as the owner and the limits, start
        // at 0.
        VelkCoopBothDoor p{};
        p.door = k_door;
        p.serial = 7;
        p.saved_min_x = 40;
        p.door_min_x = 100;
        p.edge_x = 150;
        p.phase = ph;
        p.stage = 2;
        p.section = 1;
        velk_coop_set_both_door(p);
        // Offset 0xC4 is each player's gate for the scripted walk. It is 1 while the pair moves
        // the player, and the crossing or an abort clears it.
        poke(VELK_PLAYER_RECORD + 0xC4, 1);
        partner()[0xC4] = 1;
    }
    // Each op calls routine with a0 = its argument; the results.
    std::vector<u32> calls_of(const std::vector<std::array<u32, 3>>& ops)
    {
        // Queues the operations, plays them in one run and then collects one result per operation
        // in the same order. The call log read by calls() and logged() afterwards covers this
        // latest run only.
        script(ops);
        play();
        std::vector<u32> out;
        for (size_t i = 0; i < ops.size(); i++)
            out.push_back(script_result(i));
        return out;
    }
    std::vector<CoopCall> ticks(size_t n)
    {
        // Queues the player update n times with argument 0 and returns the calls logged in that
        // run, in order.
        script(std::vector<std::array<u32, 3>>(n, {1, k_update, 0}));
        play();
        return calls();
    }
    std::vector<u32> logged() { return call_ids(); }
    // std::count returns a signed difference; the cast lets the result be compared with unsigned
    // literals without a sign warning.
    static size_t count(const std::vector<u32>& ids, u32 id) { return size_t(std::count(ids.begin(), ids.end(), id)); }
};

} // namespace

// Follows one pair from phase 2 through 3 to 4 by calling the door step repeatedly. The order of
// the blocks matters, because each one starts from the positions, phase and camera the previous
// one left.
TEST_F(CoopDoors, ThePairedDoorWalksBothPlayersThroughAndCountsOneCrossing)
{
    // Counters are read first and checked as differences, so whatever earlier tests counted does
    // not matter.
    const u64 steps = mod_counter_value("velk.coop.both-door-scripted-steps");
    const u64 crossings = mod_counter_value("velk.coop.both-door-crossings");
    // Neither through: each step moves both 0xA400; the camera keeps its saved minimum.
    EXPECT_EQ(calls_of({{1, k_door_step, k_door}, {1, k_door_step, k_door}}), (std::vector<u32>{0, 0}));
    EXPECT_EQ(count(logged(), k_door_step), 0u) << "the game's own step never runs";
    // 0xA400 is 0.640625 of a pixel, so two steps bring the first player from 120 to 121.28, still
    // far from the edge.
    EXPECT_EQ(s32(word(VELK_PLAYER_RECORD + 0x08)), (120 << 16) + 2 * 0xA400);
    EXPECT_EQ(partner_word(0x08), (110 << 16) + 2 * 0xA400);
    EXPECT_EQ(mod_counter_value("velk.coop.both-door-scripted-steps") - steps, 2u);
    EXPECT_EQ(velk_coop_both_door().phase, 2);
    EXPECT_EQ(psx_mod_read_half(k_camera_min_x), 40u);

    // Both through, the camera not yet scrolled to the door minimum: phase 3 with the camera
    // clamped to it.
    poke_word(VELK_PLAYER_RECORD + 0x08, 145u << 16); // 145 + 10 - 4 > 150
    set_partner_word(0x08, 133 << 16);                 // 133 + 20 - 2 > 150 (the stand-in's defaults)
    // One pixel short of door_min_x (100). This holds the pair in phase 3, where both players are
    // through but not yet released.
    psx_mod_write_half(k_camera_scroll_x, 99);
    calls_of({{1, k_door_step, k_door}});
    EXPECT_EQ(velk_coop_both_door().phase, 3);
    EXPECT_EQ(psx_mod_read_half(k_camera_min_x), 100u);
    // The clamp is recorded in the pair's own limits as well as written to the game's camera
    // minimum.
    EXPECT_EQ(velk_coop_both_door().limits[1], 100);
    // Still gated: reaching phase 3 does not give control back, only the scroll reaching the door
    // minimum does.
    EXPECT_EQ(byte(VELK_PLAYER_RECORD + 0xC4), 1u);

    // The scroll reaches it: both released, the door closes behind them.
    psx_mod_write_half(k_camera_scroll_x, 100);
    // A marker value. The check further down that it is still 9 shows that the crossing leaves the
    // campaign byte alone.
    poke(VELK_CAMPAIGN_BYTE, 9);
    calls_of({{1, k_door_step, k_door}});
    const std::vector<CoopCall> cs = calls();
    EXPECT_EQ(velk_coop_both_door().phase, 4);
    EXPECT_EQ(mod_counter_value("velk.coop.both-door-crossings") - crossings, 1u);
    // The door's sub-state moves on from the 3 that prepare wrote.
    EXPECT_EQ(byte(k_door + 5), 4u);
    EXPECT_EQ(byte(VELK_PLAYER_RECORD + 0xC4), 0u);
    EXPECT_EQ(partner()[0xC4], 0);
    EXPECT_EQ(byte(VELK_CAMPAIGN_BYTE), 9u);
    std::vector<std::array<u32, 3>> seen;
    for (const CoopCall& c : cs)
        if (c.id != 0x800DBF34 && c.id != 0x800DFCFC) // the sound driver's own
            seen.push_back({c.id, c.a0, c.a1});
    // The comparison is ordered: both snaps come before the door closes, and the sound comes last.
    // Both snaps carry the same record address, so a0 alone does not tell which player each one
    // was for.
    EXPECT_EQ(seen, (std::vector<std::array<u32, 3>>{{k_snap, VELK_PLAYER_RECORD, 0},
                                                     {k_snap, VELK_PLAYER_RECORD, 0},
                                                     {k_door_close, k_door, 1},
                                                     {k_sound, 0, 17}}));

    // Past the crossing the game's step runs again and nothing more is counted.
    EXPECT_EQ(calls_of({{1, k_door_step, k_door}}), std::vector<u32>{0x71});
    EXPECT_EQ(mod_counter_value("velk.coop.both-door-crossings") - crossings, 1u);
}

// The first player stands at 145 in each case and is already through, so the partner's position
// and ground record alone decide whether the pair goes on to phase 3.
TEST_F(CoopDoors, APlayerIsThroughOnlyWithItsGroundPastTheEdgeAndEightPixelsIntoTheDoor)
{
    struct Case {
        const char* what;
        s32 partner_x;
        // Written to the partner's +0x68. The record's first byte is a signed extent added to x
        // and its second is subtracted. With the default record, 132 + 20 - 2 = 150 is only on the
        // edge, while 133 gives 151 and passes.
        u32 ground; // 0: the second hero's default record
        bool through;
    } cases[] = {
        {"extent on the edge", 132, 0, false},
        {"extent one past", 133, 0, true},
        {"own ground record", 133, 0x80150120, false},
        {"not eight pixels in", 107, 0x80150140, false},
        {"eight pixels in", 108, 0x80150140, true},
        {"a departed partner does not hold the door", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        poke(0x80150120, u8(-10)); // 133 - 10 - 0 is not past 150
        // With extent 60 even x 107 reaches 167, so the edge no longer decides. What remains is
        // the depth rule, door_min_x 100 + 8 = 108, which 107 fails and 108 meets.
        poke(0x80150140, 60);      // far past the edge at once
        poke_word(VELK_PLAYER_RECORD + 0x08, 145u << 16);
        set_partner_word(0x08, c.partner_x << 16);
        set_partner_word(0x68, s32(c.ground));
        // The case is recognised by the word in its description, so rewording that text would drop
        // this setup. The partner then stays at x 0, which would block the pair if it were still
        // counted.
        if (std::string(c.what).find("departed") != std::string::npos) {
            life().departed = 1;
            partner()[0] = 0;
        }
        calls_of({{1, k_door_step, k_door}});
        EXPECT_EQ(velk_coop_both_door().phase, c.through ? 3 : 2);
        if (life().departed)
            EXPECT_EQ(partner_word(0x08), 0) << "a departed partner is not moved";
    }
}

// A result of 0 means the entrance was held back and 0x66 is the game's own answer. The last case
// has a phase that would wait, but its pair belongs to serial 7 while script 8 is running, so it
// holds nothing back.
TEST_F(CoopDoors, BossEntrancesWaitWhileThePairRunsUpToPhaseThree)
{
    const u64 waits = mod_counter_value("velk.coop.boss-admission-waits");
    struct Case {
        const char* what;
        u8 phase;
        u32 serial;
        u32 answer;
    } cases[] = {{"opened", 1, 7, 0}, {"through", 3, 7, 0}, {"released", 4, 7, 0x66}, {"another script", 2, 8, 0x66}};
    u64 waited = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(c.phase);
        // Set after prepare, which puts the serial back to 7.
        life().script_serial = c.serial;
        EXPECT_EQ(calls_of({{1, k_boss_entrance, 0}}), std::vector<u32>{c.answer});
        // Counts the cases that expect 0, here two, so the counter check below follows the table
        // if cases are added.
        waited += c.answer == 0;
    }
    EXPECT_EQ(mod_counter_value("velk.coop.boss-admission-waits") - waits, waited);
    // Nothing but the entrance ran in the last one either.
    EXPECT_EQ(logged(), std::vector<u32>{k_boss_entrance});
}

// Each case spoils one condition of a sound pair and runs a single tick. An abort has to clear the
// pair, the script, the door's scene and the players' gate together, since a script left running
// without its door would keep the players held.
TEST_F(CoopDoors, TheWatchdogAbortsAPairWhoseDoorIsNoLongerThere)
{
    struct Case {
        const char* what;
        // Address 0 means that no byte is changed, as for the intact pair and for the case that
        // moves the pair's door address instead.
        u32 address;
        u8 value;
        bool aborted;
    } cases[] = {
        {"intact", 0, 0, false},
        {"door inactive", k_door, 0, true},
        {"not a door", k_door + 1, 7, true},
        {"door not in state 1", k_door + 4, 2, true},
        {"door sub-state 0", k_door + 5, 0, true},
        {"another section", VELK_SECTION_BYTE, 2, true},
        {"door address between entries", 0, 1, true},
        {"released pair of a closed door", k_door, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        // A description containing "released" starts the pair in phase 4. The watchdog ignores
        // that phase, so an inactive door aborts nothing and the script keeps running.
        prepare(what.find("released") != std::string::npos ? 4 : 2);
        if (c.address)
            poke(c.address, c.value);
        if (what == "door address between entries") {
            VelkCoopBothDoor p = velk_coop_both_door();
            // Four bytes into an entry, so the address lies inside the table but is not the start
            // of a door.
            p.door = k_door + 4;
            velk_coop_set_both_door(p);
        }
        // Reads the door back from the pair, after the change above, so scene 0 matches the pair's
        // door in each case. Scene 1 belongs to the next table entry and has to survive an abort
        // of this one.
        life().scenes[0] = {velk_coop_both_door().door, 7, 0, 1};
        life().scenes[1] = {k_door + VELK_DOOR_ACTOR_BYTES, 7, 0, 1};
        ticks(1);
        EXPECT_EQ(velk_coop_both_door().phase, c.aborted ? 0 : velk_coop_both_door().phase);
        // Compares two truth values, so it fails both when a bad pair is kept and when a good one
        // is dropped.
        EXPECT_EQ(velk_coop_both_door().phase == 0, c.aborted);
        // A running pair of the current script takes the script and its door's scene with it.
        const bool released = c.aborted;
        EXPECT_EQ(life().script_active, released ? 0u : 1u);
        EXPECT_EQ(life().scenes[0].actor == 0, released);
        EXPECT_NE(life().scenes[1].actor, 0u);
        EXPECT_EQ(byte(VELK_PLAYER_RECORD + 0xC4), released ? 0u : 1u);
    }
}

// Covers the queries in three situations: refused during a door wait, passed on to the game, and
// asked for a mounted player with the ride hidden for the length of the call.
TEST_F(CoopDoors, DoorAndPortalQueriesAnswerNoWhileADoorWaitsForBoth)
{
    const u64 waits = mod_counter_value("velk.coop.boss-door-waits");
    // The game would answer yes, so a 0 below can only come from the wait.
    poke(k_query_answer, 1);
    life().door_wait = 1;
    EXPECT_EQ(calls_of({{1, k_door_query, k_door}, {1, k_portal_query, 0}}), (std::vector<u32>{0, 0}));
    EXPECT_EQ(logged(), std::vector<u32>{});
    // Two queries were refused but the counter rises by one: only one of the two refusals counts
    // as a door wait.
    EXPECT_EQ(mod_counter_value("velk.coop.boss-door-waits") - waits, 1u);
    // Outside a scene the portal is the game's own.
    life().scene_guard = 0;
    // door_wait is still set here. The scene guard alone decides that the portal query reaches the
    // game again.
    EXPECT_EQ(calls_of({{1, k_portal_query, 0}}), std::vector<u32>{1});
    life().door_wait = 0;
    EXPECT_EQ(calls_of({{1, k_door_query, k_door}}), std::vector<u32>{1});

    // A mounted player is asked as if on foot, with its ride and ground put back.
    poke(VELK_PLAYER_RIDE_BYTE, 3);
    poke(VELK_VEHICLE_RECORD, 1);
    poke(VELK_VEHICLE_RECORD + 1, 1);
    poke(VELK_VEHICLE_RECORD + 151, 0x40);
    poke_word(VELK_PLAYER_RECORD + 0x68, 0x80150100);
    // The ground that the snap hands out differs from the player's own 0x80150100, so a ground
    // that was not put back would show in the check below.
    poke_word(k_snap_ground, 0x80150300);
    EXPECT_EQ(calls_of({{1, k_door_query, k_door}}), std::vector<u32>{1});
    EXPECT_EQ(logged(), (std::vector<u32>{k_snap, k_door_query}));
    EXPECT_EQ(byte(VELK_PLAYER_RIDE_BYTE), 3u);
    EXPECT_EQ(word(VELK_PLAYER_RECORD + 0x68), 0x80150100u);
    // Without the mech's mounted flag the ride is the game's to see.
    poke(VELK_VEHICLE_RECORD + 151, 0);
    // 0x81 is the answer 1 with bit 0x80 added, which appears when the query sees the ride byte.
    // The mounted case above returned a plain 1, so there the ride was hidden.
    EXPECT_EQ(calls_of({{1, k_door_query, k_door}}), std::vector<u32>{0x81});
}

// Asks the game's query for a mounted seat and dismounts that seat only on a yes. A seat on foot
// is settled without a query, even though the first player's vehicle record carries the same 0x40
// flag.
TEST_F(CoopDoors, AMountedSeatAtTheDoorIsTakenOffItsMech)
{
    // The partner rides its mech (its vehicle copy); the first player's is idle.
    partner()[VELK_BODY_VEHICLE + 0] = partner()[VELK_BODY_VEHICLE + 1] = 1;
    partner()[VELK_BODY_VEHICLE + 151] = 0x40;
    poke(VELK_VEHICLE_RECORD, 1);
    poke(VELK_VEHICLE_RECORD + 1, 1);
    poke(VELK_VEHICLE_RECORD + 151, 0x40);
    partner()[0xC5] = 2;
    // A marker in the second byte of the partner's record. Seeing it in a logged player_word
    // proves that the partner's record was in the player's place at that moment.
    partner()[1] = 0x5A;
    calls_of({});
    struct Case {
        const char* what;
        int seat;
        u8 at_door;
        bool dismounted;
    } cases[] = {{"partner mounted at the door", 1, 1, true},
                 {"partner mounted elsewhere", 1, 0, false},
                 {"first player on foot", 0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_dismounts.clear();
        // The dismount is called directly here and not through a played script, so the log is
        // emptied by hand. Its first word is the entry count.
        poke_word(k_coop_log, 0);
        poke(k_query_answer, c.at_door);
        velk_coop_dismount_at_door(&cpu, c.seat, k_door);
        EXPECT_EQ(g_dismounts, c.dismounted ? std::vector<int>{c.seat} : std::vector<int>{});
        const std::vector<CoopCall> cs = calls();
        EXPECT_EQ(cs.size(), c.seat == 1 ? 1u : 0u) << "the game's query, only for a mounted seat";
        if (!cs.empty()) {
            EXPECT_EQ(cs[0].a0, k_door);
            EXPECT_EQ(cs[0].player_word >> 8 & 0xFF, 0x5Au) << "asked in the partner's seat";
        }
        // The partner's seat must be swapped out again on each path, whether a dismount followed
        // or not.
        EXPECT_EQ(g_velk_coop.projected, 0u);
    }
}

// Calls the control routine as the first player and changes who holds the warp, the script or the
// pair around it. The routine may be skipped, run with its movement cleared, run untouched, or
// wrapped in the pair's walk.
TEST_F(CoopDoors, ControlsOfTheMovedSeatTheScriptsOtherPlayerAndThePairsWalk)
{
    constexpr u32 k_prepare = VELK_TICK_PREPARE;
    // The moved seat of a warp gets no control at all.
    life().warp_phase = 1;
    // warp_owner names the anchor, the seat that stays. With 1 here the first player is the moved
    // seat and its control call is dropped with result 0.
    life().warp_owner = 1;
    EXPECT_EQ(calls_of({{1, k_prepare, 0}}), std::vector<u32>{0});
    EXPECT_EQ(logged(), std::vector<u32>{});
    // The player who does not own the script stands still: its three movement values are 0.
    life().warp_phase = 0;
    life().script_owner = 1;
    poke(k_camera_scroll_x, 0);
    // Non-zero beforehand, so the zeros checked below must have been written by the call. The
    // owner's case later keeps 0x1234, which shows that the game's routine does not clear the
    // value itself.
    for (u32 o : {0x7Cu, 0x7Eu, 0x80u})
        psx_mod_write_half(VELK_PLAYER_RECORD + o, 0x1234);
    calls_of({{1, k_prepare, 0}});
    EXPECT_EQ(logged(), std::vector<u32>{k_prepare});
    for (u32 o : {0x7Cu, 0x7Eu, 0x80u})
        EXPECT_EQ(psx_mod_read_half(VELK_PLAYER_RECORD + o), 0u) << o;
    // The owner's own controls are the game's.
    life().script_owner = 0;
    psx_mod_write_half(VELK_PLAYER_RECORD + 0x7C, 0x1234);
    calls_of({{1, k_prepare, 0}});
    EXPECT_EQ(psx_mod_read_half(VELK_PLAYER_RECORD + 0x7C), 0x1234u);

    // The pair's opening during its scene: walk to the door, the action's placement, no
    // ground, the routine and the settle.
    const u64 ticks_before = mod_counter_value("velk.coop.both-door-animation-ticks");
    prepare(1);
    poke(0x801721D0, 1);
    poke(VELK_PLAYER_RECORD + 0x17, 9);
    poke_word(VELK_PLAYER_RECORD + 0x68, 0x80150100);
    calls_of({{1, k_prepare, 0}});
    std::vector<std::array<u32, 2>> seen;
    for (const CoopCall& c : calls())
        seen.push_back({c.id, c.a1});
    // Placement comes before the control routine and the settle after it. The placement argument
    // is one less than the action in both cases tried: action 9 gives 8 and action 17 gives 16.
    EXPECT_EQ(seen, (std::vector<std::array<u32, 2>>{{k_door_walk, 0}, {k_place, 8}, {k_prepare, 0}, {k_settle, 0}}));
    EXPECT_EQ(word(VELK_PLAYER_RECORD + 0x68), 0u);
    EXPECT_EQ(mod_counter_value("velk.coop.both-door-animation-ticks") - ticks_before, 1u);
    // Action 17 places with 16; a seat whose gate is not 1 does not walk.
    poke(VELK_PLAYER_RECORD + 0x17, 17);
    // 255 is also the gate that a pair's new owner receives when a dead owner's script is handed
    // over, so such a seat is placed and settled but not walked.
    poke(VELK_PLAYER_RECORD + 0xC4, 255);
    calls_of({{1, k_prepare, 0}});
    seen.clear();
    for (const CoopCall& c : calls())
        seen.push_back({c.id, c.a1});
    EXPECT_EQ(seen, (std::vector<std::array<u32, 2>>{{k_place, 16}, {k_prepare, 0}, {k_settle, 0}}));
}

// The arrival flag lasts as long as a player is in state 1 with sub-state 0. While it is set, the
// tick puts back what the partner's control routine does to the camera.
TEST_F(CoopDoors, ThePartnersFirstArrivalKeepsTheCameraUntilAPlayerStandsStill)
{
    life().script_active = 0;
    life().initial_arrival = 1;
    poke(0x80151004, 1); // the control routine moves the camera's third layer
    poke(0x80141A9C, 0x21);
    poke(VELK_PLAYER_RECORD + 5, 0); // the first player stands: state 1, sub-state 0
    ticks(1);
    EXPECT_EQ(count(logged(), VELK_TICK_PREPARE), 1u);
    // The routine inverts this byte once per tick, so 0x21 after a single tick means that it was
    // restored.
    EXPECT_EQ(byte(0x80141A9C), 0x21u) << "the partner's controls leave the camera as it was";
    EXPECT_EQ(life().initial_arrival, 1u);
    poke(VELK_PLAYER_RECORD + 5, 2);
    // With sub-states 2 and 7 neither player stands any more. The flag is dropped in this tick,
    // but the camera is still restored in it; the inverted 0xDE appears only one tick later.
    partner()[5] = 7;
    ticks(1);
    EXPECT_EQ(byte(0x80141A9C), 0x21u);
    EXPECT_EQ(life().initial_arrival, 0u) << "neither player stands still";
    ticks(1);
    EXPECT_EQ(byte(0x80141A9C), 0xDEu) << "past the arrival the controls are the game's own";
}

// The floor, limits[2], may go up but not down, and only while the pair's serial is that of the
// running script.
TEST_F(CoopDoors, TheDoorFloorOnlyRisesForTheRunningPair)
{
    VelkCoopBothDoor p = velk_coop_both_door();
    p.limits[2] = 100;
    velk_coop_set_both_door(p);
    EXPECT_EQ(velk_coop_lifecycle_paired_door(), 1);
    velk_coop_lifecycle_expand_door_floor(-5);
    // Compared as an unsigned number, -5 would be far above 100 and would replace it.
    EXPECT_EQ(velk_coop_both_door().limits[2], 100) << "signed: -5 is lower";
    velk_coop_lifecycle_expand_door_floor(140);
    EXPECT_EQ(velk_coop_both_door().limits[2], 140);
    life().script_serial = 8;
    EXPECT_EQ(velk_coop_lifecycle_paired_door(), 0);
    // 200 would raise the floor of a running pair. It stays at 140 because the script serial no
    // longer matches.
    velk_coop_lifecycle_expand_door_floor(200);
    EXPECT_EQ(velk_coop_both_door().limits[2], 140);
}

// Two separate rules for the terrain routine: it is skipped for the seat a pending warp moves, and
// its wall bits are dropped for a script owner who is walking a handed-over scene.
TEST_F(CoopDoors, TheTerrainSkipsTheMovedSeatAndLetsAHandedOverOwnerThroughWalls)
{
    constexpr u32 k_terrain = VELK_TICK_CONTACTS;
    life().warp_pending = 1;
    life().warp_owner = 1;
    // The first call names another record and goes through. The second names the player's record
    // while the partner is the anchor, so it is dropped.
    EXPECT_EQ(calls_of({{3, k_terrain, 0}, {1, k_terrain, VELK_PLAYER_RECORD}}), (std::vector<u32>{0, 0}));
    EXPECT_EQ(logged(), std::vector<u32>{k_terrain}) << "only another record's terrain ran";
    // The anchor's terrain is its own.
    life().warp_owner = 0;
    calls_of({{1, k_terrain, VELK_PLAYER_RECORD}});
    EXPECT_EQ(logged(), std::vector<u32>{k_terrain});
    life().warp_pending = 0;

    // A scene handed over to the script owner: the terrain keeps only its standing bits.
    poke(k_terrain_on, 1);
    // Columns are eight pixels wide: 120 / 8 = 15. All four low bits are set, so both the standing
    // bit and the wall bits are there to be filtered.
    poke(k_terrain_columns + 15, 0x0F); // x 120 is column 15
    poke(VELK_PLAYER_RECORD + 0x71, 0x0E);
    life().script_owner = 0;
    // Slot 4 and not the first, so the search has to look beyond the start of the list. The last
    // field is the flag that a handover sets, as the next test shows.
    life().scenes[4] = {k_door, 7, 0, 1};
    calls_of({{1, k_terrain, VELK_PLAYER_RECORD}});
    // 0x0F and the earlier 0x0E both reduce to 8, the standing bit. The player stays on the floor
    // but no wall stops the walk.
    EXPECT_EQ(byte(VELK_PLAYER_RECORD + 0x70), 8u);
    EXPECT_EQ(byte(VELK_PLAYER_RECORD + 0x71), 8u);
    // Without the hand-over's flag the walls stay.
    life().scenes[4].flag = 0;
    poke(VELK_PLAYER_RECORD + 0x71, 0x0E);
    calls_of({{1, k_terrain, VELK_PLAYER_RECORD}});
    EXPECT_EQ(byte(VELK_PLAYER_RECORD + 0x70), 0x0Fu);
    EXPECT_EQ(byte(VELK_PLAYER_RECORD + 0x71), 0x0Eu);
    // Nor once the owner's scripted walk is over (+0xC4 clear).
    life().scenes[4].flag = 1;
    poke(VELK_PLAYER_RECORD + 0xC4, 0);
    calls_of({{1, k_terrain, VELK_PLAYER_RECORD}});
    EXPECT_EQ(byte(VELK_PLAYER_RECORD + 0x71), 0x0Eu);
}

// When the script's owner has no health left, one tick moves the script, its scenes, the command
// and, where it applies, the pair to the other seat. With both players out nothing moves. The
// cases differ in what goes along: position, gate and flag depend on the old gate and on whether a
// pair runs.
TEST_F(CoopDoors, AScriptWhoseOwnerIsOutPassesOnceToTheOtherPlayer)
{
    struct Case {
        const char* what;
        int owner;
        u8 old_gate; // the dying owner's +0xC4
        u8 pair_phase;
        // placed says that the new owner takes over the dying owner's position. It needs a gate to
        // carry and no running pair, since a pair walks both players itself.
        bool handed, placed;
        u8 new_gate, flag;
    } cases[] = {
        {"partner dies in a command", 1, 1, 0, true, true, 1, 1},
        {"first player dies", 0, 1, 0, true, true, 1, 1},
        {"kept: no gate to carry", 1, 0, 0, true, false, 0, 0},
        {"the paired door's owner", 1, 1, 2, true, false, 255, 0},
        {"both out", 1, 1, 0, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(c.pair_phase);
        // prepare fills in a pair even for phase 0; this replaces it with an empty one for the
        // cases without a door.
        if (!c.pair_phase)
            velk_coop_set_both_door(VelkCoopBothDoor{});
        VelkCoopBothDoor pair = velk_coop_both_door();
        pair.owner = u8(c.owner);
        velk_coop_set_both_door(pair);
        const int next = c.owner ^ 1;
        life().script_owner = u32(c.owner);
        // The first player's record lives in game memory and the partner's in its own copy, with
        // the same offsets. These helpers let the cases swap roles without two versions of each
        // check.
        const auto set = [](int seat, u32 offset, u8 v) {
            if (seat == 0)
                poke(VELK_PLAYER_RECORD + offset, v);
            else
                partner()[offset] = v;
        };
        const auto get = [](int seat, u32 offset) -> u32 {
            return seat == 0 ? byte(VELK_PLAYER_RECORD + offset) : partner()[offset];
        };
        const auto x_of = [](int seat) {
            return seat == 0 ? s32(word(VELK_PLAYER_RECORD + 0x08)) : partner_word(0x08);
        };
        // The owner: out of health mid-command at (300, 80); the other player elsewhere.
        set(c.owner, 0x5C, 0);
        // The state of a command in progress. The 5 and 6 come back as the arguments of the
        // command issued again, and the 9 moves to the new owner only when the gate was set.
        for (auto [o, v] : {std::pair<u32, u8>{0xC0, 1}, {0xC1, 5}, {0xC2, 6}, {0xC3, 9}, {0x67, 1}})
            set(c.owner, o, v);
        set(c.owner, 0xC4, c.old_gate);
        set(next, 0xC4, 0);
        if (c.owner == 0) {
            poke_word(VELK_PLAYER_RECORD + 0x08, 300u << 16);
            poke_word(VELK_PLAYER_RECORD + 0x0C, 80u << 16);
        } else {
            set_partner_word(0x08, 300 << 16);
            set_partner_word(0x0C, 80 << 16);
        }
        // Kept from before the tick, for the cases where the new owner must not be moved.
        const s32 next_x = x_of(next);
        if (std::string(c.what) == "both out")
            set(next, 0x5C, 0);
        partner()[1] = 0x5A;
        // Serial 3 is deliberately not the running script's. The handover must give this scene the
        // new owner and serial 7, while the other player's scene and the record with actor 0 keep
        // what they have.
        life().scenes[0] = {0x80160000, 3, u8(c.owner), 0};
        life().scenes[1] = {0x80160100, 3, u8(next), 0};
        life().scenes[2] = {0, 3, u8(c.owner), 0};
        const u64 before = mod_counter_value("velk.coop.dead-scene-owner-handoffs");
        std::vector<CoopCall> cs = ticks(1);
        EXPECT_EQ(mod_counter_value("velk.coop.dead-scene-owner-handoffs") - before, c.handed ? 1u : 0u);
        if (!c.handed) {
            EXPECT_EQ(life().script_owner, u32(c.owner));
            EXPECT_EQ(life().scenes[0].owner, c.owner);
            continue;
        }
        EXPECT_EQ(life().script_owner, u32(next));
        // The dying owner's command bytes are all cleared; otherwise it would still count as
        // walking under the script.
        for (u32 o : {0xC0u, 0xC3u, 0xC4u, 0x67u})
            EXPECT_EQ(get(c.owner, o), 0u) << o;
        EXPECT_EQ(get(c.owner, 0x04), 2u) << "the owner dies";
        EXPECT_EQ(x_of(next), c.placed ? 300 << 16 : next_x);
        EXPECT_EQ(get(next, 0xC4), c.new_gate);
        EXPECT_EQ(get(next, 0xC3), c.old_gate ? 9u : 0u);
        // The command is issued again for the new owner, in its seat.
        const auto command = std::find_if(cs.begin(), cs.end(), [](const CoopCall& k) { return k.id == k_script_command; });
        ASSERT_TRUE(command != cs.end());
        EXPECT_EQ(command->a0, 5u);
        EXPECT_EQ(command->a1, 6u);
        // Byte 1 of the live player record: 0x5A when the partner is the new owner, 0 when it is
        // the first player.
        EXPECT_EQ(command->player_word >> 8 & 0xFF, next == 1 ? 0x5Au : 0u);
        EXPECT_EQ(life().scenes[0].owner, next);
        EXPECT_EQ(life().scenes[0].serial, 7u);
        EXPECT_EQ(life().scenes[0].flag, c.flag);
        EXPECT_EQ(life().scenes[1].serial, 3u) << "the other player's scene stays";
        EXPECT_EQ(life().scenes[2].owner, c.owner) << "a free record stays";
        if (c.pair_phase)
            EXPECT_EQ(velk_coop_both_door().owner, next);
        // Once per death.
        ticks(2);
        // The new owner is alive, so the next two ticks find nothing to hand over.
        EXPECT_EQ(mod_counter_value("velk.coop.dead-scene-owner-handoffs") - before, 1u);
    }
}

// Trace lines are compared word for word and appear only on a change. Each capture has to be
// closed before the next one starts, because the test library allows one at a time.
TEST_F(CoopDoors, TheTickTracesThePartnersPresenceAndEachHealthChange)
{
    life().script_active = 0;
    velk_coop_set_both_door(VelkCoopBothDoor{});
    testing::internal::CaptureStderr();
    ticks(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the first tick only takes note";
    partner()[0] = 0;
    // Read before the tick, since prepare does not fix the partner's sub-state and the trace is
    // expected to show this value.
    const unsigned sub = partner()[5];
    testing::internal::CaptureStderr();
    ticks(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "velk.coop: partner-presence stage=2 section=1 checkpoint=0 mode=6/0 active=1->0 hidden=0->0 "
              "visible=1 state=1/" +
                  std::to_string(sub) +
                  " hp=20 x=110 y=0 warp=0 pending=0 owner=0 withdrawn=0 script=0/0\n");
    // Both players lose health in the same tick, so two lines are expected with the first player's
    // ahead. The trace numbers seats from 1, the code from 0, and the partner is still traced
    // although its active byte is 0.
    poke(VELK_PLAYER_HEALTH_BYTE, 15);
    partner()[0x5C] = 3;
    testing::internal::CaptureStderr();
    ticks(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "velk.coop: health seat=1 stage=2 section=1 hp=20->15 state=1 x=120 y=0 warp=0 owner=0\n"
              "velk.coop: health seat=2 stage=2 section=1 hp=20->3 state=1 x=110 y=0 warp=0 owner=0\n");
    testing::internal::CaptureStderr();
    ticks(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
