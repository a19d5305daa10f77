// Distant culling under split views: an actor far outside the plane layer of the game camera
// it is drawn against (widened by the widescreen side margin) is not drawn for that view.
#include "game/coop/coop_combat_state.h"
#include "game/coop/coop_core.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_stage_camera.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_host.h"

int velk_coop_split_sprite_outside(uint32_t actor)
{
    if (!velk_coop_split_views() || !velk_coop_ready() || !velk_combat_stage_play())
        return 0;
    const uint32_t plane = psx_mod_read_byte(actor + 20);
    if (plane > 2)
        return 0;
    const uint32_t layer = VELK_GAME_CAMERA + plane * VELK_CAMERA_LAYER_BYTES;
    const int32_t m = psx_mod_widescreen_x_margin();
    const int32_t dx = int16_t(psx_mod_read_half(actor + 10) - psx_mod_read_half(layer + 10));
    const int32_t dy = int16_t(psx_mod_read_half(actor + 14) - psx_mod_read_half(layer + 14));
    return dx < -m - 144 || dx > m + 464 || dy < -144 || dy > 384;
}
