// The real table of start-up's calls into other subsystems (see startup_setters.h).
#include "host/startup/startup_setters.h"

const StartupSetters k_startup_setters = {
#define STARTUP_SETTER_REAL(member, function) &function,
    STARTUP_SETTERS(STARTUP_SETTER_REAL)
#undef STARTUP_SETTER_REAL
};

const StartupSetters* g_startup_setters = &k_startup_setters;
