// The phases of main up to the launcher, in the order main runs them: console set-up, the
// plugin audit, the crash handlers, netplay defaults, the command line, PSX_HEADLESS,
// game.toml, settings.toml with its policies and overrides, the writable-state folder, the
// game options, the mod runtime and the overlay worker, then the launcher (or a netplay
// hand-off query answered without it) and the overlay join, and the boot's host side. Each returns 1 to
// go on and 0 when main must return st.exit_status.
#pragma once

#include "host/startup/startup_state.h"
#include "launcher/core/skiff_launcher_c.h"

// Line-buffered standard streams, the first two lines and the mark "host:main_enter".
void startup_console_setup(void);
// With --audit-mod-plugins: prints the audit and returns 1 with *status 0 (pass) or 1.
int startup_plugin_audit(int argc, char** argv, int* status);
void startup_crash_handlers(void);
void startup_netplay_defaults(StartupState& st);
// The value of a path option whose path the shell may have split at spaces (see the .cpp);
// i names the option on entry and the last argument consumed on return.
const char* take_path_argument(StartupState& st, int argc, char** argv, int& i);
void startup_command_line(StartupState& st, int argc, char** argv);
void startup_headless_switch(StartupState& st);
int startup_game_config(StartupState& st, const char* argv0);
int startup_user_settings(StartupState& st, const char* argv0);
int startup_writable_state(StartupState& st, const char* argv0);
void startup_game_options(StartupState& st);
void startup_mod_runtime(StartupState& st, const char* argv0);
void startup_overlay_worker(StartupState& st, const char* argv0);
// Whether the launcher is shown: forced (--launcher, --netplay-query), or none of
// suppressed, skip_launcher and PSX_NO_LAUNCHER (set to anything, even empty) holds.
bool startup_launcher_wanted(const StartupState& st);
// The launcher's game information for st (open_netplay_page: the launcher reopens on its
// netplay page), with the globals its checks read.
void launcher_game_info(const StartupState& st, const char* argv0, int open_netplay_page, SkiffLauncherCGameInfo* info);
// The match settings from the launcher's launch record (the lobby's match), and whether the
// match came from a lobby.
void startup_netplay_from_launch(StartupState& st, const SkiffLauncherCNetplayLaunch& launch);
// The launcher round trip (startup_launcher.cpp): 0 with st.exit_now when main ends here.
int startup_launcher(StartupState& st, const char* argv0);
int startup_overlay_join(StartupState& st);

// The boot's host side, called by the boot at its places (each 1 to go on, 0 with
// st.exit_status 1 when the boot must end):
// right after memory_init: the renderer request, gpu_init, the internal resolution and scale
// and the video switches;
int startup_renderer_request(StartupState& st);
// after sio_init: the two players' devices and the pads on the ports;
void startup_players_and_pads(StartupState& st);
// after the memory cards: the headless branch, or SDL's hints, input (input.ini beside the
// executable, keybinds, deadzones, gamepads) and audio, then the window and the renderer
// contexts; last the netplay texture-bank requirement and the vblank hook's registration.
int startup_host_side(StartupState& st, const char* argv0);

// Everything from the netplay defaults to the overlay worker's start (phases 4 to 12):
// what settles a run's settings. 1 to go on.
int startup_settings_pass(StartupState& st, int argc, char** argv);
// main's body: every phase built so far; the process's exit status.
int startup_main(int argc, char** argv);
