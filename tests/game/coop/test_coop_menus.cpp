// Pause menus, deaths, saves and stage entry in the stand-in game: who pauses, the shared menu
// run for its owner, the personal copies both players step with their own pads (SELECT passed on,
// START closing both), the stage bytes a death keeps while the other player plays, the save run
// as the first player and the stage-entry resets.
#include <regex>

#include "game/coop/coop_doors.h"
#include "tests/game/coop/coop_scene_fixture.h"

namespace {

constexpr u32 k_normal = 0x8001FF8C, k_pause = 0x8002FCAC, k_setup = 0x8002FD70;
constexpr u32 k_death = 0x80035A6C, k_death_check = 0x80033BC8, k_save = 0x8001C3E8;
constexpr u32 k_full_stage = 0x8001FBE0, k_selection = 0x8002E420, k_stage_init = 0x8001FC20;
constexpr u32 k_spawn_site = 0x8003581C;
constexpr u32 k_menu = 0x801754A0;
constexpr u16 k_start = 0x800, k_select = 0x100;

class CoopMenus : public CoopSceneTest {
protected:
    void open(bool simultaneous)
    {
        CoopPlan plan;
        plan.options["simultaneous_menus"] = simultaneous ? "true" : "false";
        prepare(plan);
        std::memset(at(k_menu), 0, 52);
        pad(0, 0);
        pad(1, 0);
    }
    u16 menu_half(int seat, u32 offset) { return u16(life().personal_menu[seat][offset] | life().personal_menu[seat][offset + 1] << 8); }
};

TEST_F(CoopMenus, EitherPlayerPausesTheFirstOnAFrameBothPress)
{
    open(false);
    struct Case {
        const char* what;
        u16 p0, p1, previous1;
        u8 partner_health;
        u32 script;
        int owner; // -1: no pause
    } cases[] = {
        {"both press START", k_start, k_start, 0, 20, 0, 0},
        {"the partner alone", 0, k_start, 0, 20, 0, 1},
        {"the partner holding it since the last frame", 0, k_start, k_start, 20, 0, -1},
        {"the partner while it is out", 0, k_start, 0, 0, 0, -1},
        {"the partner while a script runs", 0, k_start, 0, 20, 1, -1},
        {"the first player while a script runs", k_start, 0, 0, 20, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        poke(VELK_SUB_MODE_BYTE, 0);
        life().menu_previous[0] = 0;
        life().menu_previous[1] = c.previous1;
        life().menu_active = life().menu_owner = 0;
        life().script_active = c.script;
        partner()[0x5C] = c.partner_health;
        pad(0, c.p0);
        pad(1, c.p1);
        const u64 p1 = mod_counter_value("velk.coop.p1-menu"), p2 = mod_counter_value("velk.coop.p2-menu");
        EXPECT_EQ(call(k_normal), 0x4Eu);
        EXPECT_EQ(log().at(0).pressed & k_start, c.owner >= 0 ? k_start : 0u);
        EXPECT_EQ(byte(VELK_SUB_MODE_BYTE), c.owner >= 0 ? 2 : 0);
        EXPECT_EQ(life().menu_active, c.owner >= 0 ? 1u : 0u);
        if (c.owner >= 0)
            EXPECT_EQ(life().menu_owner, u32(c.owner));
        EXPECT_EQ(mod_counter_value("velk.coop.p1-menu") - p1, c.owner == 0 ? 1u : 0u);
        EXPECT_EQ(mod_counter_value("velk.coop.p2-menu") - p2, c.owner == 1 ? 1u : 0u);
        EXPECT_EQ(life().story_pad[0], c.p1) << "the partner's pad kept for its scripts";
    }

    // The shared menu then runs for its owner, with its pad, in its seat.
    pad(0, 0x1000);
    pad(1, 0x2000);
    life().menu_active = 1;
    life().menu_owner = 1;
    life().menu_previous[1] = 0;
    EXPECT_EQ(call(k_pause), 0x91u);
    EXPECT_EQ(log().at(0).marker, 1u);
    EXPECT_EQ(log().at(0).held, 0x2000u);
    EXPECT_EQ(log().at(0).pressed, 0x2000u);
    EXPECT_EQ(velk_coop_projected(), 0);
    EXPECT_EQ(life().menu_projecting, 0u);
    poke(VELK_SUB_MODE_BYTE, 0);
    call(k_pause);
    EXPECT_EQ(life().menu_active, 0u) << "the menu closed";
}

TEST_F(CoopMenus, PersonalMenusStepBothCopiesWithTheirOwnPadsAndCloseTogether)
{
    open(true);
    pad(0, k_start);
    call(k_normal);
    ASSERT_EQ(life().personal_active, 1u);
    EXPECT_EQ(life().personal_eligible, 3u);
    EXPECT_EQ(life().menu_owner, 0u);

    // The first frame opens the game's menu for the first player and sets up the partner's copy.
    pad(0, 0);
    call(k_pause);
    ASSERT_EQ(ids(), (std::vector<u32>{k_pause, k_setup}));
    EXPECT_EQ(log()[0].marker, 0u);
    EXPECT_EQ(log()[1].marker, 1u) << "in the partner's seat";
    EXPECT_EQ(life().personal_initialized, 1u);
    EXPECT_EQ(life().personal_menu[1][4], 1);

    // Both on the main page: each copy steps with its own pad, START kept out.
    life().personal_menu[0][4] = life().personal_menu[0][5] = 1;
    pad(0, 0x1000 | k_start);
    pad(1, 0x2000);
    life().menu_previous[0] = k_start;
    EXPECT_EQ(call(k_pause), 0x91u) << "the last step's";
    std::vector<SceneCall> c = log();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].marker, 0u);
    EXPECT_EQ(c[0].held, 0x1000u);
    EXPECT_EQ(c[1].marker, 1u);
    EXPECT_EQ(c[1].held, 0x2000u);
    EXPECT_EQ(menu_half(0, 40), 0x1000u);
    EXPECT_EQ(menu_half(1, 40), 0x2000u);
    EXPECT_EQ(psx_mod_read_half(k_menu + 40), 0x1000u) << "the game sees the first player's copy";

    // The partner's SELECT reaches the first player's copy as a SELECT press, never its own.
    pad(0, 0);
    pad(1, k_select);
    call(k_pause);
    c = log();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].marker, 0u);
    EXPECT_EQ(c[0].held, k_select);
    EXPECT_EQ(c[0].pressed, k_select);
    EXPECT_EQ(c[1].held, 0u);
    EXPECT_EQ(menu_half(1, 40) & k_select, 0);
    EXPECT_EQ(menu_half(0, 40) & k_select, k_select);

    // START on the main page closes both.
    pad(1, 0);
    pad(0, k_start);
    call(k_pause);
    EXPECT_EQ(life().personal_menu[0][4], 2);
    EXPECT_EQ(life().personal_menu[1][4], 2);
    EXPECT_EQ(life().personal_menu[0][5], 0);
    EXPECT_EQ(byte(k_menu + 4), 2);
    for (const SceneCall& e : log())
        EXPECT_EQ(e.pressed & k_start, 0u) << "no copy sees the START that closed it";
}

TEST_F(CoopMenus, APersonalPassLeavesTheWorldAloneAndTheWorldBehindThePartnersMenuRunsAsTheFirst)
{
    open(true);
    constexpr u32 k_commit = 0x80031064, k_sound = 0x800129A4, k_world = 0x80021158;
    VelkCoopLifecycle& l = life();
    l.menu_active = l.personal_active = l.personal_initialized = 1;
    l.personal_eligible = 3;
    for (auto& copy : l.personal_menu)
        copy[4] = copy[5] = 1;
    poke(VELK_SUB_MODE_BYTE, 2);
    poke(k_scene_answer + 0x20, 1);
    call(k_pause);
    EXPECT_EQ(ids(), (std::vector<u32>{k_pause, k_commit, k_sound, k_world, k_pause, k_commit}))
        << "no menu drawn in a pass; the partner's pass neither sounds nor runs the world";
    // A partner who is out leaves its copy without the game's commit.
    l.personal_eligible = 1;
    call(k_pause);
    EXPECT_EQ(ids(), (std::vector<u32>{k_pause, k_commit, k_sound, k_world, k_pause}));
    EXPECT_EQ(l.personal_menu[1][5], 3);

    // The shared menu of the partner: the world behind it runs with the first player.
    l.personal_active = 0;
    l.menu_owner = 1;
    call(k_pause);
    std::vector<u32> seen;
    for (const SceneCall& c : log())
        seen.push_back(c.id * 2 + c.marker);
    EXPECT_EQ(seen, (std::vector<u32>{k_pause * 2 + 1, k_commit * 2 + 1, k_sound * 2 + 1, k_world * 2,
                                      0x80023D90u * 2 + 1}));
}

TEST_F(CoopMenus, ADeathLeavesTheStageBytesWhileTheOtherPlayerPlays)
{
    open(false);
    const auto seed = [this] {
        for (u32 i = 0; i < 9; i++)
            poke(0x801721D2 + i, u8(i + 1));
        poke(0x801721DC, 5);
        poke(VELK_PLAYER_RECORD + 5, 0);
    };
    seed();
    const u64 deaths = mod_counter_value("velk.coop.p1-death-sequences");
    EXPECT_EQ(call(k_death), 0xDEu);
    for (u32 i = 0; i < 9; i++)
        EXPECT_EQ(byte(0x801721D2 + i), i + 1) << i;
    EXPECT_EQ(byte(0x801721DC), 5);
    EXPECT_EQ(byte(VELK_PLAYER_RECORD + 5), 1) << "the sequence itself ran";
    EXPECT_EQ(mod_counter_value("velk.coop.p1-death-sequences") - deaths, 1u);
    EXPECT_EQ(call(k_death_check), 0xDCu);
    EXPECT_EQ(byte(0x801721DC), 5);

    // With the partner out as well the stage ends as the game has it.
    partner()[0x5C] = 0;
    seed();
    call(k_death);
    EXPECT_EQ(byte(0x801721D2), 0xEE);
    EXPECT_EQ(byte(0x801721DC), 0);
}

TEST_F(CoopMenus, TheCampaignSavesAsTheFirstPlayer)
{
    open(false);
    velk_coop_enter_second();
    EXPECT_EQ(call(k_save), 0x5Bu);
    EXPECT_EQ(velk_coop_projected(), 1);
    velk_coop_leave_second();
    EXPECT_EQ(log().at(0).marker, 0u);
}

TEST_F(CoopMenus, StageEntryResetsWhatTheLifecycleKeptOfTheStage)
{
    open(false);
    life().paired_victory = life().stage_known = life().carry_dead = life().direct_initial_spawn = 1;
    VelkCoopBothDoor p{};
    p.phase = 4;
    velk_coop_set_both_door(p);
    call(k_full_stage);
    EXPECT_EQ(life().full_stage_load, 1u);
    EXPECT_EQ(life().paired_victory, 0u);
    call(k_selection);
    EXPECT_EQ(life().stage_known, 0u);
    EXPECT_EQ(life().carry_dead, 0u);
    EXPECT_EQ(life().direct_initial_spawn, 0u);
    EXPECT_EQ(velk_coop_both_door().phase, 0);

    poke(VELK_STAGE_BYTE, 3);
    poke(VELK_PLAYER_HEALTH_BYTE, 0);
    testing::internal::CaptureStderr();
    call(k_stage_init);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("velk.coop: stage-init stage=3 section=0 p1-hp=0 p1-state=1 p2-hp=20 p2-state=1 warp=0 "
                       "owner=0 withdrawn=0\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(life().first_before_clear_valid, 1u);
    EXPECT_EQ(life().first_before_clear_dead, 1u);

    // A direct spawn at a stage-3 checkpoint on the first arrival.
    poke(VELK_CHECKPOINT_BYTE, 1);
    poke(0x801721DE, 255);
    poke(0x801721DC, 1);
    poke(0x801721DF, 1);
    call(k_spawn_site);
    EXPECT_EQ(life().direct_initial_spawn, 1u);
    call(0x800358A4, VELK_PLAYER_RECORD);
    EXPECT_EQ(life().direct_initial_spawn, 0u) << "another caller";
}

} // namespace
