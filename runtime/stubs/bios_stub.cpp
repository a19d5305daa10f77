// Stand-in for the BIOS backend registry until it is built: no backend is active, so the image record is empty.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"

PsxBiosImage psx_bios_image;
