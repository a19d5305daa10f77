// The geometry coprocessor's settings the host hands over: the field-of-view scale from the
// game configuration (gte_fov_config.cpp), the sky-dome call sites, the presented display
// aspect and the field-of-view ratio (gte_projection_settings.cpp), and forgetting a
// session's projection captures (gte_projection_capture.cpp).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// The field-of-view scale game.toml's [video] fov_scale asks for (1.0 when none or invalid,
// with one line on stderr for an invalid one).
double psx_projection_scale_load_config(const char* game_config_path);
// The call sites whose projections take the sky-dome expansion (the first 32).
void gte_ws_configure_dome_sites(const u32* sites, int count);

// The presented display aspect the projection squashes to (4:3 is the console's own; returns
// the reduced denominator), the field-of-view scale as a ratio (1:1 the console's own;
// returns 1), and forgetting a session's projection captures when a snapshot is loaded.
int gte_set_display_aspect(int width, int height);
int gte_set_fov_scale(int num, int den);
void psx_projection_reset_session(void);
