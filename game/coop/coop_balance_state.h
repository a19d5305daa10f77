// Boss balance state, shared by the balance hooks and its snapshot and digest parts.
#pragma once

#include <cstdint>

inline constexpr uint32_t VELK_BALANCE_SLOTS = 48, VELK_BALANCE_BANKS = 3, VELK_MELEE_SLOTS = 16;

// Per boss slot and bank rows (the part a slot's allocation or update rollback touches).
struct VelkBalanceRows {
    uint8_t fraction[VELK_BALANCE_SLOTS][VELK_BALANCE_BANKS];
    uint32_t vulnerable_table[VELK_BALANCE_SLOTS][VELK_BALANCE_BANKS];
    uint32_t melee_hits[VELK_BALANCE_SLOTS][VELK_BALANCE_BANKS][2];
    uint16_t melee_used[VELK_BALANCE_SLOTS][VELK_BALANCE_BANKS][2];
};

struct VelkCoopBalance {
    uint32_t enabled, per_player;
    VelkBalanceRows rows;
    uint8_t immunity[VELK_BALANCE_SLOTS][VELK_BALANCE_BANKS][2];
    uint8_t cooldown_offset[VELK_BALANCE_SLOTS][VELK_BALANCE_BANKS];
    uint8_t cooldown_half[VELK_BALANCE_SLOTS][VELK_BALANCE_BANKS];
    uint32_t melee_generation[2][VELK_MELEE_SLOTS];
    uint32_t next_melee[2];
    uint32_t current_actor, saber_chain, damage_owner, accepted_damage, contact_call;
    // The current actor's rows at update begin, for the rollback of a rejected hit.
    uint8_t saved_fraction[VELK_BALANCE_BANKS];
    uint32_t saved_vulnerable_table[VELK_BALANCE_BANKS];
    uint32_t saved_melee_hits[VELK_BALANCE_BANKS][2];
    uint16_t saved_melee_used[VELK_BALANCE_BANKS][2];
};

extern VelkCoopBalance g_velk_coop_balance;
