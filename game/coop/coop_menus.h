// The co-op pause menus: the queries the drawing code asks (whether the menu is the shared one
// or each player's own, whether the world is paused behind it, how dark a local view is drawn,
// and one seat's personal menu drawn through the game's own menu routine), and the filters and
// entry hooks of the lifecycle table for pause menus, deaths, saves and stage entry
// (coop_menus.cpp, coop_stage_entry.cpp).
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"

int velk_coop_lifecycle_shared_menu(void);
int velk_coop_lifecycle_personal_menus(void);
int velk_coop_lifecycle_paused_world(void);
int velk_coop_lifecycle_resuming_world(void);
// 0..255 for the frame record at address.
uint32_t velk_coop_lifecycle_menu_fade(uint32_t address);
// 1 when the seat's menu was drawn.
int velk_coop_lifecycle_draw_menu(CPUState* cpu, int seat);

// One seat's menu copy run through a menu routine with the seat's pad words; its result.
uint32_t velk_coop_personal_step(CPUState* cpu, uint32_t routine, int seat, uint16_t held, uint16_t previous);

// Filters (1: handled, v0 set): the stage's per-frame routine, the pause menu, the menu drawing,
// a commit of a player who is out, menu sounds and the world behind a menu.
int velk_coop_stage_normal(CPUState* cpu, uint32_t address);
int velk_coop_pause_menu(CPUState* cpu, uint32_t address);
int velk_coop_personal_menu_draw(CPUState* cpu, uint32_t address);
int velk_coop_personal_dead_commit(CPUState* cpu, uint32_t address);
int velk_coop_personal_shared_effect(CPUState* cpu, uint32_t address);
int velk_coop_menu_world(CPUState* cpu, uint32_t address);
// Deaths and the campaign save.
int velk_coop_death_animation(CPUState* cpu, uint32_t address);
int velk_coop_death_detection(CPUState* cpu, uint32_t address);
int velk_coop_campaign_save(CPUState* cpu, uint32_t address);
// Entries of a full stage load, the stage selection, the stage initialisation and a direct spawn.
void velk_coop_full_stage(CPUState* cpu, uint32_t address);
void velk_coop_stage_selection(CPUState* cpu, uint32_t address);
void velk_coop_stage_initialization(CPUState* cpu, uint32_t address);
void velk_coop_direct_spawn(CPUState* cpu, uint32_t address);
