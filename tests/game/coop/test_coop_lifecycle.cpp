// The partner lifecycle: the options, the carry-over table decided at each player reset (with
// its counters) and the partner's inventory projected into and out of the game's progress block.
#include "tests/game/coop/coop_fixture.h"

#include "game/coop/coop_lifecycle.h"
#include "game/coop/coop_lifecycle_state.h"

namespace {

// Hands out the single global state that the code under test works on. The tests fill it by hand,
// call one lifecycle function and read the same object back, so anything left in it carries into
// the next call unless it is cleared first.
VelkCoopLifecycle& life() { return g_velk_coop_life; }

uint64_t counter(const char* name) { return coop_counter(name); }

class CoopLifecycle : public CoopTest {};

// Text is matched exactly. "False" leaves simultaneous menus on and "true " with its trailing
// space does not turn separate reservoirs on. In these cases reservoirs are separate when menus
// are simultaneous or when the option reads exactly "true".
TEST_F(CoopLifecycle, OptionsAndTheirDefaults)
{
    struct Case {
        std::map<std::string, std::string> options;
        uint32_t simultaneous, separate;
    };
    const Case cases[] = {
        {{}, 1, 1},
        {{{"simultaneous_menus", "false"}}, 0, 0},
        {{{"simultaneous_menus", "false"}, {"separate_reservoirs", "true"}}, 0, 1},
        {{{"simultaneous_menus", "False"}}, 1, 1},
        {{{"simultaneous_menus", "false"}, {"separate_reservoirs", "true "}}, 0, 0},
    };
    for (const Case& c : cases) {
        CoopPlan p;
        p.options = c.options;
        // Starts at 1 so that the zero expected after the commit proves a reset, not merely an
        // untouched field.
        life().departed = 1;
        commit(p);
        EXPECT_EQ(life().simultaneous_menus, c.simultaneous) << testing::PrintToString(c.options);
        EXPECT_EQ(life().separate_reservoirs, c.separate) << testing::PrintToString(c.options);
        EXPECT_EQ(life().departed, 0u) << "activation clears the state";
    }
}

TEST_F(CoopLifecycle, CarryOverAtEachPlayerReset)
{
    struct Case {
        const char* what;
        // before: last stage, section, lives; departed; full stage load; first player health, state
        u32 last_stage, last_section, last_lives, departed, full_load, first_health, first_state;
        // partner body health, state, active; now: stage, section, lives, entry
        u32 second_health, second_state, second_active, stage, section, lives, entry;
        // carry resources, dead, first dead, refill, departure; counter deltas (fortress, forward, p2, p1)
        u32 resources, dead, first_dead, refill, departure, fortress, forward, p2, p1;
    };
    // Most rows differ from the first one in a field or two, which isolates the rule each one
    // names. Lives compare as a byte that wraps: 2 to 3 carries, 3 to 2 does not, and 0 to 255 is
    // a loss although the number grew. A partner who is out and moves from section 0 to 1 is
    // refilled even with entry 255, because the rejoin needs health, while a living pair with
    // entry 255 is not.
    const Case cases[] = {
        {"next section, both alive", 3, 0, 2, 0, 0, 16, 1, 16, 1, 1, 3, 1, 2, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0},
        {"a lost life", 3, 0, 3, 0, 0, 16, 1, 16, 1, 1, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"more lives", 3, 0, 2, 0, 0, 16, 1, 16, 1, 1, 3, 1, 3, 255, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {"game over: lives 0 to 255", 3, 0, 0, 0, 0, 16, 1, 16, 1, 1, 3, 1, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"another stage", 3, 0, 2, 0, 0, 16, 1, 16, 1, 1, 4, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"fortress 11 section 0 to 1, partner out", 11, 0, 2, 0, 0, 16, 1, 0, 1, 1, 11, 1, 2, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
        {"fortress 11 section 0 to 1, both in", 11, 0, 2, 0, 0, 16, 1, 16, 1, 1, 11, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"fortress 11 section 0 to 2 carries", 11, 0, 2, 0, 0, 16, 1, 16, 1, 1, 11, 2, 2, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0},
        {"same section after a full load", 3, 1, 2, 0, 1, 16, 1, 16, 1, 1, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"same section, partner dying", 3, 1, 2, 0, 0, 16, 1, 9, 2, 1, 3, 1, 2, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0},
        {"forward, partner out: rejoins", 3, 0, 2, 0, 0, 16, 1, 0, 3, 1, 3, 1, 2, 255, 1, 0, 0, 1, 0, 0, 1, 0, 0},
        {"back a section, first player out", 3, 2, 2, 0, 0, 0, 2, 16, 1, 1, 3, 1, 2, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1},
        {"first out, partner inactive: both out", 3, 0, 2, 0, 0, 0, 1, 16, 1, 0, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"first out, partner departed: both out", 3, 0, 2, 1, 0, 0, 1, 16, 1, 1, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"departed partner carried", 3, 0, 2, 1, 0, 16, 1, 16, 3, 0, 3, 1, 2, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0},
        {"entry 255 refills nothing", 3, 0, 2, 0, 0, 16, 1, 16, 1, 1, 3, 1, 2, 255, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {"entry 254 refills", 3, 0, 2, 0, 0, 16, 1, 16, 1, 1, 3, 1, 2, 254, 1, 0, 0, 1, 0, 0, 0, 0, 0},
    };
    commit();
    for (const Case& c : cases) {
        // Each row starts from an empty state, since the reset before it has already rewritten the
        // remembered stage and the carry flags.
        life() = {};
        life().stage_known = 1;
        life().last_stage = c.last_stage;
        life().last_section = c.last_section;
        life().last_lives = c.last_lives;
        life().departed = c.departed;
        // Three flags at 1 are checked later as one sum: 3 when the carry keeps them, 0 when it is
        // refused.
        life().rejoin_pending = life().select_ticks = life().select_release = 1;
        life().full_stage_load = c.full_load;
        life().inventory_initialized = 1;
        life().pickups[5].actor = life().scenes[3].serial = life().menu_active = life().warp_owner = 1;
        // The top bit is set on top of the health in both records. A health of 0 is therefore
        // stored as 0x80 and must still count as out, and a partner health of 16 stored as 0x90
        // must be copied as 16.
        poke(VELK_PLAYER_RECORD + 0x5C, u8(0x80 | c.first_health));
        poke(VELK_PLAYER_STATE_BYTE, u8(c.first_state));
        VelkCoopBody& body = *velk_coop_second_body();
        std::memset(&body, 0, sizeof body);
        body.bytes[0x5C] = u8(0x80 | c.second_health);
        body.bytes[4] = u8(c.second_state);
        body.bytes[0] = u8(c.second_active);
        // Rising values show where the sixteen bytes land. The last one, 0x4F at 0xB7, has to
        // arrive as inventory byte 17, and the separate 0x77 at 0x93 as byte 18.
        for (int i = 0; i < 16; i++)
            body.bytes[0xA8 + i] = u8(0x40 + i);
        body.bytes[0x93] = 0x77;
        poke(VELK_STAGE_BYTE, u8(c.stage));
        poke(VELK_SECTION_BYTE, u8(c.section));
        poke(0x80172204, u8(c.lives));
        poke(0x801721DE, u8(c.entry));
        // The order has to match the deltas array below, which is indexed by the same i.
        const char* names[] = {"velk.coop.fortress-stage-rejoins", "velk.coop.forward-area-rejoins",
                               "velk.coop.carried-p2-deaths", "velk.coop.carried-p1-deaths"};
        // The counters keep growing from row to row, so the values before the reset are taken and
        // differences are compared.
        uint64_t before[4];
        for (int i = 0; i < 4; i++)
            before[i] = counter(names[i]);

        velk_coop_lifecycle_reset();

        const VelkCoopLifecycle& l = life();
        EXPECT_EQ(l.carry_resources, c.resources) << c.what;
        EXPECT_EQ(l.carry_dead, c.dead) << c.what;
        EXPECT_EQ(l.carry_first_dead, c.first_dead) << c.what;
        EXPECT_EQ(l.carry_refill, c.refill) << c.what;
        EXPECT_EQ(l.carry_departure, c.departure) << c.what;
        const u32 deltas[4] = {c.fortress, c.forward, c.p2, c.p1};
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(counter(names[i]) - before[i], deltas[i]) << c.what << ": " << names[i];
        // Without a carry the departure and its rejoin are cancelled and nothing is copied.
        EXPECT_EQ(l.departed, c.resources ? c.departed : 0) << c.what;
        EXPECT_EQ(l.rejoin_pending + l.select_ticks + l.select_release, c.resources ? 3u : 0u) << c.what;
        EXPECT_EQ(l.second_inventory.bytes[1], c.resources ? c.second_health : 0) << c.what;
        EXPECT_EQ(l.second_inventory.bytes[17], c.resources ? 0x4F : 0) << c.what;
        EXPECT_EQ(l.second_inventory.bytes[18], c.resources ? 0x77 : 0) << c.what;
        // The stage is remembered; the stage's records are cleared, the warp owner kept.
        EXPECT_EQ(l.last_stage * 10000 + l.last_section * 1000 + l.last_lives, c.stage * 10000 + c.section * 1000 + c.lives)
            << c.what;
        EXPECT_EQ(l.pickups[5].actor + l.scenes[3].serial + l.menu_active + l.full_stage_load, 0u) << c.what;
        EXPECT_EQ(l.warp_owner, 1u) << c.what;
    }
    // A first player recorded before a stage clear counts as out whatever its record says.
    life() = {};
    life().stage_known = 1;
    life().last_stage = 3;
    // Matches the lives byte, which still holds 2 from the last table row, so this reset does not
    // look like a lost life and the carry goes ahead.
    life().last_lives = 2;
    life().first_before_clear_valid = life().first_before_clear_dead = 1;
    // Health 16 and state 1 describe a living player, which leaves the two recorded flags as the
    // sole reason for carry_first_dead.
    poke(VELK_PLAYER_RECORD + 0x5C, 16);
    poke(VELK_PLAYER_STATE_BYTE, 1);
    velk_coop_second_body()->bytes[0x5C] = 16;
    velk_coop_second_body()->bytes[0] = 1;
    poke(VELK_SECTION_BYTE, 0);
    poke(VELK_STAGE_BYTE, 3);
    velk_coop_lifecycle_reset();
    EXPECT_EQ(life().carry_first_dead, 1u);
    // The recorded answer serves one reset. If it stayed valid, the next reset would again report
    // a death that is over.
    EXPECT_EQ(life().first_before_clear_valid, 0u);
}

// Guest bytes of the progress block in inventory order.
std::vector<u8> progress()
{
    std::vector<u8> out;
    // Both ends are included, which gives 30 bytes. An index is the address minus 0x80172203, so
    // index 2 is 0x80172205, index 26 is 0x8017221D and index 29 is 0x80172220.
    for (u32 a = 0x80172203; a <= 0x80172220; a++)
        out.push_back(CoopTest::byte(a));
    return out;
}

// Runs the whole cycle once with shared and once with separate reservoirs: project the partner's
// inventory, change it, restore the first player's, project again, reseed, and finally save and
// restore a local view.
TEST_F(CoopLifecycle, InventoryProjection)
{
    for (const bool separate : {false, true}) {
        CoopPlan p;
        p.options = {{"simultaneous_menus", "false"}, {"separate_reservoirs", separate ? "true" : "false"}};
        commit(p);
        // A varying pattern makes a byte copied to the wrong place or wrongly overwritten show up
        // in the comparison of the whole block.
        for (u32 a = 0x80172203; a <= 0x80172220; a++)
            poke(a, u8(a * 3));
        poke(0x80172203, 1);       // the second hero's story
        poke(0x80172206, 0x2A);    // health capacity
        poke(0x8017221A, 0);
        poke(0x8017221B, 0x20);    // the second reservoir owned
        poke(0x8017221C, 0x05);
        poke(0x8017221D, 0x86);
        const std::vector<u8> first = progress();

        velk_coop_lifecycle_project();
        // The first projection seeds the partner from the first player's block. Bytes not changed
        // here, the capacity and the reservoir values among them, must read as they did before.
        std::vector<u8> want = first;
        want[0] = 0;        // the other hero
        want[2] = 0x2A;     // full health
        for (int i = 6; i <= 21; i++)
            want[size_t(i)] = 0x30;
        want[29] = 0;
        EXPECT_EQ(progress(), want) << "separate " << separate;
        velk_coop_lifecycle_project();
        EXPECT_EQ(progress(), want) << "projecting twice changes nothing";

        // The partner's frame changes its inventory; restoring keeps it and puts the first back.
        poke(0x80172205, 0x11);
        poke(0x80172220, 0x99);
        // This value lacks the 0x80 bit. With separate reservoirs the next projection reads 0x87,
        // because the ownership bit is put back on the partner's amount; with shared ones it reads
        // plain 0x07.
        poke(0x8017221D, 0x07);
        velk_coop_lifecycle_restore();
        std::vector<u8> back = first;
        if (!separate)
            back[26] = 0x07; // shared reservoirs stay as the partner left them
        EXPECT_EQ(progress(), back) << "separate " << separate;
        // With nothing projected this must be a no-op. Bytes 1 and 18 below confirm that the
        // partner's 0x11 and 0x99 were not replaced by the first player's values.
        velk_coop_lifecycle_restore();
        EXPECT_EQ(progress(), back) << "restoring with nothing projected";
        EXPECT_EQ(life().second_inventory.bytes[1], 0x11);
        EXPECT_EQ(life().second_inventory.bytes[18], 0x99);

        // Kept while the character byte names the other hero; reseeded when it does not.
        velk_coop_lifecycle_project();
        EXPECT_EQ(byte(0x80172205), 0x11);
        // Separate reservoirs are the partner's own, marked owned as the game's word says.
        EXPECT_EQ(byte(0x8017221D), separate ? 0x87 : 0x07);
        EXPECT_EQ(byte(0x8017221C), 0x05);
        velk_coop_lifecycle_restore();
        // The partner now has to be hero 1, but the stored inventory belongs to hero 0. That
        // mismatch forces a new seed, so health returns to the capacity 0x2A and the changed 0x11
        // is lost.
        poke(0x80172203, 0);
        velk_coop_lifecycle_project();
        EXPECT_EQ(byte(0x80172203), 1);
        EXPECT_EQ(byte(0x80172205), 0x2A);
        EXPECT_EQ(byte(0x80172220), 0);

        // A local view leaves the inventory state as it found it.
        velk_coop_lifecycle_view_save();
        // The view was saved while the inventory was projected. Ending the projection and setting
        // personal_rendering changes both flags, and the view restore has to bring back 1 and 0.
        velk_coop_lifecycle_restore();
        life().personal_rendering = 1;
        velk_coop_lifecycle_view_restore();
        EXPECT_EQ(life().inventory_projected, 1u);
        EXPECT_EQ(life().personal_rendering, 0u);
        velk_coop_lifecycle_restore();
    }
}

TEST_F(CoopLifecycle, FollowProgressAndFreshGame)
{
    commit();
    poke(0x80172207, 0x12);
    poke(0x80172208, 0x34);
    poke(0x80172219, 0x04);
    for (const u32 hero : {0u, 1u}) {
        VelkCoopBody body = {};
        // The byte at 0xB9 is merged, not replaced: 0x01 already in the body and 0x04 from the
        // progress block give 0x05 for both heroes. The other two bytes are copied for hero 0,
        // while hero 1 keeps its 0xEE markers.
        body.bytes[0xB9] = 0x01;
        body.bytes[0xA7] = body.bytes[0xB8] = 0xEE;
        velk_coop_lifecycle_follow_progress(&body, hero);
        EXPECT_EQ(body.bytes[0xB9], 0x05) << hero;
        EXPECT_EQ(body.bytes[0xA7], hero ? 0xEE : 0x12) << hero;
        EXPECT_EQ(body.bytes[0xB8], hero ? 0xEE : 0x34) << hero;
    }
    VelkCoopLifecycle& l = life();
    l.last_stage = 5;
    l.departure_active = 1;
    l.door_wait = 3;
    l.save_guard = l.warp_guard = l.flip_guard = 1;
    l.view_inventory_initialized = 1;
    l.departed = l.stage_known = l.script_serial = l.inventory_initialized = 1;
    velk_coop_lifecycle_fresh_game(nullptr, 0x8001FBB8);
    // The fields that survive are summed: 5 + 1 + 3 + 1 + 1 = 11. The six in the next check must
    // all be zero, so a fresh game clears the warp and flip guards but leaves save_guard alone.
    EXPECT_EQ(l.last_stage + l.departure_active + l.door_wait + l.save_guard + l.view_inventory_initialized, 11u);
    EXPECT_EQ(l.warp_guard + l.flip_guard + l.departed + l.stage_known + l.script_serial + l.inventory_initialized, 0u);
    EXPECT_EQ(l.separate_reservoirs, 1u) << "the options stay";
}

} // namespace
