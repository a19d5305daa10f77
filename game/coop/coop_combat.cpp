// Combat routing: the canonical call that judges a hooked routine with the first player in
// the player record (and once more for the partner where the game would only ask the one
// player), the hit and solid-contact routing with each player's private copy of the bytes an
// enemy keeps per player, the boss hooks that must see the player who really hit, and the
// registration of every combat hook.
#include <cstring>
#include <initializer_list>

#include "game/coop/coop_balance.h"
#include "game/coop/coop_combat.h"
#include "game/coop/coop_combat_state.h"
#include "game/coop/coop_departure.h"
#include "game/coop/coop_floors.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_snare.h"
#include "game/coop/coop_warp.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "render/pipeline/render_pass.h"
#include "runtime/core/cpu/cpu_state.h"

// Asks the game's one-player hit and contact routines up to once per seat, swapping the partner
// into the player record for the second call. A hooked touch, attack or solid contact enters its
// filter, then normally velk_coop_combat_canonical_call, which first steps out of an update the
// partner owns, and then the handler that calls the game routine. Bytes an enemy or solid actor
// keeps for one player are exchanged with copies in two tables sorted by address. The boss hooks
// run inside those calls or inside an actor update and rely on the flags and reaction fields in
// the shared state.
VelkCoopCombat g_velk_coop_combat;

namespace {

VelkCoopCombat& c = g_velk_coop_combat;

constexpr uint32_t k_touch = 0x8002D9BCu, k_attack = 0x8002DD04u, k_boss_hit = 0x8002DE30u;
constexpr uint32_t k_solid = 0x8002E184u;
constexpr uint32_t k_damage_table_a = 0x80107E84u, k_damage_table_b = 0x80107DFCu, k_damage_table_c = 0x80108204u;

uint32_t reg(CPUState* cpu, int r) { return cpu->gpr[r]; }
bool ram_actor(uint32_t a) { return (a & 3) == 0 && a >= 0x80010000u && a <= 0x80200000u; }

// Binary search for the first key not below address; the table must be in ascending order. A miss
// returns the insertion point negated, less one, so that a miss at 0 differs from a hit at 0: with
// keys 0x80020000 and 0x80030000, address 0x80028000 ends at lo = 1 and returns -2, and -(-2) - 1
// gives back 1. An empty table returns -1.
template <typename Entry, typename Key>
int find(const Entry* table, uint32_t count, uint32_t address, Key key)
{
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (key(table[mid]) < address)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < count && key(table[lo]) == address ? int(lo) : -int(lo) - 1;
}
uint32_t solid_key(const VelkSolidEntry& e) { return e.actor; }
uint32_t hit_key(const VelkHitEntry& e) { return e.enemy; }

// Closes the gap so the sort order holds, then zeroes the freed last slot. The index must be below
// count.
template <typename Entry>
void remove_at(Entry* table, uint32_t& count, int index)
{
    std::memmove(table + index, table + index + 1, (count - uint32_t(index) - 1) * sizeof(Entry));
    count--;
    std::memset(table + count, 0, sizeof(Entry));
}
// Returns a zeroed entry whose key the caller must fill in before the next search. There is no
// capacity check here: callers compare count with VELK_COMBAT_TABLE first, and the index has to be
// the insertion point that find encoded.
template <typename Entry>
Entry* insert_at(Entry* table, uint32_t& count, int index)
{
    std::memmove(table + index + 1, table + index, (count - uint32_t(index)) * sizeof(Entry));
    count++;
    std::memset(table + index, 0, sizeof(Entry));
    return table + index;
}

// The other seat's character byte while the seat switch has the partner in the record, or
// the partner's while it has not.
uint32_t partner_byte(uint32_t offset) { return velk_seat_byte(1, offset); }

// Hit routing -------------------------------------------------------------------------------

int accepted_hit_canonical(CPUState* cpu, uint32_t address)
{
    // Returning 0 leaves the call to the game routine. The combat_call test lets calls made while
    // a hit is already being judged pass through instead of being routed again.
    if (c.combat_call || !velk_coop_ready() || velk_coop_projected() || !velk_combat_stage_play())
        return 0;
    c.combat_call = 1;
    const uint32_t enemy = reg(cpu, 4), a1 = reg(cpu, 5);
    VelkHitEntry* entry = nullptr;
    if (address == k_attack) {
        // Cleared at each routed attack check, so a miss cannot leave an earlier hit's character
        // behind for attack_reaction_character.
        c.reaction_actor = c.reaction_character = 0;
        const int at = find(c.hits, c.hit_count, enemy, hit_key);
        if (at >= 0) {
            entry = &c.hits[at];
            psx_mod_write_byte(enemy + 101, entry->first);
        } else if (c.hit_count >= VELK_COMBAT_TABLE) {
            // With a full table entry stays null: the hit is still judged, but both calls then
            // work on the enemy's own byte +101.
            psx_mod_counter_add("velk.coop.hit-context-overflow", 1);
        } else {
            entry = insert_at(c.hits, c.hit_count, -at - 1);
            entry->enemy = enemy;
            // A new enemy's current byte becomes the first player's copy, while the partner's copy
            // starts at the zero insert_at left.
            entry->first = uint8_t(psx_mod_read_byte(enemy + 101));
        }
    }
    uint32_t result = 0, owner = 0;
    if (velk_coop_alive(0) && psx_mod_read_byte(VELK_FREEZE_BYTE) == 0) {
        result = velk_coop_call(cpu, address, enemy, a1);
        if (entry)
            entry->first = uint8_t(psx_mod_read_byte(enemy + 101));
        if (result)
            owner = 1;
    }
    // The partner is asked only when the first player's call gave 0 or was not made, so one hooked
    // call reports at most one player's hit.
    if (!result && velk_coop_alive(1) && partner_byte(0xBC) == 0) {
        if (entry)
            psx_mod_write_byte(enemy + 101, entry->second);
        velk_coop_enter_second();
        result = velk_coop_call(cpu, address, enemy, a1);
        velk_coop_leave_second();
        if (entry) {
            // The partner's value must be saved before the first player's goes back, because both
            // use the same enemy byte. Outside the partner's call the enemy holds the first
            // player's copy.
            entry->second = uint8_t(psx_mod_read_byte(enemy + 101));
            psx_mod_write_byte(enemy + 101, entry->first);
        }
        if (result) {
            owner = 2;
            psx_mod_counter_add(address == k_touch ? "velk.coop.p2-contact" : "velk.coop.p2-enemy-hit", 1);
        }
    }
    // Only an attack result from 1 to 126 inside an actor update is remembered. The character is
    // stored plus one so that 0 can mean none: character 1 is kept as 2.
    if (result >= 1 && result <= 126 && owner && address == k_attack && c.actor_call) {
        c.reaction_actor = enemy;
        c.reaction_character = 1 + (owner == 1 ? psx_mod_read_byte(VELK_CHARACTER_BYTE) : partner_byte(0x02));
    }
    c.combat_call = 0;
    return velk_coop_finish(cpu, result);
}

int accepted_hit(CPUState* cpu, uint32_t address)
{
    // A touch test by a secondary actor of kind 22 during its own update is answered for the
    // owning seat alone. The routine runs as it is when that seat is alive and the freeze byte is
    // clear; otherwise the answer is 0.
    if (address == k_touch && c.combat_call && c.actor_call && !c.actor_suspended) {
        const int slot = velk_pool_slot(reg(cpu, 4), VELK_SECONDARY_POOL, VELK_SECONDARY_SLOTS, VELK_SECONDARY_BYTES);
        if (slot >= 0 && psx_mod_read_byte(reg(cpu, 4) + 1) == 22) {
            if (velk_coop_alive(int(c.actor_owner)) && psx_mod_read_byte(VELK_FREEZE_BYTE) == 0)
                return 0;
            return velk_coop_finish(cpu, 0);
        }
    }
    return velk_coop_combat_canonical_call(cpu, address, accepted_hit_canonical);
}

int private_boss_hit(CPUState* cpu, uint32_t address)
{
    // Needs combat_call at 1, as accepted_hit_canonical sets it, because the seat being judged is
    // taken from who is in the record at that moment. A contact the balance module refuses gets
    // 126 in place of the routine's own result.
    if (c.combat_call != 1 || !velk_coop_ready() || velk_combat_in_view())
        return 0;
    if (velk_coop_balance_contact_allowed(reg(cpu, 4), reg(cpu, 5), velk_coop_projected() ? 1 : 0))
        return velk_coop_balance_project_contact(cpu, address);
    return velk_coop_finish(cpu, 126);
}

// Solid contacts ----------------------------------------------------------------------------

constexpr uint32_t k_contact_offsets[4] = {114, 118, 116, 120};

bool partner_takes_part(uint32_t actor)
{
    // A partner still arriving can take part as well as a living one. When this function answers
    // false, the caller drops the partner's entry, so its contact bytes start from zero the next
    // time it takes part.
    const bool arriving = velk_coop_lifecycle_arriving(1) && partner_byte(0) && partner_byte(3) &&
                          partner_byte(92) && (partner_byte(0x89) & 8);
    return (velk_coop_alive(1) || arriving) && partner_byte(4) == 1 && psx_mod_read_word(actor + 104) != 0;
}

int solid_player_contact_canonical(CPUState* cpu, uint32_t address)
{
    const uint32_t actor = reg(cpu, 4);
    if (c.solid_call || !velk_coop_ready() || velk_coop_projected() || !velk_combat_stage_play() ||
        !ram_actor(actor))
        return 0;
    c.solid_call = 1;
    // Read before the first player's call, which may change the byte; the partner's pass below
    // needs the earlier value.
    const uint8_t remembered = uint8_t(psx_mod_read_byte(actor + 118));
    const uint32_t result = velk_coop_call(cpu, address, actor, reg(cpu, 5));
    // Looked up after the call, so the index is right even if entries were dropped while it ran.
    const int at = find(c.solids, c.solid_count, actor, solid_key);
    if (partner_takes_part(actor)) {
        VelkSolidEntry* entry = nullptr;
        if (at >= 0) {
            entry = &c.solids[at];
        } else if (c.solid_count >= VELK_COMBAT_TABLE) {
            psx_mod_counter_add("velk.coop.solid-context-overflow", 1);
        } else {
            entry = insert_at(c.solids, c.solid_count, -at - 1);
            entry->actor = actor;
        }
        if (entry) {
            // The first player's four results are set aside and written back last, so the actor
            // itself goes on showing the first player's contact.
            uint8_t first[4];
            for (int i = 0; i < 4; i++)
                first[i] = uint8_t(psx_mod_read_byte(actor + k_contact_offsets[i]));
            velk_coop_enter_second();
            // The guard byte is zeroed for the partner's pass only; the value the first player's
            // call left is put back afterwards.
            const uint8_t guard = uint8_t(psx_mod_read_byte(VELK_SPECIAL_GUARD_BYTE));
            psx_mod_write_byte(VELK_SPECIAL_GUARD_BYTE, 0);
            // Index 1 is byte +118. If its top bit was set before the first player's call, the
            // partner starts from that earlier value: 0x81 goes in as 0x81 even when b[1] is 0.
            // The other bytes come from the partner's own copies.
            for (int i = 0; i < 4; i++)
                psx_mod_write_byte(actor + k_contact_offsets[i], i == 1 && (remembered & 0x80) ? remembered : entry->b[i]);
            velk_coop_call(cpu, address, actor, reg(cpu, 5));
            for (int i = 0; i < 4; i++)
                entry->b[i] = uint8_t(psx_mod_read_byte(actor + k_contact_offsets[i]));
            psx_mod_write_byte(VELK_SPECIAL_GUARD_BYTE, guard);
            velk_coop_leave_second();
            for (int i = 0; i < 4; i++)
                psx_mod_write_byte(actor + k_contact_offsets[i], first[i]);
            psx_mod_counter_add("velk.coop.p2-solid-contact", 1);
        }
    } else if (at >= 0) {
        remove_at(c.solids, c.solid_count, at);
    }
    c.solid_call = 0;
    // The caller sees the first player's result; the return value of the partner's call is
    // dropped.
    return velk_coop_finish(cpu, result);
}

int solid_player_contact(CPUState* cpu, uint32_t address)
{
    // The order decides who answers: a deferred portal contact is settled as 0, a busy snare
    // module gets the plain routine, then the snare may claim the contact, and only what is left
    // is routed to both players.
    if (velk_coop_projected() && velk_coop_lifecycle_defer_portal_solid(reg(cpu, 4)))
        return velk_coop_finish(cpu, 0);
    if (velk_coop_snare_busy())
        return 0;
    if (velk_coop_snare_contact(cpu, address))
        return 1;
    return velk_coop_combat_canonical_call(cpu, address, solid_player_contact_canonical);
}

// Boss hooks ---------------------------------------------------------------------------------

bool in_update() { return c.actor_call == 1 && !c.actor_suspended; }

// Puts the character of the player who hit into v0, provided s0 holds the actor that recorded the
// hit. A stored 2 gives 1; a stored 0 leaves v0 alone.
void attack_reaction_character(CPUState* cpu, uint32_t)
{
    if (!in_update() || c.combat_call || !velk_coop_ready() || velk_combat_in_view())
        return;
    if (reg(cpu, 16) == c.reaction_actor && (c.reaction_character == 1 || c.reaction_character == 2))
        cpu->gpr[2] = c.reaction_character - 1;
}

void counterpart_hit(CPUState* cpu, uint32_t)
{
    if (c.combat_call != 1 || !velk_coop_ready() || velk_combat_in_view() || !velk_combat_stage_play() ||
        psx_mod_read_byte(VELK_STAGE_BYTE) != 11 || psx_mod_read_byte(VELK_SECTION_BYTE) != 0 || reg(cpu, 2) != 255)
        return;
    const uint32_t enemy = reg(cpu, 4), index = reg(cpu, 6), table = reg(cpu, 7);
    if (velk_pool_slot(enemy, VELK_ENEMY_POOL, VELK_ENEMY_SLOTS, VELK_ENEMY_BYTES) < 0 || !psx_mod_read_byte(enemy))
        return;
    const uint32_t hero = psx_mod_read_byte(VELK_CHARACTER_BYTE), kind = psx_mod_read_byte(enemy + 1);
    if (hero == 0 && kind == 66 && psx_mod_read_byte(enemy + 2) < 2 && index < 24 &&
        (table == k_damage_table_a || table == k_damage_table_b)) {
        uint32_t e = 24;
        if (index == 0 || index == 23)
            e = 32;
        else if (index >= 19 && index <= 21)
            e = 26;
        else if (index == 5 || index == 14 || index == 22)
            e = 35;
        cpu->gpr[2] = psx_mod_read_byte(table + 2 * e);
        // The table base in a3 is moved so that adding 2 * index lands on entry e. Index 5 gives e
        // = 35 and a3 = table + 60; adding 10 reaches table + 70, the start of entry 35. v0 gets
        // that entry's first byte to match.
        cpu->gpr[7] = table + 2 * (e - index);
        psx_mod_counter_add("velk.coop.marren-corrick-hits", 1);
    } else if (hero == 1 && kind == 73 && table == k_damage_table_c &&
               ((index >= 24 && index <= 32) || index == 34)) {
        // Indexes 24 and 34 borrow entry 26: for 34, a3 becomes table - 16, and adding 68 reaches
        // table + 52. The others keep their own entry and a3. Both registers stay untouched when
        // the entry's second byte is 0.
        const uint32_t e = index == 24 || index == 34 ? 26 : index;
        if (psx_mod_read_byte(k_damage_table_c + 2 * e + 1)) {
            cpu->gpr[7] = table + 2 * (e - index);
            cpu->gpr[2] = 0;
        }
    }
}

void kestrin_release_partner(CPUState* cpu, uint32_t address)
{
    if (!in_update() || c.actor_pool != VELK_ENEMY_POOL_ROUTINE || !velk_coop_ready() || velk_combat_in_view())
        return;
    // The boss is in s1 at this one address and in s0 at the other hooked ones.
    const uint32_t boss = reg(cpu, address == 0x8007687Cu ? 17 : 16);
    if (velk_pool_slot(boss, VELK_ENEMY_POOL, VELK_ENEMY_SLOTS, VELK_ENEMY_BYTES) < 0 || !psx_mod_read_byte(boss) ||
        psx_mod_read_byte(boss + 1) != 60)
        return;
    // The player to release is the one not in the record, so the byte is changed in that seat's
    // saved body. With the partner projected, that is seat 0.
    const int other = velk_coop_projected() ? 0 : 1;
    uint8_t* body = (other == 0 ? velk_coop_first_body() : velk_coop_second_body())->bytes;
    if (body[VELK_BODY_PLAYER + 0xBA] == 1) {
        body[VELK_BODY_PLAYER + 0xBA] = 0;
        psx_mod_counter_add("velk.coop.kestrin-partner-releases", 1);
    }
}

} // namespace

int velk_combat_stage_play(void) { return psx_mod_read_byte(VELK_MODE_BYTE) == 6; }
int velk_combat_in_view(void) { return psx_mod_local_view_scope() != 0; }

// A miss can be any negative number, because find encodes the insertion point, so callers test for
// >= 0.
int velk_combat_find_solid(uint32_t actor) { return find(c.solids, c.solid_count, actor, solid_key); }
int velk_combat_find_hit(uint32_t enemy) { return find(c.hits, c.hit_count, enemy, hit_key); }

void velk_combat_forget_hit(uint32_t address)
{
    const int at = velk_combat_find_hit(address);
    if (at >= 0)
        remove_at(c.hits, c.hit_count, at);
}

// Dropping both entries keeps a later actor at the same address from inheriting the old one's
// contact and hit bytes.
void velk_combat_forget(uint32_t address)
{
    const int at = velk_combat_find_solid(address);
    if (at >= 0)
        remove_at(c.solids, c.solid_count, at);
    velk_combat_forget_hit(address);
}

int velk_coop_combat_canonical_call(CPUState* cpu, uint32_t address, VelkCombatHandler handler)
{
    if (c.actor_call != 1 || c.actor_owner == 0 || c.actor_suspended || !velk_coop_projected())
        return handler(cpu, address);
    // While this is set, in_update is false and a nested canonical call goes straight to its
    // handler.
    c.actor_suspended = 1;
    // The character byte has to be read here, while the record still holds the partner.
    psx_mod_write_byte(VELK_CAMPAIGN_BYTE, psx_mod_read_byte(VELK_CHARACTER_BYTE));
    velk_coop_leave_second();
    uint32_t result;
    // A call the handler declines is made here, with the first player in the record; returning 0
    // instead would let the routine run after the partner is back.
    if (handler(cpu, address))
        result = cpu->gpr[2];
    else
        result = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    velk_coop_enter_second();
    psx_mod_write_byte(VELK_CAMPAIGN_BYTE, c.actor_campaign);
    c.actor_suspended = 0;
    return velk_coop_finish(cpu, result);
}

uint8_t velk_coop_solid_contact_bits(uint32_t actor, int seat)
{
    if (seat == 0)
        return uint8_t(psx_mod_read_byte(actor + 114));
    if (seat != 1)
        return 0;
    const int at = velk_combat_find_solid(actor);
    // b[0] is the copy of +114. Without an entry the partner has no recorded contact, hence 0.
    return at >= 0 ? c.solids[at].b[0] : 0;
}

int velk_coop_combat_actor_context(void)
{
    if (c.personal_effect_call)
        return 1;
    // With the first player in the record a running update counts whoever owns it; with the
    // partner there, only one the partner owns does.
    if (c.actor_call == 1 && !c.actor_suspended)
        return !velk_coop_projected() || c.actor_owner == 1;
    return 0;
}

void velk_coop_combat_reset(void)
{
    // Nothing is cleared while the partner is in the record, not even the snare state, so a reset
    // has to come after the seat switch has ended.
    if (velk_coop_projected())
        return;
    velk_coop_snare_reset();
    std::memset(&c, 0, sizeof c);
}

int velk_coop_combat_ready(void)
{
    // These are the fields the snapshot does not carry, so 1 means that no call or update context
    // would be lost by taking one. Filled tables, owners, particles and armour flags do not count
    // against it.
    return !c.combat_call && !c.solid_call && !c.allocation_call && !c.aim_call && !c.effect_allocation_call &&
           !c.personal_effect_call && !c.particle_allocation_call && !c.particle_init_call && !c.armor_call &&
           !c.survivor_pool_call && !c.actor_call && !c.actor_suspended && !c.actor_owner && !c.actor_function &&
           !c.actor_pending && !c.actor_pool && !c.actor_campaign && !c.pool_first_freeze && !c.reaction_actor &&
           !c.reaction_character;
}

extern "C" int velk_register_coop_combat(void)
{
    const char* id = "velk.coop";
    int ok = 1;
    auto filter = [&](std::initializer_list<uint32_t> addresses, PsxModFilterFn fn) {
        // The &= carries on after a refusal, so the remaining hooks are still tried and a single
        // failure makes the final answer 0.
        for (uint32_t a : addresses)
            ok &= psx_mod_register_function_filter_plugin(id, a, fn);
    };
    auto instruction = [&](std::initializer_list<uint32_t> addresses, uint32_t word, PsxModHookFn fn) {
        for (uint32_t a : addresses)
            ok &= psx_mod_register_instruction_plugin(id, a, word, fn);
    };
    filter({k_touch, k_attack}, accepted_hit);
    filter({k_boss_hit}, private_boss_hit);
    filter({k_solid}, solid_player_contact);
    velk_register_coop_ownership_filters(&ok);
    instruction({0x8002DE84u}, 0xA0820063u, counterpart_hit);
    instruction({0x80050998u, 0x80071DE4u, 0x80072514u, 0x800753FCu, 0x80082644u, 0x800850DCu, 0x80091344u}, 0,
                attack_reaction_character);
    instruction({0x80075694u, 0x800763D0u, 0x800764D4u, 0x800767E4u, 0x8007687Cu, 0x800778C8u}, 0xA0201982u,
                kestrin_release_partner);
    velk_register_coop_ownership_updates(&ok);
    return ok;
}
