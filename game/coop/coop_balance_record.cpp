// The balance snapshot part (options compared, every row range-checked, read into a copy that
// replaces the live rows only when the whole part holds) and its digest part.
#include <cstring>

#include "game/coop/coop_balance.h"
#include "game/coop/coop_balance_state.h"
#include "game/coop/coop_core.h"

namespace {

// Carries the boss balance state through one walker for sizing, writing and reading, and folds the
// same fields into a hash. walk_part fixes the field order for all modes, while
// velk_coop_balance_snapshot decides whether it runs on the live state or on a scratch copy. The
// per-update fields, such as current_actor and the saved_ rows, enter neither the snapshot nor the
// hash, so a read leaves them as they were.
VelkCoopBalance& b = g_velk_coop_balance;

void walk_part(VelkSnapshotWalk* w, VelkCoopBalance& t)
{
    // Both options come from the live b even when t is the scratch copy, whose own option fields
    // are still zero.
    velk_walk_expect(w, b.enabled);
    velk_walk_expect(w, b.per_player);
    for (auto& slot : t.rows.fraction)
        for (uint8_t& f : slot) {
            velk_walk_u8(w, &f);
            // A value of 10 or more clears ok, so on a read the caller drops the whole part; a
            // write with such a live value fails too.
            if (f > 9)
                w->ok = 0;
        }
    velk_walk_bytes(w, t.immunity, sizeof t.immunity);
    for (int p = 0; p < 2; p++) {
        velk_walk_u32(w, &t.next_melee[p]);
        for (uint32_t& g : t.melee_generation[p])
            velk_walk_u32(w, &g);
    }
    for (auto& slot : t.rows.melee_hits)
        for (auto& bank : slot)
            for (uint32_t& h : bank)
                velk_walk_u32(w, &h);
    for (auto& slot : t.rows.melee_used)
        for (auto& bank : slot)
            for (uint16_t& u : bank)
                velk_walk_u16(w, &u);
    for (uint32_t s = 0; s < VELK_BALANCE_SLOTS; s++)
        for (uint32_t k = 0; k < VELK_BALANCE_BANKS; k++) {
            velk_walk_u32(w, &t.rows.vulnerable_table[s][k]);
            velk_walk_u8(w, &t.cooldown_offset[s][k]);
            velk_walk_u8(w, &t.cooldown_half[s][k]);
            if (t.cooldown_half[s][k] > 1)
                w->ok = 0;
        }
}

// An FNV-1a style step on a whole word: xor, then multiply by the 32-bit FNV prime, wrapping at 32
// bits. The result depends on the order of the values, so reordering the loops in the digest
// changes it.
uint32_t fold(uint32_t h, uint32_t v) { return (h ^ v) * 16777619u; }

} // namespace

int velk_coop_balance_snapshot(VelkSnapshotWalk* walk)
{
    if (walk->mode == VELK_WALK_SIZE || walk->mode == VELK_WALK_WRITE) {
        walk_part(walk, b);
        return walk->ok != 0;
    }
    static VelkCoopBalance loaded;
    // The copy is static and still holds the last call's rows, hence the clearing before each
    // walk.
    std::memset(&loaded, 0, sizeof loaded);
    walk_part(walk, loaded);
    // A mode that is neither size, write nor read gets the same walk and checks but changes
    // nothing live.
    if (walk->ok && walk->mode == VELK_WALK_READ) {
        // Copied field by field because the options in loaded are zero: assigning the whole struct
        // would switch the balance off and wipe the per-update fields.
        b.rows = loaded.rows;
        std::memcpy(b.immunity, loaded.immunity, sizeof b.immunity);
        std::memcpy(b.cooldown_offset, loaded.cooldown_offset, sizeof b.cooldown_offset);
        std::memcpy(b.cooldown_half, loaded.cooldown_half, sizeof b.cooldown_half);
        std::memcpy(b.melee_generation, loaded.melee_generation, sizeof b.melee_generation);
        std::memcpy(b.next_melee, loaded.next_melee, sizeof b.next_melee);
    }
    return walk->ok != 0;
}

uint32_t velk_coop_balance_digest(uint32_t hash)
{
    uint32_t h = fold(fold(hash, b.enabled), b.per_player);
    for (const auto& slot : b.rows.fraction)
        for (uint8_t f : slot)
            h = fold(h, f);
    for (const auto& slot : b.immunity)
        for (const auto& bank : slot)
            for (uint8_t t : bank)
                h = fold(h, t);
    for (int p = 0; p < 2; p++) {
        h = fold(h, b.next_melee[p]);
        for (uint32_t g : b.melee_generation[p])
            h = fold(h, g);
    }
    for (const auto& slot : b.rows.melee_hits)
        for (const auto& bank : slot)
            for (uint32_t v : bank)
                h = fold(h, v);
    for (const auto& slot : b.rows.melee_used)
        for (const auto& bank : slot)
            for (uint16_t v : bank)
                h = fold(h, v);
    for (uint32_t s = 0; s < VELK_BALANCE_SLOTS; s++)
        for (uint32_t k = 0; k < VELK_BALANCE_BANKS; k++) {
            h = fold(h, b.rows.vulnerable_table[s][k]);
            h = fold(h, b.cooldown_offset[s][k]);
            h = fold(h, b.cooldown_half[s][k]);
        }
    return h;
}
