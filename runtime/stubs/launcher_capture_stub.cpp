// Stand-in for binding capture until it lands: no event is consumed and no pad is captured.
#include "launcher/ui/launcher_capture.h"

bool try_capture(LauncherModel*, const union SDL_Event*) { return false; }
void launcher_pad_capture_step(LauncherModel*, const LauncherPad*, int) {}
