// The launcher's gamepad identities: which connected pad each player holds, the pads' names
// and profiles. What the binding model calls of it.
#pragma once

struct LauncherModel;

// Fills the names of the console's gamepad players whose name is empty or the placeholder,
// from the pad mapping store, else a fallback.
void launcher_binds_hydrate_psx_pad_names(LauncherModel* model);
