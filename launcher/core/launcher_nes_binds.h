// The fourth profile's "keybinds.ini" (unless given): keyboard keys of four players, the two
// light-gun switches (the mouse as the gun, its crosshair) and twelve camera keys of a 3D view.
// A missing file is written whole with the defaults (and two gamepad sections the runner
// reads); single changes go through the one-key INI writer, so every other line of the file
// stays. Every operation but skf_nes_zapper_set loads the file first when this process has
// not. Keys are not made unique. Interface thread only.
#pragma once

#include <cstdint>

constexpr int SKF_NES_PLAYERS = 4;
constexpr int SKF_NES_CONTROLS = 8;
constexpr int SKF_NES_CAMERA_KEYS = 12;

extern const char* const kNesKbKeyName[SKF_NES_CONTROLS];
extern const char* const kNesCameraKeyName[SKF_NES_CAMERA_KEYS];

void skf_nes_binds_init(const char* path);
int32_t skf_nes_binds_get(const char* path, uint32_t player, uint32_t control);
void skf_nes_binds_set(const char* path, uint32_t player, uint32_t control, int32_t code);
void skf_nes_binds_reset(const char* path, uint32_t player);
void skf_nes_zapper_get(const char* path, int32_t* out_mouse, int32_t* out_crosshair);
void skf_nes_zapper_set(const char* path, int32_t mouse, int32_t crosshair);
int32_t skf_nes_camera_bind_get(const char* path, uint32_t index);
void skf_nes_camera_bind_set(const char* path, uint32_t index, int32_t code);
void skf_nes_camera_bind_reset(const char* path);
// SDL's scancode of a key name, else a few aliases ("enter", "lshift", "esc", ...), else 0.
int32_t nes_kb_name_to_scancode(const char* text);
