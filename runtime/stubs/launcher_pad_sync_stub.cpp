// Stand-in for the bindings' pad list until it lands: pads listed by the front end change no
// player's source or name.
#include "launcher/core/launcher_pad_sync.h"

void launcher_binds_sync_psx_pad_sources(LauncherModel*, const LauncherPad*, int) {}
void launcher_binds_hydrate_snes_pad_names(LauncherModel*, const LauncherPad*, int) {}
void launcher_binds_prepare_psx_launch(LauncherModel*, const LauncherPad*, int) {}
