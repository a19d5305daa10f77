// Boss balance: a boss takes half of the first hero's damage and four tenths of the second
// hero's (remainders carried per boss and bank); its post-hit cooldown is kept per player (or
// halved when shared), a player is refused while its own cooldown runs, and the partner may
// hit a boss shielded only by the first player's hit. A rejected hit rolls the bookkeeping back.
#include <cstring>

#include "game/coop/coop_balance.h"
#include "game/coop/coop_balance_state.h"
#include "game/coop/coop_combat_state.h"
#include "game/coop/coop_quirks.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_host.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "runtime/core/cpu/cpu_state.h"

VelkCoopBalance g_velk_coop_balance;

namespace {

VelkCoopBalance& b = g_velk_coop_balance;

constexpr uint32_t k_invulnerable_table = 0x801060F0u;
constexpr uint32_t k_boss_hit = 0x8002DE30u;
constexpr uint32_t k_named_boss = 0x801721E0u, k_named_boss_on = 0x801721E4u;
constexpr uint32_t k_stun_store = 0x8006BE60u, k_s1_store = 0x80080C98u;

uint32_t rb(uint32_t a) { return psx_mod_read_byte(a); }
bool in_view() { return velk_combat_in_view() != 0; }
// Gives the enemy's index in the pool, negative for an address outside it. The per-boss rows are
// indexed with it, so callers check the sign or call boss() first.
int slot_of(uint32_t a) { return velk_pool_slot(a, VELK_ENEMY_POOL, VELK_ENEMY_SLOTS, VELK_ENEMY_BYTES); }

bool boss(uint32_t a)
{
    // The first byte must be non-zero for the slot to count. Kind 66 is settled by its byte at +2
    // alone, before the named boss is looked at; the named boss counts whatever its kind.
    if (slot_of(a) < 0 || !rb(a))
        return false;
    const uint32_t kind = rb(a + 1);
    if (kind == 66)
        return rb(a + 2) != 0;
    if (rb(k_named_boss_on) && psx_mod_read_word(k_named_boss) == a)
        return true;
    static constexpr uint8_t kinds[] = {8,  18, 33, 43, 45, 46, 47, 54, 56, 57,
                                        60, 61, 64, 65, 68, 69, 73, 74, 75};
    for (uint8_t k : kinds)
        if (kind == k)
            return true;
    return false;
}

uint32_t bank_of(uint32_t a)
{
    // Kind 74 uses banks 1 and 2, chosen by its byte at +145, so each has its own remainder and
    // cooldowns. Other kinds use bank 0.
    if (rb(a + 1) != 74)
        return 0;
    return rb(a + 145) == 1 ? 1 : 2;
}

// The shot slot of a saber move, or -1.
int saber_slot(uint32_t shot)
{
    const int m = velk_pool_slot(shot, VELK_SHOT_TABLE, VELK_SHOT_COUNT, VELK_SHOT_RECORD_BYTES);
    // Only hero 1 has these moves. The slot returned also serves as a bit number in the 16-bit
    // melee_used masks.
    if (m < 0 || rb(VELK_PLAYER_RECORD + 2) != 1)
        return -1;
    const uint32_t kind = rb(shot + 1);
    return (kind >= 24 && kind <= 28) || kind == 34 ? m : -1;
}

bool live() { return b.enabled && velk_coop_ready() && !in_view(); }
uint32_t seat_in_record() { return velk_coop_projected() ? 1 : 0; }

void forget_slot(int s)
{
    // Drops what was learned about the slot's last occupant. melee_generation stays, because it
    // belongs to shot slots and not to bosses.
    std::memset(b.rows.fraction[s], 0, sizeof b.rows.fraction[s]);
    std::memset(b.immunity[s], 0, sizeof b.immunity[s]);
    std::memset(b.rows.vulnerable_table[s], 0, sizeof b.rows.vulnerable_table[s]);
    std::memset(b.cooldown_offset[s], 0, sizeof b.cooldown_offset[s]);
    std::memset(b.cooldown_half[s], 0, sizeof b.cooldown_half[s]);
    std::memset(b.rows.melee_hits[s], 0, sizeof b.rows.melee_hits[s]);
    std::memset(b.rows.melee_used[s], 0, sizeof b.rows.melee_used[s]);
}

void clear_update()
{
    // Clears what lives for one actor update; the per-slot rows carry on to the next one.
    b.current_actor = b.saber_chain = b.damage_owner = b.accepted_damage = 0;
    std::memset(b.saved_fraction, 0, sizeof b.saved_fraction);
    std::memset(b.saved_vulnerable_table, 0, sizeof b.saved_vulnerable_table);
    std::memset(b.saved_melee_hits, 0, sizeof b.saved_melee_hits);
    std::memset(b.saved_melee_used, 0, sizeof b.saved_melee_used);
}

// The boss's health after raw damage scaled for the hero; the remainder is carried.
int32_t scaled_damage(uint32_t boss_actor, uint32_t raw, bool second_hero)
{
    const int s = slot_of(boss_actor);
    const uint32_t bank = bank_of(boss_actor);
    // Works in tenths, 5 per point for the first hero and 4 for the second, and carries what is
    // left over. Two first-hero hits of 3 give 15, so 1 off and 5 carried, then 20, so 2 off and 0
    // carried. The carry is shared by both heroes and stays below 10.
    const uint32_t t = raw * (second_hero ? 4 : 5) + b.rows.fraction[s][bank];
    const uint32_t applied = t / 10;
    b.rows.fraction[s][bank] = uint8_t(t % 10);
    // The tally holds raw, unscaled damage, and only for the boss whose update is running;
    // damage_reaction and project_contact read it.
    if (boss_actor == b.current_actor) {
        b.accepted_damage += raw;
        b.damage_owner = velk_coop_projected() ? 2 : 1;
        // damage_owner is 1 or 2, so 2 - damage_owner is the other player's index: owner 1 looks
        // at entry 1, owner 2 at entry 0.
        if (b.per_player && b.immunity[s][bank][2 - b.damage_owner])
            psx_mod_counter_add("velk.coop.boss-hit-during-partner-cooldown", 1);
    }
    psx_mod_counter_add("velk.coop.scaled-boss-hit", 1);
    psx_mod_counter_add("velk.coop.boss-damage-before-scaling", raw);
    if (second_hero)
        psx_mod_counter_add("velk.coop.tavish-boss-damage-before-scaling", raw);
    psx_mod_counter_add("velk.coop.boss-damage-after-scaling", applied);
    // The result is signed, so a hit larger than the remaining health gives a negative number
    // instead of wrapping to a large one.
    return int32_t(rb(boss_actor + 92)) - int32_t(applied);
}

void damage(CPUState* cpu, uint32_t)
{
    // At the hooked instruction a0 is the boss, a1 the shot, v0 the raw damage and a3 a table
    // address; the new health is handed back in v1.
    const uint32_t a0 = cpu->gpr[4], raw = cpu->gpr[2], shot = cpu->gpr[5], table = cpu->gpr[7];
    if (!live() || !boss(a0) || raw < 1 || raw > 255)
        return;
    const uint32_t health = rb(a0 + 92);
    if (health < 1 || health > 126)
        return;
    cpu->gpr[3] = uint32_t(scaled_damage(a0, raw, rb(VELK_PLAYER_RECORD + 2) == 1));
    // A boss hit outside its own update gets the scaled health, but none of the bookkeeping below,
    // which relies on the copies taken in velk_coop_balance_begin.
    if (a0 != b.current_actor)
        return;
    const int s = slot_of(a0);
    const uint32_t bank = bank_of(a0);
    // Remembers the table under which the boss could last be hit, so project_contact can put it
    // back. Only even addresses inside main RAM are accepted, and never the invulnerable table
    // itself.
    if (table >= 0x80010000u && table < 0x80200000u && table != k_invulnerable_table && !(table & 1))
        b.rows.vulnerable_table[s][bank] = table;
    const int m = saber_slot(shot);
    if (m < 0) {
        b.saber_chain = 0;
        return;
    }
    const uint32_t owner = b.damage_owner - 1;
    const uint32_t generation = b.melee_generation[owner][m];
    // Marks the hit as part of a combo, which cooldown() rewards with a shorter wait. Any other
    // kind of shot has already ended the chain above.
    b.saber_chain = generation != 0 || rb(shot + 1) == 24 || rb(shot + 1) == 25;
    if (b.per_player) {
        b.rows.melee_hits[s][bank][owner] = generation;
        // The bit records that this move has hit this boss; it stays set until melee_spawned sees
        // a new move in the same slot.
        b.rows.melee_used[s][bank][owner] |= uint16_t(1u << m);
    }
}

void melee_spawned(CPUState* cpu, uint32_t)
{
    const uint32_t shot = cpu->gpr[4];
    if (!live() || !b.per_player || velk_pool_slot(shot, VELK_SHOT_TABLE, VELK_SHOT_COUNT, VELK_SHOT_RECORD_BYTES) < 0 ||
        rb(shot + 4) != 0)
        return;
    const int m = saber_slot(shot);
    if (m < 0)
        return;
    const uint32_t p = seat_in_record();
    b.next_melee[p] += 1;
    // Zero means that a slot has no generation, so the counter skips it when it wraps.
    if (b.next_melee[p] == 0)
        b.next_melee[p] = 1;
    b.melee_generation[p][m] = b.next_melee[p];
    // A new move in slot m has hit nothing yet, so its bit is cleared for this player in every
    // boss and bank.
    for (auto& slot : b.rows.melee_used)
        for (auto& bank : slot)
            bank[p] &= uint16_t(~(1u << m));
    psx_mod_counter_add("velk.coop.boss-melee-lifetimes", 1);
}

uint32_t cooldown_field(uint32_t boss_actor, int s, uint32_t bank)
{
    // An offset of 0 means the field is not known, and this would then read the start of the
    // actor. Callers test cooldown_offset first.
    const uint32_t at = boss_actor + b.cooldown_offset[s][bank];
    return b.cooldown_half[s][bank] ? psx_mod_read_half(at) : rb(at);
}
void set_cooldown_field(uint32_t boss_actor, int s, uint32_t bank, uint32_t v)
{
    const uint32_t at = boss_actor + b.cooldown_offset[s][bank];
    if (b.cooldown_half[s][bank])
        psx_mod_write_half(at, v);
    else
        psx_mod_write_byte(at, v);
}

void cooldown(CPUState* cpu, uint32_t address)
{
    // The boss is in s0 at these stores, except at k_s1_store, where it is in s1. The value about
    // to be stored is in v0.
    const uint32_t boss_actor = cpu->gpr[address == k_s1_store ? 17 : 16];
    if (!live() || !boss(boss_actor))
        return;
    const int s = slot_of(boss_actor);
    const uint32_t bank = bank_of(boss_actor);
    // This comes before the range test on v0, so it applies in shared mode as well and whatever
    // cooldown is being stored.
    if (address == k_stun_store && boss_actor == b.current_actor && b.damage_owner && rb(boss_actor + 1) == 54 &&
        rb(boss_actor + 4) == 1 && rb(boss_actor + 5) == 10 && (cpu->gpr[4] == 15 || cpu->gpr[4] == 6)) {
        cpu->gpr[4] = 1;
        psx_mod_counter_add("velk.coop.krell-stun-restarts-suppressed", 1);
    }
    const uint32_t v0 = cpu->gpr[2];
    // Values of 0, 1 and 255 pass unchanged.
    if (v0 < 2 || v0 > 254)
        return;
    if (!b.per_player) {
        // Halving rounds up, so 15 becomes 8 and 2 becomes 1, and a cooldown never turns into 0.
        cpu->gpr[2] = (v0 + 1) / 2;
        psx_mod_counter_add("velk.coop.shorter-boss-cooldown", 1);
        return;
    }
    // Without an accepted hit in this update the store is not a post-hit cooldown and keeps the
    // game's value.
    if (boss_actor != b.current_actor || !b.damage_owner)
        return;
    // A stored 30 becomes 15, or 4 inside a saber chain. At 8 and below the half is already 4 or
    // less, so the chain changes nothing.
    uint32_t e = (v0 + 1) / 2;
    if (v0 > 8 && b.saber_chain) {
        e = 4;
        psx_mod_counter_add("velk.coop.tavish-combo-cooldown", 1);
    }
    b.immunity[s][bank][b.damage_owner - 1] = uint8_t(e);
    // The field's place is read from the store instruction itself: 0xA2020061 is a byte store
    // (0x28) through s0 at offset 97. A store through another base register fails the test and
    // leaves the known offset alone. The upper limit for halves is one lower so that both bytes
    // stay within 155.
    const uint32_t word = psx_mod_read_word(address);
    const uint32_t op = word >> 26, base = (word >> 21) & 31, offset = word & 0xFFFF;
    if ((op == 0x28 || op == 0x29) && (base == 16 || base == 17) && offset >= 96 &&
        offset <= (op == 0x29 ? 154u : 155u)) {
        b.cooldown_offset[s][bank] = uint8_t(offset);
        b.cooldown_half[s][bank] = op == 0x29;
    }
    // The boss's own field gets the shorter of the two cooldowns, so it opens for whichever player
    // is ready first. With 15 for one player and 0 for the other the game stores 1, the value
    // project_contact waits for.
    const uint32_t lower = b.immunity[s][bank][0] < b.immunity[s][bank][1] ? b.immunity[s][bank][0]
                                                                          : b.immunity[s][bank][1];
    cpu->gpr[2] = lower < 1 ? 1 : lower;
    psx_mod_counter_add("velk.coop.per-player-boss-cooldown", 1);
}

void rejected_hit(CPUState* cpu, uint32_t)
{
    const uint32_t a = cpu->gpr[16];
    if (!b.enabled || in_view() || !b.current_actor || a != b.current_actor)
        return;
    const int s = slot_of(a);
    if (s < 0)
        return;
    // The copies date from the start of this update, so the rollback covers everything the
    // update's hits changed in these rows, not just the last hit.
    std::memcpy(b.rows.fraction[s], b.saved_fraction, sizeof b.saved_fraction);
    std::memcpy(b.rows.melee_hits[s], b.saved_melee_hits, sizeof b.saved_melee_hits);
    std::memcpy(b.rows.melee_used[s], b.saved_melee_used, sizeof b.saved_melee_used);
    std::memcpy(b.rows.vulnerable_table[s], b.saved_vulnerable_table, sizeof b.saved_vulnerable_table);
    b.saber_chain = b.damage_owner = b.accepted_damage = 0;
}

void damage_reaction(CPUState* cpu, uint32_t)
{
    const uint32_t a = cpu->gpr[17];
    if (!b.enabled || in_view() || !b.current_actor || a != b.current_actor || !boss(a) || !b.accepted_damage)
        return;
    // The hooked instruction tests whether s0 is below 4. Giving it the raw tally keeps the boss's
    // reaction as strong as before scaling: 6 raw points scale to 3, which would fall below the
    // limit.
    cpu->gpr[16] = b.accepted_damage;
}

void cut_snare(CPUState* cpu, uint32_t)
{
    const uint32_t a = cpu->gpr[16];
    if (!live() || !boss(a) || rb(a + 1) != 43)
        return;
    const uint32_t health = rb(a + 92);
    // A fixed hit of 4 counted at the first hero's rate. It makes 20 tenths, so 2 points come off
    // and the carried remainder does not change.
    if (health >= 1 && health <= 126)
        cpu->gpr[2] = uint32_t(scaled_damage(a, 4, false));
}

bool option_is(const char* key, const char* value)
{
    char text[16];
    psx_mod_current_option_value(key, text, sizeof text);
    return std::strcmp(text, value) == 0;
}

} // namespace

void velk_coop_balance_activate(void)
{
    std::memset(&b, 0, sizeof b);
    // Scaling needs the exact text "true", while any cooldown setting other than "shared" means
    // per player.
    b.enabled = option_is("boss_scaling", "true");
    b.per_player = option_is("boss_cooldowns", "shared") ? 0 : 1;
    if (b.enabled)
        psx_mod_counter_add("velk.coop.boss-scaling-enabled", 1);
}

void velk_coop_balance_reset(void)
{
    // The two options outlive the reset; everything else goes back to zero.
    const uint32_t enabled = b.enabled, per_player = b.per_player;
    std::memset(&b, 0, sizeof b);
    b.enabled = enabled;
    b.per_player = per_player;
}

void velk_coop_balance_forget(uint32_t address)
{
    const int s = slot_of(address);
    if (s >= 0)
        forget_slot(s);
}

void velk_coop_balance_begin(uint32_t actor)
{
    const int s = slot_of(actor);
    if (!b.enabled || in_view() || s < 0)
        return;
    // A zero byte at +4 marks an actor that has not started yet, so the rows left by the slot's
    // previous occupant are dropped.
    if (rb(actor + 4) == 0)
        forget_slot(s);
    b.current_actor = actor;
    b.saber_chain = b.damage_owner = b.accepted_damage = 0;
    // Cooldowns run down by one for each update of this actor, in all banks, including the one not
    // in use at the moment.
    if (b.per_player)
        for (auto& bank : b.immunity[s])
            for (uint8_t& ticks : bank)
                if (ticks)
                    ticks--;
    // Copied after the forgetting above, so rejected_hit cannot bring back a previous occupant's
    // rows.
    std::memcpy(b.saved_fraction, b.rows.fraction[s], sizeof b.saved_fraction);
    std::memcpy(b.saved_vulnerable_table, b.rows.vulnerable_table[s], sizeof b.saved_vulnerable_table);
    std::memcpy(b.saved_melee_hits, b.rows.melee_hits[s], sizeof b.saved_melee_hits);
    std::memcpy(b.saved_melee_used, b.rows.melee_used[s], sizeof b.saved_melee_used);
}

void velk_coop_balance_end(void)
{
    const uint32_t a = b.current_actor;
    const int s = a ? slot_of(a) : -1;
    if (s >= 0) {
        const uint32_t bank = bank_of(a);
        // At zero health the remainder is dropped, so it cannot add to damage on a later health
        // bar.
        if (rb(a + 92) == 0)
            b.rows.fraction[s][bank] = 0;
        // The learned field is forgotten once the boss has left the invulnerable table or the
        // field has run out; project_contact then has nothing to act on until the next hit.
        if (b.cooldown_offset[s][bank] &&
            (psx_mod_read_word(a + 88) != k_invulnerable_table || cooldown_field(a, s, bank) == 0)) {
            b.cooldown_offset[s][bank] = 0;
            b.cooldown_half[s][bank] = 0;
        }
    }
    clear_update();
}

int velk_coop_balance_hit_allowed(uint32_t boss_actor, uint32_t seat)
{
    // Answers 1 for whatever these rules do not cover, such as ordinary enemies or shared
    // cooldowns. Passing boss() also ensures the slot below is not negative.
    if (!b.enabled || !b.per_player || in_view() || seat >= 2 || !boss(boss_actor))
        return 1;
    if (b.immunity[slot_of(boss_actor)][bank_of(boss_actor)][seat]) {
        psx_mod_counter_add("velk.coop.boss-repeat-hit-blocked", 1);
        return 0;
    }
    return 1;
}

int velk_coop_balance_contact_allowed(uint32_t boss_actor, uint32_t attack, uint32_t seat)
{
    if (!velk_coop_balance_hit_allowed(boss_actor, seat))
        return 0;
    // Tested again because a 1 from hit_allowed may also mean that the rules do not apply at all.
    if (!b.enabled || !b.per_player || in_view() || seat >= 2 || !boss(boss_actor))
        return 1;
    const int m = saber_slot(attack);
    if (m < 0)
        return 1;
    const int s = slot_of(boss_actor);
    const uint32_t bank = bank_of(boss_actor);
    const uint32_t hit_id = rb(attack + 100);
    // The boss keeps the id of the last attack that hit it at +101. When a new move carries the
    // same id and has not hit yet, the id is cleared so that the move is not taken for a repeat of
    // the old one.
    if (b.melee_generation[seat][m] && !(b.rows.melee_used[s][bank][seat] & (1u << m)) &&
        b.rows.melee_hits[s][bank][seat] && hit_id && hit_id == rb(boss_actor + 101))
        psx_mod_write_byte(boss_actor + 101, 0);
    return 1;
}

int velk_coop_balance_project_contact(CPUState* cpu, uint32_t address)
{
    const uint32_t a = cpu->gpr[4];
    if (address != k_boss_hit || b.contact_call || !b.enabled || !b.per_player || a != b.current_actor ||
        !boss(a) || !velk_coop_ready() || in_view())
        return 0;
    const int s = slot_of(a);
    const uint32_t bank = bank_of(a);
    const uint32_t table = b.rows.vulnerable_table[s][bank];
    // Steps in only in the last tick of the shield, when the field is exactly 1 and both the
    // field's offset and an earlier vulnerable table are known.
    if (!b.cooldown_offset[s][bank] || !table || psx_mod_read_word(a + 88) != k_invulnerable_table ||
        cooldown_field(a, s, bank) != 1)
        return 0;
    // The call below goes to the hooked address again, and this flag lets it through to the game's
    // routine.
    b.contact_call = 1;
    psx_mod_write_word(a + 88, table);
    set_cooldown_field(a, s, bank, 0);
    const uint32_t before = b.accepted_damage;
    const uint32_t result = velk_coop_call(cpu, address, a, cpu->gpr[5]);
    // Accepted damage is at least 1, so an unchanged tally means that nothing landed, and the
    // shield and its last tick are put back. After a hit the values written by the game stay.
    if (b.accepted_damage == before) {
        psx_mod_write_word(a + 88, k_invulnerable_table);
        set_cooldown_field(a, s, bank, 1);
    } else {
        psx_mod_counter_add("velk.coop.boss-ready-partner-table", 1);
    }
    b.contact_call = 0;
    return velk_coop_finish(cpu, result);
}

int velk_coop_balance_flash_ticks(uint32_t boss_actor)
{
    if (!b.enabled || !b.per_player || !velk_coop_ready() || !boss(boss_actor) || rb(boss_actor + 4) != 1 ||
        !rb(boss_actor + 92))
        return 0;
    const uint8_t* ticks = b.immunity[slot_of(boss_actor)][bank_of(boss_actor)];
    // The longer cooldown is returned, so the flash lasts until both players can hit again.
    return ticks[0] > ticks[1] ? ticks[0] : ticks[1];
}

// A snapshot between begin and end, or during a projected contact, would catch half-changed rows,
// so neither may be running.
int velk_coop_balance_ready(void) { return b.current_actor == 0 && !b.contact_call; }

extern "C" int velk_register_coop_balance(void)
{
    const char* id = "velk.coop";
    int ok = psx_mod_register_function_entry_plugin(id, 0x80097EECu, melee_spawned);
    const auto at = [&](uint32_t address, uint32_t word, PsxModHookFn fn) {
        ok &= psx_mod_register_instruction_plugin(id, address, word, fn);
    };
    at(0x8002DF08u, 0x94820042u, damage);
    at(0x8007D8CCu, 0xA203005Cu, rejected_hit);
    at(0x80088EF8u, 0x2A100004u, damage_reaction);
    at(0x80064CD4u, 0xA202005Cu, cut_snare);
    // Each entry pairs a store's address with its instruction word, and all of them store v0.
    // cooldown() finds the boss in s0 unless the address is k_s1_store, so a new store using
    // another register needs its own case there.
    static constexpr uint32_t stores[][2] = {
        {0x80063AB4u, 0xA602008Au}, {0x80047F8Cu, 0xA2020061u}, {0x80047FACu, 0xA2020061u},
        {0x800509A8u, 0xA2020061u}, {0x8006BE60u, 0xA2020080u}, {0x80071E98u, 0xA202008Au},
        {0x8007FDA0u, 0xA202008Au}, {0x800725A0u, 0xA2020094u}, {0x800754CCu, 0xA2020093u},
        {0x800754F8u, 0xA2020093u}, {0x80075520u, 0xA2020093u}, {0x80078B34u, 0xA2020084u},
        {0x80078B48u, 0xA2020084u}, {0x8007D964u, 0xA2020092u}, {0x8007D970u, 0xA2020092u},
        {0x80080C98u, 0xA2220088u}, {0x80084FBCu, 0xA2020091u}, {0x80085194u, 0xA2020091u},
        {0x80086240u, 0xA202008Du}, {0x8008CEC0u, 0xA202008Bu}, {0x8008CEC8u, 0xA202008Bu},
        {0x8008F338u, 0xA022B8A4u}, {0x800913ECu, 0xA202008Fu}};
    for (const auto& store : stores)
        at(store[0], store[1], cooldown);
    return ok;
}
