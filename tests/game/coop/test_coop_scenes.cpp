// Scene actors, pickups, rewards, capsules and the partner's floor objects in the stand-in
// game: a door opened by the partner becomes its script and warps the first player, a boss door
// in both-door mode waits for both, a scene whose owner is out waits, personal pickups leave the
// progress bytes, the reward is given once, capsules run for the first hero's player, and the
// partner's floor copies restart when a floor's definition changes; the menu queries.
#include "game/coop/coop_doors.h"
#include "game/coop/coop_floors.h"
#include "game/coop/coop_menus.h"
#include "game/coop/coop_scenes.h"
#include "tests/game/coop/coop_scene_fixture.h"

namespace {

constexpr u32 k_door_routine = 0x800C1994, k_door_query = 0x800C1E7C, k_scene_script = 0x800D0374;
constexpr u32 k_collect = 0x800C00BC, k_update = 0x800BF730, k_reward = 0x8001FA24, k_save = 0x8001C3E8;
constexpr u32 k_capsule_start = 0x800C62DC, k_capsule_step = 0x800C6B84, k_floor = 0x800B60BC;
constexpr u32 k_partner_frame = 0x80060000, k_floors = 0x80142F98;
constexpr u32 k_door = VELK_DOOR_ACTORS + 2 * VELK_DOOR_ACTOR_BYTES;
// Both addresses lie in the 0x2000 bytes that open() clears from k_actor, so bytes a test does not
// set read as zero.
constexpr u32 k_pickup = 0x80161000, k_actor = 0x80160000;

// The partner's frame, as its tick runs it: in its seat, its floor objects after its update.
void partner_frame(CPUState* cpu, u32)
{
    // The floor pass has to run between these two switches: it works for whoever is in the record,
    // and leaving puts the first player back before the test reads anything.
    velk_coop_enter_second();
    velk_coop_lifecycle_surface(cpu);
    velk_coop_leave_second();
}

class CoopScenes : public CoopSceneTest {
protected:
    // Only the partner's frame is registered here. Each test calls open() itself, since the
    // options differ from test to test.
    void SetUp() override
    {
        CoopSceneTest::SetUp();
        // This has to happen before open(), whose plan names the plugin. A refused registration
        // ends the test here, before its body runs.
        ASSERT_EQ(psx_mod_register_function_entry_plugin("t.partner", k_partner_frame, partner_frame), 1);
    }
    void open(const std::map<std::string, std::string>& options = {})
    {
        CoopPlan plan;
        plan.options = options;
        plan.plugins = {"velk.coop", "t.partner"};
        prepare(plan);
        std::memset(at(VELK_DOOR_ACTORS), 0, VELK_DOOR_ACTOR_BYTES * VELK_DOOR_ACTOR_COUNT);
        // Clears 32 floor records of 48 bytes, so that only the floors a test writes are in play.
        std::memset(at(k_floors), 0, 32 * 48);
        std::memset(at(k_actor), 0, 0x2000);
        poke(k_door, 1);
        poke(k_door + 1, 8);
        poke(k_door + 4, 1);
    }
    // Writes the first player's reply at the offset and the partner's in the next byte. The door
    // tests use offset 0x10 and the pickup test 0x18.
    static void answers(u32 at_offset, u8 first, u8 second)
    {
        poke(k_scene_answer + at_offset, first);
        poke(k_scene_answer + at_offset + 1, second);
    }
    // The seat of each logged call in call order: 0 for the first player, 1 for the partner. An
    // empty result means the hook let nothing through.
    std::vector<u32> markers()
    {
        std::vector<u32> out;
        for (const SceneCall& c : log())
            out.push_back(c.marker);
        return out;
    }
};

TEST_F(CoopScenes, ADoorThePartnerOpensIsItsScriptAndWarpsTheFirstPlayer)
{
    open();
    answers(0x10, 0, 1);
    EXPECT_EQ(call(k_door_routine, k_door), 0xD0u);
    // The first two queries are the hook asking each seat. The third comes after the routine has
    // started, with the partner already in the record.
    EXPECT_EQ(ids(), (std::vector<u32>{k_door_query, k_door_query, k_door_routine, k_door_query}));
    EXPECT_EQ(markers(), (std::vector<u32>{0, 1, 1, 1})) << "asked of both, run for the partner";
    EXPECT_EQ(partner()[0xC4], 1) << "the door took the partner";
    EXPECT_EQ(life().script_active, 1u);
    EXPECT_EQ(life().script_owner, 1u);
    EXPECT_EQ(life().script_serial, 1u);
    EXPECT_EQ(life().warp_pending, 1u);
    // The owner is the seat to be joined, not the one that moves, so 1 here sends the first
    // player.
    EXPECT_EQ(life().warp_owner, 1u) << "the first player is sent after the partner";
    // With 0 as second argument the call only looks a record up, and gives null when there is
    // none.
    const VelkCoopScene* r = velk_coop_scene_record(k_door, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->owner, 1);
    EXPECT_EQ(r->serial, 1u);

    // Next frame the record decides: the door runs for the partner without asking.
    call(k_door_routine, k_door);
    // The replies are unchanged, yet two entries are logged instead of four: the two opening
    // questions are gone.
    EXPECT_EQ(markers(), (std::vector<u32>{1, 1}));
}

TEST_F(CoopScenes, ABossDoorInBothDoorModeWaitsForBothPlayers)
{
    open({{"boss_doors", "both"}});
    // Only the first player is at the door, so the hook must make the door's question come out as
    // no.
    answers(0x10, 1, 0);
    const u64 waits = mod_counter_value("velk.coop.boss-door-waits");
    call(k_door_routine, k_door);
    EXPECT_EQ(mod_counter_value("velk.coop.boss-door-waits") - waits, 1u) << "the door answered no inside";
    EXPECT_EQ(byte(VELK_PLAYER_RECORD + 0xC4), 0);
    EXPECT_EQ(life().script_active, 0u);
    EXPECT_EQ(life().door_wait, 0u) << "for this frame only";

    // Both at the door: one paired door for the first player, the partner held at it.
    answers(0x10, 1, 1);
    // Player positions keep whole units in the upper 16 bits, while the door's x at +0x0A is a
    // plain halfword.
    poke_word(VELK_PLAYER_RECORD + 0x08, 150u << 16);
    psx_mod_write_half(k_door + 0x0A, 160);
    poke_word(k_door + 104, k_actor + 0x100); // the door's collision record: extents -6 and 20
    // The extent is a signed byte, stored as 0xFA. Read as unsigned it would put the edge at 430
    // instead of 174.
    poke(k_actor + 0x100, u8(-6));
    poke(k_actor + 0x102, 20);
    psx_mod_write_half(0x801419D6, 40);
    call(k_door_routine, k_door);
    EXPECT_EQ(byte(VELK_PLAYER_RECORD + 0xC4), 1);
    EXPECT_EQ(partner()[0xC4], 1) << "gated at the door";
    const VelkCoopBothDoor p = velk_coop_both_door();
    EXPECT_EQ(p.door, k_door);
    EXPECT_EQ(p.phase, 1);
    EXPECT_EQ(p.owner, 0);
    // The paired door carries the serial of the script it began, which ties it to that script and
    // no later one.
    EXPECT_EQ(p.serial, life().script_serial);
    // This is the camera's minimum x as it stood before the door opened; the next step writes it
    // back.
    EXPECT_EQ(p.saved_min_x, 40);
    EXPECT_EQ(p.edge_x, 160 - 6 + 20);
    EXPECT_EQ(life().warp_pending, 0u) << "nobody warped";

    // The door open (+5 = 3): the camera limits saved, its minimum x put back.
    poke(k_door + 5, 3);
    // Index 1 lands on 0x801419D6, the minimum x. The door's 120 there moves to door_min_x and the
    // earlier 40 returns, both in guest memory and in the saved limits; 900, 300 and 20 pass
    // through unchanged.
    const u16 limits[4] = {900, 120, 300, 20};
    for (u32 i = 0; i < 4; i++)
        psx_mod_write_half(0x801419D4 + 2 * i, limits[i]);
    call(k_door_routine, k_door);
    const VelkCoopBothDoor q = velk_coop_both_door();
    EXPECT_EQ(q.phase, 2);
    EXPECT_EQ(q.door_min_x, 120);
    EXPECT_EQ(psx_mod_read_half(0x801419D6), 40u);
    EXPECT_EQ(std::vector<s16>(q.limits, q.limits + 4), (std::vector<s16>{900, 40, 300, 20}));
}

TEST_F(CoopScenes, ASceneWhoseOwnerIsOutWaitsAndTheOwnerRunsIt)
{
    open();
    poke(k_actor, 1);
    poke(k_actor + 4, 1);
    *velk_coop_scene_record(k_actor, 1) = {k_actor, 0, 1, 0};
    partner()[0x5C] = 0;
    // The 0 comes from the hook, as the empty log shows; the routine's own result is 0xD3. The
    // record survives the wait, so the partner gets the scene once its health is back.
    EXPECT_EQ(call(k_scene_script, k_actor), 0u);
    EXPECT_TRUE(log().empty()) << "skipped";
    partner()[0x5C] = 20;
    EXPECT_EQ(call(k_scene_script, k_actor), 0xD3u);
    EXPECT_EQ(markers(), (std::vector<u32>{1}));
    // Byte +4 at zero marks the actor idle. Its record is then dropped, so a later scene at the
    // same address does not inherit the partner as owner.
    poke(k_actor + 4, 0);
    call(k_scene_script, k_actor);
    EXPECT_EQ(markers(), (std::vector<u32>{0})) << "an idle actor forgets its owner";
    EXPECT_EQ(velk_coop_scene_record(k_actor, 0), nullptr);
}

TEST_F(CoopScenes, OrderAndThresholdScenesBelongToThePlayerFurtherOn)
{
    open();
    poke(k_actor, 1);
    poke(k_actor + 4, 1);
    // The threshold rows fix the limit only to a range: 2300 is not past it and 2400 is. When both
    // or neither are past it, the first player keeps the scene.
    struct Case {
        const char* what;
        u32 routine;
        u8 stage;
        s32 first_x, second_x;
        u32 marker;
    } cases[] = {
        {"order: the partner further", 0x800BD654, 3, 100, 300, 1},
        {"order: the first player further", 0x800BD654, 3, 300, 100, 0},
        {"threshold: only the partner past it", 0x800D2A38, 12, 2000, 2400, 1},
        {"threshold: neither past it", 0x800D2A38, 12, 2000, 2300, 0},
        {"threshold: both past it", 0x800D2A38, 12, 2400, 2500, 0},
        {"threshold: in another stage", 0x800D2A38, 11, 2000, 2400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        poke(VELK_STAGE_BYTE, c.stage);
        poke_word(VELK_PLAYER_RECORD + 0x08, u32(c.first_x) << 16);
        set_partner_word(0x08, c.second_x << 16);
        call(c.routine, k_actor);
        EXPECT_EQ(markers(), (std::vector<u32>{c.marker}));
        // A record left behind would decide the seat in the next case, whatever the positions
        // were.
        EXPECT_EQ(velk_coop_scene_record(k_actor, 0), nullptr) << "no script, nothing remembered";
    }
}

TEST_F(CoopScenes, PersonalPickupsKeepTheProgressBytesAndNeedARecord)
{
    open({{"local_cameras", "split"}});
    // Checked first, because the rest of the test relies on split views really being on.
    ASSERT_EQ(velk_coop_split_views(), 1);
    // Fills the eight progress bytes with 1 to 8, so a change to any one of them shows.
    const auto seed = [this] {
        for (u32 i = 0; i < 8; i++)
            poke(0x801721D0 + i, u8(i + 1));
    };
    seed();
    poke(k_pickup + 4, 1);
    // Byte +124 is the pickup's kind. Kinds 1 and 3 are treated as personal here and kind 2 as
    // shared.
    poke(k_pickup + 124, 1);
    answers(0x18, 1, 0);
    EXPECT_EQ(call(k_collect, k_pickup), 0xC1u);
    for (u32 i = 0; i < 8; i++)
        EXPECT_EQ(byte(0x801721D0 + i), i + 1) << i;
    EXPECT_EQ(byte(k_pickup + 4), 2) << "collected";

    // A full table: a personal pickup is not collected.
    for (u32 i = 0; i < 128; i++)
        life().pickups[i] = {0x80170000u + 16 * i, 0};
    // A second address that is not among the 128 filled entries, so this pickup would need a free
    // one.
    const u32 other = k_pickup + 0x100;
    poke(other + 4, 1);
    poke(other + 124, 3);
    const u64 full = mod_counter_value("velk.coop.pickup-owner-full");
    EXPECT_EQ(call(k_collect, other), 0u);
    EXPECT_TRUE(log().empty());
    // The state stays at 1, so the pickup is still there to be collected when an entry comes free.
    EXPECT_EQ(byte(other + 4), 1);
    EXPECT_EQ(mod_counter_value("velk.coop.pickup-owner-full") - full, 1u);

    // Another pickup the partner collects plays its collection as the partner.
    std::memset(life().pickups, 0, sizeof life().pickups);
    poke(other + 124, 2);
    answers(0x18, 0, 1);
    seed();
    const u64 p2 = mod_counter_value("velk.coop.p2-pickups");
    call(k_collect, other);
    EXPECT_EQ(markers(), (std::vector<u32>{0, 1}));
    // The seeded 1 is gone, whereas the personal pickup above left all eight bytes alone.
    EXPECT_EQ(byte(0x801721D0), 0xAA) << "a shared pickup moves the progress";
    EXPECT_EQ(mod_counter_value("velk.coop.p2-pickups") - p2, 1u);
    call(k_update, other);
    // Nobody is asked during the update: the table entry made at collection names the partner.
    EXPECT_EQ(markers(), (std::vector<u32>{1}));
    poke(k_scene_answer + 0x1C, 3);
    call(k_update, other);
    // An actor of 0 marks an entry as free again.
    EXPECT_EQ(life().pickups[0].actor, 0u) << "done collecting";
}

TEST_F(CoopScenes, TheStageRewardIsGivenOnce)
{
    open();
    // Both calls run in one go. The first returns the routine's own 0xAE and the second is stopped
    // with 0, so the log holds one reward and one save.
    EXPECT_EQ(calls_of({{k_reward, 0, 0}, {k_reward, 0, 0}}), (std::vector<u32>{0xAE, 0}));
    EXPECT_EQ(ids(), (std::vector<u32>{k_reward, k_save}));
    EXPECT_EQ(partner()[0xB9] & 0x10, 0x10) << "the partner has the reward too";
    // What blocks a repeat is not kept per seat: with the partner in the record the call is
    // refused as well.
    velk_coop_enter_second();
    EXPECT_EQ(call(k_reward), 0u) << "nor when the partner reaches it";
    velk_coop_leave_second();
}

TEST_F(CoopScenes, CapsulesRunForThePlayerOfTheFirstHero)
{
    open();
    // The last two rows differ in state: a capsule already in state 1 waits while its player is
    // out, but one in state 0 starts under the partner's marker even at health 0.
    struct Case {
        const char* what;
        u8 first_character, partner_health;
        u32 routine;
        u8 state;
        u32 result;
        std::vector<u32> markers;
    } cases[] = {
        {"the first player is the first hero", 0, 20, k_capsule_step, 1, 0xCB, {0}},
        {"the partner is", 1, 20, k_capsule_step, 1, 0xCB, {1}},
        {"the partner is, but out", 1, 0, k_capsule_step, 1, 0, {}},
        {"an idle capsule starts all the same", 1, 0, k_capsule_start, 0, 0xCA, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        poke(VELK_PLAYER_RECORD + 2, c.first_character);
        // The xor gives the partner the other hero, 0 for 1 and 1 for 0, so exactly one seat plays
        // the first hero.
        partner()[2] = c.first_character ^ 1;
        partner()[0x5C] = c.partner_health;
        poke(k_actor + 4, c.state);
        EXPECT_EQ(call(c.routine, k_actor), c.result);
        EXPECT_EQ(markers(), c.markers);
    }
}

TEST_F(CoopScenes, ThePartnersFloorCopiesRestartWhenAFloorsDefinitionChanges)
{
    open();
    const u32 floor = k_floors + 3 * 48;
    poke(floor, 1);
    poke(floor + 1, 5);
    // A value the copy must not take over: after the first frame the copy holds 1 while the game's
    // floor still holds 7.
    poke(floor + 4, 7);
    poke_word(floor + 16, 0x1111);
    const auto frame = [this] { return calls_of({{k_partner_frame, 0, 0}}); };
    frame();
    EXPECT_EQ(life().surface_valid[3], 1);
    EXPECT_EQ(life().surface_second[3][4], 1) << "the copy starts over";
    EXPECT_EQ(life().surface_second[3][8], 1) << "run as the partner";
    EXPECT_EQ(byte(floor + 4), 7) << "the game's floor as it was";
    frame();
    // With the definition unchanged the same copy steps on from 1 to 2.
    EXPECT_EQ(life().surface_second[3][4], 2);
    // The word at +16 is part of what is compared, so changing it takes the copy back to 1 instead
    // of on to 3.
    poke_word(floor + 16, 0x2222);
    frame();
    EXPECT_EQ(life().surface_second[3][4], 1) << "a new definition restarts the copy";
    // Changing byte +1 from 5 to 6 drops the copy altogether.
    poke(floor + 1, 6);
    frame();
    EXPECT_EQ(life().surface_valid[3], 0);

    // The game's own floor calls skip floor objects while the partner is in the records.
    poke(floor + 1, 5);
    velk_coop_enter_second();
    call(k_floor, floor);
    velk_coop_leave_second();
    EXPECT_TRUE(log().empty());
}

TEST_F(CoopScenes, TheMenuQueriesFollowTheFirstPlayersCopy)
{
    open();
    VelkCoopLifecycle& l = life();
    l.personal_active = l.personal_initialized = l.menu_active = 1;
    // Page, step and sub-step are bytes 4, 5 and 6 of seat 0's menu copy. On page 1, step 6 the
    // sub-step decides: 2 is shared and 1 is personal.
    struct Case {
        u8 page, step, sub;
        int shared, personal, resuming;
        u32 fade;
    } cases[] = {
        {1, 5, 0, 1, 0, 0, 0}, {1, 6, 2, 1, 0, 0, 0}, {1, 6, 1, 0, 1, 0, 0},
        {2, 2, 0, 0, 1, 0, 255}, {2, 3, 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.page * 100 + c.step * 10 + c.sub));
        l.personal_menu[0][4] = c.page;
        l.personal_menu[0][5] = c.step;
        l.personal_menu[0][6] = c.sub;
        EXPECT_EQ(velk_coop_lifecycle_shared_menu(), c.shared);
        EXPECT_EQ(velk_coop_lifecycle_personal_menus(), c.personal);
        EXPECT_EQ(velk_coop_lifecycle_resuming_world(), c.resuming);
        EXPECT_EQ(velk_coop_lifecycle_paused_world(), c.resuming);
        EXPECT_EQ(velk_coop_lifecycle_menu_fade(0x80166CB0), c.fade);
    }
    // Seat 0's first drawing pass reads the live record.
    l.personal_pass = 1;
    // Page 1, step 5 in the live record must answer as shared. Seat 0's copy still holds page 2,
    // step 3 from the last case, which answered 0, so the 1 can only come from here.
    poke(0x801754A4, 1);
    poke(0x801754A5, 5);
    EXPECT_EQ(velk_coop_lifecycle_shared_menu(), 1);
    l.personal_pass = 0;
    // With this byte set the fade is read from the game's memory; the copy alone gave 0 in the
    // last case.
    poke(0x80141BDC, 1);
    poke(0x80169D8C, 77);
    EXPECT_EQ(velk_coop_lifecycle_menu_fade(0x80166CB0), 77u) << "the game's own fade";
}

} // namespace
