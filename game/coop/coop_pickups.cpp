// Pickups, the stage reward and capsules for two players: either player collects a pickup (a
// personal one in split view without touching the shared progress bytes), the reward is given
// once, and the first hero's upgrade capsules run for whichever player is the first hero.
#include "game/coop/coop_cheats.h"
#include "game/coop/coop_combat.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_scenes.h"
#include "game/coop/coop_warp.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"

namespace {

// This state outlasts a single call: collect leaves a record in it that later update calls read,
// and reward_committed stays set after the reward has run.
VelkCoopLifecycle& l = g_velk_coop_life;

constexpr uint32_t k_progress = 0x801721D0u, k_progress_bytes = 8, k_reward_byte = 0x80172219u;
constexpr uint32_t k_pickup_release = 0x800C03BCu, k_save = 0x8001C3E8u, k_capsule_start = 0x800C62DCu;

uint32_t rd(uint32_t a) { return psx_mod_read_byte(a); }

// Kinds 0, 1, 3 and 5 are personal, but only under split views; otherwise the same pickup changes
// the progress bytes as usual.
bool personal(uint32_t pickup)
{
    const uint32_t kind = rd(pickup + 124);
    return velk_coop_split_views() && (kind == 0 || kind == 1 || kind == 3 || kind == 5);
}

VelkCoopPickup* find(uint32_t pickup)
{
    for (VelkCoopPickup& p : l.pickups)
        if (p.actor == pickup)
            return &p;
    return nullptr;
}

VelkCoopPickup* find_or_allocate(uint32_t pickup)
{
    // An existing record is reused first, so one pickup never holds two slots.
    if (VelkCoopPickup* p = find(pickup))
        return p;
    // An actor of 0 marks a free slot. When none is left the result is null, which callers must
    // handle.
    for (VelkCoopPickup& p : l.pickups)
        if (!p.actor) {
            p = {pickup, 0};
            return &p;
        }
    psx_mod_counter_add("velk.coop.pickup-owner-full", 1);
    return nullptr;
}

void remove(uint32_t pickup)
{
    if (VelkCoopPickup* p = find(pickup))
        *p = VelkCoopPickup{};
}

// The shared progress bytes a personal pickup must not change.
struct Progress {
    uint8_t bytes[k_progress_bytes];
    bool kept;
    // The bytes are copied in either case; keep only decides whether the destructor writes them
    // back.
    explicit Progress(bool keep) : kept(keep)
    {
        for (uint32_t i = 0; i < k_progress_bytes; i++)
            bytes[i] = uint8_t(rd(k_progress + i));
    }
    ~Progress()
    {
        if (kept)
            for (uint32_t i = 0; i < k_progress_bytes; i++)
                psx_mod_write_byte(k_progress + i, bytes[i]);
    }
};

uint32_t pickup_native_call(CPUState* cpu, uint32_t routine, uint32_t pickup)
{
    // The kind is tested and the bytes are copied before the routine can change either. The
    // destructor puts them back on return, so other effects of the routine stay while the progress
    // bytes do not move.
    const Progress progress(personal(pickup));
    return velk_coop_call(cpu, routine, pickup, cpu->gpr[5]);
}

// A raised guard means the handler's own call into the game routine has come back to it. The
// handler then returns 0 and steps aside, which prevents endless recursion.
bool open(uint32_t guard) { return !guard && velk_coop_ready() && !velk_coop_projected(); }

int init_canonical(CPUState* cpu, uint32_t)
{
    // Drops the record left by an earlier pickup at the same address, which would otherwise name a
    // collector for the new one.
    if (velk_coop_ready() && !velk_coop_projected())
        remove(cpu->gpr[4]);
    return 0;
}

// The byte at pickup + 4 is the test for success: if a player's call changes it, that player has
// collected. The first player tries first, and the second only if the byte is unchanged. If it
// goes from 1 to 2 in the second player's call, the record keeps flag 1 and later updates run for
// that player.
int collect_canonical(CPUState* cpu, uint32_t routine)
{
    if (!open(l.collect_guard))
        return 0;
    const uint32_t pickup = cpu->gpr[4];
    const uint32_t before = rd(pickup + 4);
    VelkCoopPickup* record = nullptr;
    // A personal pickup needs its record before anyone tries, since the record is what names the
    // collector afterwards.
    if (personal(pickup) && !(record = find_or_allocate(pickup)))
        return velk_coop_finish(cpu, 0); // no record: not collected this frame
    l.collect_guard = 1;
    uint32_t v0 = 0;
    if (velk_coop_alive(0)) {
        v0 = pickup_native_call(cpu, routine, pickup);
        if (rd(pickup + 4) != before && record)
            record->flag = 0;
    }
    if (rd(pickup + 4) == before && velk_coop_alive(1)) {
        // A shared pickup gets a record only here, because without one update leaves it to the
        // game, which suits the first player. If no slot is free, the second player's try is
        // skipped.
        if (!record)
            record = find_or_allocate(pickup);
        if (record) {
            {
                // The inner scope ends the second player's context before the result is examined.
                VelkSeatContext in(1);
                v0 = pickup_native_call(cpu, routine, pickup);
            }
            if (rd(pickup + 4) != before) {
                record->flag = 1;
                psx_mod_counter_add("velk.coop.p2-pickups", 1);
            } else {
                *record = VelkCoopPickup{};
                record = nullptr;
            }
        }
    }
    // Only state 2 has updates that need a collector, so a record in another state is freed,
    // including one reserved for a try that failed.
    if (record && rd(pickup + 4) != 2)
        *record = VelkCoopPickup{};
    l.collect_guard = 0;
    return velk_coop_finish(cpu, v0);
}

int update_canonical(CPUState* cpu, uint32_t routine)
{
    if (!open(l.pickup_guard))
        return 0;
    const uint32_t pickup = cpu->gpr[4];
    VelkCoopPickup* record = find(pickup);
    if (!record)
        return 0;
    // The pickup left state 2 outside this handler, so its collector no longer matters.
    if (rd(pickup + 4) != 2) {
        *record = VelkCoopPickup{};
        return 0;
    }
    const int collector = record->flag & 1;
    if (velk_coop_alive(collector)) {
        uint32_t v0;
        {
            // The routine must run as the player who collected, so that the effect reaches the
            // right one. The guard covers just this call.
            VelkSeatContext in(collector);
            l.pickup_guard = 1;
            v0 = pickup_native_call(cpu, routine, pickup);
            l.pickup_guard = 0;
        }
        if (rd(pickup + 4) != 2)
            *record = VelkCoopPickup{};
        return velk_coop_finish(cpu, v0);
    }
    // The collector is gone: the pickup is released without it.
    psx_mod_write_byte(pickup + 4, 3);
    *record = VelkCoopPickup{};
    {
        // The release routine can also touch the progress bytes, so a personal pickup keeps them
        // here too.
        const Progress progress(personal(pickup));
        velk_coop_call(cpu, k_pickup_release, 0, 0);
    }
    return velk_coop_finish(cpu, 0);
}

int reward_canonical(CPUState* cpu, uint32_t routine)
{
    if (l.reward_guard || !velk_coop_ready())
        return 0;
    const bool projected = velk_coop_projected() != 0;
    // The reward has to run outside the second player's projection, so an active one is left first
    // and entered again before returning.
    if (projected)
        velk_coop_leave_second();
    uint32_t v0 = 0;
    // Later calls skip the routine and finish with 0, so neither the reward nor the save is
    // repeated.
    if (!l.reward_committed) {
        l.reward_guard = 1;
        v0 = velk_coop_call(cpu, routine, cpu->gpr[4], cpu->gpr[5]);
        l.reward_guard = 0;
        l.reward_committed = 1;
        velk_coop_call(cpu, k_save, 0, 0);
        // Copies the reward byte into the second player's body, so both hold the same value after
        // the routine has run.
        velk_coop_second_body()->bytes[VELK_BODY_PLAYER + 0xB9] = uint8_t(rd(k_reward_byte));
    }
    if (projected)
        velk_coop_enter_second();
    return velk_coop_finish(cpu, v0);
}

int capsule_canonical(CPUState* cpu, uint32_t routine)
{
    if (!open(l.capsule_guard))
        return 0;
    // A value of 0 makes the first player the first hero; any other value, such as 2, makes it the
    // partner.
    const uint32_t c = rd(VELK_PLAYER_RECORD + 2);
    // With that player not alive the capsule does nothing, except that the start routine may still
    // run while the byte at actor + 4 is 0.
    if (!velk_coop_alive(c == 0 ? 0 : 1) && !(routine == k_capsule_start && rd(cpu->gpr[4] + 4) == 0))
        return velk_coop_finish(cpu, 0);
    if (c == 0) {
        // The first player needs no change of seat, so the game's routine is left to run once the
        // cheats are applied.
        velk_cheats_enforce_current();
        return 0;
    }
    // The partner plays the first hero: its capsule.
    VelkSeatContext in(1);
    l.capsule_guard = 1;
    const uint32_t v0 = velk_coop_call(cpu, routine, cpu->gpr[4], cpu->gpr[5]);
    l.capsule_guard = 0;
    return velk_coop_finish(cpu, v0);
}

} // namespace

int velk_coop_pickup_init(CPUState* cpu, uint32_t address)
{
    return velk_coop_combat_canonical_call(cpu, address, init_canonical);
}
int velk_coop_pickup_collect(CPUState* cpu, uint32_t address)
{
    return velk_coop_combat_canonical_call(cpu, address, collect_canonical);
}
int velk_coop_pickup_update(CPUState* cpu, uint32_t address)
{
    return velk_coop_combat_canonical_call(cpu, address, update_canonical);
}
int velk_coop_reward(CPUState* cpu, uint32_t address)
{
    return velk_coop_combat_canonical_call(cpu, address, reward_canonical);
}
int velk_coop_corrick_capsule(CPUState* cpu, uint32_t address)
{
    return velk_coop_combat_canonical_call(cpu, address, capsule_canonical);
}
