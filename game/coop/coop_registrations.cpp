// The co-op layer's plugin registrations, in a file of their own: the game features a program
// links call the co-op modules' queries (the widescreen plugin asks them), and a registration
// kept beside those functions would come into every such program with them, making each of its
// matches a co-op match. A program offers the co-op plugins by naming `velk_coop_registered` on
// its link line (corvane_link_game_coop).
#include "game/coop/coop_audio.h"
#include "game/coop/coop_balance.h"
#include "game/coop/coop_bosses.h"
#include "game/coop/coop_cheats.h"
#include "game/coop/coop_combat.h"
#include "game/coop/coop_core.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_snare.h"
#include "game/coop/coop_split_fixes.h"

namespace {

int register_all()
{
    int ok = velk_register_coop();
    ok &= velk_register_coop_audio();
    ok &= velk_register_coop_combat();
    ok &= velk_register_coop_balance();
    ok &= velk_register_coop_bosses();
    ok &= velk_register_coop_snare();
    ok &= velk_register_coop_split();
    ok &= velk_register_cheats();
    ok &= velk_register_coop_lifecycle();
    ok &= velk_register_damage_multiplier_plugin();
    return ok;
}

} // namespace

extern "C" const int velk_coop_registered = register_all();
