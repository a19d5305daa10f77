// The co-op pause menus as the drawing code asks about them: whether the menu is the shared
// one or each player's own, whether the world is paused behind it, how dark a local view is
// drawn, and one seat's personal menu drawn through the game's own menu routine.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"

int velk_coop_lifecycle_shared_menu(void);
int velk_coop_lifecycle_personal_menus(void);
int velk_coop_lifecycle_paused_world(void);
// 0..255 for the frame record at address.
uint32_t velk_coop_lifecycle_menu_fade(uint32_t address);
// 1 when the seat's menu was drawn.
int velk_coop_lifecycle_draw_menu(CPUState* cpu, int seat);
