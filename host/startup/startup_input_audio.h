// The boot's input and audio on the window path (startup_input_audio.cpp), called by the host
// side (startup_window.cpp) before the window: SDL's hints, video and gamepads, the default
// pad map with input.ini beside the executable, the keyboard bindings, the deadzones and the
// gamepads; then the audio device. The players' devices and pads are startup_phases.h's
// startup_players_and_pads.
#pragma once

#include "host/startup/startup_state.h"
#include "runtime/ports/host_controllers.h"

// 0 with "SDL_Init failed" on standard error when SDL's video or gamepads cannot start.
int startup_input_set_up(StartupState& st, const char* argv0);
// Without a device the run is silent; never fails.
void startup_audio_set_up(StartupState& st);
// A player's device text as a slot: "" and "none" no device, "keyboard", "auto", "gamepad"
// and "controller" any gamepad, any other text the gamepad of that name or GUID (39
// characters kept); trimmed and lower-cased first.
void startup_player_device(PlayerInput& slot, const std::string& device);
