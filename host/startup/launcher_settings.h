// The launcher's settings record both ways, field by field, as the launch and a lobby
// rematch use it: the chosen settings seeded from the live values, the record filled from
// them and the launcher's answer read back into them, and the internal-resolution choice
// between the host's setting and the launcher's list. Main thread; the fill and read-back
// read the host's globals but change none (the caller applies what the read-back returns).
#pragma once

#include "host/startup/startup_state.h"
#include "launcher/core/launcher.h"
#include "runtime/config/user_settings.h"

struct SDL_Window;

// A gamepad hotkey code the host can hold: 0 none, 1..26 and 100..111 a single button,
// above 1000 a chord of buttons (1000 itself names none); anything else gives way to fallback.
int host_hotkey_pad_checked(int code, int fallback);

// The chosen settings the launcher shows, seeded from the live settings and the start-up
// state, each with its present flag (the thread and frame-generation members as given and
// unflagged, the BIOS left to the caller).
CorvaneV4::UserSettings launcher_seed_settings(const StartupState& st, int render_thread, int present_thread,
                                               int frame_generation);

// The record cleared and filled from the chosen settings and the start-up state; the
// volume is the host's, and the multitap analog choice also goes to g_lnch_multitap_analog.
void launcher_settings_fill(const CorvaneV4::UserSettings& u, const StartupState& st, SkiffLauncherCSettings* rec);

// What a read-back leaves for the caller to apply besides the chosen settings.
struct LauncherReadBack {
    int volume;       // for host_volume_set, 0..100
    int vsync;        // for g_video_vsync when has_vsync
    bool has_vsync;
    int gamepad[2];   // the launcher's gamepad numbers of players 1 and 2 (0 none)
    int disc_index;   // the roster entry chosen (from 1), 0 when unchanged
};

// The launcher's answer (result 0 start, 1 closed) into the chosen settings u: each field
// it reads back sets its member with the present flag, except a memory card left at the
// writable-state folder's card it was shown (the folder may be this run's --memcard-dir).
// bios_step_offered: a BIOS other than the shipped one can be chosen (argv0 anchors the
// record's BIOS text).
void launcher_settings_read_back(const SkiffLauncherCSettings& rec, int result, const StartupState& st,
                                 bool bios_step_offered, const char* argv0, CorvaneV4::UserSettings* u,
                                 LauncherReadBack* out);

// The launcher's answer saved to settings.toml beside the executable: the file read again
// and the record read back over it, with the internal resolution as adopted (chosen's
// supersampling and lines) and answered_disc unless empty, so the user's other settings
// stay. A file that cannot be read or parsed now is left as it is (one line on standard
// error); a successful save makes the renderer the file's choice.
void launcher_settings_save(StartupState& st, const SkiffLauncherCSettings& rec, const CorvaneV4::UserSettings& chosen,
                            bool bios_step_offered, const char* argv0, const std::filesystem::path& answered_disc = {});

// The launcher's internal-resolution choice (u's) adopted against the setting and scale the
// launcher opened with, for the renderer in g_video_renderer: g_video_internal_res and
// g_video_scale take the setting and scale, u its preview scale and lines.
void launcher_adopt_internal_resolution(CorvaneV4::UserSettings& u, int setting0, int scale0);

// The saved language, both players' pad devices, modes and dead zones, and the global dead
// zone into the start-up state (what the saved settings say; absent keys leave it alone).
void launcher_apply_saved_pads(StartupState& st, const CorvaneV4::UserSettings& u);

// The chosen memory cards (paths anchored on the executable's folder), language, pads of
// both players with the launcher's gamepad numbers, global dead zone, player name and disc
// index into the start-up state.
void launcher_apply_cards_and_pads(StartupState& st, const CorvaneV4::UserSettings& u, const LauncherReadBack& back,
                                   const char* argv0);

// The chosen video switches applied to the host's globals (dynamic resolution, the render
// and present threads, frame generation, antialiasing, the filters, geometry, the CRT
// screen and the scanlines handed to OpenGL), as the launch and a rematch take them.
void launcher_apply_video_switches(const CorvaneV4::UserSettings& u);

// A BIOS text as the launcher shows it: resolved against the executable's folder (and the
// model token) and made canonical (absolute when that fails) when it names an existing
// entry, else the text as written.
std::filesystem::path launcher_bios_path(const std::string& text, const char* argv0);

// Whether start-up offers a BIOS choice: a selectable retail backend, no backend at all, or
// BIOS modules supported beside the executable.
bool launcher_bios_step_offered(const char* argv0);

// The host's internal-resolution setting (g_video_internal_res, else from g_video_scale and
// g_video_ref_lines) as one of the launcher's values: 1 native, -1 the display's height,
// else output lines.
int internal_resolution_for_launcher(void);

// What the host adopts from the launcher's internal-resolution choice.
struct PsxIrAdoption {
    int setting, scale, preview_scale, lines;
};
PsxIrAdoption psx_ir_adopt_launcher(int current_setting, int current_scale, int choice, int ref_lines,
                                    int display_height, int max_scale);

// The height in pixels of the display that holds window (the primary display when window is
// null or not placed); 0 when it cannot be told.
int psx_sdl_display_pixel_height(SDL_Window* window);
