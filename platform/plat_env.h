// The process environment: code outside platform/ reads it through this, never with getenv.
// The switch registry (runtime/core/util/psx_switches.h) reads its rows through it; readers
// handed a variable's name at run time (the function-entry trace's arming list) use it
// directly.
#pragma once

// The variable's text, or null when it is not set. The text is the environment's own and
// stays valid until the environment is changed.
const char* plat_env_get(const char* name);
// Removes the variable from the process environment (nothing the process starts later
// inherits it): 1, or 0 for a null or empty name or a failure.
int plat_env_unset(const char* name);
