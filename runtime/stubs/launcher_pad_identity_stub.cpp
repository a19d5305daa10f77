// Stand-in for the launcher's gamepad identities until they land: pad names stay as the
// settings gave them.
#include "launcher/core/launcher_pad_identity.h"

void launcher_binds_hydrate_psx_pad_names(LauncherModel*) {}
