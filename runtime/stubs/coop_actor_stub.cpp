// Stand-in for partner actor rendering until it is built: the record goes through the game's
// own drawing routine unchanged (the drawing filter declines while the partner is drawn).
// Its owner deletes this file.
#include "game/coop/coop_actor.h"

void velk_coop_render_actor(CPUState* cpu, uint32_t record, uint32_t packet_base, uint32_t)
{
    velk_coop_call(cpu, 0x800241E8u, record, packet_base); // the game's player drawing
}
