// The set-up wizard and the dialogs opened from the model's flags, drawn once at the end of
// each frame by draw_ui, in this order: the wizard, "Switch BIOS?", "BIOS not ready to Play",
// the two movie-playback rebuilds, the built-in file browser (unless it is inside the wizard),
// "Skip the launcher on boot?", the netplay dialogs and "Restore default settings?".
#pragma once

struct LauncherModel;
struct LauncherTheme;

void launcher_dialogs_draw(LauncherModel* model, const LauncherTheme& theme);
// Why the BIOS dialogs' main "Generate & rebuild…" button is disabled, or null.
const char* launcher_bios_generate_disabled_reason(const LauncherModel* model);
