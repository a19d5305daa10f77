// Boss balance in the stand-in game: scaled damage with its carried tenths, the shared
// cooldown halved, per-player cooldowns learned from the boss's own store (byte and half-word
// stores on s0 and s1, as the objdump listing shows them), the hit gate refusing only the
// player whose cooldown runs, the partner's hit through the boss's real table rolled back
// exactly when it does no damage, the saber lifetimes' wrap, and the digest part against an
// independent Python model.
#include "game/coop/coop_lifecycle.h"
#include "tests/game/coop/coop_combat_fixture.h"

namespace {

// Values for the word at offset 88 of a boss record. The tests tell an open boss from a shielded
// one by which of the two is stored there.
constexpr u32 k_invulnerable = 0x801060F0u, k_real_table = 0x80107000u;
// Entry points of three routines whose store instruction sits 24 bytes in, as the listing test
// checks: 0x80047F74 + 0x18 = 0x80047F8C, the byte store to 97(s0). The other two write the
// half-word at 138(s0) and the byte at 136(s1).
constexpr u32 k_store_s0_byte = 0x80047F74u, k_store_s0_half = 0x80063A9Cu, k_store_s1_byte = 0x80080C80u;
constexpr u32 k_melee = 0x80097EECu;
constexpr u32 k_snare_cut = 0x80064CBCu, k_reaction = 0x80088EE4u; // the hooked words 24 and 20 bytes in

// Starts each test with boss scaling on. Cooldowns are left at the plan's default, which the tests
// below rely on being per player; the shared-cooldown test prepares a second plan over this one.
class CoopBalance : public CoopCombatTest {
protected:
    void SetUp() override
    {
        CoopCombatTest::SetUp();
        CoopPlan plan;
        plan.options = {{"boss_scaling", "true"}};
        prepare(plan);
    }
    // Fills an enemy slot with a kind-8 boss whose health is the byte at 92 and whose table word
    // at 88 is the real one. Calling it again for the same slot puts health and table back, so
    // loops use it to start each row afresh.
    static u32 boss(u32 slot, u8 health = 100)
    {
        enemy(slot, 8, 150);
        poke(enemy_at(slot) + 92, health);
        poke_word(enemy_at(slot) + 88, k_real_table);
        return enemy_at(slot);
    }
};

// Damage is counted in tenths, five per raw point for the first hero and four for the second, and
// the remainder stays in the slot's fraction row. Raw 3 is 15 tenths: apply 1 and keep 5, then 20
// applies 2 and keeps 0, then 15 applies 1 and keeps 5 again. Kinds that are no boss lose the full
// raw amount and leave the fraction at 0.
TEST_F(CoopBalance, BossDamageIsScaledPerHeroWithItsTenthsCarried)
{
    struct Case {
        const char* what;
        u8 kind, variant, hero, raw;
        std::vector<u32> health; // after each of three hits
        u8 fraction;
    } cases[] = {
        {"the first hero's hits of 3 apply 1, 2 and 1", 8, 0, 0, 3, {99, 97, 96}, 5},
        {"the second hero's hit of 1 applies nothing and keeps 4", 73, 0, 1, 1, {100, 100, 99}, 2},
        {"a kind-66 boss of variant 1", 66, 1, 0, 2, {99, 98, 97}, 0},
        {"kind 66 variant 0 is no boss", 66, 0, 0, 2, {98, 96, 94}, 0},
        {"no boss at all", 20, 0, 0, 3, {97, 94, 91}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        velk_coop_balance_reset();
        const u32 b = boss(5);
        poke(b + 1, c.kind);
        poke(b + 2, c.variant);
        poke(VELK_PLAYER_RECORD + 2, c.hero);
        poke_word(k_answer + 0x10, c.raw);
        std::vector<u32> health, carried;
        // The hits must land on one boss without a reset between them, because the carry is only
        // visible from the second hit on.
        for (int i = 0; i < 3; i++) {
            call(k_boss_hit, b);
            health.push_back(byte(b + 92));
            carried.push_back(balance().rows.fraction[5][0]);
        }
        // The second hero's carry in full: 4, then 8, then 12 tenths, which applies one point and
        // leaves 2.
        if (c.kind == 73)
            EXPECT_EQ(carried, (std::vector<u32>{4, 8, 2})) << "a hit of 1 stores 4";
        EXPECT_EQ(health, c.health);
        EXPECT_EQ(balance().rows.fraction[5][0], c.fraction);
    }
}

// In shared mode the stored value is halved with odd values rounded up, so 3 becomes 2 and 253
// becomes 127. A 1 stays 1 and therefore never turns into no cooldown, and 255 is stored unchanged
// instead of becoming 128.
TEST_F(CoopBalance, SharedCooldownsAreHalvedAndTheEndsLeftAlone)
{
    CoopPlan plan;
    plan.options = {{"boss_scaling", "true"}, {"boss_cooldowns", "shared"}};
    prepare(plan);
    const u32 b = boss(2);
    const std::vector<u32> stored =
        calls_of({{k_store_s0_byte, b, 2}, {k_store_s0_byte, b, 254}, {k_store_s0_byte, b, 3},
                  {k_store_s0_byte, b, 253}, {k_store_s0_byte, b, 1}, {k_store_s0_byte, b, 255}});
    EXPECT_EQ(stored, (std::vector<u32>{1, 127, 2, 127, 1, 255})) << "odd values round up";
    // All six stores write the same byte, so what remains is the last one, the untouched 255.
    EXPECT_EQ(byte(b + 0x61), 255);
    // A new game clears the rows and keeps the options.
    balance().rows.fraction[2][0] = 7;
    velk_coop_lifecycle_fresh_game(nullptr, 0);
    EXPECT_EQ(balance().rows.fraction[2][0], 0);
    EXPECT_EQ(balance().enabled, 1u);
    EXPECT_EQ(balance().per_player, 0u);
}

TEST_F(CoopBalance, TheStoresTheCooldownFieldIsLearnedFromAreByteAndHalfWordOnSZeroAndSOne)
{
    const ProcessRun r = run_process({"mipsel-linux-gnu-objdump", "-d", CORVANE_GUEST_DIR "/coop_combat_game.elf"});
    for (const char* line : {"80063ab4:\ta602008a \tsh\tv0,138(s0)", "80080c98:\ta2220088 \tsb\tv0,136(s1)",
                             "80047f8c:\ta2020061 \tsb\tv0,97(s0)", "8002df08:\t94820042 \tlhu\tv0,66(a0)"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    struct Case {
        u32 store;
        u8 offset, half;
    } cases[] = {{k_store_s0_half, 0x8A, 1}, {k_store_s1_byte, 0x88, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        velk_coop_balance_reset();
        const u32 b = boss(4);
        poke_word(k_answer + 0x10, 4);
        poke_word(k_answer + 0x14, k_real_table);
        velk_coop_balance_begin(b);
        // The hit has to come before the store in the same update, as it tells whose cooldown the
        // store belongs to. The stored 20 is halved to 10 for the first player, while the partner
        // has 0. The shorter of the two would be 0, so the boss's field gets the minimum of 1.
        const std::vector<u32> results = calls_of({{k_boss_hit, b, 0}, {c.store, b, 20}});
        EXPECT_EQ(results[1], 1u) << "the stored cooldown is the shorter one, at least 1";
        EXPECT_EQ(balance().immunity[4][0][0], 10);
        EXPECT_EQ(balance().immunity[4][0][1], 0);
        EXPECT_EQ(balance().cooldown_offset[4][0], c.offset);
        EXPECT_EQ(balance().cooldown_half[4][0], c.half);
        EXPECT_EQ(balance().rows.vulnerable_table[4][0], k_real_table);
        // Must be written before the update ends, because the end decides from the table word and
        // the cooldown field whether the learned offset is kept.
        poke_word(b + 88, k_invulnerable); // the boss shows its shield after the hit
        velk_coop_balance_end();
        EXPECT_EQ(balance().cooldown_offset[4][0], c.offset) << "kept while the shield and the field hold";
        // The first player is refused while its own cooldown runs; the partner is not.
        const u64 blocked = mod_counter_value("velk.coop.boss-repeat-hit-blocked");
        EXPECT_EQ(velk_coop_balance_hit_allowed(b, 0), 0);
        EXPECT_EQ(velk_coop_balance_hit_allowed(b, 1), 1);
        EXPECT_EQ(mod_counter_value("velk.coop.boss-repeat-hit-blocked") - blocked, 1u);
    }
    // With the partner's cooldown running too, the boss keeps the shorter of the two.
    const u32 b = boss(4);
    // There is no reset before this part, so slot 4 still has the rows left by the loop. The value
    // is set before the update begins because the begin takes one tick: 4 becomes 3, which is
    // below the first player's halved 10 and so is what the boss stores.
    balance().immunity[4][0][1] = 4;
    velk_coop_balance_begin(b);
    const std::vector<u32> results = calls_of({{k_boss_hit, b, 0}, {k_store_s0_half, b, 20}});
    velk_coop_balance_end();
    EXPECT_EQ(results[1], 3u) << "the partner's 4, one tick gone at the update's start";
}

// Runs the partner's attack twice over the same setup, once with raw damage 0 and once with 4. The
// first must leave no trace on the boss, the second must keep the opened table, the cleared
// cooldown and the damage.
TEST_F(CoopBalance, ThePartnerHitsThroughTheRealTableAndAMissPutsBothBack)
{
    for (u32 raw : {0u, 4u}) {
        SCOPED_TRACE(raw);
        velk_coop_balance_reset();
        const u32 b = boss(6);
        poke_word(k_answer + 0x10, 4);
        poke_word(k_answer + 0x14, k_real_table);
        velk_coop_balance_begin(b);
        calls_of({{k_boss_hit, b, 0}, {k_store_s0_half, b, 20}});
        poke_word(b + 88, k_invulnerable);
        velk_coop_balance_end();
        // The partner's path depends on the learned field reading exactly 1, so without this the
        // checks below would prove nothing.
        ASSERT_EQ(psx_mod_read_half(b + 0x8A), 1u);
        // The next frame: the first player's attack is refused, the partner's goes through the
        // boss's real table.
        poke_word(k_answer + 0x10, raw);
        poke_word(k_answer + 0x60, 1);
        // Taken before the update begins, so the comparison also covers what begin and end write,
        // over the whole enemy record and not just table and field.
        const std::vector<u8> before = bus_bytes(b, VELK_ENEMY_BYTES);
        const u64 ready = mod_counter_value("velk.coop.boss-ready-partner-table");
        velk_coop_balance_begin(b);
        call(k_attack, b);
        velk_coop_balance_end();
        EXPECT_EQ(markers(k_boss_hit), (std::vector<u32>{1})) << "refused unrun for the first player, run for the partner";
        if (raw == 0) {
            EXPECT_EQ(bus_bytes(b, VELK_ENEMY_BYTES), before) << "table and field put back exactly";
            EXPECT_EQ(mod_counter_value("velk.coop.boss-ready-partner-table"), ready);
        } else {
            EXPECT_EQ(word(b + 88), k_real_table);
            EXPECT_EQ(psx_mod_read_half(b + 0x8A), 0u);
            // The setup hit took 100 to 98, and raw 4 at five tenths takes another 2, leaving 96.
            EXPECT_EQ(byte(b + 92), before[92] - 2);
            EXPECT_EQ(mod_counter_value("velk.coop.boss-ready-partner-table") - ready, 1u);
        }
        // Cleared so that the next pass can do its setup hit under the same conditions as the
        // first.
        poke_word(k_answer + 0x60, 0);
    }
}

// Bookkeeping is done when the hit lands, before it is known whether the boss keeps the damage.
// With 3 tenths carried, raw 3 gives 18: one point and a carry of 8. When the boss writes back
// 100, the health it had before the hit, the carry returns to 3 and the table, owner and accepted
// damage are cleared.
TEST_F(CoopBalance, AHitTheBossRejectsRollsItsBookkeepingBack)
{
    const u32 b = boss(8);
    balance().rows.fraction[8][0] = 3;
    poke_word(k_answer + 0x10, 3);
    poke_word(k_answer + 0x14, k_real_table);
    velk_coop_balance_begin(b);
    call(k_boss_hit, b);
    EXPECT_EQ(balance().rows.fraction[8][0], 8);
    // The owner is stored as 1 for the first player, which leaves 0 free to mean that no hit is
    // pending.
    EXPECT_EQ(balance().damage_owner, 1u);
    EXPECT_EQ(balance().accepted_damage, 3u);
    EXPECT_EQ(balance().rows.vulnerable_table[8][0], k_real_table);
    call(0x8007D8B4u, b, 100); // the boss writes its health back
    EXPECT_EQ(balance().rows.fraction[8][0], 3);
    EXPECT_EQ(balance().rows.vulnerable_table[8][0], 0u);
    EXPECT_EQ(balance().damage_owner, 0u);
    EXPECT_EQ(balance().accepted_damage, 0u);
    velk_coop_balance_end();
    EXPECT_EQ(balance().current_actor, 0u);
    EXPECT_EQ(velk_coop_balance_ready(), 1);
}

// 21 is halved to 11, not 10. The other per-player tests store 20, which would pass with either
// rounding.
TEST_F(CoopBalance, AnOddPerPlayerCooldownRoundsUp)
{
    const u32 b = boss(4);
    poke_word(k_answer + 0x10, 4);
    velk_coop_balance_begin(b);
    calls_of({{k_boss_hit, b, 0}, {k_store_s0_byte, b, 21}});
    velk_coop_balance_end();
    EXPECT_EQ(balance().immunity[4][0][0], 11);
}

// With the cooldown field learned from a store: the field is read (and so kept or forgotten at
// the update's end, and taken for 1 or not by the partner's hit) at its own width.
TEST_F(CoopBalance, TheLearnedCooldownFieldIsReadAtItsOwnWidth)
{
    struct Case {
        u32 store, field;
        bool half;
    } cases[] = {{k_store_s0_half, 0x8A, true}, {k_store_s1_byte, 0x88, false}};
    // Leaves the update open on purpose: the caller may still change the field and must then call
    // the end itself. The neighbouring byte is set after the store, since a half-word store would
    // overwrite it. The half-word field then reads 0x0101 and the byte field reads 1.
    const auto learn = [this](const Case& c) {
        velk_coop_balance_reset();
        const u32 b = boss(4);
        poke_word(k_answer + 0x10, 4);
        poke_word(k_answer + 0x14, k_real_table);
        // The second half of the previous row leaves this at 1, so it is put back before the next
        // setup hit.
        poke_word(k_answer + 0x60, 0);
        velk_coop_balance_begin(b);
        calls_of({{k_boss_hit, b, 0}, {c.store, b, 20}});
        poke_word(b + 88, k_invulnerable);
        EXPECT_EQ(byte(b + c.field), 1u);
        poke(b + c.field + 1, 1); // the byte above the field
        return b;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // The field's low byte 0, the byte above 1: a half-word field still runs.
        u32 b = learn(c);
        // The half-word now reads 0x0100, still running, so its offset is kept. The byte field
        // reads 0 and its offset is forgotten, which shows as 0.
        poke(b + c.field, 0);
        velk_coop_balance_end();
        EXPECT_EQ(balance().cooldown_offset[4][0], c.half ? c.field : 0u);
        // The field's low byte 1, the byte above 1: only a byte field reads 1 and lets the
        // partner hit through the real table.
        b = learn(c);
        velk_coop_balance_end();
        ASSERT_EQ(balance().cooldown_offset[4][0], c.field);
        poke_word(k_answer + 0x60, 1);
        const u32 health = byte(b + 92);
        velk_coop_balance_begin(b);
        call(k_attack, b);
        velk_coop_balance_end();
        // Read as a half-word the field is 257, not 1, so the partner's hit stays out and the
        // shield remains. Read as a byte it is 1, and raw 4 takes 2 health.
        EXPECT_EQ(byte(b + 92), c.half ? health : health - 2);
        EXPECT_EQ(word(b + 88), c.half ? k_invulnerable : k_real_table);
        EXPECT_EQ(byte(b + c.field + 1), 1u) << "the byte above is the boss's own";
    }
}

// The byte at 101 of the boss holds the id of the last hit and would make a repeat with the same
// id count as already done. Each row changes one thing in a state where the gate clears that byte,
// and says whether it is still cleared. Apart from the row with the player's own cooldown running,
// contact stays allowed even when nothing is released.
TEST_F(CoopBalance, TheContactGateReleasesTheLastHitByteForANewSaberMoveOnly)
{
    const u32 shot = VELK_SHOT_TABLE + 2 * VELK_SHOT_RECORD_BYTES;
    struct Case {
        const char* what;
        void (*change)(VelkCoopBalance&, u32 boss, u32 shot);
        bool released;
        int allowed = 1;
    } cases[] = {
        {"a new move hitting again", [](VelkCoopBalance&, u32, u32) {}, true},
        {"the first hero's shot", [](VelkCoopBalance&, u32, u32) { poke(VELK_PLAYER_RECORD + 2, 0); }, false},
        {"no saber kind", [](VelkCoopBalance&, u32, u32 s) { poke(s + 1, 29); }, false},
        {"kind 34 is a saber", [](VelkCoopBalance&, u32, u32 s) { poke(s + 1, 34); }, true},
        {"no lifetime in the slot", [](VelkCoopBalance& b, u32, u32) { b.melee_generation[0][2] = 0; }, false},
        {"this move has hit the boss", [](VelkCoopBalance& b, u32, u32) { b.rows.melee_used[3][0][0] = 1u << 2; },
         false},
        {"another slot's move has hit it", [](VelkCoopBalance& b, u32, u32) { b.rows.melee_used[3][0][0] = 1u << 3; },
         true},
        {"no saber hit on the boss yet", [](VelkCoopBalance& b, u32, u32) { b.rows.melee_hits[3][0][0] = 0; }, false},
        {"another hit id", [](VelkCoopBalance&, u32, u32 s) { poke(s + 100, 8); }, false},
        {"another bank's rows", [](VelkCoopBalance&, u32 boss, u32) { poke(boss + 1, 74); }, false},
        {"shared cooldowns", [](VelkCoopBalance& b, u32, u32) { b.per_player = 0; }, false},
        {"scaling off", [](VelkCoopBalance& b, u32, u32) { b.enabled = 0; }, false},
        {"its own cooldown running", [](VelkCoopBalance& b, u32, u32) { b.immunity[3][0][0] = 2; }, false, 0},
        {"the other player's cooldown running", [](VelkCoopBalance& b, u32, u32) { b.immunity[3][0][1] = 2; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        velk_coop_balance_reset();
        // Two rows switch these off, so they are set again before each row's change is applied.
        balance().enabled = 1;
        balance().per_player = 1;
        const u32 b = boss(3);
        std::memset(at(shot), 0, VELK_SHOT_RECORD_BYTES);
        poke(shot + 1, 26);
        poke(shot + 100, 9);
        poke(b + 101, 9);
        poke(VELK_PLAYER_RECORD + 2, 1);
        // The baseline for a release: shot slot 2 has a lifetime, the boss has taken a saber hit
        // from this player, and bit 2 of the used mask is clear. Shot and boss both carry hit id
        // 9.
        balance().melee_generation[0][2] = 5;
        balance().rows.melee_hits[3][0][0] = 4;
        c.change(balance(), b, shot);
        EXPECT_EQ(velk_coop_balance_contact_allowed(b, shot, 0), c.allowed);
        EXPECT_EQ(byte(b + 101), c.released ? 0u : 9u);
        // Asked after the first player's query, so it sees the byte as that one left it. The
        // partner's query must neither clear a 9 nor bring it back, and its answer depends on the
        // partner's own cooldown alone.
        EXPECT_EQ(velk_coop_balance_contact_allowed(b, shot, 1), balance().immunity[3][0][1] ? 0 : 1);
        EXPECT_EQ(byte(b + 101), c.released ? 0u : 9u) << "the partner's rows are empty";
    }
}

// A result of 1 means the threshold is not reached, 0 that it is. Scaling turns raw 6 into 3
// health lost, but the compare must see the 6, and only for the boss being updated. Each switch is
// turned back before the next is tried, so every expectation isolates one condition.
TEST_F(CoopBalance, TheReactionThresholdSeesTheRawDamageOfTheUpdate)
{
    const u32 b = boss(5), other = boss(6);
    poke_word(k_answer + 0x10, 6);
    poke_word(k_answer + 0x14, k_real_table);
    EXPECT_EQ(call(k_reaction, b, 3), 1u) << "outside an update: the game's own compare";
    velk_coop_balance_begin(b);
    EXPECT_EQ(call(k_reaction, b, 3), 1u) << "no damage yet";
    call(k_boss_hit, b);
    ASSERT_EQ(balance().accepted_damage, 6u);
    EXPECT_EQ(byte(b + 92), 97u) << "3 of the 6 applied";
    EXPECT_EQ(call(k_reaction, b, 3), 0u) << "the 6 raw reach the threshold";
    EXPECT_EQ(call(k_reaction, other, 3), 1u) << "another actor's compare";
    balance().enabled = 0;
    EXPECT_EQ(call(k_reaction, b, 3), 1u) << "scaling off";
    balance().enabled = 1;
    poke(b + 1, 20);
    EXPECT_EQ(call(k_reaction, b, 3), 1u) << "no boss";
    // The kind is restored before the update ends, so the last check differs from the passing one
    // only in the update being over.
    poke(b + 1, 8);
    velk_coop_balance_end();
    EXPECT_EQ(call(k_reaction, b, 3), 1u) << "after the update";
}

// The 50 handed in is the health the game would store itself. For the snare boss it is replaced by
// the current health less 2, but the rows at 0 and 127 show that the ends of the range keep the
// game's value.
TEST_F(CoopBalance, TheSnareCutTakesTheFirstHerosShareOfFour)
{
    struct Case {
        const char* what;
        u8 kind, health;
        u32 want;
        bool enabled = true;
    } cases[] = {
        {"the snare boss", 43, 100, 98},
        {"the snare at 126", 43, 126, 124},
        {"the snare at 127", 43, 127, 50},
        {"the snare at 0", 43, 0, 50},
        {"another boss", 8, 100, 50},
        {"scaling off", 43, 100, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        velk_coop_balance_reset();
        balance().enabled = c.enabled;
        const u32 b = boss(7, c.health);
        poke(b + 1, c.kind);
        // With the second hero's share the cut would be 16 tenths, giving 99 and a carry of 6, so
        // a wrong choice of hero shows in both checks below.
        poke(VELK_PLAYER_RECORD + 2, 1); // whoever is in the record: the first hero's share
        EXPECT_EQ(call(k_snare_cut, b, 50), c.want);
        EXPECT_EQ(byte(b + 92), c.want);
        EXPECT_EQ(balance().rows.fraction[7][0], 0u) << "4 x 5 tenths, nothing carried";
    }
}

// Zero means that a slot has no lifetime, so the counter goes from 0xFFFFFFFF to 1 and skips it. A
// new move in slot 2 also clears bit 2 in its player's used masks, 0x0005 becoming 0x0001;
// otherwise the new move would count as having already hit that boss.
TEST_F(CoopBalance, SaberLifetimesWrapToOneAndForgetTheirSlotsHits)
{
    const u32 shot = VELK_SHOT_TABLE + 2 * VELK_SHOT_RECORD_BYTES;
    poke(shot + 1, 24);
    poke(VELK_PLAYER_RECORD + 2, 1);
    balance().next_melee[0] = 0xFFFFFFFFu;
    balance().rows.melee_used[3][1][0] = 0x0005;
    balance().rows.melee_used[3][1][1] = 0x0004;
    call(k_melee, shot);
    EXPECT_EQ(balance().next_melee[0], 1u);
    EXPECT_EQ(balance().melee_generation[0][2], 1u);
    EXPECT_EQ(balance().rows.melee_used[3][1][0], 0x0001);
    EXPECT_EQ(balance().rows.melee_used[3][1][1], 0x0004) << "the other player's bits stay";
    call(k_melee, shot);
    EXPECT_EQ(balance().next_melee[0], 2u);
    EXPECT_EQ(balance().melee_generation[0][2], 2u);
    poke(shot + 4, 1); // not a new shot
    call(k_melee, shot);
    EXPECT_EQ(balance().next_melee[0], 2u);
}

// Fills each row with values that vary by slot, bank or player, so a swapped index or a skipped
// entry changes the hash. The lists are flattened by slot, then bank, then player, and the Python
// model has to fold them in the same order. A field added to the digest needs adding both here and
// in that model.
TEST_F(CoopBalance, TheDigestPartIsAnIndependentModelsFold)
{
    VelkCoopBalance& b = balance();
    Json j = {{"hash", 12345}, {"enabled", 1}, {"per_player", 1}};
    std::vector<u32> fraction, immunity, hits, used, tables, offsets, halves;
    for (u32 s = 0; s < VELK_BALANCE_SLOTS; s++)
        for (u32 k = 0; k < VELK_BALANCE_BANKS; k++) {
            b.rows.fraction[s][k] = u8((s + k) % 10);
            // The value is read back from the state and not computed again, so the model gets it
            // after narrowing to the field's width.
            fraction.push_back(b.rows.fraction[s][k]);
            b.rows.vulnerable_table[s][k] = 0x80100000u + 4 * s + k;
            b.cooldown_offset[s][k] = u8(96 + s);
            b.cooldown_half[s][k] = u8(k & 1);
            tables.push_back(b.rows.vulnerable_table[s][k]);
            offsets.push_back(b.cooldown_offset[s][k]);
            halves.push_back(b.cooldown_half[s][k]);
            for (u32 p = 0; p < 2; p++) {
                b.immunity[s][k][p] = u8(s * 3 + p);
                // The second player's values set the top byte, so a fold that drops the high bits
                // of a word is noticed.
                b.rows.melee_hits[s][k][p] = 0x01000000u * p + s * 7 + k;
                b.rows.melee_used[s][k][p] = u16(0x8000u >> (s % 16));
                immunity.push_back(b.immunity[s][k][p]);
                hits.push_back(b.rows.melee_hits[s][k][p]);
                used.push_back(b.rows.melee_used[s][k][p]);
            }
        }
    for (u32 p = 0; p < 2; p++) {
        b.next_melee[p] = 40 + p;
        j["next_melee"].push_back(b.next_melee[p]);
        std::vector<u32> g;
        for (u32 m = 0; m < VELK_MELEE_SLOTS; m++)
            g.push_back(b.melee_generation[p][m] = p * 100 + m);
        j["melee_generation"].push_back(g);
    }
    j["fraction"] = fraction;
    j["immunity"] = immunity;
    j["melee_hits"] = hits;
    j["melee_used"] = used;
    j["vulnerable_table"] = tables;
    j["cooldown_offset"] = offsets;
    j["cooldown_half"] = halves;
    EXPECT_EQ(python("balance", j), std::to_string(velk_coop_balance_digest(12345)) + "\n");
}

} // namespace
