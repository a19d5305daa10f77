// Keyboard and mouse-button bindings of up to five players, from "keybinds.ini" beside the
// executable: a primary and an alternate key for each of the 24 pad controls (the gamepad
// profile's order). Answers the pad word, the stick keys and the d-pad test for a player
// from a keyboard state, and keeps per-player suppressed keys that the local mouse policy
// sets so a consumed key does not reach the game until released. Main thread only.
//
// Key codes: SDL scancodes 1..511, mouse buttons 513 (left) .. 517 (side 2), 0 unbound.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

constexpr int PSX_KEYBINDS_PLAYERS = 5;
constexpr int PSX_KEYBINDS_ROWS = 24;
constexpr int PSX_KEYBINDS_MOUSE_FIRST = 513; // Mouse1 (left); Mouse5 is 517
constexpr int PSX_KEYBINDS_CODES = 518;       // codes 0..517

// Sets the file to the folder of program_path (the program's own path; a path ending in a
// separator is the folder itself) joined with "keybinds.ini", then loads it, or writes it
// with the defaults when it cannot be read. Returns 1.
int psx_keybinds_init(const char* program_path);
// The file psx_keybinds_init chose ("keybinds.ini" before it ran).
const char* psx_keybinds_path(void);

// Active-low word of rows 0-15 held for player 1..5; 0xFFFF for another player or a null state.
u16 psx_keybinds_pad_word(const u8* key_state, u32 player);
// Overwrites io's stick bytes (left X, left Y, right X, right Y) for held stick keys only.
void psx_keybinds_sticks(const u8* key_state, u32 player, u8 io[4]);
bool psx_keybinds_dpad_active(const u8* key_state, u32 player);
// key_state with every code 1..511 suppressed for player 1 cleared (all zero for a null state).
void psx_keybinds_host_keys(const u8* key_state, u8 out[512]);

void psx_keybinds_suppress_control(u32 player, int code);
void psx_keybinds_release_control(u32 player, int code);
bool psx_keybinds_control_suppressed(u32 player, int code);

// The primary table, [player - 1][row].
const s32 (*psx_keybinds_get(void))[PSX_KEYBINDS_ROWS];
int psx_keybinds_button_count(void);
const char* psx_keybinds_button_name(int row);  // "?" outside 0..23
const char* psx_keybinds_button_label(int row); // "?" outside 0..23
int psx_keybinds_get_button(u32 player, int row);
int psx_keybinds_get_button_alt(u32 player, int row);
// A non-zero code first leaves every other place it is bound for the player.
void psx_keybinds_set_button(u32 player, int row, int code);
void psx_keybinds_set_button_alt(u32 player, int row, int code);
void psx_keybinds_reset_player(u32 player);
void psx_keybinds_save(void);
// A binding name (SDL's key names, the aliases, Mouse1-Mouse5, "None") as a key code.
int name_to_scancode(const char* name);
