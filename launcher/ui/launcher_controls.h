// The launcher's controller pages: the Dashboard's controller card with the player tabs and
// the input-source list, the pak and light-sensor cards, and the Controller page's
// configuration view with its binding grids. UI thread, inside the Dear ImGui frame; the
// cards read the model and the front end's pad list and change them through their operations.
#pragma once

struct LauncherModel;
struct LauncherPad;
struct LauncherTheme;

// ---- Dashboard cards ----

void panel_controller_draw(LauncherModel* model, const LauncherTheme& theme);
// The entries of the open input-source combo of player (0-7); a choice is applied at once.
void draw_source_selectables(LauncherModel* model, int player);
void pak_kind_picker(LauncherModel* model, int player, float width);
void panel_tpak_draw(LauncherModel* model, const LauncherTheme& theme);
void panel_solar_draw(LauncherModel* model, const LauncherTheme& theme);
void draw_pak_card(LauncherModel* model, const LauncherTheme& theme, int player, float width);
void pak_body_transfer(LauncherModel* model, const LauncherTheme& theme, int player);

// ---- Controller page ----

void panel_controller_config_draw(LauncherModel* model, const LauncherTheme& theme);
void draw_controller_config_view(LauncherModel* model, const LauncherTheme& theme);
// The bindings card of the active player.
void draw_bindings_card(LauncherModel* model, const LauncherTheme& theme);
// Player 1's entry of the front end's pad list while player 1 uses a gamepad: the same
// non-zero instance id, else the same GUID; null when none is connected.
const LauncherPad* player1_pad(const LauncherModel* model);
// Whether the generic grid's automatic mapping sequence runs.
bool launcher_pad_mapping_running(void);
