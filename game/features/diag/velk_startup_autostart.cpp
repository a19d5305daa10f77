// The start-up log from static initialisation, before main, in a program that names
// velk_startup_log_autostart on its link line (the game's program; test programs start and
// end the log themselves).
#include "game/features/diag/velk_startup_log.h"

extern "C" const int velk_startup_log_autostart = (velk_register_startup_log(), 1);
