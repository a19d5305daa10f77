// The launcher's side of the mod provider in C (provider_harness.c, which includes only the
// launcher's header): every list of the table written as lines into a text.
#pragma once

#include <stddef.h>

#include "launcher/core/skiff_launcher_c.h"

#ifdef __cplusplus
extern "C" {
#endif

// Lines "P|...", "V|...", "PO|...", "F|...", "O|...", "C|...", "D|...", "R|..." for packages,
// versions, package options, features, feature options, choices, diagnostics and resources;
// returns the length written (cut at size - 1).
size_t provider_harness_dump(const SkiffLauncherCModProvider* p, char* out, size_t size);

#ifdef __cplusplus
}
#endif
