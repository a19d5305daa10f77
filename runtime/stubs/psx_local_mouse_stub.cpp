// Stand-in for the local mouse policy until it is built: no policy is registered. The local
// mouse module deletes this file.
#include "runtime/ports/psx_local_mouse.h"

void psx_local_mouse_reset(void) {}
void psx_local_mouse_clear(void) {}
