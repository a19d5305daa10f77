// What the gamepad identities reach of the binding model (internal to launcher/core): the
// files it keeps its pad stores in and a SNES player's current pad order.
#pragma once

#include <string>

struct LauncherModel;

// input.ini beside the console's keyboard file, rebuilt on each call.
const char* launcher_binds_psx_pad_path(void);
// The N64 pad mapping file beside the bindings file, rebuilt on each call.
const char* launcher_binds_n64_pad_path(const LauncherModel* model);
// The console's keyboard bindings file ("keybinds.ini" when none was given).
const char* launcher_binds_psx_keyboard_path(void);
// The configuration file ("config.ini" when none was given).
const char* launcher_binds_config_path(void);
// Player index 0 or 1: the twelve pad input names of [GamepadMap], joined by ", ".
std::string launcher_binds_snes_order_text(int player_index);
