// The co-op core's own state, shared by the core's files (activation, seat switch, tick and
// drawing, snapshot and digest) and by no other module: they go through coop_core.h. Every
// field is zeroed by activation unless noted.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"

struct VelkCoopState {
    VelkCoopBody second; // the partner while not projected
    VelkCoopBody first;  // the first player while the partner is projected
    uint32_t projected, enrolled, failed, counterpart;
    uint32_t split_views, boss_door_both, hud_side_by_side, paragon_armor_corrick, umber_tavish;
    uint32_t corrick_variant;
    VelkCoopAssets assets[2];
    VelkParagonArchive paragon_archive;
    uint16_t ui_layout[22];
    uint32_t ui_layout_ready;
    uint32_t diagnostic, arena, hud_arena;
    uint32_t saved_cheat;
    uint32_t saved_resources[9];
    uint32_t saved_dirty;
    uint32_t frames;
    uint32_t previous_input; // u16 in the record
    uint32_t traced_failure;
    uint32_t bank_count, ui_bank_count, view_bank_count, view_ui_bank_count;
    uint32_t menu_texture_owner; // 2: none
    uint32_t local_view_seat;
    uint32_t world_packet_used;
    uint32_t fixture_sequence, fixture_invulnerable;
    uint32_t local_split, local_shared_menu, local_aspect_set;
    uint8_t inside;
    uint32_t rendering;
    uint8_t camera_call, camera_update_call, hud_call, upload_guard, local_view_call;
};

extern VelkCoopState g_velk_coop;

// Hooks registered by the core (coop_core.cpp registers them).
void velk_coop_activate(void);
void velk_coop_reset_player(CPUState* cpu, uint32_t address);
void velk_coop_second_tick(CPUState* cpu, uint32_t address);
int velk_coop_render(CPUState* cpu, uint32_t address);
// The title netplay profile record.
const struct ZUDIvaNetplayProfile* velk_coop_netplay_profile(void);
// The guest-slot seat's live bytes: byte at offset of the player record.
uint32_t velk_coop_live_byte(uint32_t offset);
