// Where the panels of the Dashboard, Settings and Controller pages go: the console profile's
// lists name them, the registry finds them, and the window width (and on the Dashboard the
// number of players) decides the columns. Called by draw_ui inside the body region.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// Read by the panel code: the game card fills its column's height, the save card fills the
// rest of it, the Settings page is in two columns this frame.
extern bool g_game_fill_h;
extern bool g_save_fill_h;
extern bool g_settings_two_col;
// Test seam: every panel draws as the frame's empty card of its id, so the layout tests measure
// columns with cards of one known shape.
extern bool g_layout_placeholder_cards;

// The Dashboard at the window width in logical units.
void launcher_layout_dashboard(LauncherModel* model, const LauncherTheme& theme, int width);
void launcher_layout_settings(LauncherModel* model, const LauncherTheme& theme);
void launcher_layout_controller(LauncherModel* model, const LauncherTheme& theme);
// A panel of one of the profile's lists (null-terminated) that the registry has and whose
// test, when it has one, accepts the model; else null.
struct LauncherPanel;
const LauncherPanel* launcher_layout_panel(const LauncherModel* model, const char* const* list, const char* id);
// The width "Affine background smoothing" + 150 + 3 gaps a Settings column needs.
float launcher_settings_column_need(const LauncherTheme& theme);
