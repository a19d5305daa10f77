// Stand-in for the launcher library until it lands: timing marks are taken and dropped. The
// launcher core deletes this file.
#include "launcher/core/launcher.h"

void launcher_boot_timing_mark(const char*) {}
