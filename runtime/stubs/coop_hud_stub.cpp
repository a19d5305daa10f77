// Stand-in for the co-op HUD and owned effects until they are built: the game draws its own.
// Its owner deletes this file.
#include "game/coop/coop_hud.h"

int velk_coop_hud(CPUState*, uint32_t) { return 0; }
int velk_coop_render_owned_effect(CPUState*, uint32_t) { return 0; }
int velk_coop_retained_upload(CPUState*, uint32_t) { return 0; }
