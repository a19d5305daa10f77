// The launcher's binding model: loads the console's binding files when the launcher opens,
// keeps display labels of every player's keys and pad inputs and of the 18 hotkeys in the
// launcher model, and writes each change the user makes straight into the files the runtime
// reads, then refreshes the labels. The console id of the model's profile picks the files:
// "psx" the console's keyboard file and its pad mapping store ("input.ini" beside it); "n64"
// the two-device "input.cfg" and its store; "nes" a "keybinds.ini" with light-gun and camera
// keys; "genesis" the player sections of "settings.ini"; "gb"/"gbc" the keyboard lines of
// "runtime_prefs.ini"; every other console the generic two-player key file in the working
// folder, "snes" with its pad order in the [GamepadMap] section of the configuration file. The hotkeys live in the [KeyMap] section of the host's configuration file
// ("config.ini" when none is given).
//
// Player numbers are 1-based; a null model, a model without a profile, or a player, control,
// slot or index out of range makes an operation do nothing. Key codes: 0 unbound, 1-511 SDL
// scancodes, 513-517 mouse buttons 1-5. Interface thread only.
#pragma once

#include <cstdint>

struct LauncherModel;

constexpr int LAUNCHER_HOTKEYS = 18;
extern const char* const kHotkeyKey[LAUNCHER_HOTKEYS];

// The path pointers are kept, not copied: they must outlive the launcher window.
void launcher_binds_load(LauncherModel* model, const char* config_path, const char* bindings_path);
void launcher_binds_refresh(LauncherModel* model);
void reload_player_display(LauncherModel* model, int player);
void launcher_binds_set_button(LauncherModel* model, int player, int control, int32_t code);
// Slot 0 the first key, 1 the second (the consoles with two key slots only: "psx", "gb", "gbc").
void launcher_binds_set_button_slot(LauncherModel* model, int player, int control, int slot, int32_t code);
// "n64" only: one input.cfg binding (field kind and value); a non-key field of a gamepad
// player goes to the pad device, anything else to the keyboard.
void launcher_binds_set_field(LauncherModel* model, int player, int control, int slot, int32_t field_kind,
                              int32_t value);
// kind 0 none, 1 gamepad button, 2 gamepad axis (direction's sign); needs the player's pad.
void launcher_binds_set_pad_button(LauncherModel* model, int player, int control, int kind, int code, int direction);
// An SDL key code (0 unbinds) and SDL's modifier mask.
void launcher_binds_set_hotkey(LauncherModel* model, int index, int32_t key_code, uint32_t modifiers);
void launcher_binds_reset_player(LauncherModel* model, int player);

// "nes" only, and only when its bindings live in the bindings file (not the settings record):
// the twelve camera keys.
void launcher_binds_set_camera(LauncherModel* model, int index, int32_t code);
void launcher_binds_reset_camera(LauncherModel* model);
void launcher_binds_refresh_camera(LauncherModel* model);

// Writes the light gun's two flags (mouse aiming, crosshair) to the remembered bindings file
// (else "keybinds.ini"); the model calls it only for a console with a light gun.
void launcher_binds_set_zapper(int mouse, int crosshair);

// Sets one key of one section of an INI file in place: the first live line of the key, else
// a commented-out one ("#key = ..."), else a new line after the section's last one, else a
// new section at the end. Every other line is kept; line ends become line feeds. Published
// atomically; 1 when written, 0 when not (a file that exists but cannot be read is left as
// it is).
int launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value);

// The label of a key code: "(unbound)" for 0 or a code SDL does not name, "Mouse1".."Mouse5",
// else SDL's scancode name, cut to 31 characters. The returned text lives until the next call.
const char* scancode_label(int32_t code);
// A gamepad source's label: an axis (kind 2) is SDL's axis name ("axis" without one) and "+"
// or "-" by direction; a button (kind 1) SDL's button name; else "(unbound)". The returned
// text lives until the next call.
const char* genesis_pad_label(int32_t kind, int32_t code, int32_t direction);
