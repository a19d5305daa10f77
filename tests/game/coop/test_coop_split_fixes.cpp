// Per-stage camera fixes on the stand-in game coop_camera_game: the hook table and the words it
// expects, unified cameras leaving every record but the lent position alone, shakes per seat
// under the rolling window, the snow stage's margins, the view-bounds tests over both views,
// camera areas and the instruction-site origins and unlocks.
#include "tests/game/coop/coop_camera_fixture.h"

namespace {

constexpr CoopHookRow k_table[] = {
    {0x800B8F5C, 'f', 0},          {0x80099634, 'i', 0x8E240008}, {0x80099650, 'i', 0x00000000},
    {0x800BC748, 'f', 0},          {0x800A03B8, 'f', 0},          {0x80041DF0, 'f', 0},
    {0x8004205C, 'f', 0},          {0x8009D104, 'i', 0x8623000A}, {0x800A3B08, 'i', 0x8623000A},
    {0x800A3C00, 'i', 0x8622000A}, {0x80028B68, 'f', 0},          {0x80028BAC, 'f', 0},
    {0x800BBC14, 'f', 0},          {0x800B8AF8, 'f', 0},          {0x800B8D64, 'i', 0xA42219D4},
    {0x800B9E54, 'f', 0},          {0x800257BC, 'f', 0},          {0x800B7078, 'f', 0},
    {0x800BA57C, 'f', 0},          {0x800D8648, 'f', 0},          {0x800D9218, 'f', 0},
    {0x800DA298, 'f', 0},          {0x800D964C, 'f', 0},          {0x800C0D98, 'f', 0},
    {0x800C3880, 'f', 0},          {0x800D8ED4, 'f', 0},          {0x800B75C8, 'f', 0},
    {0x800DA7C0, 'f', 0},          {0x800DA878, 'f', 0},          {0x800B56F4, 'f', 0},
    {0x800B6A0C, 'f', 0},          {0x80028DB4, 'e', 0},          {0x80028E24, 'f', 0},
    {0x800293E8, 'f', 0},          {0x80029284, 'i', 0xA2620000}, {0x8005D7C4, 'i', 0xA42219D6},
    {0x8005D80C, 'i', 0xA42219D6}, {0x80089204, 'i', 0xA42219D4}, {0x8002B1E8, 'f', 0},
    {0x8002B160, 'f', 0},          {0x8002B318, 'f', 0},          {0x8002B288, 'f', 0},
    {0x8002B3C0, 'f', 0},
};

TEST(CoopSplitHookTable, TheFortyThreeRowsRegisterInOrderOnTheWordsTheStandInHolds)
{
    static_assert(sizeof k_table / sizeof k_table[0] == 43);
    CorvaneV4::mod_clear_plugins_for_tests();
    ASSERT_EQ(velk_register_coop_split(), 1);
    expect_coop_hook_rows(k_table, sizeof k_table / sizeof k_table[0]);
    EXPECT_EQ(CorvaneV4::mod_instruction_hooks("velk.coop").size(), 10u);
    CorvaneV4::mod_clear_plugins_for_tests();

    // The stand-in holds each hooked instruction at its address, as the GNU disassembler reads it
    // (-z: the nop is a zero word it would otherwise skip).
    const ProcessRun dump =
        run_process({"mipsel-linux-gnu-objdump", "-d", "-z", CORVANE_GUEST_DIR "/coop_camera_game.elf"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    for (const char* line :
         {"80099634:\t8e240008 \tlw\ta0,8(s1)", "80099650:\t00000000 \tnop", "8009d104:\t8623000a \tlh\tv1,10(s1)",
          "800a3b08:\t8623000a \tlh\tv1,10(s1)", "800a3c00:\t8622000a \tlh\tv0,10(s1)",
          "800b8d64:\ta42219d4 \tsh\tv0,6612(at)", "80029284:\ta2620000 \tsb\tv0,0(s3)",
          "8005d7c4:\ta42219d6 \tsh\tv0,6614(at)", "8005d80c:\ta42219d6 \tsh\tv0,6614(at)",
          "80089204:\ta42219d4 \tsh\tv0,6612(at)"})
        EXPECT_NE(dump.out.find(line), std::string::npos) << line;
}

// With unified cameras the fixes touch no camera record and no other guest byte: the snow and
// fortress camera objects see the partner's position only during their call, the spatial
// actor still runs for the seat it concerns, and the armour and lift go to the core and the
// lifecycle (both pass here).
TEST_F(CoopSplitFixes, UnifiedCamerasLeaveGuestRamButTheLentPositionAlone)
{
    prepare(false);
    object(k_floors + 0 * 48, 15);
    object(k_floors + 1 * 48, 8);
    object(k_floors + 2 * 48, 6, 200, 0); // line at x 200: only the partner is past it
    object(k_doors + 0 * 140, 14);
    for (int i = 0; i < 48; i++)
        poke(k_camera + 28 + u32(i), u8(0x40 + i));
    const std::vector<std::array<u32, 3>> snow = {{0x800B8AF8, k_floors, 0}};
    const std::vector<std::array<u32, 3>> fortress = {
        {0x800B7078, k_floors + 48, 0}, {0x800B6A0C, k_floors + 96, 0}, {0x800257BC, k_thing, 0},
        {0x800C3880, k_doors, 0},       {0x8002B1E8, k_thing, 16},
    };
    const auto both_runs = [&] {
        stage(2, 0);
        EXPECT_EQ(calls_of(snow), (std::vector<u32>{0x2C}));
        const std::vector<CameraCall> first = log();
        stage(3, 0);
        EXPECT_EQ(calls_of(fortress), (std::vector<u32>{0x3C, 0x5B, 0xA7, 0x11, 1}));
        return std::make_pair(first, log());
    };
    const uint64_t counts[3] = {coop_counter("velk.coop.p2-rimeth-stage-camera"),
                                coop_counter("velk.coop.p2-brindle-stage"), coop_counter("velk.coop.p2-spatial-stage")};
    both_runs(); // the program image in place
    stage(2, 0);
    const std::vector<u8> before(at(0x80000000u), at(0x80000000u) + 0x200000);
    const auto [first, second] = both_runs();
    const std::vector<u8> after(at(0x80000000u), at(0x80000000u) + 0x200000);
    for (u32 i = 0; i < 0x200000; i++) {
        const u32 a = 0x80000000u + i;
        if ((a >= k_coop_log && a < k_coop_log + 0x1000) || (a >= k_coop_script && a < k_coop_script + 0x1000) ||
            a >= 0x801FF000u || a == VELK_STAGE_BYTE)
            continue;
        ASSERT_EQ(after[i], before[i]) << std::hex << "guest byte 0x" << a;
    }
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].record_x, 300 << 16) << "the snow camera sees the leading partner";
    ASSERT_EQ(second.size(), 5u);
    EXPECT_EQ(second[0].record_x, 300 << 16) << "so does the fortress camera";
    EXPECT_EQ(second[0].marker, 0u);
    EXPECT_EQ(second[1].marker, 1u) << "the line object runs for the partner past it";
    EXPECT_EQ(second[2].id, 0x800257BCu);
    EXPECT_EQ(second[3].id, 0x800C3880u);
    EXPECT_EQ(second[4].id, 0x8002B1E8u);
    EXPECT_EQ(coop_counter("velk.coop.p2-rimeth-stage-camera") - counts[0], 2u);
    EXPECT_EQ(coop_counter("velk.coop.p2-brindle-stage") - counts[1], 2u);
    EXPECT_EQ(coop_counter("velk.coop.p2-spatial-stage") - counts[2], 2u);
}

// A volcano roller's shake (not direct) reaches a seat whose camera rides a rolling platform
// even though neither view holds its origin; a direct origin reaches only the seats that see
// it, and the game camera keeps a shake only under the same rule for its own view.
TEST_F(CoopSplitFixes, ShakesReachTheSeatsThatSeeThemOrRideTheRollingWindow)
{
    const u32 roller = k_actors + 2 * 156, platform = k_floors; // the table's first record
    const struct {
        const char* what;
        u8 direct_bit;
        s16 origin_x, platform_x;
        u8 flag1; // seat 1's channel 0 already pending
        bool seat0, seat1, game;
    } cases[] = {
        {"not direct, seat 1 on the platform", 0, 10000, 2500, 0, false, true, false},
        {"direct, in neither view", 0x40, 10000, 2500, 0, false, false, false},
        {"not direct, nobody on the platform", 0, 10000, 9000, 0, false, false, false},
        {"not direct, seat 1 busy", 0, 10000, 2500, 1, false, false, false},
        {"direct, in seat 0's view", 0x40, 200, 9000, 0, true, false, true},
        {"not direct, in seat 1's view though busy", 0, 3100, 9000, 1, false, false, false},
        {"direct, in seat 1's view though busy", 0x40, 3100, 9000, 1, false, true, false},
        {"the window's near edge 225", 0, 10000, 3000 - 225, 0, false, true, false},
        {"past the window's far edge", 0, 10000, 3000 - 1057, 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        stage(4, 0);
        seat_cameras(0, 3000);
        if (c.flag1)
            psx_mod_write_half(seat(1) + 52, 16);
        object(roller, 33, c.origin_x, 100);
        poke(roller + 4, 4);
        poke(roller + 21, c.direct_bit);
        object(platform, 33, c.platform_x);
        poke(platform + 2, 16);
        poke(platform + 4, 1);
        for (u32 i = 0; i < 5; i++)
            poke(k_answer + 0x10 + i, u8(0xA1 + i));
        EXPECT_EQ(call(0x800A0CA0, roller), 0x50u);
        const auto shaken = [](u32 record) {
            return (psx_mod_read_half(record + 52) & 16) && byte(record + 54) == 0xA1 && byte(record + 58) == 0xA2 &&
                   byte(record + 60) == 0xA3 && byte(record + 62) == 0xA4 && byte(record + 69) == 0xA5;
        };
        EXPECT_EQ(shaken(seat(0)), c.seat0);
        EXPECT_EQ(byte(seat(1) + 54) == 0xA1, c.seat1);
        EXPECT_EQ(shaken(k_camera), c.game);
        if (!c.game) {
            EXPECT_EQ(psx_mod_read_half(k_camera + 52), 0u) << "the game camera's channel put back";
        }
    }
    // An intro actor's shake is direct: it reaches a seat that sees it even with the channel
    // pending; the tall shakes (0x800C0750) reach 216 pixels further and start that much lower.
    const struct {
        u32 caller;
        s16 y;
        bool seat0;
    } intro[] = {{0x800BE694, 100, true}, {0x800BE694, -300, false}, {0x800C0738, -300, true}, {0x800C0738, 400, false}};
    for (const auto& c : intro) {
        SCOPED_TRACE(testing::Message() << "intro caller " << std::hex << c.caller << std::dec << " at y " << c.y);
        prepare();
        stage(0, 0);
        seat_cameras(0, 3000);
        psx_mod_write_half(seat(0) + 52, 16);
        object(k_thing, 9, 100, c.y);
        for (u32 i = 0; i < 5; i++)
            poke(k_answer + 0x10 + i, u8(0xA1 + i));
        EXPECT_EQ(call(c.caller, k_thing), 0x50u);
        EXPECT_EQ(byte(seat(0) + 54) == 0xA1, c.seat0);
    }
    // Callers outside the lists are left to the game.
    prepare();
    stage(4, 0);
    seat_cameras(0, 3000);
    for (u32 i = 0; i < 5; i++)
        poke(k_answer + 0x10 + i, u8(0xA1 + i));
    call(0x80028B68, roller);
    EXPECT_EQ(byte(seat(0) + 54), 0u);
    EXPECT_EQ(byte(k_camera + 54), 0xA1u);
}

// The snow stage's lower margin per seat by the phase of its position, into the game camera for
// the projected seat, with the partner's position lent while it leads.
TEST_F(CoopSplitFixes, TheSnowCameraSetsEachSeatsMarginByItsPhase)
{
    const struct {
        s16 x, y;
        s16 margin; // 77: unchanged
    } cases[] = {
        {500, 100, 192},  {1000, 100, 128}, {2500, 100, 128}, {500, 1279, 192}, {500, 1280, 192},
        {3000, 1300, 112}, {4500, 1300, 192}, {5000, 1300, 77}, {-100, 2000, 192},
    };
    for (const auto& c0 : cases)
        for (const auto& c1 : {cases[1], cases[5], cases[7]}) {
            SCOPED_TRACE(testing::Message() << "seat 0 at (" << c0.x << ", " << c0.y << "), seat 1 at (" << c1.x
                                            << ", " << c1.y << ")");
            prepare();
            stage(2, 0);
            const s16 thresholds[5] = {1000, 2000, 3000, 4000, 5000};
            for (u32 i = 0; i < 5; i++)
                psx_mod_write_half(0x8010B6C4u + 2 * i, u16(thresholds[i]));
            object(k_floors + 3 * 48, 15);
            poke_word(VELK_PLAYER_RECORD + 0x08, u32(c0.x) << 16);
            poke_word(VELK_PLAYER_RECORD + 0x0C, u32(c0.y) << 16);
            set_partner_word(0x08, s32(u32(c1.x) << 16));
            set_partner_word(0x0C, s32(u32(c1.y) << 16));
            psx_mod_write_half(k_camera + 46, 77);
            seat_cameras(0, 0, 2);
            EXPECT_EQ(call(0x800B8AF8, k_floors + 3 * 48), 0x2Cu);
            EXPECT_EQ(s16(psx_mod_read_half(seat(0) + 46)), c0.margin);
            EXPECT_EQ(s16(psx_mod_read_half(seat(1) + 46)), c1.margin);
            EXPECT_EQ(s16(psx_mod_read_half(k_camera + 46)), c1.margin) << "seat 1 is projected";
            ASSERT_EQ(log().size(), 1u);
            EXPECT_EQ(log()[0].record_x, s32(u32(c0.x >= c1.x ? c0.x : c1.x) << 16));
            EXPECT_EQ(word(VELK_PLAYER_RECORD + 8), u32(c0.x) << 16);
        }
}

// The view-bounds tests answer over the tested seats' views, each with its camera in the game
// camera record; both players dead and no script owner: 1 for the in-view family, 0 with byte
// +3 cleared for the visibility family, and the game's tests are not run.
TEST_F(CoopSplitFixes, ViewBoundsAnswerOverTheSeatsViews)
{
    const struct {
        u32 address;
        s16 actor_x;
        bool dead;
        u32 result;
        u8 shown;
        std::vector<std::array<u32, 2>> tests; // a1, a2 of each test run
    } cases[] = {
        {0x8002B1E8, 250, false, 1, 0, {{16, 16}, {16, 16}}}, // both views
        {0x8002B1E8, 400, false, 0, 0, {{16, 16}, {16, 16}}}, // seat 1's alone
        {0x8002B160, 400, false, 0, 0, {{64, 64}, {64, 64}}},
        {0x8002B160, 250, false, 1, 0, {{64, 64}, {64, 64}}},
        {0x8002B318, 400, false, 0x10000 + 200, 1, {{16, 16}, {16, 16}}},
        {0x8002B318, 5000, false, 0, 0, {{16, 16}, {16, 16}}},
        {0x8002B288, 100, false, 0x10000 + 0, 1, {{32, 32}, {32, 32}}}, // seat 0's test, seat 1's clears +3
        {0x8002B3C0, 400, false, 0x10000 + 200, 1, {{96, 80}, {96, 80}}},
        {0x8002B1E8, 5000, true, 1, 0, {}},
        {0x8002B160, 5000, true, 1, 0, {}},
        {0x8002B318, 100, true, 0, 0, {}},
        {0x8002B288, 100, true, 0, 0, {}},
        {0x8002B3C0, 100, true, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " at " << std::dec << c.actor_x
                                        << (c.dead ? ", both dead" : ""));
        prepare();
        psx_mod_write_half(k_camera + 10, 7000);
        seat_cameras(0, 200);
        if (c.dead) {
            kill(0);
            kill(1);
        }
        object(k_thing, 9, c.actor_x);
        poke(k_thing + 3, 1);
        EXPECT_EQ(calls_of({{c.address, k_thing, 16}})[0], c.result);
        if (c.address == 0x8002B318 || c.address == 0x8002B288 || c.address == 0x8002B3C0) {
            EXPECT_EQ(byte(k_thing + 3), c.shown);
        }
        std::vector<std::array<u32, 2>> tests;
        std::vector<s16> cameras;
        for (const CameraCall& l : log()) {
            tests.push_back({l.a1, l.a2});
            cameras.push_back(l.camera_x);
            EXPECT_EQ(l.a0, k_thing);
        }
        EXPECT_EQ(tests, c.tests);
        if (!c.tests.empty()) {
            EXPECT_EQ(cameras, (std::vector<s16>{0, 200})) << "each seat's camera in turn";
        }
        EXPECT_EQ(s16(psx_mod_read_half(k_camera + 10)), 7000) << "the game camera put back";
    }
    // A script owner's seat alone is tested; an actor drawn on a plane above 2 is the game's.
    prepare();
    seat_cameras(0, 200);
    object(k_thing, 9, 400);
    g_velk_coop_life.script_active = 1;
    g_velk_coop_life.script_owner = 1;
    EXPECT_EQ(calls_of({{0x8002B1E8, k_thing, 16}})[0], 1u);
    EXPECT_EQ(log().size(), 1u);
    g_velk_coop_life.script_active = 0;
    poke(k_thing + 20, 3);
    EXPECT_EQ(calls_of({{0x8002B1E8, k_thing, 16}})[0], 0u);
    EXPECT_EQ(log().size(), 1u) << "one test, on the game camera";
}

// A camera area's settings reach the camera record they are applied to: the scroll byte is set
// first, each setting id in 1-74 selects a field whose guest address must lie in the game camera
// record on an even byte, and the first id outside 1-74 (or a field above 255) ends the list.
TEST_F(CoopSplitFixes, CameraAreasWriteOnlyTheSettingsTheyName)
{
    prepare();
    constexpr u32 area = 0x80150200u, target = 0x80150500u;
    const auto setting = [](u32 id, u32 field, u16 value, u32 address) {
        psx_mod_write_half(0x8010AE70u + 4 * id, u16(field));
        psx_mod_write_half(0x8010AE70u + 4 * id + 2, value);
        poke_word(0x8010AF9Cu + 4 * (field & 0x3FFF), address);
    };
    setting(5, 3, 1234, k_camera + 36);
    setting(6, 4, 555, k_camera + 40);
    setting(7, 9, 999, k_camera + 41);          // odd: skipped
    setting(8, 10, 888, k_camera + 252);        // past the record: skipped
    setting(9, 11, 777, VELK_PLAYER_RECORD + 8); // not the camera: skipped
    setting(10, 256, 666, k_camera + 44);       // field above 255: the list ends
    setting(11, 12, 444, k_camera + 250);        // the last half of the record
    const struct {
        std::vector<u16> ids;
        std::map<u32, u16> halves; // offset -> value; the rest keeps 0xAAAA
    } cases[] = {
        {{0, 5}, {}},
        {{5}, {{36, 1234}}},
        {{5, 6, 7, 8, 9, 11}, {{36, 1234}, {40, 555}, {250, 444}}},
        {{75, 5}, {}},
        {{6, 10, 5}, {{40, 555}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "first id " << c.ids[0]);
        std::memset(at(area), 0, 80);
        for (size_t i = 0; i < c.ids.size(); i++)
            psx_mod_write_half(area + 8 + 2 * u32(i), c.ids[i]);
        std::memset(at(target), 0xAA, 252);
        velk_coop_apply_camera_area(area, target);
        for (u32 off = 0; off < 252; off += 2) {
            if (off == 70) {
                EXPECT_EQ(byte(target + 70), 0xAAu);
                EXPECT_EQ(byte(target + 71), 2u) << "the scroll byte";
                continue;
            }
            const auto it = c.halves.find(off);
            EXPECT_EQ(psx_mod_read_half(target + off), it == c.halves.end() ? 0xAAAAu : it->second) << "+" << off;
        }
    }
    // An area outside guest RAM does nothing; the position test is inclusive and needs life.
    std::memset(at(target), 0xAA, 252);
    velk_coop_apply_camera_area(0x801FFFF8u, target);
    EXPECT_EQ(byte(target + 71), 0xAAu);
    const u16 box[4] = {300, 100, 100, 50};
    for (u32 i = 0; i < 4; i++)
        psx_mod_write_half(area + 2 * i, box[i]);
    EXPECT_EQ(velk_coop_in_camera_area(area, 0), 1);
    EXPECT_EQ(velk_coop_in_camera_area(area, 1), 1);
    psx_mod_write_half(area, 299);
    EXPECT_EQ(velk_coop_in_camera_area(area, 1), 0);
    EXPECT_EQ(velk_coop_in_camera_area(area, 0), 1);
    kill(0);
    EXPECT_EQ(velk_coop_in_camera_area(area, 0), 0);
    EXPECT_EQ(velk_coop_in_camera_area(0x801FFFF8u, 1), 0);
}

// The instruction sites: shots and lasers start from the owning or nearest seat's camera, and
// the midboss unlocks reach the seats still held at the old limits.
TEST_F(CoopSplitFixes, InstructionSitesTakeTheirSeatsCamera)
{
    prepare();
    seat_cameras(40, 3000);
    psx_mod_write_word(seat(1) + 8, 0x0BB80000u);
    psx_mod_write_word(seat(1) + 12, 0x00640000u);
    const u32 shot = k_actors + 4 * 156, dragon = k_enemies + 3 * 156;
    object(shot, 0);
    object(dragon, 0, 2900, 100);
    poke(dragon + 20, 255);
    poke_word(shot + 124, dragon);
    stage(0, 0);
    CPUState cpu{};
    cpu.gpr[16] = shot;
    cpu.gpr[17] = dragon;
    velk_coop_intro_projectile_origin(&cpu, 0x80099634);
    EXPECT_EQ(cpu.gpr[3], 0u) << "no owner yet: the game camera";
    poke_word(velk_coop_split_block() + 1512 + 12, 2);
    velk_coop_intro_projectile_origin(&cpu, 0x80099634);
    EXPECT_EQ(cpu.gpr[3], 0x0BB80000u);
    velk_coop_intro_projectile_origin(&cpu, 0x80099650);
    EXPECT_EQ(cpu.gpr[3], 0x00640000u);
    cpu.gpr[3] = 7;
    poke(dragon + 20, 254);
    velk_coop_intro_projectile_origin(&cpu, 0x80099634);
    EXPECT_EQ(cpu.gpr[3], 7u);

    // Lasers from the seat nearest the cannon's enemy.
    const u32 laser = k_actors + 5 * 156, cannon = k_enemies + 7 * 156;
    object(laser, 36);
    object(cannon, 12, 290, 100);
    poke_word(laser + 124, cannon);
    const struct {
        u8 stage;
        u32 site;
        u8 kind;
        int reg;
        s32 expected;
    } lasers[] = {
        {7, 0x800A3C00, 36, 3, 3000}, {8, 0x800A3B08, 36, 2, 3000}, {11, 0x800A3B08, 36, 2, 3000},
        {11, 0x8009D104, 20, 2, -1},  {7, 0x8009D104, 20, 2, 3000}, {6, 0x800A3C00, 36, 3, -1},
        {7, 0x8009D104, 36, 2, -1},
    };
    for (const auto& l : lasers) {
        SCOPED_TRACE(testing::Message() << "stage " << int(l.stage) << std::hex << " at " << l.site);
        stage(l.stage, 0);
        poke(laser + 1, l.kind);
        CPUState c{};
        c.gpr[16] = laser;
        c.gpr[17] = cannon;
        c.gpr[2] = c.gpr[3] = u32(-1);
        velk_coop_cannon_laser_origin(&c, l.site);
        EXPECT_EQ(s32(c.gpr[l.reg]), l.expected);
    }
    psx_mod_write_half(seat(0) + 10, u16(-40));
    set_partner_word(0x08, 4000 << 16);
    stage(7, 0);
    CPUState c{};
    c.gpr[16] = laser;
    c.gpr[17] = cannon;
    velk_coop_cannon_laser_origin(&c, 0x800A3C00);
    EXPECT_EQ(s32(c.gpr[3]), -40) << "the first player is nearer now, sign-extended";

    // Before the seat records are filled the unlocks wait.
    {
        prepare();
        stage(7, 1);
        const u32 early = k_enemies + 10 * 156;
        object(early, 70);
        poke(early + 4, 2);
        CPUState k{};
        k.gpr[16] = early;
        k.gpr[2] = 2560;
        velk_coop_kestrin_midboss_camera_unlock(&k, 0x80089204);
        EXPECT_EQ(word(velk_coop_split_block()), 0u);
        EXPECT_EQ(psx_mod_read_half(seat(0) + 28), 0u);
        seat_cameras(0, 3000);
    }
    // The fortress midboss lowers each held seat's minimum x to the stored value.
    const u32 midboss = k_enemies + 9 * 156;
    object(midboss, 33);
    poke(midboss + 4, 2);
    poke(midboss + 92, 0);
    stage(3, 0);
    psx_mod_write_half(seat(0) + 36, 4608);
    psx_mod_write_half(seat(0) + 38, 4608);
    psx_mod_write_half(seat(1) + 36, 4608);
    psx_mod_write_half(seat(1) + 38, 4000);
    const uint64_t unlocks = coop_counter("velk.coop.split-brindle-camera-unlocks");
    CPUState m{};
    m.gpr[18] = midboss;
    m.gpr[2] = 4400;
    stage(4, 0);
    velk_coop_brindle_midboss_camera_unlock(&m, 0x8005D7C4);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 38), 4608u) << "another stage";
    stage(3, 0);
    velk_coop_brindle_midboss_camera_unlock(&m, 0x8005D7C4);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 38), 4400u);
    EXPECT_EQ(psx_mod_read_half(seat(1) + 38), 4000u);
    m.gpr[2] = 4300;
    velk_coop_brindle_midboss_camera_unlock(&m, 0x8005D7C4);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 38), 4400u) << "below the range";
    m.gpr[4] = midboss;
    m.gpr[2] = 4352;
    velk_coop_brindle_midboss_camera_unlock(&m, 0x8005D80C);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 38), 4400u) << "the second site wants phase 3";
    poke(midboss + 4, 3);
    velk_coop_brindle_midboss_camera_unlock(&m, 0x8005D80C);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 38), 4352u);
    EXPECT_EQ(coop_counter("velk.coop.split-brindle-camera-unlocks") - unlocks, 2u);

    // The ninth stage's midboss opens both held seats' maximum x.
    const u32 kestrin = k_enemies + 10 * 156;
    object(kestrin, 70);
    poke(kestrin + 4, 2);
    stage(7, 1);
    for (int s = 0; s < 2; s++) {
        psx_mod_write_half(seat(s) + 36, 2240);
        psx_mod_write_half(seat(s) + 38, s == 0 ? 2240 : 2000);
    }
    CPUState k{};
    k.gpr[16] = kestrin;
    k.gpr[2] = 2560;
    stage(7, 0);
    velk_coop_kestrin_midboss_camera_unlock(&k, 0x80089204);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 28), 0u) << "another section";
    stage(7, 1);
    poke(kestrin + 92, 5);
    velk_coop_kestrin_midboss_camera_unlock(&k, 0x80089204);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 28), 0u) << "a midboss not yet beaten";
    poke(kestrin + 92, 0);
    poke(kestrin + 4, 3);
    velk_coop_kestrin_midboss_camera_unlock(&k, 0x80089204);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 28), 0u) << "another phase";
    poke(kestrin + 4, 2);
    k.gpr[2] = 2559;
    velk_coop_kestrin_midboss_camera_unlock(&k, 0x80089204);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 28), 0u) << "another stored value";
    k.gpr[2] = 2560;
    const uint64_t opened = coop_counter("velk.coop.split-midboss-camera-unlocks");
    velk_coop_kestrin_midboss_camera_unlock(&k, 0x80089204);
    EXPECT_EQ(coop_counter("velk.coop.split-midboss-camera-unlocks") - opened, 1u);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 28), 2560u);
    EXPECT_EQ(psx_mod_read_half(seat(0) + 36), 2560u);
    EXPECT_EQ(psx_mod_read_half(seat(1) + 36), 2240u);
}

} // namespace
