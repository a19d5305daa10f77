// A BIOS backend as the dispatcher sees it: the image description, the backend's own
// dispatcher entries and its kernel tables. The registry that holds backends and makes
// one active lives with the BIOS code; psx_dispatch forwards to the active one.
#pragma once

#include "runtime/core/core_imports.h" // PsxBiosImage
#include "runtime/dispatch/psx_dispatch_tables.h"


struct PsxBiosBackend {
    const PsxBiosImage* image;
    void (*dispatch)(CPUState* cpu, u32 pc);
    void (*dispatch_call)(CPUState* cpu, u32 pc, u32 ret);
    const PsxKernelBody* kernel_bodies;
    u32 kernel_body_count;
    const PsxKernelPatchRange* kernel_patch_ranges;
    u32 kernel_patch_range_count;
};

extern const PsxBiosBackend* psx_bios_active; // null until start-up activates one
extern const PsxBiosBackend OpenBIOS_psx_bios_backend;
