// Stand-in for the host gamepads until they land: nothing is open. The host input deletes
// this file.
#include "runtime/ports/host_controllers.h"

void close_controller(void) {}
