// Actor updates and ownership in the stand-in game: the pools' update calls (the jump-and-link
// through v0 the objdump listing shows) diverted through the synthetic update function, each
// update run for its owner (a script's owner, else the nearer living player, ties to seat 0),
// a dead owner's actor left alone, a frozen world only redrawn, hits judged canonically from
// inside a partner-owned update, a particle the partner spawned initialised at its position,
// aiming at the strictly nearer player, and the mech taken by the partner and handed back.
#include "tests/game/coop/coop_combat_fixture.h"

// The door tests wrap the forced dismount; these run it.
extern "C" void __real__Z24velk_coop_armor_dismountP8CPUStatei(CPUState* cpu, int seat);

namespace {

class CoopOwnership : public CoopCombatTest {
protected:
    void SetUp() override
    {
        CoopCombatTest::SetUp();
        prepare();
        pool_updates();
    }
    // One frame of the enemy pool; the seat markers its updates ran with, by slot.
    std::map<u32, u32> enemy_frame()
    {
        call(VELK_ENEMY_POOL_ROUTINE, 0);
        std::map<u32, u32> seen;
        for (const CombatCall& c : log())
            if (c.id == k_enemy_update_id)
                seen[(c.a0 - VELK_ENEMY_POOL) / VELK_ENEMY_BYTES] = c.marker;
        return seen;
    }
};

TEST_F(CoopOwnership, ThePoolsCallTheirUpdatesThroughVZeroAtTheHookedWords)
{
    const ProcessRun r = run_process({"mipsel-linux-gnu-objdump", "-d", CORVANE_GUEST_DIR "/coop_combat_game.elf"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"80021300:\t0040f809 \tjalr\tv0", "80021518:\t0040f809 \tjalr\tv0"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

TEST_F(CoopOwnership, EachEnemyUpdatesForTheNearerLivingPlayerTiesToTheFirst)
{
    enemy(0, 20, 110);       // by the first player
    enemy(1, 20, 290);       // by the partner
    enemy(2, 20, 200);       // as far from both
    enemy(3, 20, 200, 300);  // as far, lower down
    const u64 p1 = mod_counter_value("velk.coop.p1-native-ai"), p2 = mod_counter_value("velk.coop.p2-native-ai");
    EXPECT_EQ(enemy_frame(), (std::map<u32, u32>{{0, 0}, {1, 1}, {2, 0}, {3, 0}}));
    EXPECT_EQ(mod_counter_value("velk.coop.p1-native-ai") - p1, 3u);
    EXPECT_EQ(mod_counter_value("velk.coop.p2-native-ai") - p2, 1u);
    EXPECT_EQ(byte(VELK_PLAYER_RECORD + k_marker), 0) << "the first player is back in the record";
    EXPECT_EQ(velk_coop_combat_ready(), 1) << "nothing in flight after the pool";
    for (const CombatCall& c : log())
        if (c.id == k_enemy_update_id)
            EXPECT_EQ(c.x, c.marker ? s32(300u << 16) : s32(100u << 16)) << "the owner's own record";

    // A stage script gives every enemy to its owner, nearer or not.
    g_velk_coop_life.script_active = 1;
    g_velk_coop_life.script_owner = 1;
    EXPECT_EQ(enemy_frame(), (std::map<u32, u32>{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
    // ... and when that owner is dead its enemies do not update at all.
    partner()[92] = 0;
    EXPECT_EQ(enemy_frame(), (std::map<u32, u32>{}));
    g_velk_coop_life.script_active = 0;
    EXPECT_EQ(enemy_frame(), (std::map<u32, u32>{{0, 0}, {1, 0}, {2, 0}, {3, 0}})) << "the living one is nearer";
}

TEST_F(CoopOwnership, SecondaryActorsFollowTheirRecordedOrClaimingSeat)
{
    const u32 a = secondary_at(2), b = secondary_at(3), claimed = secondary_at(5);
    for (u32 x : {a, b, claimed}) {
        poke(x + 0, 1);
        poke(x + 4, 1);
        psx_mod_write_half(x + 10, 110); // by the first player
    }
    poke(a + 1, 56);
    combat().secondary_owner[2] = 2; // allocated by the partner
    poke(b + 1, 57);
    poke(claimed + 1, 22);
    poke_word(claimed + 140, 3);
    combat().secondary_owner[5] = 2;
    partner()[92] = 0; // the claiming seat is dead: the actor still runs, in state 2
    call(VELK_SECONDARY_POOL_ROUTINE, 0);
    std::map<u32, u32> seen;
    for (const CombatCall& c : log())
        if (c.id == k_secondary_update_id)
            seen[(c.a0 - VELK_SECONDARY_POOL) / VELK_SECONDARY_BYTES] = c.marker;
    EXPECT_EQ(seen, (std::map<u32, u32>{{2, 1}, {3, 0}, {5, 1}}));
    EXPECT_EQ(byte(claimed + 4), 2);
    EXPECT_EQ(byte(a + 4), 1) << "only a claimed actor's state changes";
}

TEST_F(CoopOwnership, StageRulesHandSomeEnemiesToTheRightmostPlayer)
{
    struct Case {
        const char* what;
        u8 stage, section, kind, variant, sub, b6;
        bool script;
        u32 owner;
    } cases[] = {
        {"stage 0 section 0 kind 10 variant 3, sub-state 2", 0, 0, 10, 3, 2, 0, false, 1},
        {"the same with variant 9", 0, 0, 10, 9, 2, 0, false, 0},
        {"stage 8 section 1 kind 54 sub-state 9", 8, 1, 54, 0, 9, 0, false, 1},
        {"the same with +6 set", 8, 1, 54, 0, 9, 1, false, 0},
        {"stage 0 section 1 kind 8 sub-state 9", 0, 1, 8, 0, 9, 0, false, 1},
        {"the same during a first player's script", 0, 1, 8, 0, 9, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enemy(0, c.kind, 110); // nearer the first player, left of the partner
        const u32 a = enemy_at(0);
        poke(a + 2, c.variant);
        poke(a + 5, c.sub);
        poke(a + 6, c.b6);
        poke(VELK_STAGE_BYTE, c.stage);
        poke(VELK_SECTION_BYTE, c.section);
        g_velk_coop_life.script_active = c.script;
        g_velk_coop_life.script_owner = 0;
        EXPECT_EQ(enemy_frame(), (std::map<u32, u32>{{0, c.owner}}));
    }
    g_velk_coop_life.script_active = 0;
}

TEST_F(CoopOwnership, ABossLettingGoOfThePlayerInTheRecordReleasesTheOtherToo)
{
    poke_word(k_answer + 0x40, guest_symbol("coop_combat_game", "game_release_update"));
    for (u8 kind : {u8(60), u8(61)}) {
        SCOPED_TRACE(int(kind));
        enemy(0, kind, 110); // updated for the first player
        poke(VELK_PLAYER_RECORD + 0xBA, 1);
        partner()[0xBA] = 1;
        const u64 releases = mod_counter_value("velk.coop.kestrin-partner-releases");
        call(VELK_ENEMY_POOL_ROUTINE, 0);
        EXPECT_EQ(byte(VELK_PLAYER_RECORD + 0xBA), 0) << "the game's own release";
        EXPECT_EQ(partner()[0xBA], kind == 60 ? 0 : 1);
        EXPECT_EQ(mod_counter_value("velk.coop.kestrin-partner-releases") - releases, kind == 60 ? 1u : 0u);
    }
}

TEST_F(CoopOwnership, ABossReactsToTheCharacterThatReallyHitIt)
{
    poke_word(k_answer + 0x40, guest_symbol("coop_combat_game", "game_reacting_update"));
    partner()[2] = 1; // the partner plays the second hero
    struct Case {
        const char* what;
        u32 first, second, reaction;
    } cases[] = {{"the first player's hit", 5, 0, 0}, {"the partner's hit", 0, 5, 1}, {"no hit", 0, 0, 0x77}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enemy(0, 60, 110); // updated for the first player
        poke_word(k_answer + 0, c.first);
        poke_word(k_answer + 4, c.second);
        poke_word(k_answer + 0x70, 0xFFFF);
        call(VELK_ENEMY_POOL_ROUTINE, 0);
        EXPECT_EQ(word(k_answer + 0x70), c.reaction);
    }
}

TEST_F(CoopOwnership, AFrozenWorldOnlyRedrawsItsVisibleActors)
{
    enemy(0, 20, 110);
    enemy(1, 20, 290);
    enemy(2, 20, 120);
    poke(enemy_at(2) + 3, 0); // not visible
    poke(VELK_FREEZE_BYTE, 1);
    partner()[0xBC] = 1; // each player's record carries the freeze byte
    balance().enabled = 1;
    EXPECT_EQ(enemy_frame(), (std::map<u32, u32>{}));
    std::vector<u32> drawn;
    for (const CombatCall& c : log())
        if (c.id == 0x8002B3C0u)
            drawn.push_back((c.a0 - VELK_ENEMY_POOL) / VELK_ENEMY_BYTES);
    EXPECT_EQ(drawn, (std::vector<u32>{0, 1})) << "each visible actor, for its owner";
    EXPECT_EQ(byte(VELK_FREEZE_BYTE), 1) << "the pool puts the freeze byte back";
    EXPECT_EQ(balance().current_actor, 0u);
}

TEST_F(CoopOwnership, AHitInsideAPartnerOwnedUpdateIsJudgedWithTheFirstPlayerInTheRecord)
{
    enemy(1, 20, 290);
    poke_word(k_answer + 0x48, 1); // the update runs the attack routine on itself
    poke_word(k_answer + 4, 3);    // the partner's attack hits
    partner()[2] = 1; // the partner plays the second hero
    poke(VELK_CAMPAIGN_BYTE, 0);
    call(VELK_ENEMY_POOL_ROUTINE, 0);
    std::vector<std::pair<u32, u32>> order; // (id, marker)
    std::vector<u32> campaigns;
    for (const CombatCall& c : log()) {
        order.push_back({c.id, c.marker});
        campaigns.push_back(c.campaign);
    }
    EXPECT_EQ(order, (std::vector<std::pair<u32, u32>>{{k_enemy_update_id, 1}, {k_attack, 0}, {k_attack, 1}}));
    EXPECT_EQ(campaigns.at(0), 0u) << "the update runs with the campaign it began with";
    EXPECT_EQ(byte(VELK_CAMPAIGN_BYTE), 0) << "and the frame ends with it";
    EXPECT_EQ(combat().reaction_actor, 0u) << "cleared when the update ends";
}

TEST_F(CoopOwnership, AParticleThePartnerSpawnedInitialisesAtThePartnersPosition)
{
    const u32 particle = VELK_PARTICLE_POOL + 9 * VELK_PARTICLE_BYTES;
    partner()[0x14] = 0x3C;
    poke(VELK_PLAYER_RECORD + 0x14, 0x01);
    poke_word(k_answer + 0x58, particle);
    velk_coop_enter_second();
    call(0x8002AE50u, 0);
    velk_coop_leave_second();
    ASSERT_EQ(combat().particles[9].active, 1);
    // Initialised later for the first player: at the partner's position and +0x14 byte.
    poke(particle + 1, 17);
    const u64 inits = mod_counter_value("velk.coop.p2-character-particle-inits");
    call(0x800CAE38u, particle);
    const CombatCall c = log().at(0);
    EXPECT_EQ(c.x, s32(300u << 16));
    EXPECT_EQ(c.byte14, 0x3Cu);
    EXPECT_EQ(mod_counter_value("velk.coop.p2-character-particle-inits") - inits, 1u);
    EXPECT_EQ(combat().particles[9].active, 0);
    EXPECT_EQ(word(VELK_PLAYER_RECORD + 0x08), 100u << 16) << "the first player's position is put back";
    EXPECT_EQ(byte(VELK_PLAYER_RECORD + 0x14), 0x01);
    // A particle the first player spawned initialises as it is.
    velk_coop_leave_second();
    call(0x8002AE50u, 0);
    EXPECT_EQ(combat().particles[9].active, 0);
}

TEST_F(CoopOwnership, EnemiesAimAtTheStrictlyNearerPlayer)
{
    struct Case {
        const char* what;
        s16 x;
        u8 partner_health;
        s32 aimed_x;
    } cases[] = {
        {"nearer the partner", 280, 20, s32(300u << 16)},
        {"as near both", 200, 20, s32(100u << 16)},
        {"nearer the first player", 120, 20, s32(100u << 16)},
        {"the partner dead", 280, 0, s32(100u << 16)},
    };
    const u32 actor = enemy_at(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enemy(4, 20, c.x);
        partner()[92] = c.partner_health;
        call(0x80040CCCu, actor);
        EXPECT_EQ(log().at(0).x, c.aimed_x);
        EXPECT_EQ(word(VELK_PLAYER_RECORD + 0x08), 100u << 16);
    }
}

TEST_F(CoopOwnership, TheMechMountedByThePartnerLeavesTheWorldAndComesBackWithItsEffects)
{
    const u32 m = VELK_VEHICLE_RECORD, effect = VELK_EFFECT_POOL + 2 * VELK_EFFECT_BYTES;
    poke(m + 0, 1);
    poke(m + 1, 1);
    poke(m + 3, 1);
    poke(m + 4, 1);
    poke(m + 0x20, 0x77); // a byte of the mech's own
    poke(effect + 0, 1);
    poke(effect + 1, 12);
    poke_word(effect + 80, m);
    poke(k_answer + 0x5C, 1); // the mount routine mounts
    const u64 mounted = mod_counter_value("velk.coop.p2-armor-mounted");
    call(0x8003D3F8u, m);
    EXPECT_EQ(mod_counter_value("velk.coop.p2-armor-mounted") - mounted, 1u);
    EXPECT_EQ(byte(m + 0), 0);
    EXPECT_EQ(byte(m + 3), 0);
    EXPECT_EQ(combat().armor_owner, 1u);
    EXPECT_EQ(partner()[VELK_BODY_VEHICLE + 0x20], 0x77) << "the mech travels in the partner's copy";
    EXPECT_EQ(partner()[0xC5], 1);
    EXPECT_EQ(velk_coop_vehicle_effect_owner(effect), 2);
    const u32 arena = g_velk_coop.diagnostic + 512;
    EXPECT_EQ(word(effect + 80), arena) << "the effect follows the partner's mech";

    // The partner climbs out: at the next switch back the mech returns to the world.
    partner()[0xC5] = 0;
    partner()[VELK_BODY_VEHICLE + 5] = 0;
    partner()[VELK_BODY_VEHICLE + 151] &= 0xBF;
    velk_coop_enter_second();
    velk_coop_leave_second();
    EXPECT_EQ(byte(m + 0), 1);
    EXPECT_EQ(byte(m + 0x20), 0x77);
    EXPECT_EQ(partner()[VELK_BODY_VEHICLE + 0], 0) << "the partner's copy is emptied";
    EXPECT_EQ(word(effect + 80), m);
    EXPECT_EQ(velk_coop_vehicle_effect_owner(effect), 1);
    EXPECT_EQ(combat().armor_owner, 0u);
}

} // namespace

namespace {

TEST_F(CoopOwnership, AForcedDismountTakesTheSeatOffItsMechInItsOwnRecord)
{
    // The partner rides the world's mech (its copy); the first player has a mech of its own.
    partner()[0xC5] = 1;
    partner()[VELK_BODY_VEHICLE + 0] = partner()[VELK_BODY_VEHICLE + 1] = partner()[VELK_BODY_VEHICLE + 3] = 1;
    partner()[VELK_BODY_VEHICLE + 151] = 0x40;
    poke(VELK_VEHICLE_RECORD + 0, 1);
    combat().armor_owner = combat().armor_skip_update = 1;
    calls_of({});
    const u64 dismounts = mod_counter_value("velk.coop.armor-forced-dismounts");
    __real__Z24velk_coop_armor_dismountP8CPUStatei(&cpu, 1);
    std::vector<std::pair<u32, u32>> seen;
    for (const CombatCall& c : log())
        seen.push_back({c.id, c.marker});
    EXPECT_EQ(seen, (std::vector<std::pair<u32, u32>>{{0x8003DC44u, 1}, {0x8003EEF8u, 1}}));
    EXPECT_EQ(log().at(0).a1, 11u);
    EXPECT_EQ(mod_counter_value("velk.coop.armor-forced-dismounts") - dismounts, 1u);
    EXPECT_EQ(partner()[0xC5], 0);
    EXPECT_EQ(partner()[VELK_BODY_VEHICLE + 0], 0) << "the first player keeps its own mech; the ridden one goes";
    EXPECT_EQ(combat().armor_owner, 0u);
    EXPECT_EQ(g_velk_coop.projected, 0u);
    EXPECT_EQ(byte(VELK_VEHICLE_RECORD), 1) << "the first player's mech in the world";
    // A seat on foot is left alone.
    poke_word(k_coop_log, 0);
    __real__Z24velk_coop_armor_dismountP8CPUStatei(&cpu, 0);
    __real__Z24velk_coop_armor_dismountP8CPUStatei(&cpu, 2);
    EXPECT_EQ(log().size(), 0u);
}

} // namespace
