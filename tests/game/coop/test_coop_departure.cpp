// The partner's departure and warps in the stand-in game, tick by tick: SELECT held 90
// counted ticks withdraws, a release and a fresh press bring the partner back (after a warp
// when asked during one), the hold's blocking conditions, a room-entry warp through every
// phase with its counters, a busy anchor sending the moved seat back, the recovery of a seat
// whose anchor is lost, and the safe landing's order of tries.
#include <algorithm>

#include "game/coop/coop_departure.h"
#include "game/coop/coop_lifecycle.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_state.h"
#include "runtime/ports/sio_pad.h"
#include "tests/game/coop/coop_fixture.h"
#include "tests/support/mod_counter.h"

namespace {

constexpr u32 k_update = VELK_PLAYER_UPDATE;
constexpr u32 k_outgoing_step = 0x80031540, k_arrival_step = 0x80031410, k_recover_state = 0x800343A4;
constexpr u32 k_place = 0x800350A4, k_animation = 0x80035048, k_arrival_state = 0x80035848;
constexpr u32 k_scene_byte = 0x801721D0, k_snap_ground = 0x80150200;
// The stand-in's scripted answers: the terrain table switch and its columns, the state the
// outgoing step leaves and the sub-state the arrival step leaves.
constexpr u32 k_terrain_on = 0x80151000, k_terrain_columns = 0x80151040;
constexpr u32 k_outgoing_state = 0x80151001, k_arrival_sub = 0x80151002;
constexpr u32 k_camera_max_x = 0x801419D4, k_camera_min_x = 0x801419D6;
constexpr u16 k_pad_select = 0xFFFE, k_pad_none = 0xFFFF; // active low

VelkCoopState& state() { return g_velk_coop; }
VelkCoopLifecycle& life() { return g_velk_coop_life; }

class CoopDeparture : public CoopTest {
protected:
    // An enrolled partner and the first player standing quietly at (200, 160) on stage 0.
    void SetUp() override
    {
        CoopTest::SetUp();
        prepare();
    }
    void prepare()
    {
        enrolled_partner();
        poke(VELK_PLAYER_RECORD + 3, 1);
        poke(VELK_PLAYER_RECORD + 5, 2);
        poke(VELK_PLAYER_RECORD + 0x89, 8);
        poke_word(VELK_PLAYER_RECORD + 0x08, 200u << 16);
        poke_word(VELK_PLAYER_RECORD + 0x0C, 160u << 16);
        psx_mod_write_half(k_camera_max_x, 256);
        pad(k_pad_none);
    }
    static void pad(u16 w) { sio_set_pad_state_slot(1, w); }
    // n partner ticks in one run; the calls logged.
    std::vector<CoopCall> ticks(size_t n)
    {
        std::vector<std::array<u32, 3>> ops(n, {1, k_update, 0});
        script(ops);
        play();
        return calls();
    }
    // The x words the terrain routine saw, from the n-th logged call on.
    std::vector<s32> terrain_xs(size_t from = 0)
    {
        std::vector<s32> xs;
        const std::vector<CoopCall> cs = calls();
        for (size_t i = from; i < cs.size(); i++)
            if (cs[i].id == VELK_TICK_CONTACTS)
                xs.push_back(s32(word(k_coop_log + 4 + 64 * u32(i) + 56)));
        return xs;
    }
    static size_t count(const std::vector<CoopCall>& cs, u32 id)
    {
        size_t n = 0;
        for (const CoopCall& c : cs)
            n += c.id == id;
        return n;
    }
};

} // namespace

TEST_F(CoopDeparture, SelectHeldNinetyCountedTicksWithdrawsAndAFreshPressRejoinsAfterTheWarp)
{
    partner()[VELK_BODY_VEHICLE + 0] = 1;
    partner()[VELK_BODY_VEHICLE + 3] = 1;
    const u64 departures = mod_counter_value("velk.coop.departures");
    const u64 rejoins = mod_counter_value("velk.coop.rejoins");
    pad(k_pad_select);
    ticks(60);
    EXPECT_EQ(life().select_ticks, 60u);
    // A tick the hold may not count (the partner mid-attack) starts the count again.
    partner()[0xBC] = 1;
    ticks(1);
    EXPECT_EQ(life().select_ticks, 0u);
    partner()[0xBC] = 0;
    ticks(89);
    EXPECT_EQ(life().departed, 0u);
    std::vector<CoopCall> cs = ticks(1);
    ASSERT_EQ(life().departed, 1u);
    EXPECT_EQ(mod_counter_value("velk.coop.departures") - departures, 1u);
    EXPECT_EQ(life().warp_phase, 3u);
    EXPECT_EQ(life().warp_owner, 0u);
    EXPECT_EQ(life().select_release, 1u);
    EXPECT_EQ(life().departure_active, 1);
    EXPECT_EQ(life().departure_vehicle_active, 1);
    EXPECT_EQ(partner()[VELK_BODY_VEHICLE + 0], 0) << "the partner's vehicle leaves with it";
    const auto place = std::find_if(cs.begin(), cs.end(), [](const CoopCall& c) { return c.id == k_place; });
    ASSERT_TRUE(place != cs.end() && place + 1 != cs.end());
    EXPECT_EQ(place->a1, 3u);
    EXPECT_EQ(place[1].id, k_animation);
    EXPECT_EQ(place->a0, VELK_PLAYER_RECORD);
    EXPECT_EQ(velk_coop_lifecycle_hidden(1), 1);
    EXPECT_EQ(velk_coop_lifecycle_can_tick(), 0);

    // Still held: no rejoin request. A release and a fresh press during the outgoing warp are
    // remembered; nothing happens until the warp ends.
    ticks(3);
    EXPECT_EQ(life().rejoin_pending, 0u);
    pad(k_pad_none);
    ticks(1);
    pad(k_pad_select);
    cs = ticks(2);
    EXPECT_EQ(count(cs, k_outgoing_step), 2u);
    EXPECT_EQ(life().rejoin_pending, 1u);
    EXPECT_EQ(life().warp_phase, 3u);
    EXPECT_EQ(mod_counter_value("velk.coop.rejoins") - rejoins, 0u);

    // The outgoing animation ends: the partner is gone, then rejoins beside the quiet first
    // player on the next tick.
    poke(k_outgoing_state, 3);
    poke(VELK_PLAYER_RECORD + 0xC0, 1); // the first player busy in a script command
    ticks(1);
    EXPECT_EQ(life().warp_phase, 0u);
    EXPECT_EQ(partner()[0], 0);
    ticks(2);
    EXPECT_EQ(life().departed, 1u) << "no rejoin while the first player is busy";
    poke(VELK_PLAYER_RECORD + 0xC0, 0);
    cs = ticks(1);
    EXPECT_EQ(life().departed, 0u);
    EXPECT_EQ(mod_counter_value("velk.coop.rejoins") - rejoins, 1u);
    EXPECT_EQ(life().rejoin_pending, 0u);
    EXPECT_EQ(life().warp_phase, 2u);
    EXPECT_EQ(count(cs, k_arrival_state), 1u);
    EXPECT_EQ(partner_word(0x08), 200 << 16);
    EXPECT_EQ(partner_word(0x18), 200 << 16);
    EXPECT_EQ(partner()[0], 1);
    EXPECT_EQ(partner()[VELK_BODY_VEHICLE + 0], 1) << "the departure's vehicle bytes come back";
    EXPECT_EQ(partner()[0x61], 60);
    EXPECT_EQ(partner()[0x15], 0x40);
}

TEST_F(CoopDeparture, HoldingSelectDoesNotCountWhileTheHoldIsBlocked)
{
    struct Case {
        const char* what;
        u32 address;
        u8 value;
        u32 partner_offset;
    } cases[] = {
        {"stage 5 at checkpoint 0", VELK_STAGE_BYTE, 5, 0},
        {"a boss has fallen", 0x801721CF, 1, 0},
        {"a scene runs", k_scene_byte, 1, 0},
        {"the game is paused", VELK_SUB_MODE_BYTE, 1, 0},
        {"the partner rides", 0, 0, 0xC5},
        {"the partner in a script", 0, 0, 0xC4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        if (c.address)
            poke(c.address, c.value);
        if (c.partner_offset)
            partner()[c.partner_offset] = 1;
        pad(k_pad_select);
        ticks(100);
        EXPECT_EQ(life().departed, 0u);
        EXPECT_EQ(life().select_ticks, 0u);
        if (c.address == VELK_STAGE_BYTE) {
            // Past the stage's first checkpoint the hold counts again.
            poke(VELK_CHECKPOINT_BYTE, 1);
            ticks(90);
            EXPECT_EQ(life().departed, 1u);
        }
    }
}

TEST_F(CoopDeparture, ARoomEntryWarpRunsThroughEveryPhase)
{
    const char* names[] = {"velk.coop.room-departures", "velk.coop.script-departures", "velk.coop.script-rejoins"};
    std::vector<u64> before;
    for (const char* n : names)
        before.push_back(mod_counter_value(n));
    const auto counted = [&](size_t i) { return mod_counter_value(names[i]) - before[i]; };
    // The anchor's ground (+1 = 3, +3 = 7) and the one the partner's snap finds (-4, 9): the
    // partner lands 5 pixels lower to keep the anchor's height over its own ground.
    poke_word(VELK_PLAYER_RECORD + 0x68, 0x80150100);
    poke(0x80150101, 3);
    poke(0x80150103, 7);
    poke_word(k_snap_ground, 0x80150110);
    poke(0x80150111, u8(-4));
    poke(0x80150113, 9);

    velk_coop_lifecycle_room_entry(0);
    EXPECT_EQ(life().warp_pending, 1u);
    EXPECT_EQ(counted(0), 1u);
    velk_coop_lifecycle_room_entry(0);
    EXPECT_EQ(counted(0), 1u) << "once per warp";

    // Outgoing: the moved seat animates until its state reaches 3, then hides and waits.
    std::vector<CoopCall> cs = ticks(2);
    EXPECT_EQ(life().warp_pending, 0u);
    EXPECT_EQ(life().warp_phase, 3u);
    EXPECT_EQ(counted(1), 1u);
    EXPECT_EQ(count(cs, k_outgoing_step), 2u);
    EXPECT_EQ(count(cs, VELK_TICK_INPUT), 0u) << "the moved partner has no frame of its own";
    EXPECT_EQ(life().warp_origin_x, 0);
    poke(k_outgoing_state, 3);
    ticks(1);
    EXPECT_EQ(life().warp_phase, 1u);
    EXPECT_EQ(partner()[0], 0);
    EXPECT_EQ(partner()[3], 0);

    // Waiting: three quiet anchor ticks in a row; a busy one starts again.
    ticks(2);
    EXPECT_EQ(life().warp_unlocked_ticks, 2u);
    poke(k_scene_byte, 1);
    ticks(1);
    EXPECT_EQ(life().warp_unlocked_ticks, 0u);
    poke(k_scene_byte, 0);
    ticks(2);
    EXPECT_EQ(life().warp_phase, 1u);
    cs = ticks(1);
    ASSERT_EQ(life().warp_phase, 2u);
    EXPECT_EQ(count(cs, k_arrival_state), 1u);
    EXPECT_EQ(partner_word(0x08), 200 << 16);
    EXPECT_EQ(partner_word(0x0C), (160 + 5) << 16);
    EXPECT_EQ(partner_word(0x1C), (160 + 5) << 16);
    EXPECT_EQ(partner()[0x70], 8);
    EXPECT_EQ(partner()[0x89], 8);
    EXPECT_EQ(partner()[0], 1);
    EXPECT_EQ(life().warp_origin_y, (160 + 5) << 16);

    // Arriving: a busy anchor sends the moved seat back to waiting, hidden with its vehicle.
    partner()[VELK_BODY_VEHICLE + 0] = partner()[VELK_BODY_VEHICLE + 3] = 1;
    poke(VELK_PLAYER_RECORD + 0xC3, 1);
    ticks(1);
    EXPECT_EQ(life().warp_phase, 1u);
    EXPECT_EQ(partner()[0], 0);
    EXPECT_EQ(partner()[VELK_BODY_VEHICLE + 0], 0);
    EXPECT_EQ(partner()[VELK_BODY_VEHICLE + 3], 0);
    poke(VELK_PLAYER_RECORD + 0xC3, 0);
    ticks(3);
    ASSERT_EQ(life().warp_phase, 2u);
    // The arrival steps until the seat stands in state 1, sub-state 2; the camera bytes it
    // may touch are put back.
    cs = ticks(2);
    EXPECT_EQ(count(cs, k_arrival_step), 2u);
    EXPECT_EQ(life().warp_phase, 2u);
    poke(k_arrival_sub, 2);
    poke(0x80141A48, 0x33);
    cs = ticks(1);
    EXPECT_EQ(life().warp_phase, 0u);
    EXPECT_EQ(counted(2), 1u);
    EXPECT_EQ(byte(0x80141A48), 0x33);
    EXPECT_EQ(velk_coop_lifecycle_warp_in_progress(), 0);
    EXPECT_EQ(velk_coop_lifecycle_can_tick(), 1);
    cs = ticks(1);
    EXPECT_EQ(count(cs, VELK_TICK_INPUT), 1u) << "the partner plays again";
}

TEST_F(CoopDeparture, ALostAnchorReturnsTheMovedSeatToTheWarpsOrigin)
{
    const u64 recoveries = mod_counter_value("velk.coop.warp-death-recoveries");
    velk_coop_lifecycle_room_entry(0);
    poke(k_outgoing_state, 3);
    ticks(2);
    ASSERT_EQ(life().warp_phase, 1u);
    life().warp_origin_x = 40 << 16;
    life().warp_origin_y = 50 << 16;
    poke(VELK_PLAYER_HEALTH_BYTE, 0);
    testing::internal::CaptureStderr();
    const std::vector<CoopCall> cs = ticks(1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(life().warp_phase, 0u);
    EXPECT_EQ(mod_counter_value("velk.coop.warp-death-recoveries") - recoveries, 1u);
    EXPECT_EQ(count(cs, k_recover_state), 1u);
    EXPECT_EQ(partner_word(0x08), 40 << 16);
    EXPECT_EQ(partner()[0], 1) << "the warp's active byte";
    EXPECT_NE(err.find("velk.coop: warp-death-recovery seat=2 stage=0 section=0 x=40 y=50\n"), std::string::npos)
        << err;
}

TEST_F(CoopDeparture, TheSafeLandingTriesOffsetsInOrderAndKeepsTheRecordAfterNineRejections)
{
    constexpr s32 x0 = 200 << 16;
    const auto px = [](int offset) { return x0 + offset * 65536; };
    struct Case {
        const char* what;
        u16 camera_min;
        std::map<int, u8> columns; // pixel offset -> the terrain's +0x70 there (others 0x0C: walled in)
        std::vector<int> tried;
        int landed; // 99: no safe spot
    } cases[] = {
        {"all walled in", 0, {}, {0, 8, -8, 16, -16, 24, -24, 32, -32}, 99},
        {"standing at -8", 0, {{8, 0}, {-8, 8}}, {0, 8, -8}, -8},
        {"free at 0 needs no standing", 0, {{0, 0}}, {0}, 0},
        {"the camera's left edge", 200 - 16 - 7, {}, {0, 8, 16, 24, 32}, 99},
        {"a wall on both sides", 0, {{0, 0x03}, {8, 0x0B}, {-8, 0x08}}, {0, 8, -8}, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        psx_mod_write_half(k_camera_min_x, c.camera_min);
        poke(k_terrain_on, 1);
        for (int off = -32; off <= 32; off += 8) {
            const auto it = c.columns.find(off);
            poke(k_terrain_columns + u32(25 + off / 8), it == c.columns.end() ? 0x0C : it->second);
        }
        // A seat waiting its third quiet tick.
        life().warp_phase = 1;
        life().warp_unlocked_ticks = 2;
        life().warp_active = life().warp_visible = 1;
        partner()[0] = partner()[3] = 0;
        partner()[0x79] = 0;
        ticks(1);
        std::vector<s32> want;
        for (int off : c.tried)
            want.push_back(px(off));
        std::vector<s32> seen = terrain_xs();
        ASSERT_FALSE(seen.empty());
        seen.erase(seen.begin()); // the placement's own settling call
        EXPECT_EQ(seen, want);
        if (c.landed == 99) {
            EXPECT_EQ(life().warp_phase, 1u);
            EXPECT_EQ(life().warp_unlocked_ticks, 0u);
            EXPECT_EQ(partner_word(0x08), x0) << "the kept record written back";
            EXPECT_EQ(partner()[0], 0) << "hidden again";
        } else {
            EXPECT_EQ(life().warp_phase, 2u);
            EXPECT_EQ(partner_word(0x08), px(c.landed));
            EXPECT_EQ(partner_word(0x18), px(c.landed));
            EXPECT_EQ(life().warp_origin_x, px(c.landed));
        }
    }
}
