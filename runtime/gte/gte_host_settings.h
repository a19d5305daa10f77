// The geometry coprocessor's settings from the game configuration that start-up hands over:
// the field-of-view scale of the projection and the sky-dome call sites. Not built yet:
// runtime/stubs/gte_host_settings_stub.cpp stands in with the console's own projection.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// The field-of-view scale game.toml's [video] fov_scale asks for (1.0 when none).
double psx_projection_scale_load_config(const char* game_config_path);
// The call sites whose projections take the sky-dome expansion.
void gte_ws_configure_dome_sites(const u32* sites, int count);

// The presented display aspect the projection widens to (4:3 is the console's own), the
// field-of-view scale as a ratio (1:1 the console's own), and forgetting a session's
// projection state when a snapshot is loaded.
void gte_set_display_aspect(int num, int den);
void gte_set_fov_scale(int num, int den);
void psx_projection_reset_session(void);
