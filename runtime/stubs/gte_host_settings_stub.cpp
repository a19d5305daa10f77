// Stand-in for the geometry coprocessor's host settings until they are built: the
// projection keeps the console's scale and no dome site is taken. Their owner deletes this
// file.
#include "runtime/gte/gte_host_settings.h"

double psx_projection_scale_load_config(const char*) { return 1.0; }
void gte_ws_configure_dome_sites(const u32*, int) {}
void gte_set_display_aspect(int, int) {}
void gte_set_fov_scale(int, int) {}
void psx_projection_reset_session(void) {}
