// The save panel, the pak panel and the console-specific rows on the launcher model: the two
// memory cards (choose, create, inspect, show used blocks), the battery save (import and
// clear, each keeping "<save>.bak" of the previous save), the game password, the multitap and
// its analog pads, the virtual stylus, the transfer paks, the solar sensor and the light gun.
// Every file written here is published atomically (temporary file, sync, rename), so a crash
// or a full disk leaves the previous file whole. Same rules as launcher_model.h.
#pragma once

#include "launcher/core/launcher_model.h"

// ---- Memory cards (slots 0 and 1; another slot is ignored) ----

void launcher_model_set_memcard_path(LauncherModel* model, int slot, const char* path);
void launcher_model_toggle_memcard(LauncherModel* model, int slot);
// Formats a new card at path (at most 511 characters; a longer one is refused) and selects
// it; a failed format changes nothing.
void launcher_model_new_memcard(LauncherModel* model, int slot, const char* path);
// Bit k: block k + 1 in use. The host's inspection, else 0 for a new card or while a host
// inspects cards, else the profile's preview, else the sample masks 37 and 9.
int launcher_model_memcard_blocks_used(LauncherModel* model, int slot);

// ---- Battery save ----

// Copies source over the save, the old save first to "<save>.bak". A failure (unreadable
// source or save, a write that cannot be published) leaves the save and its ".bak" as they
// were and says so on standard error.
void launcher_model_import_sram(LauncherModel* model, const char* source);
// Copies the save to "<save>.bak", then deletes it; a failure leaves both as they were.
void launcher_model_clear_sram(LauncherModel* model);
// Publishes a copy of source at destination: true on success; on failure destination is
// unchanged.
bool lm_copy_file(const char* source, const char* destination);

// ---- Game password ----

// A typed password: 12 digits 1-8, spaces, tabs, line ends and "-" skipped; anything else
// changes nothing. With a record file the 22-byte record is written at the game's offset
// (the file first padded with zeros to its size); else the one-line text file is rewritten.
void launcher_model_password_commit(LauncherModel* model, const char* text);

// ---- Multitap, analog pads, stylus ----

int launcher_model_multitap_available(const LauncherModel* model);
int launcher_model_multitap_enabled(const LauncherModel* model);
void launcher_model_toggle_multitap(LauncherModel* model);
int launcher_model_visible_player_count(const LauncherModel* model);
int launcher_model_multitap_analog_available(const LauncherModel* model);
int launcher_model_multitap_analog_enabled(const LauncherModel* model);
void launcher_model_toggle_multitap_analog(LauncherModel* model);
int launcher_model_virtual_stylus_available(const LauncherModel* model);
int launcher_model_virtual_stylus_enabled(const LauncherModel* model);
void launcher_model_toggle_virtual_stylus(LauncherModel* model);

// ---- Transfer paks (ports 0 to launcher_model_pak_ports - 1) ----

int launcher_model_tpak_enabled(const LauncherModel* model, int port);
void launcher_model_toggle_tpak(LauncherModel* model, int port);
void launcher_model_set_tpak_rom(LauncherModel* model, int port, const char* path);
void launcher_model_set_tpak_save(LauncherModel* model, int port, const char* path);
void launcher_model_clear_tpak(LauncherModel* model, int port);

// ---- Solar sensor ----

void launcher_model_set_solar_zip(LauncherModel* model, const char* text);
void launcher_model_set_solar_country(LauncherModel* model, const char* text);
void launcher_model_set_solar_source(LauncherModel* model, int source);
void launcher_model_set_solar_manual_step(LauncherModel* model, int step);
void launcher_model_set_solar_full_sun(LauncherModel* model, int level);

// ---- Light gun ----

void launcher_model_toggle_zapper_mouse(LauncherModel* model);
void launcher_model_toggle_zapper_crosshair(LauncherModel* model);
