// The launcher's binding files: what the launcher model calls of them.
#pragma once

// Writes the light gun's two flags (mouse aiming, crosshair) to the bindings file.
void launcher_binds_set_zapper(int mouse, int crosshair);
