// Combat routing in the stand-in game: a hit is judged for the first player, then (only after
// its 0) for the partner with each player's own copy of the enemy's last-hit byte; solid
// contacts keep the partner's four contact bytes apart; the tables' overflow and the loss of a
// slot's entries when it is allocated again; the combat section's refusals, its round trip and
// its digest against an independent Python model.
#include "tests/game/coop/coop_combat_fixture.h"
#include "tests/support/coop_walk_bytes.h"

namespace {

class CoopCombat : public CoopCombatTest {
protected:
    void SetUp() override
    {
        CoopCombatTest::SetUp();
        prepare();
    }
};

TEST_F(CoopCombat, AHitIsJudgedForThePartnerOnlyAfterTheFirstPlayersZero)
{
    // A judged list of {0, 1} means that both players were evaluated, in that order. In the fourth
    // row the partner's answer of 9 is ready but its freeze byte keeps the routine from running
    // for it, so the list is {0} and the result stays 0.
    struct Case {
        const char* what;
        u32 first, second;
        u8 first_freeze, partner_freeze;
        u32 result;
        std::vector<u32> judged; // seat markers in the record, in order
        u64 partner_hits;
    } cases[] = {
        {"the first player's hit ends the routing", 7, 9, 0, 0, 7, {0}, 0},
        {"the partner's hit after the first player's 0", 0, 9, 0, 0, 9, {0, 1}, 1},
        {"neither hits", 0, 0, 0, 0, 0, {0, 1}, 0},
        {"a partner freeze byte blocks it", 0, 9, 0, 1, 0, {0}, 0},
        {"a first player's freeze byte skips its evaluation", 7, 9, 1, 0, 9, {1}, 1},
    };
    const u32 e = enemy_at(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        enemy(3, 20, 150);
        partner()[0xBC] = c.partner_freeze;
        poke(VELK_FREEZE_BYTE, c.first_freeze);
        poke_word(k_answer + 0, c.first);
        poke_word(k_answer + 4, c.second);
        // Counters run on across rows, so each check compares against the value before the call.
        const u64 hits = mod_counter_value("velk.coop.p2-enemy-hit");
        EXPECT_EQ(call(k_attack, e, 0x1234), c.result);
        EXPECT_EQ(markers(k_attack), c.judged);
        EXPECT_EQ(mod_counter_value("velk.coop.p2-enemy-hit") - hits, c.partner_hits);
        EXPECT_EQ(byte(VELK_PLAYER_RECORD + k_marker), 0) << "the first player is back in the record";
        EXPECT_EQ(log().at(0).a1, 0x1234u) << "the routine gets the caller's arguments";
    }
    // The touch routine is routed alike, with its own counter and no last-hit entry.
    prepare();
    enemy(3, 20, 150);
    poke_word(k_answer + 4, 1);
    const u64 contacts = mod_counter_value("velk.coop.p2-contact");
    EXPECT_EQ(call(k_touch, e), 1u);
    EXPECT_EQ(mod_counter_value("velk.coop.p2-contact") - contacts, 1u);
    EXPECT_EQ(combat().hit_count, 0u);
}

TEST_F(CoopCombat, EachPlayerKeepsItsOwnLastHitByte)
{
    const u32 e = enemy_at(5);
    enemy(5, 20, 150);
    // The first player is judged with the enemy's 0x40 and leaves 0x11. The partner has no entry
    // yet, so it is judged with 0x00 and leaves 0x22. Afterwards 0x11 must be back in the enemy.
    poke(e + 101, 0x40);
    poke(k_answer + 8, 0x11); // the first player's hit leaves its id
    poke(k_answer + 9, 0x22); // the partner's leaves another
    call(k_attack, e);
    ASSERT_EQ(combat().hit_count, 1u);
    EXPECT_EQ(combat().hits[0].enemy, e);
    EXPECT_EQ(combat().hits[0].first, 0x11);
    EXPECT_EQ(combat().hits[0].second, 0x22);
    EXPECT_EQ(byte(e + 101), 0x11) << "the enemy shows the first player's copy";
    std::vector<u32> seen;
    for (const CombatCall& c : log())
        seen.push_back(c.last_hit);
    EXPECT_EQ(seen, (std::vector<u32>{0x40, 0x00})) << "the partner starts from its own copy";
    // The next hit starts each player from its own copy.
    poke(k_answer + 8, 0);
    poke(k_answer + 9, 0);
    // This value must not reach either evaluation: the entry's 0x11 replaces it for the first
    // player and 0x22 for the partner.
    poke(e + 101, 0x77);
    call(k_attack, e);
    seen.clear();
    for (const CombatCall& c : log())
        seen.push_back(c.last_hit);
    EXPECT_EQ(seen, (std::vector<u32>{0x11, 0x22}));
}

TEST_F(CoopCombat, TheTwoHundredFiftySeventhEnemyCountsOneOverflowAndIsStillHit)
{
    // Fills the table with ascending addresses, the order the section's rules demand, none of them
    // the enemy hit below.
    for (u32 i = 0; i < VELK_COMBAT_TABLE; i++)
        combat().hits[i] = {0x80100000u + 4 * i, 1, 2};
    combat().hit_count = VELK_COMBAT_TABLE;
    const u32 e = enemy_at(7);
    enemy(7, 20, 150);
    poke_word(k_answer + 4, 5);
    const u64 overflows = mod_counter_value("velk.coop.hit-context-overflow");
    EXPECT_EQ(call(k_attack, e), 5u) << "applied without a private copy";
    EXPECT_EQ(mod_counter_value("velk.coop.hit-context-overflow") - overflows, 1u);
    EXPECT_EQ(combat().hit_count, VELK_COMBAT_TABLE);
    // A miss is reported as minus the insertion position minus one. With 256 entries, all below
    // this enemy, that is -256 - 1 = -257.
    EXPECT_EQ(velk_combat_find_hit(e), -int(VELK_COMBAT_TABLE) - 1);
}

TEST_F(CoopCombat, SolidContactsKeepThePartnersFourContactBytesApart)
{
    const u32 a = enemy_at(9);
    enemy(9, 30, 150);
    poke_word(a + 104, 0x000000A0u); // a collision record: any nonzero word
    const u8 first_left[4] = {0x01, 0x02, 0x03, 0x04};
    for (int i = 0; i < 4; i++) {
        poke(k_answer + 0x20 + u32(i), first_left[i]);
        poke(k_answer + 0x24 + u32(i), u8(0x50 + i));
    }
    poke_word(k_answer + 0x30, 0x61);
    poke_word(k_answer + 0x34, 0x62);
    // Both evaluations run with this byte set, and it must still read 0x9C after the routing.
    poke(VELK_SPECIAL_GUARD_BYTE, 0x9C);
    const u64 contacts = mod_counter_value("velk.coop.p2-solid-contact");
    EXPECT_EQ(call(k_solid, a), 0x61u) << "the first player's result";
    EXPECT_EQ(mod_counter_value("velk.coop.p2-solid-contact") - contacts, 1u);
    const std::vector<CombatCall> first_run = log();
    ASSERT_EQ(first_run.size(), 2u);
    EXPECT_EQ(first_run[1].marker, 1u);
    EXPECT_EQ(first_run[1].contacts, 0u) << "a new entry starts at 0";
    // The actor shows the first player's bytes, the entry holds the partner's.
    EXPECT_EQ(byte(a + 114), 0x01);
    // The order is not by address: the four bytes belong to +114, +118, +116 and +120, and the
    // entry's b array follows the same order.
    EXPECT_EQ(byte(a + 118), 0x02);
    EXPECT_EQ(byte(a + 116), 0x03);
    EXPECT_EQ(byte(a + 120), 0x04);
    ASSERT_EQ(combat().solid_count, 1u);
    EXPECT_EQ(std::vector<u8>(combat().solids[0].b, combat().solids[0].b + 4),
              (std::vector<u8>{0x50, 0x51, 0x52, 0x53}));
    EXPECT_EQ(byte(VELK_SPECIAL_GUARD_BYTE), 0x9C);
    EXPECT_EQ(velk_coop_solid_contact_bits(a, 0), 0x01);
    EXPECT_EQ(velk_coop_solid_contact_bits(a, 1), 0x50);
    // The next contact gives the partner its own bytes; +118 with bit 7 before the first
    // player's contact is kept for the partner.
    poke(k_answer + 0x21, 0x85);
    // This call makes the first player leave 0x85 at +118; the partner sees it only on the next
    // call, where bit 7 is already set beforehand.
    call(k_solid, a);
    poke(k_answer + 0x21, 0x02);
    EXPECT_EQ(byte(a + 118), 0x85);
    call(k_solid, a);
    // Read little-endian, the word is 0x50, 0x85, 0x52, 0x53: the partner's own bytes with its
    // 0x51 at +118 replaced by the kept 0x85.
    EXPECT_EQ(log().at(1).contacts, 0x53528550u);
    // A contact the partner takes no part in (not standing: state 2) drops the entry.
    partner()[4] = 2;
    call(k_solid, a);
    EXPECT_EQ(log().size(), 1u);
    EXPECT_EQ(combat().solid_count, 0u);
}

TEST_F(CoopCombat, AReallocatedSlotLosesItsHitAndSolidEntries)
{
    const u32 kept = enemy_at(1), renewed = enemy_at(2), secondary = secondary_at(4);
    combat().hits[0] = {kept, 1, 2};
    combat().hits[1] = {renewed, 3, 4};
    combat().hit_count = 2;
    combat().solids[0] = {kept, {1, 2, 3, 4}};
    combat().solids[1] = {renewed, {5, 6, 7, 8}};
    combat().solid_count = 2;
    poke_word(k_answer + 0x50, renewed);
    EXPECT_EQ(call(0x8002AB74u, 0), renewed);
    ASSERT_EQ(combat().hit_count, 1u);
    EXPECT_EQ(combat().hits[0].enemy, kept);
    ASSERT_EQ(combat().solid_count, 1u);
    EXPECT_EQ(combat().solids[0].actor, kept);
    EXPECT_EQ(combat().hits[1].enemy, 0u) << "the vacated entry is cleared";
    // A secondary actor records its allocating seat.
    poke_word(k_answer + 0x50, secondary);
    call(0x8002AB74u, 0);
    EXPECT_EQ(velk_coop_secondary_allocation_owner(secondary), 1);
    // Unlike a hit, an allocation must not be evaluated for each player, as a second run would
    // allocate again.
    EXPECT_EQ(markers(0x8002AB74u).size(), 1u) << "the allocator runs once";
}

// The combat section --------------------------------------------------------------------------

std::vector<u8> section_bytes()
{
    std::vector<u8> out;
    EXPECT_TRUE(coop_walk_to_bytes(velk_coop_combat_snapshot, &out));
    return out;
}
// Returns 1 if the section is accepted and 0 if refused. The capacity is the exact size of the
// input, which is how a section cut short gets noticed.
int section_read(const std::vector<u8>& in, u32 mode)
{
    VelkSnapshotWalk w;
    w.mode = mode;
    w.in = in.data();
    w.capacity = u32(in.size());
    return velk_coop_combat_snapshot(&w);
}

// The addresses ascend within each table, as the section demands, and touch its limits: 0x801FFFFC
// is the last word of main RAM, and 0x9F000040 lies in mod memory.
void some_combat_state(VelkCoopCombat& c)
{
    c.solid_count = 2;
    c.solids[0] = {0x8013BED0u, {1, 2, 3, 4}};
    c.solids[1] = {0x9F000040u, {5, 6, 7, 8}};
    c.hit_count = 3;
    c.hits[0] = {0x80010000u, 9, 10};
    c.hits[1] = {0x8013BF6Cu, 11, 12};
    c.hits[2] = {0x801FFFFCu, 13, 14};
    c.second_effect_owner[3] = 1;
    c.secondary_owner[30] = 2;
    c.particles[5] = {-70000, 123456, 1, 0x2A};
    c.particles[6] = {555, 666, 0, 7}; // inactive: its position does not count
    c.armor_owner = 1;
    c.armor_skip_update = 1;
    c.actor_function = 0x80100040u;
    c.actor_pool = VELK_ENEMY_POOL_ROUTINE;
    c.actor_owner = 1;
    c.actor_campaign = 1;
}

// The hash is the value the digest starts from. Solids and hits stop at their counts, while owners
// and particles go in whole; an inactive particle keeps its position here, so the model must leave
// it out by itself. With a count of 0 the loop adds no key at all.
Json model_state(const VelkCoopCombat& c, u32 hash)
{
    Json j = {{"hash", hash}};
    for (u32 i = 0; i < c.solid_count; i++)
        j["solids"].push_back({c.solids[i].actor, std::vector<u8>(c.solids[i].b, c.solids[i].b + 4)});
    for (u32 i = 0; i < c.hit_count; i++)
        j["hits"].push_back({c.hits[i].enemy, c.hits[i].first, c.hits[i].second});
    j["second_effect_owner"] = std::vector<u8>(c.second_effect_owner, c.second_effect_owner + 32);
    j["secondary_owner"] = std::vector<u8>(c.secondary_owner, c.secondary_owner + 32);
    for (const VelkParticleEntry& p : c.particles)
        j["particles"].push_back({p.x, p.y, p.active, p.byte14});
    j["armor_owner"] = c.armor_owner;
    j["armor_skip_update"] = c.armor_skip_update;
    j["actor_function"] = c.actor_function;
    j["actor_pending"] = c.actor_pending;
    j["actor_pool"] = c.actor_pool;
    j["actor_call"] = c.actor_call;
    j["actor_suspended"] = c.actor_suspended;
    j["actor_owner"] = c.actor_owner;
    j["actor_campaign"] = c.actor_campaign;
    j["pool_first_freeze"] = c.pool_first_freeze;
    return j;
}

TEST_F(CoopCombat, TheDigestPartIsAnIndependentFnvOverTheSectionsOrder)
{
    some_combat_state(combat());
    const u32 digest = velk_coop_combat_digest(VELK_FNV_BASIS);
    EXPECT_EQ(python("combat", model_state(combat(), VELK_FNV_BASIS)), std::to_string(digest) + "\n");
    combat().particles[6].x ^= 1;
    EXPECT_EQ(velk_coop_combat_digest(VELK_FNV_BASIS), digest) << "an inactive particle's position";
    combat().particles[6].active = 1;
    EXPECT_NE(velk_coop_combat_digest(VELK_FNV_BASIS), digest) << "a particle's active byte";
    // Put back first, so that the difference below comes from the hit entry alone.
    combat().particles[6].active = 0;
    combat().hits[1].second ^= 1;
    EXPECT_NE(velk_coop_combat_digest(VELK_FNV_BASIS), digest) << "a partner copy";
}

TEST_F(CoopCombat, TheSectionReadsBackAndRefusesBrokenRulesWithTheLiveStateUnchanged)
{
    some_combat_state(combat());
    const std::vector<u8> good = section_bytes();
    EXPECT_EQ(good.size(), 4 + 2 * 8 + 4 + 3 * 6 + 32 + 32 + 64 * 10 + 2u);
    // Offsets: solids from 4 (8 bytes each), hits after them (6 bytes each), then the owners.
    const size_t hits = 4 + 2 * 8, owners = hits + 4 + 3 * 6, particles = owners + 64, armor = particles + 640;
    // Each row spoils one byte of a good section. Addresses are little-endian, so their top byte
    // is at +3: 0x7F there turns the first solid, 0x8013BED0, into 0x7F13BED0, and 0x80 turns the
    // second, 0x9F000040, into 0x80000040, which is below the first.
    struct Case {
        const char* what;
        size_t at;
        u8 value;
    } cases[] = {
        {"257 solids", 1, 0x01},
        {"a solid below guest RAM", 4 + 3, 0x7F},
        {"solids out of order", 4 + 8 + 3, 0x80},
        {"a hit address of 0", hits + 4 + 3, 0x00},
        {"a hit just past guest RAM", hits + 4 + 2 * 6 + 2, 0x20},
        {"a hit address in no window", hits + 4 + 2 * 6 + 3, 0x90},
        {"equal hit addresses", hits + 4 + 6 + 1, 0x00},
        {"an effect owner of 2", owners, 2},
        {"a secondary owner of 3", owners + 32, 3},
        {"a particle active byte of 2", particles + 8, 2},
        {"a mech owner of 2", armor, 2},
        {"a skip flag of 2", armor + 1, 2},
    };
    // Being static, it can be used by the lambda further down without a capture.
    static VelkCoopCombat before;
    std::memcpy(&before, &combat(), sizeof before); // padding included: compared bytewise
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> r = good;
        // One changed byte cannot make these two addresses equal, so the first hit's whole address
        // is copied over the second's; the row's offset and value go unused.
        if (std::string(c.what) == "equal hit addresses")
            std::memcpy(&r[hits + 4 + 6], &r[hits + 4], 4);
        else
            r[c.at] = c.value;
        EXPECT_EQ(section_read(r, VELK_WALK_VALIDATE), 0);
        EXPECT_EQ(section_read(r, VELK_WALK_READ), 0);
        // A read must therefore check the whole section before it stores any of it.
        EXPECT_EQ(std::memcmp(&combat(), &before, sizeof before), 0) << "the live state is unchanged";
    }
    std::vector<u8> shorter(good.begin(), good.end() - 1);
    EXPECT_EQ(section_read(shorter, VELK_WALK_READ), 0);
    // A good section read over other state brings it back and clears the entries beyond the counts.
    std::memset(&combat(), 0, sizeof(VelkCoopCombat));
    combat().hits[5] = {0x80100000u, 1, 1};
    combat().actor_function = before.actor_function; // not in the section
    combat().actor_pool = before.actor_pool;
    combat().actor_owner = before.actor_owner;
    combat().actor_campaign = before.actor_campaign;
    ASSERT_EQ(section_read(good, VELK_WALK_READ), 1);
    EXPECT_EQ(section_bytes(), good);
    // The digest works on the live state only, so the lambda swaps the saved state in, hashes it
    // and swaps the live one back. It restores before returning, so the order in which the two
    // arguments are evaluated does not matter.
    EXPECT_EQ(velk_coop_combat_digest(VELK_FNV_BASIS), [] {
        VelkCoopCombat& live = g_velk_coop_combat;
        static VelkCoopCombat kept;
        std::memcpy(&kept, &live, sizeof kept);
        std::memcpy(&live, &before, sizeof live);
        const u32 d = velk_coop_combat_digest(VELK_FNV_BASIS);
        std::memcpy(&live, &kept, sizeof live);
        return d;
    }());
    EXPECT_EQ(combat().hits[5].enemy, 0u) << "an entry beyond the count is cleared";
}

} // namespace
