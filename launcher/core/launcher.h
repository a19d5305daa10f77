// What the host shell calls of the launcher library before and around its window: the
// launch-timing marks start-up passes at each phase, and the launcher window a lobby
// rematch shows; the records it exchanges are the C interface's (skiff_launcher_c.h).
// Not built yet: runtime/stubs/launcher_stub.cpp stands in, recording no mark and answering
// the window from PSX_TEST_LAUNCHER_RESULTS, changing the settings as
// PSX_TEST_LAUNCHER_SETTINGS says (a test's script).
#pragma once

#include "launcher/core/skiff_launcher_c.h"
#include "runtime/core/util/psx_switches.h"

// A launch-timing mark named after the start-up phase it ends ("host:main_enter", ...).
void launcher_boot_timing_mark(const char* name);

// The launcher reuses the SDL instance the game started (1) instead of its own.
void skiff_launcher_set_preserve_sdl(int preserve);
// Shows the launcher until the user starts (0: a disc chosen lands in disc, when any) or
// closes it (1), or the lobby leaves (2) or fails (3).
int skiff_launcher_run_window(const char* title, SkiffLauncherCSettings* settings, char* disc, int disc_size);
