// shutdown_runtime (see shutdown_runtime.h): the steps of the table, in order.
#include "host/present/shutdown_runtime.h"

const ShutdownSteps k_shutdown_steps_real = {
#define SHUTDOWN_REAL(name, fn) fn,
    SHUTDOWN_STEPS(SHUTDOWN_REAL)
#undef SHUTDOWN_REAL
};
const ShutdownSteps* g_shutdown_steps = &k_shutdown_steps_real;

void shutdown_runtime(void)
{
#define SHUTDOWN_CALL(name, fn) g_shutdown_steps->name();
    SHUTDOWN_STEPS(SHUTDOWN_CALL)
#undef SHUTDOWN_CALL
}
