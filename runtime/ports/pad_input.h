// Host input mapping as start-up configures it: the anti-dead-zone added to analog sticks.
// Not built yet: runtime/stubs/pad_input_stub.cpp stands in with none.
#pragma once

// Stick travel (0..32767) added past the dead zone, 0: none.
extern int controller_anti_deadzone;
