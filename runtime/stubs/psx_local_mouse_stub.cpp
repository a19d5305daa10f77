// Stand-in for the local mouse policy until it is built: no policy is registered, so the
// right stick stays as sampled. The local mouse module deletes this file.
#include "runtime/ports/psx_local_mouse.h"

void psx_local_mouse_reset(void) {}
void psx_local_mouse_pad(bool, bool, u16, u8&, u8&) {}
void psx_local_mouse_clear(void) {}
