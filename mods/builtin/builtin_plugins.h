// The registrations of the runtime's own plugins, each run once by a static initialiser of
// its file (1 when every plugin of it was taken).
#pragma once

// Named by the programs' link lines (CORVANE_BUILTIN_PLUGIN_SYMBOLS), which pull each file in.
extern "C" {

int psx_register_builtin_speed_plugins(void);      // "psx.fast-loading", "psx.cd-speed"
int psx_register_builtin_pgxp_plugin(void);        // "psx.pgxp"
int psx_register_builtin_bezel_plugin(void);       // "psx.bezel"
int psx_register_builtin_ram_plugins(void);        // "psx.8mb-ram"
int psx_register_builtin_hd_textures_plugin(void); // "psx.hd-textures"
}
