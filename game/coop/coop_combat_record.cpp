// The combat snapshot part and digest part: the two sorted tables, the ownership records and
// the mech hand-over flags. A read goes into a copy that replaces the live state only when
// every count, order and bound holds.
#include <cstring>
#include <initializer_list>

#include "game/coop/coop_combat.h"
#include "game/coop/coop_combat_state.h"
#include "game/coop/coop_snare.h"

namespace {

// Carries the combat state through size, write and read walks in one fixed field order, and folds
// it into a running hash. walk_section serves each mode, so the written and the read layout stay
// the same, and its bound and order checks clear walk->ok. Size and write walk the live state, a
// read fills a separate copy first. The digest covers more than the snapshot: it also takes in the
// snare digest and the fields of an actor update in progress.
VelkCoopCombat& c = g_velk_coop_combat;

bool snapshot_address(uint32_t a)
{
    return (a >= 0x80010000u && a < 0x80200000u) || (a >= 0x9F000000u && a < 0x9F100000u);
}

// One table's count and entries; fields(entry) walks an entry after its address.
template <typename Entry, typename Fields>
void walk_table(VelkSnapshotWalk* w, Entry* table, uint32_t* count, uint32_t Entry::*address, Fields fields)
{
    velk_walk_u32(w, count);
    if (*count > VELK_COMBAT_TABLE)
        w->ok = 0;
    // A count above 256 has cleared ok, so n is 0 and the loop cannot run past the table.
    const uint32_t n = w->ok ? *count : 0;
    for (uint32_t i = 0; i < n; i++) {
        Entry& e = table[i];
        velk_walk_u32(w, &(e.*address));
        const uint32_t a = e.*address;
        // Addresses must rise strictly, because the binary search in the routing code depends on
        // it; two equal neighbours fail as well.
        if (!a || !snapshot_address(a) || (i > 0 && a <= table[i - 1].*address))
            w->ok = 0;
        fields(e);
    }
}

void bounded(VelkSnapshotWalk* w, uint8_t* value, uint32_t bound)
{
    velk_walk_u8(w, value);
    if (*value > bound)
        w->ok = 0;
}

void walk_section(VelkSnapshotWalk* w, VelkCoopCombat& t)
{
    walk_table(w, t.solids, &t.solid_count, &VelkSolidEntry::actor, [&](VelkSolidEntry& e) {
        for (uint8_t& b : e.b)
            velk_walk_u8(w, &b);
    });
    walk_table(w, t.hits, &t.hit_count, &VelkHitEntry::enemy, [&](VelkHitEntry& e) {
        velk_walk_u8(w, &e.first);
        velk_walk_u8(w, &e.second);
    });
    for (uint8_t& o : t.second_effect_owner)
        bounded(w, &o, 1);
    for (uint8_t& o : t.secondary_owner)
        bounded(w, &o, 2);
    for (VelkParticleEntry& p : t.particles) {
        // The coordinates travel as their unsigned bit pattern: -1 goes through as 0xFFFFFFFF.
        velk_walk_u32(w, reinterpret_cast<uint32_t*>(&p.x));
        velk_walk_u32(w, reinterpret_cast<uint32_t*>(&p.y));
        bounded(w, &p.active, 1);
        velk_walk_u8(w, &p.byte14);
    }
    // Both fields are 32 bits wide but take one byte each in the walk, so byte locals carry them
    // in and out.
    uint8_t armor_owner = uint8_t(t.armor_owner), skip = uint8_t(t.armor_skip_update);
    bounded(w, &armor_owner, 1);
    bounded(w, &skip, 1);
    t.armor_owner = armor_owner;
    t.armor_skip_update = skip;
}

// Mixes the lowest bytes of v, least significant first, so the result does not depend on the
// host's byte order: 0x0102 with bytes = 2 mixes 0x02, then 0x01.
uint32_t fold(uint32_t h, uint32_t v, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; i++)
        h = (h ^ ((v >> (8 * i)) & 0xFF)) * 16777619u;
    return h;
}

} // namespace

int velk_coop_combat_snapshot(VelkSnapshotWalk* walk)
{
    if (walk->mode == VELK_WALK_SIZE || walk->mode == VELK_WALK_WRITE) {
        walk_section(walk, c);
        return walk->ok != 0;
    }
    static VelkCoopCombat loaded;
    // The copy is static and would keep values from an earlier read. Zeroing it also means slots
    // beyond the counts reach the live tables as zeros.
    std::memset(&loaded, 0, sizeof loaded);
    walk_section(walk, loaded);
    if (walk->ok && walk->mode == VELK_WALK_READ) {
        // Copied field by field, since a whole-struct copy would wipe the call flags and update
        // fields the walk does not carry. After a failed walk the live state is unchanged.
        std::memcpy(c.solids, loaded.solids, sizeof c.solids);
        c.solid_count = loaded.solid_count;
        std::memcpy(c.hits, loaded.hits, sizeof c.hits);
        c.hit_count = loaded.hit_count;
        std::memcpy(c.second_effect_owner, loaded.second_effect_owner, sizeof c.second_effect_owner);
        std::memcpy(c.secondary_owner, loaded.secondary_owner, sizeof c.secondary_owner);
        std::memcpy(c.particles, loaded.particles, sizeof c.particles);
        c.armor_owner = loaded.armor_owner;
        c.armor_skip_update = loaded.armor_skip_update;
    }
    return walk->ok != 0;
}

uint32_t velk_coop_combat_digest(uint32_t hash)
{
    uint32_t h = fold(velk_coop_snare_digest(hash), c.solid_count, 4);
    for (uint32_t i = 0; i < c.solid_count; i++) {
        h = fold(h, c.solids[i].actor, 4);
        for (uint8_t b : c.solids[i].b)
            h = fold(h, b, 1);
    }
    for (uint8_t o : c.second_effect_owner)
        h = fold(h, o, 1);
    for (uint8_t o : c.secondary_owner)
        h = fold(h, o, 1);
    for (const VelkParticleEntry& p : c.particles) {
        h = fold(h, p.active, 1);
        // An inactive slot adds only its flag, so leftover coordinates in it cannot make two
        // digests differ.
        if (p.active) {
            h = fold(h, uint32_t(p.x), 4);
            h = fold(h, uint32_t(p.y), 4);
            h = fold(h, p.byte14, 1);
        }
    }
    h = fold(h, c.armor_owner, 1);
    h = fold(h, c.armor_skip_update, 1);
    h = fold(h, c.hit_count, 4);
    for (uint32_t i = 0; i < c.hit_count; i++) {
        h = fold(h, c.hits[i].enemy, 4);
        h = fold(h, c.hits[i].first, 1);
        h = fold(h, c.hits[i].second, 1);
    }
    // A snapshot read leaves these fields as they are, yet they count here, so a digest taken
    // during an update reflects that update's context.
    h = fold(h, c.actor_function, 4);
    h = fold(h, c.actor_pending, 4);
    h = fold(h, c.actor_pool, 4);
    for (uint32_t v : {c.actor_call, c.actor_suspended, c.actor_owner, uint32_t(c.actor_campaign),
                       uint32_t(c.pool_first_freeze)})
        h = fold(h, v, 1);
    return h;
}
