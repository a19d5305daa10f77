// The lobby rematch's test script: while PSX_TEST_LAUNCHER_RESULTS is set, start-up answers the
// rematch's launcher from it instead of opening the window, changing the settings as
// PSX_TEST_LAUNCHER_SETTINGS says, as a user would. Main thread.
#pragma once

#include <cstddef>

#include "launcher/core/skiff_launcher_c.h"

// With the script set: the next answer (0 start, 1 closed, 2 and 3 as the launcher's codes)
// in *result, the settings edited for a start (each scripted start is another lobby match)
// and disc emptied; true. Without it: false, nothing touched.
bool startup_launcher_scripted(SkiffLauncherCSettings* settings, char* disc, size_t disc_size, int* result);
