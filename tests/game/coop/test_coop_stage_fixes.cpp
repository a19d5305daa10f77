// The per-stage fixes in the stand-in game: the instruction rules that let a gimmick see the
// partner, the stage-3 latch that waits for a partner in view below it, the world flip that
// mirrors a pending warp, and the view margins under netplay.
#include "game/coop/coop_doors.h"
#include "game/coop/coop_stage_fixes.h"
#include "tests/game/coop/coop_scene_fixture.h"

namespace {

// These are guest addresses entered through call(). k_latch is record 5 of the door actor table,
// counted from 0, apart from records 1 and 2 that the gimmick test fills.
constexpr u32 k_ice = 0x800B9F6C, k_path = 0x800BA394, k_galesk = 0x800DA444, k_exit = 0x80020010;
constexpr u32 k_platform = 0x800BEEE4, k_crusher = 0x800C0564, k_floor_limit = 0x80027CD8;
constexpr u32 k_latch_routine = 0x800C36E8, k_flip_world = 0x800C4F40, k_flip_query = 0x800C4EC8;
constexpr u32 k_latch = VELK_DOOR_ACTORS + 5 * VELK_DOOR_ACTOR_BYTES;

class CoopStageFixes : public CoopSceneTest {
protected:
    void SetUp() override
    {
        CoopSceneTest::SetUp();
        prepare();
        // door() writes just three bytes of a record, so the rest has to start at zero. The 0x200
        // bytes cleared next cover 0x80161800 and 0x80161900, which the latch and flip tests use
        // as records.
        std::memset(at(VELK_DOOR_ACTORS), 0, VELK_DOOR_ACTOR_BYTES * VELK_DOOR_ACTOR_COUNT);
        std::memset(at(0x80161800), 0, 0x200);
    }
    // Both seats hold 16.16 fixed point, whole pixels in the high half: 300 is stored as
    // 0x012C0000.
    void place(int seat, s32 x, s32 y)
    {
        if (seat == 0) {
            poke_word(VELK_PLAYER_RECORD + 0x08, u32(x) << 16);
            poke_word(VELK_PLAYER_RECORD + 0x0C, u32(y) << 16);
        } else {
            set_partner_word(0x08, x << 16);
            set_partner_word(0x0C, y << 16);
        }
    }
    static void door(u32 a, u8 kind, u8 state = 1)
    {
        poke(a, 1);
        poke(a + 1, kind);
        poke(a + 4, state);
    }
};

TEST_F(CoopStageFixes, GimmicksThatTestThePlayersPositionSeeThePartnerToo)
{
    const u32 platform = VELK_DOOR_ACTORS + VELK_DOOR_ACTOR_BYTES, crusher = platform + VELK_DOOR_ACTOR_BYTES;
    door(platform, 1);
    // The platform routine is also called with this kind 3 record. It must then hand back the 100
    // it was given, although the partner stands at 400.
    door(crusher, 3);
    // Ice, path and exit take the first player's x in a0; platform and crusher take the actor in
    // a0 and the coordinate in a1. The result tells whose coordinate was used: with players at 100
    // and 2000, ice gives 2000 - 673 = 1327 in stage 2, but in stage 3 it keeps 100 and wraps to
    // 0xFFFFFDC3.
    struct Case {
        const char* what;
        u8 stage, section;
        s32 first_x, second_x, second_y;
        u8 first_health;
        u32 routine, a0, a1, result;
    } cases[] = {
        {"ice: the first player inside", 2, 0, 1000, 2000, 0, 20, k_ice, 1000, 0, u32(1000 - 673)},
        {"ice: the partner inside", 2, 0, 100, 2000, 0, 20, k_ice, 100, 0, u32(2000 - 673)},
        {"ice: in another stage", 3, 0, 100, 2000, 0, 20, k_ice, 100, 0, u32(100 - 673)},
        {"path: the partner beyond", 2, 0, 100, 3200, 0, 20, k_path, 100, 0, 0},
        {"path: the partner short of it", 2, 0, 100, 3000, 0, 20, k_path, 100, 0, 1},
        {"exit: the partner further", 7, 0, 100, 7000, 0, 20, k_galesk, 100, 0, 0},
        {"exit: the first player further", 7, 0, 7000, 100, 0, 20, k_galesk, 7000, 0, 0},
        {"exit: the first player out", 7, 0, 7000, 100, 0, 0, k_galesk, 7000, 0, 1},
        {"platform: the partner further", 0, 1, 100, 400, 0, 20, k_platform, platform, 100, 400},
        {"platform: the first player further", 0, 1, 500, 400, 0, 20, k_platform, platform, 500, 500},
        {"platform: not a platform", 0, 1, 100, 400, 0, 20, k_platform, crusher, 100, 100},
        {"crusher: the partner lower", 0, 1, 100, 400, 300, 20, k_crusher, crusher, 100, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        poke(VELK_STAGE_BYTE, c.stage);
        poke(VELK_SECTION_BYTE, c.section);
        poke(VELK_PLAYER_HEALTH_BYTE, c.first_health);
        place(0, c.first_x, 100);
        // A second_y of 0 stands for 100, the first player's own height, so the seats differ
        // vertically in the crusher row alone.
        place(1, c.second_x, c.second_y ? c.second_y : 100);
        EXPECT_EQ(call(c.routine, c.a0, c.a1), c.result);
    }
    // The completed stage lets the partner leave when the first player is gone.
    poke(0x801721CF, 1);
    poke(VELK_PLAYER_HEALTH_BYTE, 0);
    // Both exit calls pass the same arguments, so the partner's byte 4 alone decides between 0 and
    // 1.
    partner()[4] = 3;
    EXPECT_EQ(call(k_exit, 5, 3), 0u) << "v1 = 3: the exit's branch not taken";
    partner()[4] = 1;
    EXPECT_EQ(call(k_exit, 5, 3), 1u);
}

TEST_F(CoopStageFixes, TheLatchWaitsWhileThePartnerIsInViewAndNotAboveIt)
{
    poke(VELK_STAGE_BYTE, 3);
    door(k_latch, 13);
    // The latch sits at (200, 150). Its clearance is the 5 in the record it points to plus the 10
    // in the partner's ground record, which puts the line at 150 - 15 = 135: a partner at y 100
    // lets it run, one at 140 holds it. With no ground record there is no such line, and y 100
    // waits too.
    psx_mod_write_half(k_latch + 0x0A, 200);
    psx_mod_write_half(k_latch + 0x0E, 150);
    poke_word(k_latch + 104, 0x80161800);
    poke(0x80161803, 5);
    struct Case {
        const char* what;
        s32 x, y;
        u32 ground;
        bool waits;
    } cases[] = {
        {"in view, no ground record", 300, 100, 0, true},
        {"clearly above", 300, 100, 0x80161900, false},
        {"just below the clearance", 300, 140, 0x80161900, true},
        {"out of view to the right", 400, 100, 0, false},
        {"out of view above", 300, -40, 0, false},
    };
    poke(0x80161903, 10); // the ground record's height: clearance 10 + 5
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(1, c.x, c.y);
        set_partner_word(0x68, s32(c.ground));
        // Counters keep adding up over the cases, so each check compares with a value read just
        // before the call.
        const u64 waits = mod_counter_value("velk.coop.latch-waits");
        EXPECT_EQ(call(k_latch_routine, k_latch), c.waits ? 0u : 0x1Au);
        EXPECT_EQ(log().size(), c.waits ? 0u : 1u);
        EXPECT_EQ(mod_counter_value("velk.coop.latch-waits") - waits, c.waits ? 1u : 0u);
    }
    // The first player out: the latch runs for the partner.
    poke(VELK_PLAYER_HEALTH_BYTE, 0);
    // Health 0 is not enough for the survivor path: a2 must also name the player record, so this
    // counter stays put.
    const u64 latch = mod_counter_value("velk.coop.survivor-latch");
    calls_of({{k_latch_routine, k_latch, 0}});
    EXPECT_EQ(mod_counter_value("velk.coop.survivor-latch") - latch, 0u) << "a2 is not the player record";
}

TEST_F(CoopStageFixes, AWorldFlipMirrorsThePartnerAndAPendingWarpsOrigin)
{
    poke(VELK_STAGE_BYTE, 6);
    poke(VELK_SECTION_BYTE, 1);
    life().warp_phase = 1;
    // The mirror is 0x8000000 - y, a world 2048 pixels high in 16.16: the origin goes from 16 to
    // 2032 and the partner from 32 to 2016. One flip counts once, though two values move.
    life().warp_origin_y = 0x100000;
    set_partner_word(0x0C, 0x200000);
    const u64 flips = mod_counter_value("velk.coop.shared-plumet-flips");
    call(k_flip_world);
    EXPECT_EQ(life().warp_origin_y, 0x8000000 - 0x100000);
    EXPECT_EQ(partner_word(0x0C), 0x8000000 - 0x200000);
    EXPECT_EQ(mod_counter_value("velk.coop.shared-plumet-flips") - flips, 1u);
    life().warp_phase = 0;
    call(k_flip_world);
    EXPECT_EQ(life().warp_origin_y, 0x8000000 - 0x100000) << "no warp, no origin to mirror";

    // The query asks again for the partner: its answer is the last.
    const u32 record = 0x80161800;
    EXPECT_EQ(call(k_flip_query, record), 0x41u);
    EXPECT_EQ(log().size(), 2u);
    poke(record + 5, 1);
    EXPECT_EQ(call(k_flip_query, record), 0x40u);
}

TEST_F(CoopStageFixes, APairedDoorsCameraKeepsItsFloor)
{
    VelkCoopBothDoor p{};
    p.phase = 2;
    // The serials must match for the pair to belong to the running script, so one assignment sets
    // both. The floor is the 240 stored at offset 0x28 of the camera record: 200 is raised to it,
    // 260 passes.
    p.serial = life().script_serial = 3;
    velk_coop_set_both_door(p);
    life().script_active = 1;
    psx_mod_write_half(0x801419D8, 240);
    EXPECT_EQ(call(k_floor_limit, 0x801419B0, 200), 240u);
    EXPECT_EQ(psx_mod_read_half(0x801419BE), 240u) << "the stored y";
    EXPECT_EQ(call(k_floor_limit, 0x801419B0, 260), 260u);
    life().script_active = 0;
    EXPECT_EQ(call(k_floor_limit, 0x801419B0, 200), 200u);
}

TEST(CoopViewAnchor, MarginsShareTheRoomLeftAtTheLevelsEnds)
{
    struct Case {
        // out holds the left margin, the right margin, the shift and the blank width on each side.
        // Room missing at one end moves to the other: camera 10 has 10 on the left, so the right
        // gets 53 + 43 = 96 and the shift is (10 - 96) / 2 = -43. A level with 10 + 20 in all
        // leaves 106 - 30 = 76, or 38 a side. A camera beyond the limits keeps plain margins.
        s32 margin, camera, low, high;
        s32 out[5];
    } cases[] = {
        {53, 500, 0, 1000, {53, 53, 0, 0, 0}},
        {53, 10, 0, 1000, {10, 96, -43, 0, 0}},
        {53, 990, 0, 1000, {96, 10, 43, 0, 0}},
        {53, 10, 0, 30, {10, 20, -5, 38, 38}},
        {53, 2000, 0, 1000, {53, 53, 0, 0, 0}},
        {0, 500, 0, 1000, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        s32 out[5];
        const s32 shift = velk_coop_ws_view_anchor(out, c.margin, c.camera, c.low, c.high);
        EXPECT_EQ(std::vector<s32>(out, out + 5), std::vector<s32>(c.out, c.out + 5)) << c.camera << " " << c.high;
        EXPECT_EQ(shift, c.out[2]);
    }
}

} // namespace
