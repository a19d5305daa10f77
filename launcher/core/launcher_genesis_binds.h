// The player input sections ("[input.p1]" to "[input.p4]") of the fifth profile's runner
// settings file ("settings.ini" unless given): twelve buttons of four players, each with a key
// (SDL scancode, 0 unbound) and a gamepad source. A change rewrites only that player's section
// and keeps every other line of the file, which the runner shares with its other settings;
// loading never creates the file. Every operation loads first when this process has not.
// Interface thread only.
//
// A pad source: kind 0 none, 1 SDL gamepad button, 2 SDL gamepad axis; its number; and the
// sign of an axis (-1 or +1, else 0).
#pragma once

#include <cstdint>

constexpr int SKF_GEN_PLAYERS = 4;
constexpr int SKF_GEN_BUTTONS = 12;

extern const char* const kGenKeyName[SKF_GEN_BUTTONS];

// 0 when the file cannot be opened, else 1.
int32_t skf_genesis_binds_init(const char* path);
int32_t skf_genesis_binds_get_key(const char* path, uint32_t player, uint32_t button);
// Gives the sign; each output when not null, all 0 out of range.
int32_t skf_genesis_binds_get_pad(const char* path, uint32_t player, uint32_t button, int32_t* out_kind,
                                  int32_t* out_number, int32_t* out_sign);
void skf_genesis_binds_set_key(const char* path, uint32_t player, uint32_t button, int32_t code);
// For an axis the sign of value is the direction.
void skf_genesis_binds_set_pad(const char* path, uint32_t player, uint32_t button, int32_t kind, int32_t number,
                               int32_t value);
void skf_genesis_binds_reset(const char* path, uint32_t player);
// Rewrites the player's section; 1 when the file was written.
int gen_write_player(const char* path, uint32_t player);
// The index of an exact (case-sensitive) button name, else -1.
int gen_button_by_name(const char* name);
