// The geometry coprocessor's settings from the game configuration that start-up hands over:
// the field-of-view scale of the projection and the sky-dome call sites. Not built yet:
// runtime/stubs/gte_host_settings_stub.cpp stands in with the console's own projection.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// The field-of-view scale game.toml's [video] fov_scale asks for (1.0 when none).
double psx_projection_scale_load_config(const char* game_config_path);
// The call sites whose projections take the sky-dome expansion.
void gte_ws_configure_dome_sites(const u32* sites, int count);
