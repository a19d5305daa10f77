// The boot's netplay steps (only with netplay enabled): the match start, and the wait for the
// first admitted guest frame before the scheduler runs.
#pragma once

#include "host/startup/startup_state.h"

// false: the boot ends with status 1 (the disc refused for online play, an empty bind, or a
// failed start outside a lobby match, each after its line).
bool startup_netplay_start(StartupState& st);
// In a match: the barrier before the first frame, then lockstep armed (vsync and idle
// skipping off). A rematch adds its enter-guest line.
void startup_netplay_admit(bool rematch);
