// Partner enrolment at the partner tick of the stand-in game: the refusals before the seat is
// entered (no texture banks, each broken palette archive), the palette copied from the disc,
// the game's set-up routines in their order with every register put back, the partner's place
// beside the first player, the carry-over applied, and each arrival kind with its counter.
#include <nlohmann/json.hpp>

#include "game/coop/coop_assets.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_state.h"
#include "tests/game/coop/coop_fixture.h"
#include "tests/support/mod_counter.h"

// The renderer's answer (the link wraps the query in this program).
extern "C" int __wrap__Z31psx_mod_texture_banks_supportedv() { return g_coop_texture_banks; }

namespace {

// The call that ends enrolment's part of the log when the game updates alone. The argument on the
// next line is an arbitrary mark scripted with it.
constexpr u32 k_update = VELK_PLAYER_UPDATE;
constexpr u32 k_update_a0 = 0x4321;
constexpr u32 k_place = 0x800350A4, k_snap = 0x80035EA4, k_ride_setup = 0x80035A24, k_ride_attach = 0x80033974;
constexpr u32 k_contacts = VELK_TICK_CONTACTS, k_bounds = VELK_TICK_BOUNDS, k_direct = 0x800358A4;
constexpr u32 k_first_a = 0x80037104, k_first_b = 0x800371E4, k_arrival_state = 0x80035848;
constexpr u32 k_arrival_step = 0x80031410, k_recover_state = 0x800343A4;
constexpr u32 k_camera_limits = 0x80027BE4;
constexpr u32 k_ride_start = 0x801721DC, k_entry = 0x801721DE, k_stage_ready = 0x801721DF;
constexpr u32 k_snap_ground = 0x80150200; // the ground word the stand-in's ground snap installs

VelkCoopState& state() { return g_velk_coop; }
VelkCoopLifecycle& life() { return g_velk_coop_life; }

// Order within a case matters: commit(), then first_player(), then the case's own pokes, then
// tick(). first_player() wipes the player and vehicle records, so a poke into them made earlier
// would be lost. The partner's own record is not in that RAM but in state().second, which
// first_player() leaves alone.
class CoopEnrol : public CoopTest {
protected:
    // The first player standing at (x, y) on stage `stage`, playing hero 0.
    void first_player(u8 stage = 0, u8 section = 0)
    {
        // RAM outlives a case: the records and state bytes start clear.
        std::memset(at(VELK_PLAYER_RECORD), 0, VELK_PLAYER_RECORD_BYTES);
        std::memset(at(VELK_VEHICLE_RECORD), 0, VELK_VEHICLE_RECORD_BYTES);
        std::memset(at(VELK_GAME_STATE_BLOCK), 0, VELK_GAME_STATE_BLOCK_BYTES);
        // Covers 0x80150100 to 0x801502FF: the two ground records at 0x80150100 and 0x80150110 and
        // the word at k_snap_ground. A ground left by one case would otherwise move the partner's
        // height in the next.
        std::memset(at(0x80150100), 0, 0x200);
        stage_play();
        poke(VELK_STAGE_BYTE, stage);
        poke(VELK_SECTION_BYTE, section);
        // Byte 2 of a record is the hero. Cases where the first player is hero 1 overwrite it
        // after this call.
        poke(VELK_PLAYER_RECORD + 2, 0);
        poke(VELK_PLAYER_RECORD + 3, 1);
        // Positions count in steps of 0x10000, so the first player stands at x = 0x50 = 80 and y =
        // 0xA0 = 160. The placement checks add their offsets to these same two words.
        poke_word(VELK_PLAYER_RECORD + 0x08, 0x00500000);
        poke_word(VELK_PLAYER_RECORD + 0x0C, 0x00A00000);
        poke(VELK_CAMPAIGN_BYTE, 0);
    }
    // One partner tick; the calls of the stand-in's routines enrolment made: those before the
    // first of the partner's frame (its input), the arrival's first step or, without a
    // partner, the game's own update.
    std::vector<CoopCall> tick()
    {
        script({{1, k_update, k_update_a0}});
        play();
        std::vector<CoopCall> out;
        for (const CoopCall& c : calls()) {
            // Cutting the log here leaves enrolment's own calls. An empty result therefore means
            // that one of these three calls came first, or that nothing was logged at all.
            // Routines such as k_contacts can run again in the partner's frame, and without the
            // cut they would blur the order under test.
            if (c.id == k_update || c.id == VELK_TICK_INPUT || c.id == k_arrival_step)
                break;
            out.push_back(c);
        }
        return out;
    }
    static std::vector<u32> ids(const std::vector<CoopCall>& cs)
    {
        std::vector<u32> out;
        for (const CoopCall& c : cs)
            out.push_back(c.id);
        return out;
    }
    // Reads a word of the partner's record from the program's own memory, where word() and byte(),
    // which take bus addresses, do not reach. The copy through memcpy avoids an unaligned or
    // mistyped read of the byte array.
    static s32 body_word(u32 offset)
    {
        s32 v;
        std::memcpy(&v, state().second.bytes + offset, 4);
        return v;
    }
};

} // namespace

// A refusal has to leave nothing half done: the log is empty, the failure code is 1, the partner
// is not enrolled and the campaign byte still holds the 0 that first_player() wrote.
TEST_F(CoopEnrol, RefusalsComeBeforeTheSeatIsEnteredAndFailWithCodeOne)
{
    // Sections 0 to 4 of stage 0x21 pick one palette fault each, so the section number alone
    // decides which refusal is met. The first case uses stage 0 and fails on the banks instead.
    struct Case {
        const char* what;
        int banks;
        u8 stage, section;
    } cases[] = {
        {"no texture banks", 0, 0, 0},          {"a palette archive of 6,143 bytes", 1, 0x21, 0},
        {"one of 6,145 bytes", 1, 0x21, 1},     {"entry 0 of kind 4", 1, 0x21, 2},
        {"entry 0 of 4,095 bytes", 1, 0x21, 3}, {"no palette archive for the section", 1, 0x21, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        commit();
        // Written for every case, so that an archive case runs with banks present and its refusal
        // can't come from their absence.
        g_coop_texture_banks = c.banks;
        first_player(c.stage, c.section);
        const std::vector<CoopCall> cs = tick();
        EXPECT_EQ(ids(cs), std::vector<u32>{}) << "no set-up routine ran before the game's own update";
        EXPECT_EQ(state().failed, 1u);
        EXPECT_EQ(state().enrolled, 0u);
        EXPECT_EQ(byte(VELK_CAMPAIGN_BYTE), 0u);
    }
}

// Runs with either hero as the first player, since the partner takes the other one: first = 0
// gives counterpart 1, first = 1 gives counterpart 0.
TEST_F(CoopEnrol, ThePaletteOfThePartnersHeroComesFromTheDisc)
{
    // The expected palettes are read from the model file beside the disc, as hex strings, so the
    // test holds no copy of the bytes.
    const nlohmann::json m = nlohmann::json::parse(read_file_text(coop_disc("none") / "model.json"));
    for (u8 first : {0, 1}) {
        SCOPED_TRACE(int(first));
        commit();
        first_player(12, 1);
        poke(VELK_PLAYER_RECORD + 2, first);
        tick();
        ASSERT_EQ(state().enrolled, 1u);
        EXPECT_EQ(state().counterpart, u32(first ^ 1));
        // Stage 12 is 0C in hex and the section is 1, which matches COL0C_1 in the archive names.
        // The last letter follows the partner's hero: Z when the first player is hero 0 and the
        // partner hero 1, X the other way round.
        const std::vector<u8> want = unhex(m["palettes"][first == 0 ? "COL0C_1Z.ARC" : "COL0C_1X.ARC"].get<std::string>());
        EXPECT_EQ(bus_bytes(state().assets[first ^ 1].arena[3], 4096), want);
        EXPECT_EQ(state().assets[first ^ 1].loaded, 1u);
        EXPECT_EQ(state().assets[first].loaded, 1u) << "both heroes loaded";
        EXPECT_EQ(mod_counter_value("velk.coop.enrolled") > 0, true);
    }
}

TEST_F(CoopEnrol, TheGamesSetUpRunsInOrderAndPlacesThePartnerBesideTheFirstPlayer)
{
    // The offsets dx and dy are from the first player, in steps of 0x10000: 0x180000 is 24 to the
    // right and -0x200000 is 32 to the left. When standing, dy is the first player's ground bytes,
    // 3 + 2, less those of the ground the snap finds, -4 and 9, which comes to 0. The field
    // chasers is the expected rise of the chaser counter.
    struct Case {
        const char* what;
        u8 rides, ride_start;
        std::vector<u32> order;
        s32 dx, dy;
        u32 chasers;
    } cases[] = {
        {"standing", 0, 0, {VELK_RESET_PLAYER, k_place, k_snap, k_contacts, k_arrival_state}, 0x180000,
         (3 + 2 - (-4) - 9) * 0x10000, 0},
        {"riding", 255, 0,
         {VELK_RESET_PLAYER, k_place, k_snap, k_ride_setup, k_bounds, k_ride_attach, k_contacts, k_arrival_state},
         0x180000, 0, 0},
        {"riding at a ride start", 255, 1,
         {VELK_RESET_PLAYER, k_place, k_ride_setup, k_bounds, k_ride_attach, k_arrival_state}, -0x200000, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        commit();
        // A ride start enrols on stage 5 once the first player is under way on its vehicle.
        first_player(c.ride_start ? 5 : 0);
        poke(VELK_PLAYER_RECORD + 0xC5, c.rides);
        poke(k_ride_start, c.ride_start);
        if (c.ride_start) {
            poke(VELK_PLAYER_RECORD + 5, 18);
            poke(VELK_VEHICLE_RECORD, 1);
            poke(VELK_VEHICLE_RECORD + 4, 1);
            poke(VELK_VEHICLE_RECORD + 6, 1);
            poke_word(VELK_VEHICLE_RECORD + 0x20, 0x40000);
            poke_word(VELK_VEHICLE_RECORD + 0xA0, 1);
        }
        // Ground records: the first player's (+1 = 3, +3 = 2) and the one the snap finds.
        poke_word(VELK_PLAYER_RECORD + 0x68, 0x80150100);
        poke(0x80150101, 3);
        poke(0x80150103, 2);
        poke_word(k_snap_ground, 0x80150110);
        // Stored as 0xFC and has to be read back as signed. Taken as 252, the height would come
        // out as 3 + 2 - 252 - 9 = -256 steps instead of 0.
        poke(0x80150111, u8(-4));
        poke(0x80150113, 9);
        // Copied after the case's set-up and before the tick, so a difference found later is
        // something enrolment failed to put back.
        std::vector<u8> block = bus_bytes(VELK_GAME_STATE_BLOCK, VELK_GAME_STATE_BLOCK_BYTES);
        const u8 camera = 0x5C;
        poke(0x80141A48, camera);
        // The counter keeps its value from case to case, so each case compares the rise across its
        // own tick.
        const u64 chasers = mod_counter_value("velk.coop.concurrent-chaser-arrivals");
        const std::vector<CoopCall> cs = tick();
        ASSERT_EQ(state().enrolled, 1u);
        // An ASSERT, because the checks below index cs[0] and would read past an empty log.
        ASSERT_EQ(ids(cs), c.order);
        // The partner's set-up routines still get the first player's record address in a0, because
        // the partner is worked on in the first player's seat. The reset and k_bounds are expected
        // to get 0.
        for (const CoopCall& call : cs) {
            const u32 want = call.id == VELK_RESET_PLAYER || call.id == k_bounds ? 0u
                             : call.id == VELK_TICK_INPUT                         ? k_update_a0
                                                                                  : VELK_PLAYER_RECORD;
            EXPECT_EQ(call.a0, want) << std::hex << call.id;
            EXPECT_EQ(call.a1, 0u) << std::hex << call.id << ": every register put back after the placement";
        }
        // player_word is the first word of the seat's record at the time of the call, so its low
        // byte is byte 0, the active flag.
        EXPECT_EQ(cs[0].player_word & 0xFF, 0u) << "the reset runs in the partner's (empty) seat";
        // Standing or riding, x is 0x00500000 + 0x180000 = 0x00680000. At a ride start it is
        // 0x00500000 - 0x200000 = 0x00300000.
        EXPECT_EQ(body_word(0x08), 0x00500000 + c.dx);
        EXPECT_EQ(body_word(0x0C), 0x00A00000 + c.dy);
        // The second pair of coordinates, at +0x18 and +0x1C, has to match the new position. If it
        // kept an older value, the record would hold two different places for the partner.
        EXPECT_EQ(body_word(0x18), body_word(0x08));
        EXPECT_EQ(body_word(0x1C), body_word(0x0C));
        EXPECT_EQ(state().second.bytes[0x15], 0x40);
        EXPECT_EQ(state().second.bytes[VELK_BODY_VEHICLE + 0x15], 0x40);
        EXPECT_EQ(state().second.bytes[3], c.ride_start ? 0 : 1) << "an arrival waits hidden through a ride start";
        EXPECT_EQ(state().second.bytes[5], 2) << "sub-state 2; the body the set-up leaves inactive has no frame yet";
        EXPECT_EQ(word(VELK_PLAYER_RECORD + 0x08), 0x00500000u) << "the first player stays";
        EXPECT_EQ(bus_bytes(VELK_GAME_STATE_BLOCK, VELK_GAME_STATE_BLOCK_BYTES), block) << "campaign and entry back";
        EXPECT_EQ(byte(0x80141A48), camera);
        EXPECT_EQ(mod_counter_value("velk.coop.concurrent-chaser-arrivals") - chasers, c.chasers);
    }
}

// Every case starts from the same partner record and stored inventory and changes one condition,
// so a differing result points to that condition.
TEST_F(CoopEnrol, TheCarryOverOfTheLastResetIsApplied)
{
    // The field health is what the partner should end with: 25 is the stored value and 40 the
    // value already in its record. The field extra lists the calls expected after the four that
    // all cases share.
    struct Case {
        const char* what;
        u32 refill, dead, first_dead, departure;
        u8 partner_character;
        u8 health;
        std::vector<u32> extra;
    } cases[] = {
        {"stored health", 0, 0, 0, 0, 1, 25, {}},
        {"a refill keeps the fresh health", 1, 0, 0, 0, 1, 40, {}},
        {"the partner as the first hero", 0, 0, 0, 0, 0, 25, {k_first_a, k_first_b}},
        {"a dead partner", 0, 1, 0, 0, 1, 25, {}},
        {"a departed partner", 0, 0, 0, 1, 1, 25, {}},
        // The arrival's anchor is out: the partner is recovered where it stands.
        {"a dead first player", 0, 0, 1, 0, 1, 25, {k_arrival_state, k_snap, k_contacts, k_contacts, k_recover_state}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        commit();
        first_player(3, 1);
        // The first player has to be the other hero: partner 1 gives 0 here, and partner 0 gives
        // 1.
        poke(VELK_PLAYER_RECORD + 2, c.partner_character ^ 1);
        // Shares no bit with the 0x01 put in the partner's +0xB9 below, so the expected 0x25
        // proves an OR. A plain copy would give 0x24.
        poke(0x80172219, 0x24);
        state().second.bytes[0x5C] = 40; // what the set-up leaves as the partner's health
        state().second.bytes[2] = c.partner_character;
        state().second.bytes[0] = 1; // active, as the game's reset leaves it
        state().second.bytes[0xB9] = 0x01;
        // Bytes 0 and 3 of the vehicle start at 1, so that a dead, departed or recovered partner
        // losing its vehicle shows as a change to 0.
        state().second.bytes[VELK_BODY_VEHICLE] = state().second.bytes[VELK_BODY_VEHICLE + 3] = 1;
        VelkCoopLifecycle& l = life();
        // The carry_ fields are requests left for the next enrolment. They are set after commit()
        // and first_player(), just before the tick that uses them up.
        l.carry_resources = 1;
        l.carry_refill = c.refill;
        l.carry_dead = c.dead;
        l.carry_first_dead = c.first_dead;
        l.carry_departure = c.departure;
        l.inventory_initialized = 1;
        // Inventory layout as the checks below read it: byte 0 is the hero, byte 1 the health,
        // bytes 2 to 17 go to +0xA8 to +0xB7 of the record, and byte 18 goes to +0x93.
        l.second_inventory.bytes[0] = u8(c.partner_character);
        poke(VELK_CAMPAIGN_BYTE, c.partner_character ^ 1);
        l.second_inventory.bytes[1] = 25;
        // Sixteen distinct values, so a shifted copy is caught at either end: 0x30 must land at
        // +0xA8 and 0x3F, the last, at +0xB7.
        for (u32 i = 0; i < 16; i++)
            l.second_inventory.bytes[2 + i] = u8(0x30 + i);
        l.second_inventory.bytes[18] = 0x77;
        const std::vector<CoopCall> cs = tick();
        ASSERT_EQ(state().enrolled, 1u);
        std::vector<u32> order = {VELK_RESET_PLAYER, k_place, k_snap, k_contacts};
        order.insert(order.end(), c.extra.begin(), c.extra.end());
        // A dead or departed partner makes no arrival. With a dead first player the arrival does
        // begin, but its call is already listed in extra, ahead of the recovery.
        if (!c.first_dead && !c.dead && !c.departure)
            order.push_back(k_arrival_state);
        EXPECT_EQ(ids(cs), order);
        const u8* p = state().second.bytes;
        EXPECT_EQ(p[0x5C], c.health);
        EXPECT_EQ(p[0x5E], c.health);
        // The health is also written back to the inventory. After a refill the stored 25 becomes
        // 40, so both places agree again.
        EXPECT_EQ(l.second_inventory.bytes[1], c.health);
        EXPECT_EQ(p[0xA8], 0x30);
        EXPECT_EQ(p[0xB7], 0x3F);
        EXPECT_EQ(p[0x93], 0x77);
        EXPECT_EQ(p[0xB9], 0x25) << "the progress flags ORed in";
        // State 3 marks a dead player and 1 a normal one. The same two values are checked for the
        // first player further down.
        EXPECT_EQ(p[4], c.dead ? 3 : 1);
        EXPECT_EQ(l.departed, c.departure);
        EXPECT_EQ(p[0], c.departure ? 0 : 1);
        // A recovery puts back the arrival's vehicle bytes: none.
        EXPECT_EQ(p[VELK_BODY_VEHICLE], c.dead || c.departure || c.first_dead ? 0 : 1);
        // A departure clears the vehicle's active byte but remembers here that it was 1.
        EXPECT_EQ(l.departure_vehicle_active, c.departure ? 1 : 0);
        EXPECT_EQ(byte(VELK_PLAYER_STATE_BYTE), c.first_dead ? 3u : 1u);
        EXPECT_EQ(byte(VELK_PLAYER_HEALTH_BYTE), c.first_dead ? 0u : 20u);
        // The OR is 0 only if all five requests are 0. One left set would be applied again at the
        // next enrolment.
        EXPECT_EQ(l.carry_resources | l.carry_refill | l.carry_dead | l.carry_first_dead | l.carry_departure, 0u);
    }
}

// Each arrival is told apart by the state poked before the tick. The test checks both the calls
// that follow and that no other kind's counter moves.
TEST_F(CoopEnrol, EachArrivalKindCountsItself)
{
    struct Case {
        const char* what;
        const char* counter;
        u32 warp_phase, initial_arrival, partner_active;
        std::vector<u32> extra;
    } cases[] = {
        {"plain", nullptr, 0, 0, 1, {k_arrival_state}}, // the arrival ends on its first step
        {"refight", "velk.coop.refight-safe-arrivals", 1, 0, 0, {}},
        {"native", "velk.coop.concurrent-stage-arrivals", 0, 1, 1, {k_arrival_state, k_snap}},
        // The partner's first frame follows in the same tick: its controls end the initial
        // arrival, as neither player stands in state 1, sub-state 0.
        {"paired", "velk.coop.concurrent-return-arrivals", 0, 0, 1,
         {k_direct, k_camera_limits, k_contacts, k_arrival_state, k_arrival_state}},
    };
    const char* counters[] = {"velk.coop.refight-safe-arrivals", "velk.coop.concurrent-stage-arrivals",
                              "velk.coop.concurrent-return-arrivals", "velk.coop.enrolled"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        commit();
        const std::string kind = c.what;
        // The stage is part of what selects the kind: 12 with a checkpoint for the refight, 6 for
        // the paired arrival and 0 for the other two.
        first_player(kind == "refight" ? 12 : kind == "paired" ? 6 : 0);
        std::vector<u32> order = {VELK_RESET_PLAYER, k_place, k_snap, k_contacts};
        // Starting at 1 makes the refight's result meaningful: there the partner has to end the
        // tick inactive.
        state().second.bytes[0] = 1; // active, as the game's reset leaves it
        if (kind == "refight") {
            poke(VELK_CHECKPOINT_BYTE, 11);
        } else if (kind == "native") {
            poke(k_ride_start, 1);
            poke(k_entry, 3);
            poke(k_stage_ready, 1);
            poke(VELK_PLAYER_RECORD + 0x67, 255);
            // The snap and contacts are dropped from the common part. For this kind the snap comes
            // after the arrival state instead, as its extra list says.
            order = {VELK_RESET_PLAYER, k_place};
        } else if (kind == "paired") {
            life().direct_initial_spawn = 1;
            poke(k_entry, 255);
            poke(k_stage_ready, 1);
            poke(VELK_PLAYER_RECORD + 5, 2);
            poke_word(VELK_PLAYER_RECORD + 0x68, 0x80150100);
            poke_word(k_snap_ground, 0x80150110);
            // The partner stands ready: its set-up leaves it in sub-state 2 with a ground word;
            // its +0x70 bit 3 says it stands.
            u8* p = state().second.bytes;
            p[0] = p[3] = 1;
            p[0x5C] = 30;
            p[0x70] = 8;
            p[1] = 0x5A; // tells the partner's seat in the call log
            poke(0x801419F4, 1); // the camera's first layer is live: the limits follow
        }
        // Taken after the set-up and right before the tick, in the order of counters[], so that
        // index i means the same counter in both.
        std::vector<u64> before;
        for (const char* n : counters)
            before.push_back(mod_counter_value(n));
        const std::vector<CoopCall> cs = tick();
        ASSERT_EQ(state().enrolled, 1u) << state().failed;
        order.insert(order.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(ids(cs), order);
        for (size_t i = 0; i < std::size(counters); i++) {
            // Index 3 is the enrolment counter, which rises by 1 in every case. Of the other three
            // only the case's own may move, and in the plain case, whose counter is null, none.
            const bool counted = (c.counter && std::string(c.counter) == counters[i]) || i == 3;
            EXPECT_EQ(mod_counter_value(counters[i]) - before[i], counted ? 1u : 0u) << counters[i];
        }
        EXPECT_EQ(life().warp_phase, c.warp_phase);
        EXPECT_EQ(life().initial_arrival, c.initial_arrival);
        EXPECT_EQ(state().second.bytes[0], c.partner_active);
        EXPECT_EQ(life().warp_origin_x, body_word(0x08));
        if (kind == "paired") {
            for (const CoopCall& call : cs)
                if (call.id == k_camera_limits) {
                    EXPECT_EQ(call.a0, 0x801419B0u);
                    // Byte 1 of the seat's record, where the mark 0x5A was put in the partner's
                    // copy. Seeing it here shows whose record was in the seat during the call.
                    EXPECT_EQ(call.player_word >> 8 & 0xFF, 0x5Au) << "the limits run in the partner's seat";
                }
            EXPECT_EQ(byte(k_ride_start), 1u);
            EXPECT_EQ(byte(VELK_PLAYER_RECORD + 0x70), 0u);
        }
    }
}

// Tests both ends of the range from inside and outside: 11 and 18 count as a refight, 10 and 19 do
// not. The stage stays 12 throughout, so the checkpoint alone makes the difference.
TEST_F(CoopEnrol, ARefightStartCoversCheckpointsElevenToEighteen)
{
    for (const auto& [checkpoint, refight] :
         {std::pair<u8, bool>{10, false}, {11, true}, {18, true}, {19, false}}) {
        SCOPED_TRACE(int(checkpoint));
        commit();
        first_player(12);
        poke(VELK_CHECKPOINT_BYTE, checkpoint);
        state().second.bytes[0] = 1;
        const u64 before = mod_counter_value("velk.coop.refight-safe-arrivals");
        tick();
        ASSERT_EQ(state().enrolled, 1u);
        EXPECT_EQ(life().warp_phase, refight ? 1u : 0u);
        EXPECT_EQ(mod_counter_value("velk.coop.refight-safe-arrivals") - before, refight ? 1u : 0u);
    }
}
