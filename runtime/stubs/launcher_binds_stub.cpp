// Stand-in for the launcher's binding files until they land: the light-gun flags are kept
// in the model only.
#include "launcher/core/launcher_binds.h"

void launcher_binds_set_zapper(int, int) {}
