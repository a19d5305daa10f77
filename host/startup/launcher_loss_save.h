// The launcher's choices kept when its display is lost while its window runs: for the
// guard's lifetime the display-loss hook reads the open window's record back, as a close
// of the window would, and saves it to settings.toml before the process ends. Nothing is
// written when no choice was changed. Main thread.
#pragma once

#include "host/startup/startup_state.h"
#include "launcher/core/skiff_launcher_c.h"
#include "runtime/config/user_settings.h"

class LauncherLossGuard {
public:
    LauncherLossGuard(StartupState& st, SkiffLauncherCSettings& rec, const CorvaneV4::UserSettings& chosen,
                      bool bios_offered, const char* argv0);
    ~LauncherLossGuard();
    LauncherLossGuard(const LauncherLossGuard&) = delete;
    LauncherLossGuard& operator=(const LauncherLossGuard&) = delete;
};
