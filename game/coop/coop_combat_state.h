// The combat state shared by the combat modules (routing of hits and solid contacts, actor
// updates and allocation ownership, the snapshot section and digest): one set per process,
// zeroed by the combat reset.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"

inline constexpr uint32_t VELK_COMBAT_TABLE = 256;

// The game's pools and records the combat modules read.
inline constexpr uint32_t VELK_ENEMY_POOL = 0x8013BED0u, VELK_ENEMY_SLOTS = 48, VELK_ENEMY_BYTES = 156;
inline constexpr uint32_t VELK_SECONDARY_POOL = 0x8013F328u, VELK_SECONDARY_SLOTS = 32, VELK_SECONDARY_BYTES = 156;
inline constexpr uint32_t VELK_EFFECT_POOL = 0x8013E510u, VELK_EFFECT_SLOTS = 32, VELK_EFFECT_BYTES = 112;
inline constexpr uint32_t VELK_PARTICLE_POOL = 0x80173CA0u, VELK_PARTICLE_SLOTS = 64, VELK_PARTICLE_BYTES = 96;
inline constexpr uint32_t VELK_WEAPON_POOL = 0x801435B0u, VELK_WEAPON_SLOTS = 32, VELK_WEAPON_BYTES = 96;
inline constexpr uint32_t VELK_BACKGROUND_ACTORS = 0x80169CB8u, VELK_BACKGROUND_SLOTS = 4, VELK_BACKGROUND_BYTES = 48;
inline constexpr uint32_t VELK_FREEZE_BYTE = 0x80141984u;     // player record +0xBC
inline constexpr uint32_t VELK_CHARACTER_BYTE = 0x801418CAu;  // player record +0x02
inline constexpr uint32_t VELK_MOUNTED_BYTE = 0x8014198Du;    // player record +0xC5
inline constexpr uint32_t VELK_SPECIAL_GUARD_BYTE = 0x80175D58u;
inline constexpr uint32_t VELK_UPDATE_FUNCTION = 0x8F7FFF00u;  // the synthetic actor update
inline constexpr uint32_t VELK_ENEMY_POOL_ROUTINE = 0x80021234u, VELK_SECONDARY_POOL_ROUTINE = 0x8002144Cu;

struct VelkSolidEntry {
    uint32_t actor;
    uint8_t b[4]; // the partner's copies of +114, +118, +116, +120
};
struct VelkHitEntry {
    uint32_t enemy;
    uint8_t first, second; // each player's copy of the enemy's last-hit byte +101
};
struct VelkParticleEntry {
    int32_t x, y;
    uint8_t active; // spawned for the partner, not yet initialised
    uint8_t byte14;
};

struct VelkCoopCombat {
    uint32_t combat_call, solid_call, allocation_call, aim_call, effect_allocation_call, personal_effect_call,
        particle_allocation_call, particle_init_call, armor_call, survivor_pool_call;
    uint32_t actor_call, actor_suspended, actor_owner, actor_function, actor_pending, actor_pool;
    uint8_t actor_campaign, pool_first_freeze;
    uint32_t reaction_actor, reaction_character;
    VelkSolidEntry solids[VELK_COMBAT_TABLE];
    uint32_t solid_count;
    VelkHitEntry hits[VELK_COMBAT_TABLE];
    uint32_t hit_count;
    uint8_t second_effect_owner[VELK_EFFECT_SLOTS];
    uint8_t secondary_owner[VELK_SECONDARY_SLOTS];
    VelkParticleEntry particles[VELK_PARTICLE_SLOTS];
    uint32_t armor_owner, armor_skip_update;
};

extern VelkCoopCombat g_velk_coop_combat;

// The slot index of address in a pool of count slots of size bytes, or -1.
inline int velk_pool_slot(uint32_t address, uint32_t base, uint32_t count, uint32_t size)
{
    if (address < base || address - base >= count * size || (address - base) % size != 0)
        return -1;
    return int((address - base) / size);
}

// The sorted tables: index of the entry for address, or -1; removal of it (nothing when absent).
int velk_combat_find_solid(uint32_t actor);
int velk_combat_find_hit(uint32_t enemy);
void velk_combat_forget(uint32_t address);
void velk_combat_forget_hit(uint32_t address);
// 1 in stage play (mode byte 6).
int velk_combat_stage_play(void);
int velk_combat_in_view(void);
