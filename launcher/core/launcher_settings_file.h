// The launcher settings file: for the one console family whose host keeps its settings in
// an INI file the game runtime also reads (not this program's console), the fixed table of
// keys loaded into the settings record before the launcher opens and written back, key by
// key through the one-key INI writer, where the user changed them. For every other console
// load and save do nothing. Interface thread only.
#pragma once

#include <cstdint>

#include "launcher/core/skiff_launcher_c.h"

// 1 for the console named "SUPER NINTENDO" (any case); 0 otherwise and for null.
int32_t launcher_settings_supported(const SkiffLauncherCGameInfo* info);
// Overlays the file's values (config_path, else "config.ini") on settings.
void launcher_settings_load(SkiffLauncherCSettings* settings, const SkiffLauncherCGameInfo* info);
// Writes the rows whose value differs between current and loaded.
void launcher_settings_save(const SkiffLauncherCSettings* current, const SkiffLauncherCSettings* loaded,
                            const SkiffLauncherCGameInfo* info);
// ASCII equality without regard to case.
bool equal(const char* a, const char* b);
