// Host gamepads as PlayStation pads. Not on main yet: runtime/stubs/host_controllers_stub.cpp
// stands in with no gamepad open.
#pragma once

// Closes the player devices (the end of the run).
void close_controller(void);
