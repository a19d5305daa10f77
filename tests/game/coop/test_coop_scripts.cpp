// Stage scripts in the stand-in game: the script runner run for the partner while the first
// player is out, the scene commands' owner, serial, warp request, close-together and paired
// victory rules and their trace line, the partner's dialogue, the victory pose, the paired-door
// camera branches and the lifecycle's hook table as the registry lists it.
#include <regex>

#include "game/coop/coop_combat_state.h"
#include "game/coop/coop_doors.h"
#include "mods/runtime/mod_registry.h"
#include "tests/game/coop/coop_scene_fixture.h"

namespace {

constexpr u32 k_runner = 0x8002166C, k_begin = 0x80036AE4, k_end = 0x80036B18, k_caller = 0x80050000;
constexpr u32 k_text = 0x80021D20, k_text_init = 0x8002217C, k_pose = 0x80034F7C;
// Both are routine entries. The hooked branch sits 8 bytes further on in each, at 0x800D0580 and
// 0x80081250 in the table below.
constexpr u32 k_intro_camera = 0x800D0578, k_marren_camera = 0x80081248;
constexpr u32 k_dirty = 0x80166BB0;

// Every test here runs with the default options, so the plan is prepared once in SetUp.
class CoopScripts : public CoopSceneTest {
protected:
    void SetUp() override
    {
        CoopSceneTest::SetUp();
        prepare();
    }
};

TEST_F(CoopScripts, AScriptThePartnerStartsWhileTheFirstPlayerIsOutRunsAsThePartnerAndIsItsOwn)
{
    poke(VELK_PLAYER_HEALTH_BYTE, 0);
    // The campaign byte and the partner's hero are set to differ, so the check below can tell that
    // the byte stays the first player's during the partner's run.
    poke(VELK_CAMPAIGN_BYTE, 0);
    partner()[2] = 1;
    poke_word(k_scene_answer, 1);
    poke_word(k_scene_answer + 4, 20);
    poke_word(0x1F800028, 0x1234);
    // Index 0 reaches the script as the held buttons and index 2 as the newly pressed ones. The
    // numbers agree: 0x0840 without the 0x0040 at index 1 leaves 0x0800.
    life().story_pad[0] = 0x0840;
    life().story_pad[1] = 0x0040;
    life().story_pad[2] = 0x0800;
    // The game's own pad holds a value found nowhere in the partner's, so a mix-up in either
    // direction would show.
    psx_mod_write_half(VELK_PAD_WORDS, 0x1111);
    EXPECT_EQ(call(k_runner, 3), 0x5Cu);
    const std::vector<SceneCall> c = log();
    ASSERT_EQ(ids(), (std::vector<u32>{k_runner, k_begin}));
    // Holds for both entries: the begin that the runner reaches also has to see the partner's
    // record and pad.
    for (const SceneCall& e : c) {
        EXPECT_EQ(e.marker, 1u) << "the partner is in the record";
        EXPECT_EQ(e.campaign, 0u) << "with the first player's campaign byte";
        EXPECT_EQ(e.held, 0x0840u) << "and the partner's pad";
        EXPECT_EQ(e.pressed, 0x0800u);
        EXPECT_EQ(e.palette, 0x1234u);
    }
    EXPECT_EQ(c[0].a0, 3u);
    EXPECT_EQ(life().script_active, 1u);
    EXPECT_EQ(life().script_owner, 1u);
    EXPECT_EQ(life().script_serial, 1u);
    // The first player's zero health is what stops the request; the second half of the test gets
    // one with both alive.
    EXPECT_EQ(life().warp_pending, 0u) << "nobody to warp: the first player is out";
    EXPECT_EQ(byte(k_dirty) & 4, 4) << "the palette bit the runner set is kept";
    EXPECT_EQ(psx_mod_read_half(VELK_PAD_WORDS), 0x1111u) << "the game's pad is put back";
    EXPECT_EQ(velk_coop_projected(), 0);
    EXPECT_EQ(partner()[0xE0], 1) << "switched back";

    // With the first player alive the runner is the game's own; its begin belongs to seat 0
    // and sends the partner after it.
    poke(VELK_PLAYER_HEALTH_BYTE, 20);
    // Clears the script left active by the first half, so the next begin counts as a new one. The
    // serial is not reset and goes on from 1 to 2.
    life().script_active = 0;
    call(k_runner, 3);
    for (const SceneCall& e : log())
        EXPECT_EQ(e.marker, 0u);
    EXPECT_EQ(life().script_owner, 0u);
    EXPECT_EQ(life().script_serial, 2u);
    EXPECT_EQ(life().warp_pending, 1u);
    EXPECT_EQ(life().warp_owner, 0u);
}

TEST_F(CoopScripts, ABeginWithBothPlayersCloseTogetherInTheLastStageWarpsNobody)
{
    // Both players are put in state 1, so the cases differ only in stage, section, distance and
    // command.
    poke(VELK_PLAYER_STATE_BYTE, 1);
    partner()[4] = 1;
    // The limits are inclusive and apply per axis: 240 across and 160 down still count as close,
    // while 241 or 161 alone is enough to warp. In the fourth case the partner is 10 to the left,
    // so only the height decides.
    struct Case {
        const char* what;
        u8 stage, section;
        s32 dx, dy;
        u32 a0;
        bool warp;
    } cases[] = {
        {"240 by 160 apart", 12, 0, 240, 160, 20, false},
        {"in the second section", 12, 1, 10, 0, 20, false},
        {"241 apart", 12, 0, 241, 0, 20, true},
        {"161 below", 12, 0, -10, 161, 20, true},
        {"another command", 12, 0, 10, 0, 21, true},
        {"another stage", 11, 0, 10, 0, 20, true},
        {"another section", 12, 2, 10, 0, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        poke(VELK_STAGE_BYTE, c.stage);
        poke(VELK_SECTION_BYTE, c.section);
        // Offsets are added to 100, the first player's position on both axes, so the first case
        // puts the partner at 340, 260.
        set_partner_word(0x08, (100 + c.dx) << 16);
        set_partner_word(0x0C, (100 + c.dy) << 16);
        // Both flags are cleared for each case, or a request from an earlier one would pass as
        // this one's.
        life().warp_pending = life().script_active = 0;
        EXPECT_EQ(call(k_caller, c.a0, 0), 0xB1u);
        // The script starts in every case; closeness holds back only the warp.
        EXPECT_EQ(life().script_active, 1u);
        EXPECT_EQ(life().warp_pending, c.warp ? 1u : 0u);
    }
    // The end closes the script and drops the paired door.
    VelkCoopBothDoor p{};
    // Any phase but 0 would do here, since the end has to bring it back to 0.
    p.phase = 2;
    velk_coop_set_both_door(p);
    EXPECT_EQ(call(k_end), 0xE1u);
    EXPECT_EQ(life().script_active, 0u);
    EXPECT_EQ(velk_coop_both_door().phase, 0);
}

TEST_F(CoopScripts, BossesThatEndAloneNeverStartAPairedVictory)
{
    poke(VELK_STAGE_BYTE, 3);
    const u32 boss = VELK_ENEMY_POOL + 2 * VELK_ENEMY_BYTES;
    std::memset(at(boss), 0, VELK_ENEMY_BYTES);
    poke(boss, 1);
    poke(boss + 4, 2);
    // Two guest words point at the same pool slot, so the boss is found as the one actor of the
    // scene.
    poke_word(0x1F80004C, boss);
    poke_word(0x801721E0, boss);
    // Kinds 18, 33 and 70 are refused in stage 3, where kind 5 pairs. The last row shows the stage
    // counts too: kind 5 pairs in 3 and 8 but not in 9.
    struct Case {
        u8 stage, kind;
        bool paired;
    } cases[] = {{3, 18, false}, {3, 33, false}, {3, 70, false}, {3, 5, true}, {8, 5, true}, {9, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.stage) * 100 + c.kind);
        poke(VELK_STAGE_BYTE, c.stage);
        poke(boss + 1, c.kind);
        life().paired_victory = life().warp_pending = 0;
        const u64 scenes = mod_counter_value("velk.coop.paired-victory-scenes");
        call(k_caller, 20, 0);
        const bool paired = c.paired;
        EXPECT_EQ(life().paired_victory, paired ? 1u : 0u);
        EXPECT_EQ(mod_counter_value("velk.coop.paired-victory-scenes") - scenes, paired ? 1u : 0u);
        // The two outcomes exclude each other: a begin that does not pair asks for the usual warp.
        EXPECT_EQ(life().warp_pending, paired ? 0u : 1u) << "a paired victory warps nobody";
    }
}

TEST_F(CoopScripts, TheSecondSectionOfTheSeventhStageOpensItsCameraForTheScene)
{
    poke(VELK_STAGE_BYTE, 7);
    poke(VELK_SECTION_BYTE, 1);
    psx_mod_write_half(0x801419D6, 100);
    // Two near misses: the right caller with command 21, then command 20 from another caller.
    // Neither may move the camera's minimum x.
    calls_of({{0x800750F4, 21, 0}, {k_caller, 20, 0}});
    EXPECT_EQ(psx_mod_read_half(0x801419D6), 100u) << "another command or caller";
    call(0x800750F4, 20, 0);
    // Caller, command, stage and section now all match, and the minimum x becomes 2240.
    EXPECT_EQ(psx_mod_read_half(0x801419D6), 2240u);
}

TEST_F(CoopScripts, TheSceneCommandLineNamesTheCommandAndItsScript)
{
    poke(VELK_STAGE_BYTE, 4);
    poke(VELK_SECTION_BYTE, 2);
    // The line ends in 6, not 7, because it is written before the begin raises the serial.
    life().script_serial = 6;
    testing::internal::CaptureStderr();
    call(k_caller, 20, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // The caller is matched by its upper half only, since the logged address lies somewhere inside
    // k_caller's code.
    EXPECT_TRUE(std::regex_search(err, std::regex("velk\\.coop: scene-command stage=4 section=2 address=80036AE4 "
                                                  "caller=8005[0-9A-F]{4} command=20 seat=0 pair=0 serial=0/6\n")))
        << err;
}

TEST_F(CoopScripts, ThePartnersScriptTakesItsPadForTheDialogue)
{
    life().script_active = 1;
    life().script_owner = 1;
    life().story_pad[0] = 0x40;
    life().story_pad[2] = 0x40;
    // The game's pad differs from the partner's 0x40, so the logged value tells which of the two
    // the text read.
    psx_mod_write_half(VELK_PAD_WORDS, 0x800);
    const u64 ticks = mod_counter_value("velk.coop.p2-dialogue-ticks");
    EXPECT_EQ(call(k_text), 0x7Eu);
    EXPECT_EQ(log().at(0).held, 0x40u);
    // Only the pad is swapped for the dialogue; the record stays with the first player.
    EXPECT_EQ(log().at(0).marker, 0u) << "the text steps in the first player's context";
    EXPECT_EQ(psx_mod_read_half(VELK_PAD_WORDS), 0x800u);
    EXPECT_EQ(mod_counter_value("velk.coop.p2-dialogue-ticks") - ticks, 1u);
    life().script_owner = 0;
    call(k_text);
    EXPECT_EQ(log().at(0).held, 0x800u) << "the first player's script keeps the game's pad";

    // The dialogue set-up always runs with the first player in the record.
    velk_coop_enter_second();
    // Called with the partner switched in, so the marker of 0 shows that the hook itself puts the
    // first player back for the call.
    call(k_text_init);
    velk_coop_leave_second();
    EXPECT_EQ(log().at(0).marker, 0u);
}

TEST_F(CoopScripts, AFallenPairedBossPosesThePartnerToo)
{
    life().paired_victory = 1;
    poke(0x801721CF, 0x10);
    velk_coop_enter_second();
    const u64 poses = mod_counter_value("velk.coop.paired-victory-poses");
    // The 0 replaces the game's pose, which returns 0x70 and does not appear in the log; the four
    // routines listed below run in its place.
    EXPECT_EQ(call(k_pose, VELK_PLAYER_RECORD), 0u);
    // Read before leaving, while the record still holds the partner; afterwards this byte would be
    // the first player's.
    EXPECT_EQ(byte(VELK_PLAYER_RECORD + 5), 25);
    velk_coop_leave_second();
    EXPECT_EQ(ids(), (std::vector<u32>{0x80036088, 0x80038490, 0x80036534, 0x80036E98}));
    EXPECT_EQ(byte(0x801721DC), 1);
    EXPECT_EQ(mod_counter_value("velk.coop.paired-victory-poses") - poses, 1u);
    EXPECT_EQ(call(k_pose, VELK_PLAYER_RECORD), 0x70u) << "the first player's own pose";
}

TEST_F(CoopScripts, APairedDoorTakesTheSceneCameraBranches)
{
    VelkCoopBothDoor p{};
    p.door = VELK_DOOR_ACTORS;
    p.phase = 2;
    // The two serials must match for the door to count; the last step breaks the match on purpose.
    p.serial = life().script_serial = 4;
    velk_coop_set_both_door(p);
    poke(VELK_STAGE_BYTE, 0);
    poke(VELK_SECTION_BYTE, 0);
    // With equal arguments the branch-if-not-equal falls through and gives 0, so a 1 can come only
    // from the hook.
    EXPECT_EQ(calls_of({{k_intro_camera, 5, 5}, {k_marren_camera, 5, 5}}), (std::vector<u32>{1, 0}))
        << "the intro's branch taken in its stage only";
    poke(VELK_STAGE_BYTE, 11);
    // The door's stage moves along with the game's, and the taken branch passes from the first
    // routine to the second.
    p.stage = 11;
    velk_coop_set_both_door(p);
    EXPECT_EQ(calls_of({{k_intro_camera, 5, 5}, {k_marren_camera, 5, 5}}), (std::vector<u32>{0, 1}));
    // Past the crossing the second scene's camera stays when it sits at the door's limits.
    p.phase = 4;
    velk_coop_set_both_door(p);
    psx_mod_write_half(0x801419D6, 2048);
    // With 2048 and 2096 in the two camera words, 2050 gives 0 and 2097 gives 1. Both differ from
    // 9, so the branch left to itself would give 1 each time; the 0 is the hook's.
    psx_mod_write_half(0x801419D4, 2096);
    EXPECT_EQ(calls_of({{k_marren_camera, 2050, 9}, {k_marren_camera, 2097, 9}}), (std::vector<u32>{0, 1}));
    life().script_serial = 5;
    // The same call gave 0 a moment ago. With serial 5 against the door's 4 the door is ignored
    // and the branch decides for itself.
    EXPECT_EQ(call(k_marren_camera, 2050, 9), 1u) << "another script's door";
}

// Each row is an address, a kind and an instruction word: e for an entry hook, f for a filter, i
// for a single instruction. Only i rows carry a word. The order is part of the check, so a hook
// registered elsewhere in the sequence needs its row moved as well.
constexpr CoopHookRow k_table[] = {
    {0x800D9C84, 'f', 0}, {0x8001FBB8, 'e', 0}, {0x8001FBE0, 'e', 0}, {0x8002E420, 'e', 0},
    {0x8001FC20, 'e', 0}, {0x800358A4, 'e', 0}, {0x8001FF8C, 'f', 0}, {0x8002FCAC, 'f', 0},
    {0x80023D90, 'f', 0}, {0x80031064, 'f', 0}, {0x800129F0, 'f', 0}, {0x800129A4, 'f', 0},
    {0x80021158, 'f', 0}, {0x80023D68, 'f', 0}, {0x800BF76C, 'f', 0}, {0x800C00BC, 'f', 0},
    {0x800BF730, 'f', 0}, {0x8001FA24, 'f', 0}, {0x8001C07C, 'f', 0}, {0x8001C3E8, 'f', 0},
    {0x80035A6C, 'f', 0}, {0x80033BC8, 'f', 0}, {0x8002166C, 'f', 0}, {0x800BCE48, 'f', 0},
    {0x800B60BC, 'f', 0}, {0x800B9F74, 'i', 0x2442FD5F}, {0x800BA39C, 'i', 0x28420C60}, {0x8002C160, 'f', 0},
    {0x800DA44C, 'i', 0x284218D0}, {0x80020018, 'i', 0x14620007}, {0x800BEEF4, 'i', 0x00041100},
    {0x800C0574, 'i', 0x00041100}, {0x800C36E8, 'f', 0}, {0x8002AD7C, 'f', 0}, {0x80021D20, 'f', 0},
    {0x8002217C, 'f', 0}, {0x800C2BE0, 'f', 0}, {0x800C7164, 'f', 0}, {0x800C7970, 'f', 0},
    {0x800C1994, 'f', 0}, {0x800C1E7C, 'f', 0}, {0x800C1D90, 'f', 0}, {0x80052218, 'f', 0},
    {0x80072240, 'f', 0}, {0x80085F8C, 'f', 0}, {0x80088D30, 'f', 0}, {0x800D0580, 'i', 0x14620006},
    {0x80081250, 'i', 0x14620005}, {0x800BD654, 'f', 0}, {0x800C165C, 'f', 0}, {0x800C169C, 'f', 0},
    {0x800D2A38, 'f', 0}, {0x800D3048, 'f', 0}, {0x800CE894, 'f', 0}, {0x800D0374, 'f', 0},
    {0x800D1248, 'f', 0}, {0x800D1284, 'f', 0}, {0x800C4EC8, 'f', 0}, {0x800C4F40, 'f', 0},
    {0x80036AE4, 'f', 0}, {0x80034F7C, 'f', 0}, {0x80036B18, 'f', 0}, {0x800311EC, 'f', 0},
    {0x8002C614, 'f', 0}, {0x80027CE0, 'i', 0xA483000E}, {0x800C62DC, 'f', 0}, {0x800C6B84, 'f', 0},
    {0x800C6C2C, 'f', 0}, {0x800C6CE4, 'f', 0}, {0x800C6EDC, 'f', 0},
};
// The rows whose callbacks are built.


TEST(CoopHookTable, TheLifecycleRegistersItsRowsInTheTablesOrder)
{
    // Adding or removing a hook means changing this total and the count for its kind: 5 + 56 + 9 =
    // 70.
    static_assert(sizeof k_table / sizeof k_table[0] == 70);
    int entries = 0, filters = 0, instructions = 0;
    // Whatever is neither e nor f is counted as an instruction row.
    for (const CoopHookRow& r : k_table)
        (r.kind == 'e' ? entries : r.kind == 'f' ? filters : instructions)++;
    EXPECT_EQ(entries, 5);
    EXPECT_EQ(filters, 56);
    EXPECT_EQ(instructions, 9);

    // Plugins left by other tests would add rows of their own, so the registry is emptied first,
    // and again afterwards for the tests that follow.
    CorvaneV4::mod_clear_plugins_for_tests();
    ASSERT_EQ(velk_register_coop_lifecycle(), 1);
    expect_coop_hook_rows(k_table, sizeof k_table / sizeof k_table[0]);
    CorvaneV4::mod_clear_plugins_for_tests();

    // The stand-in holds each hooked instruction at its address, as the GNU disassembler reads it.
    const ProcessRun dump = run_process({"mipsel-linux-gnu-objdump", "-d", CORVANE_GUEST_DIR "/coop_scene_game.elf"});
    // These are the nine i rows again as text, so a changed word must be changed in both places.
    // The immediate is signed: in 2442fd5f the low half fd5f reads as -673. The bne entries stop
    // at the comma, which leaves the branch target unchecked.
    for (const char* line :
         {"800b9f74:\t2442fd5f \taddiu\tv0,v0,-673", "800ba39c:\t28420c60 \tslti\tv0,v0,3168",
          "800da44c:\t284218d0 \tslti\tv0,v0,6352", "80020018:\t14620007 \tbne\tv1,v0,",
          "800beef4:\t00041100 \tsll\tv0,a0,0x4", "800c0574:\t00041100 \tsll\tv0,a0,0x4",
          "800d0580:\t14620006 \tbne\tv1,v0,", "80081250:\t14620005 \tbne\tv1,v0,",
          "80027ce0:\ta483000e \tsh\tv1,14(a0)"})
        EXPECT_NE(dump.out.find(line), std::string::npos) << line;
}

} // namespace
