// BIOS backend registry: the backends compiled in and those BIOS modules load, and the
// one that is active. Start-up finds and activates a backend before the guest boots; the
// dispatcher forwards to the active one, and the bus, code-integrity tracking and BIOS
// high-level emulation read the active image record through psx_bios_image.
#pragma once

#include "runtime/dispatch/psx_bios_backend.h"

enum { PSX_BIOS_REGISTRY_MAX = 8 };

// The active backend's image record (zero until one is activated).
extern PsxBiosImage psx_bios_image;

extern const PsxBiosBackend* const psx_bios_builtin_registry[PSX_BIOS_REGISTRY_MAX];
extern const u32 psx_bios_builtin_registry_count;
extern const PsxBiosBackend* psx_bios_registry[PSX_BIOS_REGISTRY_MAX];
extern u32 psx_bios_registry_count;

// Copies of the active backend's kernel tables.
extern const PsxKernelBody* psx_bios_kernel_bodies;
extern u32 psx_bios_kernel_body_count;
extern const PsxKernelPatchRange* psx_bios_kernel_patch_ranges;
extern u32 psx_bios_kernel_patch_range_count;

// 1 appended or already registered; 0 for a null backend or image, or a full registry.
int psx_bios_register(const PsxBiosBackend* backend);
u32 psx_bios_registry_seeded_count(void);
// First registered backend whose image id equals the text exactly; null when none.
const PsxBiosBackend* psx_bios_find(const char* image_id);
// First registered backend whose image ships with the program.
const PsxBiosBackend* psx_bios_bundled(void);
// 1 when a registered image is one the user supplies (served by a BIOS module).
int psx_bios_has_selectable(void);
// Makes the backend active and copies its image record; 0 for a null backend or image.
int psx_bios_activate(const PsxBiosBackend* backend);
void psx_bios_registry_ctor(void);
