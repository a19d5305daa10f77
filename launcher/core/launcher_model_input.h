// The Controller page's operations on the launcher model: each player's input source (none,
// keyboard, a particular gamepad), pad mode, deadzone and, for player 1, the mouse; the
// gamepad-claim checks; and the capture state the front end routes inputs into (key, pad,
// assist, map-all through the console's buttons, hotkey and camera captures). Same rules as
// launcher_model.h: null model = no-op or neutral answer. Players are 0-based here, clamped
// to 0-7 unless said otherwise. Main thread only.
#pragma once

#include <cstdint>

#include "launcher/core/launcher_model.h"

// ---- Sources and options ----

// Source 0 none, 1 keyboard, 2 gamepad (instance id, name, GUID; only source 2 keeps them).
void launcher_model_set_source(LauncherModel* model, int player, int source, int32_t instance_id, const char* name,
                               const char* guid);
int launcher_model_cycle_player_src(LauncherModel* model, int player);
void launcher_model_set_pad_mode(LauncherModel* model, int player, int mode);
int launcher_model_active_button_count(const LauncherModel* model, int player);
int launcher_model_deadzone_delta(LauncherModel* model, int player, int delta);
void launcher_model_set_deadzone(LauncherModel* model, int player, int percent);
// Another shown player holds the gamepad (always 0 when pads may be shared).
int launcher_model_gamepad_instance_claimed(const LauncherModel* model, int player, int32_t instance_id);
int launcher_model_gamepad_claimed(const LauncherModel* model, int player, const char* guid);
void launcher_model_set_mouse_source(LauncherModel* model, int on);
void launcher_model_set_mouse_sensitivity(LauncherModel* model, float value);
void launcher_model_toggle_mouse_invert_x(LauncherModel* model);
void launcher_model_toggle_mouse_invert_y(LauncherModel* model);
void launcher_model_set_mouse_bind(LauncherModel* model, int mouse_button, int pad_button);
void launcher_model_set_gyro_sensitivity(LauncherModel* model, float value);

// ---- Capture ----
// The begin operations return the button range (the profile's button count capped at 24,
// 12 without a profile); a button outside it arms nothing.

int launcher_model_begin_capture(LauncherModel* model, int button);
int launcher_model_begin_capture_slot(LauncherModel* model, int button, int slot);
int launcher_model_begin_pad_capture(LauncherModel* model, int button);
void launcher_model_begin_assist_capture(LauncherModel* model, int index, int pad);
void launcher_model_begin_map_all(LauncherModel* model);
void launcher_model_map_all_advance(LauncherModel* model);
void launcher_model_set_captured_key(LauncherModel* model, int32_t code);
void launcher_model_set_captured_pad(LauncherModel* model, int32_t value);
int32_t launcher_model_assist_pad_button_capture_binding(const LauncherModel* model, int index, int button);
void launcher_model_cancel_capture(LauncherModel* model);
void launcher_model_begin_hk_capture(LauncherModel* model, int hotkey);
void launcher_model_cancel_hk_capture(LauncherModel* model);
void launcher_model_begin_camera_capture(LauncherModel* model, int index);
void launcher_model_cancel_camera_capture(LauncherModel* model);
void launcher_model_reset_player_bindings(LauncherModel* model, int player);
void launcher_model_reset_assist_bindings(LauncherModel* model);
