// Per-stage camera fixes that run the game's objects in a seat's camera on the stand-in game
// coop_camera_game: the chaser's private copies, the intro explosions' published shakes, the
// volcano emitter's seat, the spatial actor's camera area per seat, the fortress stairs per
// view and the unlocks that reach the seats' limits.
#include "game/coop/coop_combat_state.h"
#include "tests/game/coop/coop_camera_fixture.h"

namespace {

using CoopSplitStages = CoopSplitFixes;

// A record takes 100 bytes: a word that is 1 while the copies are active, then a 48-byte copy of
// the object for seat 0 at +4 and one for seat 1 at +52. The index is the object's slot in
// k_floors, so slot 4 has its record at 1704 + 400 = 2104 in the block.
u32 chaser_record(u32 index) { return velk_coop_split_block() + 1704 + 100 * index; }

TEST_F(CoopSplitStages, TheChaserRunsAPrivateCopyInEachSeatsCameraUntilNoneIsActive)
{
    prepare();
    stage(5, 0);
    const u32 o = k_floors + 4 * 48;
    // Distinct byte values make a shifted or shortened copy compare unequal; object() then sets
    // its own fields on top.
    for (u32 i = 0; i < 48; i++)
        poke(o + i, u8(0x30 + i));
    object(o, 16, 500, 100);
    // The word at +16 is the one part that differs between object and copies: the copies hold 0
    // there while the object keeps this value.
    poke_word(o + 16, 0xDEADBEEFu);
    psx_mod_write_half(k_camera + 10, 7000);
    seat_cameras(0, 3000);
    // This byte decides whether a copy is still active after the call: 1 keeps both going, and 0
    // further down brings on the exit.
    poke(k_answer + 0x18, 1);
    const uint64_t ticks = coop_counter("velk.coop.chaser-private-exit-ticks");
    EXPECT_EQ(call(0x800B8F5C, o, 0x44), 0u);
    const u32 r = chaser_record(4);
    EXPECT_EQ(word(r), 1u);
    // The object can be the expected value even after the call because only the copies are run.
    // Its word at +16 is cleared first to match theirs.
    std::vector<u8> copy = bus_bytes(o, 48);
    copy[16] = copy[17] = copy[18] = copy[19] = 0;
    EXPECT_EQ(bus_bytes(r + 4, 48), copy);
    EXPECT_EQ(bus_bytes(r + 52, 48), copy);
    std::vector<CameraCall> calls = log();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].a0, r + 4);
    EXPECT_EQ(calls[0].camera_x, 7000) << "seat 0's record takes the game camera first";
    EXPECT_EQ(calls[1].a0, r + 52);
    EXPECT_EQ(calls[1].camera_x, 3000);
    EXPECT_EQ(calls[1].a1, 0x44u);
    // A run moves the camera it is given by 10, which shows whose camera went in and where it was
    // stored: 7000 became 7010 for seat 0, 3000 became 3010 for seat 1.
    EXPECT_EQ(s16(psx_mod_read_half(seat(0) + 10)), 7010);
    EXPECT_EQ(s16(psx_mod_read_half(seat(1) + 10)), 3010);
    EXPECT_EQ(s16(psx_mod_read_half(k_camera + 10)), 7010) << "the game camera from seat 0's record";
    EXPECT_EQ(word(o + 16), 0xDEADBEEFu) << "the object itself is not run";

    // Seat 0 dead: seat 1 alone runs, and the game camera comes from seat 1's record; with no copy
    // active after its call the game's exit runs on the object and the copies are dropped.
    kill(0);
    poke(k_answer + 0x18, 0);
    EXPECT_EQ(call(0x800B8F5C, o), 0u);
    // The log covers the latest call() alone, so these two entries are the second call's; reading
    // it does not empty it.
    calls = log();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].a0, r + 52);
    EXPECT_EQ(calls[1].id, 0x8002B108u);
    EXPECT_EQ(calls[1].a0, o);
    EXPECT_EQ(word(r), 0u);
    // The game camera stood at 7010 after the first call, and one more run gives 7020. Seat 1's
    // own camera would have given 3020.
    EXPECT_EQ(s16(psx_mod_read_half(seat(1) + 10)), 7020) << "seat 1's record took the game camera";
    EXPECT_EQ(s16(psx_mod_read_half(k_camera + 10)), 7020);
    // Both calls count as a tick, the one that kept the copies as well as the one that dropped
    // them.
    EXPECT_EQ(coop_counter("velk.coop.chaser-private-exit-ticks"), ticks + 2);

    // Another kind, or the partner in the records, is the game's.
    object(o, 17);
    // 0xC5 is the game function's own result; the calls taken over above returned 0.
    EXPECT_EQ(call(0x800B8F5C, o), 0xC5u);
}

// The partner at x 3100 is ahead of the first player at 100, so the explosion runs in seat 1's
// camera. Its shake goes to the record of the seat that sees the place, and to the game camera
// only if that seat is the projected one: projected 1 stands for seat 0 and 2 for seat 1.
TEST_F(CoopSplitStages, IntroExplosionsShakeTheLeadingSeatAndPublishToTheProjectedCamera)
{
    for (const u32 projected : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "projected " << projected);
        prepare();
        stage(0, 0);
        const u32 o = k_floors + 6 * 48;
        object(o, 28);
        // Positions are 16.16 fixed point. The word at +8 carries the whole x in its upper half,
        // which is why other lines read or write the half at +10.
        set_partner_word(0x08, 3100 << 16);
        seat_cameras(0, 3000, projected);
        for (u32 i = 0; i < 5; i++)
            poke(k_answer + 0x10 + i, u8(0xB1 + i));
        // The game camera must agree with the projected seat, 0 for seat 0 and 3000 for seat 1,
        // and has to show the same x again after the call.
        psx_mod_write_half(k_camera + 10, projected == 1 ? 0 : 3000);
        const uint64_t shakes = coop_counter("velk.coop.p2-intro-shakes");
        EXPECT_EQ(call(0x800BBC14, o), 0xE5u);
        const std::vector<CameraCall> calls = log();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].camera_x, 3000) << "in seat 1's camera";
        EXPECT_EQ(calls[1].id, 0x80028B68u);
        EXPECT_EQ(byte(seat(1) + 54), 0xB1u);
        EXPECT_EQ(psx_mod_read_half(seat(1) + 52) & 16, 16u);
        EXPECT_EQ(byte(seat(0) + 54), 0u) << "seat 0 does not see the view centre 3000 away";
        EXPECT_EQ(byte(k_camera + 54), projected == 2 ? 0xB1u : 0u);
        EXPECT_EQ(s16(psx_mod_read_half(k_camera + 10)), projected == 1 ? 0 : 3000);
        EXPECT_EQ(coop_counter("velk.coop.p2-intro-shakes"), shakes + 1);
        // The publication ends with the call: nothing stays counted and the module is idle again
        // before the next round.
        EXPECT_EQ(g_velk_split_fixes.published, 0u);
        EXPECT_EQ(velk_coop_split_fixes_idle(), 1);
    }
    // The first player down though ahead: the partner's camera.
    prepare();
    stage(0, 0);
    object(k_floors + 6 * 48, 28);
    kill(0);
    set_partner_word(0x08, 50 << 16);
    seat_cameras(0, 3000);
    call(0x800BBC14, k_floors + 6 * 48);
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log()[0].camera_x, 3000);
    // The first player ahead: the game's own call in the game camera.
    prepare();
    stage(0, 0);
    object(k_floors + 6 * 48, 28);
    // 50 is behind the first player and 100 is level with it, so a tie stays with the first
    // player.
    for (const s32 x1 : {50, 100}) {
        set_partner_word(0x08, x1 << 16);
        seat_cameras(0, 3000);
        // 123 is neither seat's camera x, so seeing it in the log proves that no seat's camera was
        // swapped in.
        psx_mod_write_half(k_camera + 10, 123);
        call(0x800BBC14, k_floors + 6 * 48);
        ASSERT_FALSE(log().empty());
        EXPECT_EQ(log()[0].camera_x, 123) << "partner at " << x1;
    }
}

TEST_F(CoopSplitStages, TheVolcanoEmitterRunsInTheSeatItsModeChooses)
{
    // Each row gives the emitter's x as m and the seat that must run it. The 0x10 rows go by
    // distance: with m 1000, 1385 is 385 away and beats 1500, which is 500 away. In mode 0x00
    // distance alone does not decide: 1944 wins over 1500 although it is 944 away, yet 2000 loses
    // when m is 50 and the gap is 1950. The 0x11 rows choose the player further back. A dead first
    // player gives the emitter to seat 1, even in the 0x13 row where seat 0 is further back.
    const struct {
        u8 mode;
        s16 x0, x1, m;
        bool dead0;
        int seat;
    } cases[] = {
        {0x20, 100, 300, 1000, false, 1}, {0x20, 900, 300, 1000, false, 0}, {0x00, 100, 300, 1000, false, 1},
        {0x00, 1500, 300, 1000, false, 0}, {0x00, 1500, 1944, 1000, false, 1}, {0x00, 100, 2000, 50, false, 0},
        {0x00, 1500, 300, 1000, true, 1}, {0x10, 1500, 1385, 1000, false, 1}, {0x10, 1500, 100, 1000, false, 0},
        {0x10, 100, 200, 1000, false, 1}, {0x10, 1500, 2300, 1000, false, 0}, {0x11, 1500, 300, 1000, false, 1},
        {0x11, 300, 1500, 1000, false, 0}, {0x13, 100, 2000, 1000, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << std::hex << int(c.mode) << std::dec << " x0 " << c.x0 << " x1 "
                                        << c.x1 << " m " << c.m << (c.dead0 ? " seat 0 dead" : ""));
        prepare();
        stage(4, 1);
        const u32 o = k_floors + 7 * 48;
        object(o, 33, c.m, 100);
        poke(o + 2, c.mode);
        poke_word(VELK_PLAYER_RECORD + 0x08, u32(c.x0) << 16);
        set_partner_word(0x08, s32(u32(c.x1) << 16));
        if (c.dead0)
            kill(0);
        seat_cameras(0, 3000);
        // 7000 differs from both seats' cameras (0 and 3000), so the log tells which one was
        // swapped in and the later check tells that the game camera was put back.
        psx_mod_write_half(k_camera + 10, 7000);
        EXPECT_EQ(call(0x800BC748, o), 0x4Cu);
        ASSERT_EQ(log().size(), 1u);
        EXPECT_EQ(log()[0].camera_x, c.seat == 1 ? 3000 : 0);
        EXPECT_EQ(log()[0].marker, u32(c.seat)) << "the partner in the records for seat 1";
        EXPECT_EQ(s16(psx_mod_read_half(k_camera + 10)), 7000);
        // The marker byte in the first player's record must be 0 again, or the partner would still
        // be in the records after the call.
        EXPECT_EQ(byte(VELK_PLAYER_RECORD + 0xE0), 0u);
    }
}

TEST_F(CoopSplitStages, TheSpatialActorAppliesItsCameraAreaToEachSeatInside)
{
    constexpr u32 area = 0x80150200u;
    // Entry 5 of this table pairs a slot number, 3, with a value, 1234. Slot 3 of the pointer
    // table at 0x8010AF9C leads to the game camera's half at +36, so applying the area writes 1234
    // there.
    psx_mod_write_half(0x8010AE70u + 4 * 5, 3);
    psx_mod_write_half(0x8010AE70u + 4 * 5 + 2, 1234);
    for (const s16 max_x : {s16(400), s16(200)}) {
        SCOPED_TRACE(testing::Message() << "area up to x " << max_x);
        prepare();
        stage(3, 0);
        poke_word(0x8010AF9Cu + 12, k_camera + 36);
        // The box holds the largest and smallest x, the largest and smallest y, then the table
        // entry to apply. The partner at x 300 is inside when the first number is 400 and outside
        // when it is 200; the first player at 100 is inside both times.
        const u16 box[5] = {u16(max_x), 0, 200, 0, 5};
        for (u32 i = 0; i < 5; i++)
            psx_mod_write_half(area + 2 * i, box[i]);
        const u32 o = k_floors + 8 * 48;
        object(o, 0, 100, 100);
        poke(o + 4, 1);
        poke_word(o + 24, area);
        seat_cameras(0, 3000);
        const uint64_t runs = coop_counter("velk.coop.p1-spatial-stage");
        EXPECT_EQ(call(0x800B56F4, o), 0x5Au);
        // The object runs once, for the nearer first player. Seat 1 gets the area's values without
        // a second run, so the actor does not advance twice in a frame.
        ASSERT_EQ(log().size(), 1u);
        EXPECT_EQ(log()[0].marker, 0u);
        EXPECT_EQ(psx_mod_read_half(seat(0) + 36), 1234u);
        EXPECT_EQ(byte(seat(0) + 71), 2u);
        EXPECT_EQ(psx_mod_read_half(k_camera + 36), 1234u) << "the game camera with seat 0";
        EXPECT_EQ(psx_mod_read_half(seat(1) + 36), max_x == 400 ? 1234u : 0u);
        EXPECT_EQ(byte(seat(1) + 71), max_x == 400 ? 2u : 0u);
        EXPECT_EQ(coop_counter("velk.coop.p1-spatial-stage"), runs + 1);
    }
    // The partner nearer: it runs the object in its own camera with the partner projected.
    prepare();
    stage(3, 0);
    const u32 o = k_floors + 8 * 48;
    // At x 290 the object is 10 from the partner and 190 from the first player, so the partner
    // runs it.
    object(o, 0, 290, 100);
    seat_cameras(0, 3000);
    psx_mod_write_half(k_camera + 10, 7000);
    const uint64_t partner_runs = coop_counter("velk.coop.p2-spatial-stage");
    EXPECT_EQ(call(0x800B56F4, o), 0x5Au);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].marker, 1u);
    EXPECT_EQ(log()[0].camera_x, 3000);
    EXPECT_EQ(s16(psx_mod_read_half(k_camera + 10)), 7000);
    EXPECT_EQ(byte(VELK_PLAYER_RECORD + 0xE0), 0u);
    EXPECT_EQ(coop_counter("velk.coop.p2-spatial-stage"), partner_runs + 1);
    EXPECT_EQ(velk_coop_split_fixes_idle(), 1);
    EXPECT_EQ(velk_coop_split_ready(), 1);
}

TEST_F(CoopSplitStages, FortressStairsAnimateInTheViewOfEachSeatBelowTheThreshold)
{
    for (const u32 projected : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "projected " << projected);
        prepare();
        stage(3, 0);
        const u32 o = k_floors + 9 * 48;
        object(o, 8);
        poke(o + 4, 1);
        // This half is the stairs' threshold. The first player at 300 is past it and the partner
        // at 100 is below, so only seat 1's stairs animate.
        psx_mod_write_half(0x8010B4D0u, 250);
        poke_word(VELK_PLAYER_RECORD + 0x08, 300u << 16);
        set_partner_word(0x08, 100 << 16);
        seat_cameras(0, 3000, projected);
        // Each seat has its own 48-byte copy of the stairs object, seat 0's at 1032 and seat 1's
        // at 1080, so one view's animation state cannot disturb the other's.
        const u32 copy0 = velk_coop_split_block() + 1032, copy1 = copy0 + 48;
        // Both copies start with 5 at +6, so a reset to 0 for the seat past the threshold can be
        // told from a byte left alone.
        poke(copy0 + 6, 5);
        poke(copy1 + 6, 5);
        // The animation writes this 9 into the camera byte at +4. It lands in seat 1's record, and
        // in the game camera only when seat 1 is projected; otherwise the 1 set below survives.
        poke(k_answer + 0x20, 9);
        poke(k_camera + 4, 1);
        const uint64_t stairs = coop_counter("velk.coop.p2-stair-animation");
        EXPECT_EQ(call(0x800B7078, o), 0x3Cu);
        const std::vector<CameraCall> calls = log();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].record_x, 300 << 16) << "the first player leads: its own call";
        EXPECT_EQ(calls[1].id, 0x800B7140u);
        EXPECT_EQ(calls[1].a0, copy1);
        EXPECT_EQ(calls[1].camera_x, 3000);
        EXPECT_EQ(byte(seat(1) + 4), 9u);
        EXPECT_EQ(byte(copy0 + 6), 0u) << "seat 0 is past the threshold";
        EXPECT_EQ(byte(copy1 + 6), 5u);
        EXPECT_EQ(byte(k_camera + 4), projected == 2 ? 9u : 1u);
        EXPECT_EQ(coop_counter("velk.coop.p2-stair-animation"), stairs + 1);
    }
    // No seat projected: seat 0's stairs carry into the game camera.
    prepare();
    stage(3, 0);
    const u32 o = k_floors + 9 * 48;
    object(o, 8);
    poke(o + 4, 1);
    psx_mod_write_half(0x8010B4D0u, 250);
    // With the players at their starting places the sides are reversed: the first player at 100 is
    // below 250 and the partner at 300 is past it.
    seat_cameras(0, 3000, 0);
    poke(k_answer + 0x20, 6);
    EXPECT_EQ(call(0x800B7078, o), 0x3Cu);
    ASSERT_EQ(log().size(), 2u);
    EXPECT_EQ(log()[1].a0, velk_coop_split_block() + 1032);
    EXPECT_EQ(byte(k_camera + 4), 6u);
    EXPECT_EQ(byte(velk_coop_split_block() + 1080 + 6), 0u) << "the partner is past the threshold";
}

TEST_F(CoopSplitStages, UnlocksReachTheLivingSeatsLimits)
{
    prepare();
    stage(0, 0);
    const u32 wall = k_doors + 3 * 140;
    object(wall, 4);
    seat_cameras(0, 3000);
    // The wall's call writes 900 to the half at +28 of the game camera and 901 to the one at +36;
    // the living seat must end up with both.
    psx_mod_write_half(k_answer + 0x24, 900);
    psx_mod_write_half(k_answer + 0x26, 901);
    kill(1);
    EXPECT_EQ(call(0x800C0D98, wall), 0xDEu);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 28), 900u);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 36), 901u);
    EXPECT_EQ(psx_mod_read_half(seat(1) + 36), 0u) << "a dead seat keeps its limits";
    // The byte at +2 is the wall's state. In state 1 the call changes the limit to 950, but seat 0
    // must keep 901.
    poke(wall + 2, 1);
    psx_mod_write_half(k_answer + 0x26, 950);
    call(0x800C0D98, wall);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 36), 901u) << "only the wall's first state";

    // The fortress lift: the halves and scroll byte its call changed reach the seats whose
    // x limits still equal the game camera's.
    prepare();
    stage(3, 0);
    const u32 lift = k_doors + 4 * 140;
    object(lift, 14);
    // The limits get four different values, 528, 530, 536 and 538. They are set before
    // seat_cameras() so that the seats start out equal to the game camera.
    for (const u32 off : {28u, 30u, 36u, 38u})
        psx_mod_write_half(k_camera + off, u16(500 + off));
    psx_mod_write_half(k_camera + 34, 77);
    seat_cameras(0, 3000);
    // One differing x limit is enough to leave seat 1 out: its half at +32 stays 0 below.
    psx_mod_write_half(seat(1) + 36, 1);
    // Seat 0 holds 66 where the game camera holds 77. Since the call does not touch that half,
    // copying the whole camera rather than the changed halves would show up as 77.
    psx_mod_write_half(seat(0) + 34, 66);
    psx_mod_write_half(k_answer + 0x28, 321);
    poke(k_answer + 0x2A, 4);
    const uint64_t lifts = coop_counter("velk.coop.split-lift-camera");
    EXPECT_EQ(call(0x800C3880, lift), 0x11u);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 32), 321u);
    EXPECT_EQ(byte(seat(0) + 71), 4u);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 34), 66u) << "a half the call left alone";
    EXPECT_EQ(psx_mod_read_half(seat(1) + 32), 0u);
    EXPECT_EQ(coop_counter("velk.coop.split-lift-camera"), lifts + 1);
}

TEST_F(CoopSplitStages, TheIntroBossAndTheFireballRunInTheirOwnersCamera)
{
    prepare();
    stage(0, 0);
    const u32 head = k_enemies + 3 * 156, part = k_enemies + 4 * 156;
    object(head, 0, 2900, 100);
    object(part, 0, 2900, 100);
    seat_cameras(0, 3000);
    psx_mod_write_half(k_camera + 10, 7000);
    // The two calls run in one go, and each must still return the game function's own result.
    EXPECT_EQ(calls_of({{0x80041DF0, head, 0}, {0x8004205C, part, 0}}), (std::vector<u32>{0x0D, 0x0E}));
    // The owners are words indexed by enemy slot, so the head in slot 3 is at +12 and the part in
    // slot 4 at +16. A value of 2 is the partner and 0 is nobody.
    EXPECT_EQ(word(velk_coop_split_block() + 1512 + 12), 2u) << "the head belongs to the nearer partner";
    EXPECT_EQ(word(velk_coop_split_block() + 1512 + 16), 0u);
    ASSERT_EQ(log().size(), 2u);
    EXPECT_EQ(log()[0].camera_x, 3000);
    EXPECT_EQ(log()[1].camera_x, 7000) << "a part with no owner keeps the game camera";
    EXPECT_EQ(s16(psx_mod_read_half(k_camera + 10)), 7000);

    // The partner's fireball: its shake reaches the partner's record and, the partner's camera
    // being the projected one, the game camera after the call.
    for (const u32 projected : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "projected " << projected);
        prepare();
        stage(4, 0);
        const u32 fireball = k_actors + 6 * 156;
        object(fireball, 33, 3100, 100);
        // The owner table uses the actor's slot, 6, with 1 for the first player and 2 for the
        // partner.
        g_velk_coop_combat.secondary_owner[6] = 2;
        seat_cameras(0, 3000, projected);
        psx_mod_write_half(k_camera + 10, projected == 1 ? 0 : 3000);
        for (u32 i = 0; i < 5; i++)
            poke(k_answer + 0x10 + i, u8(0xC1 + i));
        EXPECT_EQ(call(0x800A03B8, fireball), 0xFBu);
        ASSERT_EQ(log().size(), 2u);
        EXPECT_EQ(log()[0].camera_x, 3000);
        EXPECT_EQ(byte(seat(1) + 54), 0xC1u);
        EXPECT_EQ(byte(seat(0) + 54), 0u);
        EXPECT_EQ(byte(k_camera + 54), projected == 2 ? 0xC1u : 0u);
        EXPECT_EQ(velk_coop_split_fixes_idle(), 1);
        // The owner table is a global, so the claim is taken back before the next round.
        g_velk_coop_combat.secondary_owner[6] = 0;
    }
    // The first player's fireball stays with it though the partner is nearer.
    prepare();
    stage(4, 0);
    object(k_actors + 6 * 156, 33, 3100, 100);
    g_velk_coop_combat.secondary_owner[6] = 1;
    // The fireball at 3100 is nearer the partner, so camera x 0 in the log can only come from the
    // recorded owner.
    seat_cameras(0, 3000);
    call(0x800A03B8, k_actors + 6 * 156);
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log()[0].camera_x, 0);
    // A fireball past its first state goes by distance: the first player is nearer.
    prepare();
    stage(4, 0);
    const u32 fireball = k_actors + 6 * 156;
    object(fireball, 33, 50, 100);
    // A nonzero state byte at +4 makes the recorded owner 2 lose its say. The fireball at 50 is 50
    // from the first player and 250 from the partner, so seat 0's camera is used.
    poke(fireball + 4, 1);
    g_velk_coop_combat.secondary_owner[6] = 2;
    seat_cameras(0, 3000);
    call(0x800A03B8, fireball);
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log()[0].camera_x, 0);
    g_velk_coop_combat.secondary_owner[6] = 0;
}

TEST_F(CoopSplitStages, ArmourOutsideTheSplitViewsIsNotDrawn)
{
    prepare();
    stage(1, 0);
    // x 2000 lies outside both views, whose cameras stand at 0 and 3000, so the call returns 0
    // without reaching the game's drawing.
    object(k_thing, 9, 2000, 100);
    EXPECT_EQ(call(0x800257BC, k_thing), 0u);
    EXPECT_TRUE(log().empty());
    psx_mod_write_half(k_thing + 10, 100);
    EXPECT_EQ(call(0x800257BC, k_thing), 0xA7u) << "inside: the core leaves a non-player actor to the game";
}

TEST_F(CoopSplitStages, IceRangeAcceptsAPointInATestedSeatsPlaneView)
{
    // The accepted window runs from 640 left of the camera to 959 right of it, and from 480 above
    // to 719 below, edges included. For seat 1 at 3000 that makes 3959 the last x accepted and
    // 3960 the first refused. An owner of -1 means no script is active, so both seats are tested;
    // otherwise only the owner's seat is.
    const struct {
        const char* what;
        s16 x, y;
        int owner;
        u8 plane1;
        u32 accepted;
    } cases[] = {
        {"seat 0's view", 100, 100, -1, 0, 1},
        {"seat 1's view", 3100, 100, -1, 0, 1},
        {"seat 1's far corner", 3000 + 959, 719, -1, 0, 1},
        {"past seat 1's right", 3000 + 960, 0, -1, 0, 0},
        {"below both", 100, 720, -1, 0, 0},
        {"seat 0's near corner", -640, -480, -1, 0, 1},
        {"left of seat 0", -641, 0, -1, 0, 0},
        {"seat 0's view, seat 1 owns the script", 100, 100, 1, 0, 0},
        {"seat 1's view, seat 0 owns the script", 3100, 100, 0, 0, 0},
        {"seat 1's view, seat 1 owns the script", 3100, 100, 1, 0, 1},
        {"seat 1 on a plane above 2", 3100, 100, -1, 3, 0},
        {"seat 1's plane 1 layer", 5100, 100, -1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        stage(2, 0);
        seat_cameras(0, 3000);
        // Seat 1's second layer follows 84 bytes after the first and gets x 5000, so the point at
        // 5100 is in view only if the partner's plane byte selects that layer.
        psx_mod_write_half(seat(1) + 84 + 10, 5000);
        partner()[20] = c.plane1;
        g_velk_coop_life.script_active = c.owner >= 0;
        g_velk_coop_life.script_owner = u32(c.owner < 0 ? 0 : c.owner);
        // The point is two bare halves, x then y, unlike an object, whose x is at +10.
        psx_mod_write_half(k_thing, u16(c.x));
        psx_mod_write_half(k_thing + 2, u16(c.y));
        EXPECT_EQ(call(0x800B9E54, k_thing), c.accepted);
        EXPECT_TRUE(log().empty()) << "the game's test is replaced";
        g_velk_coop_life.script_active = 0;
    }
}

TEST_F(CoopSplitStages, TheFortressCameraFollowsThePartnerWhenTheFirstPlayerIsDown)
{
    prepare();
    stage(3, 0);
    const u32 o = k_floors + 9 * 48;
    object(o, 8);
    // The first player is far ahead at 900 but down, so the call must see the partner's 300 in the
    // record, and 900 must be back there afterwards.
    poke_word(VELK_PLAYER_RECORD + 0x08, 900u << 16);
    seat_cameras(0, 3000);
    kill(0);
    EXPECT_EQ(call(0x800B7078, o), 0x3Cu);
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log()[0].record_x, 300 << 16);
    EXPECT_EQ(word(VELK_PLAYER_RECORD + 8), 900u << 16);
    // From the second checkpoint on, the first player stays while behind the partner.
    prepare();
    stage(3, 0);
    object(o, 8);
    // The first player at 100 is behind the partner at 300, so the leading rule would hand over
    // 300; from checkpoint 2 the lower camera keeps 100.
    poke(VELK_CHECKPOINT_BYTE, 2);
    EXPECT_EQ(call(0x800B7078, o), 0x3Cu);
    EXPECT_EQ(log()[0].record_x, 100 << 16);
    poke(o + 1, 22);
    EXPECT_EQ(call(0x800BA57C, o), 0x3Du);
    EXPECT_EQ(log()[0].record_x, 300 << 16) << "the upper camera keeps the leading rule";
}

TEST_F(CoopSplitStages, ALiftTheLifecycleStartsForThePartnerStillReachesTheSeats)
{
    prepare();
    stage(3, 1);
    const u32 lift = k_doors + 4 * 140;
    object(lift, 14);
    poke(lift + 4, 1);
    seat_cameras(0, 3000);
    // With the first player dead the lift runs with the partner in the records, and its limit
    // change must still be carried to the living seat 1.
    kill(0);
    psx_mod_write_half(k_answer + 0x28, 321);
    EXPECT_EQ(call(0x800C3880, lift), 0x11u);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].marker, 1u) << "started by the partner";
    EXPECT_EQ(psx_mod_read_half(seat(1) + 32), 321u);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 32), 0u) << "a dead seat keeps its limits";
}

TEST_F(CoopSplitStages, UnifiedCamerasSendAPartnerLeftOutsideANarrowedRoomAfterTheFirst)
{
    // The room's largest camera x is 500 and the partner may stand up to 320 beyond it, so 820
    // stays and 821 is sent after the first player. Being outside is not enough: the limits must
    // also have changed during the call.
    const struct {
        const char* what;
        s16 partner_x;
        bool narrowed;
        bool departs;
    } cases[] = {
        {"outside the narrowed room", 1000, true, true},
        {"inside its right margin", 820, true, false},
        {"just past it", 821, true, true},
        {"limits not moved", 1000, false, false},
        {"an unchanged room the partner is outside", 1000, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The split is off here, so both players share the one game camera and a narrowed room can
        // leave the partner behind.
        prepare(false);
        stage(3, 0);
        const u32 o = k_floors + 8 * 48;
        object(o, 0, 100, 100);
        set_partner_word(0x08, s32(u32(c.partner_x) << 16));
        const s16 wide[4] = {9000, -9000, 9000, -9000}, room[4] = {500, 0, 300, 0};
        // The row's text selects this case, so rewording it would change what is tested. The
        // camera then holds the room's limits already and the call writes the same ones again.
        const bool unchanged_room = std::string(c.what).find("unchanged") != std::string::npos;
        for (u32 i = 0; i < 4; i++) {
            psx_mod_write_half(k_camera + 36 + 2 * i, u16(unchanged_room ? room[i] : wide[i]));
            psx_mod_write_half(k_answer + 0x34 + 2 * i, u16(c.narrowed || unchanged_room ? room[i] : wide[i]));
        }
        // This byte makes the call write the four limits prepared at +0x34 to the game camera's
        // halves from +36 on.
        poke(k_answer + 0x30, 1);
        const uint64_t departures = coop_counter("velk.coop.room-departures");
        EXPECT_EQ(call(0x800B56F4, o), 0x5Au);
        EXPECT_EQ(coop_counter("velk.coop.room-departures") - departures, c.departs ? 1u : 0u);
        EXPECT_EQ(g_velk_coop_life.warp_pending, c.departs ? 1u : 0u);
    }
}

} // namespace
