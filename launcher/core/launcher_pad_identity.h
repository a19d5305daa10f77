// The launcher's gamepad identities: which pad each player holds (by its GUID text), the pads'
// display names and their profiles (name, whether the user chose it, deadzone, mapping) in
// the console's store: input.ini for the PlayStation, the N64 pad mapping file, and
// [Controller.<guid>] sections of the configuration file for the SNES. Players are numbered
// 1-8 (SNES 1-2) unless said otherwise; a null model, another console, a player out of range
// or a player without a GUID makes an operation do nothing. Interface thread only.
#pragma once

#include <cstddef>

struct LauncherModel;

// A name the launcher does not show as a pad's: empty, or the placeholder of a pad without one.
bool launcher_pad_name_is_placeholder(const char* name);

// The name shown for a pad without one: "Controller", "Controller <guid>" for a GUID below 8
// characters, else "Controller …" and its last 8 characters.
void launcher_pad_fallback_name(const char* guid, char* out, size_t out_size);

// Fills the names of the console's gamepad players whose name is empty or the placeholder,
// from the pad mapping store, else the fallback.
void launcher_binds_hydrate_psx_pad_names(LauncherModel* model);
// Player index 0-7 (clamped): the stored name and deadzone of the player's pad.
void launcher_binds_apply_psx_pad_profile(LauncherModel* model, int player_index);
void launcher_binds_save_psx_gamepad(LauncherModel* model, int player);
void launcher_binds_rename_psx_gamepad(LauncherModel* model, int player, const char* name);
// Forgets the pad's profile; every player on that pad moves to the keyboard.
void launcher_binds_delete_psx_gamepad(LauncherModel* model, int player);
void launcher_binds_save_psx_keyboard(LauncherModel* model, int player);
int launcher_binds_psx_known_count(void);
int launcher_binds_psx_known_at(int index, char* guid, size_t guid_size, char* name, size_t name_size);
int launcher_binds_psx_name_is_custom(const char* guid);

void launcher_binds_save_n64_gamepad(LauncherModel* model, int player);
void launcher_binds_rename_n64_gamepad(LauncherModel* model, int player, const char* name);
void launcher_binds_delete_n64_gamepad(LauncherModel* model, int player);

void launcher_binds_apply_snes_pad_profile(LauncherModel* model, int player);
void launcher_binds_save_snes_gamepad(LauncherModel* model, int player);
void launcher_binds_rename_snes_gamepad(LauncherModel* model, int player, const char* name);
// Empties the profile's mapping, name and deadzone (the section stays).
void launcher_binds_delete_snes_gamepad(LauncherModel* model, int player);
int launcher_binds_snes_profile_exists(const LauncherModel* model, int player);
// One key of [Controller.<guid>] of the configuration file into out; 1 when non-empty.
int snes_profile_get(const char* guid, const char* key, char* out, size_t out_size);
