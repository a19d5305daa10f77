// Stand-in for host input mapping until it is built: no anti-dead-zone. The input mapping
// deletes this file.
#include "runtime/ports/pad_input.h"

int controller_anti_deadzone;
