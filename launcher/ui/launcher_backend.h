// The launcher's front end: for the lifetime of one launcher window it owns the Dear ImGui
// context, loads the images and fonts the pages draw with, runs the frame loop (events,
// gamepads, capture, the pages, automatic mod preparation and the launch-commit dialog) and
// returns the action the user chose. Also the panel registry the pages lay out and the asset
// path function. UI thread only; one launcher window at a time.
#pragma once

#include <string>

#include "launcher/core/window/launcher_input.h"
#include "launcher/core/window/launcher_platform.h"

struct LauncherModel;
struct LauncherTheme;

struct LauncherPanel {
    const char* id;
    int page;   // 0 Dashboard, 1 Settings, 2 Controller
    int column; // 0 left, 1 right, 2 full width
    bool (*available)(const LauncherModel* model); // null = always
    void (*draw)(LauncherModel* model, const LauncherTheme& theme);
};
constexpr int k_launcher_panel_count = 12;

const char* launcher_backend_name(void);
const LauncherPanel* launcher_panels_all(void);
const LauncherPanel* launcher_panel_find(const char* id); // exact id; null when none
bool launcher_panel_available(const LauncherPanel* panel, const LauncherModel* model);

// An absolute path (a leading slash, or a drive letter, colon and slash) as given with
// backslashes turned into slashes; a relative one under the program's folder.
std::string asset(const char* path);

// Runs the front end on the open platform with the initialised model and the theme (which
// outlives the call): 1 play, 2 closed without playing, 3 restart after a build; never 0.
int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme);

// The textures the pages draw (id 0 = not loaded), loaded at the start of the run.
extern LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark, g_cart[5], g_tpak,
    g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none, g_memcard;
extern LauncherPad g_pads[8];
// The controller artwork: a 32-bit TGA keeps its alpha; anything else (24-bit art, a short or
// missing header) is keyed on its top-left colour at tolerance 24.
void launcher_load_pad_art(LauncherTexture& t, const std::string& path);
extern int g_pad_count;

// The theme of the running front end (for drawing without a theme argument) and its
// preparation record (null outside launcher_backend_run).
struct LauncherModPreparation;
const LauncherTheme* launcher_current_theme(void);
LauncherModPreparation* launcher_launch_commit(void);

// How often the fonts and the atlas were built since the program started (for tests).
int launcher_backend_font_builds(void);
