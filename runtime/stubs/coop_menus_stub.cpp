// Stand-in for the co-op pause menus' queries until they are built: no personal menu, never a
// shared one, the world never paused behind one and no fade. Its owner deletes this file.
#include "game/coop/coop_menus.h"

int velk_coop_lifecycle_shared_menu(void) { return 0; }
int velk_coop_lifecycle_personal_menus(void) { return 0; }
int velk_coop_lifecycle_paused_world(void) { return 0; }
uint32_t velk_coop_lifecycle_menu_fade(uint32_t) { return 0; }
int velk_coop_lifecycle_draw_menu(CPUState*, int) { return 0; }
