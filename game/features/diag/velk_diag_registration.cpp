// The diagnostics plugin's registration, apart from its functions, which the co-op modules call:
// it comes into a program only with the co-op plugins (corvane_link_game_coop names
// `velk_diag_registered`).
#include "game/features/diag/velk_diag_plugin.h"

extern "C" const int velk_diag_registered = velk_register_diagnostics();
