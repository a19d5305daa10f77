// Stand-in for the launcher library until it lands: timing marks are taken and dropped, and
// the window is never shown. Its answers come from PSX_TEST_LAUNCHER_RESULTS, a comma list a
// test scripts the rematch path with, one answer per call (the settings given back as they
// came); past the list, or without one, the user closed it (1). Every start is one the lobby
// made, so each scripted start is another lobby match. The launcher core deletes this file.
#include "launcher/core/launcher.h"

namespace {

int s_launcher_calls;

// The n-th decimal item of the list, or 1.
int scripted_result(const char* list, int n)
{
    for (int item = 0; list && *list; item++) {
        int value = 0;
        bool digits = false;
        for (; *list >= '0' && *list <= '9'; list++, digits = true)
            value = value < 100 ? value * 10 + (*list - '0') : value;
        if (item == n)
            return digits && value <= 3 ? value : 1;
        while (*list && *list != ',')
            list++;
        if (*list == ',')
            list++;
    }
    return 1;
}

} // namespace

void launcher_boot_timing_mark(const char*) {}
void skiff_launcher_set_preserve_sdl(int) {}

int skiff_launcher_run_window(const char*, SkiffLauncherSettings* settings, char* disc, int disc_size)
{
    if (disc && disc_size > 0)
        disc[0] = 0;
    const int result = scripted_result(psx_switch_text("PSX_TEST_LAUNCHER_RESULTS"), s_launcher_calls++);
    if (settings)
        settings->lobby_match = result == 0;
    return result;
}
